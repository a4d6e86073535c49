/*
 * Checks the Git value types: the one-letter codes of GitFileStatusType in both directions, the
 * staged, conflicted and unstaged flags a status derives from its two columns, per-record ids,
 * branch and ref ids and equality, and turning a graph commit into a log entry.
 */
#include <QApplication>
#include <QTest>

#include "Models/GitModels.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class GitModelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void statusTypeRoundTrip();
    void statusTypeRejectsOtherText_data();
    void statusTypeRejectsOtherText();
    void statusFlags_data();
    void statusFlags();
    void statusIdentityIsFreshPerRecord();
    void branchIdentityAndEquality();
    void refIdentity();
    void graphCommitAsLog();
};

void GitModelsTest::statusTypeRoundTrip()
{
    const QList<GitFileStatusType> all{GitFileStatusType::modified, GitFileStatusType::added,
                                       GitFileStatusType::deleted,  GitFileStatusType::renamed,
                                       GitFileStatusType::copied,   GitFileStatusType::untracked,
                                       GitFileStatusType::ignored,  GitFileStatusType::unmerged};
    QStringList letters;
    for (GitFileStatusType type : all) {
        letters << gitFileStatusTypeRawValue(type);
        QCOMPARE(gitFileStatusTypeFromRawValue(letters.last()), type);
    }
    // Joining the letters pins the whole mapping in one comparison, in the order of the list
    // above.
    QCOMPARE(letters.join(QString()), QStringLiteral("MADRC?!U"));
}

// Parsing takes exactly one known upper-case letter; a space, an unknown letter, empty text, two
// letters or lower case all give nullopt.
void GitModelsTest::statusTypeRejectsOtherText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("space") << QStringLiteral(" ");
    QTest::newRow("type change") << QStringLiteral("T");
    QTest::newRow("empty") << QString();
    QTest::newRow("two letters") << QStringLiteral("MM");
    QTest::newRow("lower case") << QStringLiteral("m");
}

void GitModelsTest::statusTypeRejectsOtherText()
{
    QFETCH(QString, text);
    QVERIFY(!gitFileStatusTypeFromRawValue(text).has_value());
}

void GitModelsTest::statusFlags_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<bool>("staged");
    QTest::addColumn<bool>("conflicted");
    QTest::addColumn<bool>("unstaged");
    // AA is staged and unstaged but not conflicted, DU is all three, and UU is conflicted without
    // being staged.
    QTest::newRow("AA both added") << QStringLiteral("AA") << true << false << true;
    QTest::newRow("DU") << QStringLiteral("DU") << true << true << true;
    QTest::newRow("UU") << QStringLiteral("UU") << false << true << true;
    QTest::newRow("untracked") << QStringLiteral("??") << false << false << true;
    // T is not a known code, so the index column stays unset and no flag is raised.
    QTest::newRow("type change in index") << QStringLiteral("T ") << false << false << false;
    QTest::newRow("staged only") << QStringLiteral("M ") << true << false << false;
    QTest::newRow("worktree only") << QStringLiteral(" M") << false << false << true;
}

void GitModelsTest::statusFlags()
{
    QFETCH(QString, columns);
    QFETCH(bool, staged);
    QFETCH(bool, conflicted);
    QFETCH(bool, unstaged);
    GitFileStatus status;
    status.path = QStringLiteral("a.txt");
    // The first character is the index column and the second is the working-tree column.
    status.indexStatus = gitFileStatusTypeFromRawValue(columns.left(1));
    status.workingStatus = gitFileStatusTypeFromRawValue(columns.mid(1, 1));
    QCOMPARE(status.isStaged(), staged);
    QCOMPARE(status.isConflicted(), conflicted);
    QCOMPARE(status.hasUnstagedChanges(), unstaged);
}

void GitModelsTest::statusIdentityIsFreshPerRecord()
{
    GitFileStatus a;
    GitFileStatus b;
    a.path = b.path = QStringLiteral("same.txt");
    // Equal paths still give different non-null ids, so the id does not depend only on the path.
    QVERIFY(a.id != b.id);
    QVERIFY(!a.id.isNull());
}

void GitModelsTest::branchIdentityAndEquality()
{
    GitBranch local;
    local.name = QStringLiteral("main");
    GitBranch remote;
    remote.name = QStringLiteral("origin/main");
    remote.isRemote = true;
    remote.hasUpstream = true;
    QCOMPARE(local.id(), QStringLiteral("local:main"));
    QCOMPARE(remote.id(), QStringLiteral("remote:origin/main"));
    // The local branch has no upstream and is unpublished; the remote one has one and is not.
    QVERIFY(local.isUnpublished());
    QVERIFY(!remote.isUnpublished());

    GitBranch ahead = local;
    ahead.ahead = 1;
    QVERIFY(ahead != local);

    // Dates compare as instants: 4600 seconds at offset +3600, moved back 3600 seconds, is the
    // same instant as 1000 seconds UTC, so the two branches are equal.
    GitBranch dated = local;
    dated.lastCommitDate = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    QVERIFY(dated != local);
    GitBranch sameInstant = local;
    sameInstant.lastCommitDate = QDateTime::fromSecsSinceEpoch(1000 + 3600, Qt::OffsetFromUTC, 3600);
    sameInstant.lastCommitDate = sameInstant.lastCommitDate->addSecs(-3600);
    QCOMPARE(sameInstant, dated);
}

void GitModelsTest::refIdentity()
{
    // Ids join kind and name with |, so a tag and a local branch both named beta differ, and the
    // set keeps two entries after the duplicate tag.
    const GitRef tag{QStringLiteral("beta"), GitRef::Kind::tag};
    const GitRef branch{QStringLiteral("beta"), GitRef::Kind::localBranch};
    QCOMPARE(tag.id(), QStringLiteral("tag|beta"));
    QCOMPARE(branch.id(), QStringLiteral("localBranch|beta"));
    QCOMPARE((GitRef{QStringLiteral("origin/main"), GitRef::Kind::remoteBranch}.id()),
             QStringLiteral("remoteBranch|origin/main"));
    QCOMPARE((GitRef{QStringLiteral("HEAD"), GitRef::Kind::head}.id()), QStringLiteral("head|HEAD"));
    QVERIFY(tag != branch);
    QSet<GitRef> set{tag, branch, tag};
    QCOMPARE(set.size(), 2);
}

void GitModelsTest::graphCommitAsLog()
{
    GitGraphCommit commit;
    commit.id = QStringLiteral("0123456789abcdef");
    commit.shortHash = QStringLiteral("0123456");
    commit.message = QStringLiteral("subject");
    commit.author = QStringLiteral("A");
    commit.email = QStringLiteral("a@example.com");
    commit.date = QDateTime::fromSecsSinceEpoch(5, Qt::UTC);
    commit.parents = {QStringLiteral("p")};
    // The log carries the six shared fields; parents has no counterpart in it.
    const GitCommitLog log = commit.asLog();
    QCOMPARE(log, (GitCommitLog{commit.id, commit.shortHash, commit.message, commit.author, commit.email,
                                commit.date}));
}

CORVANE_TEST_MAIN(GitModelsTest)
#include "GitModelsTest.moc"
