#pragma once

#include <memory>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace rlottie {
class Animation;
}

namespace corvane {

// A parsed vector animation (Lottie JSON) rendered by rlottie. Named animations
// come from the resources under ":/animations/<name>.json" and are parsed once
// per process through a shared cache. Main thread: rlottie's renderer keeps
// per-animation state, so one instance must not render on two threads at once.
class LottieAnimation
{
public:
    // The shared animation for a resource name; null when there is none or it
    // cannot be parsed (callers then simply show nothing).
    static std::shared_ptr<LottieAnimation> named(const QString &name);
    static std::shared_ptr<LottieAnimation> fromData(const QByteArray &json, const QString &cacheKey);

    ~LottieAnimation();
    LottieAnimation(const LottieAnimation &) = delete;
    LottieAnimation &operator=(const LottieAnimation &) = delete;

    int frameCount() const;
    double frameRate() const;
    double duration() const; // seconds
    QSize size() const;      // the animation's own canvas

    // The frame at a position 0…1 of the animation.
    int frameAt(double progress) const;
    // One frame drawn into an image of the given pixel size, aspect ratio kept
    // and centred (premultiplied ARGB).
    QImage render(int frame, const QSize &pixelSize) const;

private:
    explicit LottieAnimation(std::unique_ptr<rlottie::Animation> animation);

    std::unique_ptr<rlottie::Animation> m_animation;
};

} // namespace corvane
