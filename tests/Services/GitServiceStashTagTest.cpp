/*
 * Exercises GitService's stash and tag support in two layers. First, the static parsers
 * parseStashList, parseRemoteTagNames and parseTagList are fed hand-built NUL-separated text.
 * Second, the remaining slots drive stashing, applying, popping, dropping and inspecting stashes,
 * and creating, listing, pushing, checking out and deleting tags, against throwaway repositories
 * from TempGitRepo. The describe helpers flatten parsed entries into one string each, so a single
 * QCOMPARE checks the content and order of a whole list. The at helper pins commit and tag dates
 * so tag ordering can be predicted.
 */
#include <QApplication>
#include <functional>

#include <QDateTime>
#include <QTest>

#include "Services/GitService.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using test::TempGitRepo;

namespace {

// Renders each stash as "index message", adding " !branch" only when branch is non-empty. No
// expected list below contains that marker, so every comparison also asserts the branch stayed
// empty. Example: index 12 with message "On dev: wip" becomes "12 On dev: wip".
QStringList describeStashes(const QList<GitStashEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << QString::number(e.index) + QLatin1Char(' ') + e.message +
                   (e.branch.isEmpty() ? QString() : QStringLiteral(" !branch"));
    return out;
}

// Renders each changed file as status, a space, then path, so a rename keeps its similarity code,
// e.g. "R100 new name.txt".
QStringList describeFiles(const QList<GitService::ChangedFile> &files)
{
    QStringList out;
    for (const auto &[status, path] : files)
        out << status + QLatin1Char(' ') + path;
    return out;
}

// Renders each tag as "name message", with " pushed" appended when isPushed is set, e.g. "v2
// Second pushed"; date and hash are checked separately.
QStringList describeTags(const QList<GitTag> &tags)
{
    QStringList out;
    for (const auto &t : tags)
        out << t.name + QLatin1Char(' ') + t.message + (t.isPushed ? QStringLiteral(" pushed") : QString());
    return out;
}

// Runs git (or, without arguments, a commit) with a fixed date: a lightweight tag's creation date
// is its commit's, an annotated tag's is its own.
void at(qint64 epoch, const std::function<void()> &work)
{
    // Git accepts a raw epoch followed by a zone, so 1700000100 becomes "1700000100 +0000" and
    // maps back to exactly QDateTime::fromSecsSinceEpoch(1700000100).
    const QByteArray date = QByteArray::number(epoch) + " +0000";
    qputenv("GIT_COMMITTER_DATE", date);
    qputenv("GIT_AUTHOR_DATE", date);
    work();
    // Both variables are cleared after work returns, so commits and tags made outside at take the
    // current time.
    qunsetenv("GIT_COMMITTER_DATE");
    qunsetenv("GIT_AUTHOR_DATE");
}

} // namespace

class GitServiceStashTagTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseStashList_data();
    void parseStashList();
    void parseTags();

    void stashWithAndWithoutMessage();
    void stashFilesTakesOnlyThosePaths();
    void stashIndexesAreExact();
    void stashPopConflictFails();
    void stashShowsFilesAndPatches();
    void tagsWithPushedMarks();
    void tagsWithoutOrigin();
    void tagActions();
};

void GitServiceStashTagTest::parseStashList_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("entries");
    const QChar nul(u'\0');
    // Each stash record is "stash@{N}", a NUL, then the message, ending at a line feed; an empty
    // output must give an empty list.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("two entries") << QStringLiteral("stash@{0}") + nul +
                                        QStringLiteral("On main: a\nstash@{12}") + nul +
                                        QStringLiteral("On dev: wip\n")
                                 << QStringList{"0 On main: a", "12 On dev: wip"};
    // These rows expect a record to be dropped in several cases: the braces are empty or
    // non-numeric, the braces are missing, or no NUL follows the ref ("stash@{3}" has none, and
    // the leftover "}{4" record has no stash prefix). The last record, with no trailing line feed,
    // survives, and its message keeps every colon.
    QTest::newRow("malformed skipped")
        << QStringLiteral("stash@{}") + nul + QStringLiteral("x\nstash@{a}") + nul +
               QStringLiteral("y\nstash") + nul + QStringLiteral("z\nstash@{3}\n}{4") + nul +
               QStringLiteral("w\nstash@{5}") + nul + QStringLiteral("kept: with : colons")
        << QStringList{"5 kept: with : colons"};
}

