/*
 * Plays a LottieAnimation in a widget by tracking progress from 0 to 1. While playing and visible,
 * a precise QTimer ticks at the frame rate. tick derives progress from an elapsed clock started at
 * m_clockStartProgress, so a late tick never slows playback. paintEvent renders the current frame
 * fitted into the widget and caches it until the frame index or pixel size changes. Hiding stops
 * the clock but keeps m_playing, so showing resumes; setProgress and setAnimation rebase a running
 * clock.
 */
#include "Platform/Widgets/AnimationPlayer.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace corvane {

AnimationPlayer::AnimationPlayer(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnimationPlayer::tick);
}

AnimationPlayer::AnimationPlayer(const QString &name, LoopMode mode, QWidget *parent)
    : AnimationPlayer(parent)
{
    setLoopMode(mode);
    setAnimation(LottieAnimation::named(name));
}

void AnimationPlayer::setAnimation(std::shared_ptr<LottieAnimation> animation)
{
    m_animation = std::move(animation);
    m_frameImage = QImage();
    // -1 matches no frame, so the next paint renders the new animation.
    m_frameImageFrame = -1;
    if (m_playing && isVisible())
        startClock();
    update();
}

void AnimationPlayer::play()
{
    m_playing = true;
    if (isVisible())
        startClock();
}

void AnimationPlayer::pause()
{
    m_playing = false;
    m_timer.stop();
}

void AnimationPlayer::setProgress(double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    // A running clock is rebased to the new position, so playback continues from there instead of
    // jumping back.
    if (m_timer.isActive()) {
        m_clockStartProgress = progress;
        m_clock.restart();
    }
    // Unchanged progress emits nothing and repaints nothing.
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
    Q_EMIT progressChanged(progress);
}

void AnimationPlayer::startClock()
{
    // A zero duration would divide by zero in tick, so no clock runs.
    if (!m_animation || m_animation->duration() <= 0) {
        m_timer.stop();
        return;
    }
    // A finished play-once animation rests at its end until moved back.
    if (m_loopMode == LoopMode::playOnce && m_progress >= 1.0) {
        m_timer.stop();
        return;
    }
    m_clockStartProgress = m_progress;
    m_clock.start();
    // One tick per frame, at least 1 ms: 30 fps gives 33 ms, and a rate below 1 counts as 1,
    // giving 1000 ms.
    m_timer.start(std::max(1, int(1000.0 / std::max(1.0, m_animation->frameRate()))));
}

void AnimationPlayer::tick()
{
    if (!m_animation)
        return;
    // elapsed is in ms, so duration is in seconds. Start 0.8, duration 2 and 600 ms elapsed give
    // 1.1.
    double p = m_clockStartProgress + double(m_clock.elapsed()) / 1000.0 / m_animation->duration();
    bool done = false;
    if (p >= 1.0) {
        // Looping keeps the fraction, so 1.1 becomes 0.1; play-once clamps to 1.0 and finishes.
        if (m_loopMode == LoopMode::loop) {
            p = std::fmod(p, 1.0);
        } else {
            p = 1.0;
            done = true;
        }
    }
    if (p != m_progress) {
        m_progress = p;
        // Repaints only when progress reaches a frame other than the cached one.
        if (m_animation->frameAt(p) != m_frameImageFrame)
            update();
        Q_EMIT progressChanged(p);
    }
    if (done) {
        m_timer.stop();
        m_playing = false;
        Q_EMIT finished();
    }
}

QRect AnimationPlayer::targetRect() const
{
    if (!m_animation)
        return {};
    const QSize fitted = m_animation->size().scaled(size(), Qt::KeepAspectRatio);
    // Centred: a 100x50 animation in a 200x200 widget gets 200x100 at (0, 50).
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void AnimationPlayer::paintEvent(QPaintEvent *)
{
    const QRect target = targetRect();
    // Also true with no animation, whose target is a null rect, so m_animation is not dereferenced
    // below.
    if (target.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    // Rendered in device pixels: at ratio 2 a 200x100 target becomes a 400x200 image, which
    // setDevicePixelRatio draws back at 200x100.
    const QSize pixels = (QSizeF(target.size()) * dpr).toSize();
    const int frame = m_animation->frameAt(m_progress);
    if (frame != m_frameImageFrame || m_frameImage.size() != pixels) {
        m_frameImage = m_animation->render(frame, pixels);
        m_frameImage.setDevicePixelRatio(dpr);
        m_frameImageFrame = frame;
    }
    QPainter painter(this);
    painter.drawImage(target.topLeft(), m_frameImage);
}

void AnimationPlayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // startClock rebases on the current progress, so time spent hidden is not counted.
    if (m_playing && !m_timer.isActive())
        startClock();
}

void AnimationPlayer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // m_playing stays set, so showing the widget resumes playback.
    m_timer.stop();
}

QSize AnimationPlayer::sizeHint() const
{
    return m_animation ? m_animation->size() : QSize();
}

} // namespace corvane
