#pragma once

#include <QString>

namespace corvane {

// Text for a button or a menu entry shown as written: Qt reads a lone "&" there as the mark
// of a keyboard mnemonic ("Save & Run" would show "Save _Run"). The app uses no mnemonics.
inline QString literalText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace corvane
