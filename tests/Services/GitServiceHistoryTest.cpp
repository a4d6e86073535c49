/*
 * Tests GitService's history queries in two layers. Data-driven rows feed hand-built git output to
 * the static parsers parseCommitLog, parseDecorations and parseBlame. The other tests build real
 * repositories with TempGitRepo and check log, branchLog, fileLog, commitGraph, fileBlame,
 * commitChangedFiles, commitDiff and commitFileDiff against commits whose hashes they keep. The
 * helpers in the anonymous namespace flatten results into strings so that one QCOMPARE checks a
 * whole listing. commitAt pins commit dates through environment variables, which makes
 * date-ordered graphs deterministic.
 */
#include <QApplication>
#include <QDateTime>
#include <QTest>

#include "Services/GitService.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using test::TempGitRepo;

namespace {

// The commit-log text these rows imitate separates a record's fields with NUL characters, so
// fields() joins with this.
const QChar kNul(u'\0');

QString fields(const QStringList &list)
{
    return list.join(kNul);
}

// GitCommitLog and GitGraphCommit are separate types that both carry a message, so each gets its
// own overload.
QStringList messages(const QList<GitCommitLog> &commits)
{
    QStringList out;
    for (const auto &c : commits)
        out << c.message;
    return out;
}

QStringList messages(const QList<GitGraphCommit> &commits)
{
    QStringList out;
    for (const auto &c : commits)
        out << c.message;
    return out;
}

// Each ref's id() appears in the expected strings as "kind|name", for example "head|main", so a
// whole ref list compares as one line.
QString describeRefs(const QList<GitRef> &refs)
{
    QStringList out;
    for (const auto &ref : refs)
        out << ref.id();
    return out.join(QLatin1Char(' '));
}

// Yields "status path" entries such as "A a.txt". The path is appended verbatim, so spaces and
// non-ASCII names stay visible in the comparison.
QStringList describeFiles(const QList<GitService::ChangedFile> &files)
{
    QStringList out;
    for (const auto &[status, path] : files)
        out << status + QLatin1Char(' ') + path;
    return out;
}

// Commits with a fixed author date, so date-ordered listings are predictable.
QString commitAt(const TempGitRepo &repo, const QList<QPair<QString, QByteArray>> &files,
                 const QString &message, qint64 epoch)
{
    // Epoch seconds plus a UTC offset, for example "1700000000 +0000". Both author and committer
    // date are set so each date field the listings might sort on is fixed.
    const QByteArray date = QByteArray::number(epoch) + " +0000";
    qputenv("GIT_AUTHOR_DATE", date);
    qputenv("GIT_COMMITTER_DATE", date);
    const QString hash = repo.commitFiles(files, message);
    // Unset straight after the commit; otherwise every later commit in this process would inherit
    // the same pinned date.
    qunsetenv("GIT_AUTHOR_DATE");
    qunsetenv("GIT_COMMITTER_DATE");
    return hash;
}

} // namespace

// Each private slot runs as a test. QTest calls a slot's _data twin first and then runs the slot
// once per row.
class GitServiceHistoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseCommitLog_data();
    void parseCommitLog();
    void parseDecorations_data();
    void parseDecorations();
    void parseBlame_data();
    void parseBlame();

    void logListsNewestFirst();
    void branchLogChoosesBase();
    void branchLogWithoutAnyBase();
    void fileLogFollowsRenames();
    void graphHasParentsAndRefs();
    void rangedGraphStopsAtMergeBase();
    void rangedGraphOfUnrelatedHistories();
    void blameOfRealFile();
    void changedFilesIncludeRootCommit();
    void commitDiffs();
    void failuresPassOrSwallow();
};

