/*
 * Checks PanelResizer and ResizableHSplit against a width owned by the caller and reached through
 * a WidthBinding getter and setter. Drags are simulated as a press, moves and a release on the
 * resizer's hit area. The tests check clamping to the range, a single commit at release, how a
 * split shows a live width during a drag, the split's layout and hit strip, and that no line is
 * drawn over the header strip.
 */
#include <QApplication>
#include <QTest>

#include "Views/Components/PanelResizer.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// A caller-owned width that counts its writes.
struct Owner
{
    double width = 360;
    int writes = 0;
    WidthBinding binding()
    {
        // Both lambdas capture this, so the binding reads and writes this Owner's fields, and
        // writes can be counted.
        return {[this] { return width; },
                [this](double w) {
                    width = w;
                    ++writes;
                }};
    }
};

void drag(QWidget *hit, const QList<int> &moves)
{
    // Moves are offsets from the centre. The vertical offset of 7 plays no part in the expected
    // widths, which depend on the horizontal offset alone.
    const QPoint start = hit->rect().center();
    QTest::mousePress(hit, Qt::LeftButton, {}, start);
    for (int dx : moves)
        QTest::mouseMove(hit, start + QPoint(dx, 7));
    // Release happens where the last move ended, or at the start point if there were no moves.
    QTest::mouseRelease(hit, Qt::LeftButton, {}, start + QPoint(moves.isEmpty() ? 0 : moves.last(), 7));
}

} // namespace

class PanelResizerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dragClampsAndCommitsOnce_data();
    void dragClampsAndCommitsOnce();
    void returningInsideTracksThePointerAgain();
    void splitWritesCallerOncePerDrag();
    void outOfRangeWidthShownUntilDragged();
    void layoutAndHitStrip();
    void headerStripDrawsNoLine();
};

void PanelResizerTest::dragClampsAndCommitsOnce_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<double>("expected");
    // Range is 240 to 600, and the result is the start width plus the last offset, clamped. For
    // example, 360 + 40 = 400; 360 + 400 clamps to 600; a start of 100 with no move still commits
    // 240.
    QTest::newRow("press without moving") << 360.0 << QList<int>{} << 360.0;
    QTest::newRow("right") << 360.0 << QList<int>{10, 40} << 400.0;
    QTest::newRow("left") << 360.0 << QList<int>{-60} << 300.0;
    QTest::newRow("past the upper bound") << 360.0 << QList<int>{100, 400} << 600.0;
    QTest::newRow("past the lower bound") << 360.0 << QList<int>{-500} << 240.0;
    QTest::newRow("exactly the upper bound") << 360.0 << QList<int>{240} << 600.0;
    QTest::newRow("start below range, press only") << 100.0 << QList<int>{} << 240.0;
    QTest::newRow("start above range, press only") << 900.0 << QList<int>{} << 600.0;
}

void PanelResizerTest::dragClampsAndCommitsOnce()
{
    QFETCH(double, start);
    QFETCH(QList<int>, moves);
    QFETCH(double, expected);
    QWidget host;
    host.resize(800, 400);
    Owner owner{start};
    QList<double> commits;
    auto *resizer = new PanelResizer(
        owner.binding(), {240, 600}, 0, [&](double w) { commits << w; }, &host);
    resizer->setGeometry(400, 0, 1, 400);
    host.show();
    drag(resizer->hitArea(), moves);
    QCOMPARE(owner.width, expected);
    // Exactly one commit per drag, even for a press without movement.
    QCOMPARE(commits, QList<double>{expected});
    QVERIFY(!resizer->dragStartWidth());
}

void PanelResizerTest::returningInsideTracksThePointerAgain()
{
    QWidget host;
    Owner owner;
    auto *resizer = new PanelResizer(owner.binding(), {240, 600}, 0, {}, &host);
    host.show();
    QWidget *hit = resizer->hitArea();
    const QPoint c = hit->rect().center();
    QTest::mousePress(hit, Qt::LeftButton, {}, c);
    // 360 + 500 clamps to 600, while the remembered start width stays 360.
    QTest::mouseMove(hit, c + QPoint(500, 0));
    QCOMPARE(owner.width, 600.0);
    QCOMPARE(resizer->dragStartWidth(), std::optional<double>(360));
    QTest::mouseMove(hit, c + QPoint(20, 0));
    // Moving back to +20 gives 360 + 20 = 380. The width is recomputed from the start width each
    // time, not from the clamped 600.
    QCOMPARE(owner.width, 380.0);
    QTest::mouseRelease(hit, Qt::LeftButton, {}, c + QPoint(20, 0));
}

