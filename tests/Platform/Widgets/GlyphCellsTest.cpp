/*
 * Compares text drawn through AsciiGlyphRun and GlyphCells with the same glyphs drawn directly by
 * QPainter::drawGlyphRun. The scenes vary background, text colour, image format, translation, a
 * partial fill, a clip and device pixel ratio. The first test paints the expected image once, then
 * paints the same lines twice through one AsciiGlyphRun; the second pass copies from cells the
 * first pass made. Each result must stay within a channel difference of 2. The second test drives
 * GlyphCells directly to fix when begin accepts a painter, and when copy returns false instead of
 * copying.
 */
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTest>

#include "Platform/Widgets/AsciiGlyphRun.h"
#include "Platform/Widgets/GlyphCells.h"
#include "support/ImageDifference.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// A 12-pixel monospaced font with shaping turned off, so each character maps to one glyph at a
// fixed advance, which the per-character positions in the expected drawing rely on.
QFont codeFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// Lines mix descenders, punctuation, wide letters and runs of spaces, so glyph boxes overlap
// neighbours and blanks occur mid-line.
const QStringList kLines{QStringLiteral("int value = compute(1, other) + offset; // gjpqy"),
                         QStringLiteral("{[(|_@W#M%&~`^$)]}  mmww  ;:'\"\\/?!<>=*"),
                         QStringLiteral("    return Qt::transparent; // 0123456789")};

// One row of the drawing test. Each row sets colours, image format, device pixel ratio and a
// translation, and whether a translucent fill or a clip cuts through the glyphs.
struct Scene
{
    QColor background;
    QColor text;
    QImage::Format format = QImage::Format_RGB32;
    qreal ratio = 1;
    QPointF shift;
    bool stripe = false; // a fill ending mid-glyph
    bool clip = false;   // a clip ending mid-glyph
};

Scene scene(const QColor &background, const QColor &text, QImage::Format format = QImage::Format_RGB32,
            qreal ratio = 1, QPointF shift = {}, bool stripe = false, bool clip = false)
{
    return Scene{background, text, format, ratio, shift, stripe, clip};
}

// Paints the scene's background, then its text through `drawText`.
QImage paintScene(const Scene &scene, const std::function<void(QPainter &, int advance)> &drawText)
{
    // The size is in device pixels, 460x70 logical times the ratio (920x140 at ratio 2), so
    // logical coordinates are the same in every row.
    QImage image(QSize(460, 70) * scene.ratio, scene.format);
    image.setDevicePixelRatio(scene.ratio);
    image.fill(scene.background);
    QPainter painter(&image);
    painter.translate(scene.shift);
    if (scene.stripe)
        painter.fillRect(QRectF(100.5, 0, 33.3, 70), QColor(255, 200, 0, 120));
    if (scene.clip)
        painter.setClipRect(QRectF(3.5, 8, 300.5, 41.5));
    // The advance passed on is the width of M in this font, the column step both drawings use.
    drawText(painter, QFontMetrics(codeFont()).horizontalAdvance(QLatin1Char('M')));
    return image;
}

} // namespace

class GlyphCellsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textLooksAsThePainterDrawsIt_data();
    void textLooksAsThePainterDrawsIt();
    void copiesOnlyWhereTheResultIsThePainters_data();
    void copiesOnlyWhereTheResultIsThePainters();
};

