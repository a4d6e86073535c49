/*
 * Checks the per-launch settings JSON, which wires hook commands to agent events, and runs the two
 * node scripts the service writes. One reads a prompt and prints matching notes; the other appends
 * one tool-activity line to a coordination folder. settingsOf parses the combined settings,
 * commands takes the first hook command of each group for an event, runNode pipes input to a
 * script and collects its output and exit code, and writeNote creates parent folders before
 * writing. The whole class is skipped when node is not on the path.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/StateFile.h"
#include "Services/ContextHookService.h"
#include "Services/CoordinationServerService.h"
#include "Services/PermissionHookService.h"
#include "Services/Presence/ClaudePresenceIntegration.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
// One fixed agent identifier used in every settings build; the recorder rows show that identifiers
// are lower-cased in the log.
const QString kAgent = QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF");

QJsonObject settingsOf(const QStringList &tools, const QString &repo, const std::optional<QString> &theme)
{
    const auto text = ContextHookService::combinedSettingsJSON(kAgent, tools, repo, theme);
    // A build that returns nullopt becomes an empty object, so the checks then fail on missing
    // keys instead of crashing.
    return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
}

QStringList commands(const QJsonObject &hooks, const QString &event)
{
    QStringList out;
    for (const QJsonValue &group : hooks.value(event).toArray())
        out << group.toObject().value("hooks").toArray().first().toObject().value("command").toString();
    return out;
}

struct NodeRun
{
    QByteArray output;
    int exitCode = -1;
};

NodeRun runNode(const QString &script, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    // Closing the write channel gives the script end of input, and the wait is capped at 60
    // seconds, so a hanging script fails the test rather than blocking it.
    process.start("node", QStringList{script} + arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.readAllStandardOutput(), process.exitCode()};
}

void writeNote(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

// The per-launch settings against the event tables, and both node scripts run by node.
class ContextHookServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void settings_data();
    void settings();
    void commandsQuoteTheirWords();
    void contextHook_data();
    void contextHook();
    void contextHookReadsOnlyNotesInside();
    void scriptsAreWrittenOnlyWhenChanged();
    void recorder_data();
    void recorder();

private:
    // A single temporary repository shared by every settings row, so the coordination folder for
    // it persists between rows.
    QTemporaryDir m_repo;
};

void ContextHookServiceTest::initTestCase()
{
    if (QStandardPaths::findExecutable("node").isEmpty())
        QSKIP("the hook scripts run under node");
}

// Comparing the key lists checks which events appear, and the loop checks how many groups each one
// has. A PermissionRequest group appears per tool, and only when tools are given. A repository
// adds the recorder and presence groups, so PreToolUse grows from 1 to 3, and it brings in
// PostToolUse, SessionStart, Notification, Stop and SessionEnd. An invalid QVariant means no
// theme, while an empty string still writes a theme key.
void ContextHookServiceTest::settings_data()
{
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<bool>("withRepo");
    QTest::addColumn<QVariant>("theme"); // invalid: none
    // Event → number of groups, in the order the table lists them.
    QTest::addColumn<QVariantMap>("events");
    QTest::newRow("Bash, repository") << QStringList{"Bash"} << true << QVariant()
                                      << QVariantMap{{"UserPromptSubmit", 2}, {"PermissionRequest", 1},
                                                     {"PreToolUse", 3}, {"PostToolUse", 1}, {"SessionStart", 1},
                                                     {"Notification", 1}, {"Stop", 1}, {"SessionEnd", 1}};
    QTest::newRow("no tools") << QStringList{} << true << QVariant("light")
                              << QVariantMap{{"UserPromptSubmit", 2}, {"PreToolUse", 3}, {"PostToolUse", 1},
                                             {"SessionStart", 1}, {"Notification", 1}, {"Stop", 1},
                                             {"SessionEnd", 1}};
    QTest::newRow("no repository") << QStringList{"Bash", "Write", "Edit"} << false << QVariant("")
                                   << QVariantMap{{"UserPromptSubmit", 1}, {"PermissionRequest", 3},
                                                  {"PreToolUse", 1}};
}

void ContextHookServiceTest::settings()
{
    QFETCH(QStringList, tools);
    QFETCH(bool, withRepo);
    QFETCH(QVariant, theme);
    QFETCH(QVariantMap, events);
    const QString dataFolder = ContextHookService::scriptFolder();
    // Removing the recorder script first means its presence afterwards shows whether this build
    // wrote it, which happens only when there is a repository.
    QFile::remove(dataFolder + "/post-hook.mjs");
    const QString repo = withRepo ? m_repo.path() : QString();
    const QJsonObject settings =
        settingsOf(tools, repo, theme.isValid() ? std::optional<QString>(theme.toString()) : std::nullopt);
    QCOMPARE(settings.value("tui").toString(), "default");
    QCOMPARE(settings.contains("theme"), theme.isValid());
    QCOMPARE(settings.value("theme").toString(), theme.toString());
    const QJsonObject hooks = settings.value("hooks").toObject();
    QCOMPARE(hooks.keys(), QStringList(events.keys()));
    for (auto it = events.cbegin(); it != events.cend(); ++it)
        QCOMPARE(hooks.value(it.key()).toArray().size(), it.value().toInt());

    const QString observer = PermissionHookService::hookCommand(kAgent);
    // The first PreToolUse group is the permission observer, and it has no matcher, so it applies
    // to every tool.
    QCOMPARE(commands(hooks, "PreToolUse").first(), observer);
    QVERIFY(!hooks.value("PreToolUse").toArray().first().toObject().contains("matcher"));
    QCOMPARE(commands(hooks, "UserPromptSubmit").first(), "node \"" + dataFolder + "/context-hook.mjs\"");
    for (qsizetype i = 0; i < tools.size(); ++i)
        QCOMPARE(hooks.value("PermissionRequest").toArray().at(i).toObject().value("matcher").toString(), tools[i]);
    QCOMPARE(QFile::exists(dataFolder + "/post-hook.mjs"), withRepo);
    if (!withRepo)
        return;
    const QString coordination = CoordinationServerService::coordinationDirectory(repo);
    // The recorder command quotes the script, the agent id and the coordination folder, and it
    // adds start before a tool runs and end after.
    const QString recorder = "node \"" + dataFolder + "/post-hook.mjs\" \"" + kAgent + "\" \"" + coordination + "\"";
    QCOMPARE(commands(hooks, "PreToolUse").at(1), recorder + " start");
    QCOMPARE(commands(hooks, "PostToolUse"), QStringList{recorder + " end"});
    const QString presence = ClaudePresenceIntegration::hookCommand(kAgent, coordination);
    QCOMPARE(commands(hooks, "PreToolUse").at(2), presence);
    QCOMPARE(commands(hooks, "UserPromptSubmit").at(1), presence);
    QCOMPARE(commands(hooks, "SessionEnd"), QStringList{presence});
    QVERIFY(QFileInfo(coordination + "/presence").isDir());
    // Two builds write the context script alike.
    QFile first(dataFolder + "/context-hook.mjs");
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    settingsOf(tools, repo, std::nullopt);
    first.seek(0);
    QCOMPARE(first.readAll(), before);
}

void ContextHookServiceTest::commandsQuoteTheirWords()
{
    // A repository path is outside input: within double quotes it stays one literal word.
    QTemporaryDir dir;
    // The folder name holds double quotes, a command substitution, backticks and a backslash, all
    // of which the shell would act on outside double quotes.
    const QString odd = dir.filePath("a \"b\" $(touch pwned) `x` \\ c");
    QVERIFY(QDir().mkpath(odd));
    const QJsonObject hooks = settingsOf({}, odd, std::nullopt).value("hooks").toObject();
    const QString start = commands(hooks, "PreToolUse").at(1);
    QProcess shell;
    // Drops "node " and has bash print the rest one word per line. The result should be 4 words:
    // script path, agent id, coordination folder and "start". The third word must equal the folder
    // exactly, and no file named pwned may have been created, showing that nothing in the name was
    // run.
    shell.start("bash", {"-c", "printf '%s\\n' " + start.mid(QStringLiteral("node ").size())});
    QVERIFY(shell.waitForFinished(60000));
    const QStringList words = QString::fromUtf8(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(words.size(), 4);
    QCOMPARE(words.at(2), CoordinationServerService::coordinationDirectory(odd));
    QVERIFY(!QFile::exists("pwned"));
}

// Expected notes are compared by their "## " headings in order; notes from the rules and patterns
// folders carry a bracketed tag, and notes from docs carry none. The malformed-input row ignores
// its prompt; its input is replaced below.
void ContextHookServiceTest::contextHook_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QStringList>("notes"); // names in the block, in order; empty: nothing printed
    QTest::newRow("stop words only") << "the is and was fran jag to" << QStringList{};
    QTest::newRow("best three by score")
        << "deploy release pipeline staging rollback" << QStringList{"pipeline-staging [rule]", "deploy-release",
                                                                     "rollback-plan [pattern]"};
    QTest::newRow("exactly fifteen percent is out") << "kilo lima mike" << QStringList{};
    QTest::newRow("not json") << "" << QStringList{};
}

void ContextHookServiceTest::contextHook()
{
    QFETCH(QString, prompt);
    QFETCH(QStringList, notes);
    QTemporaryDir repo;
    const QString claude = repo.filePath(".claude");
    writeNote(claude + "/docs/deploy-release.md", "deploy release steps");
    writeNote(claude + "/rules/pipeline-staging.md", "pipeline staging gates rollback");
    writeNote(claude + "/patterns/nested/rollback-plan.md", "rollback plan deploy notes here");
    writeNote(claude + "/docs/weak.md", "deploy one two three four five six seven eight nine ten");
    // 3 of its 20 words are in the prompt "kilo lima mike": not above the threshold.
    QByteArray fifteen = "kilo lima mike";
    for (int i = 1; i <= 16; ++i)
        fifteen += " filler" + QByteArray::number(i);
    writeNote(claude + "/rules/fifteen.md", fifteen);
    // Only .md files count, so this note matches the prompt but is never shown.
    writeNote(claude + "/docs/ignored.txt", "deploy release");
    const QString script = *ContextHookService::hookScriptURL();
    // The "not json" row sends broken JSON and still expects exit 0 with nothing printed.
    const QByteArray input = QTest::currentDataTag() == QByteArray("not json")
                                 ? QByteArray("{ nope")
                                 : QJsonDocument(QJsonObject{{"prompt", prompt}, {"cwd", repo.path()}}).toJson();
    const NodeRun run = runNode(script, {}, input);
    QCOMPARE(run.exitCode, 0);
    if (notes.isEmpty()) {
        QCOMPARE(run.output, QByteArray());
        return;
    }
    // The output has no trailing line feed. It is a JSON object naming UserPromptSubmit, whose
    // context block starts with a header line, lists each note under a "## name" heading and ends
    // with a footer line.
    QVERIFY(!run.output.endsWith('\n'));
    const QJsonObject out = QJsonDocument::fromJson(run.output).object().value("hookSpecificOutput").toObject();
    QCOMPARE(out.value("hookEventName").toString(), "UserPromptSubmit");
    const QString block = out.value("additionalContext").toString();
    QVERIFY(block.startsWith("=== Knowledge Base Context ===\n## "));
    QVERIFY(block.endsWith("\n=== End Knowledge Base ==="));
    QStringList shown;
    for (const QString &line : block.split('\n')) {
        if (line.startsWith("## "))
            shown << line.mid(3);
    }
    QCOMPARE(shown, notes);
}

// The notes folder holds a link to a file outside the repository, a link to /dev/zero, a relative
// link to a note elsewhere inside the repository, a FIFO and a link to an outside folder. Only the
// inside link and the 8 MiB note (8 << 20 bytes) may appear, each under its name in the notes
// folder.
void ContextHookServiceTest::contextHookReadsOnlyNotesInside()
{
    // Before: the linked secret reached the agent's context, /dev/zero ran out of memory, the FIFO
    // blocked every prompt.
    QTemporaryDir dir;
    const QString repo = dir.filePath("repo");
    const QString docs = repo + "/.claude/docs";
    writeNote(dir.filePath("credentials"), "deploy release SECRET_TOKEN");
    writeNote(repo + "/notes/shared.md", "deploy release shared steps");
    writeNote(docs + "/huge.md", "deploy release big " + QByteArray(8 << 20, 'x'));
    QVERIFY(QFile::link(dir.filePath("credentials"), docs + "/creds.md"));
    QVERIFY(QFile::link("/dev/zero", docs + "/zero.md"));
    QVERIFY(QFile::link("../../notes/shared.md", docs + "/shared.md"));
    QCOMPARE(::mkfifo(QFile::encodeName(docs + "/pipe.md").constData(), 0600), 0);
    QVERIFY(QFile::link(dir.path(), docs + "/outside")); // a folder link is not followed
    const QByteArray input =
        QJsonDocument(QJsonObject{{"prompt", "deploy release secret token zero pipe"}, {"cwd", repo}}).toJson();
    const NodeRun run = runNode(*ContextHookService::hookScriptURL(), {}, input);
    QCOMPARE(run.exitCode, 0);
    const QString block = QJsonDocument::fromJson(run.output)
                              .object()
                              .value("hookSpecificOutput")
                              .toObject()
                              .value("additionalContext")
                              .toString();
    QVERIFY2(block.contains("## shared\ndeploy release shared steps"), qPrintable(block));
    QVERIFY(block.contains("## huge\ndeploy release big xxx"));
    QVERIFY(!block.contains("SECRET_TOKEN"));
    QVERIFY(!block.contains("## creds") && !block.contains("## zero") && !block.contains("## pipe"));
}

void ContextHookServiceTest::scriptsAreWrittenOnlyWhenChanged()
{
    // Every pane start asks for the scripts; before, each ask rewrote and synced all of them.
    const auto inode = [](const QString &path) {
        // lstat reads the link itself rather than its target, and -1 marks a path that could not
        // be read.
        struct stat info = {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_ino) : qint64(-1);
    };
    const QString script = *ContextHookService::hookScriptURL();
    const qint64 first = inode(script);
    QCOMPARE(*ContextHookService::hookScriptURL(), script);
    // Asking again returns the same path and the same inode, so an unchanged script is left in
    // place.
    QCOMPARE(inode(script), first); // not replaced
    QFile file(script);
    QVERIFY(file.open(QIODevice::Append));
    file.write("// changed\n");
    file.close();
    QCOMPARE(*ContextHookService::hookScriptURL(), script);
    // After the file is changed, the next request gives it a new inode, which shows it was
    // replaced by a fresh file and not edited in place.
    QVERIFY(inode(script) != first); // put back as it should be
    QVERIFY(!StateFile::read(script).data.endsWith("// changed\n"));
}

// Rows pin the recorder's rules. The agent id is lower-cased. The summary prefers a string
// command, then file_path, then path, and otherwise uses the input as compact JSON. Any phase word
// other than start counts as end, as does a missing phase. A missing tool name becomes "unknown".
// Commands are cut to 200 of their 250 characters, and a missing input object gives an empty
// summary. With no folder argument or unreadable input, nothing is written.
void ContextHookServiceTest::recorder_data()
{
    QTest::addColumn<QStringList>("arguments"); // the folder argument "DIR" is replaced
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected"); // agentId|tool|summary|phase; empty: no line
    const QString longCommand(250, 'c');
    QTest::newRow("start, command first")
        << QStringList{"ABC-D", "DIR", "start"}
        << QByteArray(R"({"tool_name":"Bash","tool_input":{"file_path":"/f","command":"make"}})") << "abc-d|Bash|make|start";
    QTest::newRow("end") << QStringList{"a", "DIR", "end"} << QByteArray(R"({"tool_name":"Read","tool_input":{"file_path":"/f"}})")
                         << "a|Read|/f|end";
    QTest::newRow("other word") << QStringList{"a", "DIR", "begin"}
                                << QByteArray(R"({"tool_name":"Grep","tool_input":{"command":5,"path":"src"}})")
                                << "a|Grep|src|end";
    QTest::newRow("no phase, no tool")
        << QStringList{"a", "DIR"} << QByteArray(R"({"tool_input":{"x":1}})") << R"(a|unknown|{"x":1}|end)";
    QTest::newRow("long command cut")
        << QStringList{"a", "DIR", "start"}
        << QJsonDocument(QJsonObject{{"tool_name", "Bash"}, {"tool_input", QJsonObject{{"command", longCommand}}}}).toJson()
        << "a|Bash|" + longCommand.left(200) + "|start";
    QTest::newRow("no input object") << QStringList{"a", "DIR", "start"} << QByteArray(R"({"tool_name":"X"})")
                                     << "a|X||start";
    QTest::newRow("no folder") << QStringList{"a"} << QByteArray(R"({"tool_name":"Bash"})") << "";
    QTest::newRow("not json") << QStringList{"a", "DIR", "start"} << QByteArray("nope") << "";
}

void ContextHookServiceTest::recorder()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString folder = dir.filePath("coordination/abc");
    // The placeholder is replaced only now, because the folder lives in a temporary directory made
    // for this row.
    arguments.replaceInStrings("DIR", folder);
    const auto script = ContextHookService::postHookScriptURL();
    QVERIFY(script);
    const NodeRun run = runNode(*script, arguments, input);
    QCOMPARE(run.exitCode, 0);
    // In every row the recorder exits 0 and prints nothing, including when it writes no line.
    QCOMPARE(run.output, QByteArray());
    QFile log(folder + "/tool-activity.jsonl");
    if (expected.isEmpty()) {
        QVERIFY(!log.exists());
        return;
    }
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray line = log.readAll();
    QVERIFY(line.endsWith('\n'));
    // Exactly one line, ending in a line feed, for a single run.
    QCOMPARE(line.count('\n'), 1);
    const QJsonObject record = QJsonDocument::fromJson(line).object();
    QCOMPARE(QStringList({record.value("agentId").toString(), record.value("tool").toString(),
                          record.value("summary").toString(), record.value("phase").toString()})
                 .join('|'),
             expected);
    // The timestamp has whole seconds and ends in Z.
    QVERIFY(QDateTime::fromString(record.value("ts").toString(), "yyyy-MM-ddTHH:mm:ssZ").isValid());
    // Checks key order in the raw text: agentId before tool, and ts before phase.
    QVERIFY(line.indexOf("\"agentId\"") < line.indexOf("\"tool\"") && line.indexOf("\"ts\"") < line.indexOf("\"phase\""));
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(log.fileName()).constData(), &info), 0);
    // The log file is readable and writable by its owner only.
    QCOMPARE(info.st_mode & 0777, 0600u);
    // Its folders are private too (before: the umask's 0755).
    for (const QString &made : {folder, QFileInfo(folder).path()}) {
        QCOMPARE(::stat(QFile::encodeName(made).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
    }
}

CORVANE_TEST_MAIN(ContextHookServiceTest)
#include "ContextHookServiceTest.moc"
