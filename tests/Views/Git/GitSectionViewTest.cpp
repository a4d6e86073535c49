/*
 * Drives GitSectionView, the router of the Git section, against temporary git repositories. The
 * tests check which screen it shows for each section, sign-in state and repository, and that the
 * living screen widgets survive a theme change, a zoom step or a repository switch with their
 * scroll position, selection and filters kept. Most tests connect an AppState to a TempGitRepo,
 * wait for its GitViewModel, build a section view, and reach the framed screen through
 * GitContentView::content(). They then call restyleScreen, rezoomScreen or connectRepo and compare
 * the widget pointers and state. init stores a token so the router gets past sign-in, cleanup
 * resets the shared zoom and deletes the token, and each test ends by draining GitService's thread
 * pool.
 */
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Platform/AppNotifications.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Git/BranchListPanel.h"
#include "Views/Git/BranchesView.h"
#include "Views/Git/ChangedFileList.h"
#include "Views/Git/CommitFilesPanel.h"
#include "Views/Git/CommitGraphView.h"
#include "Views/Git/CommitRowList.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/HistoryToolbar.h"
#include "Views/Git/ChangesView.h"
#include "Views/Git/GitContentView.h"
#include "Views/Git/GitLoginRequiredView.h"
#include "Views/Git/GitSectionView.h"
#include "Views/Components/LazyRowList.h"
#include "Views/Git/HistoryView.h"
#include "Views/Git/StashDetailPanel.h"
#include "Views/Git/StashesView.h"
#include "Views/Git/TagsView.h"
#include "Views/Git/WorktreesView.h"
#include "Views/PullRequests/PullRequestsView.h"
#include "Views/RepoTabBar.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// Every wait here is on git in the background: on a loaded machine it takes far longer than
// QTest's five seconds.
#undef QTRY_VERIFY
// Redefined before any use, so every QTRY_VERIFY below waits up to 30 seconds instead of QTest's
// default.
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), 30000)
#undef QTRY_COMPARE
// Same for QTRY_COMPARE: each use below gets the 30-second timeout, with the same expression and
// expected value.
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), (expected), 30000)
using corvane::test::TempGitRepo;

// QtTest runs these slots in declaration order, calling init before and cleanup after each test
// function and each data row. Each _data slot supplies the rows for the slot of the same name
// without the suffix.
class GitSectionViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and data row, so each one starts with a token stored in the shared
    // keychain.
    void init();
    // Runs after every test and data row, even one that failed, so shared state is reset before
    // the next test starts.
    void cleanup();
    void routesBySectionRepositoryAndModel();
    void signInComesFirstAndFollowsTheNotification();
    void historyKeepsItsStateThroughAThemeAndAZoomStep_data();
    void historyKeepsItsStateThroughAThemeAndAZoomStep();
    void historyFollowsARepositorySwitchInPlace();
    void worktreesRestyleAndReloadInPlace();
    void listScreensKeepScrollAndSelectionThroughATheme_data();
    void listScreensKeepScrollAndSelectionThroughATheme();
    void screensFollowAZoomStepInPlace_data();
    void screensFollowAZoomStepInPlace();
};

namespace {
// Stores or deletes the GitHub token in the shared KeychainService. A failed QVERIFY here records
// the failure and returns only from this helper, so the calling test carries on to its own checks.
void setSignedIn(bool signedIn)
{
    // The stored string is only a placeholder token. Whether any token exists is what the router
    // reacts to.
    if (signedIn)
        QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_router")));
    else
        QVERIFY(KeychainService::shared().deleteGitHubToken());
}
} // namespace

void GitSectionViewTest::init()
{
    // Signed in by default, so the router shows sections rather than the sign-in screen.
    // signInComesFirstAndFollowsTheNotification signs out for itself.
    setSignedIn(true);
}

// The result of the delete is deliberately discarded, so a test that already signed out does not
// fail here.
void GitSectionViewTest::cleanup()
{
    // The tokens are shared by every view: a zoom step must not reach the next test.
    CVDesignTokens::shared().setZoom(1.0);
    (void)KeychainService::shared().deleteGitHubToken();
}

namespace {

// Returns the screen inside the router's current frame. It is nullptr when the router shows
// something other than a GitContentView (loader, no-repository panel, sign-in screen), or when the
// framed content is not a Screen.
template <typename Screen>
Screen *screenOf(const GitSectionView &section)
{
    auto *frame = qobject_cast<GitContentView *>(section.currentView());
    // Both casts must succeed. A frame holding another screen type also yields nullptr, which the
    // callers' QVERIFY catches.
    return frame ? qobject_cast<Screen *>(frame->content()) : nullptr;
}

// Equal but for the rounding of a colour written into a style sheet.
bool nearColour(const QColor &a, const QColor &b)
{
    // Allows one unit of difference in every channel, alpha included. For example, (10,20,30,255)
    // and (11,20,29,255) are near, but (12,20,30,255) is not.
    return qAbs(a.red() - b.red()) <= 1 && qAbs(a.green() - b.green()) <= 1 && qAbs(a.blue() - b.blue()) <= 1 &&
           qAbs(a.alpha() - b.alpha()) <= 1;
}

// Picks the first theme whose darkness differs from the current one, so text colours from
// CVDesignTokens actually change after the switch.
const AppTheme &otherTheme(const AppTheme &current)
{
    for (const AppTheme &theme : AppTheme::allThemes())
        if (theme.isDark != current.isDark)
            return theme;
    // Falls back to the current theme when every theme has the same darkness. The colour checks
    // then compare against the unchanged theme.
    return current;
}

} // namespace

// One bool column: true applies a theme change, false a zoom step. The rest of the test is shared.
void GitSectionViewTest::historyKeepsItsStateThroughAThemeAndAZoomStep_data()
{
    QTest::addColumn<bool>("theme");
    QTest::newRow("theme") << true;
    QTest::newRow("zoom step") << false;
}

