#pragma once

#include <QWidget>

#include <functional>

namespace corvane {

// A layer over the whole of its parent that holds one panel in its centre; a click outside the
// panel asks to close. It follows the parent's size.
class OverlayBackdrop : public QWidget
{
    Q_OBJECT
public:
    // dim: the share of black laid over the window, 0 to 1.
    OverlayBackdrop(QWidget *panel, double dim, std::function<void()> onClickOutside, QWidget *parent);

    QWidget *panel() const { return m_panel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QWidget *m_panel;
    double m_dim;
    std::function<void()> m_onClickOutside;
};

} // namespace corvane
