#include "Services/ClaudeCustomizeService.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include "Platform/TextTools.h"

namespace corvane {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    lines << text.mid(start);
    return lines;
}

bool isLetterOrNumber(QStringView grapheme)
{
    const auto codePoints = grapheme.toUcs4();
    return !codePoints.isEmpty() && QChar::isLetterOrNumber(codePoints.first());
}

// The repository a project item's file lies in: the folder above its ".claude".
QString projectRootOf(const QString &path, CustomItem::ItemType type)
{
    const QString marker = QStringLiteral("/.claude/") + CustomItem::directory(type) + QLatin1Char('/');
    const qsizetype at = path.lastIndexOf(marker);
    return at > 0 ? path.left(at) : QString();
}

StateFile::Error failure(const QString &path, const QString &message)
{
    return StateFile::Error{path, message};
}

QList<CustomItem> listItems(const QString &folder, CustomItem::ItemType type, CustomItem::Scope scope)
{
    QList<CustomItem> items;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        QString file;
        // isDir follows a link: a linked skill folder counts as the folder it points to.
        if (entry.isDir()) {
            file = entry.filePath() + QStringLiteral("/SKILL.md");
            if (!QFileInfo(file).isFile())
                continue;
        } else {
            const QString suffix = entry.suffix().toLower();
            if (suffix != u"md" && suffix != u"skill")
                continue;
            file = entry.filePath();
        }
        if (auto item = ClaudeCustomizeService::readItem(file, type, scope))
            items << *item;
    }
    std::stable_sort(items.begin(), items.end(), [](const CustomItem &a, const CustomItem &b) {
        return TextTools::compareNames(a.name, b.name) < 0;
    });
    return items;
}

QList<CustomItem> listBothScopes(CustomItem::ItemType type, const QString &repoPath)
{
    QList<CustomItem> items;
    for (CustomItem::Scope scope : {CustomItem::Scope::project, CustomItem::Scope::global}) {
        if (const auto folder = ClaudeCustomizeService::directoryFor(type, scope, repoPath))
            items << listItems(*folder, type, scope);
    }
    return items;
}

} // namespace

QString ClaudeCustomizeService::globalClaudeDir()
{
    return QDir::homePath() + QStringLiteral("/.claude");
}

std::optional<QString> ClaudeCustomizeService::directoryFor(CustomItem::ItemType type, CustomItem::Scope scope,
                                                            const QString &repoPath)
{
    if (scope == CustomItem::Scope::global)
        return globalClaudeDir() + QLatin1Char('/') + CustomItem::directory(type);
    if (repoPath.isEmpty())
        return std::nullopt;
    return QDir(repoPath).filePath(QStringLiteral(".claude/") + CustomItem::directory(type));
}

QList<CustomItem> ClaudeCustomizeService::listSkills(const QString &repoPath)
{
    return listBothScopes(CustomItem::ItemType::skill, repoPath);
}

QList<CustomItem> ClaudeCustomizeService::listAgents(const QString &repoPath)
{
    return listBothScopes(CustomItem::ItemType::agent, repoPath);
}

std::optional<CustomItem> ClaudeCustomizeService::readItem(const QString &path, CustomItem::ItemType type,
                                                           CustomItem::Scope scope)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileBytes)
        return std::nullopt;
    const StateFile::TextReadResult read = StateFile::readUtf8(path);
    if (read.status != StateFile::TextStatus::Ok)
        return std::nullopt;
    return makeItem(path, read.text, type, scope);
}

CustomItem ClaudeCustomizeService::makeItem(const QString &path, const QString &content, CustomItem::ItemType type,
                                            CustomItem::Scope scope)
{
    const QString derived = derivedName(path);
    const Frontmatter front = parseFrontmatter(content);
    CustomItem item;
    item.id = CustomItem::rawValue(scope) + QLatin1Char('-') + CustomItem::rawValue(type) + QLatin1Char('-') + derived;
    item.name = front.name.value_or(derived);
    item.description = front.description.value_or(QString());
    item.scope = scope;
    item.type = type;
    item.url = path;
    item.content = content;
    return item;
}

QString ClaudeCustomizeService::derivedName(const QString &path)
{
    const QFileInfo info(path);
    QString name = info.completeBaseName();
    if (name.toUpper() == name && TextTools::characterCount(name) <= 10)
        name = QFileInfo(info.path()).fileName();
    return name;
}

ClaudeCustomizeService::Frontmatter ClaudeCustomizeService::parseFrontmatter(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QStringLiteral("---")))
        return {};
    const QStringList lines = splitLines(trimmed);
    if (lines.size() < 2)
        return {};
    qsizetype closing = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (TextTools::trimSpacesAndTabs(lines[i]) == u"---") {
            closing = i;
            break;
        }
    }
    if (closing <= 1)
        return {};
    Frontmatter result;
    for (qsizetype i = 1; i < closing; ++i) {
        const QString &line = lines[i];
        if (line.startsWith(QStringLiteral("name:"))) {
            result.name = TextTools::trimSpacesAndTabs(line.mid(5));
        } else if (line.startsWith(QStringLiteral("description:"))) {
            const QString rest = TextTools::trimSpacesAndTabs(line.mid(12));
            if (rest != u">" && rest != u"|") {
                result.description = rest;
                continue;
            }
            QStringList folded;
            while (i + 1 < closing && (lines[i + 1].startsWith(u' ') || lines[i + 1].startsWith(u'\t')))
                folded << TextTools::trimSpacesAndTabs(lines[++i]);
            result.description = folded.join(u' ');
        }
    }
    return result;
}

