/*
 * Tests GitViewModel's stash and tag actions on temporary repositories. The helpers build stashes
 * with git directly and read stash subjects back from git, so the checks cover the repository and
 * not just the model's lists. Stash actions take the index the user saw (@{n}). The tests check
 * that the action still reaches that stash after the list has shifted, that a second drop is
 * ignored while one runs, and that a missing stash is reported. Tag tests use RepoWithRemote for
 * pushing and deleting on the remote. Completion callbacks must fire once per action, failures
 * included.
 */
#include <QApplication>
#include <QTest>

#include "ViewModels/GitViewModelTestSupport.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;
using Style = ToastManager::Style;

namespace {

QStringList stashSubjects(const TempGitRepo &repo)
{
    // git stash list puts the newest first, so index 0 is stash@{0}. SkipEmptyParts drops the
    // piece after the final line feed, so no stashes gives an empty list.
    return QString::fromUtf8(
               repo.git({QStringLiteral("stash"), QStringLiteral("list"), QStringLiteral("--format=%s")}))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void makeStash(const TempGitRepo &repo, const QByteArray &content, const QString &message)
{
    // Overwriting "a" gives the stash a change to hold. -q keeps git quiet, and the message
    // becomes the subject "On <branch>: message".
    repo.writeFile(QStringLiteral("a"), content);
    repo.git({QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-m"),
              message});
}

// File a committed as "base\n", then one stash per message, oldest first, each holding a as "<message>\n".
void commitAndStash(const TempGitRepo &repo, const QStringList &messages)
{
    repo.commitFiles({{QStringLiteral("a"), "base\n"}}, QStringLiteral("one"));
    // Example: {"first", "second"} leaves stash@{0} = second and stash@{1} = first, with "a" back
    // at "base\n" after each push.
    for (const QString &message : messages)
        makeStash(repo, message.toUtf8() + '\n', message);
}

GitTag tagNamed(const QString &name)
{
    // Only the name is set; the tag actions in these tests need nothing else from the GitTag.
    GitTag tag;
    tag.name = name;
    return tag;
}

} // namespace

// Stash and tag actions through the model.
class GitViewModelStashTagTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Clears the shared toasts so each test's checks see only its own messages.
    void init() { clearToasts(); }
    void stashShowsNoToast();
    void stashFilesNamesWhatItStashed();
    void popApplyAndDrop();
    void popConflictFails();
    void actionsFollowTheChosenStashWhenTheListChanged();
    void secondDropWhileTheFirstRunsDoesNothing();
    void aStashThatIsGoneIsReported();
    void stashQueries();
    void tagLifecycle();
    void tagFailures();
    void completionsReportTheEnd();
    void checkoutTagDetachesAndRefreshes();
};

void GitViewModelStashTagTest::stashShowsNoToast()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1\n"}}, QStringLiteral("one"));
    repo.writeFile(QStringLiteral("a"), "2\n");
    GitViewModel model(repo.path());
    settle();
    model.stash(QStringLiteral("keep this"));
    // The stash runs in the background, so QTRY waits for the list to update. The subject shows
    // that TempGitRepo's branch is main.
    QTRY_COMPARE_WITH_TIMEOUT(model.stashes().size(), 1, 30000);
    QCOMPARE(model.stashes().first().message, QStringLiteral("On main: keep this"));
    QVERIFY(!model.hasChanges());
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

