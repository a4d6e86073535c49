#include <csignal>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "Models/AppTheme.h"
#include "Platform/UserAccount.h"
#include "Services/ClaudeCodeService.h"
#include "Views/ShiftEnterTerminalView.h"
#include "Views/ZshTerminalSession.h"
#include "Views/ZshTerminalView.h"
#include "support/Settle.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// A shown window holding a session's terminal, as the panes do.
struct Shown
{
    std::unique_ptr<ZshTerminalSession> session;
    std::unique_ptr<ZshTerminalView> view;
};

// Folder polls run often here, so checks that a poll stayed quiet are short.
constexpr std::chrono::milliseconds kPoll(100);

Shown show(const QString &startDir, double zoom = 1.0, std::chrono::milliseconds poll = kPoll)
{
    Shown s;
    s.session = std::make_unique<ZshTerminalSession>(QUuid::createUuid(), startDir, AppTheme::nord(), zoom);
    s.session->setPollInterval(poll);
    s.view = std::make_unique<ZshTerminalView>(s.session.get(), zoom, 8);
    s.view->resize(700, 300);
    s.view->show();
    return s;
}

// Long lines wrap in the terminal; the needle is looked for in the unwrapped text.
bool waitForText(ZshTerminalSession &session, const QString &needle, int ms = 15000)
{
    return QTest::qWaitFor(
        [&] { return session.terminalView()->exportText().remove(QLatin1Char('\n')).contains(needle); }, ms);
}

QString runningShellName()
{
    return QFileInfo(
               ClaudeCodeService::chooseLoginShell(QString(), UserAccount::currentUserShell(),
                                                   QFileInfo(QStringLiteral("/bin/zsh")).isExecutable()))
        .fileName();
}

} // namespace

class ZshTerminalSessionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void launchesALoginShellInTheStartFolder();
    void withoutShellTheLoginShellRuleDecides();
    void emptyStartFolderMeansTheAppFolder();
    void startingTwiceStartsOneShell();
    void folderReportsAndPollsReachTheOwnerOnce();
    void titlesAreTrimmedAndBlankOnesDropped();
    void exitIsPassedOnLater();
    void terminateDropsTheCallbacksBeforeTheShellEnds();
    void zoomChangesTheFontOnlyWhenItDiffers();

private:
    QTemporaryDir m_dir;
};

void ZshTerminalSessionTest::init()
{
    qputenv("SHELL", "/bin/bash");
    qputenv("TERM", "dumb");
    qputenv("CORVANE_TEST_VAR", "kept as is");
}

void ZshTerminalSessionTest::launchesALoginShellInTheStartFolder()
{
    const QString folder = m_dir.filePath(QStringLiteral("b c"));
    QVERIFY(QDir().mkpath(folder));
    Shown s = show(folder);
    s.session->send(QStringLiteral("echo \"R:$0:$(pwd -P):$TERM:$CORVANE_TEST_VAR:$-:E\"\n"));
    // argv[0] is the shell's name; "-l" makes it a login shell.
    QVERIFY(waitForText(
        *s.session,
        QStringLiteral("R:bash:%1:xterm-256color:kept as is:").arg(QDir(folder).canonicalPath())));
    s.session->send(QStringLiteral("shopt -q login_shell && echo LOGIN:\"yes\"\n"));
    QVERIFY(waitForText(*s.session, QStringLiteral("LOGIN:yes")));
    // The shell's text takes the theme's accent on a clear background.
    QCOMPARE(s.session->terminalView()->foregroundColor(), AppTheme::nord().accentColor.color());
    QCOMPARE(s.session->terminalView()->backgroundColor().alpha(), 0);
}

void ZshTerminalSessionTest::withoutShellTheLoginShellRuleDecides()
{
    qunsetenv("SHELL");
    Shown s = show(m_dir.path());
    s.session->send(QStringLiteral("echo \"N:$0:E\"\n"));
    QVERIFY(waitForText(*s.session, QStringLiteral("N:%1:E").arg(runningShellName())));
}

void ZshTerminalSessionTest::emptyStartFolderMeansTheAppFolder()
{
    Shown s = show(QString());
    s.session->send(QStringLiteral("echo \"W:$(pwd -P):E\"\n"));
    QVERIFY(waitForText(*s.session, QStringLiteral("W:%1:E").arg(QDir::current().canonicalPath())));
}

void ZshTerminalSessionTest::startingTwiceStartsOneShell()
{
    Shown s = show(m_dir.path());
    QTRY_VERIFY(s.session->processId() > 0);
    const pid_t pid = s.session->processId();
    s.session->startIfNeeded();
    ZshTerminalView second(s.session.get(), 1.0, 8); // a rebuilt wrapper
    QCOMPARE(s.session->processId(), pid);
    QCOMPARE(second.terminal(), s.session->terminalView());
}

