/*
 * Wraps one ShiftEnterTerminalView as an AgentTerminalSession, passing process start and stop,
 * input and screen queries to the view and registering itself as the session factory. Output fed
 * while the view is hidden is buffered and written one event-loop turn after the view's Show
 * event. After didStart, a delayed step finds the view's scroll bar, makes it transparent and
 * fades it in on each wheel event, then out again after a hold. One event filter serves both the
 * pending-feed wait and the wheel watch; willTerminate removes it once the scroll monitor is
 * installed and stops the fade timer.
 */
#include "Views/TerminalSession.h"

#include <utility>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

#include "Models/AppTheme.h"
#include "Models/UIZoom.h"
#include "Views/ShiftEnterTerminalView.h"

namespace corvane {

void TerminalSession::installFactory()
{
    // Each factory call makes a session with no parent, so whoever calls the factory owns the
    // result.
    AgentTerminalSession::setFactory(
        [](const Config &config, const AppTheme &theme) -> AgentTerminalSession * {
            return new TerminalSession(config, theme);
        });
}

TerminalSession::TerminalSession(const Config &config, const AppTheme &theme, QObject *parent)
    : AgentTerminalSession(config, parent), m_terminalView(new ShiftEnterTerminalView)
{
    m_terminalView->setObjectName(QStringLiteral("agentTerminal"));
    m_terminalView->configureForAgentPane();
    m_terminalView->setScrollbackLines(kScrollbackLines);
    m_terminalView->setFont(UIZoom::terminalFont(1.0));
    m_terminalView->setMouseReportingEnabled(false);
    // The background is transparent so whatever sits behind the pane shows through; only the text
    // colour follows the theme.
    m_terminalView->setBackgroundColor(Qt::transparent);
    m_terminalView->setForegroundColor(theme.editorText.color());
    // The view reports an int exit code, which is narrowed to int32_t for the base-class handler.
    connect(m_terminalView, &TerminalView::processTerminated, this,
            [this](int exitCode) { processTerminated(int32_t(exitCode)); });
}

TerminalSession::~TerminalSession()
{
    if (m_terminalView)
        m_terminalView->removeEventFilter(this);
    // m_terminalView is a QPointer, so if the view was already destroyed, data() is null and the
    // delete does nothing.
    delete m_terminalView.data();
}

ShiftEnterTerminalView *TerminalSession::terminalView() const
{
    return m_terminalView;
}

QScrollBar *TerminalSession::scroller() const
{
    return m_scroller;
}

QString TerminalSession::exportText() const
{
    return m_terminalView ? m_terminalView->exportText() : QString();
}

bool TerminalSession::isFadeTimerActive() const
{
    // m_fadeTimer only exists after the first flashScroller call, so this stays false until a
    // wheel event has flashed the bar.
    return m_fadeTimer && m_fadeTimer->isActive();
}

void TerminalSession::startProcess(const TerminalLaunch &launch)
{
    // A failure to start is shown by the terminal view itself.
    (void)m_terminalView->startProcess(launch.executable, launch.arguments, launch.environment,
                                       launch.processName, launch.workingDirectory);
}

void TerminalSession::terminateProcess()
{
    if (m_terminalView)
        m_terminalView->terminate();
}

void TerminalSession::feed(const QString &text)
{
    if (!m_terminalView)
        return;
    // The grid has no reflow: text written at the provisional size and then
    // narrowed by the first layout would lose its ends, so it waits for the
    // view to be shown.
    if (!m_terminalView->isVisible() || !m_pendingFeed.isEmpty()) {
        // Once anything is pending, later text is appended as well, even if the view is visible by
        // now, so output keeps its order until flushPendingFeed writes the whole buffer.
        m_pendingFeed += text;
        // The filter waits for the view's Show event, which schedules flushPendingFeed.
        m_terminalView->installEventFilter(this);
        return;
    }
    m_terminalView->feed(text);
}

void TerminalSession::flushPendingFeed()
{
    if (!m_terminalView || m_pendingFeed.isEmpty())
        return;
    // The buffer is emptied before feeding, so feed calls made after this go straight to the view
    // instead of queueing.
    const QString text = std::exchange(m_pendingFeed, QString());
    m_terminalView->feed(text);
}

void TerminalSession::pasteInput(const QString &text)
{
    if (m_terminalView)
        m_terminalView->paste(text);
}

void TerminalSession::sendInput(const QByteArray &bytes)
{
    if (m_terminalView)
        m_terminalView->send(bytes);
}

pid_t TerminalSession::processId() const
{
    // 0 once the view is gone.
    return m_terminalView ? pid_t(m_terminalView->processId()) : 0;
}

std::optional<std::array<int, 3>> TerminalSession::screenState() const
{
    if (!m_terminalView)
        return std::nullopt;
    const QPoint cursor = m_terminalView->cursorPosition();
    // The cursor's x and y, then the view's display offset, in that order.
    return std::array<int, 3>{cursor.x(), cursor.y(), m_terminalView->displayOffset()};
}

void TerminalSession::didStart()
{
    // After kLayerDelayMs (100 ms) the auto-hide is installed, unless the process has already
    // ended.
    QTimer::singleShot(kLayerDelayMs, this, [this] {
        if (!isTerminated())
            installScrollerAutoHide();
    });
}

void TerminalSession::willTerminate()
{
    if (m_scrollMonitorInstalled && m_terminalView)
        m_terminalView->removeEventFilter(this);
    m_scrollMonitorInstalled = false;
    if (m_fadeTimer)
        m_fadeTimer->stop();
}

void TerminalSession::installScrollerAutoHide()
{
    if (m_scrollMonitorInstalled || !m_terminalView)
        return;
    // Only direct children are searched, and the first scroll bar found is used; if there is none,
    // the monitor stays uninstalled and this path does not try again.
    const auto bars = m_terminalView->findChildren<QScrollBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (bars.isEmpty())
        return;
    m_scroller = bars.front();
    m_scrollerOpacity = new QGraphicsOpacityEffect(m_scroller);
    // The bar starts fully transparent; the effect is parented to the scroll bar, so it is
    // destroyed along with it.
    m_scrollerOpacity->setOpacity(0);
    m_scroller->setGraphicsEffect(m_scrollerOpacity);
    // Watches the wheel without consuming it: the terminal still scrolls.
    m_terminalView->installEventFilter(this);
    m_scroller->installEventFilter(this);
    m_scrollMonitorInstalled = true;
}

bool TerminalSession::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched == m_terminalView.data() && !m_pendingFeed.isEmpty()) {
        // After the layouts the showing set off have given the view its size.
        QTimer::singleShot(0, this, &TerminalSession::flushPendingFeed);
    }
    if (event->type() == QEvent::Wheel && m_scrollMonitorInstalled &&
        (watched == m_terminalView.data() || watched == m_scroller.data()) && m_scroller &&
        m_terminalView->isVisible())
        flashScroller();
    // Always false, so Show and wheel events still reach the view and the scroll bar.
    return false;
}

