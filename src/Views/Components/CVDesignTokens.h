#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>

namespace corvane {

// The one zoom-aware layer of design tokens: text styles, lengths and the state
// colours every view reads. Lengths are in points (logical pixels at zoom 1);
// views re-read them when zoomChanged fires. Main thread.
class CVDesignTokens : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
public:
    enum class Weight
    {
        regular,
        medium,
        semibold,
        bold
    };
    enum class TextStyle
    {
        primary,
        secondary,
        tertiary
    };

    static CVDesignTokens &shared();

    explicit CVDesignTokens(QObject *parent = nullptr);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);

    // A length in points at the current zoom.
    double scaled(double points) const { return points * m_zoom; }
    int px(double points) const;

    // The system font (or the monospaced one) at a size in points and a weight,
    // scaled by the given zoom. Sizes are logical pixels.
    static QFont systemFont(double points, Weight weight, bool monospaced = false, double zoom = 1.0);
    // The same at the shared zoom: for screens that follow a zoom step in place.
    static QFont zoomedFont(double points, Weight weight, bool monospaced = false);

    // Marks the agent-waiting state (an agent that needs the user) everywhere.
    static QColor cvWaiting();

    // The colour with its opacity multiplied by the factor.
    static QColor withOpacity(const QColor &color, double factor);

    // The platform's ultra-thick material, without the blur behind it.
    static QColor ultraThickMaterial(bool isDark);

    // The system's label colours for a dark or light scheme.
    static QColor textColor(TextStyle style, bool isDark);

Q_SIGNALS:
    void zoomChanged(double zoom);

private:
    friend struct CVFont;
    const QFont &cachedFont(int token, double points, Weight weight, bool monospaced);

    double m_zoom = 1.0;
    QHash<int, QFont> m_fonts; // built once per zoom
};

// The fixed scale of text styles, at the current zoom of CVDesignTokens::shared().
struct CVFont
{
    static QFont heading();
    static QFont body();
    static QFont bodyMedium();
    static QFont small();
    static QFont smallMedium();
    static QFont smallSemibold();
    static QFont caption();
    static QFont captionMedium();
    static QFont tiny();
    static QFont tinyMedium();
    static QFont monoSmall();
    static QFont monoTiny();
    static QFont sidebarCategory();
    static QFont sidebarItem();
    static QFont sidebarItemActive();
};

} // namespace corvane
