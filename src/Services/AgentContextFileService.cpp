/*
 * Rewrites an agent context file so it ends with exactly one app-managed block between the begin
 * and end markers, or drops that block when there is no content. apply is the pure decision: it
 * refuses files with an open block, strips the first complete block, and computes the new text or
 * a removal. sync reads the file within the repository and rejects unreadable or non-UTF-8 files.
 * It then carries out apply's decision with an atomic write, skipping writes that would change
 * nothing.
 */
#include "Services/AgentContextFileService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "Platform/StateFile.h"

namespace corvane {

const QString AgentContextFileService::beginMarker =
    QStringLiteral("<!-- corvane:begin - managed by Corvane Hub, edits inside will be overwritten -->");
const QString AgentContextFileService::endMarker = QStringLiteral("<!-- corvane:end -->");

namespace {

Q_LOGGING_CATEGORY(lcContextFile, "corvane.contextfile")

// The caller only learns success; the reason of a refusal goes to the log.
bool write(const QString &repoPath, const QString &path, const QByteArray &data)
{
    const auto written = StateFile::writeAtomicallyWithin(repoPath, path, data);
    if (!written)
        qCWarning(lcContextFile, "%s", qUtf8Printable(written.error().description()));
    return written.has_value();
}

// Empty text counts as blank.
bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// Removes the first complete block and the one line break right after it.
QString stripBlock(const QString &text)
{
    // Only the first complete block is removed, so a second block stays in the text. An end marker
    // that comes before the begin marker does not count.
    const qsizetype begin = text.indexOf(AgentContextFileService::beginMarker);
    if (begin < 0)
        return text;
    const qsizetype end =
        text.indexOf(AgentContextFileService::endMarker, begin + AgentContextFileService::beginMarker.size());
    if (end < 0)
        return text;
    qsizetype stop = end + AgentContextFileService::endMarker.size();
    // The one newline that apply writes after the end marker is removed along with the block.
    if (stop < text.size() && text[stop] == u'\n')
        ++stop;
    return text.left(begin) + text.mid(stop);
}

} // namespace

AgentContextFileService::Outcome AgentContextFileService::apply(const QString &content,
                                                                const std::optional<QString> &existing)
{
    using Action = Outcome::Action;
    if (existing) {
        const qsizetype begin = existing->indexOf(beginMarker);
        // An open block is never rewritten: the user may be in the middle of editing it.
        if (begin >= 0 && existing->indexOf(endMarker, begin + beginMarker.size()) < 0)
            return {Action::Refuse, {}};
    }
    const QString stripped = existing ? stripBlock(*existing) : QString();
    if (!content.isEmpty()) {
        QString text = stripped;
        // Separates the user's text from the block by one blank line: "notes\n" gains "\n",
        // "notes" gains "\n\n", and text already ending in a blank line gains nothing.
        if (!text.isEmpty() && !text.endsWith(QLatin1String("\n\n")))
            text += text.endsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n");
        text += beginMarker + u'\n' + content + u'\n' + endMarker + u'\n';
        return {Action::Write, text};
    }
    // No content and no file: nothing to do.
    if (!existing)
        return {Action::Unchanged, {}};
    // If only whitespace remains once the block is gone, the file is removed rather than kept.
    if (isBlank(stripped))
        return {Action::Remove, {}};
    return {Action::Write, stripped};
}

bool AgentContextFileService::sync(const QString &content, const QString &fileName, const QString &repoPath)
{
    // Without a repository there is nothing to sync, which counts as success.
    if (repoPath.isEmpty())
        return true;
    const QString path = QDir(repoPath).filePath(fileName);
    const StateFile::WithinReadResult read = StateFile::readWithin(repoPath, path);
    if (read.status != StateFile::WithinStatus::Ok && read.status != StateFile::WithinStatus::Missing) {
        qCWarning(lcContextFile, "%s", qUtf8Printable(StateFile::notReadReason(read.status, path)));
        return false;
    }
    std::optional<QString> existing;
    if (read.status == StateFile::WithinStatus::Ok) {
        existing = StateFile::decodeUtf8(read.data);
        if (!existing)
            return false; // not UTF-8 text: never rewritten
    }
    const Outcome outcome = apply(content, existing);
    switch (outcome.action) {
    case Outcome::Action::Unchanged:
        return true;
    case Outcome::Action::Refuse:
        return false;
    case Outcome::Action::Write:
        // Identical text skips the write, so an unchanged file is not rewritten.
        if (existing && outcome.text == *existing)
            return true;
        return write(repoPath, path, outcome.text.toUtf8());
    case Outcome::Action::Remove:
        // A linked file is emptied through the link rather than unlinked.
        if (QFileInfo(path).isSymLink())
            return write(repoPath, path, QByteArray());
        return QFile::remove(path);
    }
    return false;
}

} // namespace corvane
