/*
 * Tests KeychainService against a live Secret Service through libsecret, using a schema unique to
 * this process. The helpers in the anonymous namespace act as another program on the keyring: they
 * store, look up, count and clear items directly, each matched by the account attribute set to the
 * service's item name. Each test then compares what the service reads, writes and caches with what
 * the keyring holds. initTestCase fails early when no service answers, and init clears every key
 * before each test. One test re-runs this binary as a child whose session bus leads nowhere, so
 * the child-only test can check the error paths; the parent-only steps return early in that child.
 */
#include <functional>

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QtConcurrent>

#include "Services/KeychainService.h"
#include "support/TestEnvironment.h"

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

using namespace corvane;
using Key = KeychainService::KeychainKey;
using Error = KeychainService::KeychainError;

namespace {

// Items of this process live under a schema of their own, so test processes
// running in parallel on the one keyring never see each other's items.
const QByteArray &schemaName()
{
    // The name is static, so it is computed once and the constData pointer handed to SecretSchema
    // stays valid for the whole process. The environment variable lets the child process reuse the
    // parent's schema, so the parent can inspect the items the child touched.
    static const QByteArray name =
        qEnvironmentVariableIsSet("CORVANE_KEYCHAIN_TEST_SCHEMA")
            ? qgetenv("CORVANE_KEYCHAIN_TEST_SCHEMA")
            : "com.corvane-lite.test-" + QByteArray::number(QCoreApplication::applicationPid());
    return name;
}

SecretSchema schema()
{
    // Value-initialising leaves every attribute entry after the first zeroed, and libsecret stops
    // reading attributes at the first entry with a null name.
    SecretSchema s{};
    s.name = schemaName().constData();
    s.flags = SECRET_SCHEMA_NONE;
    // Uses the service's own attribute name, which is what lets items written by these helpers be
    // found through KeychainService and the reverse.
    s.attributes[0] = {KeychainService::kAccountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
}

QByteArray item(Key key)
{
    return KeychainService::itemName(key).toUtf8();
}

// Writes an item behind the store's back, as another program would.
void storeOutside(Key key, const QByteArray &bytes, const char *contentType = "text/plain")
{
    const SecretSchema s = schema();
    // The content type defaults to text/plain; dataThatIsNotUtf8ReadsAsNone passes
    // application/octet-stream to store raw bytes.
    SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), contentType);
    GError *error = nullptr;
    // The label is "outside", and the attribute list ends with nullptr. libsecret replaces an
    // existing item with the same attributes rather than adding a second one.
    secret_password_store_binary_sync(&s, SECRET_COLLECTION_DEFAULT, "outside", value, nullptr, &error,
                                      KeychainService::kAccountAttribute, item(key).constData(), nullptr);
    secret_value_unref(value);
    QVERIFY2(!error, error ? error->message : "");
}

std::optional<QByteArray> lookupOutside(Key key)
{
    const SecretSchema s = schema();
    GError *error = nullptr;
    // A missing item gives a null value with no error. Any error aborts the run so that a failing
    // lookup is never mistaken for absence.
    SecretValue *value = secret_password_lookup_binary_sync(
        &s, nullptr, &error, KeychainService::kAccountAttribute, item(key).constData(), nullptr);
    if (error)
        qFatal("lookup failed: %s", error->message);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar *data = secret_value_get(value, &length);
    // The bytes are copied out before the unref, because the data belongs to the SecretValue.
    const QByteArray bytes(data, qsizetype(length));
    secret_value_unref(value);
    return bytes;
}

int countItems(Key key)
{
    const SecretSchema s = schema();
    GError *error = nullptr;
    // SECRET_SEARCH_ALL returns every matching item, not just the first, so a count of 1 proves
    // that a save replaced the item instead of adding another.
    GList *found =
        secret_password_search_sync(&s, SECRET_SEARCH_ALL, nullptr, &error,
                                    KeychainService::kAccountAttribute, item(key).constData(), nullptr);
    if (error)
        qFatal("search failed: %s", error->message);
    const int count = int(g_list_length(found));
    g_list_free_full(found, g_object_unref);
    return count;
}

