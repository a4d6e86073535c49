/*
 * Tests GitService's process layer and its helpers. Covered are run's output and error handling,
 * and its child-process setup: null standard input, a scrubbed and extended environment, arguments
 * passed without a shell, and a timeout that ends the whole process group. Also covered are the
 * PATH and environment builders with token-based credential configuration, the classification of
 * commands that contact a remote, repository and main-worktree root discovery, ISO date parsing
 * and async. The alias helper makes the git child run a chosen shell script, so pipe, stdin and
 * timeout handling can be provoked directly.
 */
#include <csignal>
#include <sys/types.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "Services/GitService.h"
#include "support/FakeHttpServer.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {
// A one-off shell alias: lets a test make git itself behave in a controlled way.
QStringList alias(const QString &script)
{
    // Git runs an alias starting with "!" through a shell; -c defines it for this one call, and
    // "probe" then invokes it.
    return {QStringLiteral("-c"), QStringLiteral("alias.probe=!") + script, QStringLiteral("probe")};
}

bool processAlive(qint64 pid)
{
    // Signal 0 delivers nothing and only checks whether the process exists. The pid > 0 check
    // matters because kill with 0 or a negative pid addresses process groups.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}
} // namespace

class GitServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runReturnsStandardOutput();
    void failureCarriesTrimmedErrorOutput();
    void failureWithoutErrorOutputHasEmptyMessage();
    void largeErrorOutputDoesNotStall();
    void standardInputIsTheNullDevice();
    void inheritedRepositoryOverridesAreRemoved();
    void extraEnvironmentApplies();
    void argumentsReachGitUnchanged();
    void timeoutEndsTheWholeProcessGroup();
    void notFoundDescription();
    void searchPath_data();
    void searchPath();
    void environmentWithoutToken();
    void environmentWithTokenKeepsItOutOfConfigText();
    void credentialHelperAnswersOnlyTheHostedHost();
    void credentialPromptOfAnotherHostFails_data();
    void credentialPromptOfAnotherHostFails();
    void talksToRemote_data();
    void talksToRemote();
    void topLevel();
    void findMainRepoRootOfRealWorktree();
    void findMainRepoRootSynthetic_data();
    void findMainRepoRootSynthetic();
    void parseIsoDate_data();
    void parseIsoDate();
    void asyncRunsOffTheCallingThread();
};

void GitServiceTest::runReturnsStandardOutput()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("first"));
    const auto result = GitService::run({QStringLiteral("log"), QStringLiteral("--format=%s")}, repo.path());
    QVERIFY(result.has_value());
    QCOMPARE(*result, QStringLiteral("first\n")); // untrimmed
}

void GitServiceTest::failureCarriesTrimmedErrorOutput()
{
    TempGitRepo repo;
    // Checking out a missing branch fails with git's message on standard error, which becomes the
    // description with surrounding whitespace removed.
    const auto result =
        GitService::run({QStringLiteral("checkout"), QStringLiteral("no-such-branch")}, repo.path());
    QVERIFY(!result.has_value());
    QCOMPARE(result.error().kind(), GitServiceError::Kind::commandFailed);
    QVERIFY2(result.error().description().contains(QStringLiteral("no-such-branch")),
             qPrintable(result.error().description()));
    QCOMPARE(result.error().description(), result.error().description().trimmed());
}

void GitServiceTest::failureWithoutErrorOutputHasEmptyMessage()
{
    TempGitRepo repo;
    // With --quiet, rev-parse fails without writing anything, so an error still comes back, but
    // with an empty description.
    const auto result = GitService::run({QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                         QStringLiteral("--quiet"), QStringLiteral("nope")},
                                        repo.path());
    QVERIFY(!result.has_value());
    QCOMPARE(result.error().description(), QString());
}

void GitServiceTest::largeErrorOutputDoesNotStall()
{
    TempGitRepo repo;
    // The script writes 300000 bytes to standard error, then 300000 to standard output. If run
    // drained only one pipe, the child would block once the other pipe's buffer filled, and the 20
    // limit would end it; success shows both pipes are read as data arrives.
    const auto result = GitService::run(
        alias(QStringLiteral(
            "head -c 300000 /dev/zero | tr '\\\\0' x >&2; head -c 300000 /dev/zero | tr '\\\\0' y")),
        repo.path(), 20);
    QVERIFY2(result.has_value(), result ? "" : qPrintable(result.error().description()));
    // Exactly 300000 characters means standard error did not leak into the returned output.
    QCOMPARE(result->size(), 300000);
}

