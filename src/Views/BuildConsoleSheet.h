#pragma once

#include <optional>

#include <QFrame>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace corvane {

class BuildRunState;
struct AppTheme;

// The popover with a pane's build output: status, Run or Stop, and the output
// as it streams in (at most one bounded update per frame however fast it arrives).
class BuildConsoleSheet : public QFrame
{
    Q_OBJECT
public:
    BuildConsoleSheet(BuildRunState *state, const QString &repoName, const AppTheme &theme, QWidget *parent);

    static QString statusLine(bool isRunning, std::optional<int32_t> exitCode, const QString &repoName);

    QPlainTextEdit *outputView() const { return m_output; }

Q_SIGNALS:
    void runRequested();
    void stopRequested();

private:
    void scheduleSync();
    void sync();

    QPointer<BuildRunState> m_state;
    QString m_repoName;
    QLabel *m_badge = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_runStop = nullptr;
    QPlainTextEdit *m_output = nullptr;
    QTimer *m_frame = nullptr;
    qint64 m_shownStart = 0;
    qint64 m_shownEnd = 0;
    quint64 m_shownRevision = ~quint64(0);
};

} // namespace corvane