void GitServiceHistoryTest::parseCommitLog_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("subjects");
    QTest::addColumn<bool>("dateParsed");

    // Six fields: full hash, short hash, subject, author, email and ISO date. The +02:00 offset is
    // checked later as the same instant as 08:20:30Z.
    const QString full = fields({"a1b2c3d4e5f60718293a4b5c6d7e8f9012345678", "a1b2c3d", "Fix it", "Ann",
                                 "ann@x.org", "2024-05-01T10:20:30+02:00"});
    QTest::newRow("one commit") << full + QLatin1Char('\n') << QStringList{"Fix it"} << true;
    QTest::newRow("empty lines skipped")
        << QStringLiteral("\n\n") + full + QStringLiteral("\n\n") << QStringList{"Fix it"} << true;
    // A five-field record comes first and must be dropped without losing the complete record after
    // it.
    QTest::newRow("too few fields skipped")
        << fields({"a", "b", "c", "d", "e"}) + QLatin1Char('\n') + full << QStringList{"Fix it"} << true;
    QTest::newRow("extra fields ignored")
        << full + kNul + QStringLiteral("more") << QStringList{"Fix it"} << true;
    // "yesterday" is not an ISO date, so the row expects a fallback to the current time instead of
    // a dropped record.
    QTest::newRow("bad date becomes now")
        << fields({"h", "s", "Odd date", "a", "e", "yesterday"}) << QStringList{"Odd date"} << false;
    QTest::newRow("UTF-8 fields") << fields({"h", "s", "Grüße ✓", "Zoë", "z@x", "2024-05-01T10:20:30Z"})
                                  << QStringList{"Grüße ✓"} << true;
    // An empty subject still yields an entry, so a record is not rejected merely because one field
    // is empty.
    QTest::newRow("empty subject kept")
        << fields({"h", "s", "", "a", "e", "2024-05-01T10:20:30Z"}) << QStringList{""} << true;
}

void GitServiceHistoryTest::parseCommitLog()
{
    QFETCH(QString, output);
    QFETCH(QStringList, subjects);
    QFETCH(bool, dateParsed);
    // Captured before parsing so the fallback time can be bounded from both sides.
    const QDateTime before = QDateTime::currentDateTime();
    const auto commits = GitService::parseCommitLog(output.toUtf8());
    QCOMPARE(messages(commits), subjects);
    const GitCommitLog &c = commits.last();
    if (dateParsed) {
        // Every parseable date in the rows has 30 seconds, and offsets are whole minutes. Checking
        // seconds mod 60 therefore confirms parsing whatever the machine's time zone.
        QCOMPARE(c.date.toSecsSinceEpoch() % 60, 30);
    } else {
        // One second of slack on each side allows for clock granularity between the two readings.
        QVERIFY(c.date >= before.addSecs(-1));
        QVERIFY(c.date <= QDateTime::currentDateTime().addSecs(1));
    }
    // Only the complete sample record has a 40-character id, so the field-by-field checks run just
    // for rows whose last record is that one.
    if (c.id.size() == 40) {
        QCOMPARE(c.shortHash, QStringLiteral("a1b2c3d"));
        QCOMPARE(c.author, QStringLiteral("Ann"));
        QCOMPARE(c.email, QStringLiteral("ann@x.org"));
        // QDateTime equality compares instants, so 10:20:30+02:00 equals 08:20:30Z.
        QCOMPARE(c.date, QDateTime::fromString(QStringLiteral("2024-05-01T08:20:30Z"), Qt::ISODate));
    }
}

void GitServiceHistoryTest::parseDecorations_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("refs");
    // "HEAD -> main" becomes a head ref named main, and the output keeps the input's order.
    QTest::newRow("head, remote, tag in order")
        << QStringLiteral("HEAD -> main, origin/main, tag: release-1")
        << QStringLiteral("head|main remoteBranch|origin/main tag|release-1");
    // A bare "HEAD" (detached) keeps HEAD as its name.
    QTest::newRow("detached head") << QStringLiteral("HEAD, feature")
                                   << QStringLiteral("head|HEAD localBranch|feature");
    // A name equal to a known remote counts as a remote branch even without a slash.
    QTest::newRow("bare remote name") << QStringLiteral("origin") << QStringLiteral("remoteBranch|origin");
    // "originals" is not in the remotes set, so only a slash-prefix that is exactly a remote's
    // name makes a remote branch.
    QTest::newRow("prefix without slash is local")
        << QStringLiteral("originals/x, upstream/dev")
        << QStringLiteral("localBranch|originals/x remoteBranch|upstream/dev");
    // No de-duplication by name: a tag and a branch called beta both appear.
    QTest::newRow("same name as tag and branch")
        << QStringLiteral("tag: beta, beta") << QStringLiteral("tag|beta localBranch|beta");
    QTest::newRow("blank") << QStringLiteral(" \t ") << QString();
    QTest::newRow("empty pieces skipped")
        << QStringLiteral("a, , b") << QStringLiteral("localBranch|a localBranch|b");
}

