/*
 * Tests the service that finds the user's login-shell PATH, locates and runs the `claude` tool,
 * and edits its settings files. Fake shells are small scripts that print a PATH between the
 * `__CVPATH__` and `__CVEND__` markers, sometimes with banner text around it. They are selected
 * through the `SHELL` variable, and the service's static PATH and tool caches are cleared before
 * each test so no result leaks between tests. Calls that may start a shell run on a worker thread
 * via `onWorker`, while a few are made directly on the GUI thread to show they return at once. The
 * settings tests write JSON into the shared temporary folder and compare exact bytes or parsed
 * objects.
 */
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include "Platform/StateFile.h"
#include "Services/ClaudeCodeService.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {
// Waiting with result() would let the waiting (GUI) thread run the task itself.
template <typename F> auto onWorker(F f)
{
    // Polling with `qWait` keeps the GUI event loop turning every 5 ms while the pool thread
    // works, so anything the service posts back to the main thread can still run before the result
    // is taken.
    auto future = QtConcurrent::run(f);
    while (!future.isFinished())
        QTest::qWait(5);
    return future.result();
}

// Only the `data` member is used, so tests compare the exact bytes on disk.
QByteArray readAll(const QString &path)
{
    return StateFile::read(path).data;
}

// Returns only the permission, setuid, setgid and sticky bits, dropping the file-type bits; a
// regular owner-read-write file gives 0600. `::stat` follows symlinks, and a failed call leaves
// the zero-initialised struct, giving 0.
mode_t fileMode(const QString &path)
{
    struct stat st
    {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}
} // namespace

// Slots fall into three groups: login-shell PATH capture and enrichment, finding `claude` and
// reading its sign-in state, and the writers and readers of its settings JSON.
class ClaudeCodeServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void parseShellPATH_data();
    void parseShellPATH();
    void chooseLoginShell_data();
    void chooseLoginShell();
    void captureIgnoresBannersAndRunsDetached();
    void captureKillsHangingShellGroup();
    void loginShellPATHRetriesAfterFailureThenCaches();
    void loginShellPATHHangHitsTheDeadline();
    void guiThreadNeverWaitsForTheShell();
    void enrichedPATH_data();
    void enrichedPATH();
    void npmGlobalBinFollowsUserConfig();
    void makeEnvironmentSetsPathHomeNoColor();

    void claudePathIsCachedUntilInvalidated();
    void claudeMissedBeforeTheShellPATHIsLookedUpAgain();
    void parseAuthStatus_data();
    void parseAuthStatus();
    void authStatusFromStubTool_data();
    void authStatusFromStubTool();
    void authStatusWithoutExecutableIsSignedOut();
    void aiErrorMessage_data();
    void aiErrorMessage();

    void addAllowRuleKeepsBytesWhenPresent();
    void addAllowRuleCreatesMissingFile();
    void writersLeaveInvalidFilesUntouched_data();
    void writersLeaveInvalidFilesUntouched();
    void writesFollowSymlinkAndKeepMode();
    void setManagedAllowRulesKeepsUserRules();
    void removeAllowRuleAndDefaultMode();
    void effectiveHookPermissionMode_data();
    void effectiveHookPermissionMode();
    void claudeLaunchArgs_data();
    void claudeLaunchArgs();

private:
    // Lives as long as the test object and holds every script, record file and settings file the
    // tests create.
    QTemporaryDir m_dir;
    // Prints banners before and after running its command under the PATH `<tools>:/usr/bin:/bin`;
    // `init` makes it the `SHELL` for every test.
    QString m_goodShell;
    // Ignores its arguments and prints only the marked PATH holding the tools folder, so nothing
    // installed on the machine can be found through it.
    QString m_toolsOnlyShell;
    // Folder for fake tools, placed first in both fixed shells' PATH.
    QString m_toolsBin;
};

// Runs once before all tests and builds the shared shells and tools folder.
void ClaudeCodeServiceTest::initTestCase()
{
    // Both spellings of the npm prefix variable are cleared so the npm global folder falls back to
    // `~/.npm-global/bin`, which the expected PATHs in `enrichedPATH_data` rely on.
    qunsetenv("NPM_CONFIG_PREFIX");
    qunsetenv("npm_config_prefix");
    m_toolsBin = m_dir.filePath(QStringLiteral("tools"));
    QDir().mkpath(m_toolsBin);
    // A login shell whose start-up files chatter around the command.
    m_goodShell = writeScript(m_dir.filePath(QStringLiteral("shells/good")),
                              "#!/bin/sh\necho 'Welcome, last login: today'\n"
                              "PATH='" +
                                  m_toolsBin.toUtf8() +
                                  ":/usr/bin:/bin'; export PATH\n"
                                  "sh -c \"$2\"\necho 'bye from .zlogout'\n");
    // The good shell ignores `$1` and runs `$2` with `sh -c`, so the service's print command runs
    // under the PATH the script set, between the welcome line and the logout line.
    qputenv("SHELL", QFile::encodeName(m_goodShell));
    // A login shell whose PATH holds the test's tools alone.
    m_toolsOnlyShell = writeScript(m_dir.filePath(QStringLiteral("shells/tools-only")),
                                   "#!/bin/sh\nprintf '__CVPATH__" + m_toolsBin.toUtf8() + "__CVEND__'\n");
}

