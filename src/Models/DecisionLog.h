#pragma once

#include <QDateTime>
#include <QString>

namespace corvane {

// The text of a decision log ("decisions.md"): the fixed header, one entry per decision,
// newest first. Apart from counting "## " lines and finding where a new entry goes, the
// log is free text the user edits.
namespace DecisionLog {

// Written once, when the first decision goes into an empty log.
extern const QString kHeader;

struct Entry
{
    QString title;
    QString decision;
    QString rationale;
    QString alternatives;
};

// Nothing left once spaces and tabs are trimmed from both ends (line breaks count as text).
bool isBlank(const QString &text);
// The moment's date in UTC, YYYY-MM-DD.
QString dateText(const QDateTime &moment);
// One entry's markdown block; blank optional fields are left out, the others kept as typed.
QString entryText(const Entry &entry, const QString &date);
// The log with the entry added: below the header's rule, or at the very top without one;
// a log of nothing but line breaks becomes the header and the entry.
QString insertEntry(const QString &content, const QString &entry);
// Lines (split at every line-break character) that begin with "## ".
int decisionCount(const QString &content);

} // namespace DecisionLog

} // namespace corvane
