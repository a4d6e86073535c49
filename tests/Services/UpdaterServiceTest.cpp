/*
 * Drives UpdaterService against a local FakeHttpServer that serves an RSS update feed. The tests
 * cover user-started checks, the delayed background check, the feed-address setting, and which
 * download links may be opened. init points the feed setting at the server before each test, so
 * every service built afterwards checks that address. Each test then registers the feed reply it
 * needs and builds its own service, observing results through QSignalSpy on the service's signals.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/ServiceAddress.h"
#include "Services/UpdaterService.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;

namespace {
// Builds a feed with one item per version, in the order given. Each item carries the version, HTML
// notes in CDATA and a download link ending in the version, so a test can tell which item the
// service picked.
QByteArray feed(const QStringList &versions)
{
    QByteArray xml = R"(<?xml version="1.0"?><rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)";
    for (const QString &version : versions)
        xml += "<item><title>v" + version.toUtf8() + "</title><sparkle:shortVersionString>" + version.toUtf8() +
               "</sparkle:shortVersionString><description><![CDATA[<p>Faster <b>everything</b></p>]]></description>"
               "<link>https://example.org/download/" + version.toUtf8() + "</link></item>";
    return xml + "</channel></rss>";
}
} // namespace

class UpdaterServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void checks_data();
    void checks();
    void firstCheckWaitsAndFollowsTheSetting();
    void noFeedMeansNoCheck();
    void opensOnlyWebPages();

private:
    FakeHttpServer m_server;
};

void UpdaterServiceTest::init()
{
    m_server.clearRequests();
    // Must run before any UpdaterService is built in a test, because the tests expect the service
    // to fetch this address.
    UserDefaults::standard().setValue(ServiceAddress::updateFeedKey, QString(m_server.baseUrl().toString() + QStringLiteral("/feed.xml")));
    // Resets the automatic-checks setting to its default. firstCheckWaitsAndFollowsTheSetting sets
    // it to false, and without this reset the next test would inherit that value.
    UserDefaults::standard().remove(UpdaterService::automaticChecksKey);
}

void UpdaterServiceTest::checks_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("failed");
    // The highest version wins, not the first or last listed: against current 1.0.0, 2.3.1 beats
    // both 1.0.1 and the later 2.3.0.
    QTest::newRow("newer") << 200 << feed({QStringLiteral("1.0.1"), QStringLiteral("2.3.1"), QStringLiteral("2.3.0")})
                           << true << QStringLiteral("2.3.1") << false;
    QTest::newRow("same") << 200 << feed({QStringLiteral("1.0.0")}) << false << QString() << false;
    QTest::newRow("older") << 200 << feed({QStringLiteral("0.9.9")}) << false << QString() << false;
    // A truncated document and a 503 both finish with a non-empty error and leave no update
    // available.
    QTest::newRow("malformed") << 200 << QByteArray("<rss><channel><item>") << false << QString() << true;
    QTest::newRow("unreachable") << 503 << QByteArray() << false << QString() << true;
}

void UpdaterServiceTest::checks()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, available);
    QFETCH(QString, version);
    QFETCH(bool, failed);
    m_server.on("GET", QStringLiteral("/feed.xml"), FakeHttpServer::Response{status, body, "application/rss+xml", {}, false, {}});
    UpdaterService updater(nullptr, 3600000);
    updater.setCurrentVersion(QStringLiteral("1.0.0"));
    QVERIFY(updater.canCheckForUpdates());
    // The spy is attached before the check starts, so a finish signal emitted during the call is
    // not missed.
    QSignalSpy finished(&updater, &UpdaterService::userCheckFinished);
    updater.checkForUpdates();
    QVERIFY(!updater.canCheckForUpdates()); // mid-check
    QVERIFY(finished.wait(30000));
    // The outcome is the first argument of the first emission; its error text is empty exactly
    // when the check succeeded.
    const auto outcome = finished.first().first().value<UpdateCheckOutcome>();
    QCOMPARE(!outcome.error.isEmpty(), failed);
    QCOMPARE(updater.updateAvailable(), available);
    QCOMPARE(updater.latestVersion().value_or(QString()), version);
    QVERIFY(updater.canCheckForUpdates());
    if (available) {
        QCOMPARE(updater.badgeToolTip(), QStringLiteral("Update to v2.3.1"));
        // The notes come out as plain text, with the HTML tags from the CDATA block removed.
        QCOMPARE(outcome.update->notes, QStringLiteral("Faster everything"));
        QCOMPARE(outcome.update->downloadPage, QUrl(QStringLiteral("https://example.org/download/2.3.1")));
    } else {
        // With no known version, the tooltip falls back to generic wording.
        QCOMPARE(updater.badgeToolTip(), QStringLiteral("Update available"));
    }
}

void UpdaterServiceTest::firstCheckWaitsAndFollowsTheSetting()
{
    m_server.on("GET", QStringLiteral("/feed.xml"), FakeHttpServer::reply(200, feed({QStringLiteral("9.0")})));
    QElapsedTimer clock;
    clock.start();
    // The assertion below expects the first background check no earlier than 300 ms after
    // construction, the value passed second here.
    UpdaterService updater(nullptr, 300, 3600000);
    QSignalSpy background(&updater, &UpdaterService::backgroundCheckFinished);
    QSignalSpy badge(&updater, &UpdaterService::updateAvailableChanged);
    QVERIFY(background.wait(30000));
    QVERIFY(clock.elapsed() >= 300);
    // Exactly one change of the availability flag, from none to available for 9.0.
    QCOMPARE(badge.size(), 1);
    QVERIFY(updater.updateAvailable());

    // With automatic checks off, the timed check does nothing.
    m_server.clearRequests();
    UserDefaults::standard().setValue(UpdaterService::automaticChecksKey, false);
    UpdaterService quiet(nullptr, 0, 50);
    QSignalSpy quietBackground(&quiet, &UpdaterService::backgroundCheckFinished);
    // Waits well past the 50 ms passed last. With the setting off, neither a finish signal nor a
    // request to the server may appear.
    QVERIFY(!quietBackground.wait(500));
    QVERIFY(m_server.requests().isEmpty());
}

void UpdaterServiceTest::noFeedMeansNoCheck()
{
    UserDefaults::standard().setValue(ServiceAddress::updateFeedKey, QString());
    UpdaterService updater(nullptr, 3600000);
    QVERIFY(!updater.canCheckForUpdates());
    QSignalSpy changed(&updater, &UpdaterService::canCheckForUpdatesChanged);
    UserDefaults::standard().setValue(ServiceAddress::updateFeedKey, QString(m_server.baseUrl().toString() + QStringLiteral("/f")));
    // QTRY_VERIFY keeps the event loop running, so the test passes once the service picks up the
    // new address within the timeout.
    QTRY_VERIFY(updater.canCheckForUpdates());
}

void UpdaterServiceTest::opensOnlyWebPages()
{
    UpdaterService updater(nullptr, 3600000);
    QList<QUrl> opened;
    updater.setUrlOpener([&opened](const QUrl &url) { opened << url; });
    // Only http and https pages return true and reach the opener. The file and javascript URLs
    // return false and are not passed on, so the list ends with two entries.
    QVERIFY(updater.openDownloadPage(QUrl(QStringLiteral("https://example.org/d"))));
    QVERIFY(updater.openDownloadPage(QUrl(QStringLiteral("http://example.org/d"))));
    QVERIFY(!updater.openDownloadPage(QUrl(QStringLiteral("file:///usr/bin/sh"))));
    QVERIFY(!updater.openDownloadPage(QUrl(QStringLiteral("javascript:alert(1)"))));
    QCOMPARE(opened.size(), 2);
}

CORVANE_TEST_MAIN(UpdaterServiceTest)
#include "UpdaterServiceTest.moc"