// Runs before each test function, undoing any `SHELL` change a test made and any cached lookups it
// left behind.
void ClaudeCodeServiceTest::init()
{
    qputenv("SHELL", QFile::encodeName(m_goodShell));
    // Without this, a PATH or `claude` location cached by an earlier test would answer instead of
    // the shell under test.
    ClaudeCodeService::invalidatePathCaches();
}

// An empty expected path means no value at all. The "banners" row shows that text outside the
// markers and whitespace inside them are dropped. In "overlapping" the two markers share an
// underscore, so neither appears whole. A whitespace-only or non-UTF-8 PATH also yields nothing.
void ClaudeCodeServiceTest::parseShellPATH_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << QByteArray("__CVPATH__/a:/b__CVEND__") << "/a:/b";
    QTest::newRow("banners") << QByteArray("motd\n__CVPATH__ /a:/b\n__CVEND__bye\n") << "/a:/b";
    QTest::newRow("no end") << QByteArray("__CVPATH__/a:/b") << QString();
    QTest::newRow("no start") << QByteArray("/a__CVEND__") << QString();
    QTest::newRow("end first") << QByteArray("__CVEND__x__CVPATH__/a") << QString();
    QTest::newRow("overlapping") << QByteArray("__CVPATH_CVEND__") << QString();
    QTest::newRow("empty path") << QByteArray("__CVPATH__  __CVEND__") << QString();
    QTest::newRow("not utf8") << QByteArray("__CVPATH__/a\xff__CVEND__") << QString();
}

void ClaudeCodeServiceTest::parseShellPATH()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, path);
    const auto parsed = ClaudeCodeService::parseShellPATH(output);
    QCOMPARE(parsed.value_or(QString()), path);
    // Separates "no value" from "an empty string": a successful parse is never empty.
    QCOMPARE(parsed.has_value(), !path.isEmpty());
}

// Precedence runs `$SHELL`, then the passwd entry, then `/bin/zsh` if it exists, and finally
// `/bin/bash`.
void ClaudeCodeServiceTest::chooseLoginShell_data()
{
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("passwd");
    QTest::addColumn<bool>("zsh");
    QTest::addColumn<QString>("shell");
    QTest::newRow("SHELL wins") << "/usr/bin/fish"
                                << "/bin/bash" << true << "/usr/bin/fish";
    QTest::newRow("passwd next") << ""
                                 << "/bin/dash" << true << "/bin/dash";
    QTest::newRow("zsh when present") << ""
                                      << "" << true << "/bin/zsh";
    QTest::newRow("bash last") << ""
                               << "" << false << "/bin/bash";
}

void ClaudeCodeServiceTest::chooseLoginShell()
{
    QFETCH(QString, env);
    QFETCH(QString, passwd);
    QFETCH(bool, zsh);
    QFETCH(QString, shell);
    QCOMPARE(ClaudeCodeService::chooseLoginShell(env, passwd, zsh), shell);
}

// The recording shell writes its two arguments, `TERM`, where its stdin points, its pid and its
// session id into `record`, then behaves like a chattering login shell.
void ClaudeCodeServiceTest::captureIgnoresBannersAndRunsDetached()
{
    const QString record = m_dir.filePath(QStringLiteral("capture-record"));
    const QString shell = writeScript(m_dir.filePath(QStringLiteral("shells/recording")),
                                      "#!/bin/sh\n"
                                      "{ printf '%s\\n' \"$1\" \"$2\"; echo \"TERM=$TERM\";"
                                      "  readlink /proc/$$/fd/0; echo \"pid=$$\";"
                                      "  echo \"sid=$(cut -d' ' -f6 /proc/$$/stat)\"; } > '" +
                                          record.toUtf8() +
                                          "'\n"
                                          "echo banner; PATH=/from/shell:/usr/bin; export PATH\n"
                                          "sh -c \"$2\"; echo trailer\n");
    // Five-second deadline, run on a worker so the GUI thread is free.
    const auto path = onWorker([&] { return ClaudeCodeService::captureShellPATH(shell, 5000); });
    // Only the PATH between the markers is returned; `banner` and `trailer` are ignored.
    QCOMPARE(path, std::optional<QString>(QStringLiteral("/from/shell:/usr/bin")));
    // Record lines are: 0 the flag, 1 the command, 2 `TERM`, 3 the stdin target, 4 `pid=`, 5
    // `sid=` (field 6 of `/proc/<pid>/stat`). Dropping the four-character prefixes lets the pid be
    // compared with the session id.
    const QStringList lines = QString::fromUtf8(readAll(record)).split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("-lic"));
    QCOMPARE(lines.value(1), QStringLiteral("printf '__CVPATH__%s__CVEND__' \"$PATH\""));
    QCOMPARE(lines.value(2), QStringLiteral("TERM=dumb"));
    // The shell gets `-lic` and a `printf` of `$PATH` between the markers, runs with `TERM=dumb`,
    // and reads from `/dev/null`.
    QCOMPARE(lines.value(3), QStringLiteral("/dev/null"));
    // A session leader of its own: no controlling terminal, no SIGTTOU.
    QCOMPARE(lines.value(4).mid(4), lines.value(5).mid(4));
}

