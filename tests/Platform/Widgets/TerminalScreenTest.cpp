/*
 * Feeds TerminalScreen raw byte streams and checks its text, cells, cursor, scroll-back and damage
 * reports. write() pairs each screen.write with flushDamage, and the damage test reads the
 * callback's range right after write() returns. For reflow, logical() turns scroll-back plus
 * screen into logical lines by joining rows marked wrapped, dropping margin padding before wide
 * characters and trailing default blanks, and places the cursor as a line and an offset, so
 * contents can be compared at any width. Tests cover UTF-8 split across writes, application
 * strings, reflow through several widths, resizing mid-stream, scrolling regions, the alternate
 * screen and editing sequences.
 */
#include <vector>

#include <QApplication>
#include <QTest>

#include "Platform/Widgets/TerminalScreen.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

constexpr int kRows = 10;

// An empty cell reads as one space; otherwise up to VTERM_MAX_CHARS_PER_CELL code points are
// taken, stopping at the first zero, so a base character and its combining marks come out
// together.
QString cellText(const VTermScreenCell &c)
{
    if (c.chars[0] == 0)
        return QStringLiteral(" ");
    std::u32string chars;
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && c.chars[k]; ++k)
        chars.push_back(char32_t(c.chars[k]));
    return QString::fromUcs4(chars.data(), qsizetype(chars.size()));
}

// A cell's text and look, for comparing contents across widths.
QString signature(const VTermScreenCell &c)
{
    QString s = cellText(c);
    // Default colours become "d", indexed ones "i" plus the index, RGB ones "r" plus the three
    // channels; a bold, underlined 'x' on palette 4 reads "x{d/i4bu}", a plain 'Z' "Z{d/d}".
    const auto colour = [](const VTermColor &v, bool fg) {
        if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&v) : VTERM_COLOR_IS_DEFAULT_BG(&v))
            return QStringLiteral("d");
        if (VTERM_COLOR_IS_INDEXED(&v))
            return QStringLiteral("i%1").arg(v.indexed.idx);
        return QStringLiteral("r%1.%2.%3").arg(v.rgb.red).arg(v.rgb.green).arg(v.rgb.blue);
    };
    return s + QLatin1Char('{') + colour(c.fg, true) + QLatin1Char('/') + colour(c.bg, false) +
           (c.attrs.bold ? QStringLiteral("b") : QString()) + (c.attrs.underline ? QStringLiteral("u") : QString()) +
           QLatin1Char('}');
}

struct Logical
{
    QStringList text;       // each logical line, trailing blanks dropped
    QStringList signatures; // the same, cell by cell with attributes
    int cursorLine = -1;    // the cursor's logical place
    // Cells from the start of the cursor's logical line, across all rows joined into it.
    int cursorOffset = 0;
};

