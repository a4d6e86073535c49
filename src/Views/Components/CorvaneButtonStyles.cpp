/*
 * Builds the primary-button style sheet from a theme, a disabled flag and the shared interface
 * zoom, and keeps one style object per button as the button's child. That object reapplies the
 * sheet whenever the theme, the disabled flag or the zoom changes.
 */
#include "Views/Components/CorvaneButtonStyles.h"

#include <QAbstractButton>

#include "Views/Components/CVDesignTokens.h"

namespace corvane {

namespace {

// Style sheets take the alpha as 0…255.
QString rgba(const QColor &c, double opacityFactor = 1.0)
{
    // For example, an opaque colour with opacityFactor 0.8 gets alpha qRound(255 × 0.8) = 204.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(qRound(c.alpha() * opacityFactor));
}

} // namespace

CVPrimaryButtonStyle::CVPrimaryButtonStyle(const AppTheme &theme, bool isDisabled, QAbstractButton *button)
    : QObject(button), m_theme(theme), m_isDisabled(isDisabled), m_button(button)
{
    setObjectName(QStringLiteral("cvPrimaryButtonStyle"));
    // Each zoom change rebuilds the sheet, so the pixel sizes follow the new zoom.
    connect(&CVDesignTokens::shared(), &CVDesignTokens::zoomChanged, this, &CVPrimaryButtonStyle::apply);
    apply();
}

void CVPrimaryButtonStyle::setTheme(const AppTheme &theme)
{
    // Equal values skip apply(), which would otherwise reset the style sheet and repolish the
    // button for nothing.
    if (theme == m_theme)
        return;
    m_theme = theme;
    apply();
}

void CVPrimaryButtonStyle::setDisabled(bool isDisabled)
{
    if (isDisabled == m_isDisabled)
        return;
    m_isDisabled = isDisabled;
    apply();
}

QString CVPrimaryButtonStyle::styleSheet(const AppTheme &theme, bool isDisabled, double zoom)
{
    static const QColor gray(0x8E, 0x8E, 0x93);
    QColor background = isDisabled ? gray : theme.accentColor.color();
    if (isDisabled)
        background.setAlphaF(0.3f);
    const QColor text = isDisabled
                            ? CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark)
                            : QColor(Qt::white);
    // Sizes are in points times zoom, rounded to whole pixels: at zoom 1.25, the 13-point font
    // becomes qRound(16.25) = 16 px.
    const auto pt = [zoom](double v) { return QString::number(qRound(v * zoom)); };
    // Pressed: everything at 80 % of its opacity.
    return QStringLiteral("QAbstractButton { color: %1; background-color: %2; border: none;"
                          " border-radius: %3px; padding: %4px %5px; font-size: %6px; font-weight: 600; }"
                          " QAbstractButton:pressed { color: %7; background-color: %8; }")
        .arg(rgba(text), rgba(background), pt(8), pt(8), pt(16), pt(13), rgba(text, 0.8),
             rgba(background, 0.8));
}

void CVPrimaryButtonStyle::apply()
{
    // m_button is a QPointer, so apply() does nothing once the button has been destroyed.
    if (m_button)
        m_button->setStyleSheet(styleSheet(m_theme, m_isDisabled, CVDesignTokens::shared().zoom()));
}

CVPrimaryButtonStyle *cvPrimaryButton(QAbstractButton *button, const AppTheme &theme, bool disabled)
{
    // Only direct children are searched, so a style object that belongs to a nested button is
    // never reused for this one.
    if (auto *existing = button->findChild<CVPrimaryButtonStyle *>(QString(), Qt::FindDirectChildrenOnly)) {
        existing->setTheme(theme);
        existing->setDisabled(disabled);
        return existing;
    }
    return new CVPrimaryButtonStyle(theme, disabled, button);
}

} // namespace corvane
