/*
 * Exercises three pure functions of PRReviewLines through data-driven rows. lineAt maps a vertical
 * position to a line number using a hash of row frames keyed "path|side|line". isSelected decides
 * whether a line is highlighted, given a drag anchor, the line the drag is over and an open
 * comment composer. targetFor and rangeHeader turn a press and a release into a comment range and
 * the header text shown for it. The Q_DECLARE_METATYPE lines let the std::optional values travel
 * through QTest data columns.
 */
#include <QTest>

#include "Models/PRReviewLines.h"
#include "support/TestEnvironment.h"

using namespace corvane;

using Frames = QHash<QString, QRect>;
using OptInt = std::optional<int>;
// QTest::addColumn and QFETCH need a registered metatype, so each optional type used as a column
// is declared here.
Q_DECLARE_METATYPE(OptInt)
using OptRef = std::optional<PRLineRef>;
Q_DECLARE_METATYPE(OptRef)
using OptTarget = std::optional<PRCommentTarget>;
Q_DECLARE_METATYPE(OptTarget)

// The rules of line comments: which row a pointer is over, which lines are highlighted, and the
// range a gesture opens.
class PRReviewLinesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hitTest_data();
    void hitTest();
    void selection_data();
    void selection();
    void gestureRange_data();
    void gestureRange();
};

void PRReviewLinesTest::hitTest_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("side");
    QTest::addColumn<OptInt>("line");
    // Rows 20 high from y 100; a gap at 160..179; a second file and the other side alongside.
    const OptInt none;
    // Row 15's frame starts at y 100 and is 20 high, so y 110 lies inside it.
    QTest::newRow("inside a row") << 110 << "src/a.c" << "RIGHT" << OptInt(15);
    QTest::newRow("top edge counts") << 100 << "src/a.c" << "RIGHT" << OptInt(15);
    // A frame counts from its top through top + height, so y 120 touches both row 15 and row 16,
    // and the row expecting -1 accepts either.
    QTest::newRow("shared edge: either row") << 120 << "src/a.c" << "RIGHT" << OptInt(-1);
    // Row 17 spans 140 to 160, so its lower edge at 160 still hits it.
    QTest::newRow("bottom edge of the last row") << 160 << "src/a.c" << "RIGHT" << OptInt(17);
    // Nothing is laid out between row 17, ending at 160, and row 30, starting at 180.
    QTest::newRow("gap between rows") << 170 << "src/a.c" << "RIGHT" << none;
    QTest::newRow("the other side's row") << 100 << "src/a.c" << "LEFT" << OptInt(9);
    // The frame at y 300 belongs to "src/a.c.h", so neither "src/a.c" nor "src/a" may match it by
    // prefix.
    QTest::newRow("another file at that height") << 300 << "src/a.c" << "RIGHT" << none;
    QTest::newRow("a path that merely begins like another") << 300 << "src/a" << "RIGHT" << none;
    // The only frame at y 400 has "x" as its line part, which gives no line.
    QTest::newRow("unreadable line number") << 400 << "bad" << "RIGHT" << none;
    QTest::newRow("above everything") << 0 << "src/a.c" << "RIGHT" << none;
}

void PRReviewLinesTest::hitTest()
{
    QFETCH(int, y);
    QFETCH(QString, path);
    QFETCH(QString, side);
    QFETCH(OptInt, line);
    const Frames frames{
        {"src/a.c|RIGHT|15", QRect(0, 100, 500, 20)}, {"src/a.c|RIGHT|16", QRect(0, 120, 500, 20)},
        {"src/a.c|RIGHT|17", QRect(0, 140, 500, 20)}, {"src/a.c|RIGHT|30", QRect(0, 180, 500, 20)},
        {"src/a.c|LEFT|9", QRect(500, 100, 500, 20)}, {"src/a.c.h|RIGHT|3", QRect(0, 300, 500, 20)},
        {"bad|RIGHT|x", QRect(0, 400, 500, 20)},
    };
    const OptInt got = PRReviewLines::lineAt(frames, y, path, side);
    // -1 is not a line in any frame; here it marks the shared-edge row, where either neighbour is
    // a correct answer.
    if (line == OptInt(-1))
        QVERIFY(got == 15 || got == 16);
    else
        QCOMPARE(got, line);
}

