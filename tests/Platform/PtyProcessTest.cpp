/*
 * Tests PtyProcess, which runs a program on a pseudo-terminal, emits dataReceived for its output
 * and finished once with the exit code, 128 plus the signal number when a signal ended it. Run
 * wraps one PtyProcess running a /bin/sh -c script and records output and exits, while processGone
 * and ourChildren read /proc to see that children are hung up, killed and reaped. Cases cover
 * start and startInBackground, where isStarting holds and pid is 0 until started fires, plus
 * write, setWindowSize and terminate, which hangs up the group and kills after kTerminateGraceMs.
 */
#include <csignal>
#include <sys/types.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include "Platform/PtyProcess.h"
#include "support/Settle.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Collects a process's output and its single exit report.
struct Run
{
    // The connections below use the process as context, so the handlers go away with it.
    PtyProcess process;
    QByteArray output;
    QList<int> exits;
    // When true, start calls startInBackground instead of start.
    bool inBackground = false;

    Run()
    {
        QObject::connect(&process, &PtyProcess::dataReceived, &process,
                         [this](const QByteArray &data) { output.append(data); });
        QObject::connect(&process, &PtyProcess::finished, &process, [this](int code) { exits.append(code); });
    }

    // Arguments after the script become $0, $1 and so on: with extraArgs {"zero", "one two"}, $1
    // is "one two". The window starts at 100 columns by 30 rows, which stty size prints as "30
    // 100".
    bool start(const QString &script, const QStringList &extraArgs = {}, const QStringList &environment = {},
               const QString &name = {}, const QString &folder = {})
    {
        PtyProcess::Options options;
        options.executable = QStringLiteral("/bin/sh");
        options.arguments = QStringList{QStringLiteral("-c"), script} + extraArgs;
        options.environment = environment;
        options.processName = name;
        options.workingDirectory = folder;
        options.columns = 100;
        options.rows = 30;
        // Only whether a value came back is kept; the error itself is dropped.
        return inBackground ? process.startInBackground(options).has_value()
                            : process.start(options).has_value();
    }

    bool waitForOutput(const QByteArray &needle, int ms = 10000)
    {
        // qWaitFor runs the event loop, so dataReceived keeps appending while this waits.
        return QTest::qWaitFor([&]() { return output.contains(needle); }, ms);
    }
};

bool processGone(pid_t pid)
{
    // A pid counts as gone when it has no stat file or its state is Z, still unreaped.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state follows the last ')', since the command name in parentheses may itself contain
    // spaces or parentheses; it sits two bytes on, after ") ".
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) == 'Z';
}

// Every child of this process, living or not yet reaped, whichever thread started it.
QSet<pid_t> ourChildren()
{
    QSet<pid_t> children;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Each thread keeps its own children list, so all threads' lists are merged.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : file.readAll().split(' '))
            if (pid.trimmed().toInt() > 0)
                children.insert(pid_t(pid.trimmed().toInt()));
    }
    return children;
}

} // namespace

class PtyProcessTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void passesArgumentsEnvironmentNameAndFolder();
    void runsInNewSessionWithControllingTerminal();
    void reportsExitStatus_data();
    void reportsExitStatus();
    void echoesInputAndFollowsWindowSize();
    void pendingInputArrivesWholeAndInOrder();
    void deliversAllOutputBeforeTheSingleExitReport();
    void terminateHangsUpTheWholeGroup();
    void terminateKillsAfterGraceAndIsSafeTwice();
    void leavesOtherChildrenToTheirOwners();
    void refusesBadStarts();
    void reapsChildOfDestroyedObject();
    void backgroundStartKeepsWhatCameMeanwhile();
    void backgroundStartOfDestroyedObjectLeavesNoChild();
};