void clearOutside(Key key)
{
    const SecretSchema s = schema();
    // Errors are ignored, since clearing an item that is not there is the normal case in init.
    secret_password_clear_sync(&s, nullptr, nullptr, KeychainService::kAccountAttribute,
                               item(key).constData(), nullptr);
}

using Getter = std::function<std::optional<QString>(KeychainService &)>;
using Saver = std::function<std::expected<void, Error>(KeychainService &, const QString &)>;

} // namespace

// These declarations let the std::function types serve as QTest data columns.
Q_DECLARE_METATYPE(Getter)
Q_DECLARE_METATYPE(Saver)

class KeychainServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void itemNames();
    void typedAccessorsUseTheirItems_data();
    void typedAccessorsUseTheirItems();
    void roundTrip();
    void savingTwiceReplacesInPlace();
    void absenceIsCachedUntilRestart_data();
    void absenceIsCachedUntilRestart();
    void deletingAMissingItemSucceeds();
    void deleteRemovesTheItem();
    void dataThatIsNotUtf8ReadsAsNone();
    void unpairedSurrogateIsAnEncodingError();
    void descriptions_data();
    void descriptions();
    void concurrentReadsAgree();
    void unreachableSecretServiceReportsErrors();
    void failuresWithoutSecretService();
};

void KeychainServiceTest::initTestCase()
{
    if (qEnvironmentVariableIsSet("CORVANE_KEYCHAIN_CHILD"))
        return;
    const SecretSchema s = schema();
    GError *error = nullptr;
    // Looks up an item that should not exist. Only an error, not an empty result, means the
    // service is unreachable. The child skips this probe because its bus is meant to fail.
    secret_password_lookup_sync(&s, nullptr, &error, KeychainService::kAccountAttribute, "probe", nullptr);
    if (error)
        QFAIL(qPrintable(QStringLiteral("no Secret Service (run the tests through scripts/test.sh): ") +
                         QString::fromUtf8(error->message)));
}

void KeychainServiceTest::init()
{
    if (qEnvironmentVariableIsSet("CORVANE_KEYCHAIN_CHILD"))
        return;
    // Runs before every test so each one starts with all twelve items absent. The child skips it,
    // since its bus cannot reach the service.
    for (Key key : KeychainService::allKeys())
        clearOutside(key);
}

void KeychainServiceTest::itemNames()
{
    const QList<Key> keys = KeychainService::allKeys();
    // Twelve keys, and a set of twelve names, show that every item name is distinct.
    QCOMPARE(keys.size(), 12);
    QSet<QString> names;
    for (Key key : keys) {
        const QString name = KeychainService::itemName(key);
        QVERIFY2(QRegularExpression(QStringLiteral("^com\\.corvane-lite\\.[a-z]+\\.[a-z]+$"))
                     .match(name)
                     .hasMatch(),
                 qPrintable(name));
        names.insert(name);
    }
    QCOMPARE(names.size(), 12);
    QCOMPARE(KeychainService::itemName(Key::githubToken), QStringLiteral("com.corvane-lite.github.token"));
    QCOMPARE(KeychainService::itemName(Key::atlassianCloudId),
             QStringLiteral("com.corvane-lite.atlassian.cloudid"));
    QCOMPARE(KeychainService::itemName(Key::linearApiKey), QStringLiteral("com.corvane-lite.linear.apikey"));
}

void KeychainServiceTest::typedAccessorsUseTheirItems_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Getter>("get");
    QTest::addColumn<Saver>("save");
    using S = KeychainService;
    auto row = [](const char *name, Key key, auto get, auto save) {
        // Member function pointers are wrapped straight into std::function and called with a
        // KeychainService reference. Rows that pass nullptr for the saver get an empty Saver, so
        // only their getter is checked.
        QTest::newRow(name) << int(key) << Getter(get) << (save ? Saver(save) : Saver());
    };
    row("github", Key::githubToken, &S::getGitHubToken, &S::saveGitHubToken);
    row("anthropic", Key::anthropicAPIKey, &S::getAnthropicAPIKey, &S::saveAnthropicAPIKey);
    row("openai", Key::openAIAPIKey, &S::getOpenAIAPIKey, &S::saveOpenAIAPIKey);
    row("jira token", Key::jiraToken, &S::getJiraToken, nullptr);
    row("jira email", Key::jiraEmail, &S::getJiraEmail, nullptr);
    row("jira host", Key::jiraHost, &S::getJiraHost, nullptr);
    row("linear", Key::linearApiKey, &S::getLinearApiKey, nullptr);
    row("atlassian access", Key::atlassianAccessToken, &S::getAtlassianAccessToken,
        &S::saveAtlassianAccessToken);
    row("atlassian refresh", Key::atlassianRefreshToken, &S::getAtlassianRefreshToken,
        &S::saveAtlassianRefreshToken);
    row("atlassian cloud", Key::atlassianCloudId, &S::getAtlassianCloudId, &S::saveAtlassianCloudId);
    row("atlassian site", Key::atlassianSite, &S::getAtlassianSite, &S::saveAtlassianSite);
    row("atlassian expiry", Key::atlassianExpiry, &S::getAtlassianExpiry, &S::saveAtlassianExpiry);
}

