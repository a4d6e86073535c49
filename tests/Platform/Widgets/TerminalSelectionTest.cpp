/*
 * Tests TerminalSelection's press-and-drag selection by character, word and line. start takes the
 * press cell and unit, extend the drag cell, and both read rows through a RowCells callback built
 * by rows(), with kColumns as the width. range() gives the ends in order, from before to, with the
 * end column exclusive, and columnsOn gives the selected column span on one line, {0, 0} where
 * nothing is selected. clear reports whether there was a selection to clear.
 */
#include <cstring>
#include <vector>

#include <QApplication>
#include <QTest>

#include "Platform/Widgets/TerminalSelection.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using Cell = TerminalSelection::Cell;
using Unit = TerminalSelection::Unit;

namespace {

constexpr int kColumns = 20;

// Line n holds `lines[n]`; a wide character takes two cells.
TerminalSelection::RowCells rows(const QStringList &lines)
{
    // Each call rebuilds the requested line from scratch; a line past the list reads empty, since
    // QStringList::value returns an empty string out of range, and so is all blank.
    return [lines](qint64 line, std::vector<VTermScreenCell> &cells) {
        cells.assign(kColumns, VTermScreenCell{});
        for (auto &c : cells)
            c.width = 1;
        int col = 0;
        for (const char32_t ch : lines.value(int(line)).toUcs4()) {
            if (col >= kColumns)
                break;
            cells[size_t(col)].chars[0] = ch;
            // Code points from 0x3000 up count as wide: width 2, with 0xFFFFFFFF in the next cell;
            // one in the last column stays one cell.
            if (ch >= 0x3000 && col + 1 < kColumns) {
                cells[size_t(col)].width = 2;
                cells[size_t(++col)].chars[0] = 0xFFFFFFFF;
            }
            ++col;
        }
    };
}

} // namespace

// Registers Unit so it can be a QTest data column.
Q_DECLARE_METATYPE(TerminalSelection::Unit)

class TerminalSelectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void selectsByUnit_data();
    void selectsByUnit();
    void characterPressAloneSelectsNothing();
};

void TerminalSelectionTest::selectsByUnit_data()
{
    QTest::addColumn<Unit>("unit");
    QTest::addColumn<int>("pressLine");
    QTest::addColumn<int>("pressColumn");
    QTest::addColumn<int>("dragLine");
    QTest::addColumn<int>("dragColumn");
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<int>("toLine");
    QTest::addColumn<int>("toColumn");

    // Line 0: "ls ~/src/app.cpp  x", line 1: "日本 word", line 2: "end".
    QTest::newRow("characters forward") << Unit::Character << 0 << 1 << 1 << 3 << 0 << 1 << 1 << 3;
    // Dragging backward gives the same ordered range as forward.
    QTest::newRow("characters backward") << Unit::Character << 1 << 3 << 0 << 1 << 0 << 1 << 1 << 3;
    // "~/src/app.cpp" spans columns 3 to 15, so a press at 6 selects [3, 16).
    QTest::newRow("a path is one word") << Unit::Word << 0 << 6 << 0 << 6 << 0 << 3 << 0 << 16;
    // Column 2 is the space, so only that cell, [2, 3), is selected.
    QTest::newRow("off a word, the cell") << Unit::Word << 0 << 2 << 0 << 2 << 0 << 2 << 0 << 3;
    // The two wide characters take columns 0 to 3 and select as one word, [0, 4).
    QTest::newRow("wide characters form a word") << Unit::Word << 1 << 1 << 1 << 1 << 1 << 0 << 1 << 4;
    QTest::newRow("words dragged down") << Unit::Word << 0 << 0 << 1 << 6 << 0 << 0 << 1 << 9;
    QTest::newRow("words dragged up") << Unit::Word << 1 << 6 << 0 << 1 << 0 << 0 << 1 << 9;
    // Line selection runs from column 0 of the first line to kColumns on the last.
    QTest::newRow("lines down") << Unit::Line << 0 << 5 << 2 << 0 << 0 << 0 << 2 << kColumns;
    QTest::newRow("lines up") << Unit::Line << 2 << 1 << 0 << 3 << 0 << 0 << 2 << kColumns;
}

void TerminalSelectionTest::selectsByUnit()
{
    QFETCH(Unit, unit);
    QFETCH(int, pressLine);
    QFETCH(int, pressColumn);
    QFETCH(int, dragLine);
    QFETCH(int, dragColumn);
    QFETCH(int, fromLine);
    QFETCH(int, fromColumn);
    QFETCH(int, toLine);
    QFETCH(int, toColumn);
    const auto cells = rows({QStringLiteral("ls ~/src/app.cpp  x"), QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac word"),
                             QStringLiteral("end")});
    TerminalSelection selection;
    selection.start({pressLine, pressColumn}, unit, kColumns, cells);
    selection.extend({dragLine, dragColumn}, kColumns, cells);
    QVERIFY(selection.hasSelection());
    const auto [from, to] = selection.range();
    QCOMPARE(from, (Cell{fromLine, fromColumn}));
    QCOMPARE(to, (Cell{toLine, toColumn}));
    // The middle lines are selected whole, the outer ones from and to the ends.
    if (toLine > fromLine) {
        QCOMPARE(selection.columnsOn(fromLine, kColumns), (std::pair{fromColumn, kColumns}));
        QCOMPARE(selection.columnsOn(toLine, kColumns), (std::pair{0, toColumn}));
    }
    // The line after the range has no selected columns.
    QCOMPARE(selection.columnsOn(toLine + 1, kColumns), (std::pair{0, 0}));
    // clear returns true once and false when nothing is left to clear.
    QVERIFY(selection.clear());
    QVERIFY(!selection.hasSelection());
    QVERIFY(!selection.clear());
}

void TerminalSelectionTest::characterPressAloneSelectsNothing()
{
    const auto cells = rows({QStringLiteral("abc")});
    TerminalSelection selection;
    selection.start({0, 1}, Unit::Character, kColumns, cells);
    // Extending to the press cell itself selects nothing and returns false; moving one cell
    // returns true and selects [1, 2).
    QVERIFY(!selection.extend({0, 1}, kColumns, cells));
    QVERIFY(!selection.hasSelection());
    QVERIFY(selection.extend({0, 2}, kColumns, cells));
    QCOMPARE(selection.columnsOn(0, kColumns), (std::pair{1, 2}));
}

CORVANE_TEST_MAIN(TerminalSelectionTest)
#include "TerminalSelectionTest.moc"