void GitServiceHistoryTest::parseDecorations()
{
    QFETCH(QString, field);
    QFETCH(QString, refs);
    // Only these names make a slash-prefixed decoration a remote branch.
    const QSet<QString> remotes{QStringLiteral("origin"), QStringLiteral("upstream")};
    QCOMPARE(describeRefs(GitService::parseDecorations(field, remotes)), refs);
}

void GitServiceHistoryTest::parseBlame_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("lines");

    // Forty-character hashes, which mark header lines. The expected short hash is their first
    // seven characters.
    const QString a = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    const QString b = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    // The name contains spaces and a hyphen, so the author must be taken from the rest of the
    // line, not from one token.
    const QString longAuthor = QStringLiteral("Bartholomew Maximilian Featherstonehaugh-Smythe");
    // The third header for hash a carries no author line, so the expected "Ann" shows the author
    // is remembered per commit hash. The third header field becomes the line number.
    QTest::newRow("author remembered per commit")
        << a + QStringLiteral(" 1 1 1\nauthor Ann\nauthor-mail <ann@x>\nsummary one\nfilename f\n\tfirst\n") +
               b + QStringLiteral(" 2 2 1\nauthor ") + longAuthor +
               QStringLiteral("\nsummary two\nprevious ") + a + QStringLiteral(" f\nfilename f\n\tsecond\n") +
               a + QStringLiteral(" 3 3\n\tthird\n")
        << QStringList{"1 aaaaaaa Ann first", "2 bbbbbbb " + longAuthor + " second", "3 aaaaaaa Ann third"};
    // A non-numeric line-number field yields 0 instead of dropping the line.
    QTest::newRow("bad line number gives 0")
        << a + QStringLiteral(" 1 x 1\nauthor Ann\n\tline\n") << QStringList{"0 aaaaaaa Ann line"};
    QTest::newRow("short hash line is not a header")
        << a + QStringLiteral(" 4 4 1\nauthor Ann\nabc 1 2\n\ttext\n") << QStringList{"4 aaaaaaa Ann text"};
    // A lone tab is a content line with empty text and is still reported.
    QTest::newRow("empty content line kept")
        << a + QStringLiteral(" 1 1 1\nauthor Ann\n\t\n") << QStringList{"1 aaaaaaa Ann "};
}

void GitServiceHistoryTest::parseBlame()
{
    QFETCH(QString, output);
    QFETCH(QStringList, lines);
    QStringList got;
    // Every parsed line must get its own id; the size check at the end proves no two share one.
    QSet<QUuid> ids;
    for (const auto &line : GitService::parseBlame(output)) {
        got << QStringLiteral("%1 %2 %3 %4")
                   .arg(line.lineNumber)
                   .arg(line.shortHash, line.author, line.content);
        ids.insert(line.id);
    }
    QCOMPARE(got, lines);
    QCOMPARE(ids.size(), lines.size());
}

