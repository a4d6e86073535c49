/*
 * Tests the shared avatar service against a fake HTTP server posing as the avatar host. init
 * clears the service's cache, forgets old requests and points the avatar base setting at the
 * server's /avatar/ path. The tests check address normalisation and hashing, that one address
 * makes a single request whose reply is cached only when it is a 200 image, and that failed
 * replies leave nothing cached so the next lookup fetches again. The end of a fetch is seen either
 * through the app-wide avatarLoaded notification or through isFetching.
 */
#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "Services/AvatarService.h"
#include "Services/ServiceAddress.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;

class AvatarServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void normalisesAndHashes();
    void oneFetchPerAddressAndCachesOnly200();
    void failuresAreFetchedAgain_data();
    void failuresAreFetchedAgain();

private:
    static QByteArray png(int w, int h);
    int loadedCount(QSignalSpy &spy) const;
    FakeHttpServer m_server;
};

// Encodes a solid blue image of the given size as PNG bytes for the fake server to return.
QByteArray AvatarServiceTest::png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Counts only the posted notifications named avatarLoaded; anything else posted meanwhile is
// ignored.
int AvatarServiceTest::loadedCount(QSignalSpy &spy) const
{
    int n = 0;
    for (const auto &arguments : spy)
        n += arguments.first().toString() == AppNotifications::avatarLoaded;
    return n;
}

void AvatarServiceTest::init()
{
    // The service is process-wide, so its cache and fetches in flight are cleared before each
    // test.
    AvatarService::shared().clearForTesting();
    m_server.clearRequests();
    UserDefaults::standard().setValue(ServiceAddress::avatarBaseKey, QString(m_server.baseUrl().toString() + QStringLiteral("/avatar/")));
}

void AvatarServiceTest::normalisesAndHashes()
{
    // Spaces and tabs at both ends are trimmed and letters are lowered.
    QCOMPARE(AvatarService::normalized(QStringLiteral(" \tMe@Host.ORG \t")), QStringLiteral("me@host.org"));
    // A trailing newline is not trimmed, so this address stays distinct from the one above.
    QCOMPARE(AvatarService::normalized(QStringLiteral("me@host.org\n")), QStringLiteral("me@host.org\n"));
    QCOMPARE(AvatarService::hash(QStringLiteral("me@host.org")), QStringLiteral("54b038a123ad59e47233591f71ee08ea"));
    QCOMPARE(AvatarService::hash(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

void AvatarServiceTest::oneFetchPerAddressAndCachesOnly200()
{
    const QString hash = AvatarService::hash(QStringLiteral("me@host.org"));
    // The route is keyed by the hash of the normalised address; the served image is 80 by 40, not
    // square.
    m_server.on("GET", QStringLiteral("/avatar/") + hash, FakeHttpServer::Response{200, png(80, 40), "image/png", {}, false, {}});
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    AvatarService &service = AvatarService::shared();
    // Nothing is cached yet, so the call returns a null image at once and starts the fetch.
    QVERIFY(service.avatar(QStringLiteral("Me@Host.org"), 20).isNull());
    QVERIFY(service.avatar(QStringLiteral("  me@host.org"), 32).isNull()); // same address: no second fetch
    QTRY_COMPARE_WITH_TIMEOUT(loadedCount(posted), 1, 30000);
    QCOMPARE(m_server.requests().size(), 1);
    // The requested size is 40, twice the 20 of the first call; the second call's 32 changes
    // nothing because it started no fetch.
    QCOMPARE(m_server.requests().first().query.queryItemValue(QStringLiteral("s")), QStringLiteral("40"));
    // The fallback style is always requested as retro.
    QCOMPARE(m_server.requests().first().query.queryItemValue(QStringLiteral("d")), QStringLiteral("retro"));
    // A third spelling of the same address is answered from the cache with no new request.
    const QImage cached = service.avatar(QStringLiteral("ME@HOST.ORG"), 64);
    // The cached image is 20 by 20, the size the fetch was started for, though 64 is asked now and
    // the server sent 80 by 40.
    QCOMPARE(cached.size(), QSize(20, 20));
    QCOMPARE(m_server.requests().size(), 1);
}

void AvatarServiceTest::failuresAreFetchedAgain_data()
{
    // Each row is a reply that must not be cached: a non-200 status even with a valid image, or a
    // 200 whose body is no image.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("404") << 404 << png(4, 4);
    QTest::newRow("201") << 201 << png(4, 4);
    QTest::newRow("not an image") << 200 << QByteArray("<html>");
}

void AvatarServiceTest::failuresAreFetchedAgain()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const QString email = QStringLiteral("x%1@host.org").arg(status);
    m_server.on("GET", QStringLiteral("/avatar/") + AvatarService::hash(email),
                FakeHttpServer::Response{status, body, "image/png", {}, false, {}});
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    AvatarService &service = AvatarService::shared();
    QVERIFY(service.avatar(email, 10).isNull());
    // No loaded notification is expected, so the end of the fetch is seen through isFetching.
    QTRY_VERIFY_WITH_TIMEOUT(!service.isFetching(email), 30000);
    QCOMPARE(loadedCount(posted), 0);
    QVERIFY(service.avatar(email, 10).isNull());
    // The repeated lookup starts a new fetch at once, showing the failure was not cached.
    QVERIFY(service.isFetching(email));
    QTRY_VERIFY_WITH_TIMEOUT(!service.isFetching(email), 30000);
    // init forgot earlier requests, so both counted are this row's.
    QCOMPARE(m_server.requests().size(), 2);
}

CORVANE_TEST_MAIN(AvatarServiceTest)
#include "AvatarServiceTest.moc"
