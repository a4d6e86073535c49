/*
 * Text helpers in three groups. Counting and cutting go by user-perceived characters, using
 * QTextBoundaryFinder grapheme boundaries. Comparison is locale-aware, through QCollator instances
 * that each thread builds on its first comparison and keeps. Trimming and shell quoting work on
 * plain UTF-16 code units. shellWord passes plain words through unchanged and hands everything
 * else to shellDoubleQuoted, while shellQuoted uses single quotes instead.
 */
#include "Platform/TextTools.h"

#include <algorithm>

#include <QCollator>
#include <QLocale>
#include <QTextBoundaryFinder>

namespace corvane::TextTools {

QString leftCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    // Fewer code units than wanted characters: nothing to cut.
    if (text.size() <= count)
        return text;
    // Each toNextBoundary step moves past one grapheme. For "e", combining acute, "x" with count
    // 1, the position stops at 2, so the accent stays with its letter.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype taken = 0; taken < count; ++taken) {
        // A negative result means the text ran out before count graphemes, so the whole text is
        // the answer.
        if (finder.toNextBoundary() < 0)
            return text;
    }
    return text.left(finder.position());
}

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each step returns the next boundary's position, and -1 after the last one ends the loop, so
    // an empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

namespace {
// The C locale's collator compares code points and ignores the numeric mode: English stands in.
QLocale collationLocale()
{
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::English) : system;
}

// QCollator is not safe to share between threads: one of each kind per thread.
const QCollator &collator(bool numeric)
{
    // Both collators ignore case; only the numeric one compares runs of digits by their value.
    thread_local const QCollator numericCollator = [] {
        QCollator c(collationLocale());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    thread_local const QCollator plainCollator = [] {
        QCollator c(collationLocale());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return numeric ? numericCollator : plainCollator;
}
} // namespace

int compareNames(const QString &a, const QString &b)
{
    return collator(true).compare(a, b);
}

int compareIgnoringCase(const QString &a, const QString &b)
{
    return collator(false).compare(a, b);
}

QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Only space and tab count: "\t a\n" becomes "a\n", and line breaks and other whitespace stay.
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

QString trimSpacesAndTabs(const QString &text)
{
    const QStringView trimmed = trimSpacesAndTabs(QStringView(text));
    // Nothing trimmed: the same text, shared rather than copied.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    // Each inner quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s',
    // and an empty text gives ''.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString shellDoubleQuoted(const QString &text)
{
    QString quoted;
    // Two extra for the quotes; each escaped character grows the string beyond this.
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"' || c == u'$' || c == u'`')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

QString shellWord(const QString &text)
{
    // An empty text is not plain, so it comes out as "" and still forms one shell argument.
    const bool plain = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'/' ||
               c == u'.' || c == u'_' || c == u'-';
    });
    return plain ? text : shellDoubleQuoted(text);
}

} // namespace corvane::TextTools