void GitViewModelStashTagTest::stashFilesNamesWhatItStashed()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("src/app/main.c"), "1"},
                      {QStringLiteral("b"), "1"},
                      {QStringLiteral("c"), "1"},
                      {QStringLiteral("d"), "1"}},
                     QStringLiteral("one"));
    for (const char *file : {"src/app/main.c", "b", "c", "d"})
        repo.writeFile(QString::fromLatin1(file), "2");
    GitViewModel model(repo.path());
    settle();
    // A single path is named by its file name alone, and a group by its count. The newest stash
    // carries the given message "three", while std::nullopt passes none. A path git cannot stash
    // ends in the "Stash failed" toast.
    model.stashFiles({QStringLiteral("src/app/main.c")}, std::nullopt);
    CORVANE_EXPECT_TOAST(QStringLiteral("Stashed main.c"), Style::success, std::nullopt);
    model.stashFiles({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
                     QStringLiteral("three"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Stashed 3 files"), Style::success, std::nullopt);
    QCOMPARE(stashSubjects(repo).first(), QStringLiteral("On main: three"));
    model.stashFiles({QStringLiteral("not-there")}, std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Stash failed")).has_value(), 30000);
}

void GitViewModelStashTagTest::popApplyAndDrop()
{
    TempGitRepo repo;
    commitAndStash(repo, {QStringLiteral("first"), QStringLiteral("second")});
    GitViewModel model(repo.path());
    settle();
    QCOMPARE(model.stashes().size(), 2);

    // Index 1 is "first", the older stash. Apply keeps it in the list, and the checkout afterwards
    // resets "a" so the later pop has nothing to conflict with.
    model.stashApply(1);
    CORVANE_EXPECT_TOAST(QStringLiteral("Applied stash @{1}"), Style::success, std::nullopt);
    QCOMPARE(repo.readFile(QStringLiteral("a")), QByteArray("first\n"));
    repo.git({QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("a")});
    settle();

    // Dropping @{0} removes "second". A successful drop shows no toast; only the list shrinks.
    model.stashDrop(0);
    QTRY_COMPARE_WITH_TIMEOUT(model.stashes().size(), 1, 30000);
    QVERIFY(!findToast(QStringLiteral("Dropped stash @{0}")));
    QCOMPARE(stashSubjects(repo), QStringList{QStringLiteral("On main: first")});

    model.stashPop(0);
    CORVANE_EXPECT_TOAST(QStringLiteral("Popped stash @{0}"), Style::success, std::nullopt);
    QCOMPARE(repo.readFile(QStringLiteral("a")), QByteArray("first\n"));
    QTRY_VERIFY_WITH_TIMEOUT(model.stashes().isEmpty(), 30000);
}

void GitViewModelStashTagTest::popConflictFails()
{
    TempGitRepo repo;
    commitAndStash(repo, {QStringLiteral("stashed")});
    // The stash holds "a" changed from "base\n", and this commit changes the same line, so the pop
    // conflicts. The failed pop must leave the stash in place.
    repo.commitFiles({{QStringLiteral("a"), "committed since\n"}}, QStringLiteral("two"));
    GitViewModel model(repo.path());
    settle();
    model.stashPop(0);
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Stash pop failed")).has_value(), 30000);
    QCOMPARE(findToast(QStringLiteral("Stash pop failed"))->style, Style::error);
    QVERIFY(findToast(QStringLiteral("Stash pop failed"))->subtitle.has_value());
    QCOMPARE(stashSubjects(repo).size(), 1);
}

void GitViewModelStashTagTest::actionsFollowTheChosenStashWhenTheListChanged()
{
    TempGitRepo repo;
    commitAndStash(repo, {QStringLiteral("older"), QStringLiteral("newer")});
    GitViewModel model(repo.path());
    settle();
    // The user sees newer at @{0} and older at @{1}; meanwhile another stash arrives.
    makeStash(repo, "arrived\n", QStringLiteral("arrived"));
    // The model listed newer at @{0} and older at @{1}. In git, @{1} is now newer. The pop must
    // still take "older", so "a" reads "older\n", while the toast keeps the @{1} the user saw.
    model.stashPop(1);
    CORVANE_EXPECT_TOAST(QStringLiteral("Popped stash @{1}"), Style::success, std::nullopt);
    QCOMPARE(repo.readFile(QStringLiteral("a")), QByteArray("older\n"));
    QCOMPARE(stashSubjects(repo),
             (QStringList{QStringLiteral("On main: arrived"), QStringLiteral("On main: newer")}));

    settle();
    repo.git({QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("a")});
    // The refresh lets the model list arrived at @{0} and newer at @{1} before the next step.
    model.refresh();
    settle();
    // Now arrived is @{0} and newer @{1}; arrived goes away behind the model's back.
    repo.git(
        {QStringLiteral("stash"), QStringLiteral("drop"), QStringLiteral("-q"), QStringLiteral("stash@{0}")});
    // Git's @{0} is now newer. The drop must not remove it: it reports that the stash is gone, and
    // newer survives.
    model.stashDrop(0);
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Couldn't drop stash @{0}")).has_value(), 30000);
    QCOMPARE(findToast(QStringLiteral("Couldn't drop stash @{0}"))->subtitle,
             std::optional<QString>(QStringLiteral("That stash no longer exists.")));
    QCOMPARE(stashSubjects(repo), QStringList{QStringLiteral("On main: newer")});
}

void GitViewModelStashTagTest::secondDropWhileTheFirstRunsDoesNothing()
{
    TempGitRepo repo;
    commitAndStash(repo, {QStringLiteral("older"), QStringLiteral("newer")});
    GitViewModel model(repo.path());
    settle();
    model.stashDrop(0);
    // This call comes while the first drop is still running and is ignored. Only "newer" goes, and
    // no toast appears.
    model.stashDrop(0);
    settle();
    QCOMPARE(stashSubjects(repo), QStringList{QStringLiteral("On main: older")});
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
    // Once the first drop has ended, the next click acts again.
    model.stashDrop(0);
    settle();
    QVERIFY(stashSubjects(repo).isEmpty());
}

void GitViewModelStashTagTest::aStashThatIsGoneIsReported()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "base\n"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    // The repository has no stashes, so any index reports the stash as gone.
    model.stashApply(3);
    CORVANE_EXPECT_TOAST(QStringLiteral("Stash apply failed"), Style::error,
                         std::optional<QString>(QStringLiteral("That stash no longer exists.")));
}

void GitViewModelStashTagTest::stashQueries()
{
    TempGitRepo repo;
    commitAndStash(repo, {QStringLiteral("stashed")});
    GitViewModel model(repo.path());
    // These queries return their results directly, so no settle is needed. Each entry pairs a
    // status letter with a path.
    const auto files = model.getStashFiles(0);
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first(), (std::pair{QStringLiteral("M"), QStringLiteral("a")}));
    QVERIFY(model.getStashFileDiff(0, QStringLiteral("a"))->contains(QStringLiteral("+stashed")));
    // An index past the end gives an empty list and an empty diff. A model opened on an empty path
    // gives an empty list too.
    QVERIFY(model.getStashFiles(5).isEmpty());
    QVERIFY(!model.getStashFileDiff(5, QStringLiteral("a")));
    GitViewModel none(QString{});
    QVERIFY(none.getStashFiles(0).isEmpty());
    settle();
}

void GitViewModelStashTagTest::tagLifecycle()
{
    RepoWithRemote repos;
    // The first commit is recorded before the second, so a lightweight tag can point back at it by
    // its 7-character prefix.
    const QString first = repos.work.head();
    repos.work.commitFiles({{QStringLiteral("a"), "2"}}, QStringLiteral("two"));
    GitViewModel model(repos.work.path());
    settle();
    QSignalSpy tags(&model, &GitViewModel::richTagsChanged);
    model.createTag(QStringLiteral("rel-2.0"), QStringLiteral("Release"), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!tags.isEmpty(), 30000);
    QCOMPARE(model.richTags().size(), 1);
    QCOMPARE(model.richTags().first().message, QStringLiteral("Release"));
    QVERIFY(!model.richTags().first().isPushed);
    // A message makes an annotated tag, whose object type is "tag". An empty message with a target
    // makes a lightweight tag, which resolves straight to the commit, as checked below.
    QCOMPARE(repos.work.git({QStringLiteral("cat-file"), QStringLiteral("-t"), QStringLiteral("rel-2.0")})
                 .trimmed(),
             QByteArray("tag"));

    model.createTag(QStringLiteral("light"), QString(), first.left(7));
    QTRY_COMPARE_WITH_TIMEOUT(model.richTags().size(), 2, 30000);
    QCOMPARE(repos.work.git({QStringLiteral("rev-parse"), QStringLiteral("light")}).trimmed(),
             first.toUtf8());
    QCOMPARE(
        repos.work.git({QStringLiteral("cat-file"), QStringLiteral("-t"), QStringLiteral("light")}).trimmed(),
        QByteArray("commit"));

    // Pushing sets isPushed on rel-2.0, and the remote delete clears it. Deleting "light" locally
    // then leaves only rel-2.0.
    model.pushTag(tagNamed(QStringLiteral("rel-2.0")));
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(model.richTags().cbegin(), model.richTags().cend(),
                                         [](const GitTag &t) { return t.name == "rel-2.0" && t.isPushed; }),
                             30000);
    model.deleteRemoteTag(tagNamed(QStringLiteral("rel-2.0")));
    QTRY_VERIFY_WITH_TIMEOUT(std::none_of(model.richTags().cbegin(), model.richTags().cend(),
                                          [](const GitTag &t) { return t.isPushed; }),
                             30000);
    model.deleteTag(tagNamed(QStringLiteral("light")));
    QTRY_COMPARE_WITH_TIMEOUT(model.richTags().size(), 1, 30000);
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

void GitViewModelStashTagTest::tagFailures()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    // Empty strings here, unlike the std::nullopt values in completionsReportTheEnd, make the
    // creation end in an error toast.
    model.createTag(QStringLiteral("rel-2.0"), QString(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Couldn't create tag rel-2.0")).has_value(), 30000);
    model.deleteTag(tagNamed(QStringLiteral("missing")));
    // The subtitle carries git's own message for the missing tag.
    CORVANE_EXPECT_TOAST(QStringLiteral("Couldn't delete tag missing"), Style::error,
                         std::optional<QString>(QStringLiteral("error: tag 'missing' not found.")));
    repo.git({QStringLiteral("tag"), QStringLiteral("local")});
    // A plain TempGitRepo has no remote, so pushing the tag and deleting it remotely both end in
    // error toasts.
    model.pushTag(tagNamed(QStringLiteral("local")));
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Couldn't push tag local")).has_value(), 30000);
    model.deleteRemoteTag(tagNamed(QStringLiteral("local")));
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Couldn't delete remote tag local")).has_value(),
                             30000);
}

// The callers that chain work (create then push, remote then local deletion, a row's busy state)
// learn the end of each action, failures included.
void GitViewModelStashTagTest::completionsReportTheEnd()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    makeStash(repo, "2", QStringLiteral("kept"));
    GitViewModel model(repo.path());
    settle();
    QList<bool> outcomes;
    // Trace: the first "once" succeeds (true). The second fails because the tag exists (false),
    // and the remote delete fails with no remote (false). Outcomes must arrive in that order.
    model.createTag(QStringLiteral("once"), std::nullopt, std::nullopt, [&](bool ok) { outcomes << ok; });
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 1, 30000);
    model.createTag(QStringLiteral("once"), std::nullopt, std::nullopt, [&](bool ok) { outcomes << ok; });
    model.deleteRemoteTag(tagNamed(QStringLiteral("once")), [&](bool ok) { outcomes << ok; });
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 3, 30000);
    QCOMPARE(outcomes, (QList<bool>{true, false, false}));

    int ended = 0;
    model.stashApply(0, [&] { ++ended; });
    QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 30000);
    // A number no stash carries ends at once, with its toast.
    model.stashDrop(7, [&] { ++ended; });
    // No wait is needed: the callback has already run when stashDrop returns.
    QCOMPARE(ended, 2);
    settle();
    // One stash line remains, because apply keeps the stash and index 7 touched nothing.
    QCOMPARE(repo.git({QStringLiteral("stash"), QStringLiteral("list")}).count('\n'), 1);
}

void GitViewModelStashTagTest::checkoutTagDetachesAndRefreshes()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    repo.git({QStringLiteral("tag"), QStringLiteral("rel-2.0")});
    repo.commitFiles({{QStringLiteral("a"), "2"}}, QStringLiteral("two"));
    GitViewModel model(repo.path());
    settle();
    // Checking out a tag detaches HEAD, so currentBranch reads "HEAD" and "a" goes back to the
    // tagged content. An unknown tag ends in an error toast.
    model.checkoutTag(QStringLiteral("rel-2.0"));
    QTRY_COMPARE_WITH_TIMEOUT(model.currentBranch(), QStringLiteral("HEAD"), 30000);
    QCOMPARE(repo.readFile(QStringLiteral("a")), QByteArray("1"));
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
    model.checkoutTag(QStringLiteral("nope"));
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Couldn't check out nope")).has_value(), 30000);
}

CORVANE_TEST_MAIN(GitViewModelStashTagTest)
#include "GitViewModelStashTagTest.moc"
