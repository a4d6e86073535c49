#pragma once

#include <QPointer>

#include "Views/TerminalContainer.h"

namespace corvane {

class ZshTerminalSession;

// Shows a shell session's terminal (insets: `padding` left and right, 4 above
// and below), starts the shell on first display and gives it focus.
class ZshTerminalView : public TerminalContainer
{
    Q_OBJECT
public:
    static constexpr int kVerticalInset = 4;

    ZshTerminalView(ZshTerminalSession *session, double zoom, int padding, QWidget *parent = nullptr);

    ZshTerminalSession *session() const;

private:
    QPointer<ZshTerminalSession> m_session;
};

} // namespace corvane
