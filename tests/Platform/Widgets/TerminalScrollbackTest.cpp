/*
 * Tests TerminalScrollback as a bounded store of rows: push adds a row as the newest with its
 * width and an optional wrap mark, text and cells read a row by index with 0 the oldest kept, and
 * pop and popRow take the newest back. Capacity bounds the count, the oldest rows go first and
 * droppedCount counts them. Reading cells back takes default foreground and background colours.
 * The helpers build rows of default-coloured cells holding one code point each.
 */
#include <cstring>
#include <vector>

#include <QApplication>
#include <QTest>

#include "Platform/Widgets/TerminalScrollback.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

VTermColor defaultFg()
{
    // An RGB value with the default-foreground flag ORed on, so the cell is both RGB and default.
    VTermColor c;
    vterm_color_rgb(&c, 200, 200, 200);
    c.type |= VTERM_COLOR_DEFAULT_FG;
    return c;
}

VTermColor defaultBg()
{
    VTermColor c;
    vterm_color_rgb(&c, 0, 0, 0);
    c.type |= VTERM_COLOR_DEFAULT_BG;
    return c;
}

std::vector<VTermScreenCell> blankLine(int columns)
{
    // Each cell is zeroed first, so no attribute or character slot holds garbage, then given width
    // 1 and default colours.
    std::vector<VTermScreenCell> cells(static_cast<size_t>(columns));
    for (auto &c : cells) {
        std::memset(&c, 0, sizeof c);
        c.width = 1;
        c.fg = defaultFg();
        c.bg = defaultBg();
    }
    return cells;
}

std::vector<VTermScreenCell> textLine(const QString &text, int columns)
{
    auto cells = blankLine(columns);
    int col = 0;
    // One code point per cell from column 0, without width handling; characters past columns are
    // dropped.
    for (const char32_t ch : text.toUcs4()) {
        if (col >= columns)
            break;
        cells[size_t(col++)].chars[0] = ch;
    }
    return cells;
}

} // namespace

class TerminalScrollbackTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsTheNewestLinesUpToCapacity();
    void shrinkingCapacityDropsTheOldest();
    void roundTripsAttributesAndColours();
    void roundTripsWideAndCombiningCells();
    void popReturnsTheNewestLine();
    void storesPlainLinesCompactly();
};

void TerminalScrollbackTest::keepsTheNewestLinesUpToCapacity()
{
    TerminalScrollback sb(3);
    for (int i = 0; i < 5; ++i)
        sb.push(20, textLine(QStringLiteral("line %1").arg(i), 20).data());
    QCOMPARE(sb.count(), 3);
    QCOMPARE(sb.droppedCount(), qint64(2));
    QCOMPARE(sb.text(0, 0, 20).trimmed(), QStringLiteral("line 2"));
    QCOMPARE(sb.text(2, 0, 20).trimmed(), QStringLiteral("line 4"));
    QCOMPARE(sb.text(2, 5, 6), QStringLiteral("4"));

    // A capacity of 0 keeps no line at all.
    TerminalScrollback none(0);
    none.push(20, textLine(QStringLiteral("x"), 20).data());
    QCOMPARE(none.count(), 0);
}

void TerminalScrollbackTest::shrinkingCapacityDropsTheOldest()
{
    TerminalScrollback sb(10);
    for (int i = 0; i < 12; ++i) // wraps the ring
        sb.push(10, textLine(QString::number(i), 10).data());
    sb.setCapacity(4);
    QCOMPARE(sb.count(), 4);
    QCOMPARE(sb.text(0, 0, 10).trimmed(), QStringLiteral("8"));
    QCOMPARE(sb.text(3, 0, 10).trimmed(), QStringLiteral("11"));
    // Growing keeps the four lines, so the push makes five with nothing dropped.
    sb.setCapacity(6);
    sb.push(10, textLine(QStringLiteral("12"), 10).data());
    QCOMPARE(sb.count(), 5);
    QCOMPARE(sb.text(4, 0, 10).trimmed(), QStringLiteral("12"));
}

