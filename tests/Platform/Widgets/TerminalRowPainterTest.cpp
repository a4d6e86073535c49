#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "Platform/Widgets/TerminalRowPainter.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

VTermScreenCell cell(char32_t c, int bgIndex = -1, bool reverse = false)
{
    VTermScreenCell out{};
    out.chars[0] = c;
    out.width = 1;
    vterm_color_rgb(&out.fg, 200, 200, 200);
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
};

void TerminalRowPainterTest::paintsBackgroundsSelectionAndLeavesDefaultClear()
{
    TerminalRowPainter painter(nullptr);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    painter.setFont(font);
    const QColor foreground(230, 230, 230);
    painter.setColors(foreground, QColor(0, 0, 0, 0));
    painter.setPaletteColor(1, QColor(200, 0, 0));
    const int w = painter.cellWidth();
    const int h = painter.cellHeight();
    QVERIFY(w > 0 && h > 0);

    // Blank default cell, red background, reversed default (foreground as background), selected blank.
    const std::vector<VTermScreenCell> cells{cell(0), cell(0, 1), cell(0, -1, true), cell(0)};
    QImage image(4 * w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        painter.paintRow(p, 0, cells, {3, 4});
    }
    auto at = [&](int column) { return image.pixelColor(column * w + w / 2, h / 2); };
    QCOMPARE(at(0).alpha(), 0);
    QCOMPARE(at(1), QColor(200, 0, 0));
    QCOMPARE(at(2), foreground);
    QVERIFY(at(3).alpha() > 0); // the selection tint
    QCOMPARE(at(3).red(), foreground.red());
}

CORVANE_TEST_MAIN(TerminalRowPainterTest)
#include "TerminalRowPainterTest.moc"
