/*
 * Tests MCPService's plugin catalogue, its install counts and its install and remove commands.
 * initTestCase points SHELL at a script whose only output is an empty tools folder wrapped in
 * markers, so the only tool the service can find is the stub that each init() writes into the
 * home's .local/bin. That stub logs its arguments to a file and behaves as the stub-mode file
 * tells it. The catalogue and count tests write JSON files into the home's plugin folder and
 * compare what the loaders make of them. The command tests run installPlugin or uninstallPlugin
 * through await() and check the result, the arguments the stub saw, and that refused names start
 * nothing.
 */
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTest>

#include "Services/ClaudeCodeService.h"
#include "Services/MCPService.h"
#include "support/FileFixtures.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// The agent's tool as a stub: it records its arguments, one a line, then acts as $HOME/stub-mode says.
// Its PATH holds only the test's tool folders, so it names the system tools it needs by path.
const QByteArray kStub = R"(#!/bin/sh
printf '%s\n' "$@" > "$HOME/claude-args"
mode=$(/bin/cat "$HOME/stub-mode" 2>/dev/null)
case "$mode" in
fail2) printf 'msg\n' >&2; exit 2 ;;
both) printf '  err text \n' >&2; printf 'out text\n'; exit 1 ;;
silent1) exit 1 ;;
nonutf8) printf '\377\376\n' >&2; exit 1 ;;
hang) /bin/sleep 300 & echo $! > "$HOME/stub-child"; wait ;;
esac
exit 0
)";

// Returns a future's result and waits up to a minute for the watcher's finished signal when the
// future is not done yet; the spy is connected before the future is set, so a finish in between is
// not missed.
MCPService::PluginActionResult await(QFuture<MCPService::PluginActionResult> future)
{
    QFutureWatcher<MCPService::PluginActionResult> watcher;
    QSignalSpy done(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(future);
    if (!future.isFinished())
        done.wait(60000);
    return future.result();
}

} // namespace

class MCPServicePluginsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void catalogue_data();
    void catalogue();
    void installCounts_data();
    void installCounts();
    void formattedInstalls_data();
    void formattedInstalls();
    void categoryIcon();
    void commands_data();
    void commands();
    void hangingToolIsKilledWithItsGroup();
    void noTool();
    void refusedNamesStartNothing_data();
    void refusedNamesStartNothing();

private:
    QTemporaryDir m_dir;
    // Created in initTestCase with the home's .local/bin as its folder list, and released in
    // cleanupTestCase.
    std::unique_ptr<ToolFolders> m_folders;
    QString m_plugins;
    // Path of the stub written by init(); noTool deletes it.
    QString m_stub;
};

void MCPServicePluginsTest::initTestCase()
{
    // Only the stub in the home's tool folder can be found, never a tool installed on this machine.
    const QString emptyTools = m_dir.filePath("tools");
    QDir().mkpath(emptyTools);
    const QString shell = writeScript(m_dir.filePath("shell"),
                                      "#!/bin/sh\nprintf '__CVPATH__" + emptyTools.toUtf8() + "__CVEND__'\n");
    qputenv("SHELL", QFile::encodeName(shell));
    m_folders = std::make_unique<ToolFolders>(QStringList{QDir::homePath() + "/.local/bin"});
    m_plugins = QDir::homePath() + "/.claude/plugins/";
}

void MCPServicePluginsTest::init()
{
    // Each test starts with no plugin files, no argument log and no mode file, so the stub's mode
    // is empty and it exits 0.
    QDir(QDir::homePath() + "/.claude").removeRecursively();
    QFile::remove(QDir::homePath() + "/claude-args");
    QFile::remove(QDir::homePath() + "/stub-mode");
    m_stub = writeScript(QDir::homePath() + "/.local/bin/claude", kStub);
    // Drops cached tool paths so the service finds the freshly written stub, or notices that it is
    // missing.
    ClaudeCodeService::invalidatePathCaches();
    // Restores the long timeout that the hang test shortens.
    MCPService::setPluginTimeout(std::chrono::minutes(5));
}

void MCPServicePluginsTest::cleanupTestCase()
{
    m_folders.reset();
}

