#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "Platform/AppNotifications.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Git/BranchesView.h"
#include "Views/Git/ChangesView.h"
#include "Views/Git/GitContentView.h"
#include "Views/Git/GitLoginRequiredView.h"
#include "Views/Git/GitSectionView.h"
#include "Views/Git/HistoryView.h"
#include "Views/Git/StashesView.h"
#include "Views/Git/TagsView.h"
#include "Views/Git/WorktreesView.h"
#include "Views/PullRequests/PullRequestsView.h"
#include "Views/RepoTabBar.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

class GitSectionViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void routesBySectionRepositoryAndModel();
    void signInComesFirstAndFollowsTheNotification();
    void screensKeepTheirStateAcrossARepositoryAndARebuild();
};

namespace {
void setSignedIn(bool signedIn)
{
    if (signedIn)
        QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_router")));
    else
        QVERIFY(KeychainService::shared().deleteGitHubToken());
}
} // namespace

void GitSectionViewTest::init()
{
    setSignedIn(true);
}

void GitSectionViewTest::cleanup()
{
    (void)KeychainService::shared().deleteGitHubToken();
}

// History keeps its author filter across a repository change (the search starts empty there)
// and everything across a rebuild for the same repository; the worktree list keeps its search.
void GitSectionViewTest::screensKeepTheirStateAcrossARepositoryAndARebuild()
{
    TempGitRepo first;
    first.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("initial"));
    TempGitRepo second;
    second.commitFiles({{QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("initial"));
    AppState state;
    state.connectRepo(first.path());
    QTRY_VERIFY(state.gitVM());
    GitSectionView history(state, GitSection::history);
    GitSectionView worktrees(state, GitSection::worktrees);
    const auto screen = [](const GitSectionView &section) {
        auto *frame = qobject_cast<GitContentView *>(section.currentView());
        return frame ? frame->content() : nullptr;
    };
    auto *h = qobject_cast<HistoryView *>(screen(history));
    auto *w = qobject_cast<WorktreesView *>(screen(worktrees));
    QVERIFY(h && w);
    h->setAuthorFilter(QStringLiteral("Test Author"));
    h->setSearchQuery(QStringLiteral("init"));
    w->setSearchText(QStringLiteral("feature"));

    // A zoom step or a theme: the same repository, built again.
    QPointer<QWidget> before = screen(history);
    QVERIFY(history.rebuildScreen());
    QVERIFY(worktrees.rebuildScreen());
    h = qobject_cast<HistoryView *>(screen(history));
    w = qobject_cast<WorktreesView *>(screen(worktrees));
    QVERIFY(h && w && h != before.data());
    QCOMPARE(h->authorFilter(), std::optional(QStringLiteral("Test Author")));
    QCOMPARE(h->searchQuery(), QStringLiteral("init"));
    QCOMPARE(w->searchText(), QStringLiteral("feature"));

    // Another repository.
    state.connectRepo(second.path());
    QTRY_VERIFY(state.gitVM() && state.gitVM()->repoURL() == second.path());
    QTRY_VERIFY((h = qobject_cast<HistoryView *>(screen(history))) && &h->gitVM() == state.gitVM().get());
    QTRY_VERIFY((w = qobject_cast<WorktreesView *>(screen(worktrees))) && &w->gitVM() == state.gitVM().get());
    QCOMPARE(h->authorFilter(), std::optional(QStringLiteral("Test Author")));
    QCOMPARE(h->searchQuery(), QString());
    QCOMPARE(w->searchText(), QStringLiteral("feature"));
    QVERIFY(test::drainPool(GitService::threadPool()));
}

void GitSectionViewTest::routesBySectionRepositoryAndModel()
{
    TempGitRepo first;
    first.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("initial"));
    TempGitRepo second;
    second.commitFiles({{QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("initial"));
    AppState state;
    GitSectionView view(state, GitSection::changes);
    view.resize(1000, 700);
    view.show();
    // No repository: the panel, without a tab bar.
    QCOMPARE(view.currentView()->objectName(), QStringLiteral("gitNoRepo"));
    QVERIFY(view.findChild<QPushButton *>(QStringLiteral("gitOpenRepository")));
    QVERIFY(!view.findChild<RepoTabBar *>());

    state.connectRepo(first.path());
    // Connected, its model still being made: the loader.
    if (!state.gitVM())
        QVERIFY(qobject_cast<AnimationLoaderView *>(view.currentView()));
    QTRY_VERIFY(qobject_cast<GitContentView *>(view.currentView()));
    auto *frame = qobject_cast<GitContentView *>(view.currentView());
    QVERIFY(frame->tabBar());
    auto *changes = qobject_cast<ChangesView *>(frame->content());
    QVERIFY(changes);
    QCOMPARE(&changes->gitVM(), state.gitVM().get());

    // Another repository: the same screen over the new model.
    QPointer<QWidget> before = view.currentView();
    state.connectRepo(second.path());
    QTRY_VERIFY(state.gitVM() && state.gitVM()->repoURL() == second.path());
    QTRY_VERIFY(view.currentView() != before.data());
    auto *next = qobject_cast<GitContentView *>(view.currentView());
    QTRY_VERIFY(next && qobject_cast<ChangesView *>(next->content()));
    QCOMPARE(&qobject_cast<ChangesView *>(next->content())->gitVM(), state.gitVM().get());

    // The stash and tag screens, framed the same way, over the current model.
    GitSectionView stashes(state, GitSection::stashes);
    auto *stashesFrame = qobject_cast<GitContentView *>(stashes.currentView());
    QVERIFY(stashesFrame && qobject_cast<StashesView *>(stashesFrame->content()));
    QCOMPARE(&qobject_cast<StashesView *>(stashesFrame->content())->gitVM(), state.gitVM().get());
    GitSectionView tags(state, GitSection::tags);
    auto *tagsFrame = qobject_cast<GitContentView *>(tags.currentView());
    QVERIFY(tagsFrame && qobject_cast<TagsView *>(tagsFrame->content()));
    GitSectionView worktrees(state, GitSection::worktrees);
    auto *worktreesFrame = qobject_cast<GitContentView *>(worktrees.currentView());
    QVERIFY(worktreesFrame);
    QCOMPARE(&qobject_cast<WorktreesView *>(worktreesFrame->content())->gitVM(), state.gitVM().get());
    GitSectionView branches(state, GitSection::branches);
    auto *branchesFrame = qobject_cast<GitContentView *>(branches.currentView());
    QVERIFY(branchesFrame && qobject_cast<BranchesView *>(branchesFrame->content()));

    GitSectionView pullRequests(state, GitSection::pullRequests);
    auto *prFrame = qobject_cast<GitContentView *>(pullRequests.currentView());
    QVERIFY(prFrame && qobject_cast<PullRequestsView *>(prFrame->content()));
    QVERIFY(test::drainPool(GitService::threadPool()));
}

void GitSectionViewTest::signInComesFirstAndFollowsTheNotification()
{
    setSignedIn(false);
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("initial"));
    AppState state;
    GitSectionView view(state, GitSection::history);
    view.show();
    // No token and no repository: the sign-in screen, not the panel.
    QTRY_VERIFY(qobject_cast<GitLoginRequiredView *>(view.currentView()));
    QVERIFY(!view.findChild<RepoTabBar *>());

    // A token stored elsewhere changes nothing until the notification says so: no polling.
    setSignedIn(true);
    test::drainPostedEvents();
    QVERIFY(qobject_cast<GitLoginRequiredView *>(view.currentView()));
    AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
    QCOMPARE(view.currentView()->objectName(), QStringLiteral("gitNoRepo"));

    state.connectRepo(repo.path());
    QTRY_VERIFY(qobject_cast<GitContentView *>(view.currentView()));

    // Signing out anywhere replaces the screen at once; other notifications change nothing.
    setSignedIn(false);
    AppNotifications::instance().post(QStringLiteral("themeChanged"));
    QVERIFY(qobject_cast<GitContentView *>(view.currentView()));
    AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
    QTRY_VERIFY(qobject_cast<GitLoginRequiredView *>(view.currentView()));
    QVERIFY(!view.isAuthenticated());

    // Signing in again returns to the screen of the chosen section.
    setSignedIn(true);
    AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
    QVERIFY(qobject_cast<GitContentView *>(view.currentView()));
    QVERIFY(test::drainPool(GitService::threadPool()));
}

CORVANE_TEST_MAIN(GitSectionViewTest)
#include "GitSectionViewTest.moc"