void TerminalSession::flashScroller()
{
    if (!m_scroller || !m_scrollerOpacity)
        return;
    if (!m_fadeTimer) {
        m_fadeTimer = new QTimer(this);
        m_fadeTimer->setSingleShot(true);
        connect(m_fadeTimer, &QTimer::timeout, this, [this] { animateScroller(0, kFlashOutMs); });
    }
    // Restarting the hold on every wheel event keeps the bar visible while scrolling goes on; it
    // starts fading kFlashHoldMs (1200 ms) after the last wheel event.
    m_fadeTimer->stop();
    animateScroller(1, kFlashInMs);
    m_fadeTimer->start(kFlashHoldMs);
}

void TerminalSession::animateScroller(double to, int durationMs)
{
    if (!m_scrollerOpacity)
        return;
    // Stopping the previous animation also deletes it through DeleteWhenStopped, so a fade-in and
    // a fade-out never drive the opacity at the same time.
    if (m_scrollerAnimation)
        m_scrollerAnimation->stop();
    auto *animation = new QPropertyAnimation(m_scrollerOpacity, "opacity", m_scrollerOpacity);
    animation->setDuration(durationMs);
    // No start value is set, so each animation starts from the current opacity; a fade-out that
    // cuts into a half-finished fade-in continues from wherever it had reached.
    animation->setEndValue(to);
    m_scrollerAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace corvane
