#pragma once

#include <QString>

namespace corvane {

// Text cut by user-perceived characters (grapheme clusters), so an accented
// letter or an emoji is never split.
namespace GraphemeText {

// The first count characters of text (all of it when it is shorter).
QString left(const QString &text, qsizetype count);

} // namespace GraphemeText
} // namespace corvane
