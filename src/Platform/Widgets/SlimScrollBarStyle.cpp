/*
 * Makes scroll bars thin and arrowless by layering a proxy over Fusion. pixelMetric fixes the
 * bar's thickness and minimum handle length. subControlRect lays out the groove, the handle and
 * the two page areas along the bar. hitTestComplexControl reuses those same rectangles, so clicks
 * land exactly where the handle is drawn. drawComplexControl paints only a translucent rounded
 * handle. Every other control falls through to the base style.
 */
#include "Platform/Widgets/SlimScrollBarStyle.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace corvane {

SlimScrollBarStyle *SlimScrollBarStyle::shared()
{
    // QPointer drops to null if the style is deleted, so the next call builds a fresh one instead
    // of returning a dangling pointer.
    static QPointer<SlimScrollBarStyle> style;
    if (!style) {
        // QProxyStyle takes ownership of the Fusion style passed to it.
        style = new SlimScrollBarStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // Parented to the application, so it is destroyed along with it.
        style->setParent(qApp);
    }
    return style;
}

int SlimScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                    const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return kExtent;
    case PM_ScrollBarSliderMin:
        return kMinHandle;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect SlimScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                         SubControl sub, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const bool vertical = bar->orientation == Qt::Vertical;
    const QRect rect = bar->rect;
    const int length = vertical ? rect.height() : rect.width();
    // Computed in 64 bits so that, for example, a minimum of INT_MIN and a maximum of INT_MAX does
    // not overflow.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int handle = length;
    // With no range, the handle fills the whole bar.
    if (range > 0) {
        const qint64 page = std::max(1, bar->pageStep);
        // The handle's share of the bar matches the page's share of the content: length 200, range
        // 900, page 100 gives 200*100/1000 = 20, then clamped to at least kMinHandle and at most
        // the length.
        handle = int(std::clamp<qint64>(qint64(length) * page / (range + page), kMinHandle, length));
    }
    // Maps the position into the free travel, 0 to length - handle; position 450 of 900 with 180
    // pixels of travel gives 90, mirrored when upsideDown.
    const int start = QStyle::sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                      std::max(0, length - handle), bar->upsideDown);
    // Turns an offset and size along the bar into a rectangle spanning the bar's full thickness.
    const auto along = [&](int from, int size) {
        return vertical ? QRect(rect.left(), rect.top() + from, rect.width(), size)
                        : QRect(rect.left() + from, rect.top(), size, rect.height());
    };
    switch (sub) {
    case SC_ScrollBarGroove:
        return rect;
    case SC_ScrollBarSlider:
        return along(start, handle);
    case SC_ScrollBarSubPage:
        return along(0, start);
    case SC_ScrollBarAddPage:
        // The sub page, the handle and the add page together cover the whole length with no gaps.
        return along(start + handle, length - start - handle);
    default:
        // Arrows and buttons get empty rectangles, so they can never be hit or drawn.
        return {}; // no arrows, no first/last buttons
    }
}

QStyle::SubControl SlimScrollBarStyle::hitTestComplexControl(ComplexControl control,
                                                             const QStyleOptionComplex *option,
                                                             const QPoint &pos, const QWidget *widget) const
{
    if (control != CC_ScrollBar)
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    // The slider is tested first.
    for (const SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
        if (subControlRect(control, option, sub, widget).contains(pos))
            return sub;
    }
    return SC_None;
}

void SlimScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                            QPainter *painter, const QWidget *widget) const
{
    if (control != CC_ScrollBar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    // Nothing is drawn at all, not even the groove, when the bar has no range.
    if (!bar || bar->maximum <= bar->minimum)
        return;
    QColor color = bar->palette.color(QPalette::WindowText);
    // WindowText at alpha 90 of 255 adapts to the palette while staying translucent.
    color.setAlpha(90);
    const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget)
                             .adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // save and restore keep the hint, pen and brush from leaking into the caller's painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRoundedRect(QRectF(handle), 3, 3);
    painter->restore();
}

} // namespace corvane