void PtyProcessTest::passesArgumentsEnvironmentNameAndFolder()
{
    QTemporaryDir dir;
    Run run;
    // The script prints its own argv with NUL separators turned into '|', then $1, CV_TEST, HOME
    // or "unset" and the working folder.
    const QString script = QStringLiteral(
        "printf 'argv=%s\\n' \"$(tr '\\000' '|' < /proc/$$/cmdline)\"; "
        "printf 'arg=%s env=%s home=%s pwd=%s\\n' \"$1\" \"$CV_TEST\" \"${HOME-unset}\" \"$(pwd)\"");
    // The list given is the child's whole environment: HOME is expected to be unset.
    QVERIFY(run.start(script, {QStringLiteral("zero"), QStringLiteral("one two")},
                      {QStringLiteral("CV_TEST=a b=c"), QStringLiteral("PATH=/usr/bin:/bin")},
                      QStringLiteral("renamed-shell"), dir.path()));
    QTRY_COMPARE_WITH_TIMEOUT(run.exits, QList<int>{0}, 10000);
    // processName becomes argv[0], so the command line starts with renamed-shell rather than
    // /bin/sh.
    QVERIFY2(run.output.contains("argv=renamed-shell|-c|"), run.output.constData());
    // "a b=c" shows a value may itself hold a space and an '='.
    const QByteArray expected = "arg=one two env=a b=c home=unset pwd=" + QFile::encodeName(dir.path());
    QVERIFY2(run.output.contains(expected), run.output.constData());
}

void PtyProcessTest::runsInNewSessionWithControllingTerminal()
{
    Run run;
    // /proc/PID/stat: pid (comm) state ppid pgrp session tty_nr ...
    QVERIFY(run.start(QStringLiteral("set -- $(cat /proc/$$/stat); "
                                     "[ \"$5\" = $$ ] && [ \"$6\" = $$ ] && [ \"$7\" != 0 ] && echo LEADER; "
                                     "[ -t 0 ] && [ -t 1 ] && tty")));
    QTRY_COMPARE_WITH_TIMEOUT(run.exits.size(), 1, 10000);
    QVERIFY2(run.output.contains("LEADER"), run.output.constData());
    QVERIFY2(run.output.contains("/dev/pts/"), run.output.constData());
}

void PtyProcessTest::reportsExitStatus_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("code");
    QTest::newRow("success") << QStringLiteral("exit 0") << 0;
    QTest::newRow("code") << QStringLiteral("exit 42") << 42;
    QTest::newRow("SIGTERM") << QStringLiteral("kill -TERM $$") << 128 + SIGTERM;
    QTest::newRow("SIGKILL") << QStringLiteral("kill -KILL $$") << 128 + SIGKILL;
    QTest::newRow("SIGSEGV") << QStringLiteral("kill -SEGV $$") << 128 + SIGSEGV;
}

void PtyProcessTest::reportsExitStatus()
{
    QFETCH(QString, script);
    QFETCH(int, code);
    Run run;
    QVERIFY(run.start(script));
    QVERIFY(run.process.pid() > 0);
    // The child may have exited by now, in which case exitCode already holds a value.
    QVERIFY(run.process.isRunning() || run.process.exitCode());
    QTRY_COMPARE_WITH_TIMEOUT(run.exits, QList<int>{code}, 10000);
    QCOMPARE(run.process.exitCode(), std::optional<int>(code));
    QVERIFY(!run.process.isRunning());
}

void PtyProcessTest::echoesInputAndFollowsWindowSize()
{
    Run run;
    QVERIFY(run.start(QStringLiteral("stty size; read line; echo \"got:$line\"; stty size; read x")));
    QVERIFY2(run.waitForOutput("30 100"), run.output.constData());
    // Columns then rows: 132 by 43, which stty prints as "43 132".
    run.process.setWindowSize(132, 43);
    // The second stty size runs after this line, so "43 132" proves the new size reached the
    // child.
    run.process.write("hello\n");
    QVERIFY2(run.waitForOutput("got:hello"), run.output.constData());
    QVERIFY2(run.waitForOutput("43 132"), run.output.constData());
    run.process.write("\n");
    QTRY_COMPARE_WITH_TIMEOUT(run.exits, QList<int>{0}, 10000);
}

