#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "Platform/Widgets/LottieAnimation.h"

namespace corvane {

// Shows a vector animation and plays it from the current position to the end,
// once or looping forever. Playback runs only while the widget is visible, so a
// hidden loader costs nothing; it resumes where it was when shown again.
class AnimationPlayer : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
public:
    enum class LoopMode
    {
        playOnce,
        loop
    };

    explicit AnimationPlayer(QWidget *parent = nullptr);
    // Convenience: the named animation from the shared cache.
    explicit AnimationPlayer(const QString &name, LoopMode mode, QWidget *parent = nullptr);

    void setAnimation(std::shared_ptr<LottieAnimation> animation);
    std::shared_ptr<LottieAnimation> animation() const { return m_animation; }

    void setLoopMode(LoopMode mode) { m_loopMode = mode; }
    LoopMode loopMode() const { return m_loopMode; }

    // Plays from the current position to the end (progress 1).
    void play();
    void pause();
    bool isPlaying() const { return m_playing; }

    double progress() const { return m_progress; }
    void setProgress(double progress);

    QSize sizeHint() const override;

Q_SIGNALS:
    void progressChanged(double progress);
    // A play-once animation reached its end and rests there.
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startClock();
    void tick();
    QRect targetRect() const;

    std::shared_ptr<LottieAnimation> m_animation;
    LoopMode m_loopMode = LoopMode::playOnce;
    bool m_playing = false;
    double m_progress = 0;
    double m_clockStartProgress = 0;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QImage m_frameImage;
    int m_frameImageFrame = -1;
};

} // namespace corvane
