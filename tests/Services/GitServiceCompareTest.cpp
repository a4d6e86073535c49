/*
 * Tests how GitService compares two revisions, or a revision against the working tree. It covers
 * the byte parsers parseNameStatus and parseNumstat on hand-made NUL-separated output, and the
 * branch and working-tree queries on a fixture repository. describe() turns a file list into
 * sorted "path|status" strings and a per-path count hash into sorted "path|additions|deletions"
 * strings, so comparisons do not depend on order. CompareFixture gives topic a rename, a delete,
 * an edit and an addition, then moves main forward. comparisonRevision is checked as a token that
 * changes with the checked-out working tree and with branch moves.
 */
#include <QApplication>
#include <QFile>
#include <QTest>

#include "Services/GitService.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {
// Only the working side is printed. An entry with an index status gets "|index?" added, so it
// cannot match any expected string.
QStringList describe(const QList<GitFileStatus> &files)
{
    QStringList out;
    for (const auto &f : files) {
        // Comparisons have no index side.
        out << f.path + QLatin1Char('|') +
                   (f.workingStatus ? gitFileStatusTypeRawValue(*f.workingStatus) : QString()) +
                   (f.indexStatus ? QStringLiteral("|index?") : QString());
    }
    // Sorting makes the check independent of the order the parser returns entries in.
    out.sort();
    return out;
}

// QHash iteration order is unspecified, so the strings are sorted before comparing.
QStringList describe(const QHash<QString, GitLineCounts> &stats)
{
    QStringList out;
    for (auto it = stats.begin(); it != stats.end(); ++it)
        out << QStringLiteral("%1|%2|%3").arg(it.key()).arg(it->additions).arg(it->deletions);
    out.sort();
    return out;
}

// main with a base commit, and a topic branch that renames, adds, deletes and edits files.
struct CompareFixture
{
    TempGitRepo repo;
    // The file names cover a space, a leading dash that looks like an option ("-n"), and a name
    // built with fromUtf8. The new binary file has no line counts.
    CompareFixture()
    {
        // old.c is moved without any edit so that the comparison reports it as a rename,
        // "new.c|R", with 0 and 0 counts.
        repo.commitFiles({{QStringLiteral("old.c"), "int a;\nint b;\nint c;\nint d;\n"},
                          {QStringLiteral("gone.txt"), "bye\n"},
                          {QStringLiteral("edit me.txt"), "1\n2\n"},
                          {QStringLiteral("-n"), "dash\n"}},
                         QStringLiteral("base"));
        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"),
                  QStringLiteral("topic")});
        repo.git({QStringLiteral("mv"), QStringLiteral("old.c"), QStringLiteral("new.c")});
        repo.git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("gone.txt")});
        repo.commitFiles({{QStringLiteral("edit me.txt"), "1\ntwo\n3\n"},
                          {QString::fromUtf8("n\xc3\xa9w.bin"), QByteArray("\0\1\2", 3)}},
                         QStringLiteral("topic work"));
        // main moves on too; the three-dot comparison ignores that.
        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
        // "main only.txt" is never expected in any result, which shows the comparisons measure
        // from the merge base and not from main's tip.
        repo.commitFiles({{QStringLiteral("main only.txt"), "m\n"}}, QStringLiteral("main work"));
        // The fixture ends on topic, and the working-tree tests treat topic's checkout as the
        // working tree.
        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("topic")});
    }
};
} // namespace

class GitServiceCompareTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseNameStatus_data();
    void parseNameStatus();
    void parseNumstat_data();
    void parseNumstat();
    void branchComparison();
    void workingTreeComparison();
    void unrelatedOrMissingBase();
    void comparisonRevision();
};