// The living History widgets take the change: the scroll position, the selected commit with its
// open file panel, the author filter and the search stay; a theme reaches the toolbar's colours.
void GitSectionViewTest::historyKeepsItsStateThroughAThemeAndAZoomStep()
{
    // The row name selects the branch taken at the change step and whether the colour checks run.
    QFETCH(bool, theme);
    TempGitRepo repo;
    // Sixty commits, more than the 50 the model is expected to list below, so the list is long
    // enough to scroll.
    for (int i = 0; i < 60; ++i)
        repo.commitFiles({{QStringLiteral("f.txt"), QByteArray::number(i)}}, QStringLiteral("commit %1").arg(i));
    AppState state;
    state.connectRepo(repo.path());
    // connectRepo builds the model in the background. Waiting for it first means the router puts
    // up the framed HistoryView at once instead of the loader.
    QTRY_VERIFY(state.gitVM());
    GitSectionView section(state, GitSection::history);
    section.resize(900, 400);
    section.show();
    // screenOf yields nullptr if the router is not yet showing the frame. The QVERIFY below stops
    // the test before any dereference.
    HistoryView *history = screenOf<HistoryView>(section);
    QVERIFY(history);
    // List mode, so commitList() is the list on screen whose scroll bar and rows are measured.
    history->setGraphMode(false);
    QTRY_COMPARE(history->gitVM().commits().size(), 50);
    history->setAuthorFilter(QStringLiteral("Test Author"));
    history->setSearchQuery(QStringLiteral("commit"));
    // A row deep in the list, so the selection lies away from the top and is not kept by accident.
    const GitCommitLog picked = history->gitVM().commits().at(40);
    history->selectCommit(picked);
    QTRY_VERIFY(history->selectedCommit() && history->selectedCommit()->id == picked.id);
    // The scroll range appears only after the rows are laid out, hence the wait for a range above
    // 100.
    QScrollBar *scroll = history->commitList()->list()->verticalScrollBar();
    QTRY_VERIFY(scroll->maximum() > 100);
    // Laid out first: a pending layout would move the range under the value.
    test::drainPostedEvents();
    // Half the maximum puts the list mid-way. The value is read back afterwards because setValue
    // clamps into the range.
    scroll->setValue(scroll->maximum() / 2);
    test::drainPostedEvents();
    // The position reached after posted events ran. A theme change must leave exactly this value.
    const int scrolled = scroll->value();
    QVERIFY(scrolled > 0);
    // The row under the viewport's top-left pixel. This row must still be at the top after either
    // change.
    const int topRow = history->commitList()->list()->indexAt(QPoint(1, 1)).row();
    // A QPointer becomes null if the HistoryView is deleted. Comparing it afterwards tells an
    // in-place update apart from a rebuilt screen.
    QPointer<HistoryView> before = history;

    // The theme is set on the state first and then handed to the section. The test requires
    // restyleScreen to return true.
    const AppTheme &next = otherTheme(state.currentTheme());
    if (theme) {
        state.setCurrentTheme(next);
        QVERIFY(section.restyleScreen(next));
    } else {
        // The zoom level goes to the state, then rezoomScreen must report that the living screen
        // took it.
        state.setZoomLevel(1.3);
        QVERIFY(section.rezoomScreen());
    }
    // Restyling and relayout may be posted, so they are run before anything is measured.
    test::drainPostedEvents();
    // The same HistoryView object, not merely one of the same type.
    QCOMPARE(screenOf<HistoryView>(section), before.data());
    // Taller rows after a zoom step: the same row stays at the top.
    if (theme)
        QCOMPARE(scroll->value(), scrolled);
    // Checked for both rows. A zoom step may change the scroll value, but the same row must stay
    // at the top.
    QCOMPARE(history->commitList()->list()->indexAt(QPoint(1, 1)).row(), topRow);
    QVERIFY(history->selectedCommit() && history->selectedCommit()->id == picked.id);
    // The files panel stays open because the selected commit survived.
    QVERIFY(history->filesPanel()->isVisible());
    QCOMPARE(history->authorFilter(), std::optional(QStringLiteral("Test Author")));
    QCOMPARE(history->searchQuery(), QStringLiteral("commit"));
    QCOMPARE(history->toolbar()->searchField()->text(), QStringLiteral("commit"));
    if (theme) {
        // The new theme's badge background must appear, as CSS text, in the count badge's style
        // sheet.
        QVERIFY(history->toolbar()->countBadge()->styleSheet().contains(GitColors::cssColor(next.badgeBackground())));
        auto *line = history->findChild<QWidget *>(QStringLiteral("hairline"));
        // The hairline separator is coloured through its palette, so its Window role must equal
        // the new border colour exactly.
        QCOMPARE(line->palette().color(QPalette::Window), next.borderSubtle());
        auto *message = history->filesPanel()->findChild<QLabel *>(QStringLiteral("commitFilesMessage"));
        QCOMPARE(message->palette().color(QPalette::WindowText),
                 CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, next.isDark));
        // Style-sheeted pieces too: they keep the palette of their first polish unless restyled.
        QVERIFY(nearColour(history->toolbar()->searchField()->palette().color(QPalette::Text),
                           CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, next.isDark)));
        // Compared within one unit per channel, because this label's colour passes through a style
        // sheet.
        auto *files = history->filesPanel()->findChild<QLabel *>(QStringLiteral("commitFilesCount"));
        QVERIFY(nearColour(files->palette().color(QPalette::WindowText),
                           CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, next.isDark)));
    }
    // Waits for background git jobs to finish and fails the test if they do not. Without it, work
    // for this test's repository could still be running into the next one.
    QVERIFY(test::drainPool(GitService::threadPool()));
}

