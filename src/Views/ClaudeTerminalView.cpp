/*
 * Wraps an agent session's terminal view in a TerminalContainer with equal padding on all sides,
 * starts the session on construction, and calls focusSoon when asked to take the keyboard.
 */
#include "Views/ClaudeTerminalView.h"

#include "Views/ShiftEnterTerminalView.h"
#include "Views/TerminalSession.h"

namespace corvane {

ClaudeTerminalView::ClaudeTerminalView(TerminalSession *session, double zoom, bool claimsKeyboardFocus,
                                       int padding, QWidget *parent)
    : TerminalContainer(session->terminalView(), zoom, QMargins(padding, padding, padding, padding), parent),
      m_session(session)
{
    session->startIfNeeded();
    if (claimsKeyboardFocus)
        focusSoon();
}

TerminalSession *ClaudeTerminalView::session() const
{
    // Held as a QPointer, so this returns null once the session object is destroyed.
    return m_session;
}

} // namespace corvane