// This shell backgrounds a long sleep, records the sleep's pid, prints a start marker with no end,
// and then waits forever.
void ClaudeCodeServiceTest::captureKillsHangingShellGroup()
{
    const QString pidFile = m_dir.filePath(QStringLiteral("hang-child.pid"));
    const QString shell = writeScript(m_dir.filePath(QStringLiteral("shells/hang")),
                                      "#!/bin/sh\nsleep 300 &\necho $! > '" + pidFile.toUtf8() +
                                          "'\nprintf '__CVPATH__/never'\nwait\n");
    // The 1.5-second deadline must pass, because the shell never exits on its own.
    const auto path = onWorker([&] { return ClaudeCodeService::captureShellPATH(shell, 1500); });
    // A timeout gives no value, even though a start marker was printed.
    QCOMPARE(path, std::nullopt);
    const qint64 child = readAll(pidFile).trimmed().toLongLong();
    QVERIFY(child > 0);
    // The background sleep is a grandchild, so its disappearance shows that the whole process
    // group was killed, not just the shell.
    QTRY_VERIFY(processIsGone(child));
}

// Each run appends `run` to `counter`; until `okFlag` exists the shell exits 0 without printing a
// PATH.
void ClaudeCodeServiceTest::loginShellPATHRetriesAfterFailureThenCaches()
{
    const QString counter = m_dir.filePath(QStringLiteral("runs"));
    const QString okFlag = m_dir.filePath(QStringLiteral("ok-flag"));
    QFile::remove(counter);
    const QString shell =
        writeScript(m_dir.filePath(QStringLiteral("shells/flaky")),
                    "#!/bin/sh\necho run >> '" + counter.toUtf8() + "'\n[ -e '" + okFlag.toUtf8() +
                        "' ] || exit 0\nprintf '__CVPATH__/x/bin__CVEND__'\n");
    qputenv("SHELL", QFile::encodeName(shell));
    ClaudeCodeService::invalidatePathCaches();
    // The first capture fails and returns no value.
    QCOMPARE(onWorker([] { return ClaudeCodeService::loginShellPATH(); }), std::nullopt);
    QFile(okFlag).open(QIODevice::WriteOnly);
    // The failure was not cached, so this call starts the shell again and now succeeds.
    QCOMPARE(onWorker([] { return ClaudeCodeService::loginShellPATH(); }), std::optional<QString>("/x/bin"));
    QCOMPARE(onWorker([] { return ClaudeCodeService::loginShellPATH(); }), std::optional<QString>("/x/bin"));
    // Two runs for three calls: the third answer came from the cache.
    QCOMPARE(readAll(counter).count("run"), 2);
    // The fast variant puts the cached login PATH first, followed by a colon and the added
    // folders.
    QVERIFY(ClaudeCodeService::enrichedPATHFast().startsWith(QStringLiteral("/x/bin:")));
}

// The shell replaces itself with a long sleep and never prints anything.
void ClaudeCodeServiceTest::loginShellPATHHangHitsTheDeadline()
{
    const QString shell =
        writeScript(m_dir.filePath(QStringLiteral("shells/forever")), "#!/bin/sh\nexec sleep 300\n");
    qputenv("SHELL", QFile::encodeName(shell));
    ClaudeCodeService::invalidatePathCaches();
    ClaudeCodeService::setShellTimeout(std::chrono::milliseconds(300));
    // The scope guard restores the default timeout even when a failing `QCOMPARE` returns early
    // from this function.
    const auto restoreTimeout = qScopeGuard([] {
        ClaudeCodeService::setShellTimeout(std::chrono::milliseconds(ClaudeCodeService::kShellTimeoutMs));
    });
    // The 300 ms deadline expires and no value is returned.
    QCOMPARE(onWorker([] { return ClaudeCodeService::loginShellPATH(); }), std::nullopt);
    qputenv("SHELL", QFile::encodeName(m_goodShell));
    // The caches were not cleared, yet the good shell is now asked, so the timed-out attempt left
    // no cached result behind.
    QCOMPARE(onWorker([] { return ClaudeCodeService::loginShellPATH(); }),
             std::optional<QString>(m_toolsBin + QStringLiteral(":/usr/bin:/bin")));
}

// The gate file holds the shell in its loop until the test creates it.
void ClaudeCodeServiceTest::guiThreadNeverWaitsForTheShell()
{
    const QString gate = m_dir.filePath(QStringLiteral("gate"));
    QFile::remove(gate);
    // The shell waits until the test lets it go, so the answer cannot come from it.
    const QString shell =
        writeScript(m_dir.filePath(QStringLiteral("shells/gated")),
                    "#!/bin/sh\nwhile [ ! -e '" + gate.toUtf8() +
                        "' ]; do sleep 0.05; done\nprintf '__CVPATH__/gated/bin__CVEND__'\n");
    qputenv("SHELL", QFile::encodeName(shell));
    ClaudeCodeService::invalidatePathCaches();
    // Called directly on the GUI thread, this returns no value at once instead of waiting for the
    // gated shell.
    QCOMPARE(ClaudeCodeService::loginShellPATH(), std::nullopt);
    // With no login PATH yet, the enriched PATH is built without `/gated/bin`.
    QVERIFY(!ClaudeCodeService::enrichedPATH().startsWith(QStringLiteral("/gated/bin")));
    QFile(gate).open(QIODevice::WriteOnly);
    // Once the gate opens, repeated calls on the GUI thread see the shell's PATH within 10 s,
    // although no worker call asked for it here.
    QTRY_COMPARE_WITH_TIMEOUT(ClaudeCodeService::loginShellPATH(), std::optional<QString>("/gated/bin"),
                              10000);
}

