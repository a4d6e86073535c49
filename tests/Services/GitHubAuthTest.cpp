/*
 * Tests how GitHubAuth picks a credential. A token saved in the keychain comes first; otherwise it
 * runs a stub gh, placed first on PATH, as "gh auth token" and uses what it prints. setGh writes
 * the stub, and each run of the stub adds a line to a log file so ghRuns can count the calls. init
 * and cleanup reset the static state that tests would otherwise share: the run log, the kept gh
 * answer, the deadline, the stored token and the stub itself. The shared instance refreshes in the
 * background, so tests post gitHubAuthChanged and then poll until isRefreshing turns false.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/AppNotifications.h"
#include "Services/GitHubAuth.h"
#include "Services/KeychainService.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The one sign-in state: the stored token, else the gh tool's, against a stub gh on PATH and
// the real keychain.
class GitHubAuthTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void storedTokenFirstThenTheGhTool_data();
    void storedTokenFirstThenTheGhTool();
    void theGhToolIsAskedOnce();
    void aHungGhToolEndsAtItsDeadlineOffTheGuiThread();
    void signOutLeavesTheGhLogin();

private:
    void setGh(const QByteArray &body);
    int ghRuns() const;

    QString m_bin;
    QString m_runs;
};

void GitHubAuthTest::initTestCase()
{
    // Both paths sit under one temp directory: the stub's bin directory and the log that counts
    // its runs.
    m_bin = QDir::temp().filePath(QStringLiteral("gh-auth-stub/bin"));
    m_runs = QDir::temp().filePath(QStringLiteral("gh-auth-stub/runs"));
    // Prepending the stub's directory, with the Unix ':' separator, makes the stub the first gh
    // found on PATH; this is done once for the whole run.
    qputenv("PATH", (m_bin + u':' + qEnvironmentVariable("PATH")).toUtf8());
}

void GitHubAuthTest::init()
{
    // ghRuns returns 0 when the log is missing, so removing it starts each test's count at zero.
    QFile::remove(m_runs);
    // GitHubAuth keeps the gh tool's answer after the first run, so it must be forgotten here or
    // the next test's stub would never run.
    GitHubAuth::forgetGhTokenForTesting();
    // Restores the deadline, because the hung-tool test lowers it to 300 ms.
    GitHubAuth::setGhDeadlineMs(30000);
}

void GitHubAuthTest::cleanup()
{
    (void)KeychainService::shared().deleteGitHubToken();
    // Removing the stub lets a row with an empty gh body run with no stub present.
    QFile::remove(m_bin + QStringLiteral("/gh"));
}

// The stub counts its runs; `body` then prints the token or fails.
void GitHubAuthTest::setGh(const QByteArray &body)
{
    // The script logs "run" before it checks anything, so failed calls are counted too. It exits 2
    // unless its first two arguments are "auth token", and only then runs `body`; "gh auth token"
    // with body "echo gho_gh" logs one line and prints gho_gh.
    test::writeScript(m_bin + QStringLiteral("/gh"),
                      "#!/bin/sh\necho run >> '" + m_runs.toUtf8() + "'\n[ \"$1 $2\" = \"auth token\" ] || exit 2\n" + body);
}

int GitHubAuthTest::ghRuns() const
{
    QFile file(m_runs);
    // Each run appends exactly one "run\n", so the number of newlines is the number of runs.
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

void GitHubAuthTest::storedTokenFirstThenTheGhTool_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("gh"); // the stub's body; empty: no gh installed
    // The source is stored as an int because the checks cast the enum before comparing.
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("runs");
    using S = GitHubAuth::Source;
    QTest::newRow("nothing") << QString() << QByteArray() << int(S::none) << QString() << 0;
    // The stub runs once but exits 1, which still gives no credential.
    QTest::newRow("gh signed out") << QString() << QByteArray("echo 'not logged in' >&2; exit 1\n") << int(S::none)
                                   << QString() << 1;
    // A zero exit code with empty output also counts as no token.
    QTest::newRow("gh prints nothing") << QString() << QByteArray("exit 0\n") << int(S::none) << QString() << 1;
    QTest::newRow("gh token") << QString() << QByteArray("echo gho_gh\n") << int(S::ghTool) << "gho_gh" << 1;
    // With a stored token present the tool is never started, so the expected run count is 0.
    QTest::newRow("stored wins, gh not run") << "gho_app" << QByteArray("echo gho_gh\n") << int(S::app) << "gho_app" << 0;
    QTest::newRow("stored, no gh") << "gho_app" << QByteArray() << int(S::app) << "gho_app" << 0;
}

void GitHubAuthTest::storedTokenFirstThenTheGhTool()
{
    QFETCH(QString, stored);
    QFETCH(QByteArray, gh);
    QFETCH(int, source);
    QFETCH(QString, token);
    QFETCH(int, runs);
    if (!gh.isEmpty())
        setGh(gh);
    if (!stored.isEmpty())
        QVERIFY(KeychainService::shared().saveGitHubToken(stored).has_value());
    // This is the synchronous static look-up; the shared instance's own state is checked
    // separately below.
    const GitHubAuth::Credential credential = GitHubAuth::credential();
    QCOMPARE(int(credential.source), source);
    QCOMPARE(credential.token, token);
    QCOMPARE(ghRuns(), runs);

    // The main thread's state agrees once its look-up has answered.
    GitHubAuth &auth = GitHubAuth::shared();
    // Posting the notification makes the shared instance refresh; QTRY_VERIFY keeps running the
    // event loop until the refresh is done.
    AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
    QTRY_VERIFY(!auth.isRefreshing());
    QVERIFY(auth.isKnown());
    QCOMPARE(int(auth.source()), source);
    QCOMPARE(auth.isSignedIn(), source != int(GitHubAuth::Source::none));
    QCOMPARE(ghRuns(), runs); // the tool's answer is kept
}

void GitHubAuthTest::theGhToolIsAskedOnce()
{
    // The 0.2 s sleep keeps the first run going while the other three calls arrive, so a single
    // logged run shows they share one look-up.
    setGh("sleep 0.2; echo gho_once\n");
    // A private pool of four threads lets all four calls run at once, without waiting on the
    // global pool's limit.
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    QList<QFuture<GitHubAuth::Credential>> asks;
    for (int i = 0; i < 4; ++i)
        asks.append(QtConcurrent::run(&pool, &GitHubAuth::credential));
    for (auto &ask : asks)
        QCOMPARE(ask.result().token, QStringLiteral("gho_once"));
    QCOMPARE(ghRuns(), 1);
    // A later sign-in or sign-out of the tool is not seen until the next start.
    setGh("exit 1\n");
    // The stub now fails, yet the source stays ghTool and the run count stays 1, because the kept
    // answer is reused.
    QCOMPARE(GitHubAuth::credential().source, GitHubAuth::Source::ghTool);
    QCOMPARE(ghRuns(), 1);
}

void GitHubAuthTest::aHungGhToolEndsAtItsDeadlineOffTheGuiThread()
{
    // exec makes the started process the 60-second sleep itself.
    setGh("exec sleep 60\n");
    GitHubAuth::setGhDeadlineMs(300);
    (void)KeychainService::shared().getGitHubToken(); // the keychain's answer is cached: only gh is slow
    GitHubAuth &auth = GitHubAuth::shared();
    QSignalSpy settled(&auth, &GitHubAuth::settled);
    QElapsedTimer clock;
    clock.start();
    auth.refresh();
    // refresh must return at once and leave the work running in the background.
    QVERIFY2(clock.elapsed() < 200, "the look-up must not wait on the GUI thread");
    QVERIFY(auth.isRefreshing());
    QVERIFY(settled.wait(20000));
    // 15 s is far below the stub's 60 s, so the look-up must have ended at the 300 ms deadline.
    QVERIFY(clock.elapsed() < 15000);
    QVERIFY(!auth.isSignedIn());
    QCOMPARE(ghRuns(), 1);
}

void GitHubAuthTest::signOutLeavesTheGhLogin()
{
    setGh("echo gho_gh\n");
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_app")).has_value());
    GitHubAuth &auth = GitHubAuth::shared();
    AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
    QTRY_VERIFY(!auth.isRefreshing());
    QCOMPARE(auth.source(), GitHubAuth::Source::app);

    QSignalSpy changed(&auth, &GitHubAuth::changed);
    QVERIFY(KeychainService::shared().deleteGitHubToken().has_value());
    AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
    QTRY_VERIFY(!auth.isRefreshing());
    // Deleting the stored token leaves the gh login, so the refresh falls back to the tool's
    // token.
    QCOMPARE(auth.source(), GitHubAuth::Source::ghTool);
    QVERIFY(auth.isSignedIn());
    // Exactly one change, from app to ghTool.
    QCOMPARE(changed.count(), 1);
    // Nothing new: no change reported.
    AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
    QTRY_VERIFY(!auth.isRefreshing());
    QCOMPARE(changed.count(), 1);
}

CORVANE_TEST_MAIN(GitHubAuthTest)
#include "GitHubAuthTest.moc"