void GitServiceTest::standardInputIsTheNullDevice()
{
    TempGitRepo repo;
    // cat would wait for ever on an open pipe; on the null device it ends at once.
    const auto result = GitService::run(alias(QStringLiteral("cat")), repo.path(), 10);
    QVERIFY(result.has_value());
    QCOMPARE(*result, QString());
}

void GitServiceTest::inheritedRepositoryOverridesAreRemoved()
{
    TempGitRepo repo;
    QTemporaryDir elsewhere;
    // Points the repository overrides at an empty directory; if they were passed through, git
    // would look there instead of at repo.
    qputenv("GIT_DIR", QFile::encodeName(elsewhere.path()));
    qputenv("GIT_WORK_TREE", QFile::encodeName(elsewhere.path()));
    qputenv("GIT_INDEX_FILE", QFile::encodeName(elsewhere.path() + QStringLiteral("/index")));
    const auto top = GitService::topLevel(repo.path());
    const auto env = GitService::run(alias(QStringLiteral("env")), repo.path());
    // Cleared before any check, because a failed QCOMPARE returns from the slot and would
    // otherwise leave them set for later tests.
    qunsetenv("GIT_DIR");
    qunsetenv("GIT_WORK_TREE");
    qunsetenv("GIT_INDEX_FILE");
    QCOMPARE(top, std::optional<QString>(repo.path()));
    QVERIFY(env.has_value());
    // The child's env listing shows the index override removed and prompting disabled.
    QVERIFY(!env->contains(QStringLiteral("GIT_INDEX_FILE=")));
    QVERIFY(env->contains(QStringLiteral("GIT_TERMINAL_PROMPT=0")));
}

void GitServiceTest::extraEnvironmentApplies()
{
    TempGitRepo repo;
    GitRunOptions options;
    // Entries in options.environment are added to what the child sees. printf echoes the value
    // with no newline, so the output is exactly that value.
    options.environment = {{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}};
    const auto result = GitService::run(alias(QStringLiteral("printf %s \"$LC_ALL\"")), repo.path(), options);
    QVERIFY(result.has_value());
    QCOMPARE(*result, QStringLiteral("C.UTF-8"));
}

void GitServiceTest::argumentsReachGitUnchanged()
{
    TempGitRepo repo;
    // No shell between us and git: quotes, spaces and $ stay literal.
    const QString message = QStringLiteral("it's \"quoted\" $HOME `x` ; rm -rf /");
    QVERIFY(GitService::run(
                {QStringLiteral("commit"), QStringLiteral("--allow-empty"), QStringLiteral("-m"), message},
                repo.path())
                .has_value());
    // Reading the subject back shows the message reached git intact.
    QCOMPARE(GitService::run({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")},
                             repo.path())
                 .value()
                 .trimmed(),
             message);
}

void GitServiceTest::timeoutEndsTheWholeProcessGroup()
{
    TempGitRepo repo;
    const QString pidFile = repo.path() + QStringLiteral("/.git/sleeper.pid");
    // The alias's shell starts a grandchild and waits for it: only a group kill ends both.
    const auto result =
        GitService::run(alias(QStringLiteral("sleep 60 & echo $! > '") + pidFile + QStringLiteral("'; wait")),
                        repo.path(), 0.5);
    QVERIFY(!result.has_value());
    QCOMPARE(result.error().kind(), GitServiceError::Kind::commandFailed);
    QFile f(pidFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const qint64 sleeper = f.readAll().trimmed().toLongLong();
    QVERIFY(sleeper > 0);
    // Polls for up to 5000 ms, since the killed process may take a moment to disappear.
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(sleeper), 5000);
}

void GitServiceTest::notFoundDescription()
{
    // The not-found message names a fixed path, /usr/bin/git.
    QCOMPARE(GitServiceError::gitNotFound().description(),
             QStringLiteral("Git executable not found at /usr/bin/git."));
    QCOMPARE(GitServiceError::commandFailed(QStringLiteral("boom")).description(), QStringLiteral("boom"));
}

void GitServiceTest::searchPath_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // Without PATH, a fixed default list is used. With PATH, /usr/local/bin and /opt/homebrew/bin
    // are appended only when missing: "has homebrew" gains /usr/local/bin, and "has both" stays as
    // it is.
    QTest::newRow("absent") << false << QString()
                            << QStringLiteral(
                                   "/usr/bin:/bin:/usr/sbin:/sbin:/opt/homebrew/bin:/usr/local/bin");
    QTest::newRow("has homebrew") << true << QStringLiteral("/opt/homebrew/bin:/usr/bin")
                                  << QStringLiteral("/opt/homebrew/bin:/usr/bin:/usr/local/bin");
    QTest::newRow("has both") << true << QStringLiteral("/usr/local/bin:/x:/opt/homebrew/bin")
                              << QStringLiteral("/usr/local/bin:/x:/opt/homebrew/bin");
    // Presence is checked by plain text containment: "/usr/local/bin2" already contains
    // "/usr/local/bin", so nothing is appended.
    QTest::newRow("plain containment") << true << QStringLiteral("/usr/local/bin2:/opt/homebrew/bin")
                                       << QStringLiteral("/usr/local/bin2:/opt/homebrew/bin");
}