// The expected result keeps the base entries in order, dropping empty entries and repeats. It then
// appends whichever of `/opt/homebrew/bin`, `/usr/local/bin`, `~/.local/bin`, `/usr/bin`, `/bin`,
// `/usr/sbin` and `/sbin` are missing, then the Linuxbrew folder and the npm global folder. In
// "example", `/usr/bin` and `/opt/homebrew/bin` are already present and are not added again. In
// the last row, `/usr/bin/` counts as different from `/usr/bin`, so `/usr/bin` is still appended,
// while `/sbin` is not.
void ClaudeCodeServiceTest::enrichedPATH_data()
{
    const QString home = QDir::homePath();
    const QString tail =
        QStringLiteral("/home/linuxbrew/.linuxbrew/bin:") + home + QStringLiteral("/.npm-global/bin");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    QTest::newRow("example") << "/usr/bin::/opt/homebrew/bin:/u/tools"
                             << "/usr/bin:/opt/homebrew/bin:/u/tools:/usr/local/bin:" + home +
                                    "/.local/bin:/bin:/usr/sbin:/sbin:" + tail;
    QTest::newRow("empty") << ""
                           << "/opt/homebrew/bin:/usr/local/bin:" + home +
                                  "/.local/bin:/usr/bin:/bin:/usr/sbin:/sbin:" + tail;
    QTest::newRow("duplicates dropped, trailing slash kept")
        << "/a:/usr/bin/:/a:/sbin"
        << "/a:/usr/bin/:/sbin:/opt/homebrew/bin:/usr/local/bin:" + home +
               "/.local/bin:/usr/bin:/bin:/usr/sbin:" + tail;
}

void ClaudeCodeServiceTest::enrichedPATH()
{
    QFETCH(QString, base);
    QFETCH(QString, expected);
    QCOMPARE(ClaudeCodeService::enrichedPATH(base), expected);
}

// The `.npmrc` prefix has spaces around `=` and a leading `~`, which expands to the home folder
// before `/bin` is added.
void ClaudeCodeServiceTest::npmGlobalBinFollowsUserConfig()
{
    const QString npmrc = QDir::homePath() + QStringLiteral("/.npmrc");
    QVERIFY(StateFile::writeAtomically(npmrc, "registry=x\nprefix = ~/.npm-packages\n").has_value());
    QCOMPARE(ClaudeCodeService::npmGlobalBinFolder(),
             QDir::homePath() + QStringLiteral("/.npm-packages/bin"));
    // The environment variable takes precedence over the file.
    qputenv("NPM_CONFIG_PREFIX", "/opt/npm");
    QCOMPARE(ClaudeCodeService::npmGlobalBinFolder(), QStringLiteral("/opt/npm/bin"));
    qunsetenv("NPM_CONFIG_PREFIX");
    QFile::remove(npmrc);
    // With neither source, the default `~/.npm-global/bin` is used.
    QCOMPARE(ClaudeCodeService::npmGlobalBinFolder(), QDir::homePath() + QStringLiteral("/.npm-global/bin"));
}

void ClaudeCodeServiceTest::makeEnvironmentSetsPathHomeNoColor()
{
    // Run on a worker because building the environment may need the login-shell PATH from the good
    // shell.
    const auto env = onWorker([] { return ClaudeCodeService::makeEnvironment(); });
    // PATH starts with the good shell's PATH, before the added folders.
    QVERIFY(env.value(QStringLiteral("PATH")).startsWith(m_toolsBin + QStringLiteral(":/usr/bin:/bin:")));
    QCOMPARE(env.value(QStringLiteral("HOME")), QDir::homePath());
    QCOMPARE(env.value(QStringLiteral("NO_COLOR")), QStringLiteral("1"));
    // `LANG` is passed through unchanged.
    QCOMPARE(env.value(QStringLiteral("LANG")), qEnvironmentVariable("LANG"));
}

void ClaudeCodeServiceTest::claudePathIsCachedUntilInvalidated()
{
    // The home's tool folder is the only fixed one and the login shell's PATH holds only the
    // test's tools: nothing installed on this machine is found.
    const ToolFolders folders({QDir::homePath() + QStringLiteral("/.local/bin")});
    qputenv("SHELL", QFile::encodeName(m_toolsOnlyShell));
    // Plant a stub in the only fixed folder.
    const QString local = writeScript(QDir::homePath() + QStringLiteral("/.local/bin/claude"), "#!/bin/sh\n");
    QCOMPARE(onWorker([] { return ClaudeCodeService::claudePath(); }), std::optional<QString>(local));
    QFile::remove(local);
    // The stub is gone, but the cached hit is returned without checking that it still exists.
    QCOMPARE(onWorker([] { return ClaudeCodeService::claudePath(); }), std::optional<QString>(local));
    ClaudeCodeService::invalidatePathCaches();
    // After invalidation the lookup runs again and finds nothing.
    QCOMPARE(onWorker([] { return ClaudeCodeService::claudePath(); }), std::nullopt);
    // Found through the login shell's PATH, as which would find it; a miss was cached until now.
    const QString onPath = writeScript(m_toolsBin + QStringLiteral("/claude"), "#!/bin/sh\n");
    // A stub now sits on the login-shell PATH, but the cached miss still answers.
    QCOMPARE(onWorker([] { return ClaudeCodeService::claudePath(); }), std::nullopt);
    ClaudeCodeService::invalidatePathCaches();
    // After invalidation the stub is found through the login shell's PATH.
    QCOMPARE(onWorker([] { return ClaudeCodeService::claudePath(); }), std::optional<QString>(onPath));
    // Removed so later tests that expect no `claude` in the tools folder still hold.
    QFile::remove(onPath);
}

