#pragma once

#include <QString>

namespace corvane {

namespace TextTools {

// The first count user-perceived characters (grapheme clusters) of text, so an
// accented letter or an emoji is never split.
QString leftCharacters(const QString &text, qsizetype count);

// The number of user-perceived characters (grapheme clusters).
qsizetype characterCount(const QString &text);

// Names as file lists order them: case ignored, runs of digits by their value (skill2 before
// skill10). Negative, zero or positive like QString::compare. Any thread.
int compareNames(const QString &a, const QString &b);
// Case ignored only, digits as characters.
int compareIgnoringCase(const QString &a, const QString &b);

// Trims only blanks and tabs, keeping line breaks at either end.
QString trimSpacesAndTabs(const QString &text);
QStringView trimSpacesAndTabs(QStringView text);

// `text` as one word the shell takes literally: single quotes, inner ones escaped.
QString shellQuoted(const QString &text);
// text inside double quotes for a shell command line, with \, ", $ and ` escaped so the
// shell takes it literally.
QString shellDoubleQuoted(const QString &text);
// text as it stands when it holds only letters, digits and "/._-", else shellDoubleQuoted.
QString shellWord(const QString &text);

} // namespace TextTools
} // namespace corvane