// Another repository reaches the same History widgets: the author filter stays; the search,
// the selected commit and its panel go; the rows are the new repository's.
void GitSectionViewTest::historyFollowsARepositorySwitchInPlace()
{
    // Two repositories told apart by their single commit message, which the last checks read to
    // confirm the rows came from the second.
    TempGitRepo first;
    first.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first repository"));
    TempGitRepo second;
    second.commitFiles({{QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("second repository"));
    AppState state;
    state.connectRepo(first.path());
    QTRY_VERIFY(state.gitVM());
    GitSectionView section(state, GitSection::history);
    section.resize(900, 500);
    section.show();
    HistoryView *history = screenOf<HistoryView>(section);
    QVERIFY(history);
    // Graph mode, so the graph commits load too and the graph view's row count can be checked
    // after each switch.
    history->setGraphMode(true);
    // One commit in each list: TempGitRepo is expected to hold only the commit made above.
    QTRY_COMPARE(history->gitVM().commits().size(), 1);
    QTRY_COMPARE(history->gitVM().graphCommits().size(), 1);
    history->setAuthorFilter(QStringLiteral("Test Author"));
    history->setSearchQuery(QStringLiteral("first"));
    history->selectCommit(history->gitVM().commits().first());
    QTRY_VERIFY(history->selectedCommit());

    // The same folder chosen again: a new model, and nothing the user set up goes.
    const GitViewModel *firstModel = state.gitVM().get();
    // Reconnecting the same path still creates a new GitViewModel.
    state.connectRepo(first.path());
    QTRY_VERIFY(state.gitVM().get() != firstModel);
    test::drainPostedEvents();
    // The same screen object, now bound to the new model instead of being rebuilt.
    QCOMPARE(screenOf<HistoryView>(section), history);
    QCOMPARE(&history->gitVM(), state.gitVM().get());
    // For the same folder the search, the selection and its open panel all stay.
    QCOMPARE(history->searchQuery(), QStringLiteral("first"));
    QVERIFY(history->selectedCommit() && history->filesPanel()->isVisible());
    // Graph rows are reloaded from the new model. One row is expected, as before.
    QTRY_COMPARE(history->graphView()->rowCount(), 1);

    state.connectRepo(second.path());
    // Waits for the model whose repoURL is the second path. Until then gitVM() may still return
    // the earlier model.
    QTRY_VERIFY(state.gitVM() && state.gitVM()->repoURL() == second.path());
    test::drainPostedEvents();
    QCOMPARE(screenOf<HistoryView>(section), history);
    QCOMPARE(&history->gitVM(), state.gitVM().get());
    QCOMPARE(history->authorFilter(), std::optional(QStringLiteral("Test Author")));
    // A different repository clears the search in both the screen state and the toolbar's field,
    // while the author filter stays.
    QCOMPARE(history->searchQuery(), QString());
    QCOMPARE(history->toolbar()->searchField()->text(), QString());
    // The selected commit belonged to the old repository, so it is dropped and its files panel
    // hidden.
    QVERIFY(!history->selectedCommit());
    QVERIFY(history->filesPanel()->isHidden());
    // Rows are identified by commit message, so a stale row from the first repository fails this
    // wait.
    QTRY_VERIFY(history->gitVM().graphCommits().size() == 1 &&
                history->gitVM().graphCommits().first().message == QStringLiteral("second repository"));
    QTRY_COMPARE(history->graphView()->rowCount(), 1);
    // The list view's commits must also come from the second repository, not only the graph's.
    QTRY_VERIFY(!history->gitVM().commits().isEmpty() &&
                history->gitVM().commits().first().message == QStringLiteral("second repository"));
    // The old model no longer reaches the screen.
    QVERIFY(test::drainPool(GitService::threadPool()));
}

// The worktree list is restyled and reloaded in the same widgets: a theme keeps the search and
// the expanded row; another repository keeps the search, closes the row and lists its own trees.
void GitSectionViewTest::worktreesRestyleAndReloadInPlace()
{
    // The first repository gets a second worktree. The second repository has only its main one.
    TempGitRepo first;
    first.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("initial"));
    // The extra worktree lives outside the repository, in a separate temporary directory, on a new
    // branch named feature.
    QTemporaryDir elsewhere;
    const QString extra = elsewhere.path() + QStringLiteral("/feature");
    first.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-b"), QStringLiteral("feature"), extra});
    TempGitRepo second;
    second.commitFiles({{QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("initial"));
    AppState state;
    state.connectRepo(first.path());
    QTRY_VERIFY(state.gitVM());
    GitSectionView section(state, GitSection::worktrees);
    section.resize(900, 500);
    section.show();
    WorktreesView *worktrees = screenOf<WorktreesView>(section);
    QVERIFY(worktrees);
    QTRY_COMPARE(worktrees->gitVM().worktrees().size(), 2);
    // Index 1 is taken as the added worktree. Its path is read from the model, so later
    // comparisons use the model's own spelling.
    const QString extraPath = worktrees->gitVM().worktrees().at(1).path;
    worktrees->setSearchText(QStringLiteral("feature"));
    // Expansion is keyed by the worktree's path, which expandedWorktreeID reports back.
    worktrees->expandRow(extraPath);
    QCOMPARE(worktrees->expandedWorktreeID(), std::optional(extraPath));

    // Theme and zoom are both applied at the same level in a row. Neither may rebuild the screen
    // or lose the search or the expansion.
    const AppTheme &next = otherTheme(state.currentTheme());
    state.setCurrentTheme(next);
    QVERIFY(section.restyleScreen(next));
    QVERIFY(section.rezoomScreen());
    test::drainPostedEvents();
    QCOMPARE(screenOf<WorktreesView>(section), worktrees);
    QCOMPARE(worktrees->searchText(), QStringLiteral("feature"));
    QCOMPARE(worktrees->expandedWorktreeID(), std::optional(extraPath));
    // The expanded row is still built and can be reached by its path.
    QVERIFY(worktrees->row(extraPath));
    auto *count = worktrees->findChild<QLabel *>(QStringLiteral("worktreesCount"));
    // The count badge carries the new badge fill in its style sheet and the secondary text colour
    // in its palette, the latter within rounding.
    QVERIFY(count->styleSheet().contains(GitColors::cssColor(next.badgeBackground())));
    QVERIFY(nearColour(count->palette().color(QPalette::WindowText),
                       CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, next.isDark)));

    // The same folder chosen again keeps the expanded row.
    const GitViewModel *firstModel = state.gitVM().get();
    state.connectRepo(first.path());
    // Reconnecting the same folder gives a new model, and the expansion survives because that path
    // is still listed.
    QTRY_VERIFY(state.gitVM().get() != firstModel);
    test::drainPostedEvents();
    QCOMPARE(&worktrees->gitVM(), state.gitVM().get());
    // The expanded path is unchanged after the model swap.
    QCOMPARE(worktrees->expandedWorktreeID(), std::optional(extraPath));

    // In another repository the search stays but the expansion is cleared.
    state.connectRepo(second.path());
    QTRY_VERIFY(state.gitVM() && state.gitVM()->repoURL() == second.path());
    test::drainPostedEvents();
    QCOMPARE(screenOf<WorktreesView>(section), worktrees);
    QCOMPARE(&worktrees->gitVM(), state.gitVM().get());
    QCOMPARE(worktrees->searchText(), QStringLiteral("feature"));
    QCOMPARE(worktrees->expandedWorktreeID(), std::nullopt);
    // The second repository lists one worktree. Only the final folder name of its path is compared
    // with the repository's.
    QTRY_VERIFY(worktrees->gitVM().worktrees().size() == 1 &&
                worktrees->gitVM().worktrees().first().path.endsWith(QFileInfo(second.path()).fileName()));
    QVERIFY(test::drainPool(GitService::threadPool()));
}

void GitSectionViewTest::routesBySectionRepositoryAndModel()
{
    TempGitRepo first;
    first.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("initial"));
    TempGitRepo second;
    second.commitFiles({{QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("initial"));
    AppState state;
    // Built before any repository is connected, so the router starts on the no-repository panel.
    GitSectionView view(state, GitSection::changes);
    view.resize(1000, 700);
    view.show();
    // No repository: the panel, without a tab bar.
    QCOMPARE(view.currentView()->objectName(), QStringLiteral("gitNoRepo"));
    // The panel offers an open-repository button and has no tab bar, since there is no repository
    // to tab between.
    QVERIFY(view.findChild<QPushButton *>(QStringLiteral("gitOpenRepository")));
    QVERIFY(!view.findChild<RepoTabBar *>());

    // The model is made in the background, so right after this call gitVM() may or may not exist
    // yet.
    state.connectRepo(first.path());
    // Connected, its model still being made: the loader.
    if (!state.gitVM())
        QVERIFY(qobject_cast<AnimationLoaderView *>(view.currentView()));
    // Waits until the model exists and the router has swapped in the framed content.
    QTRY_VERIFY(qobject_cast<GitContentView *>(view.currentView()));
    auto *frame = qobject_cast<GitContentView *>(view.currentView());
    QVERIFY(frame->tabBar());
    auto *changes = qobject_cast<ChangesView *>(frame->content());
    QVERIFY(changes);
    // The Changes screen works on the state's current model, compared by address.
    QCOMPARE(&changes->gitVM(), state.gitVM().get());

    // Another repository: the same screen over the new model.
    QPointer<QWidget> before = view.currentView();
    state.connectRepo(second.path());
    // Waits for the model of the second path first, then for a current widget different from the
    // one held before.
    QTRY_VERIFY(state.gitVM() && state.gitVM()->repoURL() == second.path());
    QTRY_VERIFY(view.currentView() != before.data());
    auto *next = qobject_cast<GitContentView *>(view.currentView());
    QTRY_VERIFY(next && qobject_cast<ChangesView *>(next->content()));
    // The new Changes screen is bound to the second repository's model.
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
    // For worktrees the frame is checked and its content's model compared with the state's.
    QVERIFY(worktreesFrame);
    QCOMPARE(&qobject_cast<WorktreesView *>(worktreesFrame->content())->gitVM(), state.gitVM().get());
    GitSectionView branches(state, GitSection::branches);
    auto *branchesFrame = qobject_cast<GitContentView *>(branches.currentView());
    QVERIFY(branchesFrame && qobject_cast<BranchesView *>(branchesFrame->content()));

    // Pull requests are framed by GitContentView too, around a PullRequestsView.
    GitSectionView pullRequests(state, GitSection::pullRequests);
    auto *prFrame = qobject_cast<GitContentView *>(pullRequests.currentView());
    QVERIFY(prFrame && qobject_cast<PullRequestsView *>(prFrame->content()));
    // Drains background git work started by all the section views above before they are destroyed.
    QVERIFY(test::drainPool(GitService::threadPool()));
}

void GitSectionViewTest::signInComesFirstAndFollowsTheNotification()
{
    // Overrides the signed-in start from init for this test.
    setSignedIn(false);
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("initial"));
    AppState state;
    // No repository is connected while the view is built.
    GitSectionView view(state, GitSection::history);
    view.show();
    // No token and no repository: the sign-in screen, not the panel.
    QTRY_VERIFY(qobject_cast<GitLoginRequiredView *>(view.currentView()));
    QVERIFY(!view.findChild<RepoTabBar *>());

    // A token stored elsewhere changes nothing until the notification says so: no polling.
    setSignedIn(true);
    test::drainPostedEvents();
    QVERIFY(qobject_cast<GitLoginRequiredView *>(view.currentView()));
    // Posting the notification switches at once: a plain QCOMPARE follows, with no waiting.
    AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
    // Signed in but without a repository, so the no-repository panel comes next.
    QCOMPARE(view.currentView()->objectName(), QStringLiteral("gitNoRepo"));

    // With a repository connected, the router goes on to the framed screen once the model exists.
    state.connectRepo(repo.path());
    QTRY_VERIFY(qobject_cast<GitContentView *>(view.currentView()));

    // Signing out anywhere replaces the screen at once; other notifications change nothing.
    setSignedIn(false);
    AppNotifications::instance().post(QStringLiteral("themeChanged"));
    QVERIFY(qobject_cast<GitContentView *>(view.currentView()));
    // Only the auth notification makes the router re-read the keychain and replace the screen with
    // sign-in.
    AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
    QTRY_VERIFY(qobject_cast<GitLoginRequiredView *>(view.currentView()));
    QVERIFY(!view.isAuthenticated());

    // Signing in again returns to the screen of the chosen section.
    setSignedIn(true);
    AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
    QVERIFY(qobject_cast<GitContentView *>(view.currentView()));
    QVERIFY(test::drainPool(GitService::threadPool()));
}

namespace {

// A repository whose list for the screen is long enough to scroll: 80 changed files, 80
// branches, 300 tags, 25 stashes or 60 commits.
void fillListsFor(TempGitRepo &repo, GitSection screenKind)
{
    // Every kind gets one first commit, so HEAD exists for the refs written below.
    repo.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
    // History gets 60 more commits, 61 in total.
    if (screenKind == GitSection::history) {
        for (int i = 0; i < 60; ++i)
            repo.commitFiles({{QStringLiteral("f.txt"), QByteArray::number(i)}}, QStringLiteral("commit %1").arg(i));
    }
    // HEAD's commit id as bytes, the object every packed ref below points at.
    const QByteArray head = repo.head().toUtf8();
    QByteArray refs;
    // Three hundred iterations: tags use them all, while branches and changed files use only the
    // first 80.
    for (int i = 0; i < 300; ++i) {
        // Padded to three digits, so 7 becomes "007" and the tags run v000 to v299. The search
        // "v1" then matches exactly v100 to v199, 100 tags.
        const QByteArray n = QByteArray::number(i).rightJustified(3, '0');
        if (screenKind == GitSection::tags)
            refs += head + " refs/tags/v" + n + "\n";
        else if (screenKind == GitSection::branches && i < 80)
            refs += head + " refs/heads/topic-" + n + "\n";
        else if (screenKind == GitSection::changes && i < 80)
            repo.writeFile(QStringLiteral("new-%1.txt").arg(QString::fromLatin1(n)), n + "\n");
    }
    // All refs are written as one packed-refs file instead of a git command per ref. Kinds without
    // refs write nothing.
    if (!refs.isEmpty())
        repo.writeFile(QStringLiteral(".git/packed-refs"), refs);
    // Each round changes a.txt and stashes the change, leaving a clean tree for the next round: 25
    // stashes named stash 0 to stash 24.
    if (screenKind == GitSection::stashes) {
        for (int i = 0; i < 25; ++i) {
            repo.writeFile(QStringLiteral("a.txt"), QByteArray::number(i) + "\n");
            repo.git({QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-m"),
                      QStringLiteral("stash %1").arg(i)});
        }
    }
}

} // namespace

void GitSectionViewTest::listScreensKeepScrollAndSelectionThroughATheme_data()
{
    // Four list screens. History and worktrees have their own tests above.
    QTest::addColumn<GitSection>("screenKind");
    QTest::newRow("changes") << GitSection::changes;
    QTest::newRow("branches") << GitSection::branches;
    QTest::newRow("stashes") << GitSection::stashes;
    QTest::newRow("tags") << GitSection::tags;
}

// A theme change reaches the living list screens: the same widget, its list at the same scroll
// position, the filter or the selection kept, and rows, badges and texts in the new theme's
// colours.
void GitSectionViewTest::listScreensKeepScrollAndSelectionThroughATheme()
{
    // Shared body: each row fills the repository for its screen kind and then takes that screen's
    // branch below.
    QFETCH(GitSection, screenKind);
    TempGitRepo repo;
    fillListsFor(repo, screenKind);
    AppState state;
    state.connectRepo(repo.path());
    QTRY_VERIFY(state.gitVM());
    GitSectionView section(state, screenKind);
    section.resize(1200, 400);
    section.show();
    // Waits until the window is shown, so the lists get real viewport sizes and scroll ranges.
    QVERIFY(QTest::qWaitForWindowExposed(&section));
    auto *frame = qobject_cast<GitContentView *>(section.currentView());
    QVERIFY(frame);
    QPointer<QWidget> screen = frame->content();
    // A reference to the model. No repository switch happens here, so it stays valid for the whole
    // test.
    GitViewModel &vm = *state.gitVM();

    // Each screen's list, scrolled, with something chosen in it.
    QScrollBar *bar = nullptr;
    QString chosen;
    // Changes: selects the 41st of 80 unstaged files and waits for its diff before reading the
    // scroll bar.
    if (auto *changes = qobject_cast<ChangesView *>(screen)) {
        QTRY_COMPARE_WITH_TIMEOUT(vm.unstagedFiles().size(), 80, 30000);
        QSignalSpy loaded(changes, &ChangesView::diffLoaded);
        changes->selectFile(vm.unstagedFiles().at(40), false);
        QVERIFY(loaded.wait(30000));
        chosen = changes->selectedFile()->path;
        bar = changes->unstagedSection()->listView()->verticalScrollBar();
    } else if (auto *branches = qobject_cast<BranchesView *>(screen)) {
        // 81 local branches: the 80 topic branches plus the branch the repository started on.
        QTRY_COMPARE_WITH_TIMEOUT(vm.localBranches().size(), 81, 30000);
        vm.selectBranch(vm.localBranches().at(40));
        chosen = vm.localBranches().at(40).name;
        // Waits for that branch's commits to finish loading and for the panel to show its name.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoadingBranchCommits(), 30000);
        QTRY_COMPARE(screen->findChild<QLabel *>(QStringLiteral("commitPanelBranchName"))->text(), chosen);
        bar = branches->listPanel()->localArea()->verticalScrollBar();
    } else if (auto *stashes = qobject_cast<StashesView *>(screen)) {
        // Stashes: selects the 21st stash, waits for its files, then opens a.txt's diff in the
        // detail panel.
        QTRY_COMPARE_WITH_TIMEOUT(vm.stashes().size(), 25, 30000);
        QSignalSpy loaded(stashes, &StashesView::filesLoaded);
        stashes->selectStash(vm.stashes().at(20));
        QVERIFY(loaded.wait(30000));
        stashes->selectFile(QStringLiteral("a.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(stashes->detailPanel()->diffView(), 30000);
        chosen = stashes->selectedStash()->message;
        bar = stashes->list()->verticalScrollBar();
    } else if (auto *tags = qobject_cast<TagsView *>(screen)) {
        // Tags: all 300 listed, then narrowed to the 100 that start with "v1"; the query itself is
        // what must be kept.
        QTRY_COMPARE_WITH_TIMEOUT(tags->shownTags().size(), 300, 30000);
        tags->setSearchQuery(QStringLiteral("v1"));
        chosen = tags->searchQuery();
        bar = tags->list()->verticalScrollBar();
    }
    QVERIFY(bar);
    // A range above 200 pixels, so half of it is a real scroll position.
    QTRY_VERIFY(bar->maximum() > 200);
    test::drainPostedEvents();
    bar->setValue(bar->maximum() / 2);
    // The clamped value actually reached. After the theme change it must match exactly.
    const int scrolled = bar->value();
    QVERIFY(scrolled > 0);

    // A copy of the theme, unlike the references taken in the other tests.
    const AppTheme next = otherTheme(state.currentTheme());
    state.setCurrentTheme(next);
    QVERIFY(section.restyleScreen(next));
    test::drainPostedEvents();
    // The frame still holds the same screen object, and its scroll bar has not moved.
    QCOMPARE(qobject_cast<GitContentView *>(section.currentView())->content(), screen.data());
    QCOMPARE(bar->value(), scrolled);
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, next.isDark);
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, next.isDark);
    const QString badgeFill = GitColors::cssColor(next.badgeBackground());
    if (auto *changes = qobject_cast<ChangesView *>(screen)) {
        QCOMPARE(changes->selectedFile()->path, chosen);
        QVERIFY(changes->diffView() && changes->diffView()->isVisible());
        // In Changes, the diff stays open and its header label takes the new badge fill.
        QVERIFY(changes->findChild<QLabel *>(QStringLiteral("diffHeaderSide"))->styleSheet().contains(badgeFill));
        // The empty-list text is set through its palette, so the tertiary colour must match
        // exactly.
        QCOMPARE(changes->findChild<QLabel *>(QStringLiteral("emptyListText"))->palette().color(QPalette::WindowText),
                 tertiary);
        // The file names are drawn in the list's text colour, and the switchers carry theirs.
        const QColor primary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, next.isDark);
        // The list's text colour is written through a style sheet, so it is compared within
        // rounding.
        QVERIFY(nearColour(changes->unstagedSection()->listView()->palette().color(QPalette::WindowText), primary));
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("branchSwitcher"))
                    ->styleSheet()
                    .contains(GitColors::cssColor(primary)));
    } else if (qobject_cast<BranchesView *>(screen)) {
        QVERIFY(vm.selectedBranch());
        QCOMPARE(vm.selectedBranch()->name, chosen);
        // Branches: the selection, the commit badge's fill, the panel's branch name and the
        // section header's text colour all follow the new theme.
        QVERIFY(screen->findChild<QLabel *>(QStringLiteral("commitCountBadge"))->styleSheet().contains(badgeFill));
        auto *name = screen->findChild<QLabel *>(QStringLiteral("commitPanelBranchName"));
        QCOMPARE(name->text(), chosen);
        QCOMPARE(name->palette().color(QPalette::WindowText),
                 CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, next.isDark));
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("localSectionHeader"))
                    ->styleSheet()
                    .contains(GitColors::cssColor(
                        CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, next.isDark))));
    } else if (auto *stashes = qobject_cast<StashesView *>(screen)) {
        QCOMPARE(stashes->selectedStash()->message, chosen);
        QCOMPARE(stashes->selectedStashFile(), std::optional(QStringLiteral("a.txt")));
        QVERIFY(stashes->detailPanel()->diffView() && stashes->detailPanel()->diffView()->isVisible());
        QVERIFY(screen->findChild<QLabel *>(QStringLiteral("stashCount"))->styleSheet().contains(badgeFill));
        // Every stash row's reference label takes the tertiary colour, not only the rows in view.
        for (StashRow *row : stashes->rows())
            QCOMPARE(row->findChild<QLabel *>(QStringLiteral("stashReference"))->palette().color(QPalette::WindowText),
                     tertiary);
        StashRow *selected = stashes->row(20);
        QVERIFY(selected);
        // The selected row's background is the accent at 12 % opacity, written as CSS into its
        // style sheet.
        QVERIFY(selected->styleSheet().contains(
            GitColors::cssColor(GitColors::withOpacity(next.accentColor.color(), 0.12))));
    } else if (auto *tags = qobject_cast<TagsView *>(screen)) {
        QCOMPARE(tags->searchQuery(), chosen);
        QCOMPARE(tags->filterField()->text(), chosen);
        // Tags: the filter field keeps its text and takes the primary text colour within rounding.
        QVERIFY(nearColour(tags->filterField()->palette().color(QPalette::Text),
                           CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, next.isDark)));
        QLabel *badge = tags->countBadge();
        QVERIFY(badge->styleSheet().contains(badgeFill));
        QVERIFY(nearColour(badge->palette().color(QPalette::WindowText), secondary));
        QVERIFY(!tags->rows().isEmpty());
        // Every shown row still matches the query, its hash label is tertiary, and its push button
        // carries the accent colour.
        for (TagRow *row : tags->rows()) {
            QVERIFY(row->tag().name.startsWith(chosen));
            QCOMPARE(row->findChild<QLabel *>(QStringLiteral("tagHash"))->palette().color(QPalette::WindowText),
                     tertiary);
            QVERIFY(row->pushButton()->styleSheet().contains(GitColors::cssColor(next.accentColor.color())));
        }
    }
    QVERIFY(test::drainPool(GitService::threadPool()));
}