void GitServiceCompareTest::parseNameStatus_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("expected");
    // The byte counts are given explicitly because the literals contain NULs. A rename carries a
    // score and two paths, and only the new path is kept, with letter R.
    QTest::newRow("rename with score")
        << QByteArray("R100\0old.c\0new.c\0", 17) << QStringList{QStringLiteral("new.c|R")};
    // A type change "T" is reported as M. Sorting puts "a b" before "link".
    QTest::newRow("type change counts as modified")
        << QByteArray("T\0link\0M\0a b\0", 13)
        << QStringList{QStringLiteral("a b|M"), QStringLiteral("link|M")};
    // Copies take two paths and keep the destination b, while A and D take one path each. The
    // parser must therefore read two or three fields depending on the letter.
    QTest::newRow("copy, add, delete")
        << QByteArray("C075\0a\0b\0A\0c\0D\0d\0", 18)
        << QStringList{QStringLiteral("b|C"), QStringLiteral("c|A"), QStringLiteral("d|D")};
    QTest::newRow("empty") << QByteArray() << QStringList{};
}

void GitServiceCompareTest::parseNameStatus()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(GitService::parseNameStatus(output)), expected);
}

void GitServiceCompareTest::parseNumstat_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("expected");
    // Each numstat record is additions, a tab, deletions, a tab, then the path, ended by NUL.
    QTest::newRow("plain") << QByteArray("3\t1\tsrc/a.c\0", 12) << QStringList{QStringLiteral("src/a.c|3|1")};
    // Binary files show "-" for both counts, and these are read as 0 and 0.
    QTest::newRow("binary") << QByteArray("-\t-\timg.png\0", 12)
                            << QStringList{QStringLiteral("img.png|0|0")};
    // A rename leaves the path field empty and then gives the old and new paths as two more
    // NUL-ended fields. The new path is the key.
    QTest::newRow("rename gives the new path")
        << QByteArray("2\t0\t\0src/a/x.c\0src/b/x.c\0", 25) << QStringList{QStringLiteral("src/b/x.c|2|0")};
    // With NUL-separated output, " => " inside a name is just part of the name and is not split.
    QTest::newRow("arrow inside a name is content")
        << QByteArray("1\t1\told => new.txt\0", 19) << QStringList{QStringLiteral("old => new.txt|1|1")};
    // Repeating a path overwrites the earlier counts, so 1/1 becomes 5/6.
    QTest::newRow("later line wins") << QByteArray("1\t1\ta\0"
                                                   "5\t6\ta\0",
                                                   12)
                                     << QStringList{QStringLiteral("a|5|6")};
    // A record without a path field is dropped.
    QTest::newRow("short line skipped") << QByteArray("1\t2\0", 4) << QStringList{};
}

void GitServiceCompareTest::parseNumstat()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(GitService::parseNumstat(output)), expected);
}

void GitServiceCompareTest::branchComparison()
{
    CompareFixture f;
    const QString repo = f.repo.path();
    // topic's four changes are reported against main's merge base. Gone.txt is D, and the new file
    // is A.
    QCOMPARE(describe(GitService::branchChangedFiles(QStringLiteral("main"), QStringLiteral("topic"), repo)),
             (QStringList{QStringLiteral("edit me.txt|M"), QStringLiteral("gone.txt|D"),
                          QStringLiteral("new.c|R"), QString::fromUtf8("n\xc3\xa9w.bin|A")}));
    // edit me.txt changes from "1\n2\n" to "1\ntwo\n3\n": "two" and "3" are added and "2" is
    // removed, giving 2|1. gone.txt loses its one line. The rename and the binary file count 0|0.
    QCOMPARE(describe(GitService::branchDiffStat(QStringLiteral("main"), QStringLiteral("topic"), repo)),
             (QStringList{QStringLiteral("edit me.txt|2|1"), QStringLiteral("gone.txt|0|1"),
                          QStringLiteral("new.c|0|0"), QString::fromUtf8("n\xc3\xa9w.bin|0|0")}));
    const QString patch = GitService::branchFileDiff(QStringLiteral("main"), QStringLiteral("topic"),
                                                     QStringLiteral("edit me.txt"), repo);
    // QVERIFY2 prints the patch if the check fails.
    QVERIFY2(patch.contains(QStringLiteral("+two")), qPrintable(patch));
}