void PanelResizerTest::splitWritesCallerOncePerDrag()
{
    Owner owner;
    auto *leading = new QWidget;
    auto *trailing = new QWidget;
    ResizableHSplit split(owner.binding(), {240, 600}, 45, leading, trailing);
    split.resize(1200, 500);
    split.show();
    QWidget *hit = split.resizer()->hitArea();
    const QPoint c = hit->rect().center();
    QTest::mousePress(hit, Qt::LeftButton, {}, c);
    QTest::mouseMove(hit, c + QPoint(30, 0));
    QTest::mouseMove(hit, c + QPoint(80, 0));
    // During the drag the caller's width is not written. The split holds the live width 360 + 80 =
    // 440 and lays out the leading pane at it.
    QCOMPARE(owner.writes, 0);
    QCOMPARE(split.liveWidth(), std::optional<double>(440));
    QCOMPARE(split.effectiveWidth(), 440.0);
    QCOMPARE(leading->width(), 440);
    QTest::mouseRelease(hit, Qt::LeftButton, {}, c + QPoint(80, 0));
    QCOMPARE(owner.writes, 1);
    QCOMPARE(owner.width, 440.0);
    // After release, the live width is cleared and the effective width comes from the owner, which
    // now holds 440.
    QVERIFY(!split.liveWidth());
    QCOMPARE(split.effectiveWidth(), 440.0);
}

void PanelResizerTest::outOfRangeWidthShownUntilDragged()
{
    Owner owner{150};
    auto *leading = new QWidget;
    ResizableHSplit split(owner.binding(), {240, 600}, 0, leading, new QWidget);
    split.resize(1000, 300);
    split.show();
    // A stored width of 150 lies below the range but is shown as it is; only a drag clamps it.
    QCOMPARE(split.effectiveWidth(), 150.0);
    QCOMPARE(leading->width(), 150);
    // A later change by the caller shows after refresh.
    owner.width = 500;
    split.refresh();
    // QTRY_COMPARE polls, so a relayout that happens later in the event loop still passes.
    QTRY_COMPARE(leading->width(), 500);
}

void PanelResizerTest::layoutAndHitStrip()
{
    Owner owner{300};
    auto *leading = new QWidget;
    auto *trailing = new QWidget;
    ResizableHSplit split(owner.binding(), {240, 600}, 45, leading, trailing);
    split.resize(1000, 300);
    split.show();
    QVERIFY(QTest::qWaitForWindowExposed(&split));
    PanelResizer *resizer = split.resizer();
    QCOMPARE(leading->geometry(), QRect(0, 0, 300, 300));
    QCOMPARE(resizer->geometry(), QRect(300, 0, 1, 300));
    // The trailing pane starts after the 1-pixel line and fills the rest: 1000 − 301 = 699.
    QCOMPARE(trailing->geometry(), QRect(301, 0, 699, 300));
    // 11 points wide, centred on the line, full height including the header strip.
    QCOMPARE(resizer->hitArea()->geometry(), QRect(295, 0, 11, 300));
    // The hit strip spans x 295 to 305 inclusive, so 294 and 306 fall to the panes on either side.
    QCOMPARE(split.childAt(296, 10), resizer->hitArea());
    QCOMPARE(split.childAt(305, 290), resizer->hitArea());
    QCOMPARE(split.childAt(294, 10), leading);
    QCOMPARE(split.childAt(306, 10), trailing);
    QCOMPARE(resizer->hitArea()->cursor().shape(), Qt::SizeHorCursor);
}

void PanelResizerTest::headerStripDrawsNoLine()
{
    QWidget host;
    host.resize(100, 200);
    Owner owner;
    auto *resizer = new PanelResizer(owner.binding(), {240, 600}, 45, {}, &host);
    resizer->setGeometry(50, 0, 1, 200);
    host.show();
    QImage img(resizer->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    resizer->render(&img, {}, {}, QWidget::RenderFlags());
    // The header height of 45 passed above leaves rows 0 to 44 undrawn, while row 46 and below
    // show the line.
    QCOMPARE(qAlpha(img.pixel(0, 20)), 0);
    QVERIFY(qAlpha(img.pixel(0, 44)) == 0);
    QVERIFY(qAlpha(img.pixel(0, 46)) > 0);
    QVERIFY(qAlpha(img.pixel(0, 199)) > 0);
}

CORVANE_TEST_MAIN(PanelResizerTest)
#include "PanelResizerTest.moc"
