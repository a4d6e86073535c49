/*
 * Maps a file name to a symbol name and a tint for the file browser. Both functions lowercase the
 * name, test a few exact names and prefixes first, and then look the extension up in a table built
 * once on first use. The tables are stored inverted, extension to value, by byExtension. An
 * unknown extension gives the symbol "doc" and the caller's secondary colour. For example,
 * "Main.CPP" becomes "main.cpp", with extension "cpp", so it gets "c.square" tinted blue.
 */
#include "Services/FileIconHelper.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

namespace corvane::FileIconHelper {

namespace {

// Turns rows of a value and its extensions into an extension-to-value hash; an extension listed in
// two rows keeps the later row's value.
template <typename Value> QHash<QString, Value> byExtension(const QList<std::pair<Value, QStringList>> &rows)
{
    QHash<QString, Value> table;
    for (const auto &[value, extensions] : rows) {
        for (const QString &extension : extensions)
            table.insert(extension, value);
    }
    return table;
}

// Expects a lowercased name. "archive.tar.gz" gives "gz"; ".bashrc" (dot at index 0) and
// "makefile" (no dot) give an empty string, which no table holds.
QString extensionOf(const QString &lowerName)
{
    // As the desktop computes it: after the last full stop, none for a name that only starts with one.
    const qsizetype dot = lowerName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : lowerName.mid(dot + 1);
}

// Fixed colours, plus two that come from the caller (accent and secondary) rather than from this
// file.
enum class Tint { orange, yellow, blue, cyan, red, purple, indigo, pink, green, accent, secondary, gray };

// Returns the fixed RGB colour of a tint. Accent and secondary return the colours passed in;
// secondary leaves the switch and reaches the final return.
QColor colourOf(Tint tint, const QColor &accent, const QColor &secondary)
{
    switch (tint) {
    case Tint::orange:
        return QColor(255, 149, 0);
    case Tint::yellow:
        return QColor(255, 204, 0);
    case Tint::blue:
        return QColor(0, 122, 255);
    case Tint::cyan:
        return QColor(50, 173, 230);
    case Tint::red:
        return QColor(255, 59, 48);
    case Tint::purple:
        return QColor(175, 82, 222);
    case Tint::indigo:
        return QColor(88, 86, 214);
    case Tint::pink:
        return QColor(255, 45, 85);
    case Tint::green:
        return QColor(52, 199, 89);
    case Tint::gray:
        return QColor(142, 142, 147);
    case Tint::accent:
        return accent;
    case Tint::secondary:
        break;
    }
    return secondary;
}

} // namespace

// The exact-name tests run before the extension lookup. So "package.json" gets "shippingbox"
// rather than the "curlybraces" of json, and "Dockerfile", lowercased, matches too.
QString icon(const QString &fileName)
{
    const QString name = fileName.toLower();
    if (name == QLatin1String(".gitignore") || name == QLatin1String(".gitattributes"))
        return QStringLiteral("arrow.triangle.branch");
    // Catches ".env" and every ".env.<something>" such as ".env.local". Without this, ".env.local"
    // would be looked up by its extension, "local".
    if (name == QLatin1String(".env") || name.startsWith(QLatin1String(".env.")))
        return QStringLiteral("lock.fill");
    if (name == QLatin1String("dockerfile") || name == QLatin1String("package.json"))
        return QStringLiteral("shippingbox");
    if (name == QLatin1String("makefile"))
        return QStringLiteral("gearshape.2");
    if (name == QLatin1String("tsconfig.json") || name == QLatin1String("jsconfig.json"))
        return QStringLiteral("gearshape");
    static const QHash<QString, QString> table = byExtension<QString>({
        {QStringLiteral("doc.richtext"), {"md", "markdown"}},
        {QStringLiteral("doc.text"), {"txt", "rtf"}},
        {QStringLiteral("doc.fill"), {"pdf"}},
        {QStringLiteral("swift"), {"swift"}},
        {QStringLiteral("c.square"), {"m", "mm", "h", "c", "cc", "cpp", "cxx", "hpp"}},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), {"js", "mjs", "cjs", "ts", "tsx", "jsx", "xml", "plist"}},
        {QStringLiteral("globe"), {"html", "htm"}},
        {QStringLiteral("paintbrush"), {"css", "scss", "less"}},
        {QStringLiteral("v.square"), {"vue", "svelte"}},
        {QStringLiteral("gear"), {"rs"}},
        {QStringLiteral("g.square"), {"go"}},
        {QStringLiteral("p.square"), {"py", "pyw"}},
        {QStringLiteral("r.square"), {"rb"}},
        {QStringLiteral("cup.and.saucer"), {"java", "kt", "kts"}},
        {QStringLiteral("number.square"), {"cs"}},
        {QStringLiteral("p.circle"), {"php"}},
        {QStringLiteral("curlybraces"), {"json"}},
        {QStringLiteral("list.bullet.indent"), {"yml", "yaml"}},
        {QStringLiteral("gearshape"), {"toml", "ini", "cfg", "conf"}},
        {QStringLiteral("cylinder"), {"sql"}},
        {QStringLiteral("terminal"), {"sh", "bash", "zsh", "fish", "ps1", "bat", "cmd"}},
        {QStringLiteral("photo"), {"png", "jpg", "jpeg", "gif", "webp", "ico"}},
        {QStringLiteral("square.on.circle"), {"svg"}},
        {QStringLiteral("doc.zipper"), {"zip", "tar", "gz", "rar", "7z"}},
        {QStringLiteral("externaldrive"), {"dmg", "iso"}},
        {QStringLiteral("waveform"), {"mp3", "wav", "aac", "flac"}},
        {QStringLiteral("film"), {"mp4", "mov", "avi", "mkv"}},
        {QStringLiteral("textformat"), {"ttf", "otf", "woff", "woff2"}},
    });
    // Unmatched or missing extensions fall back to the plain "doc" symbol.
    return table.value(extensionOf(name), QStringLiteral("doc"));
}