// The buffer as logical lines: wrapped rows joined, the blank before a wide
// character that did not fit at the margin left out.
Logical logical(const TerminalScreen &screen)
{
    Logical out;
    // Buffer rows are numbered from the oldest scroll-back line; the screen's rows follow after
    // scrollback().count().
    const int total = screen.scrollback().count() + screen.rows();
    const VTermPos cursor = screen.cursor();
    QString text;
    QString sig;
    int offset = 0;
    std::vector<VTermScreenCell> cells;
    std::vector<VTermScreenCell> next;
    for (int row = 0; row < total; ++row) {
        screen.rowCells(row, cells);
        // A wrap mark on the very last row is ignored, so the loop never reads a row past total.
        const bool wrapped = screen.isRowWrapped(row) && row + 1 < total;
        int used = int(cells.size());
        if (wrapped) {
            screen.rowCells(row + 1, next);
            // A blank last cell before a row starting with a width-2 cell is padding the wide
            // character could not fit into: at 60 columns "x" and 29 wide characters take columns
            // 0 to 58, so the 30th starts the next row and column 59 is dropped here.
            if (cells.back().chars[0] == 0 && next.front().width == 2)
                --used;
        } else {
            // Only blanks and spaces with a default background are trimmed, so a coloured blank
            // stays part of the line.
            while (used > 0 && (cells[size_t(used - 1)].chars[0] == 0 || cells[size_t(used - 1)].chars[0] == ' ') &&
                   VTERM_COLOR_IS_DEFAULT_BG(&cells[size_t(used - 1)].bg))
                --used;
        }
        // The cursor's screen row is shifted by the scroll-back count to match the buffer row
        // numbering.
        if (row == screen.scrollback().count() + cursor.row) {
            out.cursorLine = int(out.text.size());
            // For a 180-letter line with the cursor 20 cells back, 100 columns give 100 + 60 = 160
            // and 60 columns give 120 + 40 = 160, so the offset stays the same across widths.
            out.cursorOffset = offset + cursor.col;
        }
        for (int i = 0; i < used; ++i) {
            const VTermScreenCell &c = cells[size_t(i)];
            // The right half of a wide character is skipped so the character appears once.
            if (c.chars[0] == TerminalCell::kContinuation)
                continue;
            text += cellText(c);
            sig += signature(c);
        }
        offset += used;
        // The logical line ends at the first row without a wrap mark; the buffers and offset start
        // over.
        if (!wrapped) {
            out.text.append(text);
            out.signatures.append(sig);
            text.clear();
            sig.clear();
            offset = 0;
        }
    }
    // Trailing empty lines are dropped up to, but never including, the cursor's line, so the
    // result does not depend on how many blank screen rows follow the content.
    while (!out.text.isEmpty() && out.text.back().isEmpty() && out.cursorLine < out.text.size() - 1) {
        out.text.removeLast();
        out.signatures.removeLast();
    }
    return out;
}

QString screenText(const TerminalScreen &screen)
{
    // Reads every row to the full width; the expected strings show one '\n' per row with no
    // trailing blank rows, e.g. "ab\n" on a ten-row screen.
    return screen.text(0, 0, 1'000'000, screen.columns());
}

void write(TerminalScreen &screen, const QByteArray &bytes)
{
    screen.write(bytes.constData(), std::size_t(bytes.size()));
    screen.flushDamage();
}

QByteArray repeated(const char *unit, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}

QByteArray alphabet(int count)
{
    QByteArray out;
    // Letters cycle through a to z, so alphabet(28) is the alphabet followed by "ab".
    for (int i = 0; i < count; ++i)
        out += char('a' + i % 26);
    return out;
}

} // namespace

class TerminalScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void charactersSplitBetweenWrites_data();
    void charactersSplitBetweenWrites();
    void applicationStringsLeaveNoText_data();
    void applicationStringsLeaveNoText();
    void reflowKeepsLinesAttributesAndCursor_data();
    void reflowKeepsLinesAttributesAndCursor();
    void resizeWhileStreamingLosesNothing();
    void scrollingRegionAndPenSurviveReflow();
    void alternateScreenIsNotReflowed();
    void editingAndScrollingSequences_data();
    void editingAndScrollingSequences();
    void primaryScreenWaitsBehindTheAlternateOne();
};

void TerminalScreenTest::charactersSplitBetweenWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // Each row gives the bytes and the text expected on row 0; escape sequences in the bytes show
    // no text.
    QTest::newRow("2 bytes") << QByteArray("a\xc3\xa9z") << QString::fromUtf8("a\xc3\xa9z");
    QTest::newRow("3 bytes") << QByteArray("a\xe2\x94\x80z") << QString::fromUtf8("a\xe2\x94\x80z");
    QTest::newRow("4 bytes") << QByteArray("e\xf0\x9f\x99\x82") << QString::fromUtf8("e\xf0\x9f\x99\x82");
    QTest::newRow("combining sequence") << QByteArray("ae\xcc\x81z") << QString::fromUtf8("ae\xcc\x81z");
    QTest::newRow("greek after a colour")
        << QByteArray("\x1b[32m\xce\xb1\xce\xb2\x1b[0m\xce\xb3") << QString::fromUtf8("\xce\xb1\xce\xb2\xce\xb3");
    QTest::newRow("after an application string")
        << QByteArray("\x1b_Gi=1,a=q;\x1b\\\xc3\xa9\xf0\x9f\x99\x82") << QString::fromUtf8("\xc3\xa9\xf0\x9f\x99\x82");
}

