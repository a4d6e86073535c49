/*
 * Parses a unified patch in one pass into a list of unified lines and a list of side-by-side rows.
 * The constructor walks the patch line by line and tracks the current old and new line numbers
 * from each hunk header. It collects consecutive removed and added lines into two runs, which
 * flush() pairs into split rows when a context line, a hunk header or the end of the patch
 * arrives. When a hunk header gives line counts, the remaining counts decide whether a "--- " or
 * "+++ " line is content or a file header, and when the hunk ends.
 */
#include "Models/DiffModel.h"

#include <algorithm>
#include <array>
#include <limits>

namespace corvane {

namespace {

// Lines a patch carries around its hunks; they produce no row.
constexpr std::array<QLatin1StringView, 9> kHeaderPrefixes{
    QLatin1StringView("diff "),      QLatin1StringView("index "),   QLatin1StringView("--- "),
    QLatin1StringView("+++ "),       QLatin1StringView("new file"), QLatin1StringView("deleted file"),
    QLatin1StringView("similarity"), QLatin1StringView("rename "),  QLatin1StringView("\\")};

// A line starting with a backslash also matches, so no-newline markers add no row.
bool isHeaderLine(QStringView line)
{
    return std::any_of(kHeaderPrefixes.begin(), kHeaderPrefixes.end(),
                       [line](QLatin1StringView prefix) { return line.startsWith(prefix); });
}

// Reads the decimal start of one side of a hunk range ("-12,5" gives 12; the count is not needed).
std::optional<int> rangeStart(QStringView range)
{
    // mid(1) drops the sign character. Base-10 parsing then reads "+7" as 7 and rejects "-x,3".
    QStringView rest = range.mid(1);
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    QStringView first = comma < 0 ? rest : rest.left(comma);
    if (first.isEmpty()) {
        // Empty pieces are dropped, so ",7" reads its first non-empty piece.
        for (QStringView piece : rest.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            first = piece;
            break;
        }
    }
    if (first.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int value = first.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Line count of one side of a hunk range: the number after the comma, 1 without one.
std::optional<int> rangeCount(QStringView range)
{
    // "+3,0" gives 0 and "+3" gives 1, while "+3,-1" or "+3,x" give none.
    QStringView rest = range.mid(1);
    const auto pieces = rest.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return pieces.size() == 1 ? std::optional<int>(1) : std::nullopt;
    bool ok = false;
    const int value = pieces.at(1).toInt(&ok, 10);
    return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<DiffModel::HunkRange> DiffModel::parseHunkHeader(QStringView line)
{
    // Up to the third space-separated piece; the function context after "@@" is not needed.
    std::array<QStringView, 3> pieces;
    // Runs of spaces are skipped, so "@@  -1,2 +1,3 @@" still yields "@@", "-1,2" and "+1,3".
    int found = 0;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (found < 3 && i < n) {
        while (i < n && line[i] == QLatin1Char(' '))
            ++i;
        const qsizetype start = i;
        while (i < n && line[i] != QLatin1Char(' '))
            ++i;
        if (i > start)
            pieces[found++] = line.mid(start, i - start);
    }
    // Fewer than three pieces, such as a bare "@@", give no range. The caller then keeps the
    // previous line numbers and treats the counts as unknown.
    if (found < 3)
        return std::nullopt;
    const auto oldStart = rangeStart(pieces[1]);
    if (!oldStart)
        return std::nullopt;
    const auto newStart = rangeStart(pieces[2]);
    if (!newStart)
        return std::nullopt;
    HunkRange range{*oldStart, *newStart, std::nullopt, std::nullopt};
    // A combined diff ("@@@") has more ranges than two; its counts are not ours to check.
    if (!line.startsWith(QLatin1StringView("@@@"))) {
        range.oldCount = rangeCount(pieces[1]);
        range.newCount = rangeCount(pieces[2]);
    }
    return range;
}

DiffModel::DiffModel(QStringView patch)
{
    // An empty patch leaves both lists empty.
    if (patch.isEmpty())
        return;

    struct Entry
    {
        int number;
        QString text;
    };
    int oldLine = 0;
    int newLine = 0;
    QList<Entry> removedRun;
    QList<Entry> addedRun;

    // Inside a hunk whose header gave its counts, a line starting "--- " or "+++ " is a
    // removed or added line whose own text starts "-- " or "++ ", not a file header.
    bool inHunk = false;
    std::optional<int> oldLeft;
    std::optional<int> newLeft;
    bool previousWasOldHeader = false;

    // Pairs the i-th removed line with the i-th added line. For example, two removals and three
    // additions give three rows, and the last has an empty left cell. Both runs are cleared, so
    // each line reaches the split rows only once.
    const auto flush = [&] {
        const qsizetype count = std::max(removedRun.size(), addedRun.size());
        for (qsizetype i = 0; i < count; ++i) {
            SplitRow row;
            row.id = QUuid::createUuid();
            if (i < removedRun.size()) {
                row.leftNumber = removedRun.at(i).number;
                row.leftText = removedRun.at(i).text;
                row.leftKind = CellKind::removed;
            }
            if (i < addedRun.size()) {
                row.rightNumber = addedRun.at(i).number;
                row.rightText = addedRun.at(i).text;
                row.rightKind = CellKind::added;
            }
            splitRows.append(std::move(row));
        }
        removedRun.clear();
        addedRun.clear();
    };
    const auto countsKnown = [&] { return oldLeft.has_value() && newLeft.has_value(); };
    // The count never drops below zero, so lines beyond the header's count leave it at zero.
    const auto take = [](std::optional<int> &left) {
        if (left && *left > 0)
            --*left;
    };
    // A header may start near the largest int; numbers then stay there instead of wrapping.
    const auto advance = [](int &number) {
        if (number < std::numeric_limits<int>::max())
            ++number;
    };
    // Once both known counts reach zero the hunk is over, and a following "--- " line is read as a
    // file header again.
    const auto endHunkWhenDone = [&] {
        if (countsKnown() && *oldLeft == 0 && *newLeft == 0)
            inHunk = false;
    };

    // One more than the newline count covers a last line with no newline. It is an upper bound,
    // since header lines add no row.
    const qsizetype lineCount = patch.count(QLatin1Char('\n')) + 1;
    lines.reserve(lineCount);
    splitRows.reserve(lineCount);

    qsizetype pos = 0;
    const qsizetype size = patch.size();
    while (pos < size) {
        qsizetype end = patch.indexOf(QLatin1Char('\n'), pos);
        if (end < 0)
            end = size;
        const QStringView line = patch.mid(pos, end - pos);
        // The rest of the patch after this line. It is used only to see whether a "--- " line is
        // followed by "+++ ".
        const QStringView next = end < size ? patch.mid(end + 1) : QStringView();
        pos = end + 1;
        // Records whether the previous line was a skipped "--- " header; this matters only while
        // counts are unknown.
        const bool wasOldHeader = previousWasOldHeader;
        previousWasOldHeader = false;

        if (line.startsWith(QLatin1StringView("@@"))) {
            // Flushing at each hunk header keeps removals and additions from pairing across hunks.
            flush();
            inHunk = true;
            oldLeft.reset();
            newLeft.reset();
            if (const auto range = parseHunkHeader(line)) {
                oldLine = range->oldStart;
                newLine = range->newStart;
                oldLeft = range->oldCount;
                newLeft = range->newCount;
            }
            // A header such as "@@ -0,0 +0,0 @@" has both counts at zero and closes its hunk at
            // once.
            endHunkWhenDone();
            lines.append(
                Line{QUuid::createUuid(), LineKind::hunkHeader, std::nullopt, std::nullopt, line.toString()});
            continue;
        }

        bool content = false;
        if (inHunk && line.startsWith(QLatin1StringView("--- "))) {
            // With known counts, "--- " is a removed line while old lines remain. Without them, it
            // is content unless the next line starts "+++ ". For example, in "@@ -5,2 +5,2 @@"
            // with two old lines left, "--- x" becomes a removed line with the text "-- x".
            content = countsKnown() ? *oldLeft > 0 : !next.startsWith(QLatin1StringView("+++ "));
        } else if (inHunk && line.startsWith(QLatin1StringView("+++ "))) {
            // Without counts, a "+++ " line is content unless the line before it was a skipped
            // "--- " header.
            content = countsKnown() ? *newLeft > 0 : !wasOldHeader;
        }

        if (!content && isHeaderLine(line)) {
            // A "diff " line ends any open hunk, so the next file's "--- " and "+++ " lines are
            // read as headers.
            if (line.startsWith(QLatin1StringView("diff ")))
                inHunk = false;
            previousWasOldHeader = line.startsWith(QLatin1StringView("--- "));
            continue;
        }

        // A line starting with "-" or "+" that is not a header becomes a row even outside a hunk;
        // before any hunk header it is numbered from zero.
        if (line.startsWith(QLatin1Char('-'))) {
            QString text = line.mid(1).toString();
            removedRun.append(Entry{oldLine, text});
            lines.append(
                Line{QUuid::createUuid(), LineKind::removed, oldLine, std::nullopt, std::move(text)});
            advance(oldLine);
            take(oldLeft);
            endHunkWhenDone();
        } else if (line.startsWith(QLatin1Char('+'))) {
            QString text = line.mid(1).toString();
            addedRun.append(Entry{newLine, text});
            lines.append(Line{QUuid::createUuid(), LineKind::added, std::nullopt, newLine, std::move(text)});
            advance(newLine);
            take(newLeft);
            endHunkWhenDone();
        } else {
            flush();
            // Every other line, an empty one included, is context. A single leading space is
            // dropped; otherwise the text is kept whole.
            const QString text = (line.startsWith(QLatin1Char(' ')) ? line.mid(1) : line).toString();
            // A context row shows the same text on both sides, each with its own line number.
            splitRows.append(SplitRow{QUuid::createUuid(), oldLine, text, CellKind::context, newLine, text,
                                      CellKind::context});
            lines.append(Line{QUuid::createUuid(), LineKind::context, oldLine, newLine, text});
            advance(oldLine);
            advance(newLine);
            take(oldLeft);
            take(newLeft);
            endHunkWhenDone();
        }
    }
    // Flushes a run of removals or additions that the patch ends on.
    flush();
}

} // namespace corvane
