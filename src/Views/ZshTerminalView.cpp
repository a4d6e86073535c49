/*
 * Puts a shell session's borrowed terminal view in a TerminalContainer with `padding` on the left
 * and right and kVerticalInset above and below, then starts the shell and asks for focus.
 */
#include "Views/ZshTerminalView.h"

#include "Views/ShiftEnterTerminalView.h"
#include "Views/ZshTerminalSession.h"

namespace corvane {

ZshTerminalView::ZshTerminalView(ZshTerminalSession *session, double zoom, int padding, QWidget *parent)
    : TerminalContainer(session->terminalView(), zoom,
                        QMargins(padding, kVerticalInset, padding, kVerticalInset), parent),
      m_session(session)
{
    session->startIfNeeded();
    focusSoon();
}

ZshTerminalSession *ZshTerminalView::session() const
{
    return m_session;
}

} // namespace corvane
