/*
 * Checks how LoginShellSession builds a login-shell launch from an environment and a folder, how
 * it shortens a folder path to a label, and how it reads the working folder of a live process. It
 * also checks that TerminalLaunch::processEnvironment matches the system environment. The launch
 * and label tests are data-driven: each _data row reaches the matching test through QFETCH.
 */
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/UserAccount.h"
#include "Models/TerminalLaunch.h"
#include "Services/ClaudeCodeService.h"
#include "ViewModels/LoginShellSession.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// Launch rules, labels and the process folder lookup. Shells in real
// pseudo-terminals are tested with the terminal sessions of the UI layer.
class LoginShellSessionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void launch_data();
    void launch();
    void label_data();
    void label();
    void cwdOfARealProcess();
    void environmentIsThisProcesssOwn();
};

void LoginShellSessionTest::launch_data()
{
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("zsh") << "/bin/zsh" << "zsh";
    QTest::newRow("another shell keeps its own name") << "/bin/bash" << "bash";
    // With no shell in the row, the test works out the expected shell itself from
    // ClaudeCodeService::chooseLoginShell, the account's shell and whether /bin/zsh is executable,
    // so launch() must apply the same rule.
    QTest::newRow("no SHELL: the login-shell rule") << "" << "";
}

void LoginShellSessionTest::launch()
{
    QFETCH(QString, shell);
    QFETCH(QString, expectedName);
    // TERM goes in as dumb but must come out as xterm-256color, so launch() overrides it. EMPTY
    // holds a null value and must still appear as EMPTY=.
    QHash<QString, QString> environment{{QStringLiteral("TERM"), QStringLiteral("dumb")},
                                        {QStringLiteral("LANG"), QStringLiteral("C.UTF-8")},
                                        {QStringLiteral("EMPTY"), QString()}};
    QStringList expectedEnvironment{QStringLiteral("EMPTY="), QStringLiteral("LANG=C.UTF-8"),
                                    QStringLiteral("TERM=xterm-256color")};
    if (shell.isEmpty()) {
        shell = ClaudeCodeService::chooseLoginShell(QString(), UserAccount::currentUserShell(),
                                                    QFileInfo(QStringLiteral("/bin/zsh")).isExecutable());
        expectedName = QFileInfo(shell).fileName();
    } else {
        environment.insert(QStringLiteral("SHELL"), shell);
        // A SHELL given in the input must come back unchanged; without it the expected list has
        // only three entries.
        expectedEnvironment << QStringLiteral("SHELL=") + shell;
    }
    // The order of the environment list is not part of the contract, so both sides are sorted
    // before the comparison.
    expectedEnvironment.sort();
    const TerminalLaunch l = LoginShellSession::launch(environment, QStringLiteral("/srv/x"));
    QCOMPARE(l.executable, shell);
    // Every launch passes only -l, which starts the shell as a login shell.
    QCOMPARE(l.arguments, QStringList{QStringLiteral("-l")});
    QCOMPARE(l.processName, expectedName);
    QCOMPARE(l.workingDirectory, QStringLiteral("/srv/x"));
    QStringList env = l.environment;
    env.sort();
    QCOMPARE(env, expectedEnvironment);
    // An empty folder passes through as empty; no default is put in its place.
    QCOMPARE(LoginShellSession::launch(environment, QString()).workingDirectory, QString());
}

void LoginShellSessionTest::label_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("home") << QDir::homePath() << "~";
    QTest::newRow("root") << "/" << "/";
    // Only home itself becomes ~. A folder below home shows just its last part, so home plus
    // /src/app gives app.
    QTest::newRow("inside home shows no tilde") << QDir::homePath() + "/src/app" << "app";
    QTest::newRow("blank kept") << "/Users/a/b c" << "b c";
    // The trailing slash is ignored, so /srv/repo/ gives repo and not an empty name.
    QTest::newRow("trailing slash") << "/srv/repo/" << "repo";
}

void LoginShellSessionTest::label()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(LoginShellSession::label(path), expected);
}

void LoginShellSessionTest::cwdOfARealProcess()
{
    QTemporaryDir dir;
    // A folder name with a blank checks that the path read back is not cut at the space.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("b c"))));
    QProcess child;
    child.setStandardInputFile(QProcess::nullDevice());
    child.setWorkingDirectory(dir.filePath(QStringLiteral("b c")));
    // sleep 30 keeps the child alive while cwd() reads its folder. Taking stdin from the null
    // device keeps the child off the test's input.
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(child.waitForStarted());
    // The expected path is canonicalised so that symlinks in the temporary folder's path cannot
    // cause a mismatch with the resolved folder of the process.
    QCOMPARE(LoginShellSession::cwd(pid_t(child.processId())),
             std::optional<QString>(QDir(dir.filePath(QStringLiteral("b c"))).canonicalPath()));
    // The pid is saved before the kill, because QProcess reports 0 once the process is no longer
    // running.
    const pid_t pid = pid_t(child.processId());
    child.kill();
    child.waitForFinished();
    QCOMPARE(LoginShellSession::cwd(pid), std::nullopt); // reaped
    // Pid 0 must give nullopt too.
    QCOMPARE(LoginShellSession::cwd(0), std::nullopt);
}

void LoginShellSessionTest::environmentIsThisProcesssOwn()
{
    // The value with several = signs checks that each entry is split at its first = only. The
    // empty value must still produce a key, and the UTF-8 bytes must come back as the same decoded
    // text.
    qputenv("CORVANE_TEST_EQUALS", "a=b=c");
    qputenv("CORVANE_TEST_EMPTY", "");
    qputenv("CORVANE_TEST_WIDE", "caf\xc3\xa9");
    const QHash<QString, QString> environment = TerminalLaunch::processEnvironment();
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // Equal sizes plus equal values for every system key prove the two maps are identical. The
    // (missing) default makes an absent key fail even when the system value is empty.
    QCOMPARE(environment.size(), system.keys().size());
    for (const QString &key : system.keys())
        QCOMPARE(environment.value(key, QStringLiteral("(missing)")), system.value(key));
    QCOMPARE(environment.value(QStringLiteral("CORVANE_TEST_EQUALS")), QStringLiteral("a=b=c"));
    QVERIFY(environment.contains(QStringLiteral("CORVANE_TEST_EMPTY")));
    QCOMPARE(environment.value(QStringLiteral("CORVANE_TEST_WIDE")), QStringLiteral("caf\u00e9"));
}

CORVANE_TEST_MAIN(LoginShellSessionTest)
#include "LoginShellSessionTest.moc"
