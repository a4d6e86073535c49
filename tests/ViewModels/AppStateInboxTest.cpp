/*
 * Tests the inbox side of AppState: the notification, system inbox and review watcher stores it
 * owns, and openNotification, which routes a GitHub thread either into the app or to the browser.
 * inboxThread builds one unread review-request notification with a chosen subject type, repository
 * and subject API URL. A pull request whose repository matches a remembered local clone selects
 * that clone, switches to the pull requests section and sets the pending PR number. Any other
 * thread opens a github.com page, which m_browser collects in its opened list.
 */
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "Models/GitHubModels.h"
#include "ViewModels/AppState.h"
#include "ViewModels/NotificationsStore.h"
#include "ViewModels/PRReviewWatcher.h"
#include "ViewModels/SystemInboxStore.h"
#include "support/RecordingBrowser.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {

// Only type, repository and subject URL vary between tests. The id, reason and title are fixed.
GitHubNotification inboxThread(GitHubNotificationSubjectType type, const QString &repo, const std::optional<QString> &subject)
{
    GitHubNotification n;
    n.id = QStringLiteral("42");
    n.unread = true;
    n.reason = GitHubNotificationReason::reviewRequested;
    n.title = QStringLiteral("Fix the build");
    n.subjectType = type;
    n.repoFullName = repo;
    n.subjectURL = subject;
    return n;
}

} // namespace

// Opening an inbox thread: a pull request of a repository the user has locally opens inside the
// app; anything else opens its page in the browser.
class AppStateInboxTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theStoresLiveWithTheState();
    void aPullRequestOfALocalRepositoryOpensInside();
    void otherThreadsOpenTheirPage_data();
    void otherThreadsOpenTheirPage();

private:
    // Collects the URLs the state opens in the browser; cleared before each check.
    corvane::test::RecordingBrowser m_browser;
};

void AppStateInboxTest::theStoresLiveWithTheState()
{
    AppState state;
    QVERIFY(state.notificationsStore());
    QVERIFY(state.systemInbox());
    QVERIFY(state.prReviewWatcher());
    // The state is the parent of the notifications store.
    QCOMPARE(state.notificationsStore()->parent(), &state);
    // A first start shows no release as news.
    QCOMPARE(state.systemInbox()->unreadCount(), 0);
    QVERIFY(!state.systemInbox()->announcements().isEmpty());
}

// The remembered clone's SSH origin acme/widgets matches the thread's "Acme/Widgets" despite the
// case difference.
void AppStateInboxTest::aPullRequestOfALocalRepositoryOpensInside()
{
    TempGitRepo repo;
    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
              QStringLiteral("git@github.com:acme/widgets.git")});
    TempGitRepo other;
    AppState state;
    state.rememberRecentRepo(repo.path());
    state.connectRepo(other.path());
    // Another repository is connected first, so the switch to the remembered one can be seen.
    QTRY_COMPARE_WITH_TIMEOUT(state.currentRepoPath(), other.path(), 30000);
    m_browser.opened.clear();

    QSignalSpy pending(&state, &AppState::pendingOpenPRNumberChanged);
    state.openNotification(inboxThread(GitHubNotificationSubjectType::pullRequest, QStringLiteral("Acme/Widgets"),
                                  QStringLiteral("https://api.github.com/repos/acme/widgets/pulls/7")));
    // The signal may already have fired during openNotification; otherwise wait for it.
    QVERIFY(pending.count() == 1 || pending.wait(30000));
    // The number 7 is read from the end of the subject URL ".../pulls/7".
    QCOMPARE(state.pendingOpenPRNumber(), std::optional<int>(7));
    QCOMPARE(state.selectedGitSection(), std::optional<GitSection>(GitSection::pullRequests));
    QCOMPARE(state.selectedSection(), SidebarSection::chat);
    QTRY_COMPARE_WITH_TIMEOUT(state.currentRepoPath(), repo.path(), 30000);
    QVERIFY(m_browser.opened.isEmpty());
}

// Each row maps an API subject URL to the page opened. A pull request or issue opens its
// github.com page, for example ".../repos/acme/other/pulls/7" opens
// "github.com/acme/other/pull/7". A release, or a thread with no subject URL, opens the repository
// page.
void AppStateInboxTest::otherThreadsOpenTheirPage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("repo");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("page");
    using T = GitHubNotificationSubjectType;
    QTest::newRow("a pull request of no local repository")
        << int(T::pullRequest) << QStringLiteral("acme/other") << QStringLiteral("https://api.github.com/repos/acme/other/pulls/7")
        << QStringLiteral("https://github.com/acme/other/pull/7");
    QTest::newRow("an issue") << int(T::issue) << QStringLiteral("acme/widgets") << QStringLiteral("https://api.github.com/repos/acme/widgets/issues/3")
                              << QStringLiteral("https://github.com/acme/widgets/issues/3");
    QTest::newRow("a release: the repository") << int(T::release) << QStringLiteral("acme/widgets")
                                               << QStringLiteral("https://api.github.com/repos/acme/widgets/releases/9")
                                               << QStringLiteral("https://github.com/acme/widgets");
    QTest::newRow("a pull request without a subject: the repository")
        << int(T::pullRequest) << QStringLiteral("acme/widgets") << QString() << QStringLiteral("https://github.com/acme/widgets");
}

void AppStateInboxTest::otherThreadsOpenTheirPage()
{
    QFETCH(int, type);
    QFETCH(QString, repo);
    QFETCH(QString, subject);
    QFETCH(QString, page);
    // A local repository of a different name is no match.
    TempGitRepo local;
    local.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
               QStringLiteral("https://github.com/acme/widgets-fork")});
    AppState state;
    state.rememberRecentRepo(local.path());
    m_browser.opened.clear();
    state.openNotification(inboxThread(GitHubNotificationSubjectType(type), repo,
                                  subject.isEmpty() ? std::nullopt : std::optional<QString>(subject)));
    QTRY_COMPARE_WITH_TIMEOUT(m_browser.opened.size(), 1, 30000);
    QCOMPARE(m_browser.opened.first(), QUrl(page));
    // Opening in the browser leaves no pending PR and no Git section selected.
    QVERIFY(!state.pendingOpenPRNumber());
    QVERIFY(!state.selectedGitSection());
}

CORVANE_TEST_MAIN(AppStateInboxTest)
#include "AppStateInboxTest.moc"