void GitServiceHistoryTest::logListsNewestFirst()
{
    TempGitRepo repo;
    const QString first = repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("first"));
    repo.commitFiles({{QStringLiteral("a"), "2"}}, QStringLiteral("second"));
    const QString third = repo.commitFiles({{QStringLiteral("a"), "3"}}, QStringLiteral("third"));

    // A limit larger than the history returns all three commits, newest first.
    const auto all = GitService::log(repo.path(), 10);
    QVERIFY(all.has_value());
    QCOMPARE(messages(*all), (QStringList{"third", "second", "first"}));
    QCOMPARE(all->first().id, third);
    QCOMPARE(all->last().id, first);
    // The identity the repository helper commits with.
    QCOMPARE(all->first().author, QStringLiteral("Test Author"));
    QCOMPARE(all->first().email, QStringLiteral("author@example.com"));
    // The short hash must be a prefix of the full hash.
    QVERIFY(third.startsWith(all->first().shortHash));
    QVERIFY(all->first().date.isValid());

    // The limit keeps the newest entries, so two drops "first".
    const auto two = GitService::log(repo.path(), 2);
    QCOMPARE(messages(*two), (QStringList{"third", "second"}));
}

void GitServiceHistoryTest::branchLogChoosesBase()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("base"));
    // master points at "base", so the range for main holds only "on main".
    repo.git({QStringLiteral("branch"), QStringLiteral("master")});
    repo.commitFiles({{QStringLiteral("a"), "2"}}, QStringLiteral("on main"));
    // A file with the branch's name must not turn the branch into a path.
    repo.git(
        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature")});
    // Committing a file called "feature" checks that branchLog treats its argument as a revision,
    // even when a path of that name exists.
    repo.commitFiles({{QStringLiteral("feature"), "file named like the branch"}},
                     QStringLiteral("on feature"));

    // "main" is never its own base: master exists, so master..main.
    QCOMPARE(messages(GitService::branchLog(QStringLiteral("main"), repo.path(), 50).value()),
             (QStringList{"on main"}));
    // For any other branch main wins over master.
    QCOMPARE(messages(GitService::branchLog(QStringLiteral("feature"), repo.path(), 50).value()),
             (QStringList{"on feature"}));
    // An unknown branch is reported as an error with a description, not as an empty list.
    const auto missing = GitService::branchLog(QStringLiteral("no-such-branch"), repo.path(), 50);
    QVERIFY(!missing.has_value());
    QVERIFY(!missing.error().description().isEmpty());
}

void GitServiceHistoryTest::branchLogWithoutAnyBase()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    repo.commitFiles({{QStringLiteral("a"), "2"}}, QStringLiteral("two"));
    // Only main: main lists its whole history.
    QCOMPARE(messages(GitService::branchLog(QStringLiteral("main"), repo.path(), 50).value()),
             (QStringList{"two", "one"}));
    // After the rename neither main nor master exists, so trunk has no base and lists its full
    // history, cut here by the limit of 1.
    repo.git(
        {QStringLiteral("branch"), QStringLiteral("-m"), QStringLiteral("main"), QStringLiteral("trunk")});
    QCOMPARE(messages(GitService::branchLog(QStringLiteral("trunk"), repo.path(), 1).value()),
             (QStringList{"two"}));
}

void GitServiceHistoryTest::fileLogFollowsRenames()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("old name.txt"), "line one\nline two\nline three\n"}},
                     QStringLiteral("add"));
    repo.git({QStringLiteral("mv"), QStringLiteral("old name.txt"), QStringLiteral("new name.txt")});
    // An empty file list commits the rename already staged by git mv.
    repo.commitFiles({}, QStringLiteral("rename"));
    repo.commitFiles({{QStringLiteral("-n"), "x"}}, QStringLiteral("dash file"));
    // "add" happened under the old name, so the expected list shows the history follows the
    // rename.
    QCOMPARE(messages(GitService::fileLog(QStringLiteral("new name.txt"), repo.path(), 10)),
             (QStringList{"rename", "add"}));
    QCOMPARE(messages(GitService::fileLog(QStringLiteral("new name.txt"), repo.path(), 1)),
             (QStringList{"rename"}));
    // A file named like an option is still a path.
    QCOMPARE(messages(GitService::fileLog(QStringLiteral("-n"), repo.path(), 10)),
             (QStringList{"dash file"}));
    // A nonexistent repository directory yields an empty list; fileLog returns a plain list with
    // no error channel.
    QCOMPARE(GitService::fileLog(QStringLiteral("x"), repo.path() + QStringLiteral("/nope"), 10).size(), 0);
}

