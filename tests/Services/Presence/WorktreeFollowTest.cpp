/*
 * Table-driven tests for WorktreeFollow. addedWorktreePath extracts the path argument from a git
 * worktree add command, skipping options and their values. decide picks set, keep or clear from
 * the launch top, the cwd top, the added worktree top, the live folder and whether it exists. An
 * empty string in the tables stands for an absent optional.
 */
#include <QTest>

#include "Services/Presence/WorktreeFollow.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using WorktreeFollow::Decision;

class WorktreeFollowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addedPath_data();
    void addedPath();
    void decide_data();
    void decide();
};

void WorktreeFollowTest::addedPath_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected"); // empty: none
    QTest::newRow("plain") << "git worktree add ../wt" << "../wt";
    // -b consumes "topic", the path is the first positional argument, and the trailing "main" is
    // ignored.
    QTest::newRow("branch option") << "git worktree add -b topic ../wt main" << "../wt";
    QTest::newRow("reason option") << "git worktree add --reason x ../wt" << "../wt";
    // After "--" the next word is the path, even though it starts with a dash.
    QTest::newRow("end of options") << "git worktree add -- -odd" << "-odd";
    // The command may follow other shell commands, and the quotes around a path with a space are
    // removed.
    QTest::newRow("quoted") << "cd r && git worktree add \"../my wt\"" << "../my wt";
    // --detach takes no value, so the next word is the path.
    QTest::newRow("other flag") << "git worktree add --detach ../wt" << "../wt";
    // With "topic" taken by -b, no positional argument is left.
    QTest::newRow("no path") << "git worktree add -b topic" << "";
    QTest::newRow("no worktree add") << "git worktree list" << "";
}

void WorktreeFollowTest::addedPath()
{
    QFETCH(QString, command);
    QFETCH(QString, expected);
    QCOMPARE(WorktreeFollow::addedWorktreePath(command).value_or(QString()), expected);
}

void WorktreeFollowTest::decide_data()
{
    QTest::addColumn<QString>("launchTop");
    QTest::addColumn<QString>("cwdTop");
    QTest::addColumn<QString>("addedTop");
    QTest::addColumn<QString>("live");
    QTest::addColumn<bool>("liveExists");
    QTest::addColumn<Decision>("expected");
    // The cwd top differs from the launch top, so the cwd top is followed.
    QTest::newRow("into a worktree") << "/r" << "/wt" << "" << "" << false << Decision::set("/wt");
    QTest::newRow("no launch folder") << "" << "/r" << "" << "" << false << Decision::set("/r");
    QTest::newRow("added worktree") << "/r" << "/r" << "/wt" << "" << false << Decision::set("/wt");
    // An added worktree equal to the launch top leaves an existing live folder as it is.
    QTest::newRow("added is the launch top") << "/r" << "/r" << "/r" << "/wt" << true << Decision::keep();
    // No new target and a live folder that no longer exists clear the follow.
    QTest::newRow("live folder gone") << "/r" << "/r" << "" << "/wt" << false << Decision::clear();
    QTest::newRow("outside any work tree") << "/r" << "" << "" << "" << false << Decision::clear();
}

void WorktreeFollowTest::decide()
{
    QFETCH(QString, launchTop);
    QFETCH(QString, cwdTop);
    QFETCH(QString, addedTop);
    QFETCH(QString, live);
    QFETCH(bool, liveExists);
    QFETCH(Decision, expected);
    // Maps the empty strings in the table to std::nullopt.
    const auto optional = [](const QString &text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    QCOMPARE(WorktreeFollow::decide(optional(launchTop), optional(cwdTop), optional(addedTop), optional(live),
                                    liveExists),
             expected);
}

CORVANE_TEST_MAIN(WorktreeFollowTest)
#include "WorktreeFollowTest.moc"
