/*
 * Lists, reads, creates, saves and deletes skill and agent files kept as Markdown under a
 * ".claude" folder, either in the home directory (global scope) or in a repository (project
 * scope). Listing walks each folder with readdir: a subfolder stands for its SKILL.md, other
 * entries count only with an "md" or "skill" suffix. Each file goes through readItem, which caps
 * its size and requires UTF-8, then makeItem, which builds an id and takes the name and
 * description from the front matter. createItem writes a template under a slug file name and
 * refuses names already taken; createItemWithText overwrites that template and reads the file
 * back. Project writes are held inside the repository root found from the file's path.
 */
#include "Services/ClaudeCustomizeService.h"

#include <algorithm>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QVarLengthArray>

#include "Platform/TextTools.h"

namespace corvane {

namespace {

// The characters counted as line breaks are LF, VT, FF, CR, NEL, LS and PS.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The lines of text up to and including the first one after the first that reads "---" (spaces
// and tabs aside), split at every line-break character; none without such a line. Only the
// front matter is split: a long body is never cut into lines.
std::optional<QVarLengthArray<QStringView, 16>> frontmatterLines(QStringView text)
{
    QVarLengthArray<QStringView, 16> lines;
    qsizetype start = 0;
    // Running to i == size appends a last line that has no trailing break.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        // A CR LF pair leaves an empty line between its two characters; the parser skips it, since
        // it matches no key.
        lines.append(text.mid(start, i - start));
        start = i + 1;
        // Requiring more than one line keeps the opening "---" from closing itself: "---\nname:
        // x\n---" returns three lines.
        if (lines.size() > 1 && TextTools::trimSpacesAndTabs(lines.back()) == u"---")
            return lines;
    }
    return std::nullopt;
}

bool isLetterOrNumber(QStringView grapheme)
{
    // Decoding to UCS-4 lets a grapheme that starts with a surrogate pair be judged by its whole
    // code point; only the first code point is tested, so a letter with combining marks counts.
    const auto codePoints = grapheme.toUcs4();
    return !codePoints.isEmpty() && QChar::isLetterOrNumber(codePoints.first());
}

// The repository a project item's file lies in: the folder above its ".claude".
QString projectRootOf(const QString &path, CustomItem::ItemType type)
{
    // The last match wins: for "/r/.claude/<dir>/x.md" the root is "/r". A match at position 0
    // gives an empty root, which writeItemFile rejects.
    const QString marker = QStringLiteral("/.claude/") + CustomItem::directory(type) + QLatin1Char('/');
    const qsizetype at = path.lastIndexOf(marker);
    return at > 0 ? path.left(at) : QString();
}

StateFile::Error failure(const QString &path, const QString &message)
{
    return StateFile::Error{path, message};
}

// A folder's entries in the platform's order, each with whether it is a folder. The kind comes
// with the entry itself; only a link (followed) or an entry of unknown kind costs a stat.
template <typename Visit> void forEachEntry(const QString &folder, Visit visit)
{
    // A folder that cannot be opened, such as a missing one, yields no entries and no error.
    const QByteArray encoded = QFile::encodeName(folder);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool isDir = entry->d_type == DT_DIR;
        // stat follows a link, so a link to a folder counts as a folder; a broken link fails stat
        // and is handled as a file.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info{};
            const QByteArray path = encoded + '/' + entry->d_name;
            isDir = ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        visit(QFile::decodeName(entry->d_name), isDir);
    }
    ::closedir(dir);
}

QList<CustomItem> listItems(const QString &folder, CustomItem::ItemType type, CustomItem::Scope scope)
{
    QList<CustomItem> items;
    forEachEntry(folder, [&](const QString &name, bool isDir) {
        // A folder with no readable SKILL.md drops out in readItem.
        QString file = folder + QLatin1Char('/') + name;
        // A linked skill folder counts as the folder it points to.
        if (isDir) {
            file += QStringLiteral("/SKILL.md");
        } else {
            // The suffix test ignores case, so "Notes.MD" is listed.
            const QString suffix = QFileInfo(name).suffix().toLower();
            if (suffix != u"md" && suffix != u"skill")
                return;
        }
        if (auto item = ClaudeCustomizeService::readItem(file, type, scope))
            items << std::move(*item);
    });
    // A stable sort keeps readdir order among names that compare equal.
    std::stable_sort(items.begin(), items.end(), [](const CustomItem &a, const CustomItem &b) {
        return TextTools::compareNames(a.name, b.name) < 0;
    });
    return items;
}

QList<CustomItem> listBothScopes(CustomItem::ItemType type, const QString &repoPath)
{
    QList<CustomItem> items;
    // Project items come before global ones, and each scope is sorted on its own rather than
    // merged. With an empty repoPath only global items are listed.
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
    // Global folders ignore repoPath.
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
    // One open answers whether it is a file, how large, and what it holds.
    const StateFile::WithinReadResult read = StateFile::readRegularFile(path, kMaxFileBytes);
    if (read.status != StateFile::WithinStatus::Ok)
        return std::nullopt;
    auto text = StateFile::decodeUtf8(read.data);
    if (!text)
        return std::nullopt;
    return makeItem(path, *text, type, scope);
}