void GitServiceHistoryTest::graphHasParentsAndRefs()
{
    // A bare repository that serves as origin, so main gets a remote-tracking decoration after the
    // push.
    TempGitRepo remote(true);
    TempGitRepo repo;
    // Dates 100 seconds apart fix the graph order as merge, main work, side work, root.
    const QString root = commitAt(repo, {{QStringLiteral("a"), "1"}}, QStringLiteral("root"), 1700000000);
    repo.git(
        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("side")});
    const QString side =
        commitAt(repo, {{QStringLiteral("b"), "1"}}, QStringLiteral("side work"), 1700000100);
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    const QString mainWork =
        commitAt(repo, {{QStringLiteral("c"), "1"}}, QStringLiteral("main work"), 1700000200);
    // The merge is made by a raw git call, not commitAt, so its dates are pinned by hand in the
    // same way and then cleared.
    qputenv("GIT_COMMITTER_DATE", "1700000300 +0000");
    qputenv("GIT_AUTHOR_DATE", "1700000300 +0000");
    repo.git({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"), QStringLiteral("-m"),
              QStringLiteral("merge side"), QStringLiteral("side")});
    qunsetenv("GIT_COMMITTER_DATE");
    qunsetenv("GIT_AUTHOR_DATE");
    const QString merge = repo.head();
    repo.git({QStringLiteral("tag"), QStringLiteral("release-1")});
    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), remote.path()});
    repo.git(
        {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("main")});

    const auto graph = GitService::commitGraph(repo.path(), 100);
    QVERIFY(graph.has_value());
    QCOMPARE(messages(*graph), (QStringList{"merge side", "main work", "side work", "root"}));
    QCOMPARE(graph->at(0).id, merge);
    // Parents keep git's order: the first parent is the branch merged into (main), the second is
    // side.
    QCOMPARE(graph->at(0).parents, (QStringList{mainWork, side}));
    // git's own order of the decorations is kept.
    QCOMPARE(describeRefs(graph->at(0).refs),
             QStringLiteral("head|main tag|release-1 remoteBranch|origin/main"));
    // The side branch points at "side work", which is index 2 in date order.
    QCOMPARE(describeRefs(graph->at(2).refs), QStringLiteral("localBranch|side"));
    QCOMPARE(graph->at(3).id, root);
    QVERIFY(graph->at(3).parents.isEmpty());
    QCOMPARE(graph->at(3).date, QDateTime::fromSecsSinceEpoch(1700000000));
    // asLog turns a graph entry into a GitCommitLog with the same id.
    QCOMPARE(graph->at(1).asLog().id, mainWork);

    QCOMPARE(GitService::commitGraph(repo.path(), 2)->size(), 2);
}

void GitServiceHistoryTest::rangedGraphStopsAtMergeBase()
{
    TempGitRepo repo;
    // "old" sits below the fork point and must not appear in the ranged graph.
    commitAt(repo, {{QStringLiteral("a"), "0"}}, QStringLiteral("old"), 1700000000);
    const QString base =
        commitAt(repo, {{QStringLiteral("a"), "1"}}, QStringLiteral("fork point"), 1700000100);
    repo.git(
        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("topic")});
    commitAt(repo, {{QStringLiteral("t"), "1"}}, QStringLiteral("topic 1"), 1700000200);
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    commitAt(repo, {{QStringLiteral("m"), "1"}}, QStringLiteral("main 1"), 1700000300);

    const auto graph =
        GitService::commitGraph(QStringLiteral("main"), QStringLiteral("topic"), repo.path(), 50);
    QVERIFY(graph.has_value());
    // Both branches' own commits appear plus the merge base itself, and the listing stops there.
    QCOMPARE(messages(*graph), (QStringList{"main 1", "topic 1", "fork point"}));
    QCOMPARE(graph->last().id, base);

    // A root merge base has no parents to exclude: the root itself still shows.
    TempGitRepo shallow;
    commitAt(shallow, {{QStringLiteral("a"), "1"}}, QStringLiteral("root"), 1700000000);
    shallow.git({QStringLiteral("branch"), QStringLiteral("topic")});
    commitAt(shallow, {{QStringLiteral("a"), "2"}}, QStringLiteral("main 1"), 1700000100);
    QCOMPARE(
        messages(GitService::commitGraph(QStringLiteral("main"), QStringLiteral("topic"), shallow.path(), 50)
                     .value()),
        (QStringList{"main 1", "root"}));

    // An unknown branch in the range makes the call fail.
    const auto bad = GitService::commitGraph(QStringLiteral("main"), QStringLiteral("nope"), repo.path(), 50);
    QVERIFY(!bad.has_value());
}

