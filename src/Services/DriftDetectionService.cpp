/*
 * Checks a repository's agent context files. The root files come first, then the ".claude/context"
 * Markdown files in sorted order. check() reads each file through StateFile::readWithin and
 * decodes it as UTF-8. It takes backtick-quoted path claims outside fenced blocks and reports
 * those that exist nowhere, files older than 30 or 90 days, and files over kLineLimit lines.
 * computeScore then turns the collected issues into a 0–100 score by subtracting penalties.
 */
#include "Services/DriftDetectionService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "Platform/StateFile.h"

namespace corvane::DriftDetectionService {

namespace {
// findFile never descends into these folders by name, nor into any symlinked folder.
const QStringList kSkippedFolders{QStringLiteral("node_modules"), QStringLiteral(".git"), QStringLiteral("build"),
                                  QStringLiteral("DerivedData"), QStringLiteral(".build"), QStringLiteral("Pods"),
                                  QStringLiteral("vendor")};
// Matched case-insensitively as substrings anywhere in the claim, so "src/barrel.ts" counts as a
// placeholder through "bar".
const QStringList kPlaceholders{QStringLiteral("example"), QStringLiteral("your-"), QStringLiteral("new-"),
                                QStringLiteral("sample"), QStringLiteral("foo"), QStringLiteral("bar"),
                                QStringLiteral("template"), QStringLiteral("todo"), QStringLiteral("fixme")};
// Case-sensitive prefixes matched only at the start of the claim.
const QStringList kExcludedPrefixes{QStringLiteral("yarn"), QStringLiteral("/usr/"), QStringLiteral("/bin/"),
                                    QStringLiteral("/etc/")};

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // Counts LF, VT, FF, CR, NEL and the Unicode line and paragraph separators as breaks.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList findContextFiles(const QString &repo)
{
    QStringList files;
    // ".claude/CLAUDE.md" is listed before the root "CLAUDE.md", and only files that exist are
    // listed.
    for (const QString &name : {QStringLiteral(".claude/CLAUDE.md"), QStringLiteral("CLAUDE.md")})
        if (QFileInfo::exists(repo + QLatin1Char('/') + name))
            files << repo + QLatin1Char('/') + name;
    const QString contextFolder = repo + QStringLiteral("/.claude/context");
    QStringList names;
    // Takes entries of any kind whose suffix is "md" in any case. A missing folder gives an empty
    // list.
    for (const QFileInfo &entry :
         QDir(contextFolder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (entry.suffix().toLower() == QStringLiteral("md"))
            names << entry.fileName();
    std::sort(names.begin(), names.end()); // by character: capitals first
    for (const QString &name : names)
        files << contextFolder + QLatin1Char('/') + name;
    return files;
}

bool isPlaceholder(const QString &claim)
{
    const QString lower = claim.toLower();
    for (const QString &word : kPlaceholders)
        if (lower.contains(word))
            return true;
    return false;
}

bool isExcludedFromValidation(const QString &claim)
{
    for (const QString &prefix : kExcludedPrefixes)
        if (claim.startsWith(prefix))
            return true;
    return false;
}

bool findFile(const QString &name, const QString &folder, int depth)
{
    // The depth counts folder levels read: kSearchDepth 4 reads the repo and up to three levels
    // below it.
    if (depth < 1)
        return false;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // Matches an entry of any kind, file or folder, by its exact name.
        if (entry.fileName() == name)
            return true;
        if (entry.isDir() && !entry.isSymLink() && !kSkippedFolders.contains(entry.fileName()) &&
            findFile(name, entry.absoluteFilePath(), depth - 1))
            return true;
    }
    return false;
}

bool pathExists(const QString &claim, const QString &repo)
{
    // Absolute claims are checked as given and never searched for.
    if (claim.startsWith(QLatin1Char('/')))
        return QFileInfo::exists(claim);
    if (QFileInfo::exists(repo + QLatin1Char('/') + claim))
        return true;
    // If a relative claim is missing at its stated place, its last part is searched by name
    // anywhere within the depth. A missing "src/old/util.ts" passes when "lib/util.ts" exists, and
    // "docs/" gives "docs", which has no dot and so fails.
    QString trimmed = claim;
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString last = trimmed.section(QLatin1Char('/'), -1);
    return !last.isEmpty() && last.contains(QLatin1Char('.')) && findFile(last, repo, kSearchDepth);
}

std::optional<DriftIssue> checkStaleness(const QString &path, const QString &display, const QDateTime &now)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid())
        return std::nullopt;
    // Days are fractional, and a future modification time gives negative days and no issue. 100.5
    // days reports "100" as an error, 45 days is a warning, and exactly 30 days reports nothing.
    const double days = double(modified.msecsTo(now)) / 1000.0 / 86400.0;
    const QString whole = QString::number(qint64(days));
    if (days > 90)
        return DriftIssue{QUuid::createUuid(), display, std::nullopt, DriftSeverity::error, DriftCode::staleFile,
                          display + QStringLiteral(" hasn't been updated in ") + whole +
                              QStringLiteral(" days \u2014 may be out of date")};
    if (days > 30)
        return DriftIssue{QUuid::createUuid(), display, std::nullopt, DriftSeverity::warning, DriftCode::staleFile,
                          display + QStringLiteral(" hasn't been updated in ") + whole + QStringLiteral(" days")};
    return std::nullopt;
}
} // namespace

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text.at(i)))
            continue;
        // Every break ends a line, so "a\r\nb\n" gives ["a", "b", ""] and an empty text gives one
        // empty line.
        lines << text.mid(start, i - start);
        // A Windows line end is one break, not two.
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines << text.mid(start);
    return lines;
}