void GitSectionViewTest::screensFollowAZoomStepInPlace_data()
{
    // Five screens. History is added here to the four list screens.
    QTest::addColumn<GitSection>("screenKind");
    QTest::newRow("changes with a diff open") << GitSection::changes;
    QTest::newRow("history") << GitSection::history;
    QTest::newRow("branches") << GitSection::branches;
    QTest::newRow("tags") << GitSection::tags;
    QTest::newRow("stashes") << GitSection::stashes;
}

namespace {

// What a zoom step must scale on a screen, read from the living widgets.
struct ZoomProbe
{
    // QPointer, so a label destroyed by the step reads as null instead of dangling.
    QPointer<QLabel> label;                // a text label whose font the screen set
    // Each screen supplies its own readers. They are called again after every step, because row
    // widgets may be rebuilt.
    std::function<QFont()> rowFont;        // a row's text, painted or in a row widget
    std::function<int()> rowHeight;        // a row of the screen's list
    // Decides how row height is checked: painted rows must scale by the factor, widget rows only
    // need to grow.
    bool painted = false;                  // rows painted whole: their height is all text
    std::function<int()> topRow;           // the row at the top of the list's view
    // Every entry must still be alive after each step. The screen itself is appended later.
    QList<QPointer<QWidget>> kept;         // widgets that must outlive the step
};

// Finds the first row whose rectangle reaches the scroll offset. With 20-pixel rows and an offset
// of 410, row 19 ends at 399 and row 20 ends at 419, so 20 is returned.
int topRowOf(LazyRowList *list)
{
    const int y = list->verticalScrollBar()->value();
    for (int i = 0; i < list->count(); ++i)
        if (list->rowRect(i).bottom() >= y)
            return i;
    // No row reaches the offset: the list is empty or the offset lies past every row.
    return -1;
}

int topRowOf(QListView *list)
{
    // The row under the viewport's top-left pixel, or -1 when no row is there.
    return list->indexAt(QPoint(1, 1)).row();
}

} // namespace

