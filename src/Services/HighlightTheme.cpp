/*
 * Turns a highlight.js style sheet into rules and resolves the style of a run from its nesting of
 * class attributes. The constructor strips comments, reads each "selectors { declarations }"
 * block, keeps colour, italic and bold, and stores one Rule per class-only selector with its class
 * count as specificity and its position as order. The .hljs selector only sets the foreground.
 * style() goes from the innermost scope outward, takes the best matching rule per property at each
 * level and caches the answer. format() turns that Style into a QTextCharFormat.
 */
#include "Services/HighlightTheme.h"

#include <QFile>
#include <QRegularExpression>

static void initHighlighterResources()
{
    Q_INIT_RESOURCE(highlighter);
}

namespace corvane {

namespace {

// True when every class of the compound is among the classes; ["a","b"] matches "a b c" but not
// "a".
bool compoundMatches(const QStringList &compound, const QStringList &classes)
{
    for (const QString &name : compound) {
        if (!classes.contains(name))
            return false;
    }
    return true;
}

// "hljs-title class_" gives ["hljs-title", "class_"].
QStringList classesOf(const QString &scope)
{
    QStringList classes = scope.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return classes;
}

} // namespace

HighlightTheme::HighlightTheme(const QString &css)
{
    QString text = css;
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    // Group 1 is the selector list and group 2 the declarations; nested braces are not handled.
    static const QRegularExpression block(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
    int order = 0;
    for (const QRegularExpressionMatch &match : block.globalMatch(text)) {
        Style style;
        bool hasColor = false, hasItalic = false, hasBold = false;
        for (const QString &declaration : match.captured(2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString property = declaration.left(colon).trimmed();
            const QString value = declaration.mid(colon + 1).trimmed();
            if (property == QLatin1String("color")) {
                // An unreadable colour leaves hasColor false, so the rule does not set colour.
                style.color = QColor(value);
                hasColor = style.color.isValid();
            } else if (property == QLatin1String("font-style")) {
                // Any value other than "italic" (e.g. "normal") still counts, so an inner rule can
                // turn off italic inherited from an outer level.
                style.italic = value == QLatin1String("italic");
                hasItalic = true;
            } else if (property == QLatin1String("font-weight")) {
                // Only the keyword "bold" counts as bold; numeric weights such as 700 give
                // non-bold.
                style.bold = value == QLatin1String("bold");
                hasBold = true;
            }
        }
        for (const QString &rawSelector : match.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString selector = rawSelector.simplified();
            // The base selector only supplies the default text colour and never becomes a rule.
            if (selector == QLatin1String(".hljs")) {
                if (hasColor)
                    m_foreground = style.color;
                continue;
            }
            Rule rule;
            bool plainClasses = true;
            // ".hljs-meta .hljs-string" gives compounds [["hljs-meta"], ["hljs-string"]] with
            // specificity 2, and ".hljs-title.class_" gives [["hljs-title","class_"]], also 2.
            for (const QString &part : selector.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                // Only class selectors apply to runs (".hljs-title.class_"); "pre code.hljs" does not.
                if (!part.startsWith(QLatin1Char('.'))) {
                    plainClasses = false;
                    break;
                }
                const QStringList compound = part.mid(1).split(QLatin1Char('.'), Qt::SkipEmptyParts);
                rule.compounds.append(compound);
                rule.specificity += int(compound.size());
            }
            if (!plainClasses || rule.compounds.isEmpty())
                continue;
            // order counts accepted selectors across the whole sheet, so a later rule wins a
            // specificity tie.
            rule.order = order++;
            rule.style = style;
            rule.hasColor = hasColor;
            rule.hasItalic = hasItalic;
            rule.hasBold = hasBold;
            m_rules.append(rule);
        }
    }
}

const HighlightTheme &HighlightTheme::atomOne(bool dark)
{
    static const bool initialised = (initHighlighterResources(), true);
    Q_UNUSED(initialised);
    const auto load = [](const QString &name) {
        QFile file(QStringLiteral(":/highlighter/") + name);
        (void)file.open(QIODevice::ReadOnly);
        return HighlightTheme(QString::fromUtf8(file.readAll()));
    };
    // Each theme is parsed once, on first use, and kept for the life of the program.
    static const HighlightTheme darkTheme = load(QStringLiteral("atom-one-dark.css"));
    static const HighlightTheme lightTheme = load(QStringLiteral("atom-one-light.css"));
    return dark ? darkTheme : lightTheme;
}

HighlightTheme::Style HighlightTheme::style(const QStringList &scopes) const
{
    // '|' separates levels in the key, so ["a b","c"] and ["a","b c"] do not share a cache entry.
    const QString key = scopes.join(QLatin1Char('|'));
    if (const auto cached = m_cache.constFind(key); cached != m_cache.cend())
        return *cached;
    QList<QStringList> levels;
    levels.reserve(scopes.size());
    for (const QString &scope : scopes)
        levels.append(classesOf(scope));
    // Per property the winning rule: the highest specificity, then the latest.
    const Rule *color = nullptr, *italic = nullptr, *bold = nullptr;
    const auto better = [](const Rule *current, const Rule &candidate) {
        return !current || candidate.specificity > current->specificity ||
            (candidate.specificity == current->specificity && candidate.order > current->order);
    };
    // An inner element's own rule beats anything inherited from an outer one.
    for (qsizetype depth = levels.size() - 1; depth >= 0; --depth) {
        // Filled per level; a property found at an inner level is never replaced from an outer
        // one, whatever their specificity.
        const Rule *levelColor = nullptr, *levelItalic = nullptr, *levelBold = nullptr;
        for (const Rule &rule : m_rules) {
            // The selector's last compound must match this level itself.
            if (!compoundMatches(rule.compounds.constLast(), levels.at(depth)))
                continue;
            // Ancestors of the selector, matched right to left against outer levels.
            qsizetype level = depth - 1;
            bool matched = true;
            for (qsizetype part = rule.compounds.size() - 2; part >= 0; --part) {
                // Ancestors can sit at any outer level, not only the parent. For ".a .b" with
                // scopes ["a", "x", "b"], "b" matches depth 2 and "a" is then found at depth 0.
                while (level >= 0 && !compoundMatches(rule.compounds.at(part), levels.at(level)))
                    --level;
                if (level < 0) {
                    matched = false;
                    break;
                }
                --level;
            }
            if (!matched)
                continue;
            if (rule.hasColor && better(levelColor, rule))
                levelColor = &rule;
            if (rule.hasItalic && better(levelItalic, rule))
                levelItalic = &rule;
            if (rule.hasBold && better(levelBold, rule))
                levelBold = &rule;
        }
        if (!color)
            color = levelColor;
        if (!italic)
            italic = levelItalic;
        if (!bold)
            bold = levelBold;
    }
    Style result;
    if (color)
        result.color = color->style.color;
    // A property with no matching rule falls back to plain: no italic and no bold.
    result.italic = italic && italic->style.italic;
    result.bold = bold && bold->style.bold;
    // Results are cached per key; the cache is mutable because style() is const.
    m_cache.insert(key, result);
    return result;
}

QTextCharFormat HighlightTheme::format(const QStringList &scopes) const
{
    const Style chosen = style(scopes);
    // Only properties the theme sets are put on the format, so the rest come from the surrounding
    // text.
    QTextCharFormat format;
    if (chosen.color.isValid())
        format.setForeground(chosen.color);
    if (chosen.italic)
        format.setFontItalic(true);
    if (chosen.bold)
        format.setFontWeight(QFont::Bold);
    return format;
}

} // namespace corvane
