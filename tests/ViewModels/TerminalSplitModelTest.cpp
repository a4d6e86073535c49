/*
 * Tests a tree of terminal panes. The root is either a leaf or a split node with an axis and
 * ordered children, and the model tracks one active leaf. Splitting the focused pane along its
 * parent's axis adds a sibling after it, while splitting across that axis wraps the pane in a
 * nested split. Closing picks a new focus only when the focused pane goes, and closing the last
 * pane replaces it with a fresh one. Divider shares are stored per split id and per child count,
 * so a share set only applies while the split has that many children.
 */
#include <QSignalSpy>
#include <QTest>

#include "ViewModels/TerminalSplitModel.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class TerminalSplitModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsWithOneFocusedPane();
    void splittingTheOnlyPane();
    void splittingAlongAndAcross();
    void closingMovesFocusOnlyWhenNeeded();
    void closingTheLastPaneGivesAFreshOne();
    void focusAdjacentDoesNotWrap_data();
    void focusAdjacentDoesNotWrap();
    void restartRaisesTheTokenAndKeepsThePane();
    void dividerDrag_data();
    void dividerDrag();
    void storedSharesApplyOnlyToTheirCount();
};

void TerminalSplitModelTest::startsWithOneFocusedPane()
{
    // A new model has one leaf, which is both the root and the focused pane. It cannot be closed,
    // and its title is zsh.
    TerminalSplitModel model;
    QVERIFY(!model.root().isSplit());
    QCOMPARE(model.activeLeafID(), model.root().id);
    QVERIFY(!model.canClose());
    QCOMPARE(model.activeTitle(), QStringLiteral("zsh"));
}

void TerminalSplitModelTest::splittingTheOnlyPane()
{
    TerminalSplitModel model;
    const QUuid a = model.activeLeafID();
    QSignalSpy rootSpy(&model, &TerminalSplitModel::rootChanged);
    // Splitting the only leaf replaces the root with a new split node that has its own id. The old
    // leaf comes first and the new leaf second, the new leaf takes focus, and one rootChanged is
    // emitted.
    model.splitFocused(SplitAxis::horizontal);
    QCOMPARE(rootSpy.count(), 1);
    QVERIFY(model.root().isSplit());
    QCOMPARE(model.root().axis, SplitAxis::horizontal);
    QVERIFY(model.root().id != a);
    const QList<QUuid> leaves = model.root().leafIDs();
    QCOMPARE(leaves.size(), 2);
    QCOMPARE(leaves.first(), a);
    QCOMPARE(model.activeLeafID(), leaves.last());
    QVERIFY(model.canClose());
}

void TerminalSplitModelTest::splittingAlongAndAcross()
{
    TerminalSplitModel model;
    model.splitFocused(SplitAxis::horizontal);
    const QUuid splitId = model.root().id;
    // The focused leaf is already a child of a horizontal split, so splitting along the same axis
    // adds a third child to that split instead of nesting, and the root id stays the same.
    model.splitFocused(SplitAxis::horizontal);
    QCOMPARE(model.root().id, splitId);
    QCOMPARE(int(model.root().children.size()), 3);
    // The middle leaf is focused and split across the axis, so it is wrapped in a vertical split
    // at position 1, followed by the new leaf, which takes focus.
    model.focus(model.root().leafIDs().at(1));
    const QUuid b = model.activeLeafID();
    model.splitFocused(SplitAxis::vertical);
    QCOMPARE(model.root().id, splitId);
    const TerminalNode &nested = model.root().children.at(1);
    QVERIFY(nested.isSplit());
    QCOMPARE(nested.axis, SplitAxis::vertical);
    QCOMPARE(nested.leafIDs(), (QList<QUuid>{b, model.activeLeafID()}));
}

void TerminalSplitModelTest::closingMovesFocusOnlyWhenNeeded()
{
    TerminalSplitModel model;
    const QUuid a = model.activeLeafID();
    model.splitFocused(SplitAxis::horizontal);
    const QUuid b = model.activeLeafID();
    // Following the rules above, the tree is now [a, vertical [b, c]] with c focused.
    model.splitFocused(SplitAxis::vertical);
    const QUuid c = model.activeLeafID();

    model.close(b); // not focused: the focus stays on c
    QCOMPARE(model.activeLeafID(), c);
    QCOMPARE(model.root().leafIDs(), (QList<QUuid>{a, c}));

    // Two leaves remain, a and c, and c is focused, so after closing c only a is left and it takes
    // the focus.
    model.close(c); // focused: the first remaining pane takes it
    QCOMPARE(model.activeLeafID(), a);
    QVERIFY(!model.root().isSplit());

    const TerminalNode before = model.root();
    // An unknown id leaves both the tree and the focus exactly as they were.
    model.close(QUuid::createUuid()); // no such pane
    QCOMPARE(model.root(), before);
    QCOMPARE(model.activeLeafID(), a);
}

void TerminalSplitModelTest::closingTheLastPaneGivesAFreshOne()
{
    TerminalSplitModel model;
    const QUuid a = model.activeLeafID();
    // Closing the only pane produces a new leaf with a fresh id, which becomes root and focus, so
    // there is never an empty tree.
    model.close(a);
    QVERIFY(!model.root().isSplit());
    QVERIFY(model.root().id != a);
    QCOMPARE(model.activeLeafID(), model.root().id);
    QVERIFY(!model.canClose());
}

