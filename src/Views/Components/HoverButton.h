#pragma once

#include <QAbstractButton>

namespace corvane {

// A painted button that knows whether the pointer is over it and repaints
// when that changes; its subclasses draw the hover state themselves.
class HoverButton : public QAbstractButton
{
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

    bool hovering() const { return m_hovering; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovering = false;
};

} // namespace corvane