void GitServiceStashTagTest::parseStashList()
{
    QFETCH(QString, output);
    QFETCH(QStringList, entries);
    QCOMPARE(describeStashes(GitService::parseStashList(output)), entries);
}

void GitServiceStashTagTest::parseTags()
{
    const QChar nul(u'\0');
    // Lines are hash, tab, then refs/tags/name. The peeled "v2^{}" entry folds into v2 and the
    // blank lines add nothing, leaving exactly two names.
    const QSet<QString> pushed = GitService::parseRemoteTagNames(
        QStringLiteral("1111\trefs/tags/v1\n2222\trefs/tags/v2\n3333\trefs/tags/v2^{}\n\n"));
    QCOMPARE(pushed, (QSet<QString>{"v1", "v2"}));

    const QDateTime before = QDateTime::currentDateTime();
    // Each tag line holds name, short hash, message and date, NUL-separated. The dates are, in
    // turn, git's "YYYY-MM-DD hh:mm:ss +zone" form, an ISO string padded with spaces, and
    // unparseable text. The "short" line has only three fields, so it is expected to be dropped.
    const QString output = QStringLiteral("v2") + nul + QStringLiteral("abc1234") + nul +
                           QStringLiteral("Second") + nul + QStringLiteral("2024-05-01 10:20:30 +0200\n") +
                           QStringLiteral("v1.5") + nul + QStringLiteral("def") + nul +
                           QStringLiteral("Iso") + nul + QStringLiteral(" 2024-04-01T00:00:00Z \n") +
                           QStringLiteral("v1") + nul + QStringLiteral("fed") + nul + QStringLiteral("Odd") +
                           nul + QStringLiteral("last tuesday\n") + QStringLiteral("short") + nul +
                           QStringLiteral("x") + nul + QStringLiteral("y\n");
    const auto tags = GitService::parseTagList(output, pushed);
    // Order follows the input, and only names present in pushed get the mark, so v1.5 stays
    // unmarked.
    QCOMPARE(describeTags(tags), (QStringList{"v2 Second pushed", "v1.5 Iso", "v1 Odd pushed"}));
    QCOMPARE(tags.at(0).shortHash, QStringLiteral("abc1234"));
    // 10:20:30 at +0200 is 08:20:30 UTC, so the offset is applied rather than discarded.
    QCOMPARE(tags.at(0).date, QDateTime::fromString(QStringLiteral("2024-05-01T08:20:30Z"), Qt::ISODate));
    QCOMPARE(tags.at(1).date, QDateTime::fromString(QStringLiteral("2024-04-01T00:00:00Z"), Qt::ISODate));
    // An unparseable date is expected to yield roughly the current time: no earlier than one
    // second before the test read the clock.
    QVERIFY(tags.at(2).date >= before.addSecs(-1));
    QCOMPARE(tags.at(0).id(), QStringLiteral("v2"));
}

void GitServiceStashTagTest::stashWithAndWithoutMessage()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "1\n"}}, QStringLiteral("base commit"));
    // A repository with no stashes yields a present but empty list, unlike the failure case at the
    // end.
    QVERIFY(GitService::stashList(repo.path())->isEmpty());

    repo.writeFile(QStringLiteral("a.txt"), "2\n");
    QVERIFY(GitService::stash(QStringLiteral("my work"), repo.path()).has_value());
    // Stashing resets the work tree to HEAD, so the file is back to its committed content.
    QCOMPARE(repo.readFile(QStringLiteral("a.txt")), QByteArray("1\n"));
    repo.writeFile(QStringLiteral("a.txt"), "3\n");
    QVERIFY(GitService::stash(std::nullopt, repo.path()).has_value());

    const auto list = GitService::stashList(repo.path());
    QVERIFY(list.has_value());
    QCOMPARE(list->size(), 2);
    // The newest stash is index 0. The unnamed one gets git's "WIP on main: " prefix, while the
    // named one carries "On main: " before the given text.
    QVERIFY(list->at(0).message.startsWith(QStringLiteral("WIP on main: ")));
    QCOMPARE(list->at(1).message, QStringLiteral("On main: my work"));
    QCOMPARE(list->at(1).index, 1);
    // id() is expected to equal the stash index.
    QCOMPARE(list->at(1).id(), 1);

    // Nothing to stash is not a failure.
    QVERIFY(GitService::stash(QString(), repo.path()).has_value());
    // The clean tree produced no third entry.
    QCOMPARE(GitService::stashList(repo.path())->size(), 2);

    QTemporaryDir notRepo;
    // Outside a repository both listing and stashing report an error instead of an empty result.
    QVERIFY(!GitService::stashList(notRepo.path()).has_value());
    QVERIFY(!GitService::stash(std::nullopt, notRepo.path()).has_value());
}