void ClaudeCodeServiceTest::claudeMissedBeforeTheShellPATHIsLookedUpAgain()
{
    // No fixed folder and a process PATH of an empty folder: nothing installed here is found.
    const ToolFolders noFixedFolders({});
    // The process PATH is saved, then pointed at an empty folder, and restored by the scope guard
    // on any exit.
    const QByteArray processPath = qgetenv("PATH");
    const QString empty = m_dir.filePath(QStringLiteral("empty-bin"));
    QDir().mkpath(empty);
    qputenv("PATH", QFile::encodeName(empty));
    const auto restorePath = qScopeGuard([&processPath] { qputenv("PATH", processPath); });
    const QString late = m_dir.filePath(QStringLiteral("late-bin"));
    const QString tool = writeScript(late + QStringLiteral("/claude"), "#!/bin/sh\n");
    const QString gate = m_dir.filePath(QStringLiteral("late-gate"));
    QFile::remove(gate);
    // Only the login shell's PATH holds the tool, and the shell answers when the test lets it.
    const QString shell = writeScript(m_dir.filePath(QStringLiteral("shells/late")),
                                      "#!/bin/sh\nwhile [ ! -e '" + gate.toUtf8() +
                                          "' ]; do /bin/sleep 0.05; done\nprintf '__CVPATH__" +
                                          late.toUtf8() + ":/usr/bin:/bin__CVEND__'\n");
    qputenv("SHELL", QFile::encodeName(shell));
    ClaudeCodeService::invalidatePathCaches();

    // On the GUI thread, before the shell has answered, the tool is not found and the call does
    // not block.
    QCOMPARE(ClaudeCodeService::claudePath(), std::nullopt);
    // The shell is still held at the gate, so no PATH has been captured yet.
    QVERIFY(!ClaudeCodeService::shellPATHCaptured());
    QFile(gate).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(ClaudeCodeService::shellPATHCaptured(), 10000);
    // With no invalidation in between, the earlier miss does not stick once the shell PATH
    // arrives, and the tool in `late-bin` is found.
    QCOMPARE(ClaudeCodeService::claudePath(), std::optional<QString>(tool));
}

// A `loggedIn` of -1 means no status at all. A leading warning line is skipped to reach the JSON
// object. A non-text `email` keeps the status but drops the email, while a non-boolean `loggedIn`,
// prose or empty output gives nothing.
void ClaudeCodeServiceTest::parseAuthStatus_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("loggedIn"); // -1 no answer
    QTest::addColumn<QString>("email");
    QTest::newRow("whole object") << QByteArray("{\"loggedIn\": true, \"email\": \"me@x.org\"}") << 1
                                  << "me@x.org";
    QTest::newRow("warning then object")
        << QByteArray("Warning: update available\n  {\"loggedIn\": false}\n") << 0 << QString();
    QTest::newRow("email not text") << QByteArray("{\"loggedIn\": true, \"email\": 3}") << 1 << QString();
    QTest::newRow("loggedIn not bool") << QByteArray("{\"loggedIn\": \"yes\"}") << -1 << QString();
    QTest::newRow("prose") << QByteArray("You are logged in.\n") << -1 << QString();
    QTest::newRow("empty") << QByteArray() << -1 << QString();
}

void ClaudeCodeServiceTest::parseAuthStatus()
{
    QFETCH(QByteArray, output);
    QFETCH(int, loggedIn);
    QFETCH(QString, email);
    const auto status = ClaudeCodeService::parseAuthStatus(output);
    QCOMPARE(status.has_value(), loggedIn >= 0);
    if (status) {
        // When a status exists, its `loggedIn` always holds a value that matches the row.
        QCOMPARE(status->loggedIn, std::optional<bool>(loggedIn == 1));
        QCOMPARE(status->email.value_or(QString()), email);
    }
}

// `runs` is how many times the stub should be invoked: once for a readable answer, three times
// when every answer is unreadable.
void ClaudeCodeServiceTest::authStatusFromStubTool_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("loggedIn"); // -1 unknown
    QTest::addColumn<int>("runs");
    QTest::newRow("signed out after a warning")
        << QByteArray("echo 'Warning: x'; echo '{\"loggedIn\":false}'") << 0 << 1;
    QTest::newRow("signed in") << QByteArray("echo '{\"loggedIn\":true,\"email\":\"a@b.c\"}'") << 1 << 1;
    QTest::newRow("unreadable three times") << QByteArray("echo 'something odd'") << -1 << 3;
}

