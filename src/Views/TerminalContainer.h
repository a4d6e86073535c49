#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace corvane {

class TerminalView;

// A container that borrows a session's terminal view: it moves the view in,
// keeps its font in step with the zoom and hands the view back (unparented)
// before it is destroyed, so process and scroll-back outlive the container.
class TerminalContainer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFocusDelayMs = 50;

    TerminalContainer(TerminalView *terminal, double zoom, const QMargins &insets, QWidget *parent = nullptr);
    ~TerminalContainer() override;

    TerminalView *terminal() const;
    // Applies the zoom to the terminal font, only when it differs.
    void setZoom(double zoom);

protected:
    // Gives the terminal keyboard focus shortly after, if it is on screen then.
    void focusSoon();

private:
    QPointer<TerminalView> m_terminal;
};

} // namespace corvane
