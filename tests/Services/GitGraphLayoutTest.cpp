/*
 * Checks GitGraphLayoutBuilder::build on small histories written in a compact text form. graph
 * turns the text into GitGraphCommit values, build lays them out, and describe turns each row's
 * column and four lane lists into one string, so a whole layout is compared as a QStringList
 * together with the lane count. Each data row reads as column, child links, parent links, lanes
 * active above and lanes active below.
 */
#include <QApplication>
#include <QTest>

#include "Services/GitGraphLayout.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// "M:C,F F:E A:" — each commit's id, a colon, its parents separated by commas; newest first.
QList<GitGraphCommit> graph(const QString &history)
{
    QList<GitGraphCommit> commits;
    // Splitting on spaces with SkipEmptyParts turns an empty history into no commits at all.
    for (const QString &item : history.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        GitGraphCommit commit;
        commit.id = item.section(QLatin1Char(':'), 0, 0);
        // section(':', 1) is everything after the first colon; when it is empty the commit gets no
        // parents, so A: is a root.
        commit.parents = item.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        commits.append(commit);
    }
    return commits;
}

QString lanes(const QList<int> &list)
{
    // An empty lane list becomes a dash, so every row keeps five space-separated fields.
    if (list.isEmpty())
        return QStringLiteral("-");
    QStringList out;
    for (int lane : list)
        out << QString::number(lane);
    return out.join(QLatin1Char(','));
}

// "col child parent above below", lists as "0,1" or "-".
QStringList describe(const CommitGraphLayout &layout)
{
    QStringList out;
    for (const auto &row : layout.rows)
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(QString::number(row.col), lanes(row.childLinks), lanes(row.parentLinks),
                        lanes(row.aboveActive), lanes(row.belowActive));
    return out;
}

} // namespace

class GitGraphLayoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layout_data();
    void layout();
};

void GitGraphLayoutTest::layout_data()
{
    QTest::addColumn<QString>("commits");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("laneCount");

    // Even with no commits the lane count is 1.
    QTest::newRow("empty") << QString() << QStringList() << 1;
    QTest::newRow("single root") << QStringLiteral("A:") << QStringList{"0 - - - -"} << 1;
    QTest::newRow("straight line") << QStringLiteral("C:B B:A A:")
                                   << QStringList{"0 - 0 - 0", "0 0 0 0 0", "0 0 - 0 -"} << 1;
    // M links to lanes 0 and 1 and F takes lane 1. E's parent link goes to lane 0 because B
    // already waits there, so only lane 0 is active below E.
    QTest::newRow("merge and bend (worked example)")
        << QStringLiteral("M:C,F F:E C:B E:B B:A A:")
        << QStringList{"0 - 0,1 - 0,1", "1 1 1 0,1 0,1", "0 0 0 0,1 0,1",
                       "1 1 0 0,1 0",   "0 0 0 0 0",     "0 0 - 0 -"}
        << 2;
    // Neither parent has a lane yet, so M opens lanes 0 and 1, and each root then closes its own
    // lane.
    QTest::newRow("merge of two new parents opens two lanes")
        << QStringLiteral("M:A,B A: B:") << QStringList{"0 - 0,1 - 0,1", "0 0 - 0,1 1", "1 1 - 1 -"} << 2;
    QTest::newRow("octopus merge") << QStringLiteral("O:A,B,C A:R B:R C:R R:")
                                   << QStringList{"0 - 0,1,2 - 0,1,2", "0 0 0 0,1,2 0,1,2", "1 1 0 0,1,2 0,2",
                                                  "2 2 0 0,2 0", "0 0 - 0 -"}
                                   << 3;
    // Two tips meeting in B: the second tip's line bends into the lane already waiting for
    // B at its own row, so B has one incoming lane and the second lane is free right away.
    QTest::newRow("two tips meet") << QStringLiteral("X:B Y:B B:")
                                   << QStringList{"0 - 0 - 0", "1 - 0 0 0", "0 0 - 0 -"} << 2;
    QTest::newRow("freed lane is reused by a later tip")
        << QStringLiteral("X:A Y:A Z:A A:") << QStringList{"0 - 0 - 0", "1 - 0 0 0", "1 - 0 0 0", "0 0 - 0 -"}
        << 2;
    QTest::newRow("second parent takes the merge's own lane after its first parent bent")
        << QStringLiteral("X:P Y:P,Q P: Q:")
        << QStringList{"0 - 0 - 0", "1 - 0,1 0 0,1", "0 0 - 0,1 1", "1 1 - 1 -"} << 2;
    QTest::newRow("branch ends at a root while main continues")
        << QStringLiteral("M:A,S S: A:") << QStringList{"0 - 0,1 - 0,1", "1 1 - 0,1 0", "0 0 - 0 -"} << 2;
    // Q never appears as a row, so lane 1 is still active below the last row.
    QTest::newRow("parent outside the list keeps its lane to the bottom")
        << QStringLiteral("C:B B:A,Q A:") << QStringList{"0 - 0 - 0", "0 0 0,1 0 0,1", "0 0 - 0,1 1"} << 2;
    // A duplicated parent gives one parent link and one lane.
    QTest::newRow("repeated parent is linked once")
        << QStringLiteral("M:A,A A:") << QStringList{"0 - 0 - 0", "0 0 - 0 -"} << 1;
}

void GitGraphLayoutTest::layout()
{
    QFETCH(QString, commits);
    QFETCH(QStringList, rows);
    QFETCH(int, laneCount);
    const CommitGraphLayout layout = GitGraphLayoutBuilder::build(graph(commits));
    QCOMPARE(describe(layout), rows);
    QCOMPARE(layout.laneCount, laneCount);
}

CORVANE_TEST_MAIN(GitGraphLayoutTest)
#include "GitGraphLayoutTest.moc"