void ClaudeCodeServiceTest::authStatusFromStubTool()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, loggedIn);
    QFETCH(int, runs);
    const QString log = m_dir.filePath(QStringLiteral("auth-runs"));
    QFile::remove(log);
    // The stub logs its arguments and `NO_COLOR` as one line per call, then prints the row's
    // answer.
    const QString stub =
        writeScript(QDir::homePath() + QStringLiteral("/.local/bin/claude"),
                    "#!/bin/sh\necho \"$*|$NO_COLOR\" >> '" + log.toUtf8() + "'\n" + answer + "\n");
    // Clears any cached `claude` location or miss so the new stub in `~/.local/bin` is found.
    ClaudeCodeService::invalidatePathCaches();
    auto future = ClaudeCodeService::checkAuthStatus();
    // The long timeout leaves room for the repeated runs in the unreadable row.
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 20000);
    const ClaudeAuthStatus status = future.result();
    QCOMPARE(status.loggedIn.has_value(), loggedIn >= 0);
    if (loggedIn >= 0)
        QCOMPARE(*status.loggedIn, loggedIn == 1);
    const QStringList calls = QString::fromUtf8(readAll(log)).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(calls.size(), runs);
    // The tool is run as `claude auth status` with `NO_COLOR=1` in its environment.
    QCOMPARE(calls.first(), QStringLiteral("auth status|1"));
    QFile::remove(stub);
}

// With no fixed folders and the tools-only shell, no `claude` can be found.
void ClaudeCodeServiceTest::authStatusWithoutExecutableIsSignedOut()
{
    const ToolFolders noFixedFolders({});
    qputenv("SHELL", QFile::encodeName(m_toolsOnlyShell));
    ClaudeCodeService::invalidatePathCaches();
    QCOMPARE(onWorker([] { return ClaudeCodeService::claudePath(); }), std::nullopt);
    auto future = ClaudeCodeService::checkAuthStatus();
    QTRY_VERIFY(future.isFinished());
    // A missing executable is reported as signed out with no email, rather than as unknown.
    QCOMPARE(future.result(), (ClaudeAuthStatus{false, std::nullopt}));
}

// A mention of an API key or `/login` in either stream gives the sign-in hint. Otherwise trimmed
// stderr is preferred, stdout is used when stderr is blank, a fixed text covers both being blank,
// and a 500-character message is cut to its first 200 characters.
void ClaudeCodeServiceTest::aiErrorMessage_data()
{
    const QString signIn = QStringLiteral(
        "Claude Code isn't signed in. Run `claude` in a terminal once to log in, then try again.");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("message");
    QTest::newRow("api key any case") << "Error: Invalid API Key"
                                      << "" << signIn;
    QTest::newRow("hint in output") << ""
                                    << "Please run /login" << signIn;
    QTest::newRow("stderr first") << "  boom \n"
                                  << "partial"
                                  << "boom";
    QTest::newRow("output when stderr blank") << " \n"
                                              << "\nodd answer\n"
                                              << "odd answer";
    QTest::newRow("nothing") << " "
                             << "\n"
                             << "Claude returned nothing. Make sure Claude Code is installed and signed in.";
    QTest::newRow("cut to 200") << QString(500, u'x') << "" << QString(200, u'x');
}

void ClaudeCodeServiceTest::aiErrorMessage()
{
    QFETCH(QString, err);
    QFETCH(QString, out);
    QFETCH(QString, message);
    QCOMPARE(ClaudeCodeService::aiErrorMessage(err, out), message);
}

void ClaudeCodeServiceTest::addAllowRuleKeepsBytesWhenPresent()
{
    const QString file = m_dir.filePath(QStringLiteral("present/settings.json"));
    // The irregular spacing means any rewrite would change the bytes.
    const QByteArray original = "{\"permissions\":{\"allow\":[\"Bash(ls)\"]},   \"theme\":\"dark\"}";
    QVERIFY(StateFile::writeAtomically(file, original).has_value());
    // Adding a rule that is already present succeeds without rewriting the file.
    QVERIFY(ClaudeCodeService::addAllowRule(QStringLiteral("Bash(ls)"), file));
    QCOMPARE(readAll(file), original);
    // A new rule is appended after the existing ones, and unrelated keys such as `theme` survive.
    QVERIFY(ClaudeCodeService::addAllowRule(QStringLiteral("Read"), file));
    const QJsonObject root = QJsonDocument::fromJson(readAll(file)).object();
    QCOMPARE(root.value("theme").toString(), QStringLiteral("dark"));
    QCOMPARE(root.value("permissions").toObject().value("allow").toArray(),
             QJsonArray({QStringLiteral("Bash(ls)"), QStringLiteral("Read")}));
}

void ClaudeCodeServiceTest::addAllowRuleCreatesMissingFile()
{
    const QString file = m_dir.filePath(QStringLiteral("fresh/.claude/settings.json"));
    // Missing parent folders and the file itself are created, holding only `permissions.allow`.
    QVERIFY(ClaudeCodeService::addAllowRule(QStringLiteral("Edit"), file));
    const QJsonDocument doc = QJsonDocument::fromJson(readAll(file));
    QCOMPARE(doc.object(), QJsonObject({{"permissions", QJsonObject({{"allow", QJsonArray({"Edit"})}})}}));
}

