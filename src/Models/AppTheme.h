#pragma once

#include <optional>

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>

namespace corvane {

// One colour of a theme: sRGB components and opacity, each in 0…1.
struct ThemeColor
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    constexpr ThemeColor() = default;
    // Reads the low 24 bits of a hex number as RGB. "#" is stripped from both
    // ends; there is no three-digit short form, and unreadable text is black.
    explicit ThemeColor(QStringView hex, double opacity = 1);
    // Components 0…255.
    ThemeColor(int r, int g, int b, double a = 1);

    static constexpr ThemeColor fromComponents(double red, double green, double blue, double opacity = 1)
    {
        ThemeColor c;
        c.red = red;
        c.green = green;
        c.blue = blue;
        c.opacity = opacity;
        return c;
    }

    QColor color() const { return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity)); }
    // "#rrggbb", each component × 255 truncated toward zero; opacity dropped.
    QString cssHex() const;
    // "rgba(r,g,b,o.oo)" with the same truncated components.
    QString cssRGBA() const;

    QJsonObject toJson() const;
    static ThemeColor fromJson(const QJsonObject &object);

    friend bool operator==(const ThemeColor &, const ThemeColor &) = default;
};

// Colours of the editors' markdown highlighting.
struct SyntaxColors
{
    ThemeColor h1, h2, h3, h4, h5, h6;
    ThemeColor bold;
    ThemeColor italic;
    ThemeColor marker;
    ThemeColor inlineCode;
    ThemeColor codeBackground;
    ThemeColor link;
    ThemeColor url;
    ThemeColor frontmatter;
    ThemeColor currentLineHighlight;

    friend bool operator==(const SyntaxColors &, const SyntaxColors &) = default;
};

// Colour texts for the style sheets of rendered markdown.
struct CSSColors
{
    QString text;
    QString border;
    QString blockquote;
    QString codeBackground;
    QString accent;

    friend bool operator==(const CSSColors &, const CSSColors &) = default;
};

// A colour theme: named colour roles read by every view. Only the seven
// built-in themes exist.
struct AppTheme
{
    QString id;
    QString name;
    bool isDark = true;
    ThemeColor editorBackground;
    ThemeColor editorText;
    ThemeColor editorCursor;
    ThemeColor lineNumberColor;
    ThemeColor lineNumberActive;
    ThemeColor tabBarBackground;
    ThemeColor tabActiveBackground;
    ThemeColor chatPanelBackground;
    ThemeColor chatUserBubble;
    ThemeColor chatAssistantBubble;
    ThemeColor chatInputBackground;
    ThemeColor previewText;
    ThemeColor previewBorder;
    ThemeColor previewBlockquote;
    ThemeColor previewCodeBackground;
    ThemeColor accentColor;
    SyntaxColors syntaxColors;

    friend bool operator==(const AppTheme &, const AppTheme &) = default;

    // Derived colours: editorText with its opacity scaled for the theme's darkness.
    // Computed on every read.
    QColor surfacePrimary() const { return derived(0.05, 0.04); }
    QColor surfaceSecondary() const { return derived(0.08, 0.06); }
    QColor badgeBackground() const { return derived(0.1, 0.08); }
    QColor borderSubtle() const { return derived(0.12, 0.15); }
    QColor mutedIcon() const { return derived(0.25, 0.2); }
    QColor gutterNumber() const { return derived(0.45, 0.55); }

    CSSColors cssColors() const;

    // The colour bars and headers are filled with under this theme: none for
    // dark themes (they fall back to the scheme's material), the chat panel
    // background otherwise.
    std::optional<QColor> barBackgroundColor() const;

    // The built-in themes, created once on first use (thread-safe).
    static const AppTheme &defaultLight();
    static const AppTheme &defaultDark();
    static const AppTheme &dracula();
    static const AppTheme &nord();
    static const AppTheme &solarizedDark();
    static const AppTheme &oneDark();
    static const AppTheme &matrix();

    // The seven themes in picker order.
    static const QList<AppTheme> &allThemes();
    // The theme whose id equals the text exactly; nord when none does.
    static const AppTheme &find(QStringView id);

private:
    QColor derived(double darkFactor, double lightFactor) const;
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::AppTheme)