void ZshTerminalSessionTest::folderReportsAndPollsReachTheOwnerOnce()
{
    const QString folder = m_dir.filePath(QStringLiteral("b c"));
    QVERIFY(QDir().mkpath(folder));
    // No poll after the first until the shell has really moved: the folder report alone counts.
    Shown s = show(m_dir.path(), 1.0, std::chrono::hours(1));
    QStringList labels;
    s.session->onCwdChange = [&labels](const QString &label) { labels << label; };
    // The first poll reports the start folder.
    QTRY_COMPARE_WITH_TIMEOUT(labels.value(0), QFileInfo(m_dir.path()).fileName(), 10000);

    // A folder report (OSC 7) with a host and an escaped blank.
    const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(folder, "/"));
    s.session->send(QStringLiteral("printf '\\033]7;%s\\007' 'file://somehost%1'\n").arg(encoded));
    QTRY_COMPARE_WITH_TIMEOUT(labels.size(), 2, 10000);
    QCOMPARE(labels.last(), QStringLiteral("b c"));
    QCOMPARE(s.session->lastCwd(), std::optional<QString>(folder));

    // The shell really moving there: the poll finds the same folder and stays quiet.
    s.session->send(QStringLiteral("cd '%1'; echo C\"D\"\n").arg(folder));
    QVERIFY(waitForText(*s.session, QStringLiteral("CD")));
    s.session->setPollInterval(kPoll);
    QVERIFY(test::waitPastDueTimers(3 * kPoll));
    QCOMPARE(labels.size(), 2);

    s.session->send(QStringLiteral("cd /\n"));
    QTRY_COMPARE_WITH_TIMEOUT(labels.last(), QStringLiteral("/"), 10000);
}

void ZshTerminalSessionTest::titlesAreTrimmedAndBlankOnesDropped()
{
    Shown s = show(m_dir.path());
    QStringList titles;
    s.session->onTitleChange = [&titles](const QString &title) { titles << title; };
    s.session->send(QStringLiteral("printf '\\033]0;  \\033]2;  build log  \\007'; echo T:\"DONE\"\n"));
    QVERIFY(waitForText(*s.session, QStringLiteral("T:DONE")));
    QTRY_COMPARE(titles, QStringList{QStringLiteral("build log")});
}

void ZshTerminalSessionTest::exitIsPassedOnLater()
{
    Shown s = show(m_dir.path());
    int exits = 0;
    s.session->onProcessExit = [&exits] { ++exits; };
    s.session->send(QStringLiteral("exit 3\n"));
    QTRY_COMPARE_WITH_TIMEOUT(exits, 1, 15000);
    test::drainPostedEvents();
    QCOMPARE(exits, 1);
}

void ZshTerminalSessionTest::terminateDropsTheCallbacksBeforeTheShellEnds()
{
    Shown s = show(m_dir.path());
    int exits = 0;
    int labels = 0;
    s.session->onProcessExit = [&exits] { ++exits; };
    s.session->onCwdChange = [&labels](const QString &) { ++labels; };
    // A shell that ignores the hang-up ends only when it is killed, well after terminate().
    // Quotes split the marker, so only the command's output shows it whole.
    s.session->send(QStringLiteral("trap '' HUP; echo TRAP\"PED\"\n"));
    QVERIFY(waitForText(*s.session, QStringLiteral("TRAPPED")));
    QTRY_VERIFY(labels > 0);
    labels = 0;
    s.session->terminate();
    s.session->terminate(); // twice is harmless
    QVERIFY(s.session->isTerminated());
    QTRY_VERIFY_WITH_TIMEOUT(s.session->terminalView()->exitCode().has_value(), 15000);
    QVERIFY(test::waitPastDueTimers(3 * kPoll));
    QCOMPARE(exits, 0);
    QCOMPARE(labels, 0);
    s.session->startIfNeeded(); // never started again
    QCOMPARE(s.session->terminalView()->exitCode().has_value(), true);
}

void ZshTerminalSessionTest::zoomChangesTheFontOnlyWhenItDiffers()
{
    Shown s = show(m_dir.path());
    QCOMPARE(s.session->terminalView()->font().pointSizeF(), 13.0);
    s.view->setZoom(1.25);
    QCOMPARE(s.session->terminalView()->font().pointSizeF(), 16.25);
    const QFont zoomed = s.session->terminalView()->font();
    s.view->setZoom(1.25);
    QCOMPARE(s.session->terminalView()->font(), zoomed);
}

CORVANE_TEST_MAIN(ZshTerminalSessionTest)
#include "ZshTerminalSessionTest.moc"