void PRReviewLinesTest::selection_data()
{
    QTest::addColumn<OptRef>("anchor");
    QTest::addColumn<OptInt>("dragOver");
    QTest::addColumn<OptTarget>("composing");
    QTest::addColumn<QString>("path");
    QTest::addColumn<OptInt>("line");
    QTest::addColumn<QString>("side");
    QTest::addColumn<bool>("selected");
    const PRLineRef anchor{"a.c", 20, "RIGHT"};
    const PRCommentTarget composer{"a.c", 3, 5, "RIGHT"};
    const PRCommentTarget composerElsewhere{"b.c", 3, 5, "RIGHT"};
    // Without a line, as on a row that has no number on this side, nothing is highlighted.
    QTest::newRow("no line") << OptRef(anchor) << OptInt(15) << OptTarget() << "a.c" << OptInt() << "RIGHT" << false;
    QTest::newRow("drag upwards, inside") << OptRef(anchor) << OptInt(15) << OptTarget() << "a.c" << OptInt(17)
                                          << "RIGHT" << true;
    QTest::newRow("drag, first line") << OptRef(anchor) << OptInt(15) << OptTarget() << "a.c" << OptInt(15) << "RIGHT"
                                      << true;
    QTest::newRow("drag, past the end") << OptRef(anchor) << OptInt(15) << OptTarget() << "a.c" << OptInt(21)
                                        << "RIGHT" << false;
    QTest::newRow("drag, other side") << OptRef(anchor) << OptInt(15) << OptTarget() << "a.c" << OptInt(17) << "LEFT"
                                      << false;
    QTest::newRow("drag, other file") << OptRef(anchor) << OptInt(15) << OptTarget() << "b.c" << OptInt(17)
                                      << "RIGHT" << false;
    // While a drag is under way in a.c, the a.c composer's range 3..5 is not highlighted.
    QTest::newRow("a drag hides the composer of its file") << OptRef(anchor) << OptInt(15) << OptTarget(composer)
                                                           << "a.c" << OptInt(4) << "RIGHT" << false;
    QTest::newRow("a drag leaves another file's composer") << OptRef(anchor) << OptInt(15)
                                                           << OptTarget(composerElsewhere) << "b.c" << OptInt(4)
                                                           << "RIGHT" << true;
    // An anchor alone, with no line under the drag, forms no range, so the composer's lines show
    // instead.
    QTest::newRow("anchor without a drag line: composer") << OptRef(anchor) << OptInt() << OptTarget(composer) << "a.c"
                                                          << OptInt(4) << "RIGHT" << true;
    QTest::newRow("composer, last line") << OptRef() << OptInt() << OptTarget(composer) << "a.c" << OptInt(5)
                                         << "RIGHT" << true;
    QTest::newRow("composer, after it") << OptRef() << OptInt() << OptTarget(composer) << "a.c" << OptInt(6) << "RIGHT"
                                        << false;
    QTest::newRow("nothing going on") << OptRef() << OptInt() << OptTarget() << "a.c" << OptInt(6) << "RIGHT" << false;
}

void PRReviewLinesTest::selection()
{
    QFETCH(OptRef, anchor);
    QFETCH(OptInt, dragOver);
    QFETCH(OptTarget, composing);
    QFETCH(QString, path);
    QFETCH(OptInt, line);
    QFETCH(QString, side);
    QFETCH(bool, selected);
    QCOMPARE(PRReviewLines::isSelected(anchor, dragOver, composing, path, line, side), selected);
}

void PRReviewLinesTest::gestureRange_data()
{
    QTest::addColumn<int>("anchorLine");
    QTest::addColumn<OptInt>("released");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("header");
    // A press and release on the same line gives a one-line range, and its header is empty.
    QTest::newRow("click") << 7 << OptInt(7) << 7 << 7 << "";
    // Releasing over no line falls back to the anchor line alone.
    QTest::newRow("released over nothing") << 7 << OptInt() << 7 << 7 << "";
    // The ends are ordered whichever way the drag went, and the header joins them with an en dash.
    QTest::newRow("drag up") << 20 << OptInt(15) << 15 << 20 << "Commenting on lines 15\u201320";
    QTest::newRow("drag down") << 15 << OptInt(20) << 15 << 20 << "Commenting on lines 15\u201320";
}

void PRReviewLinesTest::gestureRange()
{
    QFETCH(int, anchorLine);
    QFETCH(OptInt, released);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, header);
    // The side and path of the press carry into the target unchanged; only the line numbers
    // change.
    const PRCommentTarget target = PRReviewLines::targetFor({"a.c", anchorLine, "LEFT"}, released);
    QCOMPARE(target, (PRCommentTarget{"a.c", start, end, "LEFT"}));
    QCOMPARE(PRReviewLines::rangeHeader(target), header);
}

CORVANE_TEST_MAIN(PRReviewLinesTest)
#include "PRReviewLinesTest.moc"
