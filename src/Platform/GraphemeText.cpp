#include "Platform/GraphemeText.h"

#include <QTextBoundaryFinder>

namespace corvane::GraphemeText {

QString left(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    // Cheap exit: fewer code units than wanted characters means nothing to cut.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    while (taken < count) {
        if (finder.toNextBoundary() < 0)
            return text;
        ++taken;
    }
    return text.left(finder.position());
}

} // namespace corvane::GraphemeText
