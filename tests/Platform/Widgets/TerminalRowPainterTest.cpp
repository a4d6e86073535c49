/*
 * Tests that TerminalRowPainter draws a row of libvterm cells as the cells ask. One test samples
 * the centre pixel of each cell to check a palette background, a reversed default cell, the
 * selection tint and a default background left transparent. The other paints a whole row with
 * paintRow and compares it pixel by pixel, within 8 levels per channel, to a reference in which
 * every non-space character is drawn alone with QPainter::drawText at its cell's left edge and the
 * font's baseline. Both tests set font, colours and palette on the painter before reading
 * cellWidth and cellHeight to size their images.
 */
#include <vector>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "Platform/Widgets/TerminalRowPainter.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Builds a one-column cell holding c, with a 0 giving a blank cell; the value-initialised struct
// leaves every other character slot and attribute zero. A bgIndex of 0 or more gives an indexed
// palette background, a negative one a background flagged as default, and reverse sets only the
// reverse attribute.
VTermScreenCell cell(char32_t c, int bgIndex = -1, bool reverse = false)
{
    VTermScreenCell out{};
    out.chars[0] = c;
    out.width = 1;
    vterm_color_rgb(&out.fg, 200, 200, 200);
    // The RGB value is set first and the default flag ORed onto its type, so the cell carries both
    // an RGB colour and the default-foreground mark.
    out.fg.type |= VTERM_COLOR_DEFAULT_FG;
    if (bgIndex >= 0) {
        vterm_color_indexed(&out.bg, uint8_t(bgIndex));
    } else {
        vterm_color_rgb(&out.bg, 0, 0, 0);
        out.bg.type |= VTERM_COLOR_DEFAULT_BG;
    }
    out.attrs.reverse = reverse;
    return out;
}

} // namespace

class TerminalRowPainterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void paintsBackgroundsSelectionAndLeavesDefaultClear();
    void glyphsSitInTheirCells_data();
    void glyphsSitInTheirCells();
};

void TerminalRowPainterTest::paintsBackgroundsSelectionAndLeavesDefaultClear()
{
    TerminalRowPainter painter(nullptr);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    painter.setFont(font);
    const QColor foreground(230, 230, 230);
    // The default background is fully transparent, which is why a blank default cell must read
    // alpha 0 below.
    painter.setColors(foreground, QColor(0, 0, 0, 0));
    painter.setPaletteColor(1, QColor(200, 0, 0));
    const int w = painter.cellWidth();
    const int h = painter.cellHeight();
    QVERIFY(w > 0 && h > 0);

    // Blank default cell, red background, reversed default (foreground as background), selected blank.
    const std::vector<VTermScreenCell> cells{cell(0), cell(0, 1), cell(0, -1, true), cell(0)};
    // Four cells wide and one cell tall, cleared to transparent so any pixel the painter leaves
    // alone reads alpha 0.
    QImage image(4 * w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        painter.paintRow(p, 0, cells, {3, 4});
    }
    // Samples the centre of a cell: with w = 8 and h = 17, column 2 reads pixel (20, 8).
    auto at = [&](int column) { return image.pixelColor(column * w + w / 2, h / 2); };
    QCOMPARE(at(0).alpha(), 0);
    QCOMPARE(at(1), QColor(200, 0, 0));
    QCOMPARE(at(2), foreground);
    QVERIFY(at(3).alpha() > 0); // the selection tint
    // The tint over a transparent cell keeps the foreground's red channel of 230.
    QCOMPARE(at(3).red(), foreground.red());
}

void TerminalRowPainterTest::glyphsSitInTheirCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    // Rows cover plain ASCII with punctuation, bold, italic and non-ASCII letters with box-drawing
    // characters; every character in them fits in one UTF-16 unit, so text.at(i) is one whole
    // character.
    QTest::newRow("ascii") << QStringLiteral("ls -la ~/src | grep {x}") << false << false;
    QTest::newRow("bold") << QStringLiteral("error: 42") << true << false;
    QTest::newRow("italic") << QStringLiteral("note") << false << true;
    QTest::newRow("latin, greek, box drawing") << QStringLiteral("caf\u00e9 \u03b1\u03bb \u2500\u2502\u2514") << false
                                               << false;
}

