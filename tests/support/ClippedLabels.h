#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace corvane::test {

// The visible word-wrapped labels under root that were given less height than their text
// needs at their width (their first words, to name them). Such a label shows its text cut.
inline QStringList clippedLabels(const QWidget *root)
{
    QStringList clipped;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root) || !label->wordWrap() || label->text().isEmpty())
            continue;
        if (label->height() < label->heightForWidth(label->width()))
            clipped << label->text().left(40);
    }
    return clipped;
}

} // namespace corvane::test