void GitServiceStashTagTest::stashFilesTakesOnlyThosePaths()
{
    TempGitRepo repo;
    // A file named "-n" would be read as an option unless paths follow a "--" separator, and the
    // space checks that a path reaches git as one argument.
    repo.commitFiles({{QStringLiteral("-n"), "1\n"},
                      {QStringLiteral("with space.txt"), "1\n"},
                      {QStringLiteral("keep.txt"), "1\n"}},
                     QStringLiteral("base"));
    repo.writeFile(QStringLiteral("-n"), "2\n");
    repo.writeFile(QStringLiteral("with space.txt"), "2\n");
    repo.writeFile(QStringLiteral("keep.txt"), "2\n");
    QVERIFY(GitService::stashFiles({QStringLiteral("-n"), QStringLiteral("with space.txt")}, std::nullopt,
                                   repo.path())
                .has_value());
    // Only the listed paths were stashed and reverted; keep.txt keeps its edit.
    QCOMPARE(repo.readFile(QStringLiteral("-n")), QByteArray("1\n"));
    QCOMPARE(repo.readFile(QStringLiteral("with space.txt")), QByteArray("1\n"));
    QCOMPARE(repo.readFile(QStringLiteral("keep.txt")), QByteArray("2\n"));
    // The new stash at index 0 contains exactly the two requested paths.
    QCOMPARE(describeFiles(GitService::stashShowFiles(0, repo.path())),
             (QStringList{"M -n", "M with space.txt"}));

    repo.writeFile(QStringLiteral("keep.txt"), "3\n");
    // This time a message is given; the new entry takes index 0 and gets the "On main: " prefix.
    QVERIFY(GitService::stashFiles({QStringLiteral("keep.txt")}, QStringLiteral("just keep"), repo.path()));
    QCOMPARE(GitService::stashList(repo.path())->at(0).message, QStringLiteral("On main: just keep"));
    // A path git does not know makes the whole call fail.
    QVERIFY(
        !GitService::stashFiles({QStringLiteral("not-there.txt")}, std::nullopt, repo.path()).has_value());
}

void GitServiceStashTagTest::stashIndexesAreExact()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "0\n"}}, QStringLiteral("base"));
    // Pushes s1 to s4. Since the newest stash takes index 0, s4 ends at 0 and s1 at 3.
    for (int i = 1; i <= 4; ++i) {
        repo.writeFile(QStringLiteral("a.txt"), QByteArray::number(i) + '\n');
        QVERIFY(GitService::stash(QStringLiteral("s%1").arg(i), repo.path()));
    }
    // Dropping index 3 leaves s4, s3, s2 at indexes 0 to 2. Index 1 is then s3, so dropping it
    // leaves s4 and s2; an off-by-one mapping would remove different entries.
    QVERIFY(GitService::stashDrop(3, repo.path()).has_value()); // s1
    QVERIFY(GitService::stashDrop(1, repo.path()).has_value()); // s3
    QCOMPARE(describeStashes(*GitService::stashList(repo.path())),
             (QStringList{"0 On main: s4", "1 On main: s2"}));

    // Apply restores s2's content and, unlike pop, keeps the entry.
    QVERIFY(GitService::stashApply(1, repo.path()).has_value());
    QCOMPARE(repo.readFile(QStringLiteral("a.txt")), QByteArray("2\n"));
    QCOMPARE(GitService::stashList(repo.path())->size(), 2);
    // Discards the applied change so the following pop starts from a clean tree.
    repo.git({QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("a.txt")});

    // Popping index 0 restores s4 and removes it, leaving s2 as the only entry, renumbered to 0.
    QVERIFY(GitService::stashPop(0, repo.path()).has_value());
    QCOMPARE(repo.readFile(QStringLiteral("a.txt")), QByteArray("4\n"));
    QCOMPARE(describeStashes(*GitService::stashList(repo.path())), (QStringList{"0 On main: s2"}));

    // An index past the end is an error with a filled-in description, not an empty success.
    const auto missing = GitService::stashDrop(7, repo.path());
    QVERIFY(!missing.has_value());
    QVERIFY(!missing.error().description().isEmpty());
}