CustomItem ClaudeCustomizeService::makeItem(const QString &path, const QString &content, CustomItem::ItemType type,
                                            CustomItem::Scope scope)
{
    const QString derived = derivedName(path);
    const Frontmatter front = parseFrontmatter(content);
    CustomItem item;
    // The id joins scope, type and derived name with "-", so a derived name "review" gives
    // "<scope>-<type>-review".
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
    // An all-uppercase base name of at most ten characters, such as "SKILL" in
    // ".../review/SKILL.md", is replaced by its folder's name "review"; "notes.md" stays "notes".
    // A name with no letters, such as "123", also passes the uppercase test.
    if (name.toUpper() == name && TextTools::characterCount(name) <= 10)
        name = QFileInfo(info.path()).fileName();
    return name;
}

ClaudeCustomizeService::Frontmatter ClaudeCustomizeService::parseFrontmatter(const QString &text)
{
    // Trimming lets the front matter follow blank lines. Only a "---" prefix is checked here, so
    // "----" passes, but the closing line must read exactly "---".
    const QStringView trimmed = QStringView(text).trimmed();
    if (!trimmed.startsWith(u"---"))
        return {};
    const auto lines = frontmatterLines(trimmed);
    // The closing line must not be the second one.
    if (!lines || lines->size() <= 2)
        return {};
    const qsizetype closing = lines->size() - 1;
    Frontmatter result;
    for (qsizetype i = 1; i < closing; ++i) {
        const QStringView line = lines->at(i);
        // Keys count only at the start of a line; an indented "name:" is ignored, and a repeated
        // key overwrites the earlier one.
        if (line.startsWith(u"name:")) {
            result.name = TextTools::trimSpacesAndTabs(line.mid(5)).toString();
        } else if (line.startsWith(u"description:")) {
            const QStringView rest = TextTools::trimSpacesAndTabs(line.mid(12));
            // ">" and "|" both start a block whose following indented lines are trimmed and joined
            // by single spaces: "description: >\n  one\n  two" gives "one two". The block stops at
            // the closing line, and a bare "description:" gives an empty description.
            if (rest != u">" && rest != u"|") {
                result.description = rest.toString();
                continue;
            }
            QStringList folded;
            while (i + 1 < closing && (lines->at(i + 1).startsWith(u' ') || lines->at(i + 1).startsWith(u'\t')))
                folded << TextTools::trimSpacesAndTabs(lines->at(++i)).toString();
            result.description = folded.join(u' ');
        }
    }
    return result;
}

QString ClaudeCustomizeService::slug(const QString &name)
{
    // Spaces become "-" before filtering, and a grapheme is kept only when it is "-", "_" or
    // starts with a letter or number: "My Skill!" gives "my-skill". A name with nothing left
    // becomes "untitled".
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

// A skill's template is named by its slug, an agent's by the name as given.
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
    // Skills get ".skill" and agents ".md"; listItems accepts both suffixes.
    const QString fileName =
        itemSlug + (type == CustomItem::ItemType::skill ? QStringLiteral(".skill") : QStringLiteral(".md"));
    const QString path = *folder + QLatin1Char('/') + fileName;
    const QFileInfo existing(path);
    // isSymLink catches a dangling link, which exists() misses because it follows the link.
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
    // Creating first applies the same folder, slug and taken-name checks; the template is then
    // overwritten with text.
    const auto created = createItem(name, type, scope, repoPath);
    if (!created)
        return std::unexpected(created.error());
    if (auto written = writeItemFile(*created, type, scope, text); !written) {
        // Removing the file on a failed write leaves no template item behind.
        QFile::remove(*created);
        return std::unexpected(written.error());
    }
    // Reading back returns the item as listing would see it, with id, name and description taken
    // from text.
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
    // A project file is written through its repository root; a global file gets a plain atomic
    // write.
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
    // The item's stored path, type and scope pick the target and how it is written.
    return writeItemFile(item.url, item.type, item.scope, content);
}

std::expected<void, StateFile::Error> ClaudeCustomizeService::deleteItem(const QString &path)
{
    const QFileInfo file(path);
    // A SKILL.md in a folder directly under ".claude/skills" removes the whole folder:
    // "/r/.claude/skills/review/SKILL.md" removes "/r/.claude/skills/review". A linked folder
    // loses only the link, not its target. A SKILL.md lying directly in "skills" removes just the
    // file.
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
    // A missing or empty repository path has no decision log.
    if (!repoPath || repoPath->isEmpty())
        return std::nullopt;
    return QDir(*repoPath).filePath(QStringLiteral(".claude/decisions.md"));
}

} // namespace corvane