void GitServiceHistoryTest::rangedGraphOfUnrelatedHistories()
{
    TempGitRepo repo;
    commitAt(repo, {{QStringLiteral("a"), "1"}}, QStringLiteral("main root"), 1700000000);
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--orphan"),
              QStringLiteral("other")});
    // Clears the index so the orphan root does not also carry file a from main.
    repo.git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("-rf"), QStringLiteral(".")});
    commitAt(repo, {{QStringLiteral("b"), "1"}}, QStringLiteral("other root"), 1700000100);
    commitAt(repo, {{QStringLiteral("b"), "2"}}, QStringLiteral("other 2"), 1700000200);
    // Unrelated histories have no merge base, so every commit from both branches is listed,
    // ordered by the pinned dates.
    QCOMPARE(
        messages(GitService::commitGraph(QStringLiteral("main"), QStringLiteral("other"), repo.path(), 50)
                     .value()),
        (QStringList{"other 2", "other root", "main root"}));
    // The limit still applies when there is no merge base.
    QCOMPARE(GitService::commitGraph(QStringLiteral("main"), QStringLiteral("other"), repo.path(), 2)->size(),
             2);
}

void GitServiceHistoryTest::blameOfRealFile()
{
    TempGitRepo repo;
    const QString first =
        repo.commitFiles({{QStringLiteral("f.txt"), "one\ntwo\nthree\n"}}, QStringLiteral("add"));
    // Only the second commit is made under another author name, so blame can tell the lines apart.
    qputenv("GIT_AUTHOR_NAME", "Second Person");
    const QString second =
        repo.commitFiles({{QStringLiteral("f.txt"), "one\nTWO\nthree\n"}}, QStringLiteral("change"));
    // Restored so later commits in this process keep the default identity.
    qputenv("GIT_AUTHOR_NAME", "Test Author");

    const auto blame = GitService::fileBlame(QStringLiteral("f.txt"), repo.path());
    QCOMPARE(blame.size(), 3);
    QStringList got;
    for (const auto &line : blame)
        got << QStringLiteral("%1 %2 %3 %4")
                   .arg(line.lineNumber)
                   .arg(line.shortHash, line.author, line.content);
    QCOMPARE(got, (QStringList{"1 " + first.left(7) + " Test Author one",
                               "2 " + second.left(7) + " Second Person TWO",
                               "3 " + first.left(7) + " Test Author three"}));

    // Blame of an untracked file and of a missing file both come back empty, not as errors.
    repo.writeFile(QStringLiteral("untracked.txt"), "x\n");
    QVERIFY(GitService::fileBlame(QStringLiteral("untracked.txt"), repo.path()).isEmpty());
    QVERIFY(GitService::fileBlame(QStringLiteral("missing.txt"), repo.path()).isEmpty());
}