void GitServiceTest::searchPath()
{
    QFETCH(bool, present);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(GitService::searchPath(present ? std::optional<QString>(path) : std::nullopt), expected);

    // environment must produce the same PATH as searchPath, whether or not the base holds one.
    QProcessEnvironment base;
    if (present)
        base.insert(QStringLiteral("PATH"), path);
    QCOMPARE(GitService::environment(base, std::nullopt).value(QStringLiteral("PATH")), expected);
}

void GitServiceTest::environmentWithoutToken()
{
    QProcessEnvironment base;
    base.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
    base.insert(QStringLiteral("GIT_DIR"), QStringLiteral("/elsewhere"));
    // The base holds a repository override and an inherited token value, to show environment drops
    // both when no token is given.
    base.insert(GitService::tokenVariable(), QStringLiteral("leaked"));
    const QProcessEnvironment env = GitService::environment(base, std::nullopt);
    // Prompting is disabled both ways: no terminal prompt, and an askpass program that always
    // fails.
    QCOMPARE(env.value(QStringLiteral("GIT_TERMINAL_PROMPT")), QStringLiteral("0"));
    QCOMPARE(env.value(QStringLiteral("GIT_ASKPASS")), QStringLiteral("/bin/false"));
    // No credential configuration variables appear without a token; the token variable is checked
    // here by its literal name.
    for (const char *name : {"GIT_DIR", "GIT_CONFIG_COUNT", "GIT_CONFIG_KEY_0",
                             "GIT_CONFIG_VALUE_0", "CORVANE_GIT_TOKEN"})
        QVERIFY2(!env.contains(QString::fromLatin1(name)), name);
}

void GitServiceTest::environmentWithTokenKeepsItOutOfConfigText()
{
    const QString token = QStringLiteral("ghp_secretTOKEN123");
    const QProcessEnvironment env = GitService::environment(QProcessEnvironment(), token);
    QCOMPARE(env.value(QStringLiteral("GIT_ASKPASS")), QStringLiteral("/bin/false"));
    QCOMPARE(env.value(QStringLiteral("GIT_CONFIG_COUNT")), QStringLiteral("2"));
    QCOMPARE(env.value(QStringLiteral("GIT_CONFIG_KEY_0")),
             QStringLiteral("credential.https://github.com.helper"));
    QCOMPARE(env.value(QStringLiteral("GIT_CONFIG_KEY_1")),
             QStringLiteral("url.https://github.com/.insteadOf"));
    QCOMPARE(env.value(QStringLiteral("GIT_CONFIG_VALUE_1")), QStringLiteral("git@github.com:"));
    QCOMPARE(env.value(GitService::tokenVariable()), token);
    // The token may appear only in its own variable, never inside any config value such as the
    // helper's text.
    for (const QString &key : env.keys()) {
        if (key != GitService::tokenVariable())
            QVERIFY2(!env.value(key).contains(token), qPrintable(key));
    }
}

