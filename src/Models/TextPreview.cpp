/*
 * Builds a TextPreview by moving a cursor through the text one line at a time. It folds runs of
 * blank lines and stops at the line or character budget. The lines it never read become moreLines,
 * and footer turns the counts into one trailing note.
 */
#include "Models/TextPreview.h"

#include <QCoreApplication>

namespace corvane {

namespace {
bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}
} // namespace

QString TextPreview::footer() const
{
    // When lines were left out and a line was also cut, the line count wins.
    if (moreLines == 1)
        return QCoreApplication::translate("TextPreview", "… 1 more line");
    if (moreLines > 1)
        return QCoreApplication::translate("TextPreview", "… %1 more lines").arg(moreLines);
    if (lineCut)
        return QCoreApplication::translate("TextPreview", "… rest of the line not shown");
    return QString();
}

TextPreview TextPreview::of(QStringView full, int maxLines, int maxChars)
{
    TextPreview preview;
    // A final newline ends the last line; it starts no empty one.
    if (full.endsWith(u'\n'))
        full.chop(1);
    // "a\nb" gives 2, "" gives 0, and "a\n" gives 1 after the chop.
    qsizetype total = full.isEmpty() ? 0 : full.count(u'\n') + 1;
    qsizetype position = 0; // start of the next unread line
    qsizetype consumed = 0; // source lines read so far
    int shown = 0;
    const auto nextLine = [&]() -> QStringView {
        const qsizetype end = full.indexOf(u'\n', position);
        const QStringView line = full.mid(position, (end < 0 ? full.size() : end) - position);
        // After the last newline the cursor passes the end, so the loops stop on consumed, not on
        // position.
        position = end < 0 ? full.size() + 1 : end + 1;
        ++consumed;
        return line;
    };
    while (consumed < total && shown < maxLines) {
        const qsizetype mark = position;
        const qsizetype markConsumed = consumed;
        QStringView line = nextLine();
        QString out;
        if (isBlank(line)) {
            qsizetype run = 1;
            while (consumed < total) {
                const qsizetype before = position;
                // A line that is not blank is handed back: position and consumed are restored so
                // the next pass shows it.
                if (!isBlank(nextLine())) {
                    position = before;
                    --consumed;
                    break;
                }
                ++run;
            }
            // One blank line shows as an empty line. A run of two or more becomes a single marker
            // line, and that marker counts once against maxLines.
            if (run > 1) {
                out = QCoreApplication::translate("TextPreview", "⋯ %1 blank lines folded").arg(run);
                preview.collapsed = true;
            }
        } else {
            out = line.toString();
        }
        const qsizetype room = maxChars - preview.text.size();
        // The +1 reserves room for the joining newline. With maxChars 10 and text "abcd", room is
        // 6, so a 5-character line fits and the text grows to 10.
        if (out.size() + 1 > room) {
            if (shown > 0) {
                // The line goes whole into the viewer, not cut behind others here.
                position = mark;
                consumed = markConsumed;
                break;
            }
            // Only a first line is cut, and to at least one character even when room is zero or
            // negative.
            preview.text = out.left(std::max<qsizetype>(room, 1));
            preview.lineCut = true;
            ++shown;
            break;
        }
        if (shown > 0)
            preview.text += u'\n';
        preview.text += out;
        ++shown;
    }
    // Unread lines are counted as source lines, so an unreached blank run adds each of its lines.
    preview.moreLines = total - consumed;
    return preview;
}

} // namespace corvane