// Its rules differ from icon's on purpose here: any name starting with ".git" (".gitmodules",
// ".github") is grey, not just the two exact names.
QColor iconColor(const QString &fileName, const QColor &accentColor, const QColor &secondaryColor)
{
    const QString name = fileName.toLower();
    if (name == QLatin1String(".env") || name.startsWith(QLatin1String(".env.")))
        return colourOf(Tint::orange, accentColor, secondaryColor);
    if (name.startsWith(QLatin1String(".git")))
        return colourOf(Tint::gray, accentColor, secondaryColor);
    static const QHash<QString, Tint> table = byExtension<Tint>({
        {Tint::orange, {"swift", "rs", "html", "htm", "svelte", "xml", "plist"}},
        {Tint::yellow, {"js", "mjs", "cjs"}},
        {Tint::blue, {"ts", "tsx", "py", "pyw", "c", "cc", "cpp", "cxx", "hpp", "h", "m", "mm"}},
        {Tint::cyan, {"jsx", "go", "sql"}},
        {Tint::red, {"rb", "java", "pdf"}},
        {Tint::purple, {"kt", "kts", "cs", "json", "yml", "yaml", "mp3", "wav", "aac", "flac"}},
        {Tint::indigo, {"php"}},
        {Tint::pink, {"css", "scss", "less", "png", "jpg", "jpeg", "gif", "webp", "svg", "mp4", "mov", "avi", "mkv"}},
        {Tint::green, {"vue", "sh", "bash", "zsh", "fish"}},
        {Tint::accent, {"md", "markdown"}},
        {Tint::secondary, {"txt"}},
        {Tint::gray, {"toml", "ini", "cfg"}},
    });
    // Extensions with a symbol but no tint row, such as "conf" or "zip", get the secondary colour
    // through this default.
    return colourOf(table.value(extensionOf(name), Tint::secondary), accentColor, secondaryColor);
}

} // namespace corvane::FileIconHelper
