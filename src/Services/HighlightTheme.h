#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

namespace corvane {

// The colours of a highlighter theme, read from its style sheet: class selectors, compound
// (".a.b") and descendant (".a .b"); the most specific rule wins, a later one on a tie.
class HighlightTheme
{
public:
    struct Style
    {
        QColor color;
        bool italic = false;
        bool bold = false;
        bool operator==(const Style &) const = default;
    };

    explicit HighlightTheme(const QString &css);
    // "atom-one-dark" or "atom-one-light", embedded in the program.
    static const HighlightTheme &atomOne(bool dark);

    // The style of text inside the given nesting of class attributes, outermost first.
    Style style(const QStringList &scopes) const;
    QTextCharFormat format(const QStringList &scopes) const;
    QColor foreground() const { return m_foreground; }

private:
    struct Rule
    {
        QList<QStringList> compounds; // ancestors first, each a set of classes
        int specificity = 0;
        int order = 0;
        Style style;
        bool hasColor = false, hasItalic = false, hasBold = false;
    };
    QList<Rule> m_rules;
    QColor m_foreground;
    mutable QHash<QString, Style> m_cache;
};

} // namespace corvane