bool looksLikePath(const QString &text)
{
    if (text.isEmpty() || text.contains(QLatin1Char(' ')))
        return false;
    const bool hasSlash = text.contains(QLatin1Char('/'));
    const bool dottedName = text.contains(QLatin1Char('.')) && !text.startsWith(QLatin1Char('.'));
    if (!hasSlash && !dottedName)
        return false;
    if (text.startsWith(QStringLiteral("http")) || text.startsWith(QStringLiteral("www.")))
        return false;
    for (const char c : {'(', ')', '=', ':'})
        if (text.contains(QLatin1Char(c)))
            return false;
    for (const char32_t scalar : text.toUcs4()) {
        if (scalar == U'-' || scalar == U'_' || scalar == U'.' || scalar == U'/')
            continue;
        if (!QChar::isLetterOrNumber(scalar) && !QChar::isMark(scalar))
            return false;
    }
    return true;
}

QList<QPair<QString, int>> extractPathClaims(const QString &content)
{
    QList<QPair<QString, int>> claims;
    bool fenced = false;
    const QStringList lines = splitLines(content);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        // Only fences starting at column 0 toggle. The fence line itself is never scanned for
        // claims.
        if (line.startsWith(QStringLiteral("```"))) {
            fenced = !fenced;
            continue;
        }
        if (fenced)
            continue;
        qsizetype from = 0;
        while (true) {
            // Backticks pair left to right, and a final unpaired one is ignored. Line numbers are
            // 1-based.
            const qsizetype open = line.indexOf(QLatin1Char('`'), from);
            if (open < 0)
                break;
            const qsizetype close = line.indexOf(QLatin1Char('`'), open + 1);
            if (close < 0)
                break;
            const QString span = line.mid(open + 1, close - open - 1);
            if (looksLikePath(span))
                claims.append({span, int(n + 1)});
            from = close + 1;
        }
    }
    return claims;
}

int computeScore(const QList<DriftIssue> &issues)
{
    int penalty = 0;
    // Errors cost 10, warnings 3 and anything else 1. Two errors and one warning give 100 − 23 =
    // 77, and any penalty over 100 gives 0.
    for (const DriftIssue &issue : issues)
        penalty += issue.severity == DriftSeverity::error ? 10 : issue.severity == DriftSeverity::warning ? 3 : 1;
    return penalty <= 100 ? 100 - penalty : 0;
}

DriftReport check(const QString &repoPath, const QDateTime &now)
{
    const QString repo = QFileInfo(repoPath).absoluteFilePath();
    DriftReport report;
    for (const QString &path : findContextFiles(repo)) {
        // Relative display path, since every found path starts with the repo path followed by "/".
        const QString display = path.mid(repo.size() + 1);
        const StateFile::WithinReadResult read = StateFile::readWithin(repo, path);
        // A vanished file is skipped silently; any other read failure becomes a warning.
        if (read.status == StateFile::WithinStatus::Missing)
            continue;
        if (read.status != StateFile::WithinStatus::Ok) {
            report.issues << DriftIssue{QUuid::createUuid(), display, std::nullopt, DriftSeverity::warning,
                                        DriftCode::unreadableFile, StateFile::notReadReason(read.status, display)};
            continue;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString content = decoder.decode(read.data);
        // Content that is not valid UTF-8 is skipped with no issue and is not added to
        // checkedFiles.
        if (decoder.hasError())
            continue;
        report.checkedFiles << display;
        for (const auto &[claim, line] : extractPathClaims(content)) {
            if (isPlaceholder(claim) || isExcludedFromValidation(claim) || pathExists(claim, repo))
                continue;
            report.issues << DriftIssue{QUuid::createUuid(), display, line, DriftSeverity::error, DriftCode::missingPath,
                                        QStringLiteral("Referenced path does not exist: ") + claim};
        }
        if (const auto stale = checkStaleness(path, display, now))
            report.issues << *stale;
        // A trailing newline adds an empty line, so 80 lines ending in a newline count as 81 and
        // exceed the limit.
        const qsizetype count = splitLines(content).size();
        if (count > kLineLimit)
            report.issues << DriftIssue{QUuid::createUuid(), display, std::nullopt, DriftSeverity::warning,
                                        DriftCode::lineLimitExceeded,
                                        display + QStringLiteral(" is ") + QString::number(count) +
                                            QStringLiteral(" lines \u2014 keep context files under ") +
                                            QString::number(kLineLimit) + QStringLiteral(" for best accuracy")};
    }
    report.score = computeScore(report.issues);
    // The timestamp is the real current time; `now` affects only the staleness check.
    report.checkedAt = QDateTime::currentDateTimeUtc();
    return report;
}

} // namespace corvane::DriftDetectionService
