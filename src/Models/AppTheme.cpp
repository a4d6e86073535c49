/*
 * Builds theme colours and the seven built-in themes. A ThemeColor comes either from hex text,
 * which trimHashes and scanHex turn into a number whose low 24 bits give red, green and blue, or
 * from 0…255 integers; both store each component divided by 255. Views read a colour as a QColor,
 * as one of the two CSS texts or as JSON. AppTheme adds colours derived from editorText and
 * bundles the style-sheet texts. Each theme is a function-local static built on its first call;
 * allThemes copies them into one list in picker order, and find searches that list by id, falling
 * back to nord().
 */
#include "Models/AppTheme.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace corvane {

namespace {

// Value of one hexadecimal digit in either case, or -1 for anything else, including the null QChar
// that at() returns past the end, which is what ends the digit loop in scanHex.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads a hex number the way a text scanner does: leading white space is
// skipped, "0x"/"0X" is accepted, digits run to the first other character,
// an overflow saturates, and no digit at all reads as 0.
std::uint64_t scanHex(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    auto at = [&](qsizetype k) { return k < text.size() ? text[k] : QChar(); };
    // The prefix is skipped only when a hex digit follows it, so "0x" alone or "0xg" reads its
    // leading "0", stops at the "x" and gives 0.
    if (at(i) == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X') && hexDigit(at(i + 2)) >= 0)
        i += 2;
    std::uint64_t n = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Before each shift the loop checks that four more bits still fit; once n exceeds max >> 4 it
    // becomes the maximum and stays there, because every later check also finds it too large.
    // Example: "ff8000" builds f, ff, ff8, ff80, ff800, ff8000 and stops at the end of the text.
    for (int d = hexDigit(at(i)); d >= 0; d = hexDigit(at(++i)))
        n = n > (kMax >> 4) ? kMax : (n << 4) + std::uint64_t(d);
    return n;
}

// Removes every leading and trailing '#', however many, so "##ff8000#" reads as "ff8000"; a '#'
// inside the text is kept and ends the scan there, so "ff#00" reads as 0xff.
QStringView trimHashes(QStringView text)
{
    while (text.startsWith(u'#'))
        text = text.sliced(1);
    while (text.endsWith(u'#'))
        text.chop(1);
    return text;
}

int truncatedByte(double component)
{
    return int(component * 255);
}

} // namespace

// Only bits 16 to 23 (red), 8 to 15 (green) and 0 to 7 (blue) are used, and higher digits are
// dropped. Example: "#ff8000" gives red 255/255 = 1, green 128/255 ≈ 0.502 and blue 0. The seven
// digits "1000000" read as 0x1000000, whose low 24 bits are zero, so the colour is black. A
// saturated overflow has all low bits set and gives white.
ThemeColor::ThemeColor(QStringView hex, double opacity) : opacity(opacity)
{
    const std::uint64_t n = scanHex(trimHashes(hex));
    red = double((n >> 16) & 0xff) / 255;
    green = double((n >> 8) & 0xff) / 255;
    blue = double(n & 0xff) / 255;
}

// The integers are divided by 255 as given and are not clamped, so values outside 0…255 give
// components outside 0…1.
ThemeColor::ThemeColor(int r, int g, int b, double a)
    : red(double(r) / 255), green(double(g) / 255), blue(double(b) / 255), opacity(a)
{}

QString ThemeColor::cssHex() const
{
    return QString::asprintf("#%02x%02x%02x", truncatedByte(red), truncatedByte(green), truncatedByte(blue));
}

QString ThemeColor::cssRGBA() const
{
    // to_chars rounds like C's "%.2f" (exact ties to even) and ignores the locale.
    char buf[64];
    // to_chars writes no terminator, so the text is taken from buf up to the returned end pointer.
    // Example: the colour above with opacity 0.2 gives "rgba(255,127,0,0.20)"; opacity 0.125 gives
    // "0.12" and 0.375 gives "0.38".
    const auto end = std::to_chars(buf, buf + sizeof buf, opacity, std::chars_format::fixed, 2).ptr;
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(truncatedByte(red))
        .arg(truncatedByte(green))
        .arg(truncatedByte(blue))
        .arg(QLatin1String(buf, end - buf));
}

// Writes the stored components as plain JSON numbers under the same four keys that fromJson reads.
QJsonObject ThemeColor::toJson() const
{
    return {{QStringLiteral("red"), red},
            {QStringLiteral("green"), green},
            {QStringLiteral("blue"), blue},
            {QStringLiteral("opacity"), opacity}};
}

ThemeColor ThemeColor::fromJson(const QJsonObject &object)
{
    return fromComponents(
        object.value(QStringLiteral("red")).toDouble(), object.value(QStringLiteral("green")).toDouble(),
        object.value(QStringLiteral("blue")).toDouble(), object.value(QStringLiteral("opacity")).toDouble());
}

// Keeps editorText's RGB and multiplies its opacity by the factor that matches the theme's
// darkness. Example: surfaceSecondary gets alpha 0.08 on a dark theme whose editorText has opacity
// 1, and 0.06 on defaultLight.
QColor AppTheme::derived(double darkFactor, double lightFactor) const
{
    QColor c = editorText.color();
    c.setAlphaF(float(editorText.opacity * (isDark ? darkFactor : lightFactor)));
    return c;
}

// The field order follows CSSColors: text, border, blockquote, codeBackground, accent. Only the
// code background keeps its opacity, as rgba; the others are hex and drop it.
CSSColors AppTheme::cssColors() const
{
    return {previewText.cssHex(), previewBorder.cssHex(), previewBlockquote.cssHex(),
            previewCodeBackground.cssRGBA(), accentColor.cssHex()};
}

// Decided by isDark alone. A light theme returns its chatPanelBackground, including that colour's
// opacity.
std::optional<QColor> AppTheme::barBackgroundColor() const
{
    if (isDark)
        return std::nullopt;
    return chatPanelBackground.color();
}

// Each built-in theme is a function-local static, built once on its first call and then returned
// by reference for the rest of the run. The designated initializers must follow the field order of
// AppTheme and SyntaxColors; any role left out keeps ThemeColor's default, which is opaque black.
const AppTheme &AppTheme::defaultLight()
{
    static const AppTheme theme{
        .id = QStringLiteral("defaultLight"),
        .name = QStringLiteral("Default Light"),
        .isDark = false,
        .editorBackground = ThemeColor(246, 246, 244),
        .editorText = ThemeColor(u"#1A1A1A"),
        .editorCursor = ThemeColor(u"#1A1A1A"),
        .lineNumberColor = ThemeColor(u"#000000", 0.3),
        .lineNumberActive = ThemeColor(u"#000000"),
        .tabBarBackground = ThemeColor(237, 237, 234),
        .tabActiveBackground = ThemeColor(u"#000000", 0.08),
        .chatPanelBackground = ThemeColor(u"#FFFFFF"),
        .chatUserBubble = ThemeColor(u"#007AFF", 0.15),
        .chatAssistantBubble = ThemeColor(u"#000000", 0.06),
        .chatInputBackground = ThemeColor(u"#000000", 0.05),
        .previewText = ThemeColor(u"#111111"),
        .previewBorder = ThemeColor(u"#d0d7de"),
        .previewBlockquote = ThemeColor(u"#656d76"),
        .previewCodeBackground = ThemeColor(175, 184, 193, 0.2),
        .accentColor = ThemeColor(u"#3A3A3C"),
        .syntaxColors =
            {
                .h1 = ThemeColor(u"#0550AE"),
                .h2 = ThemeColor(u"#0969DA"),
                .h3 = ThemeColor(u"#1A7F37"),
                .h4 = ThemeColor(u"#953800"),
                .h5 = ThemeColor(u"#6639BA"),
                .h6 = ThemeColor(u"#666666"),
                .bold = ThemeColor(u"#1A1A1A"),
                .italic = ThemeColor(u"#333333"),
                .marker = ThemeColor(u"#000000", 0.35),
                .inlineCode = ThemeColor(u"#A31515"),
                .codeBackground = ThemeColor(u"#000000", 0.05),
                .link = ThemeColor(u"#0969DA"),
                .url = ThemeColor(u"#000000", 0.45),
                .frontmatter = ThemeColor(u"#0550AE"),
                .currentLineHighlight = ThemeColor(u"#000000", 0.04),
            },
    };
    return theme;
}

// Same layout as defaultLight. Setting isDark to true makes derived() use the dark factors and
// makes barBackgroundColor return none.
const AppTheme &AppTheme::defaultDark()
{
    static const AppTheme theme{
        .id = QStringLiteral("defaultDark"),
        .name = QStringLiteral("Default Dark"),
        .isDark = true,
        .editorBackground = ThemeColor(43, 45, 51),
        .editorText = ThemeColor(u"#FFFFFF"),
        .editorCursor = ThemeColor(u"#FFFFFF"),
        .lineNumberColor = ThemeColor(u"#FFFFFF", 0.3),
        .lineNumberActive = ThemeColor(u"#FFFFFF"),
        .tabBarBackground = ThemeColor(30, 32, 36),
        .tabActiveBackground = ThemeColor(u"#FFFFFF", 0.1),
        .chatPanelBackground = ThemeColor(38, 40, 45),
        .chatUserBubble = ThemeColor(u"#007AFF", 0.3),
        .chatAssistantBubble = ThemeColor(u"#FFFFFF", 0.08),
        .chatInputBackground = ThemeColor(u"#FFFFFF", 0.05),
        .previewText = ThemeColor(u"#f2f2f2"),
        .previewBorder = ThemeColor(u"#3a3f45"),
        .previewBlockquote = ThemeColor(u"#a9b1ba"),
        .previewCodeBackground = ThemeColor(110, 118, 129, 0.25),
        .accentColor = ThemeColor(u"#007AFF"),
        .syntaxColors =
            {
                .h1 = ThemeColor(u"#4FC1FF"),
                .h2 = ThemeColor(u"#569CD6"),
                .h3 = ThemeColor(u"#9CDCFE"),
                .h4 = ThemeColor(u"#B5CEA8"),
                .h5 = ThemeColor(u"#DCDCAA"),
                .h6 = ThemeColor(u"#808080"),
                .bold = ThemeColor(u"#FFFFFF"),
                .italic = ThemeColor(u"#C8C8C8"),
                .marker = ThemeColor(u"#FFFFFF", 0.3),
                .inlineCode = ThemeColor(u"#CE9178"),
                .codeBackground = ThemeColor(u"#FFFFFF", 0.06),
                .link = ThemeColor(u"#4FC1FF"),
                .url = ThemeColor(u"#FFFFFF", 0.4),
                .frontmatter = ThemeColor(u"#9CDCFE"),
                .currentLineHighlight = ThemeColor(u"#FFFFFF", 0.04),
            },
    };
    return theme;
}

const AppTheme &AppTheme::dracula()
{
    static const AppTheme theme{
        .id = QStringLiteral("dracula"),
        .name = QStringLiteral("Dracula"),
        .isDark = true,
        .editorBackground = ThemeColor(u"#282A36"),
        .editorText = ThemeColor(u"#F8F8F2"),
        .editorCursor = ThemeColor(u"#F8F8F2"),
        .lineNumberColor = ThemeColor(u"#6272A4"),
        .lineNumberActive = ThemeColor(u"#F8F8F2"),
        .tabBarBackground = ThemeColor(u"#21222C"),
        .tabActiveBackground = ThemeColor(u"#44475A"),
        .chatPanelBackground = ThemeColor(u"#282A36"),
        .chatUserBubble = ThemeColor(u"#BD93F9", 0.3),
        .chatAssistantBubble = ThemeColor(u"#44475A", 0.6),
        .chatInputBackground = ThemeColor(u"#44475A", 0.4),
        .previewText = ThemeColor(u"#F8F8F2"),
        .previewBorder = ThemeColor(u"#44475A"),
        .previewBlockquote = ThemeColor(u"#6272A4"),
        .previewCodeBackground = ThemeColor(u"#44475A", 0.6),
        .accentColor = ThemeColor(u"#BD93F9"),
        .syntaxColors =
            {
                .h1 = ThemeColor(u"#FF79C6"),
                .h2 = ThemeColor(u"#BD93F9"),
                .h3 = ThemeColor(u"#8BE9FD"),
                .h4 = ThemeColor(u"#50FA7B"),
                .h5 = ThemeColor(u"#F1FA8C"),
                .h6 = ThemeColor(u"#6272A4"),
                .bold = ThemeColor(u"#FFB86C"),
                .italic = ThemeColor(u"#8BE9FD"),
                .marker = ThemeColor(u"#6272A4"),
                .inlineCode = ThemeColor(u"#50FA7B"),
                .codeBackground = ThemeColor(u"#F8F8F2", 0.05),
                .link = ThemeColor(u"#8BE9FD"),
                .url = ThemeColor(u"#6272A4"),
                .frontmatter = ThemeColor(u"#F1FA8C"),
                .currentLineHighlight = ThemeColor(u"#44475A", 0.6),
            },
    };
    return theme;
}

const AppTheme &AppTheme::nord()
{
    // find returns this theme whenever no entry of allThemes has a matching id, so this factory
    // must keep working as the fallback.
    static const AppTheme theme{
        .id = QStringLiteral("nord"),
        .name = QStringLiteral("Corvane"),
        .isDark = true,
        .editorBackground = ThemeColor(u"#2E3440"),
        .editorText = ThemeColor(u"#D8DEE9"),
        .editorCursor = ThemeColor(u"#D8DEE9"),
        .lineNumberColor = ThemeColor(u"#4C566A"),
        .lineNumberActive = ThemeColor(u"#ECEFF4"),
        .tabBarBackground = ThemeColor(u"#272C36"),
        .tabActiveBackground = ThemeColor(u"#3B4252"),
        .chatPanelBackground = ThemeColor(u"#2E3440"),
        .chatUserBubble = ThemeColor(u"#5E81AC", 0.35),
        .chatAssistantBubble = ThemeColor(u"#3B4252", 0.6),
        .chatInputBackground = ThemeColor(u"#3B4252", 0.4),
        .previewText = ThemeColor(u"#D8DEE9"),
        .previewBorder = ThemeColor(u"#3B4252"),
        .previewBlockquote = ThemeColor(u"#81A1C1"),
        .previewCodeBackground = ThemeColor(u"#3B4252", 0.6),
        .accentColor = ThemeColor(u"#88C0D0"),
        .syntaxColors =
            {
                .h1 = ThemeColor(u"#88C0D0"),
                .h2 = ThemeColor(u"#81A1C1"),
                .h3 = ThemeColor(u"#5E81AC"),
                .h4 = ThemeColor(u"#A3BE8C"),
                .h5 = ThemeColor(u"#EBCB8B"),
                .h6 = ThemeColor(u"#4C566A"),
                .bold = ThemeColor(u"#ECEFF4"),
                .italic = ThemeColor(u"#D8DEE9"),
                .marker = ThemeColor(u"#4C566A"),
                .inlineCode = ThemeColor(u"#A3BE8C"),
                .codeBackground = ThemeColor(u"#3B4252", 0.5),
                .link = ThemeColor(u"#88C0D0"),
                .url = ThemeColor(u"#4C566A"),
                .frontmatter = ThemeColor(u"#EBCB8B"),
                .currentLineHighlight = ThemeColor(u"#3B4252", 0.7),
            },
    };
    return theme;
}

const AppTheme &AppTheme::solarizedDark()
{
    static const AppTheme theme{
        .id = QStringLiteral("solarizedDark"),
        .name = QStringLiteral("Solarized Dark"),
        .isDark = true,
        .editorBackground = ThemeColor(u"#002B36"),
        .editorText = ThemeColor(u"#839496"),
        .editorCursor = ThemeColor(u"#839496"),
        .lineNumberColor = ThemeColor(u"#586E75"),
        .lineNumberActive = ThemeColor(u"#93A1A1"),
        .tabBarBackground = ThemeColor(u"#00252E"),
        .tabActiveBackground = ThemeColor(u"#073642"),
        .chatPanelBackground = ThemeColor(u"#002B36"),
        .chatUserBubble = ThemeColor(u"#268BD2", 0.3),
        .chatAssistantBubble = ThemeColor(u"#073642", 0.6),
        .chatInputBackground = ThemeColor(u"#073642", 0.4),
        .previewText = ThemeColor(u"#839496"),
        .previewBorder = ThemeColor(u"#073642"),
        .previewBlockquote = ThemeColor(u"#586E75"),
        .previewCodeBackground = ThemeColor(u"#073642", 0.6),
        .accentColor = ThemeColor(u"#B58900"),
        .syntaxColors =
            {
                .h1 = ThemeColor(u"#268BD2"),
                .h2 = ThemeColor(u"#2AA198"),
                .h3 = ThemeColor(u"#859900"),
                .h4 = ThemeColor(u"#B58900"),
                .h5 = ThemeColor(u"#CB4B16"),
                .h6 = ThemeColor(u"#586E75"),
                .bold = ThemeColor(u"#93A1A1"),
                .italic = ThemeColor(u"#839496"),
                .marker = ThemeColor(u"#586E75"),
                .inlineCode = ThemeColor(u"#859900"),
                .codeBackground = ThemeColor(u"#073642", 0.5),
                .link = ThemeColor(u"#2AA198"),
                .url = ThemeColor(u"#586E75"),
                .frontmatter = ThemeColor(u"#B58900"),
                .currentLineHighlight = ThemeColor(u"#073642", 0.7),
            },
    };
    return theme;
}

const AppTheme &AppTheme::oneDark()
{
    static const AppTheme theme{
        .id = QStringLiteral("oneDark"),
        .name = QStringLiteral("One Dark"),
        .isDark = true,
        .editorBackground = ThemeColor(u"#282C34"),
        .editorText = ThemeColor(u"#ABB2BF"),
        .editorCursor = ThemeColor(u"#528BFF"),
        .lineNumberColor = ThemeColor(u"#4B5263"),
        .lineNumberActive = ThemeColor(u"#ABB2BF"),
        .tabBarBackground = ThemeColor(u"#21252B"),
        .tabActiveBackground = ThemeColor(u"#2C313A"),
        .chatPanelBackground = ThemeColor(u"#282C34"),
        .chatUserBubble = ThemeColor(u"#61AFEF", 0.3),
        .chatAssistantBubble = ThemeColor(u"#2C313A", 0.6),
        .chatInputBackground = ThemeColor(u"#2C313A", 0.4),
        .previewText = ThemeColor(u"#ABB2BF"),
        .previewBorder = ThemeColor(u"#3E4451"),
        .previewBlockquote = ThemeColor(u"#5C6370"),
        .previewCodeBackground = ThemeColor(u"#2C313A", 0.6),
        .accentColor = ThemeColor(u"#61AFEF"),
        .syntaxColors =
            {
                .h1 = ThemeColor(u"#61AFEF"),
                .h2 = ThemeColor(u"#C678DD"),
                .h3 = ThemeColor(u"#98C379"),
                .h4 = ThemeColor(u"#E5C07B"),
                .h5 = ThemeColor(u"#E06C75"),
                .h6 = ThemeColor(u"#5C6370"),
                .bold = ThemeColor(u"#E5C07B"),
                .italic = ThemeColor(u"#C678DD"),
                .marker = ThemeColor(u"#4B5263"),
                .inlineCode = ThemeColor(u"#98C379"),
                .codeBackground = ThemeColor(u"#2C313A", 0.7),
                .link = ThemeColor(u"#61AFEF"),
                .url = ThemeColor(u"#4B5263"),
                .frontmatter = ThemeColor(u"#E5C07B"),
                .currentLineHighlight = ThemeColor(u"#2C313A", 0.8),
            },
    };
    return theme;
}

const AppTheme &AppTheme::matrix()
{
    static const AppTheme theme{
        .id = QStringLiteral("matrix"),
        .name = QStringLiteral("Matrix"),
        .isDark = true,
        .editorBackground = ThemeColor(u"#0D0D0D"),
        .editorText = ThemeColor(u"#00FF41"),
        .editorCursor = ThemeColor(u"#00FF41"),
        .lineNumberColor = ThemeColor(u"#00FF41", 0.25),
        .lineNumberActive = ThemeColor(u"#00FF41"),
        .tabBarBackground = ThemeColor(u"#050505"),
        .tabActiveBackground = ThemeColor(u"#00FF41", 0.1),
        .chatPanelBackground = ThemeColor(u"#0A0A0A"),
        .chatUserBubble = ThemeColor(u"#00FF41", 0.15),
        .chatAssistantBubble = ThemeColor(u"#00FF41", 0.06),
        .chatInputBackground = ThemeColor(u"#00FF41", 0.05),
        .previewText = ThemeColor(u"#00FF41"),
        .previewBorder = ThemeColor(u"#003B00"),
        .previewBlockquote = ThemeColor(u"#00CC33"),
        .previewCodeBackground = ThemeColor(u"#00FF41", 0.06),
        .accentColor = ThemeColor(u"#00FF41"),
        .syntaxColors =
            {
                .h1 = ThemeColor(u"#00FF41"),
                .h2 = ThemeColor(u"#00DD36"),
                .h3 = ThemeColor(u"#00BB2D"),
                .h4 = ThemeColor(u"#009922"),
                .h5 = ThemeColor(u"#007718"),
                .h6 = ThemeColor(u"#005510"),
                .bold = ThemeColor(u"#33FF66"),
                .italic = ThemeColor(u"#00CC33"),
                .marker = ThemeColor(u"#00FF41", 0.3),
                .inlineCode = ThemeColor(u"#39FF14"),
                .codeBackground = ThemeColor(u"#00FF41", 0.05),
                .link = ThemeColor(u"#7FFF00"),
                .url = ThemeColor(u"#00FF41", 0.4),
                .frontmatter = ThemeColor(u"#00CC33"),
                .currentLineHighlight = ThemeColor(u"#00FF41", 0.04),
            },
    };
    return theme;
}

// The list holds copies of the seven statics, made once on the first call, and its order is the
// picker order. References into it stay valid because the list is static and never changed. A new
// built-in theme needs its own factory and an entry here, or neither find nor the picker will see
// it.
const QList<AppTheme> &AppTheme::allThemes()
{
    static const QList<AppTheme> themes{defaultLight(),  defaultDark(), dracula(), nord(),
                                        solarizedDark(), oneDark(),     matrix()};
    return themes;
}

// Linear search with an exact, case-sensitive comparison over allThemes. A match returns a
// reference into that list, while the fallback returns nord()'s own static; the two hold equal
// values. Example: "oneDark" finds One Dark, and "onedark" gets nord.
const AppTheme &AppTheme::find(QStringView id)
{
    for (const AppTheme &theme : allThemes()) {
        if (theme.id == id)
            return theme;
    }
    return nord();
}

} // namespace corvane