// Each row is content the writers must refuse: malformed JSON, a top-level array, bytes that are
// not UTF-8, and an empty file.
void ClaudeCodeServiceTest::writersLeaveInvalidFilesUntouched_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not json") << QByteArray("{ permissions: yes ");
    QTest::newRow("list") << QByteArray("[\"Edit\"]");
    QTest::newRow("not utf-8") << QByteArray("{\"theme\":\"caf\xe9\"}");
    QTest::newRow("empty") << QByteArray("");
}

void ClaudeCodeServiceTest::writersLeaveInvalidFilesUntouched()
{
    QFETCH(QByteArray, content);
    const QString file = m_dir.filePath(QStringLiteral("invalid/settings.json"));
    // Every row writes into the same folder, overwriting the previous row's file.
    QVERIFY(StateFile::writeAtomically(file, content).has_value());
    QVERIFY(!ClaudeCodeService::addAllowRule(QStringLiteral("Edit"), file));
    QVERIFY(!ClaudeCodeService::removeAllowRule(QStringLiteral("Edit"), file));
    QVERIFY(!ClaudeCodeService::saveDefaultPermissionMode(QStringLiteral("plan"), file));
    QVERIFY(
        !ClaudeCodeService::setManagedAllowRules({QStringLiteral("Edit")}, {QStringLiteral("Edit")}, file));
    // All four writers reported failure and the bytes on disk are unchanged.
    QCOMPARE(readAll(file), content);
    QCOMPARE(ClaudeCodeService::defaultPermissionMode(file), std::nullopt);
    // Exactly one file is left in the folder, so no temporary or side file survives a refused
    // write.
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files).size(), 1);
}

void ClaudeCodeServiceTest::writesFollowSymlinkAndKeepMode()
{
    const QString target = m_dir.filePath(QStringLiteral("dotfiles/claude-settings.json"));
    QVERIFY(StateFile::writeAtomically(target, "{}").has_value());
    // The target is set to 0600 so the test can check that writing keeps this mode.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString link = m_dir.filePath(QStringLiteral("linked/.claude/settings.json"));
    QDir().mkpath(QFileInfo(link).absolutePath());
    QVERIFY(QFile::link(target, link));
    // The write goes through a symlink stored in another folder.
    QVERIFY(ClaudeCodeService::saveDefaultPermissionMode(QStringLiteral("acceptEdits"), link));
    // The link is still a link, so the new content replaced the target rather than the link.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(fileMode(target), mode_t(0600));
    // Reading the target directly shows the mode written through the link.
    QCOMPARE(ClaudeCodeService::defaultPermissionMode(target), std::optional<QString>("acceptEdits"));
}

void ClaudeCodeServiceTest::setManagedAllowRulesKeepsUserRules()
{
    const QString file = m_dir.filePath(QStringLiteral("managed/settings.json"));
    QVERIFY(StateFile::writeAtomically(file, "{\"permissions\":{\"allow\":[\"Bash\",\"mcp__x\",\"Read\"],"
                                             "\"defaultMode\":\"plan\"}}")
                .has_value());
    // The first list holds the managed rules to enable; the second holds every rule the service
    // manages.
    QVERIFY(ClaudeCodeService::setManagedAllowRules(
        {QStringLiteral("Write"), QStringLiteral("Edit")},
        {QStringLiteral("Edit"), QStringLiteral("Write"), QStringLiteral("Bash")}, file));
    const QJsonObject permissions =
        QJsonDocument::fromJson(readAll(file)).object().value("permissions").toObject();
    // `Bash` is managed but not enabled, so it is removed. `Edit` and `Write` come first, followed
    // by the user rules `Read` and `mcp__x`, in a different order from the file.
    QCOMPARE(permissions.value("allow").toArray(), QJsonArray({"Edit", "Write", "Read", "mcp__x"}));
    // Keys outside the allow list, such as `defaultMode`, are kept.
    QCOMPARE(permissions.value("defaultMode").toString(), QStringLiteral("plan"));
}

void ClaudeCodeServiceTest::removeAllowRuleAndDefaultMode()
{
    const QString file = m_dir.filePath(QStringLiteral("remove/settings.json"));
    QVERIFY(
        StateFile::writeAtomically(file, "{\"permissions\":{\"allow\":[\"A\",\"B\",\"A\"]}}").has_value());
    const QByteArray before = readAll(file);
    // Removing an absent rule still succeeds and leaves the bytes untouched.
    QVERIFY(ClaudeCodeService::removeAllowRule(QStringLiteral("C"), file));
    QCOMPARE(readAll(file), before);
    QVERIFY(ClaudeCodeService::removeAllowRule(QStringLiteral("A"), file));
    QVERIFY(ClaudeCodeService::removeAllowRule(QStringLiteral("B"), file));
    // Removing `A` dropped both of its copies, so after `B` goes the array is empty.
    QCOMPARE(QJsonDocument::fromJson(readAll(file))
                 .object()
                 .value("permissions")
                 .toObject()
                 .value("allow")
                 .toArray(),
             QJsonArray());
    // No `defaultMode` key gives no value.
    QCOMPARE(ClaudeCodeService::defaultPermissionMode(file), std::nullopt);
    QVERIFY(ClaudeCodeService::saveDefaultPermissionMode(QStringLiteral("dontAsk"), file));
    QCOMPARE(ClaudeCodeService::defaultPermissionMode(file), std::optional<QString>("dontAsk"));
}