void GitServiceHistoryTest::changedFilesIncludeRootCommit()
{
    TempGitRepo repo;
    // A root commit has no parent to diff against, yet all three files must still be listed as
    // added.
    const QString root = repo.commitFiles({{QStringLiteral("a.txt"), "a\n"},
                                           {QStringLiteral("dir/with space.txt"), "s\n"},
                                           {QStringLiteral("café.txt"), "c\n"}},
                                          QStringLiteral("root"));
    // Entries come in path order, with the space and the non-ASCII name kept literally.
    QCOMPARE(describeFiles(GitService::commitChangedFiles(root, repo.path())),
             (QStringList{"A a.txt", "A café.txt", "A dir/with space.txt"}));

    repo.git({QStringLiteral("mv"), QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    repo.git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("dir/with space.txt")});
    const QString next =
        repo.commitFiles({{QStringLiteral("café.txt"), "changed\n"}}, QStringLiteral("next"));
    // Without rename detection a rename is a deletion and an addition.
    QCOMPARE(describeFiles(GitService::commitChangedFiles(next, repo.path())),
             (QStringList{"D a.txt", "A b.txt", "M café.txt", "D dir/with space.txt"}));
    // An unknown commit yields an empty list.
    QVERIFY(GitService::commitChangedFiles(QStringLiteral("0000000"), repo.path()).isEmpty());
}

void GitServiceHistoryTest::commitDiffs()
{
    TempGitRepo repo;
    const QString root = repo.commitFiles({{QStringLiteral("a.txt"), "one\n"}}, QStringLiteral("root"));
    const QString next =
        repo.commitFiles({{QStringLiteral("a.txt"), "one\ntwo\n"}, {QStringLiteral("b.txt"), "b\n"}},
                         QStringLiteral("next commit"));

    // commitDiff returns just the patch: it starts at the first diff header and leaves out the
    // commit message.
    const QString whole = GitService::commitDiff(next, repo.path());
    QVERIFY(whole.startsWith(QStringLiteral("diff --git a/a.txt b/a.txt\n")));
    QVERIFY(whole.contains(QStringLiteral("\n+two\n")));
    QVERIFY(whole.contains(QStringLiteral("diff --git a/b.txt b/b.txt\n")));
    QVERIFY(!whole.contains(QStringLiteral("next commit")));

    // The root commit is diffed against nothing, so its hunk starts from an empty range "-0,0".
    const QString rootDiff = GitService::commitDiff(root, repo.path());
    QVERIFY(rootDiff.contains(QStringLiteral("+++ b/a.txt\n@@ -0,0 +1 @@\n+one\n")));

    // commitFileDiff includes the commit header and message but only the requested path's patch.
    const QString one = GitService::commitFileDiff(next, QStringLiteral("b.txt"), repo.path());
    QVERIFY(one.startsWith(QStringLiteral("commit ") + next));
    QVERIFY(one.contains(QStringLiteral("next commit")));
    QVERIFY(one.contains(QStringLiteral("+++ b/b.txt")));
    QVERIFY(!one.contains(QStringLiteral("a.txt")));

    // The root commit did not touch b.txt, so the result is an empty string; an invalid revision
    // also yields an empty string.
    QCOMPARE(GitService::commitFileDiff(root, QStringLiteral("b.txt"), repo.path()), QString());
    QCOMPARE(GitService::commitDiff(QStringLiteral("not-a-commit"), repo.path()), QString());
}

// Calls returning an expected-style result pass git's failure on, with kind and description.
// fileBlame returns a plain list and turns failure into an empty one.
void GitServiceHistoryTest::failuresPassOrSwallow()
{
    QTemporaryDir notRepo;
    const auto log = GitService::log(notRepo.path(), 5);
    QVERIFY(!log.has_value());
    QCOMPARE(log.error().kind(), GitServiceError::Kind::commandFailed);
    QVERIFY(!log.error().description().isEmpty());
    QVERIFY(!GitService::commitGraph(notRepo.path(), 5).has_value());

    // An empty repository has no history to list: git fails and the error is passed on.
    TempGitRepo empty;
    QVERIFY(!GitService::log(empty.path(), 5).has_value());
    QVERIFY(GitService::fileBlame(QStringLiteral("a"), empty.path()).isEmpty());
}

CORVANE_TEST_MAIN(GitServiceHistoryTest)
#include "GitServiceHistoryTest.moc"