void PtyProcessTest::pendingInputArrivesWholeAndInOrder()
{
    // Far more than the terminal holds, in chunks of many sizes, written while the child
    // does not read yet: most of it waits in our queue and leaves it in pieces.
    QByteArray all;
    QList<QByteArray> chunks;
    // Chunks run from 1 to 65536 bytes, as 1 + (i * 7919) % 65536, with bytes depending on both i
    // and k, so any loss or reordering changes the digest; the loop stops once 3,000,000 bytes are
    // gathered.
    for (int i = 0; all.size() < 3000000; ++i) {
        QByteArray chunk(1 + (i * 7919) % 65536, Qt::Uninitialized);
        for (qsizetype k = 0; k < chunk.size(); ++k)
            chunk[k] = char((i + k * 13) % 256);
        chunks.append(chunk);
        all.append(chunk);
    }
    Run run;
    // raw -echo -iexten makes the terminal pass bytes unchanged and unechoed, so head reads
    // exactly all.size() bytes as written.
    QVERIFY(run.start(QStringLiteral("stty raw -echo -iexten; echo ready; read go; head -c %1 | md5sum")
                          .arg(all.size())));
    QVERIFY2(run.waitForOutput("ready"), run.output.constData());
    // The newline ends read go; every later byte goes to head.
    run.process.write("\n");
    for (const QByteArray &chunk : chunks)
        run.process.write(chunk);
    const QByteArray digest = QCryptographicHash::hash(all, QCryptographicHash::Md5).toHex();
    QVERIFY2(run.waitForOutput(digest, 60000), run.output.right(200).constData());
}

void PtyProcessTest::deliversAllOutputBeforeTheSingleExitReport()
{
    Run run;
    QByteArray atExit;
    // Whatever has arrived by the time finished fires is what counts.
    QObject::connect(&run.process, &PtyProcess::finished, &run.process, [&]() { atExit = run.output; });
    QVERIFY(run.start(
        QStringLiteral("i=0; while [ $i -lt 2000 ]; do echo line-$i; i=$((i+1)); done; echo END; exit 3")));
    QTRY_COMPARE_WITH_TIMEOUT(run.exits, QList<int>{3}, 20000);
    QVERIFY(atExit.contains("line-1999"));
    QVERIFY(atExit.contains("END"));
    // Posted events are run so a second, queued finished would show in the count.
    test::drainPostedEvents();
    QCOMPARE(run.exits.size(), 1);
}

void PtyProcessTest::terminateHangsUpTheWholeGroup()
{
    Run run;
    QVERIFY(run.start(QStringLiteral("sleep 300 & echo child=$!; wait")));
    QVERIFY(run.waitForOutput("child="));
    // Waiting for the newline ensures the whole pid has arrived.
    QVERIFY(run.waitForOutput("\n"));
    const qsizetype at = run.output.indexOf("child=") + 6;
    // The terminal ends lines with "\r\n", so the pid stops at '\r'.
    const pid_t child = run.output.mid(at, run.output.indexOf('\r', at) - at).trimmed().toInt();
    QVERIFY(child > 0);
    run.process.terminate();
    // The shell ends with 128 + SIGHUP, and the sleep in its group must end too.
    QTRY_COMPARE_WITH_TIMEOUT(run.exits, QList<int>{128 + SIGHUP}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(child), 10000);
}

void PtyProcessTest::terminateKillsAfterGraceAndIsSafeTwice()
{
    Run run;
    // trap '' HUP ignores the hang-up, so only the later kill can end the script.
    QVERIFY(run.start(QStringLiteral("trap '' HUP; echo ready; while :; do sleep 0.1; done")));
    QVERIFY(run.waitForOutput("ready"));
    QElapsedTimer sinceHangUp;
    sinceHangUp.start();
    run.process.terminate();
    // A second call while the first is pending must not add another exit report.
    run.process.terminate();
    QTRY_COMPARE_WITH_TIMEOUT(run.exits, QList<int>{128 + SIGKILL}, PtyProcess::kTerminateGraceMs + 10000);
    // The hang-up was ignored: only the kill after the grace period ended it (a hang-up
    // obeyed ends it within moments; the grace timer may fire a little early).
    QVERIFY(sinceHangUp.elapsed() >= PtyProcess::kTerminateGraceMs / 2);
    run.process.terminate(); // after the end: nothing to signal
    test::drainPostedEvents();
    QCOMPARE(run.exits.size(), 1);
}

void PtyProcessTest::leavesOtherChildrenToTheirOwners()
{
    // An unrelated QProcess child runs alongside; it must still see its own exit code 5, so the
    // pty's reaping touches only its own child.
    QProcess other;
    other.setStandardInputFile(QProcess::nullDevice());
    other.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.5; exit 5")});
    QVERIFY(other.waitForStarted());
    Run run;
    QVERIFY(run.start(QStringLiteral("exit 9")));
    QTRY_COMPARE_WITH_TIMEOUT(run.exits, QList<int>{9}, 10000);
    QVERIFY(other.waitForFinished(10000));
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), 5);
}