// A row drawn in one go matches each character drawn on its own at its cell, in the colours
// each cell asks for: no glyph shifted, lost, doubled or drawn in a neighbour's colour.
void TerminalRowPainterTest::glyphsSitInTheirCells()
{
    QFETCH(QString, text);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    TerminalRowPainter painter(nullptr);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setColors(QColor(230, 230, 230), QColor(0, 0, 0, 0));
    // Entries go to palette indices 1 to 3, which the cells below select by index.
    const QList<QColor> palette{QColor(200, 0, 0), QColor(0, 200, 0), QColor(80, 80, 255)};
    for (int i = 0; i < palette.size(); ++i)
        painter.setPaletteColor(1 + i, palette[i]);
    const int w = painter.cellWidth();
    const int h = painter.cellHeight();

    std::vector<VTermScreenCell> cells;
    for (int i = 0; i < text.size(); ++i) {
        // Spaces become empty cells, matching the reference, which draws nothing for them.
        VTermScreenCell c = cell(text.at(i) == QLatin1Char(' ') ? 0 : text.at(i).unicode());
        // Colour changes every few cells, so runs start and end inside the text.
        vterm_color_indexed(&c.fg, uint8_t(1 + (i / 3) % 3));
        c.attrs.bold = bold;
        c.attrs.italic = italic;
        cells.push_back(c);
    }
    QImage row(int(cells.size()) * w, h, QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    {
        QPainter p(&row);
        // A selection of {0, 0} marks no column, so the row image holds only glyphs.
        painter.paintRow(p, 0, cells, {0, 0});
    }
    QImage expected(row.size(), row.format());
    expected.fill(Qt::transparent);
    {
        QPainter p(&expected);
        // The flags combine, so the bold and italic rows ask the painter for the matching font
        // variant.
        p.setFont(painter.font((bold ? TerminalRowPainter::Bold : 0) | (italic ? TerminalRowPainter::Italic : 0)));
        // The baseline comes from the plain font's ascent, rounded, for every variant, so the
        // reference places each glyph at x = i * w on one line.
        const qreal baseline = std::round(QFontMetricsF(painter.font()).ascent());
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char(' '))
                continue;
            // The same schedule as the cell colours: palette[(i / 3) % 3] is the entry set at
            // index 1 + (i / 3) % 3.
            p.setPen(palette[(i / 3) % 3]);
            p.drawText(QPointF(i * w, baseline), QString(text.at(i)));
        }
    }
    QVERIFY(!row.isNull());
    int inked = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < row.width(); ++x) {
            const QColor got = row.pixelColor(x, y);
            const QColor want = expected.pixelColor(x, y);
            // Counts pixels the reference inks, so the final check can reject two blank images
            // that would match trivially.
            if (want.alpha() > 0)
                ++inked;
            // On failure the message names the pixel, its cell x / w and both colours as hex ARGB.
            QVERIFY2(std::abs(got.alpha() - want.alpha()) <= 8 && std::abs(got.red() - want.red()) <= 8 &&
                         std::abs(got.green() - want.green()) <= 8 && std::abs(got.blue() - want.blue()) <= 8,
                     qPrintable(QStringLiteral("pixel %1,%2 (cell %3): %4 instead of %5")
                                    .arg(x)
                                    .arg(y)
                                    .arg(x / w)
                                    .arg(got.name(QColor::HexArgb), want.name(QColor::HexArgb))));
        }
    }
    QVERIFY(inked > 0);
}

CORVANE_TEST_MAIN(TerminalRowPainterTest)
#include "TerminalRowPainterTest.moc"
