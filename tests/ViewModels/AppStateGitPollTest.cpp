/*
 * Runs AppState's repository poll against real git repositories. connectRepo starts a timer, and
 * each poll that answers raises gitPollTick and updates the change, ahead, behind and worktree
 * counts; open pull requests are fetched from a fake GitHub API. A "Pushed to remote" toast is
 * raised when the ahead count drops to zero between two readable polls of one repository, unless
 * AppState::lastSelfPush is recent. init dismisses leftover toasts and sets lastSelfPush a day
 * back, so no test starts inside a recent self-push. Tests wait with QTRY macros bounded by kWait,
 * or wait for a number of polls with WAIT_FOR_POLLS.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "Platform/AppNotifications.h"
#include "Services/GitHubService.h"
#include "Services/GitService.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ToastManager.h"
#include "support/FakeHttpServer.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Timeout in milliseconds for every QTRY wait on a poll result.
constexpr int kWait = 15000;

// Counts only the push toasts, so other toasts do not change the result.
int pushedToasts()
{
    int count = 0;
    for (const ToastManager::Toast &toast : ToastManager::shared().activeToasts())
        count += toast.title == QStringLiteral("Pushed to remote");
    return count;
}

// A clone of a bare remote with one pushed commit, so it has an upstream.
struct ClonedRepo
{
    TempGitRepo remote{true};
    std::unique_ptr<TempGitRepo> local;

    ClonedRepo()
    {
        // The local clone gets the first commit and pushes it with -u, so main has an upstream and
        // ahead/behind counts can be read.
        local = TempGitRepo::cloneOf(remote.path());
        local->commitFiles({{QStringLiteral("a.txt"), "a"}}, QStringLiteral("first"));
        local->git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"),
                    QStringLiteral("main")});
    }
    // Each commit adds its own file, n0.txt, n1.txt and so on, so every commit has a change and
    // raises the ahead count by one.
    void commitAhead(int count) const
    {
        for (int i = 0; i < count; ++i)
            local->commitFiles({{QStringLiteral("n%1.txt").arg(i), "n"}}, QStringLiteral("more"));
    }
    // A push made straight with git, outside the app, so it does not touch lastSelfPush.
    void pushFromTerminal() const { local->git({QStringLiteral("push"), QStringLiteral("-q")}); }
};

// Waits until the poll has answered `count` more times.
#define WAIT_FOR_POLLS(state, count)                                                                         \
    do {                                                                                                     \
        const int target = (state).gitPollTick() + (count);                                                  \
        QTRY_VERIFY_WITH_TIMEOUT((state).gitPollTick() >= target, kWait);                                    \
    } while (false)

} // namespace

// The repository poll behind the sidebar badges, on real repositories.
class AppStateGitPollTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void badgesFollowRealChanges();
    void pushedToRemote_data();
    void pushedToRemote();
    void noPushAnnouncedAcrossRepositoriesOrUnknownCounts();
    void slowRepositoryNeverPollsTwiceAtOnce();
    void disconnectZeroesAndStops();
    void openPullRequestsOfTheCurrentRepository();
};

// Clears toasts left by an earlier test, because pushedToasts reads the shared ToastManager.
void AppStateGitPollTest::init()
{
    const QList<ToastManager::Toast> toasts = ToastManager::shared().activeToasts();
    for (const ToastManager::Toast &toast : toasts)
        ToastManager::shared().dismiss(toast.id);
    // A day back is far enough that a drop in the ahead count is announced unless a test stamps a
    // newer push.
    AppState::lastSelfPush = QDateTime::currentDateTimeUtc().addDays(-1);
}

void AppStateGitPollTest::badgesFollowRealChanges()
{
    ClonedRepo repo;
    AppState state;
    state.setGitPollInterval(20);
    state.connectRepo(repo.local->path());
    // connectRepo starts the first poll before it returns, so the tick is 1 right away.
    QCOMPARE(state.gitPollTick(), 1); // the first poll starts at once
    QTRY_COMPARE_WITH_TIMEOUT(state.worktreeCount(), 1, kWait);
    QCOMPARE(state.gitChangeCount(), 0);

    repo.local->writeFile(QStringLiteral("new.txt"), "x");
    repo.local->writeFile(QStringLiteral("a.txt"), "changed");
    // One untracked file plus one modified file give a change count of 2.
    QTRY_COMPARE_WITH_TIMEOUT(state.gitChangeCount(), 2, kWait);

    // Both edits are undone before committing, so the count moves to ahead 2 with no changes left.
    repo.local->git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--"), QStringLiteral("a.txt")});
    QFile::remove(repo.local->path() + QStringLiteral("/new.txt"));
    repo.commitAhead(2);
    QTRY_COMPARE_WITH_TIMEOUT(state.gitAheadCount(), 2, kWait);
    QCOMPARE(state.gitChangeCount(), 0);

    // Another clone pushes; after a fetch this one is behind.
    auto other = TempGitRepo::cloneOf(repo.remote.path());
    other->commitFiles({{QStringLiteral("b.txt"), "b"}}, QStringLiteral("theirs"));
    other->git({QStringLiteral("push"), QStringLiteral("-q")});
    // The fetch only moves origin/main, so this clone reads 1 behind while its own 2 commits stay
    // ahead.
    repo.local->git({QStringLiteral("fetch"), QStringLiteral("-q")});
    QTRY_COMPARE_WITH_TIMEOUT(state.gitBehindCount(), 1, kWait);
    QCOMPARE(state.gitAheadCount(), 2);

    // A sibling folder becomes a second worktree, raising the count from 1 to 2.
    repo.local->git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                     repo.local->path() + QStringLiteral("-wt")});
    QTRY_COMPARE_WITH_TIMEOUT(state.worktreeCount(), 2, kWait);

    // No upstream: nothing ahead or behind.
    repo.local->git({QStringLiteral("branch"), QStringLiteral("--unset-upstream")});
    QTRY_COMPARE_WITH_TIMEOUT(state.gitBehindCount(), 0, kWait);
    QCOMPARE(state.gitAheadCount(), 0);
    QCOMPARE(pushedToasts(), 0); // an unreadable count is no push
}

// Each row sets how many seconds ago the last in-app push was stamped and how many push toasts to
// expect. A stamp from just now suppresses the toast, while one 9 s or an hour old does not.
void AppStateGitPollTest::pushedToRemote_data()
{
    QTest::addColumn<int>("selfPushSecondsAgo");
    QTest::addColumn<int>("toasts");
    QTest::newRow("push from a terminal") << 3600 << 1;
    QTest::newRow("in-app push just now") << 0 << 0;
    QTest::newRow("in-app push 9 s ago") << 9 << 1;
}

void AppStateGitPollTest::pushedToRemote()
{
    QFETCH(int, selfPushSecondsAgo);
    QFETCH(int, toasts);
    ClonedRepo repo;
    repo.commitAhead(2);
    AppState state;
    state.setGitPollInterval(20);
    state.connectRepo(repo.local->path());
    QTRY_COMPARE_WITH_TIMEOUT(state.gitAheadCount(), 2, kWait);

    repo.pushFromTerminal();
    // An in-app push is stamped when it ends, as the view model does.
    AppState::lastSelfPush = QDateTime::currentDateTimeUtc().addSecs(-selfPushSecondsAgo);
    QTRY_COMPARE_WITH_TIMEOUT(state.gitAheadCount(), 0, kWait);
    WAIT_FOR_POLLS(state, 3); // later polls (0 → 0) announce nothing more
    QCOMPARE(pushedToasts(), toasts);
}

// A toast needs the same repository read twice with a known count, first above zero and then at
// zero.
void AppStateGitPollTest::noPushAnnouncedAcrossRepositoriesOrUnknownCounts()
{
    ClonedRepo ahead;
    ahead.commitAhead(1);
    ClonedRepo inSync;
    AppState state;
    state.setGitPollInterval(20);
    state.connectRepo(ahead.local->path());
    QTRY_COMPARE_WITH_TIMEOUT(state.gitAheadCount(), 1, kWait);

    // The first poll of another repository compares with nothing.
    state.connectRepo(inSync.local->path());
    QTRY_COMPARE_WITH_TIMEOUT(state.gitAheadCount(), 0, kWait);
    WAIT_FOR_POLLS(state, 2);
    QCOMPARE(pushedToasts(), 0);

    // Ahead, then the count becomes unknown, then readable again at 0: no push was seen.
    state.connectRepo(ahead.local->path());
    QTRY_COMPARE_WITH_TIMEOUT(state.gitAheadCount(), 1, kWait);
    // With the upstream unset the count is unknown and shows as 0. The reset and new upstream then
    // make it a real 0, which follows an unknown count rather than the 1.
    ahead.local->git({QStringLiteral("branch"), QStringLiteral("--unset-upstream")});
    QTRY_COMPARE_WITH_TIMEOUT(state.gitAheadCount(), 0, kWait);
    ahead.local->git({QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"), QStringLiteral("origin/main")});
    ahead.local->git({QStringLiteral("branch"), QStringLiteral("-q"), QStringLiteral("--set-upstream-to"), QStringLiteral("origin/main")});
    WAIT_FOR_POLLS(state, 3);
    QCOMPARE(state.gitAheadCount(), 0);
    QCOMPARE(pushedToasts(), 0);
}

// A file-system monitor hook that blocks on a FIFO keeps git status from answering, and the test
// checks the timer does not start a second poll while one is pending.
void AppStateGitPollTest::slowRepositoryNeverPollsTwiceAtOnce()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a"}}, QStringLiteral("first"));
    // git status asks the file-system monitor hook, which here waits until the test opens the
    // gate. The repository model's own refresh asks it too, a few times at most.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("gate"));
    const QString calls = dir.filePath(QStringLiteral("calls"));
    // The FIFO is the gate: each hook blocks in cat until a writer opens and closes it.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString hook = dir.filePath(QStringLiteral("hook.sh"));
    QFile script(hook);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Each call appends one line to the calls file, blocks reading the FIFO, then exits with
    // status 1.
    script.write(QStringLiteral("#!/bin/sh\necho x >> '%1'\ncat '%2' >/dev/null\nexit 1\n").arg(calls, fifo).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    repo.git({QStringLiteral("config"), QStringLiteral("core.fsmonitor"), hook});
    // Number of hook calls so far, one per line; 0 when the file does not exist yet.
    auto callCount = [&calls] {
        QFile f(calls);
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    };
    // Lets every hook now waiting go on; false when none waits.
    auto openGate = [&fifo] {
        // A non-blocking write-only open of a FIFO fails when no reader has it open, so failure
        // means no hook is waiting. Opening and closing gives each waiting cat end-of-file.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    };

    AppState state;
    state.setGitPollInterval(10);
    state.connectRepo(repo.path());
    QTRY_VERIFY_WITH_TIMEOUT(callCount() >= 1, kWait);
    QSignalSpy ticks(state.gitPollTimer(), &QTimer::timeout);
    // Twenty timer ticks pass while the first poll is blocked, yet the tick stays at 1 and the
    // hook ran at most 3 times.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 20, kWait);
    QCOMPARE(state.gitPollTick(), 1);
    QVERIFY2(callCount() <= 3, qPrintable(QString::number(callCount())));

    // Once the poll answers, the next tick polls again.
    QTRY_VERIFY_WITH_TIMEOUT((openGate(), state.gitPollTick() >= 3), kWait);
    // With the hook removed, later polls stop blocking. The wait ends once no hook is left waiting
    // on the gate.
    repo.git({QStringLiteral("config"), QStringLiteral("--unset"), QStringLiteral("core.fsmonitor")});
    QTRY_VERIFY_WITH_TIMEOUT(!openGate(), kWait);
}

void AppStateGitPollTest::disconnectZeroesAndStops()
{
    ClonedRepo repo;
    repo.commitAhead(1);
    repo.local->writeFile(QStringLiteral("x"), "x");
    AppState state;
    state.setGitPollInterval(20);
    state.connectRepo(repo.local->path());
    QTRY_COMPARE_WITH_TIMEOUT(state.gitAheadCount(), 1, kWait);
    QCOMPARE(state.gitChangeCount(), 1);
    // The first answer may already carry the counts: wait for a second poll.
    QTRY_VERIFY_WITH_TIMEOUT(state.gitPollTick() > 1, kWait);
    // Disconnecting drops the poll timer and sets every count to 0.
    state.disconnectRepo();
    QVERIFY(!state.gitPollTimer());
    QCOMPARE(state.gitChangeCount() + state.gitAheadCount() + state.gitBehindCount() + state.worktreeCount() +
                 state.openPRCount(),
             0);
    // Reconnecting starts counting polls from 1 again, not from the tick before the disconnect.
    const int tick = state.gitPollTick();
    state.connectRepo(repo.local->path());
    QVERIFY(tick > 1);
    QCOMPARE(state.gitPollTick(), 1);
}

// The open pull request count comes from the GitHub API, served here by a fake server that records
// each request.
void AppStateGitPollTest::openPullRequestsOfTheCurrentRepository()
{
    FakeHttpServer server;
    GitHubService::setApiBaseUrl(server.baseUrl());
    // A JSON array of three open pull requests, with a comma before every item but the first.
    QByteArray page = "[";
    for (int i = 1; i <= 3; ++i)
        page += QStringLiteral("%1{\"number\":%2,\"title\":\"t\",\"state\":\"open\",\"html_url\":\"u\","
                               "\"user\":{\"login\":\"x\"},\"head\":{\"ref\":\"h\"},\"base\":{\"ref\":\"main\"},"
                               "\"created_at\":\"2024-01-01T00:00:00Z\",\"updated_at\":\"2024-01-01T00:00:00Z\"}")
                    .arg(i > 1 ? QStringLiteral(",") : QString())
                    .arg(i)
                    .toUtf8();
    page += "]";
    server.on("GET", QStringLiteral("/repos/acme/widgets/pulls"), FakeHttpServer::reply(200, page));
    TempGitRepo repo;
    // The origin URL names acme/widgets, which picks the pulls path served above.
    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
              QStringLiteral("https://github.com/acme/widgets.git")});
    AppState state;
    // Signed out: the badge asks no server.
    state.connectRepo(repo.path());
    // With all git work and posted events finished, a count of 0 and no request at all show that
    // no request is made while signed out.
    QVERIFY(test::drainPool(GitService::threadPool()));
    test::drainPostedEvents();
    QCOMPARE(state.openPRCount(), 0);
    QVERIFY(server.requests().isEmpty());

    // Signing in brings the count.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_badge")).has_value());
    // The auth-change notification makes the state fetch the count, using the saved token as a
    // Bearer header.
    AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
    QTRY_COMPARE_WITH_TIMEOUT(state.openPRCount(), 3, kWait);
    QCOMPARE(server.requests().first().query.queryItemValue(QStringLiteral("state")), QStringLiteral("open"));
    QCOMPARE(server.requests().first().headers.value("authorization"), QByteArray("Bearer gho_badge"));

    // Connecting again starts the badge from 0 until the new count arrives.
    state.connectRepo(repo.path());
    // Reconnecting sets the badge back to 0 at once and shows the count again only when the fetch
    // answers.
    QCOMPARE(state.openPRCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(state.openPRCount(), 3, kWait);
    // The token is deleted so it does not carry over into later tests.
    QVERIFY(KeychainService::shared().deleteGitHubToken().has_value());
}

CORVANE_TEST_MAIN(AppStateGitPollTest)
#include "AppStateGitPollTest.moc"