QString ClaudeCustomizeService::slug(const QString &name)
{
    const QString lower = name.toLower().replace(u' ', u'-');
    QString kept;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    while (finder.toNextBoundary() > 0) {
        const QStringView grapheme = QStringView(lower).mid(start, finder.position() - start);
        start = finder.position();
        if (grapheme == u"-" || grapheme == u"_" || isLetterOrNumber(grapheme))
            kept += grapheme;
    }
    // A leading "-" would make the file name read as an option on a command line.
    while (kept.startsWith(u'-'))
        kept.remove(0, 1);
    return kept.isEmpty() ? QStringLiteral("untitled") : kept;
}

QString ClaudeCustomizeService::templateText(CustomItem::ItemType type, const QString &name, const QString &slug)
{
    if (type == CustomItem::ItemType::skill) {
        return QStringLiteral("---\nname: ") + slug
               + QStringLiteral("\ndescription: What this skill does. Use when user asks for [specific phrases].\n"
                                "---\n\n# ")
               + name
               + QStringLiteral("\n\n## Instructions\n\nYour instructions here. Use $ARGUMENTS for user input.\n\n"
                                "## Examples\n\n### Example 1: [Common scenario]\nUser says: \"[example]\"\n"
                                "Result: [Expected outcome]");
    }
    return QStringLiteral("---\nname: ") + name
           + QStringLiteral("\ndescription: Describe what this agent specializes in\nmodel: sonnet\n"
                            "tools: Read, Grep, Glob, Bash\n---\n\n"
                            "You are a specialized agent. Describe your role and behavior here.");
}

std::expected<QString, StateFile::Error> ClaudeCustomizeService::createItem(const QString &name,
                                                                            CustomItem::ItemType type,
                                                                            CustomItem::Scope scope,
                                                                            const QString &repoPath)
{
    const auto folder = directoryFor(type, scope, repoPath);
    if (!folder)
        return std::unexpected(failure(QString(), QStringLiteral("Open a repository to create a project %1.")
                                                      .arg(CustomItem::label(type).toLower())));
    QDir().mkpath(*folder);
    const QString itemSlug = slug(name);
    const QString fileName =
        itemSlug + (type == CustomItem::ItemType::skill ? QStringLiteral(".skill") : QStringLiteral(".md"));
    const QString path = *folder + QLatin1Char('/') + fileName;
    const QFileInfo existing(path);
    if (existing.exists() || existing.isSymLink())
        return std::unexpected(failure(path, QStringLiteral("%1 already exists in %2.").arg(fileName, *folder)));
    if (auto written = writeItemFile(path, type, scope, templateText(type, name, itemSlug)); !written)
        return std::unexpected(written.error());
    return path;
}

std::expected<CustomItem, StateFile::Error> ClaudeCustomizeService::createItemWithText(
    const QString &name, CustomItem::ItemType type, CustomItem::Scope scope, const QString &repoPath,
    const QString &text)
{
    const auto created = createItem(name, type, scope, repoPath);
    if (!created)
        return std::unexpected(created.error());
    if (auto written = writeItemFile(*created, type, scope, text); !written) {
        QFile::remove(*created);
        return std::unexpected(written.error());
    }
    if (auto item = readItem(*created, type, scope))
        return *item;
    return std::unexpected(failure(*created, QStringLiteral("%1 could not be read back.").arg(*created)));
}

std::expected<void, StateFile::Error> ClaudeCustomizeService::writeItemFile(const QString &path,
                                                                            CustomItem::ItemType type,
                                                                            CustomItem::Scope scope,
                                                                            const QString &content)
{
    const QByteArray bytes = content.toUtf8();
    if (scope == CustomItem::Scope::project) {
        const QString root = projectRootOf(path, type);
        if (root.isEmpty())
            return std::unexpected(failure(path, QStringLiteral("%1 is not inside a repository's .claude folder.")
                                                     .arg(path)));
        return StateFile::writeAtomicallyWithin(root, path, bytes);
    }
    return StateFile::writeAtomically(path, bytes);
}

std::expected<void, StateFile::Error> ClaudeCustomizeService::saveItem(const CustomItem &item,
                                                                       const QString &content)
{
    return writeItemFile(item.url, item.type, item.scope, content);
}

std::expected<void, StateFile::Error> ClaudeCustomizeService::deleteItem(const QString &path)
{
    const QFileInfo file(path);
    if (file.fileName() == u"SKILL.md") {
        const QString folder = file.absolutePath();
        const QFileInfo skills(QFileInfo(folder).absolutePath());
        // Only a skill's own folder goes with it, never the skills folder itself.
        if (skills.fileName() == u"skills" && QFileInfo(skills.absolutePath()).fileName() == u".claude") {
            const QFileInfo folderInfo(folder);
            const bool removed = folderInfo.isSymLink() ? QFile::remove(folder) : QDir(folder).removeRecursively();
            if (!removed)
                return std::unexpected(failure(folder, QStringLiteral("Could not delete %1.").arg(folder)));
            return {};
        }
    }
    QFile target(path);
    if (!target.remove())
        return std::unexpected(
            failure(path, QStringLiteral("Could not delete %1: %2").arg(path, target.errorString())));
    return {};
}

std::optional<QString> ClaudeCustomizeService::decisionLogURL(const std::optional<QString> &repoPath)
{
    if (!repoPath || repoPath->isEmpty())
        return std::nullopt;
    return QDir(*repoPath).filePath(QStringLiteral(".claude/decisions.md"));
}

} // namespace corvane
