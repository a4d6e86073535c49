#pragma once

#include <QProxyStyle>

namespace corvane {

// A slim scroll bar without arrows: a clear groove and a rounded handle in the bar's
// WindowText colour, faded, so it reads on whatever shows through. One shared style
// instead of a style sheet per bar: a sheet makes every new bar parse and polish it.
class SlimScrollBarStyle : public QProxyStyle
{
    Q_OBJECT
public:
    static constexpr int kExtent = 10;
    static constexpr int kMinHandle = 24;
    static constexpr int kMargin = 2;

    // Lives as long as the application.
    static SlimScrollBarStyle *shared();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                     const QPoint &pos, const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

private:
    using QProxyStyle::QProxyStyle;
};

} // namespace corvane
