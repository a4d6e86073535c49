#pragma once

#include <functional>

#include <QDateTime>
#include <QLabel>
#include <QWidget>

class QTimer;
class QVariantAnimation;

namespace corvane {

// Calls `tick` when its widget comes on screen and then every interval until it leaves: what
// counts seconds on screen costs nothing off screen.
class WhileShownTimer : public QObject
{
public:
    WhileShownTimer(QWidget *widget, int intervalMs, std::function<void()> tick);
    bool isRunning() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer *m_timer = nullptr;
    std::function<void()> m_tick;
};

// A running tool call's elapsed time in whole seconds ("75s"), counted once a second while it
// is on screen only: it takes its start when it comes on screen and stops when it leaves.
class ActivityTimer : public QLabel
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    ActivityTimer(const QDateTime &startTime, Clock clock, QWidget *parent = nullptr);

    // Takes effect now when on screen, else when it next comes on screen.
    void setStartTime(const QDateTime &startTime);
    QDateTime startTime() const { return m_startTime; }
    qint64 elapsed() const { return m_elapsed; }
    bool isCounting() const;
    static QString format(qint64 seconds);

private:
    void tick();

    QDateTime m_startTime;
    Clock m_clock;
    qint64 m_elapsed = 0;
    WhileShownTimer *m_timer = nullptr;
};

// The mark of a running call: a 6 × 6 dot fading between 0.3 and 1.0, 0.8 s each way, while
// it is on screen.
class PulsingDot : public QWidget
{
    Q_OBJECT
public:
    explicit PulsingDot(const QColor &color, QWidget *parent = nullptr);
    bool isPulsing() const;
    QSize sizeHint() const override { return {6, 6}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    double m_opacity = 0.3;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace corvane