void MCPServicePluginsTest::catalogue_data()
{
    QTest::addColumn<QByteArray>("catalogue");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("missing") << QByteArray("<none>") << QStringList();
    QTest::newRow("array top") << QByteArray("[]") << QStringList();
    QTest::newRow("plugins not all objects")
        << QByteArray(R"({"plugins": [{"name": "a"}, 3]})") << QStringList();
    // Entries without a string name are skipped, and a single non-object entry empties the whole
    // list; higher install counts come first (c and b at 50 ahead of a at 0), only counts under
    // the official market key apply, so a's 999 under another market does not count, and a@x does
    // not mark a as installed. Missing categories become other, and category case is kept.
    QTest::newRow("order, defaults, skipped names")
        << QByteArray(R"({"plugins": [{"name": "a"}, {"description": "no name"}, {"name": 5},
                         {"name": "c", "category": "Security", "description": "C", "homepage": "h"},
                         {"name": "b", "category": "security"}]})")
        << QStringList{"c|C|Security|h|50|0", "b||security||50|1", "a||other||0|0"};
}

void MCPServicePluginsTest::catalogue()
{
    QFETCH(QByteArray, catalogue);
    QFETCH(QStringList, rows);
    writeFile(m_plugins + "install-counts-cache.json",
              R"([{"plugin": "b@claude-plugins-official", "unique_installs": 50},
                  {"plugin": "c@claude-plugins-official", "unique_installs": 50},
                  {"plugin": "a@other-market", "unique_installs": 999}])");
    writeFile(m_plugins + "installed_plugins.json",
              R"({"plugins": {"b@claude-plugins-official": [], "a@x": []}})");
    if (catalogue != "<none>")
        writeFile(MCPService::marketplacePath(), catalogue);
    QStringList got;
    for (const MarketplacePlugin &p : MCPService::loadMarketplace()) {
        got << QStringList{p.name,
                           p.description,
                           p.category,
                           p.homepage,
                           QString::number(p.installs),
                           QString::number(p.isInstalled)}
                   .join("|");
    }
    QCOMPARE(got, rows);
}

void MCPServicePluginsTest::installCounts_data()
{
    QTest::addColumn<QByteArray>("cache");
    QTest::addColumn<QString>("counts");
    // Anything but a top-level array of objects gives no counts; inside an array, string and
    // fractional counts are skipped and a later entry for the same plugin replaces an earlier one,
    // so b ends at 7.
    QTest::newRow("object top") << QByteArray(R"({"plugin": "a", "unique_installs": 1})") << "";
    QTest::newRow("one non-object") << QByteArray(R"([{"plugin": "a", "unique_installs": 1}, 2])") << "";
    QTest::newRow("string count skipped, later wins")
        << QByteArray(R"([{"plugin": "a", "unique_installs": "9"}, {"plugin": "b", "unique_installs": 1},
                          {"plugin": "b", "unique_installs": 7}, {"plugin": "c", "unique_installs": 1.5}])")
        << "b=7";
}

void MCPServicePluginsTest::installCounts()
{
    QFETCH(QByteArray, cache);
    QFETCH(QString, counts);
    writeFile(MCPService::installCountsPath(), cache);
    const QHash<QString, qint64> loaded = MCPService::loadInstallCounts();
    QStringList got;
    for (auto it = loaded.begin(); it != loaded.end(); ++it)
        got << it.key() + "=" + QString::number(*it);
    // Hash order is unspecified, so the entries are sorted before comparing.
    got.sort();
    QCOMPARE(got.join(","), counts);
}

void MCPServicePluginsTest::formattedInstalls_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    // Below 1000 the number prints as it is, negatives included; from 1000 it is shown in K or M
    // with one decimal, so 12345 gives 12.3K and 999999 gives 1000.0K, since only 1000000 switches
    // to M.
    QTest::newRow("negative") << qint64(-5) << "-5";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1.0K";
    QTest::newRow("12345") << qint64(12345) << "12.3K";
    QTest::newRow("999999") << qint64(999999) << "1000.0K";
    QTest::newRow("1000000") << qint64(1000000) << "1.0M";
    QTest::newRow("2500000") << qint64(2500000) << "2.5M";
}

void MCPServicePluginsTest::formattedInstalls()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(MarketplacePlugin::formatInstalls(count), text);
}

void MCPServicePluginsTest::categoryIcon()
{
    MarketplacePlugin plugin;
    // Category matching is case-sensitive: only lowercase security gets its own icon, while an
    // empty category or Security falls back to the default.
    QCOMPARE(plugin.categoryIcon(), QString("puzzlepiece.extension"));
    plugin.category = "security";
    QCOMPARE(plugin.categoryIcon(), QString("lock.shield"));
    plugin.category = "Security";
    QCOMPARE(plugin.categoryIcon(), QString("puzzlepiece.extension"));
}

