/*
 * Keeps one repository's decision log in memory. load reads it with size and link checks, edit
 * debounces typing into one timed write, and commitDecision inserts a dated entry and writes it at
 * once. A waiting edit is kept as a PendingSave holding the repository and file it was made in.
 * flushPendingSave runs before each load, on timeout and in the destructor, so it writes that edit
 * to its own file even after another log has opened. Read-only mode blocks both kinds of write.
 */
#include "ViewModels/DecisionLogModel.h"

#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "Platform/StateFile.h"
#include "Services/ClaudeCustomizeService.h"

namespace corvane {

DecisionLogModel::DecisionLogModel(QObject *parent) : QObject(parent), m_saveTimer(new QTimer(this))
{
    // Single-shot, so each edit restarts one countdown and only the last text is written.
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer, &QTimer::timeout, this, &DecisionLogModel::flushPendingSave);
}

DecisionLogModel::~DecisionLogModel()
{
    flushPendingSave();
}

bool DecisionLogModel::isSavePending() const
{
    return m_pending.has_value();
}

void DecisionLogModel::load(const QString &repoPath)
{
    // A waiting edit belongs to the log it was made in, not to the one about to open.
    flushPendingSave();
    m_repoPath = repoPath;
    m_readOnly = false;
    QString notice;
    QString content;
    std::optional<QString> fileURL;
    if (const std::optional<QString> url = ClaudeCustomizeService::decisionLogURL(repoPath)) {
        // A cloned repository's log is outside input: a link to a device or a huge file is not read.
        const StateFile::WithinReadResult read = StateFile::readWithin(repoPath, *url);
        // A file that exists keeps its path even when it cannot be read; a missing file leaves no
        // path and an empty log.
        if (read.status != StateFile::WithinStatus::Missing)
            fileURL = url;
        if (read.status == StateFile::WithinStatus::Unreadable) {
            m_readOnly = true;
            notice = tr("This log cannot be read. It is shown read-only and will not be saved.");
        } else if (read.status != StateFile::WithinStatus::Ok && read.status != StateFile::WithinStatus::Missing) {
            m_readOnly = true;
            notice = StateFile::notReadReason(read.status, QStringLiteral(".claude/decisions.md")) +
                     tr(" It is not shown and will not be saved.");
        } else if (const std::optional<QString> text = StateFile::decodeUtf8(read.data)) {
            content = *text;
        } else {
            // Shown as well as it decodes, but never written back: a save would lose its bytes.
            content = QString::fromUtf8(read.data);
            m_readOnly = true;
            notice = tr("This log is not UTF-8 text. It is shown read-only and will not be saved.");
        }
    }
    // Compared before the assignment so that fileURLChanged fires only when the path really
    // changes.
    const bool fileChanged = fileURL != m_fileURL;
    m_fileURL = fileURL;
    m_content = content;
    setNotice(notice);
    if (fileChanged)
        Q_EMIT fileURLChanged();
    Q_EMIT contentChanged();
    Q_EMIT loaded();
}

void DecisionLogModel::edit(const QString &text)
{
    // Ignored when read-only, when no file exists yet, or when the text is unchanged; only
    // commitDecision creates a missing file.
    if (m_readOnly || !m_fileURL || text == m_content)
        return;
    m_content = text;
    Q_EMIT contentChanged();
    m_pending = PendingSave{m_repoPath, *m_fileURL, text};
    m_saveTimer->start(m_saveDelayMs);
}

bool DecisionLogModel::commitDecision(const DecisionLog::Entry &entry, const QDateTime &now)
{
    if (m_readOnly || !hasRepo() || DecisionLog::isBlank(entry.title))
        return false;
    // Without a file yet, the file is created first; opened records this so that fileURLChanged is
    // emitted.
    const std::optional<QString> target = m_fileURL ? m_fileURL : makeDecisionFile();
    if (!target)
        return false;
    const bool opened = !m_fileURL;
    m_fileURL = target;
    m_content =
        DecisionLog::insertEntry(m_content, DecisionLog::entryText(entry, DecisionLog::dateText(now)));
    // The write below holds every earlier edit too.
    m_saveTimer->stop();
    m_pending.reset();
    if (opened)
        Q_EMIT fileURLChanged();
    Q_EMIT contentChanged();
    write(m_repoPath, *m_fileURL, m_content);
    return true;
}

void DecisionLogModel::flushPendingSave()
{
    m_saveTimer->stop();
    if (!m_pending)
        return;
    // The pending save is cleared before writing, so it is written at most once.
    const PendingSave save = *std::exchange(m_pending, std::nullopt);
    write(save.repoPath, save.path, save.text);
}

std::optional<QString> DecisionLogModel::makeDecisionFile()
{
    const std::optional<QString> url = ClaudeCustomizeService::decisionLogURL(m_repoPath);
    if (!url)
        return std::nullopt;
    // Failures here show when the log is written.
    QDir().mkpath(QFileInfo(*url).absolutePath());
    // The empty file is created only when absent. The path is returned even if creation failed,
    // and that failure shows as a notice when the write fails.
    if (!QFileInfo::exists(*url))
        (void)StateFile::writeAtomicallyWithin(m_repoPath, *url, QByteArray());
    return url;
}

void DecisionLogModel::write(const QString &repoPath, const QString &path, const QString &text)
{
    const auto written = StateFile::writeAtomicallyWithin(repoPath, path, text.toUtf8());
    // Only a write to the open log changes the notice; a flushed save for a log opened earlier
    // reports through writeFinished alone.
    if (path == m_fileURL)
        setNotice(written ? QString()
                          : tr("The decision log could not be saved: %1").arg(written.error().description()));
    Q_EMIT writeFinished(path, written.has_value());
}

void DecisionLogModel::setNotice(const QString &notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

} // namespace corvane
