/*
 * Holds the shared zoom factor and turns point sizes into pixel lengths and fonts at that zoom.
 * The fifteen CVFont styles each pass a fixed token, size and weight to cachedFont, which builds
 * the font on first use and keeps it until setZoom clears the cache and emits zoomChanged. The
 * colour helpers keep no state and return fixed light or dark values.
 */
#include "Views/Components/CVDesignTokens.h"

#include <cmath>

#include <QFontDatabase>

#include "Platform/FixedPitchFont.h"

namespace corvane {

namespace {

QFont::Weight qtWeight(CVDesignTokens::Weight weight)
{
    switch (weight) {
    case CVDesignTokens::Weight::regular:
        return QFont::Normal;
    case CVDesignTokens::Weight::medium:
        return QFont::Medium;
    case CVDesignTokens::Weight::semibold:
        return QFont::DemiBold;
    case CVDesignTokens::Weight::bold:
        return QFont::Bold;
    }
    // Reached only for a value outside the four enum cases.
    return QFont::Normal;
}

} // namespace

CVDesignTokens &CVDesignTokens::shared()
{
    // Created once and never deleted, so the tokens outlive every view that reads them during
    // shutdown.
    static CVDesignTokens *tokens = new CVDesignTokens;
    return *tokens;
}

CVDesignTokens::CVDesignTokens(QObject *parent) : QObject(parent) {}

void CVDesignTokens::setZoom(double zoom)
{
    // A zero or negative zoom is ignored, and an unchanged zoom neither clears the cache nor
    // signals.
    if (zoom <= 0 || zoom == m_zoom)
        return;
    m_zoom = zoom;
    // Fonts built at the old zoom are dropped so the next CVFont call rebuilds them.
    m_fonts.clear();
    Q_EMIT zoomChanged(m_zoom);
}

int CVDesignTokens::px(double points) const
{
    // Rounds to nearest: 13 points at zoom 1.25 is 16.25, giving 16.
    return int(std::lround(scaled(points)));
}

QFont CVDesignTokens::systemFont(double points, Weight weight, bool monospaced, double zoom)
{
    QFont font = monospaced ? FixedPitchFont::font() : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Sizes are set in pixels, so one point here is one logical pixel; a product that rounds to 0,
    // such as 0.3, is clamped to 1.
    font.setPixelSize(std::max(1, int(std::lround(points * zoom))));
    font.setWeight(qtWeight(weight));
    return font;
}

QFont CVDesignTokens::zoomedFont(double points, Weight weight, bool monospaced)
{
    // Reads the zoom at each call; nothing is cached.
    return systemFont(points, weight, monospaced, shared().zoom());
}

QColor CVDesignTokens::cvWaiting()
{
    static const QColor color = QColor::fromRgbF(0.9f, 0.24f, 0.22f, 1.0f);
    return color;
}

QColor CVDesignTokens::ultraThickMaterial(bool isDark)
{
    return isDark ? QColor(40, 40, 43, 245) : QColor(250, 250, 251, 245);
}

QColor CVDesignTokens::withOpacity(const QColor &color, double factor)
{
    QColor c = color;
    // Scales the existing alpha: a colour at 0.8 with factor 0.5 ends at 0.4.
    c.setAlphaF(float(c.alphaF() * factor));
    return c;
}

QColor CVDesignTokens::textColor(TextStyle style, bool isDark)
{
    // Labels are black or white at reduced alpha rather than fixed greys, so they blend with what
    // lies behind them.
    const QColor base = isDark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    QColor c = base;
    switch (style) {
    case TextStyle::primary:
        c.setAlphaF(0.85f);
        break;
    case TextStyle::secondary:
        c.setAlphaF(isDark ? 0.55f : 0.5f);
        break;
    case TextStyle::tertiary:
        c.setAlphaF(0.26f);
        break;
    }
    return c;
}

const QFont &CVDesignTokens::cachedFont(int token, double points, Weight weight, bool monospaced)
{
    auto it = m_fonts.find(token);
    // The token alone is the key, so each token must always be requested with the same size,
    // weight and font kind.
    if (it == m_fonts.end())
        it = m_fonts.insert(token, systemFont(points, weight, monospaced, m_zoom));
    // The reference points into m_fonts and can go stale after a later insert or setZoom; the
    // CVFont functions copy it at once.
    return *it;
}

namespace {
// Cache keys for the CVFont styles; each style needs its own value.
enum Token
{
    kHeading,
    kBody,
    kBodyMedium,
    kSmall,
    kSmallMedium,
    kSmallSemibold,
    kCaption,
    kCaptionMedium,
    kTiny,
    kTinyMedium,
    kMonoSmall,
    kMonoTiny,
    kSidebarCategory,
    kSidebarItem,
    kSidebarItemActive,
};
using W = CVDesignTokens::Weight;
} // namespace

// clang-format off
QFont CVFont::heading() { return CVDesignTokens::shared().cachedFont(kHeading, 14, W::semibold, false); }
QFont CVFont::body() { return CVDesignTokens::shared().cachedFont(kBody, 13, W::regular, false); }
QFont CVFont::bodyMedium() { return CVDesignTokens::shared().cachedFont(kBodyMedium, 13, W::medium, false); }
QFont CVFont::small() { return CVDesignTokens::shared().cachedFont(kSmall, 12, W::regular, false); }
QFont CVFont::smallMedium() { return CVDesignTokens::shared().cachedFont(kSmallMedium, 12, W::medium, false); }
QFont CVFont::smallSemibold() { return CVDesignTokens::shared().cachedFont(kSmallSemibold, 12, W::semibold, false); }
QFont CVFont::caption() { return CVDesignTokens::shared().cachedFont(kCaption, 11, W::regular, false); }
QFont CVFont::captionMedium() { return CVDesignTokens::shared().cachedFont(kCaptionMedium, 11, W::medium, false); }
QFont CVFont::tiny() { return CVDesignTokens::shared().cachedFont(kTiny, 10, W::regular, false); }
QFont CVFont::tinyMedium() { return CVDesignTokens::shared().cachedFont(kTinyMedium, 10, W::medium, false); }
QFont CVFont::monoSmall() { return CVDesignTokens::shared().cachedFont(kMonoSmall, 11, W::regular, true); }
QFont CVFont::monoTiny() { return CVDesignTokens::shared().cachedFont(kMonoTiny, 10, W::regular, true); }
QFont CVFont::sidebarCategory() { return CVDesignTokens::shared().cachedFont(kSidebarCategory, 10, W::semibold, false); }
QFont CVFont::sidebarItem() { return CVDesignTokens::shared().cachedFont(kSidebarItem, 12, W::regular, false); }
QFont CVFont::sidebarItemActive() { return CVDesignTokens::shared().cachedFont(kSidebarItemActive, 12, W::semibold, false); }
// clang-format on

} // namespace corvane