void MCPServicePluginsTest::commands_data()
{
    QTest::addColumn<bool>("install");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::newRow("install, exit 0") << true << "" << true << "";
    QTest::newRow("remove, exit 0") << false << "" << true << "";
    QTest::newRow("status 2 with a message") << true << "fail2" << false << "msg";
    // Trimmed stderr comes first, then stdout, joined by a newline.
    QTest::newRow("both streams") << true << "both" << false << "err text\nout text";
    // When there is no output, or stderr is not valid UTF-8, the message names the full command
    // and its exit status.
    QTest::newRow("silent status 1")
        << true << "silent1" << false
        << "claude plugin install p@claude-plugins-official exited with status 1.";
    QTest::newRow("not UTF-8 on stderr")
        << false << "nonutf8" << false
        << "claude plugin remove p@claude-plugins-official exited with status 1.";
}

void MCPServicePluginsTest::commands()
{
    QFETCH(bool, install);
    QFETCH(QString, mode);
    QFETCH(bool, success);
    QFETCH(QString, message);
    // An empty mode makes the stub exit 0.
    writeFile(QDir::homePath() + "/stub-mode", mode.toUtf8());
    const auto result = await(install ? MCPService::installPlugin("p") : MCPService::uninstallPlugin("p"));
    QCOMPARE(result.success, success);
    QCOMPARE(result.errorMessage.value_or(QString()), message);
    // The stub saw exactly three arguments: plugin, the verb, and the name with the market suffix
    // added.
    QCOMPARE(readBytes(QDir::homePath() + "/claude-args"),
             QByteArray("plugin\n") + (install ? "install" : "remove") + "\np@claude-plugins-official\n");
}

void MCPServicePluginsTest::hangingToolIsKilledWithItsGroup()
{
    writeFile(QDir::homePath() + "/stub-mode", "hang");
    // 1.5 seconds, far below the stub's 300-second sleep.
    MCPService::setPluginTimeout(std::chrono::milliseconds(1500));
    const auto result = await(MCPService::installPlugin("p"));
    QVERIFY(!result.success);
    QCOMPARE(*result.errorMessage, QString("claude plugin install p@claude-plugins-official timed out."));
    // The stub wrote its background sleep's process id; that child has to be gone too, not just
    // the stub itself.
    const qint64 child = readBytes(QDir::homePath() + "/stub-child").trimmed().toLongLong();
    QVERIFY(child > 0);
    QTRY_VERIFY_WITH_TIMEOUT(processIsGone(child), 20000);
}

void MCPServicePluginsTest::noTool()
{
    // With the stub removed and the caches dropped no tool can be found, so nothing runs and no
    // argument log appears.
    QFile::remove(m_stub);
    ClaudeCodeService::invalidatePathCaches();
    const auto result = await(MCPService::installPlugin("p"));
    QVERIFY(!result.success);
    QCOMPARE(*result.errorMessage, MCPService::notFoundMessage());
    QVERIFY(result.errorMessage->startsWith("Claude CLI not found. Install it from https://"));
    QVERIFY(!QFile::exists(QDir::homePath() + "/claude-args"));
}

void MCPServicePluginsTest::refusedNamesStartNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    // Names that are empty, start with a dash, contain @, or contain whitespace or a control
    // character are refused; both commands then fail with the same message and never start the
    // tool.
    QTest::newRow("leading dash") << "-rf";
    QTest::newRow("at sign") << "a@evil-market";
    QTest::newRow("space") << "a b";
    QTest::newRow("tab") << "a\tb";
    QTest::newRow("control") << QString("a") + QChar(0x07);
    QTest::newRow("line break") << "a\nb";
}

void MCPServicePluginsTest::refusedNamesStartNothing()
{
    QFETCH(QString, name);
    QVERIFY(!MCPService::isValidPluginName(name));
    for (const auto &future : {MCPService::installPlugin(name), MCPService::uninstallPlugin(name)}) {
        const auto result = await(future);
        QVERIFY(!result.success);
        QCOMPARE(*result.errorMessage, QString("Invalid plug-in name."));
    }
    QVERIFY(!QFile::exists(QDir::homePath() + "/claude-args"));
    // Letters, digits, dashes, dots and underscores are accepted.
    QVERIFY(MCPService::isValidPluginName("code-review.v2_x"));
}

CORVANE_TEST_MAIN(MCPServicePluginsTest)
#include "MCPServicePluginsTest.moc"
