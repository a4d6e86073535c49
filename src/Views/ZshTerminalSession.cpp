/*
 * Runs a login shell inside a ShiftEnterTerminalView that the session creates and deletes itself.
 * installFactory registers a creator with LoginShellSession, so the shell models build sessions of
 * this kind. The view's title, directory and exit signals are forwarded to the base class, which
 * in turn calls startProcess and terminateProcess. Focus requests go through the event loop with a
 * QPointer copy of the view, so a view destroyed before the timer fires is skipped.
 */
#include "Views/ZshTerminalSession.h"

#include <QTimer>

#include "Models/AppTheme.h"
#include "Models/UIZoom.h"
#include "Views/ShiftEnterTerminalView.h"

namespace corvane {

void ZshTerminalSession::installFactory()
{
    // Every session made through the factory is a ZshTerminalSession with no parent, so whoever
    // takes the returned pointer decides its lifetime.
    LoginShellSession::setFactory(
        [](const QUuid &id, const QString &startDir, const AppTheme &theme,
           double zoom) -> LoginShellSession * { return new ZshTerminalSession(id, startDir, theme, zoom); });
}

ZshTerminalSession::ZshTerminalSession(const QUuid &id, const QString &startDir, const AppTheme &theme,
                                       double zoom, QObject *parent)
    : LoginShellSession(id, startDir, parent), m_terminalView(new ShiftEnterTerminalView)
{
    // The view is built without a parent, so no container owns it; the destructor deletes it
    // explicitly, and containers that show it only borrow it.
    m_terminalView->setObjectName(QStringLiteral("shellTerminal"));
    m_terminalView->setFont(UIZoom::terminalFont(zoom));
    // Clear, so the pane's own background shows through.
    m_terminalView->setBackgroundColor(Qt::transparent);
    // The text colour comes from the theme's accent colour at construction; a later theme change
    // is not applied here.
    m_terminalView->setForegroundColor(theme.accentColor.color());

    connect(m_terminalView, &TerminalView::titleChanged, this,
            [this](const QString &t) { setTerminalTitle(t); });
    connect(m_terminalView, &TerminalView::currentDirectoryChanged, this,
            [this](const QString &d) { hostCurrentDirectoryUpdate(d); });
    connect(m_terminalView, &TerminalView::processTerminated, this, [this](int) { processTerminated(); });
}

ZshTerminalSession::~ZshTerminalSession()
{
    // Deleting through data() is harmless when the view is already gone: the QPointer is then
    // null, and deleting null does nothing.
    delete m_terminalView.data();
}

ShiftEnterTerminalView *ZshTerminalSession::terminalView() const
{
    return m_terminalView;
}

void ZshTerminalSession::focus()
{
    // A zero-delay timer sets focus after pending show and layout events; with the view as
    // context, the call is dropped if the view is destroyed first, and the checks skip a view that
    // has no window or is hidden.
    QTimer::singleShot(0, m_terminalView, [view = m_terminalView] {
        if (view && view->window() && view->isVisible())
            view->setFocus(Qt::OtherFocusReason);
    });
}

void ZshTerminalSession::send(const QString &text)
{
    if (m_terminalView)
        m_terminalView->send(text);
}

pid_t ZshTerminalSession::processId() const
{
    // Gives 0 once the view is gone.
    return m_terminalView ? pid_t(m_terminalView->processId()) : 0;
}

void ZshTerminalSession::startProcess(const TerminalLaunch &launch)
{
    // A failure is shown in the terminal itself; the shell's end comes as processTerminated.
    (void)m_terminalView->startProcess(launch.executable, launch.arguments, launch.environment,
                                       launch.processName, launch.workingDirectory);
    // A later focus than focus() uses, kFocusDelayMs (100 ms) after launch; only visibility is
    // checked here, not the window.
    QTimer::singleShot(kFocusDelayMs, m_terminalView, [view = m_terminalView] {
        if (view && view->isVisible())
            view->setFocus(Qt::OtherFocusReason);
    });
}

void ZshTerminalSession::terminateProcess()
{
    if (m_terminalView)
        m_terminalView->terminate();
}

} // namespace corvane