// Empty content means no settings file is written. Plan mode overrides the file, `manual` maps to
// `default`, and any other text mode, even an unknown one, is used as written. A missing file or a
// non-text mode gives `default`.
void ClaudeCodeServiceTest::effectiveHookPermissionMode_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<bool>("plan");
    QTest::addColumn<QString>("mode");
    QTest::newRow("manual is default")
        << QByteArray("{\"permissions\":{\"defaultMode\":\"manual\"}}") << false << "default";
    QTest::newRow("no file") << QByteArray() << false << "default";
    QTest::newRow("plan wins") << QByteArray("{\"permissions\":{\"defaultMode\":\"bypassPermissions\"}}")
                               << true << "plan";
    QTest::newRow("known mode") << QByteArray("{\"permissions\":{\"defaultMode\":\"bypassPermissions\"}}")
                                << false << "bypassPermissions";
    QTest::newRow("custom kept") << QByteArray("{\"permissions\":{\"defaultMode\":\"Yolo\"}}") << false
                                 << "Yolo";
    QTest::newRow("not text") << QByteArray("{\"permissions\":{\"defaultMode\":1}}") << false << "default";
}

void ClaudeCodeServiceTest::effectiveHookPermissionMode()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, plan);
    QFETCH(QString, mode);
    // A fresh folder for each row keeps one row's file from leaking into the "no file" row.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.json"));
    if (!content.isEmpty())
        QVERIFY(StateFile::writeAtomically(file, content).has_value());
    QCOMPARE(ClaudeCodeService::effectiveHookPermissionMode(
                 plan ? ClaudeCodeMode::plan : ClaudeCodeMode::build, file),
             mode);
}

// A new session passes `--session-id`, while an existing one passes `--resume`. Sonnet adds no
// `--model`, plan adds `--permission-mode`, and the three files add their options in prompt, MCP,
// settings order. An empty id adds no session option. The session ids accepted are hyphenated hex
// in either case.
void ClaudeCodeServiceTest::claudeLaunchArgs_data()
{
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("plan");
    QTest::addColumn<bool>("files");
    QTest::addColumn<QStringList>("args");
    const QString s1 = QStringLiteral("0b9e7a52-3c1d-4f6e-9a8b-1c2d3e4f5a6b");
    const QString s2 = QStringLiteral("F1E2D3C4-B5A6-4978-8695-A4B3C2D1E0F9");
    QTest::newRow("new session, sonnet")
        << s1 << false << int(ClaudeModel::sonnet) << false << false << QStringList{"--session-id", s1};
    QTest::newRow("resume, opus, plan, files") << s2 << true << int(ClaudeModel::opus47_1m) << true << true
                                               << QStringList{"--resume",
                                                              s2,
                                                              "--model",
                                                              "claude-opus-4-7[1m]",
                                                              "--permission-mode",
                                                              "plan",
                                                              "--append-system-prompt-file",
                                                              "/t/p.md",
                                                              "--mcp-config",
                                                              "/t/mcp.json",
                                                              "--settings",
                                                              "/t/s.json"};
    QTest::newRow("no session") << "" << true << int(ClaudeModel::haiku) << false << false
                                << QStringList{"--model", "haiku"};
    // Identifiers not in the agent's form never reach it: none can pass for an option or a path.
    for (const char *id : {"--dangerously-skip-permissions", "-x", "../../etc", "/tmp/s", "S1",
                           "{0b9e7a52-3c1d-4f6e-9a8b-1c2d3e4f5a6b}", "0b9e7a52-3c1d-4f6e-9a8b-1c2d3e4f5a6b\n",
                           "0b9e7a52-3c1d-4f6e-9a8b-1c2d3e4f5a6g", "0b9e7a523c1d4f6e9a8b1c2d3e4f5a6b"})
        QTest::newRow(id) << QString::fromLatin1(id) << true << int(ClaudeModel::sonnet) << false << false
                          << QStringList();
}

// `model` is stored as an int in the data table and converted back to `ClaudeModel` in the call.
void ClaudeCodeServiceTest::claudeLaunchArgs()
{
    QFETCH(QString, sessionId);
    QFETCH(bool, exists);
    QFETCH(int, model);
    QFETCH(bool, plan);
    QFETCH(bool, files);
    QFETCH(QStringList, args);
    // Gives the fixed path when the row's `files` column is set, and no value otherwise.
    const auto file = [&](const char *p) {
        return files ? std::optional<QString>(QString::fromLatin1(p)) : std::nullopt;
    };
    QCOMPARE(ClaudeCodeService::claudeLaunchArgs(sessionId, exists, ClaudeModel(model),
                                                 plan ? ClaudeCodeMode::plan : ClaudeCodeMode::build,
                                                 file("/t/p.md"), file("/t/mcp.json"), file("/t/s.json")),
             args);
}

CORVANE_TEST_MAIN(ClaudeCodeServiceTest)
#include "ClaudeCodeServiceTest.moc"