void KeychainServiceTest::typedAccessorsUseTheirItems()
{
    QFETCH(int, key);
    QFETCH(Getter, get);
    QFETCH(Saver, save);
    const Key k = Key(key);
    // The value embeds the item name, so a getter reading another key's item would fail the
    // comparison.
    const QString outside = QStringLiteral("outside ") + KeychainService::itemName(k);
    storeOutside(k, outside.toUtf8());
    {
        // A fresh store, in its own scope, so no cached value from an earlier call can answer.
        KeychainService store(schemaName());
        QCOMPARE(get(store), std::optional<QString>(outside));
    }
    if (save) {
        KeychainService store(schemaName());
        QVERIFY(save(store, QStringLiteral("saved")).has_value());
        QCOMPARE(lookupOutside(k), std::optional<QByteArray>("saved"));
        // Together with the lookup, a count of 1 shows the save overwrote the outside item.
        QCOMPARE(countItems(k), 1);
    }
}

void KeychainServiceTest::roundTrip()
{
    // The non-ASCII characters and the line break check that UTF-8 encoding survives unchanged in
    // both directions.
    const QString token = QStringLiteral("gho_tökén ✓ with\nline break");
    {
        KeychainService store(schemaName());
        QCOMPARE(store.getGitHubToken(), std::nullopt);
        QVERIFY(store.saveGitHubToken(token).has_value());
        QCOMPARE(store.getGitHubToken(), std::optional<QString>(token));
    }
    // The keyring holds exactly the UTF-8 bytes of the string.
    QCOMPARE(lookupOutside(Key::githubToken), std::optional<QByteArray>(token.toUtf8()));
    KeychainService restarted(schemaName());
    QCOMPARE(restarted.getGitHubToken(), std::optional<QString>(token));
    // read wraps the optional in an expected; value() unwraps the success case.
    QCOMPARE(restarted.read(Key::githubToken).value(), std::optional<QString>(token));
}

void KeychainServiceTest::savingTwiceReplacesInPlace()
{
    KeychainService store(schemaName());
    QVERIFY(store.saveAnthropicAPIKey(QStringLiteral("first")).has_value());
    QVERIFY(store.saveAnthropicAPIKey(QStringLiteral("second")).has_value());
    QCOMPARE(countItems(Key::anthropicAPIKey), 1);
    QCOMPARE(store.getAnthropicAPIKey(), std::optional<QString>(QStringLiteral("second")));
    // The temporary store has no cache, so it must read "second" from the keyring.
    QCOMPARE(KeychainService(schemaName()).getAnthropicAPIKey(),
             std::optional<QString>(QStringLiteral("second")));
}

void KeychainServiceTest::absenceIsCachedUntilRestart_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("lookedUpAgain"); // items other programs write
    // For the service's own item, a miss is cached: the outside write stays invisible to the same
    // store. Items other programs write, such as the Jira and Linear ones, are looked up again on
    // each read.
    QTest::newRow("own item") << int(Key::openAIAPIKey) << false;
    QTest::newRow("jira token") << int(Key::jiraToken) << true;
    QTest::newRow("jira email") << int(Key::jiraEmail) << true;
    QTest::newRow("jira host") << int(Key::jiraHost) << true;
    QTest::newRow("linear") << int(Key::linearApiKey) << true;
}