void GitServiceTest::credentialHelperAnswersOnlyTheHostedHost()
{
    TempGitRepo repo;
    // A token with a space checks that the value reaches the helper's answer intact.
    const QString token = QStringLiteral("tok-en value");
    auto fill = [&](const QString &host) {
        QProcess p;
        // Runs git credential fill with the service's environment and a request for the given
        // host, ended by the blank line the protocol requires.
        p.setProcessEnvironment(GitService::environment(QProcessEnvironment::systemEnvironment(), token));
        p.setWorkingDirectory(repo.path());
        p.start(GitService::executablePath(), {QStringLiteral("credential"), QStringLiteral("fill")});
        p.write("protocol=https\nhost=" + host.toUtf8() + "\n\n");
        p.closeWriteChannel();
        p.waitForFinished(10000);
        return std::pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()));
    };
    const auto [hostedCode, hosted] = fill(QStringLiteral("github.com"));
    QCOMPARE(hostedCode, 0);
    // For github.com the configured helper answers with user x-access-token and the token as
    // password.
    QVERIFY2(hosted.contains(QStringLiteral("username=x-access-token\n")), qPrintable(hosted));
    QVERIFY2(hosted.contains(QStringLiteral("password=") + token + QLatin1Char('\n')), qPrintable(hosted));
    // Another host gets no answer at all: not the token, not the text of the prompt.
    const auto [otherCode, other] = fill(QStringLiteral("example.com"));
    QVERIFY(otherCode != 0);
    QVERIFY2(!other.contains(QStringLiteral("username=")) && !other.contains(QStringLiteral("password=")),
             qPrintable(other));
}

void GitServiceTest::credentialPromptOfAnotherHostFails_data()
{
    QTest::addColumn<bool>("withToken");
    QTest::newRow("token stored") << true;
    QTest::newRow("no token") << false;
}

void GitServiceTest::credentialPromptOfAnotherHostFails()
{
    QFETCH(bool, withToken);
    test::FakeHttpServer server;
    // The fake server answers ref discovery with a 401 Basic challenge, so git would need
    // credentials from somewhere.
    test::FakeHttpServer::Response challenge;
    challenge.status = 401;
    challenge.contentType = "text/plain";
    challenge.headers = {{"WWW-Authenticate", "Basic realm=\"private\""}};
    server.on("GET", QStringLiteral("/repo.git/info/refs"), challenge);

    // The user's own prompt programs would answer with the prompt's text.
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    // Both programs echo their prompt, so if they were still consulted, git would send the prompt
    // text as a password.
    base.insert(QStringLiteral("GIT_ASKPASS"), QStringLiteral("/bin/echo"));
    base.insert(QStringLiteral("SSH_ASKPASS"), QStringLiteral("/bin/echo"));
    QProcess git;
    // Rows run with and without a token; the token helper is scoped to github.com, so neither case
    // may answer this local server.
    git.setProcessEnvironment(GitService::environment(
        base, withToken ? std::optional<QString>(QStringLiteral("tok")) : std::nullopt));
    git.setStandardInputFile(QProcess::nullDevice());
    git.start(GitService::executablePath(),
              {QStringLiteral("ls-remote"), server.baseUrl().toString() + QStringLiteral("/repo.git")});
    QSignalSpy finished(&git, &QProcess::finished);
    // Waits up to 30 s for git to give up, which it must do with an error exit.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    QVERIFY(git.exitCode() != 0);
    // A recorded request shows git reached the server, and none of the requests may carry an
    // authorization header.
    QVERIFY(!server.requests().isEmpty());
    for (const auto &request : server.requests())
        QVERIFY2(!request.headers.contains("authorization"), request.headers.value("authorization").constData());
}

