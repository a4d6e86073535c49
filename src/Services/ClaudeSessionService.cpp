/*
 * Lists, tests, copies and removes the agent's per-repository JSONL transcripts. A repository path
 * becomes the agent's folder name through standardizedPath and encode, and projectDirectory puts
 * that name under ~/.claude/projects. Every other call builds a transcript path from that folder
 * and a session id that first passes isValidSessionId. sessions reads only directory metadata for
 * all transcripts, sorts them newest first and opens just the kept ones for a title, through
 * firstUserPrompt and titleFromTranscriptStart. Copies go through StateFile::copyAtomically.
 */
#include "Services/ClaudeSessionService.h"

#include <algorithm>
#include <numeric>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Platform/StateFile.h"
#include "Platform/TextTools.h"

namespace corvane {

namespace {

// Past this many characters the agent cuts the folder name and adds a hash of
// the path, so long paths stay within the file system's name limit.
constexpr qsizetype kMaxFolderNameLength = 200;
// Titles are cut to this many characters by TextTools::leftCharacters, not bytes or UTF-16 units.
constexpr int kTitleLength = 100;

// Session ids come from file names and stored panes; one that could name
// another folder is treated as absent.
bool isValidSessionId(const QString &id)
{
    // Looser than isSessionId: a file name of any shape passes, as long as it is not empty, ".",
    // "..", and holds no slash or NUL, so it stays one name inside the folder.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(u'/') &&
           !id.contains(QChar(0));
}

} // namespace

bool ClaudeSessionService::isSessionId(const QString &text)
{
    // Built once. \A and \z anchor the whole string, so a trailing newline makes the match fail
    // where "$" would allow it.
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return form.match(text).hasMatch();
}

namespace {

// Checks nothing; every caller validates the id first.
QString transcriptPath(const QString &folder, const QString &sessionId)
{
    return folder + u'/' + sessionId + QStringLiteral(".jsonl");
}

// The agent's 32-bit string hash ("h = h * 31 + unit", wrapping), over UTF-16 units.
QString pathHash(const QString &path)
{
    // (h << 5) - h is h * 31 in wrapping unsigned arithmetic. The sum is then read as signed
    // 32-bit, made positive in 64 bits so that -2147483648 does not overflow, and written in base
    // 36. Example: "ab" gives 97, then 97 * 31 + 98 = 3105, written as "2e9".
    quint32 h = 0;
    for (const QChar unit : path)
        h = (h << 5) - h + unit.unicode();
    const qint64 magnitude = qAbs(qint64(qint32(h)));
    return QString::number(magnitude, 36);
}

std::optional<QString> promptText(const QJsonObject &line)
{
    // Only "user" lines count. String content is returned as it is; array content yields the first
    // block whose type is "text", and if that block's text is not a string the line gives none,
    // with no later block tried.
    if (line.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("user")))
        return std::nullopt;
    const QJsonValue message = line.value(QStringLiteral("message"));
    if (!message.isObject())
        return std::nullopt;
    const QJsonValue content = message.toObject().value(QStringLiteral("content"));
    if (content.isString())
        return content.toString();
    if (!content.isArray())
        return std::nullopt;
    for (const QJsonValue &block : content.toArray()) {
        if (!block.isObject())
            continue;
        const QJsonObject b = block.toObject();
        if (b.value(QStringLiteral("type")) != QJsonValue(QStringLiteral("text")))
            continue;
        const QJsonValue text = b.value(QStringLiteral("text"));
        return text.isString() ? std::optional<QString>(text.toString()) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString ClaudeSessionService::standardizedPath(const QString &path)
{
    // A relative path is resolved against the current working directory; cleanPath then collapses
    // "." and ".." and drops a trailing slash without touching the file system.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString ClaudeSessionService::encode(const QString &repoPath)
{
    // Example: "/Users/a.b" becomes "-Users-a-b", one output unit for each input unit, so the name
    // keeps the path's length.
    const QString path = standardizedPath(repoPath);
    // The agent replaces every UTF-16 unit that is not an ASCII letter or digit,
    // so an emoji (two units) gives two dashes.
    QString name(path.size(), u'-');
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            name[i] = path[i];
    }
    // Names of up to 200 units are returned whole. Longer ones keep their first 200 units and gain
    // "-" plus the hash of the standardized path, not of the name.
    if (name.size() <= kMaxFolderNameLength)
        return name;
    return name.left(kMaxFolderNameLength) + u'-' + pathHash(path);
}

QString ClaudeSessionService::projectDirectory(const QString &repoPath)
{
    return QDir::homePath() + QStringLiteral("/.claude/projects/") + encode(repoPath);
}

QList<ClaudeNativeSession> ClaudeSessionService::sessions(const QString &repoPath, int limit)
{
    QList<ClaudeNativeSession> records;
    QList<QString> paths;
    // Not recursive; a missing folder yields no entries, so the result is an empty list.
    QDirIterator it(projectDirectory(repoPath), QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.suffix() != QLatin1String("jsonl"))
            continue;
        ClaudeNativeSession s;
        // The suffix check above guarantees the name ends in ".jsonl", so chopping 6 characters
        // leaves the id.
        s.id = info.fileName().chopped(6);
        const QDateTime modified = info.lastModified().toUTC();
        // An unreadable time sorts as the oldest, so such sessions are the first to fall past the
        // limit.
        s.updatedAt = modified.isValid() ? modified : ClaudeNativeSession::distantPast();
        s.sizeBytes = qMax<qint64>(0, info.size());
        s.repoPath = repoPath;
        records.append(s);
        paths.append(info.filePath());
    }
    // Order by date first and read titles only for what is kept: a folder may
    // hold thousands of large transcripts.
    QList<qsizetype> order(records.size());
    // Indices are sorted instead of records; stable_sort keeps directory order among equal times.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return records[a].updatedAt > records[b].updatedAt; });
    QList<ClaudeNativeSession> kept;
    // A negative limit is treated as 0 and yields an empty list.
    for (qsizetype i = 0; i < order.size() && kept.size() < qMax(0, limit); ++i) {
        ClaudeNativeSession s = records[order[i]];
        // Without a usable prompt the title is "Session " plus the id's first 8 characters.
        s.title = firstUserPrompt(paths[order[i]]).value_or(QStringLiteral("Session ") + s.id.left(8));
        kept.append(s);
    }
    return kept;
}

std::optional<QString> ClaudeSessionService::firstUserPrompt(const QString &transcriptPath)
{
    QFile file(transcriptPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most kTitleReadLimit bytes are read; an empty or unreadable file has no title.
    const QByteArray bytes = file.read(kTitleReadLimit);
    if (bytes.isEmpty())
        return std::nullopt;
    // Not at end means bytes remain, so the last line read may be cut.
    return titleFromTranscriptStart(bytes, !file.atEnd());
}

std::optional<QString> ClaudeSessionService::titleFromTranscriptStart(const QByteArray &bytes, bool truncated)
{
    QByteArray complete = bytes;
    if (truncated) {
        // The read limit may cut a line, even inside a character: keep whole lines.
        const qsizetype lastBreak = complete.lastIndexOf('\n');
        if (lastBreak < 0)
            return std::nullopt;
        complete.truncate(lastBreak + 1);
    }
    // The kept bytes must decode as UTF-8 as a whole, or there is no title.
    const std::optional<QString> text = StateFile::decodeUtf8(complete);
    if (!text)
        return std::nullopt;
    for (const QString &piece : text->split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonDocument doc = QJsonDocument::fromJson(piece.toUtf8());
        if (!doc.isObject())
            continue;
        const std::optional<QString> prompt = promptText(doc.object());
        if (!prompt)
            continue;
        const QString trimmed = prompt->trimmed();
        // Blank prompts, ones starting with "<", and ones starting with "Caveat:" are passed over
        // for the next user line.
        if (trimmed.isEmpty() || trimmed.startsWith(u'<') || trimmed.startsWith(QLatin1String("Caveat:")))
            continue;
        return TextTools::leftCharacters(trimmed, kTitleLength);
    }
    return std::nullopt;
}

bool ClaudeSessionService::sessionExists(const QString &repoPath, const QString &sessionId)
{
    // A malformed id is reported as absent without touching the file system.
    return isValidSessionId(sessionId) &&
           QFileInfo::exists(transcriptPath(projectDirectory(repoPath), sessionId));
}

bool ClaudeSessionService::copySession(const QString &sessionId, const QString &fromRepoPath,
                                       const QString &toRepoPath)
{
    // Equal standardized paths map to the same folder, so a copy would land on its own source:
    // refused.
    if (standardizedPath(fromRepoPath) == standardizedPath(toRepoPath))
        return false;
    return copySessionBetweenFolders(sessionId, projectDirectory(fromRepoPath), projectDirectory(toRepoPath));
}

bool ClaudeSessionService::copySessionBetweenFolders(const QString &sessionId, const QString &fromDir,
                                                     const QString &toDir)
{
    if (!isValidSessionId(sessionId))
        return false;
    const QString source = transcriptPath(fromDir, sessionId);
    if (!QFileInfo::exists(source))
        return false;
    // Creates the target folder and its parents; succeeds when it already exists.
    if (!QDir().mkpath(toDir))
        return false;
    // The result is true only when the atomic copy succeeded.
    return StateFile::copyAtomically(source, transcriptPath(toDir, sessionId)).has_value();
}

void ClaudeSessionService::deleteSession(const QString &sessionId, const QString &repoPath)
{
    // A failed removal is not reported; an invalid id removes nothing.
    if (isValidSessionId(sessionId))
        QFile::remove(transcriptPath(projectDirectory(repoPath), sessionId));
}

} // namespace corvane