void GitServiceStashTagTest::stashPopConflictFails()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "base\n"}}, QStringLiteral("base"));
    repo.writeFile(QStringLiteral("a.txt"), "stashed\n");
    QVERIFY(GitService::stash(std::nullopt, repo.path()));
    // The committed content differs from the stashed change on the same line, so applying the
    // stash cannot merge cleanly.
    repo.commitFiles({{QStringLiteral("a.txt"), "committed\n"}}, QStringLiteral("conflicting"));

    const auto popped = GitService::stashPop(0, repo.path());
    QVERIFY(!popped.has_value());
    // The same error kind that a failing git command produces elsewhere in these tests.
    QCOMPARE(popped.error().kind(), GitServiceError::Kind::commandFailed);
    // A conflicting pop keeps the stash.
    QCOMPARE(GitService::stashList(repo.path())->size(), 1);
}

void GitServiceStashTagTest::stashShowsFilesAndPatches()
{
    TempGitRepo repo;
    // The stash mixes three kinds of change: an edit to a non-ASCII name with spaces, a staged
    // deletion and a staged rename. The extra commit supplies the file that git mv renames.
    repo.commitFiles({{QStringLiteral("ünï cødé.txt"), "old\n"}, {QStringLiteral("gone.txt"), "g\n"}},
                     QStringLiteral("base"));
    repo.commitFiles({{QStringLiteral("old name.txt"), "a\nb\nc\nd\n"}}, QStringLiteral("more"));
    repo.writeFile(QStringLiteral("ünï cødé.txt"), "new\n");
    repo.git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("gone.txt")});
    repo.git({QStringLiteral("mv"), QStringLiteral("old name.txt"), QStringLiteral("new name.txt")});
    QVERIFY(GitService::stash(std::nullopt, repo.path()));

    // Paths come unquoted; a rename names the file by its new path.
    QCOMPARE(describeFiles(GitService::stashShowFiles(0, repo.path())),
             (QStringList{"D gone.txt", "R100 new name.txt", "M ünï cødé.txt"}));
    // The patch covers only the requested path: it holds that file's edit and never mentions the
    // deleted file.
    const auto patch = GitService::stashShowFileDiff(0, QStringLiteral("ünï cødé.txt"), repo.path());
    QVERIFY(patch.has_value());
    QVERIFY(patch->contains(QStringLiteral("-old\n+new\n")));
    QVERIFY(!patch->contains(QStringLiteral("gone.txt")));

    // For an index that does not exist the file list is simply empty, while the patch request
    // returns an error.
    QVERIFY(GitService::stashShowFiles(5, repo.path()).isEmpty());
    QVERIFY(!GitService::stashShowFileDiff(5, QStringLiteral("gone.txt"), repo.path()).has_value());
}

void GitServiceStashTagTest::tagsWithPushedMarks()
{
    // remote receives the pushes below. Dates end up as 1690000000 for light (from its commit),
    // 1700000100 for annotated (its own) and 1695000000 for local-only (from the second commit).
    TempGitRepo remote(true);
    TempGitRepo repo;
    at(1690000000, [&] { repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("first commit")); });
    repo.git({QStringLiteral("tag"), QStringLiteral("light")});
    at(1700000100, [&] {
        repo.git({QStringLiteral("tag"), QStringLiteral("-a"), QStringLiteral("annotated"),
                  QStringLiteral("-m"), QStringLiteral("Release notes")});
    });
    // The second commit is dated between the other two, so local-only, though created last, sorts
    // between annotated and light.
    at(1695000000, [&] { repo.commitFiles({{QStringLiteral("a"), "2"}}, QStringLiteral("second commit")); });
    repo.git({QStringLiteral("tag"), QStringLiteral("local-only")});
    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), remote.path()});
    repo.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("light"),
              QStringLiteral("annotated")});

    const auto tags = GitService::listTagsRich(repo.path());
    // Newest first by date: 1700000100, 1695000000, 1690000000. A lightweight tag shows its commit
    // subject, while the annotated tag shows its own message; only the two pushed tags are marked.
    QCOMPARE(describeTags(tags), (QStringList{"annotated Release notes pushed", "local-only second commit",
                                              "light first commit pushed"}));
    QCOMPARE(tags.at(0).date, QDateTime::fromSecsSinceEpoch(1700000100));
    QVERIFY(!tags.at(0).shortHash.isEmpty());

    // After annotated is deleted on origin, the next listing drops its pushed mark while the local
    // tag stays first.
    QVERIFY(GitService::deleteRemoteTag(QStringLiteral("annotated"), QStringLiteral("origin"), repo.path()));
    QCOMPARE(describeTags(GitService::listTagsRich(repo.path())).first(),
             QStringLiteral("annotated Release notes"));
    // A remote that is not configured makes the delete fail.
    QVERIFY(!GitService::deleteRemoteTag(QStringLiteral("light"), QStringLiteral("nowhere"), repo.path()));
}

