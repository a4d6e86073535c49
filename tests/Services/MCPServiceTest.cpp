/*
 * Tests MCPService's listing and editing of MCP server entries across several JSON files: the
 * repository's .mcp.json and .claude settings files, and the home directory's .claude.json and
 * .claude settings files. init removes the home agent files and makes a fresh temporary repository
 * before every test slot. Each test then writes fixture JSON, calls the static service, and
 * compares either the parsed result or the raw bytes. Slots ending in _data build the rows that
 * their same-named partner fetches with QFETCH. The checks cover listing order, which entries the
 * agent reads, keys that must survive edits, refusals that must leave files byte-for-byte
 * unchanged, and symbolic links.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "Services/MCPService.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Keys that belong to other parts of the agent and must come through every change untouched.
const QByteArray kOtherKeys = R"json({
  "hooks": {"Stop": [{"command": "notify"}]},
  "permissions": {"allow": ["Bash(ls)"]},
  "big": 9007199254740993,
  "name": "Grüße ✓",
  "mcpServers": {
    "keep": {"command": "npx", "args": ["-y", "keep"], "type": "stdio", "headers": {"X": "1"}}
  }
}
)json";

// A file holding invalid JSON or a top-level array yields an empty object here, because
// QJsonDocument::object() returns an empty object for any document that is not an object.
QJsonObject parsed(const QString &path)
{
    return QJsonDocument::fromJson(readBytes(path)).object();
}

// Defaults give a project-scoped, command-only entry; passing an empty command together with a url
// builds a URL-only entry, as the "web" and carriedKeys cases do.
MCPServer server(const QString &name, const QString &command, QStringList args = {},
                 std::optional<QString> url = std::nullopt, MCPSource source = MCPSource::project)
{
    MCPServer s;
    s.name = name;
    s.command = command;
    s.args = std::move(args);
    s.url = std::move(url);
    s.source = source;
    return s;
}

} // namespace

class MCPServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void listing_data();
    void listing();
    void groupsAndAgentFiles();
    void changesKeepTheRestOfTheFile();
    void carriedKeys_data();
    void carriedKeys();
    void refusalsLeaveBytes_data();
    void refusalsLeaveBytes();
    void linkedFileWrittenThroughWithMode();
    void projectWithoutRepositoryRefused();
    void linkOutOfRepositoryRefused();
    void moveToAgent();

private:
    // Held by unique_ptr so that each init replaces it, and the previous QTemporaryDir is
    // destroyed and removes its folder.
    std::unique_ptr<QTemporaryDir> m_repoDir;
    // Canonical form, so that a temporary path reached through a symbolic link gives the same
    // string the tests use as the key under "projects" in ~/.claude.json.
    QString m_repo;
    QString m_home;
};

void MCPServiceTest::init()
{
    m_home = QDir::homePath();
    // Clears global and local agent files left by an earlier slot, so that Global entries never
    // leak between tests.
    QDir(m_home + "/.claude").removeRecursively();
    QFile::remove(m_home + "/.claude.json");
    m_repoDir = std::make_unique<QTemporaryDir>();
    m_repo = QFileInfo(m_repoDir->path()).canonicalFilePath();
}

void MCPServiceTest::listing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("details");
    QTest::newRow("missing") << QByteArray("<none>") << QStringList() << QStringList();
    QTest::newRow("empty") << QByteArray() << QStringList() << QStringList();
    QTest::newRow("syntax error") << QByteArray("{\"mcpServers\": {") << QStringList() << QStringList();
    QTest::newRow("array top") << QByteArray("[{\"mcpServers\": {}}]") << QStringList() << QStringList();
    QTest::newRow("mcpServers not an object")
        << QByteArray(R"({"mcpServers": [1]})") << QStringList() << QStringList();
    // Entries that are not objects ("s", "a") are dropped, while a wrong-typed "env" does not drop
    // its entry. A non-string element empties the whole args list ("c||Command"), and an entry
    // without a command is still listed with an empty command.
    QTest::newRow("wrong-typed members")
        << QByteArray(R"({"mcpServers": {"s": "x", "a": [1], "env": {"command": "c", "env": 3},
                         "args": {"command": "c", "args": ["a", 2]}, "nocmd": {"args": ["x"]}}})")
        << QStringList{"args", "env", "nocmd"} << QStringList{"c||Command", "c||Command", "|x|Command"};
    // Sorting ignores case and compares digit runs as numbers, so Beta falls between alpha and
    // gamma and server2 precedes server10; displayType is derived from the command, e.g. python3
    // shows as "Python".
    QTest::newRow("alpha/Beta/gamma, server2/server10")
        << QByteArray(R"({"mcpServers": {"gamma": {"command": "node"}, "server10": {"command": "uvx"},
                         "Beta": {"command": "python3"}, "server2": {"command": "docker"}, "alpha": {"command": "npx"}}})")
        << QStringList{"alpha", "Beta", "gamma", "server2", "server10"}
        << QStringList{"npx||npx", "python3||Python", "node||Node", "docker||Docker", "uvx||uvx"};
    // When both url and command are present, the command decides the display ("npx||npx"); a url
    // alone gives an empty command and the type "URL".
    QTest::newRow("url and command")
        << QByteArray(
               R"({"mcpServers": {"u": {"url": "https://x"}, "both": {"url": "https://y", "command": "npx"}}})")
        << QStringList{"both", "u"} << QStringList{"npx||npx", "||URL"};
}

void MCPServiceTest::listing()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QFETCH(QStringList, details);
    if (file != "<none>")
        writeFile(m_repo + "/.mcp.json", file);
    QStringList gotNames;
    QStringList gotDetails;
    // Every entry read from .mcp.json is expected to be project-scoped and read by the agent.
    for (const MCPServer &s : MCPService::listServers(m_repo)) {
        QCOMPARE(s.source, MCPSource::project);
        QVERIFY(s.readByAgent);
        gotNames << s.name;
        // Detail format is command|comma-joined args|displayType, e.g. an entry with command "c"
        // and no usable args gives "c||Command".
        gotDetails << s.command + "|" + s.args.join(",") + "|" + s.displayType();
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotDetails, details);
}

// Expected group order is Project, Project (Local), Global, Global (Local), Plugin. The
// .claude/settings.json files are listed but marked as not read by the agent, and the projects
// entry for "/other" is ignored. Only plug-ins set to true appear.
void MCPServiceTest::groupsAndAgentFiles()
{
    writeFile(m_repo + "/.mcp.json", R"({"mcpServers": {"b": {"command": "x"}}})");
    writeFile(m_repo + "/.claude/settings.json", R"({"mcpServers": {"a": {"command": "x"}}})");
    writeFile(m_home + "/.claude.json", QString(R"({"mcpServers": {"user": {"command": "u"}},
        "projects": {"%1": {"mcpServers": {"mine": {"command": "m"}}}, "/other": {"mcpServers": {"no": {}}}}})")
                                            .arg(m_repo)
                                            .toUtf8());
    writeFile(m_home + "/.claude/settings.local.json", R"({"mcpServers": {"old": {"command": "o"}}})");
    writeFile(m_home + "/.claude/settings.json",
              R"({"enabledPlugins": {"on@m": true, "off@m": false}, "mcpServers": {"g": {"command": "g"}}})");
    QStringList got;
    for (const MCPServer &s : MCPService::listServers(m_repo))
        got << s.id() + (s.readByAgent ? "" : " (settings)");
    QCOMPARE(got,
             (QStringList{"Project-a (settings)", "Project-b", "Project (Local)-mine", "Global-g (settings)",
                          "Global-user", "Global (Local)-old (settings)", "Plugin-on@m"}));
    // Without a repository: no project entries.
    got.clear();
    // An empty repository path drops both project groups but keeps the global and plug-in ones.
    for (const MCPServer &s : MCPService::listServers({}))
        got << s.id();
    QCOMPARE(got, (QStringList{"Global-g", "Global-user", "Global (Local)-old", "Plugin-on@m"}));
    // One non-Boolean value empties the plug-ins.
    writeFile(m_home + "/.claude/settings.json", R"({"enabledPlugins": {"on@m": true, "x": 1}})");
    QVERIFY(MCPService::readPlugins().isEmpty());
}

// Runs a chain of edits on a file full of foreign keys, then checks that only the intended
// mcpServers entries changed.
void MCPServiceTest::changesKeepTheRestOfTheFile()
{
    const QString file = m_repo + "/.mcp.json";
    writeFile(file, kOtherKeys);
    const QJsonObject before = parsed(file);

    QVERIFY(MCPService::addServer(server("new", "node", {"a.js"}), m_repo));
    QVERIFY(MCPService::updateServer("new", server("renamed", "node", {"b.js"}), m_repo));
    QVERIFY(MCPService::addServer(server("web", {}, {}, "https://mcp.example"), m_repo));
    // Rename onto an existing name replaces it; deleting an absent name changes nothing.
    QVERIFY(MCPService::updateServer("renamed", server("web", "uvx"), m_repo));
    QVERIFY(MCPService::deleteServer("absent", MCPSource::project, m_repo));
    // Deleting a plug-in reports success and leaves .mcp.json unchanged.
    QVERIFY(MCPService::deleteServer("on@m", MCPSource::plugin, m_repo));

    const QJsonObject after = parsed(file);
    for (const char *key : {"hooks", "permissions", "name"})
        QCOMPARE(after.value(key), before.value(key));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the raw bytes are
    // searched instead of comparing parsed values.
    QVERIFY(readBytes(file).contains("9007199254740993"));
    const QJsonObject servers = after.value("mcpServers").toObject();
    QCOMPARE(servers.keys(), (QStringList{"keep", "web"}));
    QCOMPARE(servers.value("keep"), before.value("mcpServers").toObject().value("keep"));
    // The rewritten entry carries no url, no args key and no type, only the command.
    QCOMPARE(servers.value("web").toObject(), (QJsonObject{{"command", "uvx"}}));

    QVERIFY(MCPService::deleteServer("web", MCPSource::project, m_repo));
    QCOMPARE(parsed(file).value("mcpServers").toObject().keys(), QStringList{"keep"});

    // A missing file is made, holding the entry only; Global and Project (Local) land in ~/.claude.json.
    QVERIFY(MCPService::addServer(server("g", "npx", {}, std::nullopt, MCPSource::global), m_repo));
    QVERIFY(MCPService::addServer(server("l", "npx", {}, std::nullopt, MCPSource::projectLocal), m_repo));
    const QJsonObject config = parsed(m_home + "/.claude.json");
    QCOMPARE(config.value("mcpServers").toObject().keys(), QStringList{"g"});
    QCOMPARE(
        config.value("projects").toObject().value(m_repo).toObject().value("mcpServers").toObject().keys(),
        QStringList{"l"});
}

// Rows show which extra keys survive an edit. Staying on the same transport keeps type, timeout
// and headers. Switching transport drops the old type: command to url writes "http", while url to
// command writes no type. Unrelated keys such as cwd and headers are kept either way.
void MCPServiceTest::carriedKeys_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("toURL");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("command stays command")
        << QByteArray(R"({"command": "a", "type": "stdio", "timeout": 5})") << false
        << QByteArray(R"({"command": "b", "args": ["x"], "type": "stdio", "timeout": 5})");
    QTest::newRow("url stays url")
        << QByteArray(R"({"url": "https://a", "type": "sse", "headers": {"H": "v"}})") << true
        << QByteArray(R"({"url": "https://b", "type": "sse", "headers": {"H": "v"}})");
    QTest::newRow("command to url drops type")
        << QByteArray(R"({"command": "a", "type": "stdio", "cwd": "/x"})") << true
        << QByteArray(R"({"url": "https://b", "type": "http", "cwd": "/x"})");
    QTest::newRow("url to command drops type")
        << QByteArray(R"({"url": "https://a", "type": "sse", "headers": {}})") << false
        << QByteArray(R"({"command": "b", "args": ["x"], "headers": {}})");
}

void MCPServiceTest::carriedKeys()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, toURL);
    QFETCH(QByteArray, expected);
    // The row's entry is spliced in raw as the only global server "s".
    writeFile(m_home + "/.claude.json", R"({"mcpServers": {"s": )" + entry + "}}");
    const MCPServer edited = toURL ? server("s", {}, {}, "https://b", MCPSource::global)
                                   : server("s", "b", {"x"}, std::nullopt, MCPSource::global);
    // Global edits need no repository, so an empty path is passed.
    QVERIFY(MCPService::updateServer("s", edited, {}));
    QCOMPARE(parsed(m_home + "/.claude.json").value("mcpServers").toObject().value("s").toObject(),
             QJsonDocument::fromJson(expected).object());
}

void MCPServiceTest::refusalsLeaveBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // Each reason is a substring that must appear in the error message, e.g. the parse offset for
    // a syntax error.
    QTest::newRow("syntax error") << QByteArray("{\"a\": 1,,}") << "offset";
    QTest::newRow("array top") << QByteArray("[1, 2]") << "does not hold a JSON object";
    QTest::newRow("not UTF-8") << QByteArray("{\"a\": \"\xff\xfe\"}") << "not UTF-8";
    QTest::newRow("mcpServers an array") << QByteArray(R"({"mcpServers": [], "x": 1})") << "\"mcpServers\"";
    // "<folder>" makes .mcp.json a directory, so the file cannot be read as bytes and only the
    // message is checked.
    QTest::newRow("unreadable (a folder)") << QByteArray("<folder>") << "folder";
}

void MCPServiceTest::refusalsLeaveBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString file = m_repo + "/.mcp.json";
    if (bytes == "<folder>")
        QVERIFY(QDir().mkpath(file));
    else
        writeFile(file, bytes);
    // Every refusal must name both the reason and the offending file's path.
    const auto expectRefused = [&](const MCPService::Change &change) {
        QVERIFY(!change);
        QVERIFY2(change.error().message.contains(reason), qPrintable(change.error().message));
        QVERIFY(change.error().message.contains(file));
    };
    // Add, update and delete must each refuse the same damaged file; none may rewrite it.
    expectRefused(MCPService::addServer(server("a", "npx"), m_repo));
    expectRefused(MCPService::updateServer("a", server("b", "npx"), m_repo));
    expectRefused(MCPService::deleteServer("a", MCPSource::project, m_repo));
    if (bytes != "<folder>")
        QCOMPARE(readBytes(file), bytes);
}

// ~/.claude.json is a symbolic link into a dotfiles folder. The add must write into the link's
// target, keep the link itself, and leave the owner-only mode on the target.
void MCPServiceTest::linkedFileWrittenThroughWithMode()
{
    const QString target = m_home + "/dotfiles/claude.json";
    writeFile(target, R"({"keep": true})");
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QFile::link(target, m_home + "/.claude.json"));
    QVERIFY(MCPService::addServer(server("g", "npx", {}, std::nullopt, MCPSource::global), {}));
    QVERIFY(QFileInfo(m_home + "/.claude.json").isSymLink());
    QVERIFY(!(QFile::permissions(target) & (QFile::ReadGroup | QFile::ReadOther))); // still 0600
    QCOMPARE(parsed(target).keys(), (QStringList{"keep", "mcpServers"}));
}

// Both project scopes need a repository. projectLocal entries would live in ~/.claude.json, so the
// final byte comparison shows that a refusal writes nothing there either.
void MCPServiceTest::projectWithoutRepositoryRefused()
{
    writeFile(m_home + "/.claude.json", R"({"mcpServers": {"a": {"command": "x"}}})");
    const QByteArray before = readBytes(m_home + "/.claude.json");
    for (MCPSource source : {MCPSource::project, MCPSource::projectLocal}) {
        const auto added = MCPService::addServer(server("a", "y", {}, std::nullopt, source), {});
        QVERIFY(!added);
        QCOMPARE(added.error().message, QString("No repository is open."));
        QVERIFY(!MCPService::updateServer("a", server("a", "y", {}, std::nullopt, source), {}));
        QVERIFY(!MCPService::deleteServer("a", source, {}));
    }
    QCOMPARE(readBytes(m_home + "/.claude.json"), before);
}

// A .mcp.json that links outside the repository is refused, and its target keeps its original
// "{}".
void MCPServiceTest::linkOutOfRepositoryRefused()
{
    writeFile(m_home + "/outside.json", "{}");
    QVERIFY(QFile::link(m_home + "/outside.json", m_repo + "/.mcp.json"));
    const auto added = MCPService::addServer(server("a", "npx"), m_repo);
    QVERIFY(!added);
    QVERIFY(added.error().message.contains("outside"));
    QCOMPARE(readBytes(m_home + "/outside.json"), QByteArray("{}"));
}

// A server defined in the repository's .claude/settings.local.json is not read by the agent.
// moveToAgent must remove it from that file, keep the file's other keys and leave an empty
// mcpServers object. It then stores the entry, including unknown keys such as "extra", under
// projects[m_repo] in ~/.claude.json.
void MCPServiceTest::moveToAgent()
{
    writeFile(
        m_repo + "/.claude/settings.local.json",
        R"({"permissions": {}, "mcpServers": {"m": {"command": "npx", "type": "stdio", "extra": [1]}}})");
    const QList<MCPServer> listed = MCPService::listServers(m_repo);
    QCOMPARE(listed.size(), 1);
    QVERIFY(!listed.first().readByAgent);
    QVERIFY(MCPService::moveToAgent(listed.first(), m_repo));
    QCOMPARE(parsed(m_repo + "/.claude/settings.local.json"),
             (QJsonObject{{"permissions", QJsonObject()}, {"mcpServers", QJsonObject()}}));
    QCOMPARE(parsed(m_home + "/.claude.json")
                 .value("projects")
                 .toObject()
                 .value(m_repo)
                 .toObject()
                 .value("mcpServers")
                 .toObject()
                 .value("m")
                 .toObject()
                 .value("extra"),
             QJsonValue(QJsonArray{1}));
    // After the move, the single listed entry is project-local and read by the agent.
    const QList<MCPServer> after = MCPService::listServers(m_repo);
    QCOMPARE(after.size(), 1);
    QVERIFY(after.first().readByAgent);
    QCOMPARE(after.first().source, MCPSource::projectLocal);
}

CORVANE_TEST_MAIN(MCPServiceTest)
#include "MCPServiceTest.moc"