void TerminalScreenTest::charactersSplitBetweenWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    // Every cut from 0 to the full length, both empty halves included, so each multibyte character
    // and each escape is split at every byte; each cut gets a fresh screen.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        TerminalScreen screen(kRows, 40, 100);
        write(screen, bytes.left(cut));
        write(screen, bytes.mid(cut));
        // trimmed() drops the blanks padding the 40-column row.
        QCOMPARE(screen.rowText(0, 0, 40).trimmed(), shown);
    }
}

void TerminalScreenTest::applicationStringsLeaveNoText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Three string introducers, each ended four ways: the string terminator, CAN, SUB, and a bare
    // ESC that starts a new sequence.
    for (const char *start : {"\x1b_", "\x1b^", "\x1bX"}) {
        const QByteArray s(start);
        QTest::newRow(QByteArray(s.mid(1) + " ST").constData()) << QByteArray("a" + s + "Gi=1,a=q;\x1b\\b");
        // The literal is split after "\x18" because a hex escape takes every hex digit that
        // follows, and "\x18b" would be one escape.
        QTest::newRow(QByteArray(s.mid(1) + " CAN").constData()) << QByteArray("a" + s + "Gi=1,a=q;\x18" "b");
        QTest::newRow(QByteArray(s.mid(1) + " SUB").constData()) << QByteArray("a" + s + "Gi=1,a=q;\x1a" "b");
        QTest::newRow(QByteArray(s.mid(1) + " ESC").constData()) << QByteArray("a" + s + "Gi=1\x1b[1mb");
    }
}

void TerminalScreenTest::applicationStringsLeaveNoText()
{
    QFETCH(QByteArray, bytes);
    // One byte at a time, three-byte chunks that split the introducers and terminators unevenly,
    // and the whole stream at once.
    for (int chunk : {1, 3, 1000}) {
        TerminalScreen screen(kRows, 40, 100);
        for (qsizetype i = 0; i < bytes.size(); i += chunk)
            write(screen, bytes.mid(i, chunk));
        QCOMPARE(screenText(screen), QStringLiteral("ab\n"));
    }
}

void TerminalScreenTest::reflowKeepsLinesAttributesAndCursor_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QList<int>>("widths");

    const QByteArray longLine = alphabet(150) + "\r\n";
    // Each row is the output and the widths to resize through in order; the screen starts at 100
    // columns and every list ends at 100.
    QTest::newRow("narrow and widen") << QByteArray(longLine + "$ ") << QList<int>{60, 100};
    QTest::newRow("narrow twice") << QByteArray(longLine + "$ ") << QList<int>{60, 37, 100};
    QTest::newRow("widen first") << QByteArray(longLine + "$ ") << QList<int>{130, 100};
    QTest::newRow("attributes") << QByteArray("\x1b[31mred \x1b[1;44m" + alphabet(120) + "\x1b[0m tail \x1b[4;38;2;1;2;3m" +
                                              alphabet(30) + "\x1b[0m\r\n$ ")
                                << QList<int>{60, 45, 100};
    // The leading "x" makes the wide characters fall across the margin at odd columns, so some
    // rows end in padding.
    QTest::newRow("wide character at the margin")
        << QByteArray("x" + repeated("\xe6\x97\xa5", 70) + "\r\nnext\r\n") << QList<int>{60, 41, 100};
    QTest::newRow("cursor inside a wrapped line")
        << QByteArray(alphabet(180) + "\x1b[20D") << QList<int>{60, 33, 100};
    // Thirty lines of 90 digits on a ten-row screen: at 40 columns each takes three rows, pushing
    // many into the scroll-back and pulling them back on widening.
    QTest::newRow("lines into the scroll-back and back")
        << QByteArray(repeated("0123456789012345678901234567890123456789012345678901234567890123456789"
                               "01234567890123456789\r\n",
                               30) +
                      "end")
        << QList<int>{40, 100};
    QTest::newRow("blank lines between") << QByteArray(alphabet(120) + "\r\n\r\n\r\n" + alphabet(90) + "\r\n")
                                         << QList<int>{30, 100};
}