void GlyphCellsTest::textLooksAsThePainterDrawsIt_data()
{
    QTest::addColumn<Scene>("scene");
    const QColor light(255, 255, 255);
    const QColor dark(30, 31, 34);
    QTest::newRow("light") << scene(light, QColor(36, 41, 47));
    QTest::newRow("dark") << scene(dark, QColor(220, 223, 228));
    QTest::newRow("translucent text") << scene(dark, QColor(80, 200, 120, 140));
    QTest::newRow("premultiplied frame")
        << scene(dark, QColor(255, 120, 90), QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("transparent frame")
        << scene(Qt::transparent, QColor(255, 120, 90), QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("whole-pixel shift")
        << scene(light, QColor(36, 41, 47), QImage::Format_RGB32, 1, QPointF(3, 2));
    QTest::newRow("fractional shift")
        << scene(light, QColor(36, 41, 47), QImage::Format_RGB32, 1, QPointF(0.5, 0.25));
    QTest::newRow("fill under part of the text")
        << scene(dark, QColor(220, 223, 228), QImage::Format_RGB32, 1, QPointF(), true);
    QTest::newRow("clip through the text")
        << scene(light, QColor(36, 41, 47), QImage::Format_RGB32, 1, QPointF(), false, true);
    QTest::newRow("device pixel ratio 2") << scene(dark, QColor(220, 223, 228), QImage::Format_RGB32, 2);
}

void GlyphCellsTest::textLooksAsThePainterDrawsIt()
{
    QFETCH(Scene, scene);
    const QRawFont raw = QRawFont::fromFont(codeFont());
    // The painter's own drawing: one glyph run per line.
    const QImage expected = paintScene(scene, [&](QPainter &painter, int advance) {
        painter.setPen(scene.text);
        for (qsizetype line = 0; line < kLines.size(); ++line) {
            QList<quint32> glyphs;
            QList<QPointF> positions;
            const QList<quint32> indexes = raw.glyphIndexesForString(kLines[line]);
            for (qsizetype i = 0; i < indexes.size(); ++i) {
                // Spaces get no glyph but still take a column, since without shaping the glyph
                // indexes line up one per character.
                if (kLines[line][i] == QLatin1Char(' '))
                    continue;
                glyphs.append(indexes[i]);
                // Glyph i of a line sits at x = 4 + i * advance on baseline y = 16 + 20 * line,
                // matching the origins passed to add below.
                positions.append(QPointF(4 + i * advance, 16 + 20 * line));
            }
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
    });
    // Twice through one run: the second paint copies from cells the first one made.
    AsciiGlyphRun glyphRun;
    glyphRun.setFont(codeFont());
    for (int paint = 0; paint < 2; ++paint) {
        const QImage actual = paintScene(scene, [&](QPainter &painter, int advance) {
            for (qsizetype line = 0; line < kLines.size(); ++line)
                QVERIFY(glyphRun.add(QPointF(4, 16 + 20 * line), kLines[line], advance, scene.text));
            glyphRun.flush(painter);
        });
        // Where glyphs overlap, their fringes may be laid down in another order.
        QVERIFY2(test::largestChannelDifference(expected, actual) <= 2,
                 qPrintable(QStringLiteral("paint %1").arg(paint)));
    }
}

// Columns: how the frame is set up, whether begin accepts that painter, and whether copying a
// plain glyph succeeds. Only the 32-bit and premultiplied targets are accepted, at ratio 1 or 2,
// and only with no opacity or scaling.
void GlyphCellsTest::copiesOnlyWhereTheResultIsThePainters_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("begins");
    QTest::addColumn<bool>("copiesOnPlain");
    QTest::newRow("32-bit image") << QStringLiteral("rgb32") << true << true;
    QTest::newRow("premultiplied image") << QStringLiteral("premultiplied") << true << true;
    QTest::newRow("straight-alpha image") << QStringLiteral("argb32") << false << false;
    QTest::newRow("16-bit image") << QStringLiteral("rgb16") << false << false;
    QTest::newRow("device pixel ratio 2") << QStringLiteral("hidpi") << true << true;
    QTest::newRow("half opacity") << QStringLiteral("opacity") << false << false;
    QTest::newRow("scaled") << QStringLiteral("scaled") << false << false;
}

void GlyphCellsTest::copiesOnlyWhereTheResultIsThePainters()
{
    QFETCH(QString, frame);
    QFETCH(bool, begins);
    QFETCH(bool, copiesOnPlain);
    const QRawFont raw = QRawFont::fromFont(codeFont());
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("abcW"));
    GlyphCells cells;
    cells.setFont(raw, glyphs);

    // Frames not named in the chain, including hidpi, opacity and scaled, draw into RGB32.
    const QImage::Format format = frame == QLatin1String("premultiplied")
                                      ? QImage::Format_ARGB32_Premultiplied
                                  : frame == QLatin1String("argb32") ? QImage::Format_ARGB32
                                  : frame == QLatin1String("rgb16")  ? QImage::Format_RGB16
                                                                     : QImage::Format_RGB32;
    const int ratio = frame == QLatin1String("hidpi") ? 2 : 1;
    QImage image(QSize(200, 40) * ratio, format);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(30, 31, 34));
    QPainter painter(&image);
    if (frame == QLatin1String("opacity"))
        painter.setOpacity(0.5);
    if (frame == QLatin1String("scaled"))
        painter.scale(1.5, 1.5);
    // A red bar at x 100 to 102 and a clip ending at x 180 give places where a glyph box is not
    // plain background, for the refusals below.
    painter.fillRect(QRect(100, 0, 3, 40), QColor(200, 60, 60));
    painter.setClipRect(QRect(0, 0, 180, 40));
    // copy is only checked after begin succeeds, so a refused painter ends the test here.
    QCOMPARE(cells.begin(painter), begins);
    if (!begins)
        return;
    const QColor text(220, 223, 228);
    // The first copy of a colour is the painter's own drawing, checked against the cells.
    QCOMPARE(cells.copy(glyphs[0], QPointF(10, 20), text), copiesOnPlain);
    QCOMPARE(cells.copy(glyphs[1], QPointF(20, 20), text), copiesOnPlain);
    // Not: a glyph the cells do not hold, an origin between device pixels, a glyph over the red edge, a
    // glyph cut by the clip.
    QVERIFY(!cells.copy(glyphs[3] + 1000, QPointF(30, 20), text));
    // 40.25 puts the origin a quarter pixel off the device grid.
    QVERIFY(!cells.copy(glyphs[2], QPointF(40.25, 20), text));
    QVERIFY(!cells.copy(glyphs[3], QPointF(98, 20), text));
    // A glyph at x 176 reaches past the clip edge at 180.
    QVERIFY(!cells.copy(glyphs[3], QPointF(176, 20), text));
    // A glyph over the one just copied: its box is no longer one colour.
    QVERIFY(!cells.copy(glyphs[3], QPointF(21, 20), text));
}

CORVANE_TEST_MAIN(GlyphCellsTest)
#include "GlyphCellsTest.moc"
