#pragma once

#include <QPointer>

#include "ViewModels/AgentTerminalSession.h"

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QScrollBar;
class QTimer;

namespace corvane {

struct AppTheme;
class ShiftEnterTerminalView;

// One coding agent in its own terminal view (an agent pane's process). The
// session owns the view; ClaudeTerminalView only borrows it.
class TerminalSession : public AgentTerminalSession
{
    Q_OBJECT
public:
    static constexpr int kLayerDelayMs = 100;
    static constexpr int kFlashInMs = 100;
    static constexpr int kFlashHoldMs = 1200;
    static constexpr int kFlashOutMs = 400;

    // Makes AgentTerminalSession::create build sessions of this kind.
    static void installFactory();

    TerminalSession(const Config &config, const AppTheme &theme, QObject *parent = nullptr);
    // Releases the view (and with it the process) and the temporary files.
    ~TerminalSession() override;

    ShiftEnterTerminalView *terminalView() const;
    QString exportText() const override;

    // The terminal's scroll bar while the auto-hide is installed.
    QScrollBar *scroller() const;
    bool hasScrollMonitor() const { return m_scrollMonitorInstalled; }
    bool isFadeTimerActive() const;

protected:
    void startProcess(const TerminalLaunch &launch) override;
    void terminateProcess() override;
    void feed(const QString &text) override;
    void pasteInput(const QString &text) override;
    void sendInput(const QByteArray &bytes) override;
    pid_t processId() const override;
    std::optional<std::array<int, 3>> screenState() const override;
    void didStart() override;
    void willTerminate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installScrollerAutoHide();
    void flashScroller();
    void animateScroller(double to, int durationMs);
    void flushPendingFeed();

    QPointer<ShiftEnterTerminalView> m_terminalView;
    QPointer<QScrollBar> m_scroller;
    QPointer<QGraphicsOpacityEffect> m_scrollerOpacity;
    QPointer<QPropertyAnimation> m_scrollerAnimation;
    QTimer *m_fadeTimer = nullptr;
    bool m_scrollMonitorInstalled = false;
    // Text fed before the view first showed at its real size.
    QString m_pendingFeed;
};

} // namespace corvane
