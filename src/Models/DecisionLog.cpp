/*
 * Builds and edits the markdown text of the decision log. entryText formats one decision,
 * insertEntry places it below the header's rule in the existing text, and decisionCount counts
 * entry headings. All work is on strings; nothing here touches the disk.
 */
#include "Models/DecisionLog.h"

#include <algorithm>

#include <QTimeZone>

namespace corvane::DecisionLog {

// The header ends with the rule "\n---\n\n" that insertEntry searches for, so an entry added to a
// fresh log lands just below it.
const QString kHeader =
    QStringLiteral("# Decision Log\n\nArchitectural decisions, append-only. Mark old decisions as "
                   "**Status: Superseded** \u2014 never delete.\n\n---\n\n");

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isLineBreak(QChar c)
{
    // The platform's line-break set: LF, VT, FF, CR, NEL, LS, PS.
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

bool isBlank(const QString &text)
{
    // A string made only of spaces and tabs is blank. One holding a line break is not.
    return std::all_of(text.begin(), text.end(), isSpaceOrTab);
}

QString dateText(const QDateTime &moment)
{
    // The time is converted to UTC before the date is taken, so a late-evening local time can give
    // the next day's date.
    return moment.toTimeZone(QTimeZone::utc()).date().toString(Qt::ISODate);
}

QString entryText(const Entry &entry, const QString &date)
{
    QString text = QStringLiteral("## ") + entry.title + QStringLiteral("\n\n");
    text += QStringLiteral("**Date:** ") + date + QStringLiteral("  \n");
    text += QStringLiteral("**Status:** Active\n\n");
    // The optional fields follow in a fixed order, each followed by a blank line. Title, date and
    // status are always written.
    const auto optional = [&text](const QString &label, const QString &value) {
        if (!isBlank(value))
            text += label + value + QStringLiteral("\n\n");
    };
    optional(QStringLiteral("**Decision:** "), entry.decision);
    optional(QStringLiteral("**Rationale:** "), entry.rationale);
    optional(QStringLiteral("**Alternatives:** "), entry.alternatives);
    text += QStringLiteral("---\n\n");
    return text;
}

QString insertEntry(const QString &content, const QString &entry)
{
    // A log of only line breaks is replaced outright by the header and the entry, and those breaks
    // are dropped.
    if (std::all_of(content.begin(), content.end(), isLineBreak))
        return kHeader + entry;
    static const QString rule = QStringLiteral("\n---\n\n");
    // Only the first rule counts. In a log that keeps its header, that is the header's rule, so
    // the new entry goes above all older ones and newest stays first.
    const qsizetype at = content.indexOf(rule);
    if (at < 0)
        return entry + content;
    QString result = content;
    result.insert(at + rule.size(), QLatin1Char('\n') + entry);
    return result;
}

int decisionCount(const QString &content)
{
    int count = 0;
    bool lineStart = true;
    // Each line-break character starts a new line. For example, "## A\n## B\n### C" counts 2,
    // because "###" does not match "## ".
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (isLineBreak(content.at(i))) {
            lineStart = true;
            continue;
        }
        if (lineStart && QStringView(content).mid(i, 3) == u"## ")
            ++count;
        lineStart = false;
    }
    return count;
}

} // namespace corvane::DecisionLog