void GitServiceCompareTest::workingTreeComparison()
{
    CompareFixture f;
    const QString repo = f.repo.path();
    // Adding one line to "-n" gives the counts {1, 0}. untracked.txt is absent from the expected
    // list, so untracked files are not part of this comparison.
    f.repo.writeFile(QStringLiteral("-n"), "dash\nmore\n");
    f.repo.writeFile(QStringLiteral("untracked.txt"), "u\n");
    QCOMPARE(
        describe(GitService::workingTreeChangedFiles(QStringLiteral("main"), repo)),
        (QStringList{QStringLiteral("-n|M"), QStringLiteral("edit me.txt|M"), QStringLiteral("gone.txt|D"),
                     QStringLiteral("new.c|R"), QString::fromUtf8("n\xc3\xa9w.bin|A")}));
    QCOMPARE(GitService::workingTreeDiffStat(QStringLiteral("main"), repo).value(QStringLiteral("-n")),
             (GitLineCounts{1, 0}));
    // The path "-n" must be treated as a file, not an option, for the patch to contain "+more".
    const QString patch = GitService::workingTreeFileDiff(QStringLiteral("main"), QStringLiteral("-n"), repo);
    QVERIFY2(patch.contains(QStringLiteral("+more")), qPrintable(patch));
}

void GitServiceCompareTest::unrelatedOrMissingBase()
{
    CompareFixture f;
    const QString repo = f.repo.path();
    // lonely is an orphan branch with its own root commit, so it has no merge base with main. All
    // three working-tree queries return empty results, and so does an unknown base "nope".
    f.repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--orphan"),
                QStringLiteral("lonely")});
    f.repo.commitFiles({{QStringLiteral("l.txt"), "l\n"}}, QStringLiteral("unrelated root"));
    QVERIFY(GitService::workingTreeChangedFiles(QStringLiteral("main"), repo).isEmpty());
    QVERIFY(GitService::workingTreeDiffStat(QStringLiteral("main"), repo).isEmpty());
    QVERIFY(GitService::workingTreeFileDiff(QStringLiteral("main"), QStringLiteral("l.txt"), repo).isEmpty());
    QVERIFY(GitService::branchChangedFiles(QStringLiteral("nope"), QStringLiteral("topic"), repo).isEmpty());
    QVERIFY(GitService::workingTreeChangedFiles(QStringLiteral("nope"), repo).isEmpty());
}

void GitServiceCompareTest::comparisonRevision()
{
    CompareFixture f;
    const QString repo = f.repo.path();
    auto token = [&](const QString &head) {
        return GitService::comparisonRevision(QStringLiteral("main"), head, repo);
    };

    // Asking twice on an unchanged repository must give the same token.
    const QString clean = token(QStringLiteral("topic"));
    QVERIFY(!clean.isEmpty());
    QCOMPARE(token(QStringLiteral("topic")), clean);

    // A change in the working tree, then the same file saved again.
    f.repo.writeFile(QStringLiteral("edit me.txt"), "changed\n");
    const QString dirty = token(QStringLiteral("topic"));
    QVERIFY(dirty != clean);
    // The content is unchanged here and only the modification time moves forward 60 seconds. The
    // token must still change, so file times feed into it.
    QFile file(repo + QStringLiteral("/edit me.txt"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(token(QStringLiteral("topic")) != dirty);

    // A deleted file contributes its path with no time.
    QFile::remove(repo + QStringLiteral("/gone.txt"));
    QFile::remove(repo + QStringLiteral("/new.c"));
    // new.c is tracked on topic, so deleting it is a working-tree change. It appears as its path
    // with a zero time, "new.c:0.0".
    QVERIFY(token(QStringLiteral("topic")).contains(QStringLiteral("new.c:0.0")));

    // A head that is not checked out ignores the working tree; it moves when the branch does.
    const QString other = token(QStringLiteral("main"));
    f.repo.writeFile(QStringLiteral("edit me.txt"), "again\n");
    QCOMPARE(token(QStringLiteral("main")), other);
    f.repo.git(
        {QStringLiteral("branch"), QStringLiteral("-f"), QStringLiteral("main"), QStringLiteral("topic")});
    QVERIFY(token(QStringLiteral("main")) != other);
}

// The test class is declared in this .cpp, so its moc output is included after the main macro.
CORVANE_TEST_MAIN(GitServiceCompareTest)
#include "GitServiceCompareTest.moc"
