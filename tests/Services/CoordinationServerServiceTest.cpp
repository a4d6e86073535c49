/*
 * Tests CoordinationServerService: the naming of each repository's coordination folder from a
 * SHA-256 prefix of its canonical path, the move of folders named under an uncanonical key, the
 * MCP configuration JSON for one agent, and the one-time addition of the server's allow rule to
 * the Claude Code settings. Expected keys are computed independently by piping the text through
 * the sha256sum tool and keeping the first 16 hex characters. The allow rule is written by queued
 * work, so the tests drain posted events before they read the settings file.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "Services/CoordinationServerService.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
// Writes the UTF-8 bytes with no trailing line feed, so the hash covers exactly the text.
// sha256sum prints lowercase hex first, and left(16) keeps 16 hex characters. If the tool cannot
// run, the result is empty and the comparisons fail.
QString sha256Prefix(const QString &text)
{
    QProcess sha;
    sha.start(QStringLiteral("sha256sum"));
    sha.waitForStarted();
    sha.write(text.toUtf8());
    sha.closeWriteChannel();
    sha.waitForFinished();
    return QString::fromLatin1(sha.readAllStandardOutput().left(16));
}

// A missing or unreadable file reads as empty, so a content check fails instead of crashing.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the queued settings update of the allow rule.
void drainQueuedWork()
{
    // Handles pending events first, then delivers any events that were posted during that pass.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}
} // namespace

class CoordinationServerServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void folderIsTheBaseAndTheRepositoryKey();
    void oneKeyPerRepository_data();
    void oneKeyPerRepository();
    void olderFolderMovesToTheCanonicalKey();
    void mcpConfiguration();
    void allowRuleOncePerProcess_data();
    void allowRuleOncePerProcess();

private:
    QTemporaryDir m_dir;
};

void CoordinationServerServiceTest::folderIsTheBaseAndTheRepositoryKey()
{
    // The path does not exist and contains non-ASCII characters and a space, so the key is the
    // hash of its UTF-8 bytes as given.
    const QString repo = QStringLiteral("/srv/repos/Grüße app");
    const QString expectedKey = sha256Prefix(repo);
    QCOMPARE(CoordinationServerService::repoKey(repo), expectedKey);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Corvane Lite/Coordination");
    QCOMPARE(CoordinationServerService::coordinationBaseDirectory(), base);
    QCOMPARE(CoordinationServerService::coordinationDirectory(repo), base + '/' + expectedKey);
    // All three calls only compute names; none of them creates the base folder.
    QVERIFY(!QFileInfo::exists(base)); // only named, never created
}

void CoordinationServerServiceTest::oneKeyPerRepository_data()
{
    QTest::addColumn<QString>("given");   // relative to the temporary folder unless absolute
    QTest::addColumn<QString>("hashed");  // the text whose hash names the folder

    // Canonicalized so that the expected texts name the same real path that repoKey resolves to.
    const QString root = QDir(m_dir.path()).canonicalPath();
    QDir().mkpath(root + "/real/repo");
    // "link" points at "real", so link/repo must hash the same as real/repo.
    QFile::link(root + "/real", root + "/link");
    // The rows show the cleaning rules: trailing slashes are dropped, symbolic links are resolved
    // and dot segments are removed. A path that does not exist is still cleaned lexically, so
    // gone//a/../b/ becomes gone/b, while "/" keeps its slash.
    QTest::newRow("plain") << root + "/real/repo" << root + "/real/repo";
    QTest::newRow("one trailing slash") << root + "/real/repo/" << root + "/real/repo";
    QTest::newRow("two trailing slashes") << root + "/real/repo//" << root + "/real/repo";
    QTest::newRow("through a symbolic link") << root + "/link/repo" << root + "/real/repo";
    QTest::newRow("dot segments") << root + "/real/./x/../repo" << root + "/real/repo";
    QTest::newRow("missing folder, cleaned") << root + "/gone//a/../b/" << root + "/gone/b";
    QTest::newRow("root keeps its slash") << "/" << "/";
}

void CoordinationServerServiceTest::oneKeyPerRepository()
{
    QFETCH(QString, given);
    QFETCH(QString, hashed);
    const QString key = CoordinationServerService::repoKey(given);
    QCOMPARE(key, sha256Prefix(hashed));
    // Every key is exactly 16 lowercase hex digits.
    QVERIFY(QRegularExpression("^[0-9a-f]{16}$").match(key).hasMatch());
}

void CoordinationServerServiceTest::olderFolderMovesToTheCanonicalKey()
{
    const QString root = QDir(m_dir.path()).canonicalPath();
    QDir().mkpath(root + "/moved/repo");
    const QString given = root + "/moved/repo/";
    const QString base = CoordinationServerService::coordinationBaseDirectory();
    // The uncanonical key hashes the path with its trailing slash, which differs from the key of
    // the cleaned path.
    const QString older = base + '/' + sha256Prefix(given);
    QVERIFY(QDir().mkpath(older + "/agents"));
    QFile claims(older + "/claims.json");
    QVERIFY(claims.open(QIODevice::WriteOnly));
    claims.write("[]");
    claims.close();

    // The lookup moves nothing: an agent may still be writing to the older folder.
    const QString folder = CoordinationServerService::coordinationDirectory(given);
    QCOMPARE(folder, base + '/' + sha256Prefix(root + "/moved/repo"));
    QVERIFY(QFileInfo::exists(older));
    QVERIFY(!QFileInfo::exists(folder));

    // At start-up it moves once; a second run and a canonical folder with content leave all as is.
    QCOMPARE(CoordinationServerService::migrateLegacyFolders({given}), 1);
    QCOMPARE(readAll(folder + "/claims.json"), QByteArray("[]"));
    QVERIFY(!QFileInfo::exists(older));
    // With nothing left under the uncanonical key, a second run moves nothing.
    QCOMPARE(CoordinationServerService::migrateLegacyFolders({given}), 0);
    // An empty folder recreated under the uncanonical key is not moved over a canonical folder
    // that already has content: the count is 0, both folders stay, and claims.json is unchanged.
    QVERIFY(QDir().mkpath(older));
    QCOMPARE(CoordinationServerService::migrateLegacyFolders({given}), 0);
    QVERIFY(QFileInfo::exists(older));
    QCOMPARE(readAll(folder + "/claims.json"), QByteArray("[]"));
}

void CoordinationServerServiceTest::mcpConfiguration()
{
    // Cleared first, because the flag lives for the whole process and earlier tests may have set
    // it.
    CoordinationServerService::resetAllowlistFlagForTesting();
    // An empty repo gives no configuration and leaves the allow-rule flag unset.
    QCOMPARE(CoordinationServerService::mcpConfigJSON({}, "ABC", "label"), std::nullopt);
    QVERIFY(!CoordinationServerService::didEnsureAllowlistForTesting());

    // An older script is replaced.
    const QString scriptPath = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                               "/Corvane Lite/coordination-server.mjs";
    QDir().mkpath(QFileInfo(scriptPath).path());
    QFile old(scriptPath);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("// an older server");
    old.close();

    const QString repo = m_dir.path() + "/config-repo/";
    // The agent id is written lowercased into CV_AGENT_ID, the label is passed through verbatim,
    // and CV_REPO keeps the trailing slash as given, while CV_COORD_DIR is the folder that
    // coordinationDirectory derives.
    const auto text = CoordinationServerService::mcpConfigJSON(repo, "6F9619FF-8B86-D011-B42D-00CF4FC964FF", "repo · 6F96");
    QVERIFY(text);
    const QJsonObject server =
        QJsonDocument::fromJson(text->toUtf8()).object().value("mcpServers").toObject().value("corvane-coordination").toObject();
    QCOMPARE(server.value("command").toString(), QString("node"));
    QCOMPARE(server.value("args").toArray(), QJsonArray{scriptPath});
    const QJsonObject env = server.value("env").toObject();
    QCOMPARE(env.value("CV_COORD_DIR").toString(), CoordinationServerService::coordinationDirectory(repo));
    QCOMPARE(env.value("CV_AGENT_ID").toString(), QString("6f9619ff-8b86-d011-b42d-00cf4fc964ff"));
    QCOMPARE(env.value("CV_AGENT_LABEL").toString(), QString("repo · 6F96"));
    QCOMPARE(env.value("CV_REPO").toString(), repo);
    // The older script was overwritten: the file now holds the server's text.
    QVERIFY(readAll(scriptPath).contains("corvane-coordination"));
    QVERIFY(CoordinationServerService::didEnsureAllowlistForTesting());
    // Runs the queued settings update now, so it does not spill into the next test.
    drainQueuedWork();
}

void CoordinationServerServiceTest::allowRuleOncePerProcess_data()
{
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QByteArray>("before");

    // The three rows cover the rule being appended after existing entries, the rule being turned
    // off through disabledExtraAllowRulesKey so the file stays untouched, and the rule already
    // being listed so the file keeps its exact bytes, odd spacing included.
    QTest::newRow("added once") << false << QByteArray(R"x({"permissions":{"allow":["Bash(ls)"]}})x");
    QTest::newRow("switched off by the user") << true << QByteArray(R"({"permissions":{"allow":[]}})");
    QTest::newRow("already listed: byte for byte")
        << false << QByteArray("{ \"permissions\" : {\"allow\": [\"mcp__corvane-coordination\"]} }\n");
}

void CoordinationServerServiceTest::allowRuleOncePerProcess()
{
    QFETCH(bool, disabled);
    QFETCH(QByteArray, before);
    const QString settings = ClaudeCodeService::settingsFilePath();
    QDir().mkpath(QFileInfo(settings).path());
    const auto writeSettings = [&](const QByteArray &bytes) {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    writeSettings(before);
    // Listing allowRule under this key turns the rule off; an empty list leaves it on.
    UserDefaults::standard().setValue(CoordinationServerService::disabledExtraAllowRulesKey,
                                      disabled ? QVariantList{CoordinationServerService::allowRule} : QVariantList{});
    // Reset so that the first mcpConfigJSON call in this row does the allowlist work.
    CoordinationServerService::resetAllowlistFlagForTesting();

    QVERIFY(CoordinationServerService::mcpConfigJSON(m_dir.path(), "A", "a"));
    drainQueuedWork();
    const QByteArray afterFirst = readAll(settings);
    const bool listedBefore = before.contains("mcp__corvane-coordination");
    // Either the rule is switched off or it is already present, so the settings must stay byte for
    // byte as written.
    if (disabled || listedBefore) {
        QCOMPARE(afterFirst, before);
    } else {
        const QJsonArray allow = QJsonDocument::fromJson(afterFirst).object().value("permissions").toObject().value("allow").toArray();
        QCOMPARE(allow, (QJsonArray{"Bash(ls)", "mcp__corvane-coordination"}));
    }

    // A second launch in the same process leaves the file alone, even after a hand edit.
    writeSettings(before);
    QVERIFY(CoordinationServerService::mcpConfigJSON(m_dir.path(), "B", "b"));
    drainQueuedWork();
    QCOMPARE(readAll(settings), before);
}

CORVANE_TEST_MAIN(CoordinationServerServiceTest)
#include "CoordinationServerServiceTest.moc"
