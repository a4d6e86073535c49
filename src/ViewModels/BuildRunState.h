#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

namespace corvane {

// One agent pane's build or run command: its console text and whether it runs.
// Main thread only.
class BuildRunState : public QObject
{
    Q_OBJECT
public:
    // The console keeps at most this much; past it, the oldest output goes.
    static constexpr qsizetype kOutputLimit = 400'000;
    static constexpr qsizetype kOutputKept = 300'000;

    using QObject::QObject;

    QString output;
    bool isRunning = false;
    std::optional<int32_t> exitCode;
    QString command;
    bool startedOnce = false;
    QPointer<QProcess> process;

    // The run whose callbacks are current; those of an older run are dropped.
    quint64 runId = 0;

    // Appends a chunk, cutting the text to its last kOutputKept characters when it grows past the limit.
    void appendOutput(const QString &chunk);
    // Empties the output for a new run.
    void resetOutput();
    // Changes whenever the output was replaced by a reset.
    quint64 revision() const { return m_revision; }
    // Characters cut from the front of the output since the last reset, so a view can drop
    // the same ones instead of showing the whole text again.
    qint64 dropped() const { return m_dropped; }

Q_SIGNALS:
    void changed();

private:
    quint64 m_revision = 0;
    qint64 m_dropped = 0;
};

} // namespace corvane