void TerminalSplitModelTest::focusAdjacentDoesNotWrap_data()
{
    // Each row is set up with three leaves. Stepping off either end leaves the focus where it is,
    // for example from index 2 with step +1.
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");
    QTest::newRow("first, back") << 0 << -1 << 0;
    QTest::newRow("first, next") << 0 << 1 << 1;
    QTest::newRow("last, next") << 2 << 1 << 2;
    QTest::newRow("middle, back") << 1 << -1 << 0;
}

void TerminalSplitModelTest::focusAdjacentDoesNotWrap()
{
    QFETCH(int, focused);
    QFETCH(int, step);
    QFETCH(int, expected);
    TerminalSplitModel model;
    model.splitFocused(SplitAxis::horizontal);
    model.splitFocused(SplitAxis::vertical);
    const QList<QUuid> leaves = model.root().leafIDs();
    model.focus(leaves.at(focused));
    QSignalSpy spy(&model, &TerminalSplitModel::activeLeafIDChanged);
    model.focusAdjacentLeaf(step);
    QCOMPARE(model.activeLeafID(), leaves.at(expected));
    // activeLeafIDChanged is emitted only when the focus actually moves.
    QCOMPARE(spy.count(), focused == expected ? 0 : 1);
}

void TerminalSplitModelTest::restartRaisesTheTokenAndKeepsThePane()
{
    TerminalSplitModel model;
    model.splitFocused(SplitAxis::horizontal);
    const QUuid b = model.activeLeafID();
    const TerminalNode tree = model.root();
    // Restarting raises a per-leaf counter that is read through value(), so a leaf never restarted
    // reads 0. The tree, the focus and the title are untouched.
    model.restart(b);
    QCOMPARE(model.restartTokens().value(b), 1);
    model.restart(b);
    QCOMPARE(model.restartTokens().value(b), 2);
    QCOMPARE(model.root(), tree);
    QCOMPARE(model.activeLeafID(), b);
    QCOMPARE(model.activeTitle(), QStringLiteral("zsh"));
}

void TerminalSplitModelTest::dividerDrag_data()
{
    // A fresh two-way split starts at 0.5/0.5. Dragging divider 0 by +0.1 gives 0.6/0.4, and by
    // -0.2 gives 0.3/0.7. A delta of 0.43 would leave 0.07, below 0.08, so the drag is ignored.
    // Divider indices outside 0 to count-2 are ignored too.
    QTest::addColumn<int>("divider");
    QTest::addColumn<double>("delta");
    QTest::addColumn<QList<double>>("expected");
    QTest::newRow("moves the boundary") << 0 << 0.1 << QList<double>{0.6, 0.4};
    QTest::newRow("back the other way") << 0 << -0.2 << QList<double>{0.3, 0.7};
    QTest::newRow("would leave less than 0.08") << 0 << 0.43 << QList<double>{0.5, 0.5};
    QTest::newRow("divider -1") << -1 << 0.1 << QList<double>{0.5, 0.5};
    QTest::newRow("divider past the end") << 1 << 0.1 << QList<double>{0.5, 0.5};
}

void TerminalSplitModelTest::dividerDrag()
{
    QFETCH(int, divider);
    QFETCH(double, delta);
    QFETCH(QList<double>, expected);
    TerminalSplitModel model;
    model.splitFocused(SplitAxis::horizontal);
    const QUuid split = model.root().id;
    // The arguments are the split id, the divider index, the delta, and the child count the shares
    // are stored under.
    model.adjustFraction(split, divider, delta, 2);
    const QList<double> shares = model.fractions(split, 2);
    QCOMPARE(shares.size(), expected.size());
    for (qsizetype i = 0; i < shares.size(); ++i)
        QVERIFY2(qAbs(shares[i] - expected[i]) < 1e-9, qPrintable(QString::number(shares[i])));
}

void TerminalSplitModelTest::storedSharesApplyOnlyToTheirCount()
{
    TerminalSplitModel model;
    model.splitFocused(SplitAxis::horizontal);
    model.splitFocused(SplitAxis::horizontal);
    const QUuid split = model.root().id;
    // Three children start at 1/3 each. Divider 0 moves 1/6 from child 1 to child 0, giving 1/3 +
    // 1/6 = 0.5 and 1/3 - 1/6 = 1/6. Then divider 1 moves 1/12 from child 2 to child 1, giving
    // 0.25 and 0.25.
    model.adjustFraction(split, 0, 1.0 / 6, 3); // [0.5, 1/6, 1/3]
    model.adjustFraction(split, 1, 1.0 / 12, 3); // [0.5, 0.25, 0.25]
    const QList<double> three = model.fractions(split, 3);
    QVERIFY(qAbs(three[0] - 0.5) < 1e-9 && qAbs(three[1] - 0.25) < 1e-9 && qAbs(three[2] - 0.25) < 1e-9);

    // Closing the focused third leaf leaves two children. The three-way shares do not apply to two
    // children, so this reads as an even split. Splitting back to three brings the stored
    // three-way shares back unchanged.
    model.close(model.activeLeafID());
    QCOMPARE(model.root().id, split);
    QCOMPARE(model.fractions(split, 2), (QList<double>{0.5, 0.5}));
    model.splitFocused(SplitAxis::horizontal);
    QCOMPARE(model.root().id, split);
    QCOMPARE(model.fractions(split, 3), three);
    // An unknown split id asked for zero children gives an empty list.
    QVERIFY(model.fractions(QUuid::createUuid(), 0).isEmpty());
}

CORVANE_TEST_MAIN(TerminalSplitModelTest)
#include "TerminalSplitModelTest.moc"
