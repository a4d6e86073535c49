/*
 * Checks WorkspacesPersistenceService, which keeps workspaces and their panes as JSON.
 * persistedHex and colorFromPersistedHex convert colours; encode and decode convert between bytes
 * and the PersistedWorkspace list plus the active workspace id. load and save wrap these around a
 * file path and report a status. Decoding is tolerant per member: a bad workspace or pane is
 * dropped and counted, while text that is not JSON or lacks the active id fails as a whole.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "Services/WorkspacesPersistenceService.h"
#include "support/TestEnvironment.h"

using namespace corvane;
namespace Service = WorkspacesPersistenceService;

class WorkspacesPersistenceServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hexText_data();
    void hexText();
    void colourToHex();
    void roundTripAndOptionalMembers();
    void decodeSkipsBadMembers_data();
    void decodeSkipsBadMembers();
    void unreadableFileIsSetAside();
    void saveCreatesFolders();
};

void WorkspacesPersistenceServiceTest::hexText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: rejected
    // Six hex digits are accepted with or without one leading '#' and in either case. They are
    // always written back upper-case with the '#', so "3366cc" becomes "#3366CC".
    QTest::newRow("upper") << "#3366CC" << "#3366CC";
    QTest::newRow("lower, no hash") << "3366cc" << "#3366CC";
    // Short forms, extra characters and non-hex digits are rejected rather than expanded or
    // truncated.
    QTest::newRow("three digits") << "#36C" << "";
    QTest::newRow("double hash") << "##3366CC" << "";
    QTest::newRow("seven digits") << "#3366CCD" << "";
    QTest::newRow("not hex") << "#3366CG" << "";
}

void WorkspacesPersistenceServiceTest::hexText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<QColor> colour = Service::colorFromPersistedHex(text);
    QCOMPARE(colour.has_value(), !expected.isEmpty());
    // Only accepted text is written back, to show that it normalises.
    if (colour)
        QCOMPARE(Service::persistedHex(*colour), expected);
}

void WorkspacesPersistenceServiceTest::colourToHex()
{
    QCOMPARE(Service::persistedHex(QColor::fromRgbF(1, 0, 0)), QStringLiteral("#FF0000"));
    // Channels are scaled by 255: 0.2, 0.4 and 0.6 give 51, 102 and 153, which are 33, 66 and 99
    // in hex.
    QCOMPARE(Service::persistedHex(QColor::fromRgbF(0.2f, 0.4f, 0.6f)), QStringLiteral("#336699"));
    // 0.5 times 255 is 127.5, and the expected 80 (128) shows that halves round up.
    QCOMPARE(Service::persistedHex(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), QStringLiteral("#808080"));
    // An invalid QColor yields no hex text.
    QVERIFY(!Service::persistedHex(QColor()));
}

void WorkspacesPersistenceServiceTest::roundTripAndOptionalMembers()
{
    // A pane with every optional member empty; its name is an empty string rather than absent.
    PersistedPane bare{QUuid::createUuid(), std::nullopt, QString(), std::nullopt, "claude", "claude",
                       std::nullopt, false, std::nullopt, false};
    PersistedPane full{QUuid::createUuid(), "/r/app", "api", "#336699", "custom", "my-agent --x",
                       "ABC", true, "/r/wt", true};
    const QList<PersistedWorkspace> saved = {{QUuid::createUuid(), "One", full.id, {bare, full}}};
    const QByteArray bytes = Service::encode(saved, saved.first().id);

    const QJsonObject barePane =
        QJsonDocument::fromJson(bytes).object()["workspaces"][0]["panes"][0].toObject();
    // Empty optional members are left out of the JSON entirely, not written as null.
    for (const char *absent : {"repoPath", "tintHex", "sessionId", "liveWorkingDir"})
        QVERIFY2(!barePane.contains(QLatin1String(absent)), absent);
    // A plain bool member is written even when false.
    QVERIFY(barePane.contains("hasRunInRepo"));
    // Ids are written upper-case without braces; decode also accepts lower-case ids, as the first
    // decode row shows.
    QVERIFY(bytes.contains(saved.first().id.toString(QUuid::WithoutBraces).toUpper().toLatin1()));

    const std::optional<Service::Loaded> loaded = Service::decode(bytes);
    QVERIFY(loaded);
    // The round trip must be lossless, including pane order and the active pane id.
    QCOMPARE(loaded->workspaces, saved);
    QCOMPARE(loaded->activeId, saved.first().id);
    QCOMPARE(loaded->skipped, 0);
}

void WorkspacesPersistenceServiceTest::decodeSkipsBadMembers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("workspaces"); // -1: not readable at all
    QTest::addColumn<int>("panes");      // in the first workspace
    QTest::addColumn<int>("skipped");
    const QByteArray pane = R"({"id":"1b4e28ba-2fa1-11d2-883f-0016d3cca427","name":"","agentId":"claude",)"
                            R"("agentCommand":"claude","started":false,"extra":1})";
    const QByteArray noCommand = R"({"id":"2b4e28ba-2fa1-11d2-883f-0016d3cca427","name":"","agentId":"claude",)"
                                 R"("started":false})";
    const QByteArray textFlag = R"({"id":"3b4e28ba-2fa1-11d2-883f-0016d3cca427","name":"","agentId":"claude",)"
                                R"("agentCommand":"claude","started":"true"})";
    const auto root = [](const QByteArray &workspaces) -> QByteArray {
        return QByteArray(R"({"activeWorkspaceId":"5B4E28BA-2FA1-11D2-883F-0016D3CCA427","workspaces":[)") +
               workspaces + "]}";
    };
    const auto workspace = [](const QByteArray &panes) -> QByteArray {
        return QByteArray(R"({"id":"6b4e28ba-2fa1-11d2-883f-0016d3cca427","name":"W",)"
                          R"("activePaneId":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","panes":[)") +
               panes + "]}";
    };
    // Unknown members such as "extra" are ignored rather than counted as faults.
    QTest::newRow("good, lower-case ids, extra member") << root(workspace(pane)) << 1 << 1 << 0;
    // A pane without agentCommand is dropped and counted, while its valid sibling still loads.
    QTest::newRow("pane without command") << root(workspace(pane + "," + noCommand)) << 1 << 1 << 1;
    // A flag given as the text "true" is not coerced to a bool. That pane is dropped, and the
    // valid pane after it still loads.
    QTest::newRow("flag as text") << root(workspace(textFlag + "," + pane)) << 1 << 1 << 1;
    // A workspace without an id is dropped and counts as one skip; the valid workspace after it
    // becomes the first.
    QTest::newRow("workspace without id") << root(R"({"name":"x","panes":[]},)" + workspace(pane)) << 1 << 1 << 1;
    // An empty list is a valid, empty result, not a failure.
    QTest::newRow("empty list") << root("") << 0 << 0 << 0;
    QTest::newRow("not json") << QByteArray("{\"workspaces\": [") << -1 << 0 << 0;
    // Without activeWorkspaceId the whole document is rejected, even though it is valid JSON.
    QTest::newRow("no active id") << QByteArray(R"({"workspaces":[]})") << -1 << 0 << 0;
}

void WorkspacesPersistenceServiceTest::decodeSkipsBadMembers()
{
    QFETCH(QByteArray, json);
    QFETCH(int, workspaces);
    QFETCH(int, panes);
    QFETCH(int, skipped);
    const std::optional<Service::Loaded> loaded = Service::decode(json);
    QCOMPARE(loaded.has_value(), workspaces >= 0);
    if (!loaded)
        return;
    QCOMPARE(loaded->workspaces.size(), workspaces);
    if (workspaces > 0)
        QCOMPARE(loaded->workspaces.first().panes.size(), panes);
    QCOMPARE(loaded->skipped, skipped);
}

void WorkspacesPersistenceServiceTest::unreadableFileIsSetAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("workspaces.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();

    // Loading an unparsable file moves it aside rather than leaving it in place. The original path
    // no longer exists, and the bytes are kept unchanged at setAsidePath.
    const Service::LoadResult result = Service::load(path);
    QCOMPARE(result.status, Service::LoadResult::Status::setAside);
    QVERIFY(!QFile::exists(path));
    QFile aside(result.setAsidePath);
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), QByteArray("{ not json"));
    // Because the bad file was moved, a second load finds nothing and reports missing rather than
    // setting aside again.
    QCOMPARE(Service::load(path).status, Service::LoadResult::Status::missing);
}

void WorkspacesPersistenceServiceTest::saveCreatesFolders()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a/b/workspaces.json");
    const QUuid id = QUuid::createUuid();
    // Folders a and b do not exist yet, so save must create them. A workspace with a null active
    // pane id and no panes still loads with status ok.
    QVERIFY(Service::save({{id, "W", QUuid(), {}}}, id, path));
    const Service::LoadResult result = Service::load(path);
    QCOMPARE(result.status, Service::LoadResult::Status::ok);
    QCOMPARE(result.loaded.activeId, id);
}

CORVANE_TEST_MAIN(WorkspacesPersistenceServiceTest)
#include "WorkspacesPersistenceServiceTest.moc"