void TerminalScreenTest::reflowKeepsLinesAttributesAndCursor()
{
    QFETCH(QByteArray, output);
    QFETCH(QList<int>, widths);
    TerminalScreen screen(kRows, 100, 1000);
    write(screen, output);
    // Captured before any resize; every width must give the same logical lines, cell signatures
    // and cursor place.
    const Logical before = logical(screen);
    const QString textBefore = screenText(screen);
    const VTermPos cursorBefore = screen.cursor();
    for (const int width : widths) {
        QVERIFY(screen.resize(kRows, width));
        QCOMPARE(screen.columns(), width);
        const Logical now = logical(screen);
        QCOMPARE(now.text, before.text);
        QCOMPARE(now.signatures, before.signatures);
        QCOMPARE(now.cursorLine, before.cursorLine);
        QCOMPARE(now.cursorOffset, before.cursorOffset);
    }
    // Back at the first width, exactly what was there.
    QCOMPARE(screenText(screen), textBefore);
    QCOMPARE(screen.cursor().row, cursorBefore.row);
    QCOMPARE(screen.cursor().col, cursorBefore.col);
    // And the program's pen is as it was: new text is plain.
    write(screen, "Z");
    VTermScreenCell cell;
    // screenCell takes screen coordinates, so the cursor's screen position before resizing is
    // where 'Z' landed.
    QVERIFY(screen.screenCell(cursorBefore, cell));
    QCOMPARE(signature(cell), QStringLiteral("Z{d/d}"));
}

