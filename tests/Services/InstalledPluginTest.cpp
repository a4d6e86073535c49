/*
 * Checks how InstalledPlugin reads the plugin registry JSON. One test splits each registry key
 * into a name and a marketplace, and the other writes a file at registryPath() and loads it with
 * loadAll(). Malformed entries are skipped, only the first record of each plugin is used, and the
 * results are sorted by name ignoring case.
 */
#include <QTest>

#include "Models/InstalledPlugin.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

class InstalledPluginTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keys_data();
    void keys();
    void registry_data();
    void registry();
};

// The key is split at its first '@': "a@b@c" gives a and b@c. A lone leading or trailing '@'
// leaves the name alone and the marketplace empty. "@@" and a key with no '@' stay whole as the
// name.
void InstalledPluginTest::keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("marketplace");
    QTest::newRow("a@b") << "a@b"
                         << "a"
                         << "b";
    QTest::newRow("a@b@c") << "a@b@c"
                           << "a"
                           << "b@c";
    QTest::newRow("@a") << "@a"
                        << "a"
                        << "";
    QTest::newRow("a@") << "a@"
                        << "a"
                        << "";
    QTest::newRow("@@") << "@@"
                        << "@@"
                        << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("no marketplace") << "local"
                                    << "local"
                                    << "";
}

void InstalledPluginTest::keys()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, marketplace);
    // A minimal registry holding one plugin whose single record carries only a version.
    const QByteArray registry = "{\"plugins\": {\"" + key.toUtf8() + "\": [{\"version\": \"1\"}]}}";
    const QList<InstalledPlugin> plugins = InstalledPlugin::parse(registry);
    QCOMPARE(plugins.size(), 1);
    // The id is always the full, unsplit key.
    QCOMPARE(plugins.first().id, key);
    QCOMPARE(plugins.first().name, name);
    QCOMPARE(plugins.first().marketplace, marketplace);
}

void InstalledPluginTest::registry_data()
{
    QTest::addColumn<QByteArray>("file");
    // Each row is name|marketplace|version|scope|installPath.
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("missing") << QByteArray("<none>") << QStringList();
    QTest::newRow("syntax error") << QByteArray("{") << QStringList();
    QTest::newRow("plugins not an object") << QByteArray(R"({"plugins": []})") << QStringList();
    // An empty array, a non-object record and a record that is not in an array are all skipped. An
    // empty object is kept, with its fields left empty.
    QTest::newRow("empty arrays and non-objects skipped")
        << QByteArray(R"({"version": 2, "plugins": {"a@m": [], "b@m": [1], "c@m": {}, "d@m": [{}]}})")
        << QStringList{"d|m|||"};
    // Alpha takes its first record (project scope) and ignores the second. Its numeric version
    // becomes empty because only strings are read. Zeta sorts last because the order ignores case.
    QTest::newRow("first record, wrong types, order ignoring case")
        << QByteArray(R"({"plugins": {
             "Zeta@m": [{"version": "2", "scope": "user", "installPath": "/p/z"}],
             "alpha@m": [{"version": 3, "scope": "project"}, {"version": "9", "scope": "user"}],
             "beta@m": [{"version": "1.0", "scope": "user", "installPath": "/p/b"}]}})")
        << QStringList{"alpha|m||project|", "beta|m|1.0|user|/p/b", "Zeta|m|2|user|/p/z"};
}

void InstalledPluginTest::registry()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    // Removes the file first, so the "missing" row really has no registry and no row sees the
    // previous row's file.
    QFile::remove(InstalledPlugin::registryPath());
    if (file != "<none>")
        writeFile(InstalledPlugin::registryPath(), file);
    QStringList got;
    for (const InstalledPlugin &p : InstalledPlugin::loadAll())
        got << QStringList{p.name, p.marketplace, p.version, p.scope, p.installPath}.join("|");
    QCOMPARE(got, rows);
}

CORVANE_TEST_MAIN(InstalledPluginTest)
#include "InstalledPluginTest.moc"