void GitServiceStashTagTest::tagsWithoutOrigin()
{
    TempGitRepo repo;
    // With no commits, listing still succeeds with nothing in it. A non-repository below also
    // gives an empty list, since this call returns a plain list.
    QVERIFY(GitService::listTagsRich(repo.path()).isEmpty());
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("c"));
    repo.git({QStringLiteral("tag"), QStringLiteral("v1")});
    // No origin exists, so no tag can be marked pushed.
    QCOMPARE(describeTags(GitService::listTagsRich(repo.path())), (QStringList{"v1 c"}));
    QTemporaryDir notRepo;
    QVERIFY(GitService::listTagsRich(notRepo.path()).isEmpty());
}

void GitServiceStashTagTest::tagActions()
{
    TempGitRepo remote(true);
    TempGitRepo repo;
    // first keeps the full hash of the first commit for the checks below.
    const QString first = repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("first"));
    repo.commitFiles({{QStringLiteral("a"), "2"}}, QStringLiteral("second"));

    // A message makes rel-2.0 an annotated tag, so cat-file -t reports a tag object.
    QVERIFY(GitService::createTag(QStringLiteral("rel-2.0"), QStringLiteral("Release"), std::nullopt,
                                  repo.path()));
    // An empty message with an abbreviated hash as target. rev-parse resolving old straight to the
    // commit's full hash shows it is a lightweight tag on the first commit.
    QVERIFY(GitService::createTag(QStringLiteral("old"), QString(), first.left(7), repo.path()));
    QCOMPARE(QString::fromUtf8(
                 repo.git({QStringLiteral("cat-file"), QStringLiteral("-t"), QStringLiteral("rel-2.0")}))
                 .trimmed(),
             QStringLiteral("tag"));
    QCOMPARE(QString::fromUtf8(repo.git({QStringLiteral("rev-parse"), QStringLiteral("old")})).trimmed(),
             first);
    // An empty commit text is passed on and git refuses it.
    QVERIFY(!GitService::createTag(QStringLiteral("empty"), std::nullopt, QString(), repo.path()));
    // A name that looks like an option never deletes another tag.
    QVERIFY(!GitService::createTag(QStringLiteral("-d"), std::nullopt, QStringLiteral("old"), repo.path()));
    // old is still listed, so the "-d" name was not taken as a delete option.
    QCOMPARE(QString::fromUtf8(repo.git({QStringLiteral("tag"), QStringLiteral("-l"), QStringLiteral("old")}))
                 .trimmed(),
             QStringLiteral("old"));

    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), remote.path()});
    // Only rel-2.0 was pushed, so filtering the listing for "pushed" leaves exactly that entry.
    QVERIFY(GitService::pushTag(QStringLiteral("rel-2.0"), QStringLiteral("origin"), repo.path()));
    QCOMPARE(describeTags(GitService::listTagsRich(repo.path())).filter(QStringLiteral("pushed")),
             (QStringList{"rel-2.0 Release pushed"}));

    // Checking out a tag moves HEAD to its commit.
    QVERIFY(GitService::checkoutTag(QStringLiteral("old"), repo.path()));
    QCOMPARE(repo.head(), first);
    int code = 0;
    // symbolic-ref exits non-zero when HEAD is not a branch, which is how the detached state is
    // detected.
    repo.git({QStringLiteral("symbolic-ref"), QStringLiteral("-q"), QStringLiteral("HEAD")}, true, &code);
    QVERIFY(code != 0); // detached
    QVERIFY(!GitService::checkoutTag(QStringLiteral("missing"), repo.path()));

    QVERIFY(GitService::deleteTag(QStringLiteral("old"), repo.path()));
    // The second delete of the same tag fails because the tag is already gone.
    QVERIFY(!GitService::deleteTag(QStringLiteral("old"), repo.path()));
}

CORVANE_TEST_MAIN(GitServiceStashTagTest)
#include "GitServiceStashTagTest.moc"
