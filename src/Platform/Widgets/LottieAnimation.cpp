/*
 * Wraps a parsed rlottie animation behind a shared pointer. named loads Lottie JSON from the Qt
 * resources through a process-wide cache that also remembers misses, and fromData parses raw JSON.
 * The accessors forward to rlottie, and render draws one frame into a fresh premultiplied ARGB
 * image.
 */
#include "Platform/Widgets/LottieAnimation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QFile>
#include <QHash>

#include <rlottie.h>

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initAnimationResources()
{
    // The resources live in a static library: pull them in explicitly.
    Q_INIT_RESOURCE(animations);
}

namespace corvane {

LottieAnimation::LottieAnimation(std::unique_ptr<rlottie::Animation> animation)
    : m_animation(std::move(animation))
{}

LottieAnimation::~LottieAnimation() = default;

std::shared_ptr<LottieAnimation> LottieAnimation::named(const QString &name)
{
    // Misses are cached too: a missing file is looked for once.
    static QHash<QString, std::shared_ptr<LottieAnimation>> cache;
    // A cached null is returned as well, so a failed name is never reloaded.
    if (const auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    // The comma expression registers the resources once, before the first file is opened.
    static const bool initialised = (initAnimationResources(), true);
    Q_UNUSED(initialised);

    std::shared_ptr<LottieAnimation> animation;
    // For example, name "spinner" opens ":/animations/spinner.json".
    QFile file(QStringLiteral(":/animations/%1.json").arg(name));
    if (file.open(QIODevice::ReadOnly))
        animation = fromData(file.readAll(), file.fileName());
    cache.insert(name, animation);
    return animation;
}

std::shared_ptr<LottieAnimation> LottieAnimation::fromData(const QByteArray &json, const QString &cacheKey)
{
    // rlottie keeps its own model cache keyed by cacheKey; bypass it for
    // anonymous data so different JSON never shares one key.
    auto parsed = rlottie::Animation::loadFromData(json.toStdString(), cacheKey.toStdString(), std::string(),
                                                   !cacheKey.isEmpty());
    // Animations with no frames are rejected, so every instance handed out has at least one frame
    // to render.
    if (!parsed || parsed->totalFrame() == 0)
        return nullptr;
    // Built with new because the constructor is private and make_shared cannot reach it.
    return std::shared_ptr<LottieAnimation>(new LottieAnimation(std::move(parsed)));
}

int LottieAnimation::frameCount() const
{
    return int(m_animation->totalFrame());
}

double LottieAnimation::frameRate() const
{
    return m_animation->frameRate();
}

double LottieAnimation::duration() const
{
    return m_animation->duration();
}

QSize LottieAnimation::size() const
{
    size_t w = 0, h = 0;
    m_animation->size(w, h);
    return QSize(int(w), int(h));
}

int LottieAnimation::frameAt(double progress) const
{
    // Out-of-range positions are pinned: 1.3 gives the last frame, -0.2 the first.
    return int(m_animation->frameAtPos(std::clamp(progress, 0.0, 1.0)));
}

QImage LottieAnimation::render(int frame, const QSize &pixelSize) const
{
    // An empty size returns a null image without involving rlottie.
    if (pixelSize.isEmpty())
        return {};
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // bytesPerLine gives rlottie the image's real row stride.
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), size_t(image.width()),
                             size_t(image.height()), size_t(image.bytesPerLine()));
    // A negative frame becomes 0 before the size_t cast, where it would otherwise wrap to a huge
    // number; true keeps the aspect ratio.
    m_animation->renderSync(size_t(std::max(frame, 0)), surface, true);
    return image;
}

} // namespace corvane
