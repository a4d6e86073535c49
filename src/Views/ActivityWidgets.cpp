/*
 * Holds small widgets that only do work while on screen. WhileShownTimer watches its widget
 * through an event filter, ticking once on show and then on each interval until hide.
 * ActivityTimer, like the activity chip, drives its once-a-second count through it. PulsingDot
 * instead runs its own looping fade from its show and hide events.
 */
#include "Views/ActivityWidgets.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include "Views/Components/CVDesignTokens.h"

namespace corvane {

// The watched widget becomes the parent, so the timer is deleted along with it.
WhileShownTimer::WhileShownTimer(QWidget *widget, int intervalMs, std::function<void()> tick)
    : QObject(widget), m_timer(new QTimer(this)), m_tick(std::move(tick))
{
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { m_tick(); });
    widget->installEventFilter(this);
}

bool WhileShownTimer::isRunning() const
{
    return m_timer->isActive();
}

bool WhileShownTimer::eventFilter(QObject *watched, QEvent *event)
{
    // Only the parent's events matter; the filter is installed on that widget alone.
    if (watched == parent()) {
        if (event->type() == QEvent::Show) {
            // The tick comes first so the widget shows a fresh value at once rather than one
            // interval later.
            m_tick();
            m_timer->start();
        } else if (event->type() == QEvent::Hide) {
            m_timer->stop();
        }
    }
    // Every event is passed on; the filter only watches.
    return QObject::eventFilter(watched, event);
}

ActivityTimer::ActivityTimer(const QDateTime &startTime, Clock clock, QWidget *parent)
    : QLabel(parent), m_startTime(startTime), m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("activityTimer"));
    setFont(CVDesignTokens::systemFont(9, CVDesignTokens::Weight::regular, true));
    // Shows "0s" until the first show, since the start time is read only in tick.
    setText(format(0));
    m_timer = new WhileShownTimer(this, 1000, [this] { tick(); });
}

QString ActivityTimer::format(qint64 seconds)
{
    // e.g. 75 gives "75s"; minutes are never split out.
    return QString::number(seconds) + QLatin1Char('s');
}

void ActivityTimer::setStartTime(const QDateTime &startTime)
{
    m_startTime = startTime;
    // Off screen the new start waits, and the next show event's tick reads it.
    if (isCounting())
        tick();
}

bool ActivityTimer::isCounting() const
{
    return m_timer->isRunning();
}

void ActivityTimer::tick()
{
    // Whole seconds, the fraction dropped; a start in the future counts as none.
    m_elapsed = std::max<qint64>(0, m_startTime.msecsTo(m_clock()) / 1000);
    const QString shown = format(m_elapsed);
    if (QLabel::text() != shown)
        setText(shown);
}

PulsingDot::PulsingDot(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setObjectName(QStringLiteral("pulsingDot"));
    setFixedSize(6, 6);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(1600);
    m_animation->setStartValue(0.3);
    // Peaks at 1.0 halfway through the 1 600 ms run, so each direction takes 800 ms.
    m_animation->setKeyValueAt(0.5, 1.0);
    m_animation->setEndValue(0.3);
    m_animation->setEasingCurve(QEasingCurve::InOutSine);
    // -1 loops forever; only hideEvent stops it.
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
}

bool PulsingDot::isPulsing() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void PulsingDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CVDesignTokens::withOpacity(m_color, m_opacity));
    painter.drawEllipse(QRectF(0, 0, 6, 6));
}

void PulsingDot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Starting on every show restarts the fade from 0.3.
    m_animation->start();
}

void PulsingDot::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // m_opacity keeps the last value reached until the next show restarts the fade.
    m_animation->stop();
}

} // namespace corvane