// A zoom step reaches the living screens: the same widgets, their labels' and rows' text grown by
// the factor, rows taller, the list showing the same rows and what was chosen still chosen; the
// step back restores every size exactly.
void GitSectionViewTest::screensFollowAZoomStepInPlace()
{
    // Shared body: each branch fills the probe and a check of the user's choice for its screen,
    // then the same two zoom steps run.
    QFETCH(GitSection, screenKind);
    TempGitRepo repo;
    fillListsFor(repo, screenKind);
    AppState state;
    state.connectRepo(repo.path());
    QTRY_VERIFY(state.gitVM());
    GitSectionView section(state, screenKind);
    section.resize(1200, 500);
    section.show();
    QVERIFY(QTest::qWaitForWindowExposed(&section));
    auto *frame = qobject_cast<GitContentView *>(section.currentView());
    QVERIFY(frame);
    QPointer<QWidget> screen = frame->content();
    GitViewModel &vm = *state.gitVM();

    ZoomProbe probe;
    QScrollBar *bar = nullptr;
    std::function<void()> verifyChoice;
    // Changes: painted rows measured through the list's first row, the count label, and the open
    // diff view.
    if (auto *changes = qobject_cast<ChangesView *>(screen)) {
        QTRY_COMPARE_WITH_TIMEOUT(vm.unstagedFiles().size(), 80, 30000);
        QSignalSpy loaded(changes, &ChangesView::diffLoaded);
        changes->selectFile(vm.unstagedFiles().at(40), false);
        QVERIFY(loaded.wait(30000));
        const QString chosen = changes->selectedFile()->path;
        ChangedFileSection *files = changes->unstagedSection();
        QListView *list = files->listView();
        DiffContentView *diff = changes->diffView();
        QVERIFY(diff);
        probe.label = files->countLabel();
        probe.rowFont = [files] { return files->nameFont(); };
        probe.rowHeight = [list] { return list->visualRect(list->model()->index(0, 0)).height(); };
        probe.topRow = [list] { return topRowOf(list); };
        probe.kept = {diff, list};
        probe.painted = true;
        bar = list->verticalScrollBar();
        // The open diff is the same view, its text and lines scaled with the rest.
        verifyChoice = [changes, chosen, diff, code = diff->codeFont().pixelSize(), line = diff->rowHeight()] {
            QCOMPARE(changes->selectedFile()->path, chosen);
            QCOMPARE(changes->diffView(), diff);
            QVERIFY(diff->isVisible());
            const double zoom = CVDesignTokens::shared().zoom();
            // The code font scales with the current zoom: 12 pixels at 1.5 should be 18, give or
            // take one.
            QVERIFY(qAbs(diff->codeFont().pixelSize() - code * zoom) <= 1);
            // At zoom 1 the row height must come back exactly. Above 1 it only has to grow.
            if (zoom > 1)
                QVERIFY(diff->rowHeight() > line);
            else
                QCOMPARE(diff->rowHeight(), line);
        };
    } else if (auto *history = qobject_cast<HistoryView *>(screen)) {
        // History: list mode, the 31st commit selected and an author filter set. All three must
        // survive both steps.
        history->setGraphMode(false);
        QTRY_COMPARE(history->gitVM().commits().size(), 50);
        history->setAuthorFilter(QStringLiteral("Test Author"));
        const GitCommitLog picked = history->gitVM().commits().at(30);
        history->selectCommit(picked);
        QTRY_VERIFY(history->selectedCommit() && history->selectedCommit()->id == picked.id);
        CommitRowList *rows = history->commitList();
        QListView *list = rows->list();
        probe.label = history->toolbar()->countBadge();
        probe.rowFont = [rows] { return rows->messageFont(); };
        probe.rowHeight = [list] { return list->visualRect(list->model()->index(0, 0)).height(); };
        probe.topRow = [list] { return topRowOf(list); };
        probe.kept = {rows, history->filesPanel()};
        probe.painted = true;
        bar = list->verticalScrollBar();
        verifyChoice = [history, picked] {
            QVERIFY(history->selectedCommit() && history->selectedCommit()->id == picked.id);
            QVERIFY(history->filesPanel()->isVisible());
            QCOMPARE(history->authorFilter(), std::optional(QStringLiteral("Test Author")));
        };
    } else if (auto *branches = qobject_cast<BranchesView *>(screen)) {
        QTRY_COMPARE_WITH_TIMEOUT(vm.localBranches().size(), 81, 30000);
        vm.selectBranch(vm.localBranches().at(40));
        const QString chosen = vm.localBranches().at(40).name;
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoadingBranchCommits(), 30000);
        // The branch list must be a LazyRowList, so its row geometry and built rows can be read.
        auto *area = qobject_cast<LazyRowList *>(branches->listPanel()->localArea());
        QVERIFY(area);
        probe.label = screen->findChild<QLabel *>(QStringLiteral("commitPanelBranchName"));
        bar = area->verticalScrollBar();
        // Captures the model by reference. The check reads the selected branch's name after each
        // step.
        verifyChoice = [&vm, chosen] { QCOMPARE(vm.selectedBranch()->name, chosen); };
        probe.rowHeight = [area] { return area->rowRect(0).height(); };
        probe.topRow = [area] { return topRowOf(area); };
        probe.kept = {area};
        // The font comes from the built row at the top. With no built row or no name label, a
        // default QFont is returned, whose pixel size is not positive, so the baseline check
        // fails.
        probe.rowFont = [area] {
            QWidget *row = area->builtRow(topRowOf(area));
            QLabel *name = row ? row->findChild<QLabel *>(QStringLiteral("branchName")) : nullptr;
            return name ? name->font() : QFont();
        };
    } else if (auto *tags = qobject_cast<TagsView *>(screen)) {
        QTRY_COMPARE_WITH_TIMEOUT(tags->shownTags().size(), 300, 30000);
        // Tags: filtered to "v1", and the query is the choice that must survive both steps.
        tags->setSearchQuery(QStringLiteral("v1"));
        LazyRowList *list = tags->list();
        probe.label = tags->countBadge();
        bar = list->verticalScrollBar();
        verifyChoice = [tags] {
            QCOMPARE(tags->searchQuery(), QStringLiteral("v1"));
            QCOMPARE(tags->filterField()->text(), QStringLiteral("v1"));
        };
        probe.rowHeight = [list] { return list->rowRect(0).height(); };
        probe.topRow = [list] { return topRowOf(list); };
        probe.kept = {list};
        // The row font is read from the hash label of the built top row.
        probe.rowFont = [list] {
            QWidget *row = list->builtRow(topRowOf(list));
            QLabel *hash = row ? row->findChild<QLabel *>(QStringLiteral("tagHash")) : nullptr;
            return hash ? hash->font() : QFont();
        };
    } else if (auto *stashes = qobject_cast<StashesView *>(screen)) {
        QTRY_COMPARE_WITH_TIMEOUT(vm.stashes().size(), 25, 30000);
        QSignalSpy loaded(stashes, &StashesView::filesLoaded);
        // Stashes: the 21st stash selected, with its files loaded before measuring.
        stashes->selectStash(vm.stashes().at(20));
        QVERIFY(loaded.wait(30000));
        const QString chosen = stashes->selectedStash()->message;
        LazyRowList *list = stashes->list();
        probe.label = screen->findChild<QLabel *>(QStringLiteral("stashCount"));
        bar = list->verticalScrollBar();
        verifyChoice = [stashes, chosen] { QCOMPARE(stashes->selectedStash()->message, chosen); };
        probe.rowHeight = [list] { return list->rowRect(0).height(); };
        probe.topRow = [list] { return topRowOf(list); };
        probe.kept = {list, stashes->detailPanel()};
        // The row font is read from the reference label of the built top row.
        probe.rowFont = [list] {
            QWidget *row = list->builtRow(topRowOf(list));
            QLabel *reference = row ? row->findChild<QLabel *>(QStringLiteral("stashReference")) : nullptr;
            return reference ? reference->font() : QFont();
        };
    }
    // Every screen branch must have set a scroll bar and a label. An unknown screen type fails
    // here.
    QVERIFY(bar && probe.label);
    QTRY_VERIFY(bar->maximum() > 200);
    test::drainPostedEvents();
    // Scrolled to half the range, with posted events run before and after so the reading is
    // stable.
    bar->setValue(bar->maximum() / 2);
    test::drainPostedEvents();
    const int top = probe.topRow();
    // The list must really be scrolled, so keeping the top row proves the position was carried
    // across.
    QVERIFY(top > 0);
    const int labelPx = probe.label->font().pixelSize();
    const int rowPx = probe.rowFont().pixelSize();
    const int rowHeight = probe.rowHeight();
    // Baselines from before any step. Each must be positive for the scaling checks to mean
    // anything.
    QVERIFY(labelPx > 0 && rowPx > 0 && rowHeight > 0);
    // The screen itself must outlive both steps too.
    probe.kept << screen;

    // Applies one zoom level and checks the same screen, every kept widget alive, the same top row
    // and the user's choice. A failed QVERIFY inside returns from the lambda only.
    const auto step = [&](double zoom) {
        state.setZoomLevel(zoom);
        QVERIFY(section.rezoomScreen());
        test::drainPostedEvents();
        QCOMPARE(qobject_cast<GitContentView *>(section.currentView())->content(), screen.data());
        for (const QPointer<QWidget> &widget : std::as_const(probe.kept))
            QVERIFY(widget);
        QCOMPARE(probe.topRow(), top);
        verifyChoice();
    };
    // A 1.5 step: a 12-pixel label must read 17 to 19 pixels afterwards. The messages print the
    // before and after sizes.
    step(1.5);
    QVERIFY2(qAbs(probe.label->font().pixelSize() - labelPx * 1.5) <= 1,
             qPrintable(QStringLiteral("%1 -> %2").arg(labelPx).arg(probe.label->font().pixelSize())));
    QVERIFY2(qAbs(probe.rowFont().pixelSize() - rowPx * 1.5) <= 1,
             qPrintable(QStringLiteral("%1 -> %2").arg(rowPx).arg(probe.rowFont().pixelSize())));
    // Row widgets keep their margins; a painted row scales whole.
    QVERIFY2(probe.painted ? qAbs(probe.rowHeight() - rowHeight * 1.5) <= 1 : probe.rowHeight() > rowHeight,
             qPrintable(QStringLiteral("%1 -> %2").arg(rowHeight).arg(probe.rowHeight())));
    // Nothing drifts on the way back.
    step(1.0);
    QCOMPARE(probe.label->font().pixelSize(), labelPx);
    QCOMPARE(probe.rowFont().pixelSize(), rowPx);
    QCOMPARE(probe.rowHeight(), rowHeight);
    // Drains background git work from this row before the next row's repository is made.
    QVERIFY(test::drainPool(GitService::threadPool()));
}

CORVANE_TEST_MAIN(GitSectionViewTest)
#include "GitSectionViewTest.moc"
