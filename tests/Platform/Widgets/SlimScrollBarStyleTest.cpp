/*
 * Checks the handle geometry and mouse handling that SlimScrollBarStyle gives a vertical
 * QScrollBar. handleOf asks the style for the slider rectangle from the bar's current state. The
 * data rows fix the handle's length and position on a 10x200 bar. The second test clicks and
 * drags, then checks the value.
 */
#include <QApplication>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

#include "Platform/Widgets/SlimScrollBarStyle.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Fills a QStyleOptionSlider from the bar's range, position, steps and rect, so the style computes
// the handle for exactly this state without painting.
QRect handleOf(QScrollBar &bar)
{
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.pageStep = bar.pageStep();
    option.singleStep = bar.singleStep();
    option.rect = bar.rect();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
}

} // namespace

class SlimScrollBarStyleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void handleFollowsPageAndValue_data();
    void handleFollowsPageAndValue();
    void clicksAndDragsMoveTheValue();
};

void SlimScrollBarStyleTest::handleFollowsPageAndValue_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("value");
    QTest::addColumn<QRect>("handle");
    // A 200-pixel bar.
    QTest::newRow("page as long as the range: half the bar") << 100 << 100 << 0 << QRect(0, 0, 10, 100);
    QTest::newRow("at the end") << 100 << 100 << 100 << QRect(0, 100, 10, 100);
    // Page 10 over range 10000 would give a handle under one pixel, so it is held at 24; at the
    // end its top is 200 - 24 = 176.
    QTest::newRow("tiny page: the handle keeps its least length") << 10000 << 10 << 0 << QRect(0, 0, 10, 24);
    QTest::newRow("tiny page at the end") << 10000 << 10 << 10000 << QRect(0, 176, 10, 24);
    // With a maximum of 0 the handle fills all 200 pixels.
    QTest::newRow("nothing to scroll: the whole bar") << 0 << 10 << 0 << QRect(0, 0, 10, 200);
}

void SlimScrollBarStyleTest::handleFollowsPageAndValue()
{
    QFETCH(int, maximum);
    QFETCH(int, page);
    QFETCH(int, value);
    QFETCH(QRect, handle);
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(SlimScrollBarStyle::shared());
    // The style's kExtent sets the bar's preferred width.
    QCOMPARE(bar.sizeHint().width(), SlimScrollBarStyle::kExtent);
    bar.resize(10, 200);
    bar.setRange(0, maximum);
    bar.setPageStep(page);
    bar.setValue(value);
    QCOMPARE(handleOf(bar), handle);
}

void SlimScrollBarStyleTest::clicksAndDragsMoveTheValue()
{
    QScrollBar bar(Qt::Vertical);
    bar.setObjectName(QStringLiteral("slimBar"));
    bar.setStyle(SlimScrollBarStyle::shared());
    bar.resize(10, 200);
    bar.setRange(0, 100);
    bar.setPageStep(100);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    // Below the handle: a page down.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(5, 190));
    // One page step of 100 spans the whole range, so a click below the handle jumps from 0 to the
    // maximum.
    QCOMPARE(bar.value(), 100);
    // Above it: a page up.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(5, 10));
    QCOMPARE(bar.value(), 0);
    // Dragging the handle half its free travel moves half the range.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(5, 50));
    // The move event carries LeftButton among its held buttons, so the bar takes it as part of a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 100), bar.mapToGlobal(QPointF(5, 100)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &move);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(5, 100));
    QCOMPARE(bar.value(), 50);
}

CORVANE_TEST_MAIN(SlimScrollBarStyleTest)
#include "SlimScrollBarStyleTest.moc"