void GitServiceTest::talksToRemote_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("remote");
    // A command counts as remote by its subcommand, found after leading global options such as -c
    // x.y=z and --no-pager.
    QTest::newRow("fetch") << QStringList{"fetch", "--all"} << true;
    QTest::newRow("pull") << QStringList{"pull", "--autostash"} << true;
    QTest::newRow("push") << QStringList{"push", "-u", "origin", "main"} << true;
    QTest::newRow("ls-remote") << QStringList{"ls-remote", "--heads", "origin"} << true;
    QTest::newRow("clone") << QStringList{"clone", "https://github.com/a/b"} << true;
    QTest::newRow("submodule") << QStringList{"submodule", "update", "--init"} << true;
    QTest::newRow("remote set-head") << QStringList{"remote", "set-head", "origin", "-a"} << true;
    QTest::newRow("remote update") << QStringList{"remote", "update"} << true;
    QTest::newRow("after options") << QStringList{"-c", "x.y=z", "--no-pager", "fetch"} << true;
    // Words after the subcommand do not count, so "diff fetch" and "commit -m push" stay local.
    QTest::newRow("status") << QStringList{"status", "--porcelain"} << false;
    QTest::newRow("commit") << QStringList{"commit", "-m", "push"} << false;
    QTest::newRow("diff") << QStringList{"diff", "fetch"} << false;
    QTest::newRow("stash push") << QStringList{"stash", "push"} << false;
    // Of the remote subcommands, only set-head and update are expected to reach the network;
    // listing, add and get-url are not.
    QTest::newRow("remote list") << QStringList{"remote"} << false;
    QTest::newRow("remote add") << QStringList{"remote", "add", "origin", "url"} << false;
    QTest::newRow("remote get-url") << QStringList{"remote", "get-url", "origin"} << false;
    // Here "fetch" is the value of -c, so the subcommand is status.
    QTest::newRow("option value") << QStringList{"-c", "fetch", "status"} << false;
    QTest::newRow("empty") << QStringList() << false;
}

void GitServiceTest::talksToRemote()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, remote);
    QCOMPARE(GitService::talksToRemote(arguments), remote);
}

void GitServiceTest::topLevel()
{
    TempGitRepo repo;
    // From a nested directory, topLevel walks up to the repository root.
    QDir(repo.path()).mkpath(QStringLiteral("sub/deeper"));
    QCOMPARE(GitService::topLevel(repo.path() + QStringLiteral("/sub/deeper")),
             std::optional<QString>(repo.path()));
    QTemporaryDir outside;
    QVERIFY(!GitService::topLevel(outside.path()).has_value());
}

void GitServiceTest::findMainRepoRootOfRealWorktree()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a"}}, QStringLiteral("first"));
    QTemporaryDir holder;
    // The worktree path contains a space and lies outside repo.
    const QString wt = holder.path() + QStringLiteral("/feature wt");
    repo.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-b"),
              QStringLiteral("feature"), wt});
    QDir().mkpath(wt + QStringLiteral("/src"));
    // From a directory inside the worktree, a file in it, or a file in the main repository, the
    // result is the main repository's root.
    QCOMPARE(GitService::findMainRepoRoot(wt + QStringLiteral("/src")), std::optional<QString>(repo.path()));
    QCOMPARE(GitService::findMainRepoRoot(wt + QStringLiteral("/a.txt")),
             std::optional<QString>(repo.path()));
    QCOMPARE(GitService::findMainRepoRoot(repo.path() + QStringLiteral("/a.txt")),
             std::optional<QString>(repo.path()));
    // holder is not inside any repository.
    QVERIFY(!GitService::findMainRepoRoot(holder.path()).has_value());
}

void GitServiceTest::findMainRepoRootSynthetic_data()
{
    QTest::addColumn<QString>("gitFile");   // content of the worktree's .git file
    QTest::addColumn<QString>("commondir"); // empty: no commondir file
    QTest::addColumn<QString>("expected");  // relative to the temp root; empty: the worktree itself
    // Each row writes a .git file into root/wt pointing at root/M/.git/worktrees/feature, absolute
    // via %1 or relative, plus an optional commondir file there. "../.." from the linked gitdir is
    // M/.git, whose parent M is the main root.
    QTest::newRow("relative commondir") << QStringLiteral("gitdir: %1/M/.git/worktrees/feature\n")
                                        << QStringLiteral("../..\n") << QStringLiteral("M");
    // Without commondir, M is still the expected root.
    QTest::newRow("no commondir") << QStringLiteral("gitdir: %1/M/.git/worktrees/feature") << QString()
                                  << QStringLiteral("M");
    // An absolute commondir overrides the gitdir's location: Other/.git gives Other, even though
    // that directory is never created.
    QTest::newRow("absolute commondir") << QStringLiteral("gitdir: %1/M/.git/worktrees/feature")
                                        << QStringLiteral("%1/Other/.git") << QStringLiteral("Other");
    // A relative gitdir is resolved against wt, reaching the same root/M/.git/worktrees/feature.
    QTest::newRow("relative gitdir") << QStringLiteral("gitdir: ../M/.git/worktrees/feature")
                                     << QStringLiteral("../..") << QStringLiteral("M");
    // A .git file without a gitdir line leaves wt itself as the root.
    QTest::newRow("not a gitdir file") << QStringLiteral("something else") << QString() << QString();
}

