/*
 * Turns an AppTheme into the app's Qt look: a QPalette built by flattening the theme's translucent
 * colours onto opaque ones, applied under a Fusion proxy style that takes the tool-tip delay from
 * user defaults. Bars get their background from one shared event filter, which paints the colour
 * found on the nearest ancestor carrying a themed bar colour, or else white or a dark material
 * depending on whether the palette beneath looks dark. Small helpers set a palette or style sheet
 * only when it differs.
 */
#include "Views/Components/ThemeStyle.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

#include "Platform/UserDefaults.h"

namespace corvane::ThemeStyle {

namespace {

constexpr const char *kBarFlag = "corvaneBarBackground";
constexpr const char *kBarColor = "corvaneBarBackgroundColor";

// Fusion, with the tool-tip delay of the user defaults: Qt asks the style for it.
class AppStyle : public QProxyStyle
{
public:
    AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay) {
            // A stored delay is capped at 60000 ms; an absent or negative value falls back to
            // Fusion's own delay.
            const std::optional<double> ms = UserDefaults::standard().number(kToolTipDelayKey);
            if (ms && *ms >= 0)
                return int(std::min(*ms, 60000.0));
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// A translucent colour flattened onto an opaque one, for roles Qt paints opaque.
QColor over(const QColor &top, const QColor &bottom)
{
    // Per-channel alpha blend with an opaque result: white at alpha 0.05 over black gives a grey
    // of about 13 out of 255.
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a), 1);
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// Readable text on the accent colour.
QColor onColor(const QColor &background)
{
    // Colours lighter than 0.6 get black text, all others white.
    return background.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
}

class BarPainter : public QObject
{
public:
    static BarPainter &instance()
    {
        static BarPainter painter;
        return painter;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter fills the bar before its own paint handler runs and returns false, so the
        // widget still draws its content over the fill.
        if (event->type() == QEvent::Paint) {
            // Only setBarBackground installs this filter, and only on widgets.
            auto *bar = static_cast<QWidget *>(watched);
            QPainter p(bar);
            p.fillRect(bar->rect(), barBackgroundFill(bar));
        }
        return false;
    }
};

} // namespace

bool isDarkPalette(const QWidget *w)
{
    // Views tint their background with a translucent surface colour (white at a few per cent in
    // dark themes): judged alone it reads as light, so it is laid over what lies beneath. A
    // child that inherited the same colour is the same layer.
    QList<QColor> layers;
    QColor base = QApplication::palette().color(QPalette::Window);
    // Walks up to the first opaque window colour, collecting the translucent ones above it; equal
    // colours in a row count once.
    for (const QWidget *at = w; at; at = at->parentWidget()) {
        const QColor color = at->palette().color(QPalette::Window);
        if (color.alpha() == 255) {
            base = color;
            break;
        }
        if (layers.isEmpty() || layers.last() != color)
            layers.append(color);
    }
    // Layers are stacked from the one nearest the opaque base outward: white at 5% on black stays
    // at a lightness near 13, below 128, so dark.
    for (auto layer = layers.crbegin(); layer != layers.crend(); ++layer)
        base = over(*layer, base);
    return base.lightness() < 128;
}

QPalette palette(const AppTheme &theme)
{
    const QColor window = theme.editorBackground.color();
    const QColor base = over(theme.chatPanelBackground.color(), window);
    const QColor text = theme.editorText.color();
    const QColor button = over(theme.tabBarBackground.color(), window);
    const QColor accent = over(theme.accentColor.color(), window);
    const QColor muted = over(theme.gutterNumber(), base);

    QPalette pal;
    pal.setColor(QPalette::Window, window);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::AlternateBase, over(theme.surfacePrimary(), base));
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::PlaceholderText, muted);
    pal.setColor(QPalette::Button, button);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::BrightText, onColor(accent));
    pal.setColor(QPalette::Highlight, accent);
    pal.setColor(QPalette::HighlightedText, onColor(accent));
    pal.setColor(QPalette::Link, theme.syntaxColors.link.color());
    pal.setColor(QPalette::LinkVisited, theme.syntaxColors.link.color());
    pal.setColor(QPalette::ToolTipBase, button);
    pal.setColor(QPalette::ToolTipText, text);
    pal.setColor(QPalette::Light, over(theme.surfaceSecondary(), button));
    pal.setColor(QPalette::Midlight, over(theme.surfacePrimary(), button));
    pal.setColor(QPalette::Mid, over(theme.borderSubtle(), window));
    pal.setColor(QPalette::Dark, over(theme.mutedIcon(), window));
    pal.setColor(QPalette::Shadow, theme.isDark ? QColor(Qt::black) : QColor(0, 0, 0, 90));

    // Disabled text is the text colour at 35% laid over the window colour.
    const QColor disabledText = over(withAlpha(text, 0.35), window);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, disabledText);
    pal.setColor(QPalette::Disabled, QPalette::Highlight, muted);
    return pal;
}

void applyToApplication(const AppTheme &theme)
{
    // The style is installed once, marked by an application property; later calls only swap the
    // palette.
    if (!qApp->property("corvaneFusionStyle").toBool()) {
        QApplication::setStyle(new AppStyle);
        qApp->setProperty("corvaneFusionStyle", true);
    }
    const QPalette pal = palette(theme);
    QApplication::setPalette(pal);
    // Tool tips keep a palette of their own, so it is set separately.
    QToolTip::setPalette(pal);
}

void setBarBackground(QWidget *bar)
{
    // The flag makes repeated calls do nothing, so the filter is never installed twice.
    if (bar->property(kBarFlag).toBool())
        return;
    bar->setProperty(kBarFlag, true);
    bar->installEventFilter(&BarPainter::instance());
    bar->update();
}

void setThemedBarBackground(QWidget *root, const AppTheme &theme)
{
    const std::optional<QColor> color = theme.barBackgroundColor();
    // A theme without a bar colour stores an invalid QVariant, which barBackgroundFill skips,
    // falling back to the dark or light judgement.
    root->setProperty(kBarColor, color ? QVariant(*color) : QVariant());
    root->update();
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

QColor barBackgroundFill(const QWidget *bar)
{
    // The nearest ancestor with a valid colour, the bar itself included, decides the fill.
    for (const QWidget *w = bar; w; w = w->parentWidget()) {
        const QVariant color = w->property(kBarColor);
        if (color.isValid())
            return color.value<QColor>();
    }
    return isDarkPalette(bar) ? kDarkBarMaterial : QColor(Qt::white);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // An invalid colour gives the widget an empty palette, dropping any text colours set earlier.
    if (!color.isValid()) {
        widget->setPalette(QPalette());
        return;
    }
    QPalette palette = widget->palette();
    // Returning early when WindowText and Text already match avoids a needless palette change.
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color)
        return;
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

void setStyleSheet(QWidget *widget, const QString &sheet)
{
    // An equal sheet is not set again, since setting one repolishes the widget.
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

} // namespace corvane::ThemeStyle
