/*
 * Tests ProcessRunner::run, which starts a program described by Options, feeds it standardInput,
 * collects both output streams and reports started, timedOut, outputLimitExceeded and succeeded.
 * The deadline and output-limit cases start the child in a new session and then check that a
 * background grandchild is gone, showing the whole group was stopped.
 */
#include <QApplication>
#include <QTest>

#include "Platform/ProcessRunner.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class ProcessRunnerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesInputWhileDrainingOutput();
    void deadlineKillsTheWholeGroup();
    void startFailureIsReported();
    void inputIsNullDeviceByDefault();
    void outputIsCappedAtTheLimit_data();
    void outputIsCappedAtTheLimit();
};

void ProcessRunnerTest::writesInputWhileDrainingOutput()
{
    // The child fills both output pipes before it reads a byte of its large input.
    ProcessRunner::Options options;
    options.program = QStringLiteral("/bin/sh");
    options.arguments = {QStringLiteral("-c"),
                         QStringLiteral("head -c 2000000 /dev/zero; head -c 300000 /dev/zero >&2; wc -c")};
    // 3 MiB of input while the child first writes 2,000,000 bytes to stdout and 300,000 to stderr;
    // unless the runner writes input and reads output at the same time, both sides block until the
    // 60 s deadline.
    options.standardInput = QByteArray(3 * 1024 * 1024, 'p');
    options.timeoutMs = 60000;
    const auto r = ProcessRunner::run(options);
    QVERIFY(r.succeeded());
    QCOMPARE(r.standardError.size(), 300000);
    // wc -c prints 3145728, seven digits, and a newline, so stdout holds 2,000,000 + 7 + 1 bytes.
    QCOMPARE(r.standardOutput.size(), 2000000 + QByteArray::number(3 * 1024 * 1024).size() + 1);
    QVERIFY(r.standardOutput.endsWith(QByteArray(QByteArray::number(3 * 1024 * 1024) + '\n')));
}

void ProcessRunnerTest::deadlineKillsTheWholeGroup()
{
    ProcessRunner::Options options;
    options.program = QStringLiteral("/bin/sh");
    // echo $! prints the background sleep's pid before the shell waits for it.
    options.arguments = {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $!; wait")};
    options.timeoutMs = 800;
    options.newSession = true;
    const auto r = ProcessRunner::run(options);
    QVERIFY(r.started);
    QVERIFY(r.timedOut);
    QVERIFY(!r.succeeded());
    const qint64 child = r.standardOutput.trimmed().toLongLong();
    QVERIFY(child > 0);
    // Polled until the grandchild has disappeared.
    QTRY_VERIFY(test::processIsGone(child));
}

void ProcessRunnerTest::startFailureIsReported()
{
    ProcessRunner::Options options;
    options.program = QStringLiteral("/nonexistent/tool");
    const auto r = ProcessRunner::run(options);
    QVERIFY(!r.started);
    QVERIFY(!r.startError.isEmpty());
}

void ProcessRunnerTest::inputIsNullDeviceByDefault()
{
    ProcessRunner::Options options;
    options.program = QStringLiteral("/bin/sh");
    // readlink shows what fd 0 is; cat returns at once only because that input ends at once.
    options.arguments = {QStringLiteral("-c"), QStringLiteral("readlink /proc/$$/fd/0; cat")};
    const auto r = ProcessRunner::run(options);
    QVERIFY(r.succeeded());
    QCOMPARE(r.standardOutput, QByteArray("/dev/null\n"));
}

void ProcessRunnerTest::outputIsCappedAtTheLimit_data()
{
    QTest::addColumn<QString>("flood");
    QTest::addColumn<bool>("exceeded");
    QTest::newRow("endless output") << QStringLiteral("yes") << true;
    QTest::newRow("endless errors") << QStringLiteral("yes >&2") << true;
    QTest::newRow("both streams") << QStringLiteral("head -c 600000 /dev/zero; head -c 600000 /dev/zero >&2")
                                  << true;
    // 1,000,000 bytes stays below 1 << 20 = 1,048,576, while "both streams" writes 1,200,000 in
    // total, so the limit counts stdout and stderr together.
    QTest::newRow("just below") << QStringLiteral("head -c 1000000 /dev/zero") << false;
}

void ProcessRunnerTest::outputIsCappedAtTheLimit()
{
    QFETCH(QString, flood);
    QFETCH(bool, exceeded);
    const qint64 limit = 1 << 20;
    ProcessRunner::Options options;
    options.program = QStringLiteral("/bin/sh");
    // A helper in the background shows that the whole group is stopped.
    options.arguments = {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $!; ") + flood +
                                                   QStringLiteral("; kill $!")};
    options.newSession = true;
    options.outputLimit = limit;
    options.timeoutMs = 60000;
    const auto r = ProcessRunner::run(options);
    QVERIFY(r.started);
    QVERIFY(!r.timedOut);
    QCOMPARE(r.outputLimitExceeded, exceeded);
    QCOMPARE(r.succeeded(), !exceeded);
    const qint64 kept = r.standardOutput.size() + r.standardError.size();
    // When exceeded, exactly the limit is kept across both streams; otherwise everything, which is
    // less.
    QVERIFY2(exceeded ? kept == limit : kept < limit, qPrintable(QString::number(kept)));
    // The first stdout line is the helper pid, echoed before the flood.
    const qint64 helper = r.standardOutput.left(r.standardOutput.indexOf('\n')).toLongLong();
    QVERIFY(helper > 0);
    QTRY_VERIFY(test::processIsGone(helper));
    // A limit of 1 << 20 bytes is shown as "1 MB".
    QCOMPARE(ProcessRunner::outputLimitMessage(QStringLiteral("git log"), limit),
             QStringLiteral("Stopped git log: its output passed the limit of 1 MB."));
}

CORVANE_TEST_MAIN(ProcessRunnerTest)
#include "ProcessRunnerTest.moc"
