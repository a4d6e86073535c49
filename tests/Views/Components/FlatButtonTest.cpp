/*
 * Checks FlatButton's size hints against its padding and tool button style, and its painting order
 * under both layout directions. It also checks FilledPanel's rounded fill and border. Widgets are
 * rendered into transparent images and scanned pixel by pixel. A solid red icon, a blue fill and
 * near-white text are chosen so that each part can be told apart by colour alone.
 */
#include <QApplication>
#include <QPainter>
#include <QTest>

#include "Views/Components/FlatButton.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

QImage render(QWidget &widget)
{
    QImage img(widget.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    widget.render(&img, {}, {}, QWidget::DrawChildren);
    return img;
}

QIcon solidIcon(const QColor &color)
{
    // A solid fill makes every icon pixel exactly red, which centreOf needs for its exact-match
    // test.
    QPixmap pixmap(12, 12);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// The horizontal centre of the pixels of `color` in the middle row.
double centreOf(const QImage &img, const QColor &color)
{
    double sum = 0;
    int count = 0;
    for (int x = 0; x < img.width(); ++x) {
        // Only exact matches count, so antialiased edges are left out. -1 means nothing was found,
        // and the caller rejects it by requiring a value above 0.
        if (img.pixelColor(x, img.height() / 2) == color) {
            sum += x;
            ++count;
        }
    }
    return count ? sum / count : -1;
}

// How many pixels of the middle band are drawn in about `color` (text is antialiased).
int inkPixels(const QImage &img, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // A pixel counts when it is more than half opaque and each channel is within 39 of the
            // target.
            if (c.alpha() > 128 && qAbs(c.red() - color.red()) < 40 && qAbs(c.green() - color.green()) < 40 &&
                qAbs(c.blue() - color.blue()) < 40)
                ++count;
        }
    return count;
}

} // namespace

class FlatButtonTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sizeFollowsPaddingAndTextGivesWay();
    void drawsFillIconAndTextInOrder_data();
    void drawsFillIconAndTextInOrder();
    void panelFillsRoundedWithBorder();
};

void FlatButtonTest::sizeFollowsPaddingAndTextGivesWay()
{
    FlatButton button;
    button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button.setIcon(solidIcon(Qt::red));
    button.setIconSize(QSize(12, 12));
    button.setText(QStringLiteral("a rather long folder name"));
    const QSize bare = button.sizeHint();
    // The padding margins 7, 3, 5, 2 add 7 + 5 = 12 horizontally and 3 + 2 = 5 vertically.
    button.setLook({Qt::black, {}, 0, false, QMargins(7, 3, 5, 2), {}});
    // The size hint grows by exactly the padding and nothing else.
    QCOMPARE(button.sizeHint(), bare + QSize(12, 5));
    // Squeezed, the text is elided while the icon and padding stay.
    QCOMPARE(button.minimumSizeHint().width(), 12 + 12);
    // The height must at least hold the 12-pixel icon plus the 5 pixels of vertical padding.
    QVERIFY(button.minimumSizeHint().height() >= 12 + 5);

    button.setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Icon only: 12 + 12 wide and 12 + 5 high, so 24 × 17.
    QCOMPARE(button.sizeHint(), QSize(12 + 12, 12 + 5));
    // Text alone: the text and the padding, to the pixel (one short elides its end).
    button.setToolButtonStyle(Qt::ToolButtonTextOnly);
    QCOMPARE(button.sizeHint().width(), button.fontMetrics().horizontalAdvance(button.text()) + 12);
}

void FlatButtonTest::drawsFillIconAndTextInOrder_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<bool>("iconFirst");
    QTest::newRow("left to right: icon, then text") << Qt::LeftToRight << true;
    QTest::newRow("right to left: text, then icon") << Qt::RightToLeft << false;
}

void FlatButtonTest::drawsFillIconAndTextInOrder()
{
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(bool, iconFirst);
    // The ink has red and blue above 200. The fill fails the red test and the red icon fails the
    // blue test, so the text scan below picks out only text pixels.
    const QColor fill(20, 40, 200);
    const QColor ink(250, 250, 250);
    FlatButton button;
    button.setLayoutDirection(direction);
    button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button.setIcon(solidIcon(Qt::red));
    button.setIconSize(QSize(12, 12));
    button.setText(QStringLiteral("WWW"));
    button.setLook({ink, fill, 6, false, QMargins(8, 4, 8, 4), {}});
    button.resize(button.sizeHint());
    const QImage img = render(button);

    // Row 1 is just inside the top edge, where the fill reaches across the middle but the corners
    // are cut away.
    QCOMPARE(img.pixelColor(img.width() / 2, 1), fill); // filled edge to edge…
    QCOMPARE(img.pixelColor(0, 0).alpha(), 0);          // …with rounded corners
    QVERIFY(inkPixels(img, ink) > 10);                  // the text, in its colour
    const double icon = centreOf(img, Qt::red);
    QVERIFY(icon > 0);
    double text = 0;
    int count = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y).red() > 200 && img.pixelColor(x, y).blue() > 200) {
                text += x;
                ++count;
            }
    QVERIFY(count > 0);
    // The icon's centre is compared with the text's mean x. Left to right must put the icon first;
    // right to left must put it after the text.
    QCOMPARE(icon < text / count, iconFirst);
}

void FlatButtonTest::panelFillsRoundedWithBorder()
{
    FilledPanel panel;
    panel.resize(60, 24);
    const QColor fill(0, 128, 0);
    const QColor border(255, 0, 0);
    // Arguments are the fill, a corner radius of 10 and the border colour.
    panel.setFill(fill, 10, border);
    const QImage img = render(panel);
    QCOMPARE(img.pixelColor(30, 12), fill);
    QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
    // The midpoint of the top row lies on the border, so it must be mostly red rather than the
    // green fill.
    const QColor edge = img.pixelColor(30, 0);
    QVERIFY2(edge.red() > 150 && edge.green() < 100, qPrintable(edge.name()));
}

CORVANE_TEST_MAIN(FlatButtonTest)
#include "FlatButtonTest.moc"