void TerminalScreenTest::resizeWhileStreamingLosesNothing()
{
    QByteArray stream;
    QStringList expected;
    for (int i = 0; i < 60; ++i) {
        const QByteArray line = "\x1b[3" + QByteArray::number(i % 8) + "m" + QByteArray::number(i) + ":" +
                                alphabet(40 + (i * 7) % 90) + "\xce\xb1\x1b[0m";
        stream += line + "\r\n";
        expected.append(QString::number(i) + QLatin1Char(':') + QString::fromLatin1(alphabet(40 + (i * 7) % 90)) +
                        QString::fromUtf8("\xce\xb1"));
    }
    TerminalScreen screen(kRows, 100, 10'000);
    int step = 0;
    // Seven-byte chunks cut through escapes and multibyte characters; every fifth chunk resizes,
    // alternating 57 at steps 0, 10, 20 and 100 at steps 5, 15, 25.
    for (qsizetype i = 0; i < stream.size(); i += 7, ++step) {
        write(screen, stream.mid(i, 7));
        if (step % 5 == 0)
            screen.resize(kRows, step % 2 ? 100 : 57); // may wait for the end of a sequence
    }
    screen.resize(kRows, 100);
    write(screen, "");
    QCOMPARE(screen.columns(), 100);
    QStringList lines = logical(screen).text;
    // The stream ends with a line break, so the cursor's empty line is left for logical() to keep
    // and is trimmed here.
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    QCOMPARE(lines, expected);
}

void TerminalScreenTest::scrollingRegionAndPenSurviveReflow()
{
    TerminalScreen screen(kRows, 100, 1000);
    // Five lines, then a scrolling region over rows 2 to 5, the cursor on row 5 and a red pen, all
    // set before the reflow.
    write(screen, "top\r\na\r\nb\r\nc\r\nd\x1b[2;5r\x1b[5;1H\x1b[31m");
    QVERIFY(screen.resize(kRows, 60));
    // A line feed at the region's bottom scrolls the region only.
    write(screen, "\nX");
    // "a" scrolled out of the region while "top" above it stayed.
    QCOMPARE(screenText(screen), QStringLiteral("top\nb\nc\nd\nX\n"));
    VTermScreenCell cell;
    QVERIFY(screen.screenCell({4, 0}, cell));
    QVERIFY(VTERM_COLOR_IS_INDEXED(&cell.fg));
    // The red pen set before the reflow writes palette index 1.
    QCOMPARE(int(cell.fg.indexed.idx), 1);
}

void TerminalScreenTest::alternateScreenIsNotReflowed()
{
    TerminalScreen screen(kRows, 100, 1000);
    write(screen, alphabet(150) + "\r\n");
    // 150 letters on the primary screen, then the alternate screen with 80 letters from its home
    // position.
    write(screen, "\x1b[?1049h\x1b[H" + alphabet(80));
    QVERIFY(screen.isAlternateScreen());
    QVERIFY(screen.resize(kRows, 60));
    // Cut at the margin; the program redraws it.
    QCOMPARE(screen.rowText(screen.scrollback().count(), 0, 60), QString::fromLatin1(alphabet(60)));
}

void TerminalScreenTest::editingAndScrollingSequences_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // scroll-back and screen
    QTest::addColumn<int>("scrollback");
    QTest::addColumn<QString>("styleOfFirstRow"); // signatures of the first row's first cells

    const QByteArray five = "1\r\n2\r\n3\r\n4\r\n5";
    // Five rows of ten columns: the cursor moves to column 3, two blanks are inserted there and
    // "XY" fills them.
    QTest::newRow("insert characters") << QByteArray("abcdef\x1b[1;3H\x1b[2@XY") << QStringLiteral("abXYcdef\n") << 0
                                       << QString();
    QTest::newRow("delete characters") << QByteArray("abcdef\x1b[1;2H\x1b[2P") << QStringLiteral("adef\n") << 0
                                       << QString();
    QTest::newRow("erase characters in the pen's colours")
        << QByteArray("abc\x1b[1;2H\x1b[44m\x1b[1X") << QStringLiteral("a c\n") << 0
        << QStringLiteral("a{d/d} {d/i4}c{d/d}");
    // Rows 2 to 5 move down; "5" falls off the bottom and the scroll-back stays empty.
    QTest::newRow("insert line pushes the bottom one out")
        << QByteArray(five + "\x1b[2;1H\x1b[L") << QStringLiteral("1\n\n2\n3\n4\n") << 0 << QString();
    QTest::newRow("delete line") << QByteArray(five + "\x1b[2;1H\x1b[M") << QStringLiteral("1\n3\n4\n5\n") << 0
                                 << QString();
    QTest::newRow("reverse index at the top") << QByteArray("1\r\n2\x1b[H\x1bM") << QStringLiteral("\n1\n2\n") << 0
                                              << QString();
    QTest::newRow("scroll up inside a region")
        << QByteArray(five + "\x1b[2;4r\x1b[S") << QStringLiteral("1\n3\n4\n\n5\n") << 0 << QString();
    QTest::newRow("scroll down inside a region")
        << QByteArray(five + "\x1b[2;4r\x1b[T") << QStringLiteral("1\n\n2\n3\n5\n") << 0 << QString();
    // Seven lines on five rows push "1" and "2" into the scroll-back, which screenText includes.
    QTest::newRow("full screen scroll feeds the scroll-back")
        << QByteArray(five + "\r\n6\r\n7") << QStringLiteral("1\n2\n3\n4\n5\n6\n7\n") << 2 << QString();
    QTest::newRow("a region from the top feeds the scroll-back, the row below stays")
        << QByteArray("\x1b[5;1Hstatus\x1b[1;4r\x1b[1;1H1\r\n2\r\n3\r\n4\r\n5")
        << QStringLiteral("1\n2\n3\n4\n5\nstatus\n") << 1 << QString();
    QTest::newRow("a region below the top scrolls nothing away")
        << QByteArray("top\x1b[2;5r\x1b[2;1Ha\r\nb\r\nc\r\nd\r\ne")
        << QStringLiteral("top\nb\nc\nd\ne\n") << 0 << QString();
    QTest::newRow("right half of a wide character overwritten")
        << QByteArray("\xe6\x97\xa5z\x1b[1;2Hq") << QStringLiteral(" qz\n") << 0 << QString();
    QTest::newRow("left half of a wide character overwritten")
        << QByteArray("\xe6\x97\xa5z\x1b[1;1Hq") << QStringLiteral("q z\n") << 0 << QString();
    QTest::newRow("combining mark joins the wide character before it")
        << QByteArray("\xe6\x97\xa5\xcc\x81x") << QString::fromUtf8("\xe6\x97\xa5\xcc\x81x\n") << 0 << QString();
}