void TerminalScrollbackTest::roundTripsAttributesAndColours()
{
    auto cells = textLine(QStringLiteral("abcdef"), 12);
    cells[0].attrs.bold = 1;
    vterm_color_indexed(&cells[1].fg, 1);
    vterm_color_indexed(&cells[2].fg, 200);
    vterm_color_rgb(&cells[3].fg, 255, 105, 180);
    vterm_color_rgb(&cells[3].bg, 10, 20, 30);
    cells[4].attrs.underline = VTERM_UNDERLINE_DOUBLE;
    cells[4].attrs.italic = 1;
    cells[5].attrs.reverse = 1;
    cells[5].attrs.strike = 1;
    vterm_color_indexed(&cells[9].bg, 4); // a coloured blank past the text is kept

    TerminalScrollback sb(5);
    sb.push(12, cells.data());
    std::vector<VTermScreenCell> out(12);
    sb.cells(0, 12, out.data(), defaultFg(), defaultBg());
    QCOMPARE(out[0].attrs.bold, 1u);
    // Only bold was set on cell 0, so its foreground comes back as default.
    QVERIFY(VTERM_COLOR_IS_DEFAULT_FG(&out[0].fg));
    QVERIFY(VTERM_COLOR_IS_INDEXED(&out[1].fg));
    QCOMPARE(int(out[1].fg.indexed.idx), 1);
    QCOMPARE(int(out[2].fg.indexed.idx), 200);
    QVERIFY(VTERM_COLOR_IS_RGB(&out[3].fg));
    QCOMPARE(int(out[3].fg.rgb.green), 105);
    QCOMPARE(int(out[3].bg.rgb.blue), 30);
    QCOMPARE(out[4].attrs.underline, unsigned(VTERM_UNDERLINE_DOUBLE));
    QCOMPARE(out[4].attrs.italic, 1u);
    QCOMPARE(out[5].attrs.reverse, 1u);
    QCOMPARE(out[5].attrs.strike, 1u);
    QCOMPARE(out[5].chars[0], uint32_t('f'));
    // Cells 6 to 8, blanks past the text, read back with default backgrounds; cell 9 keeps its
    // index and cell 10 is default again.
    QVERIFY(VTERM_COLOR_IS_DEFAULT_BG(&out[8].bg));
    QCOMPARE(int(out[9].bg.indexed.idx), 4);
    QVERIFY(VTERM_COLOR_IS_DEFAULT_BG(&out[10].bg));
}

void TerminalScrollbackTest::roundTripsWideAndCombiningCells()
{
    auto cells = blankLine(10);
    cells[0].chars[0] = 0x65E5; // 日, two cells
    cells[0].width = 2;
    // The cell after the width-2 cell holds 0xFFFFFFFF, as the selection test's rows do for a wide
    // character's right half.
    cells[1].chars[0] = 0xFFFFFFFF;
    cells[2].chars[0] = 'e';
    cells[2].chars[1] = 0x0301; // combining acute
    cells[3].chars[0] = '|';
    TerminalScrollback sb(5);
    sb.push(10, cells.data());
    // Four columns give the wide character once, nothing for the cell after it, "e" with its
    // combining mark, and "|".
    QCOMPARE(sb.text(0, 0, 4), QString::fromUtf8("\xe6\x97\xa5"
                                                 "e\xcc\x81|"));
    std::vector<VTermScreenCell> out(10);
    sb.cells(0, 10, out.data(), defaultFg(), defaultBg());
    QCOMPARE(int(out[0].width), 2);
    QCOMPARE(out[0].chars[0], uint32_t(0x65E5));
    QCOMPARE(out[1].chars[0], uint32_t(0xFFFFFFFF));
    QCOMPARE(out[2].chars[1], uint32_t(0x0301));
    QCOMPARE(out[3].chars[0], uint32_t('|'));
    // Laid out on a narrower screen, a wide character at the edge is cut to one cell.
    std::vector<VTermScreenCell> narrow(1);
    sb.cells(0, 1, narrow.data(), defaultFg(), defaultBg());
    QCOMPARE(int(narrow[0].width), 1);
}

void TerminalScrollbackTest::popReturnsTheNewestLine()
{
    // Capacity 2 after three pushes holds n1 and n2; pop returns n2, the newest.
    TerminalScrollback sb(2);
    for (int i = 0; i < 3; ++i)
        sb.push(8, textLine(QStringLiteral("n%1").arg(i), 8).data());
    std::vector<VTermScreenCell> out(8);
    QVERIFY(sb.pop(8, out.data(), defaultFg(), defaultBg()));
    QCOMPARE(out[1].chars[0], uint32_t('2'));
    QCOMPARE(sb.count(), 1);
    sb.push(8, textLine(QStringLiteral("n3"), 8).data());
    QCOMPARE(sb.text(0, 0, 2), QStringLiteral("n1"));
    QCOMPARE(sb.text(1, 0, 2), QStringLiteral("n3"));
    // popRow takes a line over its own width, with its wrap mark.
    sb.push(6, textLine(QStringLiteral("wrap"), 6).data(), true);
    const std::optional<TerminalRow> row = sb.popRow(defaultFg(), defaultBg());
    QVERIFY(row);
    QCOMPARE(row->cells.size(), size_t(6));
    QCOMPARE(row->cells[0].chars[0], uint32_t('w'));
    QVERIFY(row->wrapped);
    QCOMPARE(sb.count(), 1); // the ring of two dropped n1 for it
    QVERIFY(sb.pop(8, out.data(), defaultFg(), defaultBg()));
    QCOMPARE(out[1].chars[0], uint32_t('3'));
    // An empty store makes pop return false and popRow return no row.
    QVERIFY(!sb.pop(8, out.data(), defaultFg(), defaultBg()));
    QVERIFY(!sb.popRow(defaultFg(), defaultBg()));
}

void TerminalScrollbackTest::storesPlainLinesCompactly()
{
    TerminalScrollback sb(1000);
    const QString text(200, QLatin1Char('x'));
    for (int i = 0; i < 1000; ++i)
        sb.push(200, textLine(text, 200).data());
    // Text plus a small header and one run per line, not raw cells.
    QVERIFY2(sb.storedBytes() < 1000 * 240, QByteArray::number(sb.storedBytes()).constData());
}

CORVANE_TEST_MAIN(TerminalScrollbackTest)
#include "TerminalScrollbackTest.moc"