void KeychainServiceTest::absenceIsCachedUntilRestart()
{
    QFETCH(int, key);
    QFETCH(bool, lookedUpAgain);
    const Key k = Key(key);
    const std::optional<QString> made(QStringLiteral("made elsewhere"));
    KeychainService store(schemaName());
    QCOMPARE(store.read(k).value(), std::nullopt);
    storeOutside(k, "made elsewhere");
    // Own item: the first read gives nullopt, and after the outside store the read is still
    // nullopt. Jira token: the second read returns "made elsewhere".
    QCOMPARE(store.read(k).value(), lookedUpAgain ? made : std::nullopt);
    QCOMPARE(KeychainService(schemaName()).read(k).value(), made);
    if (!lookedUpAgain) {
        // Saving over a cached absence replaces it, so the next get returns the saved value.
        QVERIFY(store.saveOpenAIAPIKey(QStringLiteral("mine")).has_value());
        QCOMPARE(store.getOpenAIAPIKey(), std::optional<QString>(QStringLiteral("mine")));
    }
}

void KeychainServiceTest::deletingAMissingItemSucceeds()
{
    KeychainService store(schemaName());
    // Deleting an item that does not exist still reports success.
    QVERIFY(store.deleteGitHubToken().has_value());
    // The deletion is remembered: later reads do not ask the keychain.
    storeOutside(Key::githubToken, "late");
    QCOMPARE(store.getGitHubToken(), std::nullopt);
}

void KeychainServiceTest::deleteRemovesTheItem()
{
    KeychainService store(schemaName());
    QVERIFY(store.saveGitHubToken(QStringLiteral("t")).has_value());
    QVERIFY(store.deleteGitHubToken().has_value());
    QCOMPARE(store.getGitHubToken(), std::nullopt);
    QCOMPARE(countItems(Key::githubToken), 0);
    QCOMPARE(KeychainService(schemaName()).getGitHubToken(), std::nullopt);
}

void KeychainServiceTest::dataThatIsNotUtf8ReadsAsNone()
{
    // These three bytes are not valid UTF-8. Both the getter and read report no value rather than
    // an error.
    storeOutside(Key::jiraToken, QByteArray("\xff\xfe\x80", 3), "application/octet-stream");
    KeychainService store(schemaName());
    QCOMPARE(store.getJiraToken(), std::nullopt);
    QCOMPARE(store.read(Key::jiraToken).value(), std::nullopt);
}

void KeychainServiceTest::unpairedSurrogateIsAnEncodingError()
{
    storeOutside(Key::githubToken, "kept");
    KeychainService store(schemaName());
    // 0xD800 is a high surrogate with no low surrogate after it, so the string cannot be encoded
    // as UTF-8. The save fails before touching the keyring, and "kept" survives.
    const QString broken = QStringLiteral("ab") + QChar(0xD800);
    const auto result = store.saveGitHubToken(broken);
    QVERIFY(!result);
    QCOMPARE(result.error().kind, Error::Kind::encodingError);
    QCOMPARE(result.error().description(), QStringLiteral("Failed to encode value for Keychain storage"));
    QCOMPARE(store.getGitHubToken(), std::optional<QString>(QStringLiteral("kept")));
}

void KeychainServiceTest::descriptions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    using K = Error::Kind;
    // A description names the operation, then "(status: N)", then ": message" only when the
    // message is non-empty. The encoding error has no status.
    QTest::newRow("save") << int(K::saveFailed) << -25299 << ""
                          << "Failed to save to Keychain (status: -25299)";
    QTest::newRow("delete") << int(K::deleteFailed) << 5 << ""
                            << "Failed to delete from Keychain (status: 5)";
    QTest::newRow("read") << int(K::readFailed) << 2 << ""
                          << "Failed to read from Keychain (status: 2)";
    QTest::newRow("encoding") << int(K::encodingError) << 0 << ""
                              << "Failed to encode value for Keychain storage";
    QTest::newRow("with the service's message")
        << int(K::saveFailed) << 3 << "Cannot create an item in a locked collection"
        << "Failed to save to Keychain (status: 3): Cannot create an item in a locked collection";
}

