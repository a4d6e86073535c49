/*
 * Free functions that build the widgets the Git screens share: header bars, icon labels, count
 * badges, borderless tool buttons, a scrolling column of rows and thin lines. The plain builders
 * take fixed colours. The themed ones build through a plain builder with the current theme, then
 * bind a ThemeHooks closure that captures the widget and a theme-to-colour function and applies
 * colours again from each theme it is given. Each widget is owned through the parent passed in.
 * headerBar and rowScrollArea also return their inner layout through a pointer argument, which
 * must not be null.
 */
#include "Views/Git/GitScreenParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/GitColors.h"

namespace corvane::GitScreenParts {

using W = CVDesignTokens::Weight;

// Sets all three text roles so that the colour takes hold whichever role the widget draws its text
// with: WindowText for labels, ButtonText for buttons, Text for editors.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
}

// The colour function is moved into the bound closure, which works out the colour again from the
// theme it receives and sets it through setTextColor.
void themeTextColor(QWidget *widget, const AppTheme &theme, ThemeColorOf color)
{
    ThemeHooks::bind(widget, theme, [widget, color = std::move(color)](const AppTheme &t) { setTextColor(widget, color(t)); });
}

QColor accent(const AppTheme &theme)
{
    return theme.accentColor.color();
}

QColor secondaryText(const AppTheme &theme)
{
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
}

QColor tertiaryText(const AppTheme &theme)
{
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark);
}

// `row` must point to writable storage. The layout is created on the bar, so the bar owns it.
// `horizontal` pads left and right, and `vertical` pads top and bottom: (12, 10) gives 12 at each
// side and 10 above and below.
QWidget *headerBar(const QString &id, int horizontal, int vertical, int spacing, QHBoxLayout **row, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(id);
    ThemeStyle::setBarBackground(bar);
    *row = new QHBoxLayout(bar);
    (*row)->setContentsMargins(horizontal, vertical, horizontal, vertical);
    (*row)->setSpacing(spacing);
    return bar;
}

// The pixmap and the fixed size share `size`, so the label is exactly the icon's square. The
// colour is fixed at creation; themedSymbolLabel is the variant that follows the theme.
QLabel *symbolLabel(const QString &symbol, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(SymbolIcon::icon(symbol, color).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Draws once with color(theme), then binds a redraw that uses the same symbol and size with the
// colour of each new theme.
QLabel *themedSymbolLabel(const QString &symbol, const AppTheme &theme, ThemeColorOf color, int size, QWidget *parent)
{
    QLabel *label = symbolLabel(symbol, color(theme), size, parent);
    ThemeHooks::bind(label, theme, [label, symbol, size, color = std::move(color)](const AppTheme &t) {
        label->setPixmap(SymbolIcon::icon(symbol, color(t)).pixmap(size, size));
    });
    return label;
}

QLabel *countBadge(const QString &id, const AppTheme &theme, QWidget *parent)
{
    auto *badge = new QLabel(parent);
    badge->setObjectName(id);
    // Plain text, so that names holding markup characters show exactly as given.
    badge->setTextFormat(Qt::PlainText);
    badge->setFont(CVDesignTokens::zoomedFont(10, W::regular));
    ThemeHooks::bind(badge, theme, [badge](const AppTheme &t) {
        badge->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 6px; }")
                .arg(GitColors::cssColor(secondaryText(t)), GitColors::cssColor(t.badgeBackground())));
        // A style-sheeted label keeps the palette of its first polish: its text colour goes in too.
        setTextColor(badge, secondaryText(t));
    });
    return badge;
}

// Picks the style from what is given. Empty text gives an icon-only button; otherwise an empty
// symbol gives text only; otherwise the icon sits beside the text. For example, ("", "plus") is
// icon-only and ("Apply", "") is text-only.
QToolButton *plainButton(const QString &id, const QString &text, const QString &symbol, const QColor &color,
                         const QColor &background, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(id);
    button->setText(text);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(CVDesignTokens::zoomedFont(11, W::medium));
    button->setIconSize(QSize(12, 12));
    button->setToolButtonStyle(text.isEmpty()     ? Qt::ToolButtonIconOnly
                               : symbol.isEmpty() ? Qt::ToolButtonTextOnly
                                                  : Qt::ToolButtonTextBesideIcon);
    styleButton(button, symbol, color, background);
    return button;
}

// One ink colour drives the whole scheme: the hover fill is the ink at 18 % and disabled text is
// the ink at 40 %. An empty symbol leaves any icon already set in place.
void styleButton(QToolButton *button, const QString &symbol, const QColor &color, const QColor &background)
{
    if (!symbol.isEmpty())
        button->setIcon(SymbolIcon::icon(symbol, color));
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 5px;"
                                         " padding: 2px 6px; }"
                                         " QToolButton:hover { background: %3; }"
                                         " QToolButton:disabled { color: %4; }")
                              .arg(GitColors::cssColor(color), GitColors::cssColor(background),
                                   GitColors::cssColor(GitColors::withOpacity(color, 0.18)),
                                   GitColors::cssColor(GitColors::withOpacity(color, 0.4))));
}

// A positive `opacity` fills the button with the ink at that opacity, so 0.12 gives a faint tint
// of the same colour. Zero or less gives a transparent fill. The hook repeats the same rule, so a
// restyled button matches a new one.
QToolButton *themedButton(const QString &id, const QString &text, const QString &symbol, const AppTheme &theme,
                          ThemeColorOf color, double opacity, QWidget *parent)
{
    const QColor ink = color(theme);
    QToolButton *button = plainButton(id, text, symbol, ink, opacity > 0 ? GitColors::withOpacity(ink, opacity)
                                                                          : QColor(Qt::transparent), parent);
    ThemeHooks::bind(button, theme, [button, symbol, opacity, color = std::move(color)](const AppTheme &t) {
        const QColor c = color(t);
        styleButton(button, symbol, c, opacity > 0 ? GitColors::withOpacity(c, opacity) : QColor(Qt::transparent));
    });
    return button;
}

// The stretch is added last, so rows inserted before it pack at the top. A resizable widget lets
// the column follow the viewport's width, and horizontal scrolling is switched off.
QScrollArea *rowScrollArea(const QString &id, const QString &accessibleName, int margin, QVBoxLayout **rows,
                           QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(id);
    scroll->setAccessibleName(accessibleName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget(scroll);
    *rows = new QVBoxLayout(column);
    (*rows)->setContentsMargins(margin, margin, margin, margin);
    (*rows)->setSpacing(0);
    (*rows)->addStretch(1);
    // The scroll area takes the column as its content widget once its layout is in place.
    scroll->setWidget(column);
    return scroll;
}

QWidget *separatorLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedWidth(1);
    // The styled-background attribute makes the widget paint the sheet's background, which is all
    // the 1-point line shows.
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(GitColors::cssColor(GitColors::withOpacity(GitColors::gray(), 0.3))));
    return line;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    // A plain HLine frame draws in its foreground colour, so the sheet sets `color` rather than
    // `background`.
    line->setStyleSheet(
        QStringLiteral("color: %1;").arg(GitColors::cssColor(GitColors::withOpacity(GitColors::gray(), 0.3))));
    return line;
}

} // namespace corvane::GitScreenParts
