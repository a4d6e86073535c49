#pragma once

#include <optional>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "Models/DecisionLog.h"

class QTimer;

namespace corvane {

// The decision log of one repository as the editor shows it: loaded when the repository
// changes, saved a moment after the last edit, and grown by added decisions. The file is the
// only record. A save waiting when another log loads (or the model goes) is written to the
// file it was made for first; loading never schedules a save. A log that is not UTF-8 text,
// or cannot be read, is shown read-only and never written. Main thread only.
class DecisionLogModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 1000;

    explicit DecisionLogModel(QObject *parent = nullptr);
    // Writes a save still waiting.
    ~DecisionLogModel() override;

    QString repoPath() const { return m_repoPath; }
    bool hasRepo() const { return !m_repoPath.isEmpty(); }
    // The open log, none while no log is open.
    std::optional<QString> fileURL() const { return m_fileURL; }
    QString content() const { return m_content; }
    int decisionCount() const { return DecisionLog::decisionCount(m_content); }
    bool isReadOnly() const { return m_readOnly; }
    // Why the log is read-only, or why the last write failed; empty when all is well.
    QString notice() const { return m_notice; }
    bool isSavePending() const;
    void setSaveDelay(int milliseconds) { m_saveDelayMs = milliseconds; }

    // Opens the repository's log (an empty text, none open, when it has none).
    void load(const QString &repoPath);
    // The user's edit of the whole text; saved once edits pause.
    void edit(const QString &text);
    // Adds the entry below the header's rule (creating the log when needed) and writes the
    // log at once. False, changing nothing, without a repository or on a read-only log.
    bool commitDecision(const DecisionLog::Entry &entry,
                        const QDateTime &now = QDateTime::currentDateTimeUtc());
    // Writes a waiting save now.
    void flushPendingSave();

Q_SIGNALS:
    void loaded();
    void contentChanged();
    void fileURLChanged();
    void noticeChanged();
    // After every write of the log, successful or not.
    void writeFinished(const QString &path, bool ok);

private:
    struct PendingSave
    {
        QString repoPath;
        QString path;
        QString text;
    };

    std::optional<QString> makeDecisionFile();
    void write(const QString &repoPath, const QString &path, const QString &text);
    void setNotice(const QString &notice);

    QString m_repoPath;
    std::optional<QString> m_fileURL;
    QString m_content;
    bool m_readOnly = false;
    QString m_notice;
    int m_saveDelayMs = kSaveDelayMs;
    QTimer *m_saveTimer = nullptr;
    std::optional<PendingSave> m_pending;
};

} // namespace corvane
