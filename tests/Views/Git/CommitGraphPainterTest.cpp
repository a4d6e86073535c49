#include <QPainter>
#include <QTest>

#include "Views/Git/CommitGraphPainter.h"
#include "Views/Git/GitPalette.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::CommitGraphPainter::laneX;

Q_DECLARE_METATYPE(corvane::GraphRowLayout)
Q_DECLARE_METATYPE(QList<corvane::GraphStroke>)

namespace {
GraphStroke line(int lane, QPointF from, QPointF to)
{
    return {lane, from, std::nullopt, to, 0};
}
GraphStroke elbow(int lane, QPointF from, QPointF corner, QPointF to, qreal radius)
{
    return {lane, from, corner, to, radius};
}
} // namespace

// One row's slice of the lane graph, as a pure function of its layout row.
class CommitGraphPainterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void slicesFollowTheLayout_data();
    void slicesFollowTheLayout();
    void elbowsRoundWithATangentArc_data();
    void elbowsRoundWithATangentArc();
    void laneColoursRepeatEveryEleven_data();
    void laneColoursRepeatEveryEleven();
    void authorColourIsTheByteSum_data();
    void authorColourIsTheByteSum();
    void drawingStaysInsideItsLanes();
};

void CommitGraphPainterTest::slicesFollowTheLayout_data()
{
    QTest::addColumn<GraphRowLayout>("row");
    QTest::addColumn<QList<GraphStroke>>("strokes");
    const qreal h = 30;
    const qreal m = 15;
    // A branch tip nothing points to: no line above the node.
    QTest::newRow("tip") << GraphRowLayout{0, {}, {0}, {}, {0}}
                         << QList<GraphStroke>{line(0, {8, m}, {8, h})};
    // A root commit: no line below.
    QTest::newRow("root") << GraphRowLayout{0, {0}, {}, {0}, {}}
                          << QList<GraphStroke>{line(0, {8, 0}, {8, m})};
    QTest::newRow("straight") << GraphRowLayout{1, {1}, {1}, {0, 1}, {0, 1}}
                              << QList<GraphStroke>{line(0, {8, 0}, {8, m}), line(1, {24, 0}, {24, m}),
                                                    line(0, {8, m}, {8, h}), line(1, {24, m}, {24, h})};
    // A merge whose second parent opens a new lane two lanes to the right.
    QTest::newRow("merge into a new lane")
        << GraphRowLayout{0, {0}, {0, 2}, {0}, {0, 2}}
        << QList<GraphStroke>{line(0, {8, 0}, {8, m}), line(0, {8, m}, {8, h}),
                              elbow(2, {8, m}, {40, m}, {40, h}, 5)};
    // The second parent's lane already waits: it runs straight through and the link joins it.
    QTest::newRow("merge into a waiting lane")
        << GraphRowLayout{0, {0}, {0, 1}, {0, 1}, {0, 1}}
        << QList<GraphStroke>{line(0, {8, 0}, {8, m}), line(1, {24, 0}, {24, m}), line(0, {8, m}, {8, h}),
                              elbow(1, {8, m}, {24, m}, {24, h}, 5), line(1, {24, m}, {24, h})};
    QTest::newRow("two children")
        << GraphRowLayout{0, {0, 1}, {0}, {0, 1}, {0}}
        << QList<GraphStroke>{line(0, {8, 0}, {8, m}), elbow(1, {24, 0}, {24, m}, {8, m}, 5),
                              line(0, {8, m}, {8, h})};
    // Links the active lists leave out are not drawn.
    QTest::newRow("unlisted links") << GraphRowLayout{0, {3}, {4}, {0}, {0}}
                                    << QList<GraphStroke>{line(0, {8, 0}, {8, m}), line(0, {8, m}, {8, h})};
}

void CommitGraphPainterTest::slicesFollowTheLayout()
{
    QFETCH(GraphRowLayout, row);
    QFETCH(QList<GraphStroke>, strokes);
    QCOMPARE(CommitGraphPainter::slice(row, 30), strokes);
}

void CommitGraphPainterTest::elbowsRoundWithATangentArc_data()
{
    QTest::addColumn<GraphStroke>("stroke");
    QTest::addColumn<qreal>("radius");
    QTest::newRow("neighbours") << elbow(1, {8, 15}, {24, 15}, {24, 30}, 5) << qreal(5);
    QTest::newRow("short leg shrinks it") << elbow(1, {8, 0}, {8, 15}, {10, 15}, 2) << qreal(2);
    QTest::newRow("no leg: a plain line") << elbow(1, {8, 15}, {8, 15}, {24, 15}, 0) << qreal(0);
}

