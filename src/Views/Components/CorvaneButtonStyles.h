#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "Models/AppTheme.h"

class QAbstractButton;

namespace corvane {

// The primary button look: semibold 13-point label, white on the theme's accent
// colour (gray at 30 % with secondary text when isDisabled), 16 × 8 points of
// inner margin, corner radius 8, and the whole button at 80 % opacity while
// pressed. It only changes the look: the caller disables the button itself.
// Follows the interface zoom.
class CVPrimaryButtonStyle : public QObject
{
    Q_OBJECT
public:
    CVPrimaryButtonStyle(const AppTheme &theme, bool isDisabled, QAbstractButton *button);

    const AppTheme &theme() const { return m_theme; }
    bool isDisabled() const { return m_isDisabled; }
    void setTheme(const AppTheme &theme);
    void setDisabled(bool isDisabled);

    static QString styleSheet(const AppTheme &theme, bool isDisabled, double zoom);

private:
    void apply();

    AppTheme m_theme;
    bool m_isDisabled;
    QPointer<QAbstractButton> m_button;
};

// Gives the button the primary style (one style object per button: calling it
// again updates the existing one).
CVPrimaryButtonStyle *cvPrimaryButton(QAbstractButton *button, const AppTheme &theme, bool disabled);

} // namespace corvane
