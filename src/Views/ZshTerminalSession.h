#pragma once

#include <QPointer>

#include "ViewModels/LoginShellSession.h"

namespace corvane {

struct AppTheme;
class ShiftEnterTerminalView;

// A login shell in its own terminal view. The session owns the view; the
// containers that show it (ZshTerminalView) only borrow it, so the shell and
// its scroll-back survive every rebuild of the interface.
class ZshTerminalSession : public LoginShellSession
{
    Q_OBJECT
public:
    static constexpr int kFocusDelayMs = 100;

    // Makes the shell models create sessions of this kind.
    static void installFactory();

    ZshTerminalSession(const QUuid &id, const QString &startDir, const AppTheme &theme, double zoom,
                       QObject *parent = nullptr);
    // Releases the view (and with it the process); the shell is not hung up first.
    ~ZshTerminalSession() override;

    ShiftEnterTerminalView *terminalView() const;

    void focus() override;
    void send(const QString &text) override;
    pid_t processId() const override;

protected:
    void startProcess(const TerminalLaunch &launch) override;
    void terminateProcess() override;

private:
    QPointer<ShiftEnterTerminalView> m_terminalView;
};

} // namespace corvane