void TerminalScreenTest::editingAndScrollingSequences()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, scrollback);
    QFETCH(QString, styleOfFirstRow);
    TerminalScreen screen(5, 10, 100);
    int damagedFrom = -1;
    int damagedTo = -1;
    TerminalScreen::Callbacks callbacks;
    // Only the last report is kept; it must be a non-empty range whose end is above its first row.
    callbacks.damage = [&](int first, int end) {
        damagedFrom = first;
        damagedTo = end;
    };
    screen.setCallbacks(callbacks);
    write(screen, bytes);
    QCOMPARE(screenText(screen), text);
    QCOMPARE(screen.scrollback().count(), scrollback);
    QVERIFY(damagedFrom >= 0 && damagedTo > damagedFrom);
    if (!styleOfFirstRow.isEmpty()) {
        std::vector<VTermScreenCell> cells;
        screen.rowCells(screen.scrollback().count(), cells);
        QString shown;
        // The number of '{' in the expected string sets how many leading cells to compare, e.g. 3
        // for the erase row.
        for (qsizetype i = 0; i < styleOfFirstRow.count(QLatin1Char('{')); ++i)
            shown += signature(cells[size_t(i)]);
        QCOMPARE(shown, styleOfFirstRow);
    }
}

void TerminalScreenTest::primaryScreenWaitsBehindTheAlternateOne()
{
    TerminalScreen screen(6, 20, 100);
    // Five short lines plus 20 letters that fill the sixth row of a 20-column screen.
    write(screen, "1\r\n2\r\n3\r\n4\r\n5\r\n" + alphabet(20));
    write(screen, "\x1b[?1049h\x1b[Hfull screen");
    QCOMPARE(screenText(screen), QStringLiteral("full screen\n"));
    // Fewer rows and columns while the program runs: the primary rows that no longer fit
    // move to the scroll-back, the rest are cut at the new margin.
    QVERIFY(screen.resize(4, 10));
    write(screen, "\x1b[?1049l");
    QVERIFY(!screen.isAlternateScreen());
    // Six primary rows do not fit in four, so two move to the scroll-back, and the 20 letters are
    // cut to 10.
    QCOMPARE(screen.scrollback().count(), 2);
    QCOMPARE(screenText(screen), QStringLiteral("1\n2\n3\n4\n5\n") + QString::fromLatin1(alphabet(10)) +
                                     QLatin1Char('\n'));
}

CORVANE_TEST_MAIN(TerminalScreenTest)
#include "TerminalScreenTest.moc"