void PtyProcessTest::refusesBadStarts()
{
    PtyProcess missing;
    PtyProcess::Options options;
    options.executable = QStringLiteral("/nonexistent/program");
    // A failed start leaves the pid at 0.
    QVERIFY(!missing.start(options).has_value());
    QCOMPARE(missing.pid(), pid_t(0));

    PtyProcess notOnPath;
    options.executable = QStringLiteral("no-such-program-here");
    QVERIFY(!notOnPath.start(options).has_value());

    PtyProcess badFolder;
    options.executable = QStringLiteral("sh");
    options.workingDirectory = QStringLiteral("/nonexistent/folder");
    const auto r = badFolder.start(options);
    QVERIFY(!r.has_value());
    // The error description names the missing folder.
    QVERIFY(r.error().description().contains(QLatin1String("/nonexistent/folder")));

    Run twice;
    QVERIFY(twice.start(QStringLiteral("exit 0")));
    // Starting again while a child runs fails.
    QVERIFY(!twice.start(QStringLiteral("exit 0")));
    QTRY_COMPARE_WITH_TIMEOUT(twice.exits, QList<int>{0}, 10000);
}

void PtyProcessTest::reapsChildOfDestroyedObject()
{
    pid_t pid = 0;
    {
        Run run;
        QVERIFY(run.start(QStringLiteral("echo up; exec sleep 300")));
        QVERIFY(run.waitForOutput("up"));
        pid = run.process.pid();
    }
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)), 10000);
}

void PtyProcessTest::backgroundStartKeepsWhatCameMeanwhile()
{
    Run run;
    run.inBackground = true;
    QSignalSpy started(&run.process, &PtyProcess::started);
    // The size is asked only after the line arrives: a size set before the child runs is
    // applied before queued input, but the child may already be running by then.
    QVERIFY(run.start(QStringLiteral("read line; stty size; echo \"got:$line\"; read x")));
    // Straight after startInBackground the process is starting and has no pid yet.
    QVERIFY(run.process.isStarting());
    QCOMPARE(run.process.pid(), pid_t(0));
    // Given before the child runs: it still gets them, in order.
    run.process.setWindowSize(132, 43);
    run.process.write("hello\n");
    QVERIFY2(run.waitForOutput("43 132"), run.output.constData());
    QVERIFY2(run.waitForOutput("got:hello"), run.output.constData());
    // started fires exactly once.
    QCOMPARE(started.count(), 1);
    QVERIFY(!run.process.isStarting());
    QVERIFY(run.process.pid() > 0);
    // A later start on the same object is refused.
    QVERIFY(!run.process.start({}).has_value());

    Run hungUp;
    hungUp.inBackground = true;
    QVERIFY(hungUp.start(QStringLiteral("exec sleep 300")));
    // terminate right after a background start still hangs up the child.
    hungUp.process.terminate();
    QTRY_COMPARE_WITH_TIMEOUT(hungUp.exits, QList<int>{128 + SIGHUP}, 10000);

    Run missing;
    missing.inBackground = true;
    // The bad folder is reported at once, leaving nothing starting.
    QVERIFY(!missing.start(QStringLiteral("exit 0"), {}, {}, {}, QStringLiteral("/nonexistent/folder")));
    QVERIFY(!missing.process.isStarting());
}

void PtyProcessTest::backgroundStartOfDestroyedObjectLeavesNoChild()
{
    // Children that already exist are left out of the comparison below.
    const QSet<pid_t> before = ourChildren();
    {
        Run run;
        run.inBackground = true;
        QVERIFY(run.start(QStringLiteral("exec sleep 300")));
    }
    // Whether the child ran before its owner went or only after, it is hung up and reaped.
    QVERIFY(PtyProcess::waitForStartsInBackground(10000));
    // An empty difference means no new child is left, living or unreaped.
    QTRY_COMPARE_WITH_TIMEOUT(ourChildren() - before, QSet<pid_t>{}, 10000);
}

CORVANE_TEST_MAIN(PtyProcessTest)
#include "PtyProcessTest.moc"
