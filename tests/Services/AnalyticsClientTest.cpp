/*
 * Drives AnalyticsService through the real HTTP AnalyticsClient against a FakeHttpServer that
 * answers POST /v1/signals with 202, then decodes each captured request body as a JSON object.
 * init() resets the process-wide state before each test: the service is unconfigured, both
 * analytics keys are cleared, analyticsEnabled defaults to true, the endpoint points at the fake
 * server and the managed-policy file is removed. cleanup() unconfigures again. Sending is
 * asynchronous, so each test polls the server's request list with a 20-second timeout instead of
 * checking right after the call.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtConcurrent>

#include "Models/CrashReport.h"
#include "Platform/StateFile.h"
#include "Platform/UserDefaults.h"
#include "Services/AnalyticsClient.h"
#include "Services/AnalyticsService.h"
#include "Services/ServiceAddress.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;

// The HTTP analytics client against a local server, and the gate that decides whether it is
// configured and whether anything goes out.
class AnalyticsClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void configureFollowsTheGate_data();
    void configureFollowsTheGate();
    void signalsArriveAsJson();
    void crashReportParameters_data();
    void crashReportParameters();
    void workerThreadCallsArrive();
    void endpointClearedLaterDropsSignals();

private:
    static QString managedPath();
    static void setManaged(const QByteArray &json);
    QList<QJsonObject> received() const;
    FakeHttpServer m_server;
};

QString AnalyticsClientTest::managedPath()
{
    // The managed-policy file is placed at etc/managed.json under the parent of HOME's directory.
    return QFileInfo(qEnvironmentVariable("HOME")).absolutePath() + QStringLiteral("/etc/managed.json");
}

void AnalyticsClientTest::setManaged(const QByteArray &json)
{
    // Removing first means an empty json argument leaves no policy file at all; reloadManaged then
    // makes UserDefaults drop or pick up the policy immediately.
    QFile::remove(managedPath());
    if (!json.isEmpty()) {
        // The etc directory may not exist yet, so it is created before the atomic write.
        QVERIFY(QDir().mkpath(QFileInfo(managedPath()).absolutePath()));
        QVERIFY(StateFile::writeAtomically(managedPath(), json).has_value());
    }
    UserDefaults::standard().reloadManaged();
}

QList<QJsonObject> AnalyticsClientTest::received() const
{
    QList<QJsonObject> bodies;
    // Bodies come in arrival order; a body that is not a JSON object becomes an empty object.
    for (const auto &request : m_server.requests())
        bodies << QJsonDocument::fromJson(request.body).object();
    return bodies;
}

void AnalyticsClientTest::init()
{
    // Registered in every init(); clearRequests drops the previous test's requests so counts start
    // at zero.
    m_server.on("POST", QStringLiteral("/v1/signals"), FakeHttpServer::reply(202, "{}"));
    m_server.clearRequests();
    // An empty sender unconfigures the service, so initialized() is false until a test calls
    // configure().
    AnalyticsService::configure({});
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString &key : {QStringLiteral("analyticsEnabled"), QStringLiteral("analyticsDisabledByPolicy")})
        defaults.remove(key);
    // The registered default applies once the explicit values are removed, so analyticsEnabled
    // reads true unless a test sets it.
    defaults.registerDefaults({{QStringLiteral("analyticsEnabled"), true}});
    // The endpoint lives in UserDefaults; endpointClearedLaterDropsSignals relies on it being read
    // from there after configure().
    defaults.setValue(ServiceAddress::analyticsEndpointKey, QString(m_server.baseUrl().toString() + QStringLiteral("/v1/signals")));
    setManaged({});
}

void AnalyticsClientTest::cleanup()
{
    AnalyticsService::configure({});
    setManaged({});
}

void AnalyticsClientTest::configureFollowsTheGate_data()
{
    // Rows with an invalid userEnabled expect the same outcome as the registered default of true.
    QTest::addColumn<QVariant>("userEnabled");
    QTest::addColumn<QByteArray>("managed");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("isManaged");
    // "server" is a marker meaning keep the fake server endpoint from init(); configured and
    // isCollecting are expected to be equal in every row.
    QTest::newRow("defaults") << QVariant() << QByteArray() << QStringLiteral("server") << true << false;
    QTest::newRow("user off") << QVariant(false) << QByteArray() << QStringLiteral("server") << false << false;
    // The policy overrides the user's true and makes isManaged report true; with the policy set to
    // false, collection is allowed and still reported as managed.
    QTest::newRow("policy forces off") << QVariant(true) << QByteArray(R"({"analyticsDisabledByPolicy": true})")
                                       << QStringLiteral("server") << false << true;
    QTest::newRow("policy forces allowed") << QVariant() << QByteArray(R"({"analyticsDisabledByPolicy": false})")
                                           << QStringLiteral("server") << true << true;
    // An empty endpoint, or a plain http URL on another host, leaves the service unconfigured even
    // though analytics is enabled.
    QTest::newRow("no endpoint") << QVariant() << QByteArray() << QString() << false << false;
    QTest::newRow("plain http elsewhere") << QVariant() << QByteArray() << QStringLiteral("http://example.com/s")
                                          << false << false;
}

void AnalyticsClientTest::configureFollowsTheGate()
{
    QFETCH(QVariant, userEnabled);
    QFETCH(QByteArray, managed);
    QFETCH(QString, endpoint);
    QFETCH(bool, configured);
    QFETCH(bool, isManaged);
    UserDefaults::standard().setValue(QStringLiteral("analyticsEnabled"), userEnabled);
    setManaged(managed);
    // Any other value replaces the endpoint, including the empty string.
    if (endpoint != QLatin1String("server"))
        UserDefaults::standard().setValue(ServiceAddress::analyticsEndpointKey, endpoint);
    AnalyticsService::configure();
    QCOMPARE(AnalyticsService::initialized(), configured);
    QCOMPARE(AnalyticsService::isManaged(), isManaged);
    QCOMPARE(AnalyticsService::isCollecting(), configured);
    // Only a configured service sends: appLaunched must produce exactly one request, named
    // app_launched.
    if (configured) {
        AnalyticsService::appLaunched();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requests().size(), 1, 20000);
        QCOMPARE(received().first().value(QStringLiteral("name")).toString(), QStringLiteral("app_launched"));
    }
}

void AnalyticsClientTest::signalsArriveAsJson()
{
    AnalyticsService::configure();
    QVERIFY(AnalyticsService::initialized());
    // Once configured, a second configure() changes nothing; switching off closes the gate
    // without unconfiguring; switching on again sends again.
    AnalyticsService::configure();
    // repoConnected(true) is expected to send kind "first" under parameters, as checked below.
    AnalyticsService::repoConnected(true);
    UserDefaults::standard().setValue(QStringLiteral("analyticsEnabled"), false);
    // Both the stored preference and setEnabled are switched off; the sectionViewed below must
    // then be dropped while initialized() stays true.
    AnalyticsService::setEnabled(false);
    AnalyticsService::sectionViewed(QStringLiteral("dropped"));
    QVERIFY(AnalyticsService::initialized());
    UserDefaults::standard().setValue(QStringLiteral("analyticsEnabled"), true);
    AnalyticsService::setEnabled(true);
    AnalyticsService::sectionViewed(QStringLiteral("Files"));
    // Exactly two requests are expected, repo_connected and section_viewed for "Files"; the
    // "dropped" signal never arrives.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests().size(), 2, 20000);
    QList<QJsonObject> bodies = received();
    // Requests may arrive in any order, so bodies are sorted by name; "repo_connected" sorts
    // before "section_viewed", which puts it at index 0.
    std::sort(bodies.begin(), bodies.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("name")).toString() < b.value(QStringLiteral("name")).toString();
    });
    const QJsonObject repo = bodies.at(0);
    QCOMPARE(repo.value(QStringLiteral("name")).toString(), QStringLiteral("repo_connected"));
    QCOMPARE(repo.value(QStringLiteral("parameters")).toObject(), (QJsonObject{{QStringLiteral("kind"), QStringLiteral("first")}}));
    QCOMPARE(repo.value(QStringLiteral("appID")).toString(), AnalyticsClient::applicationID);
    QCOMPARE(repo.value(QStringLiteral("appVersion")).toString(), QStringLiteral(CORVANE_VERSION));
    // Nothing that names the user or the machine.
    const QStringList keys = repo.keys();
    // The whole key set is compared, so any added field fails the test.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()),
             (QSet<QString>{QStringLiteral("appID"), QStringLiteral("kind"), QStringLiteral("name"),
                            QStringLiteral("parameters"), QStringLiteral("appVersion")}));
    QCOMPARE(bodies.at(1).value(QStringLiteral("parameters")).toObject().value(QStringLiteral("section")).toString(),
             QStringLiteral("Files"));
    // Every request, not just the first, must declare a JSON body.
    for (const auto &request : m_server.requests())
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
}

void AnalyticsClientTest::crashReportParameters_data()
{
    QTest::addColumn<CrashReport>("report");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QVariant>("message");
    CrashReport full;
    full.incidentID = QStringLiteral("A");
    full.appVersion = QStringLiteral("1.2");
    full.buildVersion = QStringLiteral("7");
    full.osVersion = QStringLiteral("Debian 12");
    full.exceptionType = QStringLiteral("EXC_BAD_ACCESS");
    full.signal = QStringLiteral("SIGSEGV");
    full.terminationReason = QStringLiteral("uncaught exception std::runtime_error: boom");
    full.diagnosticMessage = QStringLiteral("detail");
    full.appSymbol = QStringLiteral("corvane::crash()");
    full.frames = {QStringLiteral("libc.so.6 raise"), QStringLiteral("corvane-lite corvane::crash()")};
    // Frames are joined in order with " < ", and the message is terminationReason and
    // diagnosticMessage joined with " | ".
    QTest::newRow("everything") << full << QStringLiteral("SIGSEGV")
                                << QStringLiteral("libc.so.6 raise < corvane-lite corvane::crash()")
                                << QVariant(QStringLiteral("uncaught exception std::runtime_error: boom | detail"));
    // Starting from the full report keeps the versions, OS and exception fixed, so only the
    // removed fields change the output.
    CrashReport bare = full;
    bare.signal.reset();
    bare.terminationReason.reset();
    bare.diagnosticMessage.reset();
    bare.frames.clear();
    // Without a signal, crashSignal reads "none"; no frames give an empty crashFrames; and the
    // invalid message QVariant means the body must have no message key at all.
    QTest::newRow("no signal, no frames, no message") << bare << QStringLiteral("none") << QString() << QVariant();
}

void AnalyticsClientTest::crashReportParameters()
{
    QFETCH(CrashReport, report);
    QFETCH(QString, signal);
    QFETCH(QString, frames);
    QFETCH(QVariant, message);
    AnalyticsService::configure();
    AnalyticsService::crashDetected(report);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests().size(), 1, 20000);
    const QJsonObject body = received().first();
    // A crash goes out as kind "error" with the thrown-exception category and is identified by the
    // report's groupingID().
    QCOMPARE(body.value(QStringLiteral("kind")).toString(), QStringLiteral("error"));
    QCOMPARE(body.value(QStringLiteral("category")).toString(), AnalyticsService::thrownExceptionCategory);
    QCOMPARE(body.value(QStringLiteral("identifier")).toString(), report.groupingID());
    QCOMPARE(body.contains(QStringLiteral("message")), message.isValid());
    if (message.isValid())
        QCOMPARE(body.value(QStringLiteral("message")).toString(), message.toString());
    const QJsonObject parameters = body.value(QStringLiteral("parameters")).toObject();
    QCOMPARE(parameters.value(QStringLiteral("crashSignal")).toString(), signal);
    QCOMPARE(parameters.value(QStringLiteral("crashFrames")).toString(), frames);
    QCOMPARE(parameters.value(QStringLiteral("crashVersion")).toString(), QStringLiteral("1.2"));
    QCOMPARE(parameters.value(QStringLiteral("crashBuild")).toString(), QStringLiteral("7"));
    QCOMPARE(parameters.value(QStringLiteral("crashOS")).toString(), QStringLiteral("Debian 12"));
    QCOMPARE(parameters.value(QStringLiteral("crashException")).toString(), QStringLiteral("EXC_BAD_ACCESS"));
}

void AnalyticsClientTest::workerThreadCallsArrive()
{
    AnalyticsService::configure();
    // The signal is raised on a pool thread; waitForFinished only guarantees that the call
    // returned, so the request is still awaited on the server.
    QtConcurrent::run([] { AnalyticsService::approvalDecision(QStringLiteral("deny")); }).waitForFinished();
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests().size(), 1, 20000);
    QCOMPARE(received().first().value(QStringLiteral("parameters")).toObject().value(QStringLiteral("decision")).toString(),
             QStringLiteral("deny"));
}

void AnalyticsClientTest::endpointClearedLaterDropsSignals()
{
    AnalyticsService::configure();
    // Clearing the endpoint after configure() does not unconfigure the service, but the commit
    // signal sent meanwhile is dropped.
    UserDefaults::standard().setValue(ServiceAddress::analyticsEndpointKey, QString());
    AnalyticsService::gitCommit(); // read at use: goes nowhere
    UserDefaults::standard().setValue(ServiceAddress::analyticsEndpointKey,
                                      QString(m_server.baseUrl().toString() + QStringLiteral("/v1/signals")));
    // With the endpoint restored, the next signal reaches the server again without reconfiguring.
    AnalyticsService::sectionViewed(QStringLiteral("Usage"));
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requests().size(), 1, 20000);
    QCOMPARE(received().first().value(QStringLiteral("name")).toString(), QStringLiteral("section_viewed"));
    // Still one request: the earlier git commit signal was not queued and delivered later.
    QVERIFY(m_server.requests().size() == 1);
}

CORVANE_TEST_MAIN(AnalyticsClientTest)
#include "AnalyticsClientTest.moc"
