/*
 * Checks the HoverBrighten graphics effect installed by hoverBrighten. Synthetic enter and leave
 * events drive its hovered flag and its animated progress. Grabbing the host then shows the
 * brightening, and boundingRectFor shows whether the effect grows the widget. The swatch paints a
 * mid gray square inset by 20 pixels, so the centre pixel has a known resting colour.
 */
#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QTest>

#include "Views/Components/HoverBrighten.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

class Swatch : public QWidget
{
public:
    Swatch() { setAutoFillBackground(false); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect().adjusted(20, 20, -20, -20), QColor(100, 100, 100));
    }
};

QColor centreColour(QWidget *host)
{
    const QImage img = host->grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

void enter(QWidget *w)
{
    // The event is sent directly with local, scene and global positions, so no real pointer or
    // window focus is needed.
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace

class HoverBrightenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void brightensWhileHoveredWithoutGrowing();
    void growsAboutItsCentreWhenScaled();
};

void HoverBrightenTest::brightensWhileHoveredWithoutGrowing()
{
    QWidget host;
    host.resize(120, 120);
    auto *swatch = new Swatch;
    swatch->setParent(&host);
    swatch->setGeometry(0, 0, 120, 120);
    // With 1.0 as the last argument, the bounding rect stays unchanged, as checked below.
    HoverBrighten *effect = hoverBrighten(swatch, 0.08, 1.0);
    host.show();
    QCOMPARE(swatch->graphicsEffect(), effect);
    const QColor resting = centreColour(&host);

    enter(swatch);
    QVERIFY(effect->hovered());
    // QTRY_COMPARE keeps the event loop running while it polls, so the animation can reach 1.0.
    QTRY_COMPARE(effect->progress(), 1.0);
    const QColor lit = centreColour(&host);
    // 0.08 × 255 ≈ 20 added to every component.
    QVERIFY2(qAbs(lit.red() - resting.red() - 20) <= 1, qPrintable(lit.name()));
    // The same amount is added to each channel, so the gray stays neutral.
    QCOMPARE(lit.red(), lit.blue());
    QCOMPARE(effect->boundingRectFor(QRectF(0, 0, 120, 120)), QRectF(0, 0, 120, 120));

    leave(swatch);
    QVERIFY(!effect->hovered());
    QTRY_COMPARE(effect->progress(), 0.0);
    // Once progress is back at 0, the picture must match the resting colour exactly.
    QCOMPARE(centreColour(&host), resting);
}

void HoverBrightenTest::growsAboutItsCentreWhenScaled()
{
    QWidget host;
    auto *swatch = new Swatch;
    swatch->setParent(&host);
    swatch->resize(100, 100);
    HoverBrighten *effect = hoverBrighten(swatch, 0.08, 1.03);
    host.show();
    enter(swatch);
    QTRY_COMPARE(effect->progress(), 1.0);
    const QRectF grown = effect->boundingRectFor(QRectF(0, 0, 100, 100));
    QCOMPARE(grown.center(), QPointF(50, 50));
    // 100 × 1.03 = 103 wide, with its centre still at 50, 50.
    QCOMPARE(qRound(grown.width() * 100), 10300);
}

CORVANE_TEST_MAIN(HoverBrightenTest)
#include "HoverBrightenTest.moc"