void GitServiceTest::findMainRepoRootSynthetic()
{
    QFETCH(QString, gitFile);
    QFETCH(QString, commondir);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString linked = root + QStringLiteral("/M/.git/worktrees/feature");
    QVERIFY(QDir().mkpath(linked));
    // The query starts in wt/deep, so the .git file must be found by walking up one level.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/wt/deep")));
    QFile dotGit(root + QStringLiteral("/wt/.git"));
    QVERIFY(dotGit.open(QIODevice::WriteOnly));
    dotGit.write(gitFile.arg(root).toUtf8());
    dotGit.close();
    if (!commondir.isEmpty()) {
        QFile f(linked + QStringLiteral("/commondir"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(commondir.arg(root).toUtf8());
    }
    // expected is relative to the temp root; empty means the worktree root/wt.
    const QString want =
        QString(root + QLatin1Char('/') + (expected.isEmpty() ? QStringLiteral("wt") : expected));
    QCOMPARE(GitService::findMainRepoRoot(root + QStringLiteral("/wt/deep")), std::optional<QString>(want));
}

void GitServiceTest::parseIsoDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("epoch"); // -1: no value
    // 978307200 is 2001-01-01T00:00:00Z. 02:00 at +02:00, and 19:30 the previous day at -04:30
    // (19:30 + 4:30 = 24:00), name the same instant.
    QTest::newRow("utc Z") << QStringLiteral("2001-01-01T00:00:00Z") << qint64(978307200);
    QTest::newRow("offset") << QStringLiteral("2001-01-01T02:00:00+02:00") << qint64(978307200);
    QTest::newRow("negative offset") << QStringLiteral("2000-12-31T19:30:00-04:30") << qint64(978307200);
    // Fractional seconds, a missing zone, git's space-separated form, an out-of-range month and
    // empty text are all rejected.
    QTest::newRow("fraction") << QStringLiteral("2001-01-01T00:00:00.5Z") << qint64(-1);
    QTest::newRow("no zone") << QStringLiteral("2001-01-01T00:00:00") << qint64(-1);
    QTest::newRow("space separator") << QStringLiteral("2001-01-01 00:00:00 +0000") << qint64(-1);
    QTest::newRow("bad month") << QStringLiteral("2001-13-01T00:00:00Z") << qint64(-1);
    QTest::newRow("empty") << QString() << qint64(-1);
}

void GitServiceTest::parseIsoDate()
{
    QFETCH(QString, text);
    QFETCH(qint64, epoch);
    const auto date = GitService::parseIsoDate(text);
    if (epoch < 0) {
        QVERIFY(!date.has_value());
    } else {
        QVERIFY(date.has_value());
        QCOMPARE(date->toSecsSinceEpoch(), epoch);
    }
}

void GitServiceTest::asyncRunsOffTheCallingThread()
{
    TempGitRepo repo;
    QThread *caller = QThread::currentThread();
    // The task records whether it ran on another thread and runs a status there. repo and caller
    // are captured by reference, which works because result() below blocks until the task
    // finishes.
    auto future = GitService::async([&] {
        return std::pair(
            QThread::currentThread() != caller,
            GitService::run({QStringLiteral("status"), QStringLiteral("--porcelain")}, repo.path()));
    });
    const auto [offThread, result] = future.result();
    QVERIFY(offThread);
    QVERIFY(result.has_value());
}

CORVANE_TEST_MAIN(GitServiceTest)
#include "GitServiceTest.moc"
