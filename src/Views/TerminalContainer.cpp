/*
 * Hosts a terminal view in a translucent widget whose layout margins are the given insets. It sets
 * the zoomed terminal font when the view arrives and again in setZoom. m_terminal is a QPointer,
 * so the destructor, setZoom and focusSoon skip a view already destroyed elsewhere. The destructor
 * unparents the view only while it is still this widget's child, so the child deletion in
 * QWidget's destructor never reaches it.
 */
#include "Views/TerminalContainer.h"

#include <QTimer>
#include <QVBoxLayout>

#include "Models/UIZoom.h"
#include "Platform/Widgets/TerminalView.h"

namespace corvane {

TerminalContainer::TerminalContainer(TerminalView *terminal, double zoom, const QMargins &insets,
                                     QWidget *parent)
    : QWidget(parent), m_terminal(terminal)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(insets);
    layout->setSpacing(0);
    terminal->setFont(UIZoom::terminalFont(zoom));
    layout->addWidget(terminal);
    terminal->show();
}

TerminalContainer::~TerminalContainer()
{
    // If the view has already been moved under another parent, it is left alone.
    if (m_terminal && m_terminal->parentWidget() == this) {
        m_terminal->hide();
        // Unparenting before the base destructor runs keeps the view out of the children it
        // deletes.
        m_terminal->setParent(nullptr);
    }
}

TerminalView *TerminalContainer::terminal() const
{
    return m_terminal;
}

void TerminalContainer::setZoom(double zoom)
{
    if (!m_terminal)
        return;
    const QFont font = UIZoom::terminalFont(zoom);
    if (m_terminal->font() != font)
        m_terminal->setFont(font);
}

void TerminalContainer::focusSoon()
{
    // With the view as context, the timer is dropped if the view dies first. The QPointer copy is
    // checked again when it fires.
    QTimer::singleShot(kFocusDelayMs, m_terminal, [terminal = m_terminal] {
        if (terminal && terminal->isVisible())
            terminal->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace corvane
