#pragma once

#include <QPointer>

#include "Views/TerminalContainer.h"

namespace corvane {

class TerminalSession;

// Shows an agent session's terminal with `padding` on every side and starts
// the session (a started one is left alone).
class ClaudeTerminalView : public TerminalContainer
{
    Q_OBJECT
public:
    ClaudeTerminalView(TerminalSession *session, double zoom, bool claimsKeyboardFocus, int padding,
                       QWidget *parent = nullptr);

    TerminalSession *session() const;

private:
    QPointer<TerminalSession> m_session;
};

} // namespace corvane