void CommitGraphPainterTest::elbowsRoundWithATangentArc()
{
    QFETCH(GraphStroke, stroke);
    QFETCH(qreal, radius);
    const QPainterPath path = CommitGraphPainter::path(stroke);
    QCOMPARE(QPointF(path.elementAt(0)), stroke.from);
    QCOMPARE(path.currentPosition(), stroke.to);
    const QPointF corner = *stroke.corner;
    if (radius == 0) {
        QCOMPARE(path.elementCount(), 2);
        return;
    }
    const auto unit = [](QPointF a, QPointF b) { return (b - a) / QLineF(a, b).length(); };
    const QPointF arcStart = corner - unit(stroke.from, corner) * radius;
    const QPointF arcEnd = corner + unit(corner, stroke.to) * radius;
    // Straight to where the arc begins, the arc to where the second leg begins, then straight on.
    QCOMPARE(QPointF(path.elementAt(1)), arcStart);
    QCOMPARE(path.elementAt(2).type, QPainterPath::CurveToElement);
    QCOMPARE(QPointF(path.elementAt(4)), arcEnd);
    // Half way round, the arc lies r(sqrt 2 - 1) inside the corner, as a circle's arc does.
    const QPainterPath arc = [&] {
        QPainterPath p(arcStart);
        p.cubicTo(path.elementAt(2), path.elementAt(3), path.elementAt(4));
        return p;
    }();
    QVERIFY(std::abs(QLineF(arc.pointAtPercent(0.5), corner).length() - radius * (std::sqrt(2.0) - 1)) < 0.05);
}

void CommitGraphPainterTest::laneColoursRepeatEveryEleven_data()
{
    QTest::addColumn<int>("lane");
    QTest::addColumn<int>("named");
    QTest::newRow("0 cyan") << 0 << int(GitPalette::Named::cyan);
    QTest::newRow("1 blue") << 1 << int(GitPalette::Named::blue);
    QTest::newRow("10 yellow") << 10 << int(GitPalette::Named::yellow);
    QTest::newRow("11 cyan again") << 11 << int(GitPalette::Named::cyan);
    QTest::newRow("12 blue again") << 12 << int(GitPalette::Named::blue);
    QTest::newRow("-1 yellow") << -1 << int(GitPalette::Named::yellow);
}

void CommitGraphPainterTest::laneColoursRepeatEveryEleven()
{
    QFETCH(int, lane);
    QFETCH(int, named);
    QCOMPARE(int(GitPalette::laneColorName(lane)), named);
    QVERIFY(GitPalette::laneColor(lane, true) != GitPalette::laneColor(lane, false));
}

void CommitGraphPainterTest::authorColourIsTheByteSum_data()
{
    QTest::addColumn<QString>("author");
    QTest::addColumn<int>("named");
    QTest::newRow("empty") << QString() << int(GitPalette::Named::cyan);
    QTest::newRow("abc: 294 mod 8 = 6") << "abc" << int(GitPalette::Named::green);
    // UTF-8 bytes, not characters: é is 0xC3 0xA9 = 364, mod 8 = 4.
    QTest::newRow("é") << QStringLiteral("é") << int(GitPalette::Named::purple);
}

void CommitGraphPainterTest::authorColourIsTheByteSum()
{
    QFETCH(QString, author);
    QFETCH(int, named);
    QCOMPARE(int(GitPalette::authorColorName(author)), named);
}

void CommitGraphPainterTest::drawingStaysInsideItsLanes()
{
    // A merge row painted into an image: ink in lanes 0 and 2, none in lane 1 above the turn.
    QImage image(48, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        CommitGraphPainter::draw(painter, GraphRowLayout{0, {0}, {0, 2}, {0}, {0, 2}}, 30, false);
    }
    QVERIFY(qAlpha(image.pixel(8, 3)) > 0);
    QVERIFY(qAlpha(image.pixel(40, 27)) > 0);
    QCOMPARE(qAlpha(image.pixel(40, 3)), 0);
    QCOMPARE(qAlpha(image.pixel(24, 3)), 0);
}

CORVANE_TEST_MAIN(CommitGraphPainterTest)
#include "CommitGraphPainterTest.moc"
