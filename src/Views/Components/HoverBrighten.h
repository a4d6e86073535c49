#pragma once

#include <QGraphicsEffect>
#include <QVariantAnimation>

class QWidget;

namespace corvane {

// Brightens a control (and optionally grows it about its centre) while the
// pointer is over it, easing out over 0.12 s on every change. The amounts in use
// are 0.08 with scale 1, and 0.08 with scale 1.03 for controls that also grow.
class HoverBrighten : public QGraphicsEffect
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 120;

    HoverBrighten(double amount, double scale, QWidget *target);

    double amount() const { return m_amount; }
    double scale() const { return m_scale; }
    bool hovered() const { return m_hovered; }
    // 0 when resting, 1 when fully hovered.
    double progress() const { return m_progress; }

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovered(bool hovered);

    double m_amount;
    double m_scale;
    bool m_hovered = false;
    double m_progress = 0;
    QVariantAnimation m_animation;
};

// Applies the hover effect to a widget (replacing any graphics effect it had).
HoverBrighten *hoverBrighten(QWidget *widget, double amount, double scale = 1.0);

} // namespace corvane
