/*
 * Tests the crash report pipeline. Report text is two compact JSON lines, a header and a body,
 * which the parser turns into a CrashReport. The service picks pending reports from a directory,
 * sends each once through AnalyticsService, and remembers the sent IDs in UserDefaults. In the
 * end-to-end test the binary relaunches itself to run crashChild, which installs CrashHandler and
 * crashes. The parent then checks that the raw record is turned into an .ips report and sent.
 * Tests that change UserDefaults or the analytics callbacks reset them at the end, because that
 * state is shared with the other tests.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <stdexcept>

#include "Platform/CrashHandler.h"
#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"
#include "Services/CrashReportParser.h"
#include "Services/CrashReportService.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// A fixed clock keeps report ages and timestamp round trips deterministic across runs.
const QDateTime kNow = QDateTime(QDate(2026, 3, 20), QTime(12, 0, 0), Qt::UTC);

// Builds report text for the parser. Compact JSON keeps each object on one line, so the single
// '\n' between them is the only line feed.
QString ips(const QString &incident, const QDateTime &date, const QJsonObject &body = {},
            const QString &bundle = CrashReportService::bundleID)
{
    // The timestamp goes through the parser's own formatter so that the dates compared later
    // round-trip exactly.
    const QJsonObject header{{QStringLiteral("incident_id"), incident},
                             {QStringLiteral("bundleID"), bundle},
                             {QStringLiteral("app_name"), QStringLiteral("corvane-lite")},
                             {QStringLiteral("timestamp"), CrashReportParser::formatTimestamp(date)}};
    QJsonObject fullBody = body;
    // The default exception type is added because the parser rejects a body with no exception type
    // (see the "no exception type" row); callers can override it by passing their own "exception".
    if (!fullBody.contains(QStringLiteral("exception")))
        fullBody.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("type"), QStringLiteral("EXC_CRASH")}});
    return QString::fromUtf8(QJsonDocument(header).toJson(QJsonDocument::Compact)) + u'\n' +
           QString::fromUtf8(QJsonDocument(fullBody).toJson(QJsonDocument::Compact));
}

// A failed QVERIFY here only returns from this helper, so the calling test carries on until one of
// its own checks fails.
void write(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// Leaving out "symbol" when it is empty and "imageOffset" when it is negative lets rows test
// frames that lack those fields.
QJsonObject frame(int image, const QString &symbol = {}, int offset = -1)
{
    QJsonObject object{{QStringLiteral("imageIndex"), image}};
    if (!symbol.isEmpty())
        object.insert(QStringLiteral("symbol"), symbol);
    if (offset >= 0)
        object.insert(QStringLiteral("imageOffset"), offset);
    return object;
}

} // namespace

class CrashReportServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesFrames_data();
    void parsesFrames();
    void rejectsMalformed_data();
    void rejectsMalformed();
    void messageJoinsReasons();
    void choosesReports();
    void sendsOnceAndRemembersAtMost100();
    void handlerRecordsCrash_data();
    void handlerRecordsCrash();
    void crashChild();
};

void CrashReportServiceTest::parsesFrames_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QVariant>("topSymbol");
    QTest::addColumn<QVariant>("appSymbol");
    QTest::addColumn<QString>("groupingID");
    // The third image has no name, so a frame pointing at it shows "?" just like an out-of-range
    // index.
    const QJsonArray images{QJsonObject{{QStringLiteral("name"), QStringLiteral("libc.so.6")}},
                            QJsonObject{{QStringLiteral("name"), QStringLiteral("corvane-lite")}}, QJsonObject{}};
    // Seven frames, but the expected list holds six, so the seventh ("seventh") must be dropped.
    // Index 9 has no image, giving "? outside". frame(1) has neither symbol nor offset, giving
    // "+0".
    const QJsonArray frames{frame(0, {}, 42), frame(1), frame(9, QStringLiteral("outside")),
                            frame(1, QStringLiteral("corvane::crash()")), frame(2, QStringLiteral("noname")),
                            frame(0, QStringLiteral("raise")), frame(0, QStringLiteral("seventh"))};
    const QJsonObject thread{{QStringLiteral("frames"), frames}};
    // The empty first thread makes sure faultingThread really selects index 1 rather than the
    // parser taking the first thread.
    const QJsonObject body{{QStringLiteral("threads"), QJsonArray{QJsonObject{}, thread}},
                           {QStringLiteral("faultingThread"), 1},
                           {QStringLiteral("usedImages"), images}};
    // topSymbol is the first frame that has a symbol ("outside"). appSymbol is the first symbol in
    // the corvane-lite image, and the grouping ID is built from it.
    QTest::newRow("faulting thread, six frames")
        << body
        << QStringList{QStringLiteral("libc.so.6 +42"), QStringLiteral("corvane-lite +0"), QStringLiteral("? outside"),
                       QStringLiteral("corvane-lite corvane::crash()"), QStringLiteral("? noname"),
                       QStringLiteral("libc.so.6 raise")}
        << QVariant(QStringLiteral("outside")) << QVariant(QStringLiteral("corvane::crash()"))
        << QStringLiteral("EXC_CRASH at corvane::crash()");
    // With no faultingThread the first, empty thread is used, so there are no frames and the
    // grouping falls back to "unknown".
    QJsonObject first = body;
    first.remove(QStringLiteral("faultingThread"));
    QTest::newRow("no faulting thread: the first") << first << QStringList() << QVariant() << QVariant()
                                                   << QStringLiteral("EXC_CRASH at unknown");
    // Index 2 is one past the two-thread array; the report must still parse, just without frames.
    QJsonObject past = body;
    past.insert(QStringLiteral("faultingThread"), 2);
    QTest::newRow("faulting thread past the end") << past << QStringList() << QVariant() << QVariant()
                                                  << QStringLiteral("EXC_CRASH at unknown");
}

void CrashReportServiceTest::parsesFrames()
{
    QFETCH(QJsonObject, body);
    QFETCH(QStringList, frames);
    QFETCH(QVariant, topSymbol);
    QFETCH(QVariant, appSymbol);
    QFETCH(QString, groupingID);
    // The header carries no version field, which is why appVersion is expected to be "unknown".
    const auto report = CrashReportParser::parse(ips(QStringLiteral("ID"), kNow, body));
    QVERIFY(report);
    QCOMPARE(report->frames, frames);
    QCOMPARE(report->topSymbol.has_value(), topSymbol.isValid());
    QCOMPARE(report->topSymbol.value_or(QString()), topSymbol.toString());
    QCOMPARE(report->appSymbol.value_or(QString()), appSymbol.toString());
    QCOMPARE(report->groupingID(), groupingID);
    QCOMPARE(report->appVersion, QStringLiteral("unknown"));
    QCOMPARE(report->date, std::optional(kNow));
}

void CrashReportServiceTest::rejectsMalformed_data()
{
    QTest::addColumn<QString>("text");
    // Each row breaks exactly one requirement: the line split, header JSON, incident presence,
    // incident type, and exception type.
    QTest::newRow("no line feed") << QStringLiteral("{}");
    QTest::newRow("header not JSON") << QStringLiteral("nope\n{\"exception\":{\"type\":\"X\"}}");
    QTest::newRow("no incident") << QStringLiteral("{\"bundleID\":\"b\"}\n{\"exception\":{\"type\":\"X\"}}");
    QTest::newRow("incident a number") << QStringLiteral("{\"incident_id\":1,\"bundleID\":\"b\"}\n{\"exception\":{\"type\":\"X\"}}");
    QTest::newRow("no exception type") << QStringLiteral("{\"incident_id\":\"i\",\"bundleID\":\"b\"}\n{\"exception\":{}}");
}

void CrashReportServiceTest::rejectsMalformed()
{
    QFETCH(QString, text);
    QVERIFY(!CrashReportParser::parse(text));
}

void CrashReportServiceTest::messageJoinsReasons()
{
    const QJsonObject body{{QStringLiteral("termination"), QJsonObject{{QStringLiteral("indicator"), QStringLiteral("why")}}},
                           {QStringLiteral("asi"), QJsonObject{{QStringLiteral("lib"), QJsonArray{QStringLiteral("first"), QStringLiteral("second")}}}}};
    const auto report = CrashReportParser::parse(ips(QStringLiteral("ID"), kNow, body));
    QVERIFY(report);
    // Only the termination indicator and the first "asi" entry are joined with " | "; "second" is
    // ignored.
    QCOMPARE(report->message(), std::optional(QStringLiteral("why | first")));
    const auto bare = CrashReportParser::parse(ips(QStringLiteral("ID"), kNow));
    // A body with neither termination nor asi yields no message at all, not an empty string.
    QVERIFY(bare && !bare->message());
    // Timestamps without fractional seconds are rejected.
    QVERIFY(!CrashReportParser::parseTimestamp(QStringLiteral("2026-03-20 12:00:00 +0000")));
    // ".50" is 500 ms, and 13:00 at +0100 is 12:00 UTC, so the result is kNow plus 500 ms.
    QCOMPARE(CrashReportParser::parseTimestamp(QStringLiteral("2026-03-20 13:00:00.50 +0100")),
             std::optional(kNow.addMSecs(500)));
}

void CrashReportServiceTest::choosesReports()
{
    QTemporaryDir dir;
    const qint64 limit = CrashReportService::kMaxAgeSeconds;
    write(dir.filePath(QStringLiteral("corvane-lite-a.ips")), ips(QStringLiteral("A"), kNow.addSecs(-limit)));
    write(dir.filePath(QStringLiteral("corvane-lite-b.ips")), ips(QStringLiteral("B"), kNow.addSecs(-limit - 1)));
    write(dir.filePath(QStringLiteral("corvane-lite-c.ips")), ips(QStringLiteral("C"), kNow.addSecs(-10)));
    write(dir.filePath(QStringLiteral("corvane-lite-d.ips")), ips(QStringLiteral("D"), kNow.addSecs(-20)));
    write(dir.filePath(QStringLiteral("corvane-lite-e.ips")), ips(QStringLiteral("E"), kNow.addSecs(60)));
    write(dir.filePath(QStringLiteral("corvane-lite-f.ips")), ips(QStringLiteral("F"), kNow.addSecs(-30)));
    write(dir.filePath(QStringLiteral("other-g.ips")), ips(QStringLiteral("G"), kNow));
    write(dir.filePath(QStringLiteral("corvane-lite-h.crash")), ips(QStringLiteral("H"), kNow));
    write(dir.filePath(QStringLiteral("corvane-lite-i.ips")), ips(QStringLiteral("I"), kNow, {}, QStringLiteral("x.y")));
    const auto ids = [&](const QSet<QString> &sent) {
        QStringList list;
        for (const CrashReport &r : CrashReportService::pendingReports(dir.path(), CrashReportService::bundleID,
                                                                       CrashReportService::processName, kNow, sent))
            list << r.incidentID;
        return list;
    };
    // Results come newest first and at most three per call: E(+60), C(-10), D(-20). F(-30) and A
    // wait for the next call.
    QCOMPARE(ids({}), (QStringList{QStringLiteral("E"), QStringLiteral("C"), QStringLiteral("D")}));
    // Once E, C and D count as sent, the remaining eligible reports come out in the same
    // newest-first order.
    QCOMPARE(ids({QStringLiteral("E"), QStringLiteral("C"), QStringLiteral("D")}),
             (QStringList{QStringLiteral("F"), QStringLiteral("A")}));
    // A directory that does not exist gives an empty list rather than an error.
    QVERIFY(CrashReportService::pendingReports(dir.filePath(QStringLiteral("missing")), CrashReportService::bundleID,
                                               CrashReportService::processName, kNow, {}).isEmpty());
}

void CrashReportServiceTest::sendsOnceAndRemembersAtMost100()
{
    QTemporaryDir dir;
    QVariantList old;
    // 99 remembered IDs plus the two new ones make 101, one more than the cap.
    for (int i = 0; i < 99; ++i)
        old << QStringLiteral("old-%1").arg(i);
    UserDefaults::standard().setValue(CrashReportService::sentIDsKey, old);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const char *id : {"A", "B"})
        write(dir.filePath(QStringLiteral("corvane-lite-%1.ips").arg(QLatin1String(id))),
              ips(QString::fromLatin1(id), now.addSecs(-60)));
    QStringList sent;
    // The first callback receives the plain events and ignores them; the second records the
    // identifier of each crash that is sent.
    AnalyticsService::configure([](const QString &, const QHash<QString, QString> &) {},
                                [&sent](const QString &identifier, const QString &, const std::optional<QString> &,
                                        const QHash<QString, QString> &) { sent << identifier; });
    // reportPendingCrashes works asynchronously, so the test waits on the returned future before
    // checking results.
    CrashReportService::reportPendingCrashes(dir.path()).waitForFinished();
    QCOMPARE(sent.size(), 2);
    const QVariantList remembered = UserDefaults::standard().list(CrashReportService::sentIDsKey).value_or(QVariantList());
    QCOMPARE(remembered.size(), 100);
    // The list is trimmed from the oldest end: old-0 goes, old-1 comes first, and the newest ID,
    // B, is last.
    QCOMPARE(remembered.first().toString(), QStringLiteral("old-1"));
    QCOMPARE(remembered.last().toString(), QStringLiteral("B"));
    // A second run finds A and B in the remembered list and sends nothing more.
    CrashReportService::reportPendingCrashes(dir.path()).waitForFinished();
    QCOMPARE(sent.size(), 2);
    // Analytics off: nothing is read or sent.
    UserDefaults::standard().setValue(CrashReportService::sentIDsKey, QVariant());
    UserDefaults::standard().setValue(QStringLiteral("analyticsEnabled"), false);
    CrashReportService::reportPendingCrashes(dir.path()).waitForFinished();
    QCOMPARE(sent.size(), 2);
    // Setting QVariant() removes the override so later tests see the default, and configure({})
    // drops the capturing callbacks before `sent` goes out of scope.
    UserDefaults::standard().setValue(QStringLiteral("analyticsEnabled"), QVariant());
    AnalyticsService::configure({});
}

void CrashReportServiceTest::handlerRecordsCrash_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("signalName");
    QTest::addColumn<QString>("termination");
    QTest::newRow("segmentation fault") << QStringLiteral("segv") << SIGSEGV << QStringLiteral("SIGSEGV") << QString();
    QTest::newRow("abort") << QStringLiteral("abort") << SIGABRT << QStringLiteral("SIGABRT") << QString();
    // An uncaught exception ends in terminate and therefore SIGABRT. The termination text is
    // expected to name the exception type and its what() string.
    QTest::newRow("uncaught exception") << QStringLiteral("throw") << SIGABRT << QStringLiteral("SIGABRT")
                                        << QStringLiteral("uncaught exception std::runtime_error: disk on fire");
}

void CrashReportServiceTest::handlerRecordsCrash()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("The address sanitizer owns the crash signals.");
#endif
    QFETCH(QString, mode);
    QFETCH(int, signal);
    QFETCH(QString, signalName);
    QFETCH(QString, termination);
    QTemporaryDir dir;
    // The test runs its own executable with only the crashChild function selected, passing mode
    // and output directory through the environment.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVANE_CRASH_MODE"), mode);
    environment.insert(QStringLiteral("CORVANE_CRASH_DIR"), dir.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("crashChild")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // On a crash exit the exit code is expected to equal the signal number from the data row.
    QCOMPARE(child.exitCode(), signal);
    const QStringList raws = QDir(dir.path()).entryList({QStringLiteral("*.crashrecord")}, QDir::Files);
    QCOMPARE(raws.size(), 1);
    // The 0x0077 mask covers every group and other permission bit, so the raw record must be
    // readable and writable by its owner only.
    QCOMPARE(QFile(dir.filePath(raws.first())).permissions() & 0x0077, QFileDevice::Permissions());

    QStringList sent;
    CrashReport received;
    AnalyticsService::configure([](const QString &, const QHash<QString, QString> &) {},
                                [&](const QString &identifier, const QString &, const std::optional<QString> &,
                                    const QHash<QString, QString> &) { sent << identifier; });
    // Clears the IDs remembered by earlier tests so that this fresh incident is not suppressed.
    UserDefaults::standard().setValue(CrashReportService::sentIDsKey, QVariant());
    CrashReportService::reportPendingCrashes(dir.path()).waitForFinished();
    QCOMPARE(sent.size(), 1);
    // Reporting converts the raw .crashrecord into a corvane-lite-*.ips file and removes the raw
    // record.
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.crashrecord")}, QDir::Files).isEmpty());
    const QStringList reports = QDir(dir.path()).entryList({QStringLiteral("corvane-lite-*.ips")}, QDir::Files);
    QCOMPARE(reports.size(), 1);
    QFile file(dir.filePath(reports.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const auto report = CrashReportParser::parse(text);
    QVERIFY(report);
    QCOMPARE(report->signal, std::optional(signalName));
    QCOMPARE(report->terminationReason.value_or(QString()), termination);
    QVERIFY(!report->frames.isEmpty());
    // Images by file name only.
    QVERIFY2(!text.contains(QDir::homePath()) && !text.contains(QStringLiteral("/usr/lib")), qPrintable(text));
    // The converted report is now on the sent list, so a second run must not send it again.
    CrashReportService::reportPendingCrashes(dir.path()).waitForFinished();
    QCOMPARE(sent.size(), 1);
    AnalyticsService::configure({});
}

// extern "C" and noinline keep crashNow as a separate frame with an unmangled name in the recorded
// stack.
extern "C" __attribute__((noinline)) void crashNow(const char *mode)
{
    if (qstrcmp(mode, "segv") == 0) {
        // volatile stops the compiler from dropping the null write, so the process really receives
        // SIGSEGV.
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    } else if (qstrcmp(mode, "abort") == 0) {
        std::abort();
    } else {
        // Any mode other than segv or abort throws, which is the path the "throw" row relies on.
        throw std::runtime_error("disk on fire");
    }
}

void CrashReportServiceTest::crashChild()
{
    const QByteArray mode = qgetenv("CORVANE_CRASH_MODE");
    // Without the variable this is a normal test run, so the slot skips instead of crashing the
    // whole suite.
    if (mode.isEmpty())
        QSKIP("Run by handlerRecordsCrash as a child.");
    // The handler must be installed before the crash and must write into the directory that the
    // parent inspects.
    QVERIFY(CrashHandler::install(qEnvironmentVariable("CORVANE_CRASH_DIR")));
    // The test runner catches exceptions: a noexcept frame turns this one into a terminate.
    [&mode]() noexcept { crashNow(mode.constData()); }();
}

CORVANE_TEST_MAIN(CrashReportServiceTest)
#include "CrashReportServiceTest.moc"
