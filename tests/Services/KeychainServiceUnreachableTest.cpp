#include <QTest>

#include "Services/KeychainService.h"
#include "support/SecretServiceBus.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::SecretServiceBus;
using Key = KeychainService::KeychainKey;

namespace {
const QByteArray kSchema = "com.corvane-lite.test-unreachable";

void useBus(const SecretServiceBus &bus)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
}
} // namespace

// The process's session bus is one whose Secret Service the test lets fail, or starts. Once the
// service has answered, libsecret keeps its connection: the test that reaches it comes last.
class KeychainServiceUnreachableTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void memoryIsPerBusAndExpires();
    void unreachableServiceIsAskedAgainOnlyAfterASuccess();
};

void KeychainServiceUnreachableTest::memoryIsPerBusAndExpires()
{
    SecretServiceBus first;
    SecretServiceBus second;
    QVERIFY(first.isValid() && second.isValid());
    KeychainService keychain(kSchema);
    useBus(first);
    QVERIFY(!keychain.read(Key::githubToken));
    QVERIFY(!keychain.read(Key::githubToken));
    QCOMPARE(first.starts(), 1);

    // Another bus is asked at once; the first one's memory stays. While libsecret still holds its
    // connection, GDBus may carry the request to the first bus, so the starts of both are counted.
    const auto starts = [&] { return first.starts() + second.starts(); };
    useBus(second);
    QVERIFY(!keychain.read(Key::githubToken));
    QCOMPARE(starts(), 2);
    useBus(first);
    QVERIFY(!keychain.read(Key::githubToken));
    QCOMPARE(starts(), 2);

    // Without memory the bus is asked again (a loaded bus may fold two quick starts into one).
    keychain.setUnreachableMemoryMs(0);
    QVERIFY(!keychain.read(Key::githubToken));
    QVERIFY(!keychain.read(Key::githubToken));
    QVERIFY(starts() > 2);
}

void KeychainServiceUnreachableTest::unreachableServiceIsAskedAgainOnlyAfterASuccess()
{
    SecretServiceBus bus;
    QVERIFY(bus.isValid());
    useBus(bus);
    KeychainService keychain(kSchema);
    const auto first = keychain.read(Key::githubToken);
    QVERIFY(!first);
    QCOMPARE(first.error().kind, KeychainService::KeychainError::Kind::readFailed);
    QCOMPARE(bus.starts(), 1);

    // Remembered for every key, even once the service could start: nothing asks the bus.
    bus.setStart(SecretServiceBus::Start::keyring);
    const auto second = keychain.read(Key::openAIAPIKey);
    QVERIFY(!second);
    QCOMPARE(second.error().description(), first.error().description());
    QCOMPARE(bus.starts(), 1);

    // A write still tries; its success ends the memory, so reads ask again.
    QVERIFY(keychain.saveGitHubToken(QStringLiteral("gho_back")));
    QCOMPARE(bus.starts(), 2);
    const auto third = keychain.read(Key::openAIAPIKey);
    QVERIFY(third && !*third);
    QVERIFY(keychain.deleteGitHubToken());
}

CORVANE_TEST_MAIN(KeychainServiceUnreachableTest)
#include "KeychainServiceUnreachableTest.moc"
