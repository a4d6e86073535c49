#pragma once

#include <QString>

namespace corvane {

namespace TextTools {

// The first count user-perceived characters (grapheme clusters) of text, so an
// accented letter or an emoji is never split.
QString leftCharacters(const QString &text, qsizetype count);

// Trims only blanks and tabs, keeping line breaks at either end.
QString trimSpacesAndTabs(const QString &text);

// `text` as one word the shell takes literally: single quotes, inner ones escaped.
QString shellQuoted(const QString &text);
// text inside double quotes for a shell command line, with \, ", $ and ` escaped so the
// shell takes it literally.
QString shellDoubleQuoted(const QString &text);
// text as it stands when it holds only letters, digits and "/._-", else shellDoubleQuoted.
QString shellWord(const QString &text);

} // namespace TextTools
} // namespace corvane