void KeychainServiceTest::descriptions()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, message);
    // Builds the error from kind, status and message in that order, and QTEST compares the
    // description with the row's description column.
    QTEST((Error{Error::Kind(kind), status, message}.description()), "description");
}

void KeychainServiceTest::concurrentReadsAgree()
{
    storeOutside(Key::atlassianSite, "site.example");
    KeychainService store(schemaName());
    QThreadPool pool;
    // Eight reads run at once on one store in a private pool, and every one must return the stored
    // value.
    QList<QFuture<std::optional<QString>>> reads;
    for (int i = 0; i < 8; ++i)
        reads << QtConcurrent::run(&pool, [&store] { return store.getAtlassianSite(); });
    for (auto &f : reads)
        QCOMPARE(f.result(), std::optional<QString>(QStringLiteral("site.example")));
}

// Runs failuresWithoutSecretService in a child whose session bus address
// leads nowhere, then checks that the failed save kept the old secret.
void KeychainServiceTest::unreachableSecretServiceReportsErrors()
{
    if (qEnvironmentVariableIsSet("CORVANE_KEYCHAIN_CHILD"))
        QSKIP("parent side only");
    // Stored before the child runs, so the parent can confirm that the child's failed save left it
    // in place.
    storeOutside(Key::githubToken, "old secret");

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CORVANE_KEYCHAIN_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("CORVANE_KEYCHAIN_TEST_SCHEMA"), QString::fromUtf8(schemaName()));
    // A bus path that does not exist makes every libsecret call in the child fail.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent/corvane-bus"));
    env.remove(QStringLiteral("DISPLAY"));
    child.setProcessEnvironment(env);
    // A null stdin means the child can never wait on terminal input.
    child.setStandardInputFile(QProcess::nullDevice());
    // Naming the test function restricts the child to that test. initTestCase and init still run
    // there but return early because of the environment variable.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("failuresWithoutSecretService")});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // A zero exit code alone would also allow skips, so the summary line must show that nothing
    // failed or skipped.
    QVERIFY2(output.contains(" passed, 0 failed, 0 skipped"), output.constData());

    QCOMPARE(KeychainService(schemaName()).getGitHubToken(),
             std::optional<QString>(QStringLiteral("old secret")));
    // The failed save neither replaced nor duplicated the item.
    QCOMPARE(countItems(Key::githubToken), 1);
}

void KeychainServiceTest::failuresWithoutSecretService()
{
    if (!qEnvironmentVariableIsSet("CORVANE_KEYCHAIN_CHILD"))
        QSKIP("runs in the child process of unreachableSecretServiceReportsErrors");
    KeychainService store(schemaName());

    // The child's save fails with saveFailed and a non-empty message from the service. Its
    // description carries the same status as the error.
    const auto saved = store.saveGitHubToken(QStringLiteral("new secret"));
    QVERIFY(!saved);
    QCOMPARE(saved.error().kind, Error::Kind::saveFailed);
    QVERIFY(!saved.error().message.isEmpty());
    QVERIFY2(saved.error().description().startsWith(
                 QStringLiteral("Failed to save to Keychain (status: %1): ").arg(saved.error().status)),
             qPrintable(saved.error().description()));

    // An unreachable service is an error from read, not a missing value.
    const auto read = store.read(Key::githubToken);
    QVERIFY(!read);
    QCOMPARE(read.error().kind, Error::Kind::readFailed);
    QVERIFY(read.error().description().startsWith(QStringLiteral("Failed to read from Keychain (status: ")));
    // The typed getter answers "no secret" but does not remember the failure.
    QCOMPARE(store.getGitHubToken(), std::nullopt);
    // read still fails after the getter, so no absence was cached.
    QVERIFY(!store.read(Key::githubToken));

    const auto deleted = store.deleteGitHubToken();
    QVERIFY(!deleted);
    QCOMPARE(deleted.error().kind, Error::Kind::deleteFailed);
    QVERIFY(
        deleted.error().description().startsWith(QStringLiteral("Failed to delete from Keychain (status: ")));
    // A failed delete is not recorded as a deletion: reads still report the error instead of a
    // cached absence.
    QVERIFY(!store.read(Key::githubToken));
}

CORVANE_TEST_MAIN(KeychainServiceTest)
#include "KeychainServiceTest.moc"
