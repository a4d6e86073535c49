/*
 * Tests the presence integrations that install hooks for Claude, Codex, Copilot, Gemini and
 * OpenCode, and the scripts those hooks run, by driving the generated scripts with Node and
 * reading the JSON lines they write. Each test gets a fresh HOME with a space in its path under
 * one shared temporary root, so installs go into throwaway settings files. Script tests pass hook
 * payloads on standard input or arguments and compare the written lines without their timestamps.
 * Merge tests check that user settings, symlinks and file modes survive, that installs are
 * idempotent, and that a file that can't be read is never replaced. Other tests cover the Codex
 * feature switch timeout, file privacy, and the registry lookup.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "Services/ClaudeCodeService.h"
#include "Services/Presence/ClaudePresenceIntegration.h"
#include "Services/Presence/CodexPresenceIntegration.h"
#include "Services/Presence/CopilotPresenceIntegration.h"
#include "Services/Presence/GeminiPresenceIntegration.h"
#include "Services/Presence/OpenCodePresenceIntegration.h"
#include "Services/Presence/PresenceEventCodec.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Returns an empty array when the file can't be opened, so a missing file reads the same as an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders first and truncates, so a test can replace any settings file
    // whatever came before.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // QVERIFY in a void helper only returns from the helper; the calling test goes on running.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// The lines of a presence file, each without its "ts" (checked to decode instead).
QStringList linesWithoutTime(const QString &path)
{
    // QJsonObject keeps its keys sorted, so the compact text is in alphabetical key order, which
    // is why every expected line in the tables is written that way.
    QStringList lines;
    for (const QByteArray &line : readAll(path).split('\n')) {
        if (line.isEmpty())
            continue;
        if (!PresenceEventCodec::decode(line))
            return {"undecodable: " + QString::fromUtf8(line)};
        QJsonObject object = QJsonDocument::fromJson(line).object();
        object.remove("ts");
        lines.append(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }
    return lines;
}

struct Run
{
    // Stays -1 when the process didn't start, didn't finish in time, or crashed.
    int exitCode = -1;
    // Measured from before start, so it includes Node's start-up time.
    qint64 elapsedMs = 0;
};

Run runNode(const QStringList &arguments, const QByteArray &input, const QProcessEnvironment &environment = {},
            bool closeInput = true)
{
    QProcess process;
    // An empty environment means the child inherits the test process's own environment.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start("node", arguments);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    // Leaving input open lets a test check how a script behaves when its standard input never
    // ends.
    if (closeInput)
        process.closeWriteChannel();
    process.waitForFinished(30000);
    // A crash or timeout is reported as -1 instead of the exit code Qt keeps for a process that
    // didn't exit normally.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, timer.elapsed()};
}

} // namespace

class PresenceIntegrationsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void defaultAgentScript_data();
    void defaultAgentScript();
    void defaultAgentScriptNeverFails();
    void writers_data();
    void writers();
    void merge_data();
    void merge();
    void mergeKeepsLinksAndModes();
    void codexCompletesAMissingEvent();
    void codexFeatureSwitch_data();
    void codexFeatureSwitch();
    void copilotFileIsByteStable();
    void openCodeMarkerAndRefresh();
    void openCodePluginFedFakeEvents();
    void installedCommandsRunFromAHomeWithASpace();
    void generatedFilesArePrivate();
    void registryAndEnvironment();

private:
    // The per-test home folder that HOME points to, whose name ends in " home" so it contains a
    // space.
    QString m_home;
    // The presence folder for the current test; it isn't created here, so tests can check whether
    // a script created it.
    QString m_presence;
    // One temporary root for the whole run; each test and data row gets its own subfolders under
    // it.
    QTemporaryDir m_root;
};

void PresenceIntegrationsTest::initTestCase()
{
    // Every script test runs the generated files with Node, so Node must be found on PATH.
    QVERIFY(!QStandardPaths::findExecutable("node").isEmpty());
}

void PresenceIntegrationsTest::init()
{
    // A fresh home for every test, with a space in its name.
    const QString name = QString::fromLatin1(QTest::currentTestFunction()) + "-" +
                         QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    m_home = m_root.path() + "/" + name + " home";
    QVERIFY(QDir().mkpath(m_home));
    // Integrations that resolve paths from HOME then write into this test's folder and not the
    // real home.
    qputenv("HOME", QFile::encodeName(m_home));
    m_presence = m_root.path() + "/" + name + "/presence";
}

void PresenceIntegrationsTest::defaultAgentScript_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("expected"); // the line without "agentId" and "ts", or empty: none
    // Leaving plan mode is reported as a Notification carrying the tool name, not as a tool use.
    QTest::newRow("plan approval") << QByteArray(R"({"hook_event_name":"PreToolUse","tool_name":"ExitPlanMode","cwd":"/r"})")
                                   << R"({"cwd":"/r","signal":"Notification","tool":"ExitPlanMode"})";
    QTest::newRow("idle prompt") << QByteArray(R"({"hook_event_name":"Notification","notification_type":"idle_prompt","message":"Hi"})")
                                 << R"({"idleNudge":true,"signal":"Notification","title":"Hi"})";
    // A permission prompt is not an idle nudge even though its message uses the idle wording.
    QTest::newRow("permission prompt wording")
        << QByteArray(R"({"hook_event_name":"Notification","notification_type":"permission_prompt","message":"Waiting for your input"})")
        << R"({"signal":"Notification","title":"Waiting for your input"})";
    // Without a notification type, the idle wording is matched regardless of letter case and sets
    // idleNudge.
    QTest::newRow("untyped idle wording") << QByteArray(R"({"hook_event_name":"Notification","message":"Claude is WAITING for your Input"})")
                                          << R"({"idleNudge":true,"signal":"Notification","title":"Claude is WAITING for your Input"})";
    QTest::newRow("other notification") << QByteArray(R"({"hook_event_name":"Notification","message":"Auth done"})") << "";
    // Trailing markup and spaces after the question mark still count as a question ending.
    QTest::newRow("stop with question") << QByteArray(R"({"hook_event_name":"Stop","last_assistant_message":"Shall I? ** "})")
                                        << R"({"q":true,"signal":"Stop"})";
    QTest::newRow("stop full-width question")
        << QByteArray("{\"hook_event_name\":\"Stop\",\"last_assistant_message\":\"\xe5\xa5\xbd\xef\xbc\x9f`)\"}")
        << R"({"q":true,"signal":"Stop"})";
    QTest::newRow("stop with a full stop") << QByteArray(R"({"hook_event_name":"Stop","last_assistant_message":"Done."})")
                                           << R"({"q":false,"signal":"Stop"})";
    QTest::newRow("stop without message") << QByteArray(R"({"hook_event_name":"Stop"})") << R"({"q":false,"signal":"Stop"})";
    // A 1000-character command is cut to 600 characters and written under "cmd".
    QTest::newRow("long command") << QByteArray(R"({"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":")" +
                                                QByteArray(1000, 'x') + R"("}})")
                                  << QString(R"({"cmd":"%1","signal":"ToolUse","tool":"Bash"})").arg(QString(600, 'x'));
    QTest::newRow("session end") << QByteArray(R"({"hook_event_name":"SessionEnd","cwd":"/r"})") << R"({"cwd":"/r","signal":"SessionEnd"})";
    QTest::newRow("empty input") << QByteArray() << "";
    QTest::newRow("invalid json") << QByteArray("{nope") << "";
    // An unhandled event name writes nothing, even one that matches a built-in JavaScript property
    // name.
    QTest::newRow("unknown event") << QByteArray(R"({"hook_event_name":"constructor"})") << "";
}

void PresenceIntegrationsTest::defaultAgentScript()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, expected);
    ClaudePresenceIntegration integration;
    // With an empty agent id, installHooks writes the hook script; its coordination folder is the
    // parent of m_presence, which makes the presence folder that parent plus "/presence".
    QVERIFY(integration.installHooks({}, QFileInfo(m_presence).path()));
    const QString id = "ABCD-EF";
    // The script takes the agent id and presence folder as arguments and the hook payload on
    // standard input.
    const Run run = runNode({ClaudePresenceIntegration::presenceHookScriptURL(), id, m_presence}, payload);
    QCOMPARE(run.exitCode, 0);
    // The file name uses the lower-cased id, so "ABCD-EF" writes abcd-ef.jsonl.
    QStringList lines = linesWithoutTime(m_presence + "/abcd-ef.jsonl");
    if (expected.isEmpty()) {
        QCOMPARE(lines, QStringList());
        return;
    }
    QCOMPARE(lines.size(), 1);
    QJsonObject object = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    QCOMPARE(object.take("agentId").toString(), "abcd-ef"); // lower-cased
    QCOMPARE(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)), expected);
}

void PresenceIntegrationsTest::defaultAgentScriptNeverFails()
{
    ClaudePresenceIntegration integration;
    QVERIFY(integration.installHooks({}, QFileInfo(m_presence).path()));
    const QString script = ClaudePresenceIntegration::presenceHookScriptURL();
    // A folder that cannot be made: under a plain file.
    writeFile(m_root.path() + "/plain", "x");
    // The presence folder would sit under a plain file and can't be made, yet the hook must still
    // exit 0.
    QCOMPARE(runNode({script, "a", m_root.path() + "/plain/presence"}, R"({"hook_event_name":"Stop"})").exitCode, 0);
    QCOMPARE(runNode({script}, R"({"hook_event_name":"Stop"})").exitCode, 0); // no arguments
    // Standard input left open: the safety timer ends it after 5 s, writing nothing.
    const Run open = runNode({script, "a", m_presence}, R"({"hook_event_name":"Stop"})", {}, false);
    QCOMPARE(open.exitCode, 0);
    // 4500 ms leaves slack below the 5 s timer for timing differences.
    QVERIFY(open.elapsedMs >= 4500);
    QVERIFY(!QFile::exists(m_presence + "/a.jsonl"));
}

void PresenceIntegrationsTest::writers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("argument");
    // "-" means the agent id and presence folder variables are not set at all.
    QTest::addColumn<QString>("signal"); // empty: nothing written
    QTest::newRow("codex permission") << "codex" << "PermissionRequest" << "Notification";
    QTest::newRow("codex tool") << "codex" << "PostToolUse" << "ToolUse";
    QTest::newRow("codex unknown") << "codex" << "Notification" << "";
    QTest::newRow("copilot notification") << "copilot" << "Notification" << "Notification";
    QTest::newRow("copilot unknown") << "copilot" << "PermissionRequest" << "";
    QTest::newRow("gemini before agent") << "gemini" << "UserPromptSubmit" << "UserPromptSubmit";
    QTest::newRow("gemini stop") << "gemini" << "Stop" << "Stop";
    QTest::newRow("gemini tool") << "gemini" << "ToolUse" << "";
    QTest::newRow("missing variables") << "codex" << "Stop" << "-";
}

void PresenceIntegrationsTest::writers()
{
    QFETCH(QString, kind);
    QFETCH(QString, argument);
    QFETCH(QString, signal);
    QString script;
    if (kind == "codex")
        script = CodexPresenceIntegration::presenceScriptURL(), writeFile(script, CodexPresenceIntegration::scriptSource());
    else if (kind == "copilot")
        script = CopilotPresenceIntegration::presenceScriptURL(), writeFile(script, CopilotPresenceIntegration::scriptSource());
    else
        script = GeminiPresenceIntegration::presenceScriptURL(), writeFile(script, GeminiPresenceIntegration::scriptSource());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (signal != "-") {
        // The mixed-case id checks that the file name and agentId are lower-cased to "upper-id".
        environment.insert("CORVANE_AGENT_ID", "UPPER-Id");
        environment.insert("CORVANE_PRESENCE_DIR", m_presence);
    }
    // Every case, including an unknown argument and missing variables, must exit 0.
    QCOMPARE(runNode({script, argument}, {}, environment).exitCode, 0);
    const QStringList lines = linesWithoutTime(m_presence + "/upper-id.jsonl");
    if (signal.isEmpty() || signal == "-")
        QCOMPARE(lines, QStringList());
    else
        QCOMPARE(lines, QStringList{QString(R"({"agentId":"upper-id","signal":"%1"})").arg(signal)});
}

void PresenceIntegrationsTest::merge_data()
{
    // "<missing>" is a sentinel for no file; an empty array means an empty file exists.
    QTest::addColumn<QByteArray>("before"); // "<missing>" for no file
    QTest::addColumn<bool>("merged");
    // OURS stands for any command naming codex-presence.mjs, so an old install path and the new
    // one both count as ours.
    QTest::addColumn<QString>("stopGroups"); // commands of the "Stop" groups, "|" between groups
    QTest::addColumn<QStringList>("keptKeys");
    const QByteArray ours = R"({"hooks":[{"type":"command","command":"node /old/codex-presence.mjs Stop"}]})";
    QTest::newRow("missing") << QByteArray("<missing>") << true << "OURS" << QStringList{"hooks"};
    QTest::newRow("empty file") << QByteArray() << true << "OURS" << QStringList{"hooks"};
    QTest::newRow("empty object") << QByteArray("{}") << true << "OURS" << QStringList{"hooks"};
    // A "hooks" value of the wrong type is replaced by an object while other top-level keys like
    // "model" are kept.
    QTest::newRow("hooks as an array") << QByteArray(R"({"hooks":[1,2],"model":"x"})") << true << "OURS"
                                       << QStringList{"hooks", "model"};
    QTest::newRow("user group first")
        << QByteArray(R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"say hi"}]}]},"x":1})") << true
        << "say hi|OURS" << QStringList{"hooks", "x"};
    // A group holding only our old hook is dropped, and the user's group stays ahead of the newly
    // added one.
    QTest::newRow("our old group replaced")
        << QByteArray(R"({"hooks":{"Stop":[)" + ours + R"(,{"hooks":[{"type":"command","command":"mine"}]}]}})") << true
        << "mine|OURS" << QStringList{"hooks"};
    // In a group mixing both, only our hook is removed and the user's hook and group stay.
    QTest::newRow("mixed group keeps the user's hook")
        << QByteArray(R"({"hooks":{"Stop":[{"matcher":"m","hooks":[{"type":"command","command":"node /old/codex-presence.mjs Stop"},{"type":"command","command":"mine"}]}]}})")
        << true << "mine|OURS" << QStringList{"hooks"};
    QTest::newRow("invalid json") << QByteArray("{not json") << false << "" << QStringList();
    QTest::newRow("not an object") << QByteArray("[1]") << false << "" << QStringList();
}

void PresenceIntegrationsTest::merge()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, merged);
    QFETCH(QString, stopGroups);
    QFETCH(QStringList, keptKeys);
    const QString file = m_home + "/.codex/hooks.json";
    if (before != "<missing>")
        writeFile(file, before);
    CodexPresenceIntegration codex(file);
    QCOMPARE(codex.mergeHooks(), merged);
    if (!merged) {
        // A refused merge must leave the file byte for byte and must not count as installed.
        QCOMPARE(readAll(file), before); // byte for byte
        QVERIFY(!codex.isGloballyInstalled());
        return;
    }
    // Merging again must not add a second group of ours; the group check below would show "OURS"
    // twice if it did.
    QVERIFY(codex.mergeHooks()); // twice is the same as once
    const QJsonObject root = readObject(file);
    QStringList keys = root.keys();
    QCOMPARE(keys, keptKeys);
    const QJsonObject hooks = root.value("hooks").toObject();
    // The Codex install adds at least five events under "hooks".
    QCOMPARE(hooks.size() >= 5, true);
    QStringList groups;
    for (const QJsonValue &group : hooks.value("Stop").toArray()) {
        QStringList commands;
        for (const QJsonValue &hook : group.toObject().value("hooks").toArray()) {
            const QString command = hook.toObject().value("command").toString();
            commands.append(command.contains("codex-presence.mjs") ? "OURS" : command);
        }
        groups.append(commands.join(','));
    }
    QCOMPARE(groups.join('|'), stopGroups);
    QVERIFY(codex.isGloballyInstalled());
}

void PresenceIntegrationsTest::mergeKeepsLinksAndModes()
{
    const QString target = m_home + "/dotfiles/settings.json";
    writeFile(target, R"({"theme":"dark"})");
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    QDir().mkpath(m_home + "/.gemini");
    // The settings path is a symlink into a dotfiles folder, and the target has mode 0640.
    QVERIFY(QFile::link(target, m_home + "/.gemini/settings.json"));
    GeminiPresenceIntegration gemini(m_home + "/.gemini/settings.json");
    QVERIFY(gemini.installGlobalHooks().result());
    // The merge writes through the link: the link stays a link, the target keeps its other keys
    // and its mode, and gains the three Gemini hook events.
    QVERIFY(QFileInfo(m_home + "/.gemini/settings.json").isSymLink());
    QCOMPARE(readObject(target).value("theme").toString(), "dark");
    QCOMPARE(readObject(target).value("hooks").toObject().keys(), (QStringList{"AfterAgent", "BeforeAgent", "SessionStart"}));
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0640u);
    // A file that exists but cannot be read is never replaced.
    const QString unreadable = m_home + "/.gemini/other.json";
    // A folder at the settings path makes opening fail, so mergeHooks must refuse and leave the
    // folder in place.
    QVERIFY(QDir().mkpath(unreadable)); // a folder where the file should be: opening fails
    GeminiPresenceIntegration broken(unreadable);
    QVERIFY(!broken.mergeHooks());
    QVERIFY(QFileInfo(unreadable).isDir());
}

void PresenceIntegrationsTest::codexCompletesAMissingEvent()
{
    const QString file = m_home + "/.codex/hooks.json";
    CodexPresenceIntegration codex(file);
    QVERIFY(codex.mergeHooks());
    QJsonObject root = readObject(file);
    QJsonObject hooks = root.value("hooks").toObject();
    hooks.remove("PermissionRequest");
    root.insert("hooks", hooks);
    writeFile(file, QJsonDocument(root).toJson());
    // With one event removed by hand, the file still counts as globally installed.
    QVERIFY(codex.isGloballyInstalled());
    // A launch's installHooks restores the missing PermissionRequest event.
    QVERIFY(codex.installHooks("a", m_root.path() + "/coord"));
    QVERIFY(readObject(file).value("hooks").toObject().contains("PermissionRequest"));
    // Without a global install the launch never touches the file.
    QFile::remove(file);
    QVERIFY(codex.installHooks("a", m_root.path() + "/coord"));
    QVERIFY(!QFile::exists(file));
}

void PresenceIntegrationsTest::codexFeatureSwitch_data()
{
    QTest::addColumn<QByteArray>("stub");
    QTest::addColumn<bool>("expected");
    // The stub exits 0 only for exactly "features enable hooks"; any other arguments exit 3 and
    // count as failure.
    QTest::newRow("exits 0") << QByteArray("[ \"$*\" = 'features enable hooks' ] && exit 0; exit 3") << true;
    QTest::newRow("exits 1") << QByteArray("exit 1") << false;
    // The hanging stub records its own pid, then exec keeps that pid for the sleep so the test can
    // check it gets killed.
    QTest::newRow("hangs") << QByteArray("echo $$ > \"$STUB_PID\"; exec sleep 60") << false;
}

void PresenceIntegrationsTest::codexFeatureSwitch()
{
    QFETCH(QByteArray, stub);
    QFETCH(bool, expected);
    const QString tools = m_root.path() + "/" + QTest::currentDataTag() + "-tools";
    test::writeScript(tools + "/codex", "#!/bin/sh\n" + stub + "\n");
    // A login shell that keeps the PATH it was given.
    const QString shell = test::writeScript(
        tools + "/login-sh", "#!/bin/sh\nwhile [ $# -gt 0 ]; do case \"$1\" in -*) shift;; *) break;; esac; done\nexec /bin/sh -c \"$1\"\n");
    qputenv("SHELL", QFile::encodeName(shell));
    const QString pidFile = tools + "/pid";
    qputenv("STUB_PID", QFile::encodeName(pidFile));
    test::ToolFolders folders({tools, QFileInfo(QStandardPaths::findExecutable("node")).path(), "/usr/bin", "/bin"});
    CodexPresenceIntegration codex(m_home + "/.codex/hooks.json");
    // 1500 ms is far below the hanging stub's 60 s sleep, so that case ends by timeout with false.
    codex.featureTimeoutMs = 1500;
    QElapsedTimer timer;
    timer.start();
    QFuture<bool> result = codex.installGlobalHooks();
    QVERIFY(timer.elapsed() < 1000); // the switch runs off the calling thread
    QCOMPARE(result.result(), expected);
    // The hooks file is merged whatever the switch's result, so the install counts as global even
    // when the switch fails.
    QVERIFY(codex.isGloballyInstalled());
    if (QFile::exists(pidFile)) {
        const qint64 pid = readAll(pidFile).trimmed().toLongLong();
        QTRY_VERIFY(test::processIsGone(pid)); // killed with its group
    }
    qunsetenv("SHELL");
}

void PresenceIntegrationsTest::copilotFileIsByteStable()
{
    CopilotPresenceIntegration copilot(m_home + "/.copilot/hooks");
    // A launch never creates the Copilot hook file; only installGlobalHooks does.
    QVERIFY(!copilot.isGloballyInstalled());
    QVERIFY(copilot.installHooks("a", m_root.path() + "/coord"));
    QVERIFY(!QFile::exists(copilot.hookFileURL())); // never created by a launch
    QVERIFY(copilot.installGlobalHooks().result());
    const QByteArray first = readAll(copilot.hookFileURL());
    QVERIFY(copilot.installGlobalHooks().result());
    QCOMPARE(readAll(copilot.hookFileURL()), first);
    const QDateTime written = QFileInfo(copilot.hookFileURL()).lastModified();
    QVERIFY(copilot.installHooks("a", m_root.path() + "/coord"));
    // An unchanged file isn't rewritten by a launch, which the unchanged modification time shows.
    QCOMPARE(QFileInfo(copilot.hookFileURL()).lastModified(), written);
    const QJsonObject root = readObject(copilot.hookFileURL());
    QCOMPARE(root.value("version").toInt(), 1);
    // The file has version 1 and five hook events.
    QCOMPARE(root.value("hooks").toObject().keys(),
             (QStringList{"agentStop", "permissionRequest", "postToolUse", "sessionStart", "userPromptSubmitted"}));
    QVERIFY(first.endsWith("\n"));
    // A user edit that keeps our script is replaced; one without it is left alone.
    writeFile(copilot.hookFileURL(), "{\"x\":\"copilot-presence.mjs\"}");
    QVERIFY(copilot.installHooks("a", m_root.path() + "/coord"));
    QCOMPARE(readAll(copilot.hookFileURL()), first);
    writeFile(copilot.hookFileURL(), "{}");
    QVERIFY(!copilot.isGloballyInstalled());
    QVERIFY(copilot.installHooks("a", m_root.path() + "/coord"));
    QCOMPARE(readAll(copilot.hookFileURL()), QByteArray("{}"));
}

void PresenceIntegrationsTest::openCodeMarkerAndRefresh()
{
    OpenCodePresenceIntegration opencode(m_home + "/.config/opencode/plugin");
    // The first line "// corvane-managed" marks a plug-in file as ours; a file without it is never
    // touched.
    QVERIFY(OpenCodePresenceIntegration::pluginSource().startsWith("// corvane-managed\n// Generated by Corvane Hub"));
    writeFile(opencode.pluginFileURL(), "// someone else's plug-in\n");
    QVERIFY(!opencode.isGloballyInstalled());
    QVERIFY(opencode.installHooks("a", m_root.path() + "/coord"));
    QCOMPARE(readAll(opencode.pluginFileURL()), QByteArray("// someone else's plug-in\n"));
    // A marked file with older content is refreshed to the current source on launch.
    writeFile(opencode.pluginFileURL(), "// corvane-managed\n// older\n");
    QVERIFY(opencode.installHooks("a", m_root.path() + "/coord"));
    QCOMPARE(readAll(opencode.pluginFileURL()), OpenCodePresenceIntegration::pluginSource());
    const QDateTime written = QFileInfo(opencode.pluginFileURL()).lastModified();
    QVERIFY(opencode.installHooks("a", m_root.path() + "/coord"));
    // A file already matching the source isn't rewritten, so its modification time stays.
    QCOMPARE(QFileInfo(opencode.pluginFileURL()).lastModified(), written);
}

void PresenceIntegrationsTest::openCodePluginFedFakeEvents()
{
    OpenCodePresenceIntegration opencode(m_home + "/.config/opencode/plugin");
    QVERIFY(opencode.installGlobalHooks().result());
    const QString driver = m_root.path() + "/driver.mjs";
    // The driver imports the plug-in from the path given, builds its hooks with an empty context,
    // feeds four session events, then one chat message.
    writeFile(driver, "const { CorvanePresence } = await import(process.argv[2]);\n"
                      "const hooks = await CorvanePresence({});\n"
                      "for (const type of ['permission.asked', 'permission.replied', 'file.edited', 'session.idle'])\n"
                      "  await hooks.event({ event: { type, properties: {} } });\n"
                      "await hooks['chat.message']({}, {});\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QCOMPARE(runNode({driver, opencode.pluginFileURL()}, {}, environment).exitCode, 0);
    // Without the id and folder variables the plug-in writes nothing, not even the presence
    // folder.
    QVERIFY(!QDir(m_presence).exists()); // neither variable: nothing written
    environment.insert("CORVANE_AGENT_ID", "P1");
    environment.insert("CORVANE_PRESENCE_DIR", m_presence);
    QCOMPARE(runNode({driver, opencode.pluginFileURL()}, {}, environment).exitCode, 0);
    QStringList written;
    for (const QString &line : linesWithoutTime(m_presence + "/p1.jsonl"))
        written.append(QJsonDocument::fromJson(line.toUtf8()).object().value("signal").toString());
    // Six calls after setup yield five lines in this order, so one of the calls writes nothing.
    QCOMPARE(written, (QStringList{"SessionStart", "Notification", "ToolUse", "Stop", "UserPromptSubmit"}));
}

void PresenceIntegrationsTest::installedCommandsRunFromAHomeWithASpace()
{
    CodexPresenceIntegration codex(m_home + "/.codex/hooks.json");
    // The feature runner is replaced by one that always succeeds, so no real codex command runs.
    codex.featureRunner = [](const QString &) { return true; };
    GeminiPresenceIntegration gemini(m_home + "/.gemini/settings.json");
    CopilotPresenceIntegration copilot(m_home + "/.copilot/hooks");
    QVERIFY(codex.installGlobalHooks().result());
    QVERIFY(gemini.installGlobalHooks().result());
    QVERIFY(copilot.installGlobalHooks().result());
    // Only the writers are written: no launch's presence folder appears anywhere.
    QVERIFY(!QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/corvane-lite/presence"));
    QList<std::pair<QString, QString>> commands; // (command, expected signal)
    const QList<std::pair<QString, QString>> files{{m_home + "/.codex/hooks.json", "command"},
                                                   {m_home + "/.gemini/settings.json", "command"},
                                                   {copilot.hookFileURL(), "bash"}};
    for (const auto &[file, key] : files) {
        const QJsonObject hooks = readObject(file).value("hooks").toObject();
        for (const QString &event : hooks.keys()) {
            for (const QJsonValue &group : hooks.value(event).toArray()) {
                const QJsonObject object = group.toObject();
                // Codex and Gemini nest commands in a group's "hooks" array, while Copilot entries
                // are flat objects holding the command under "bash".
                const QJsonArray entries = object.contains("hooks") ? object.value("hooks").toArray() : QJsonArray{object};
                for (const QJsonValue &hook : entries)
                    commands.append({hook.toObject().value(key).toString(), event});
            }
        }
    }
    // Five Codex, three Gemini and five Copilot commands are expected.
    QCOMPARE(commands.size(), 5 + 3 + 5);
    ClaudePresenceIntegration claude;
    // The coordination folder name has a space too, so both the home and the presence paths test
    // quoting.
    const QString coordination = m_root.path() + "/coord dir";
    QVERIFY(claude.installHooks({}, coordination));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CORVANE_AGENT_ID", "agent");
    environment.insert("CORVANE_PRESENCE_DIR", coordination + "/presence");
    for (const auto &[command, event] : commands) {
        QProcess shell;
        shell.setProcessEnvironment(environment);
        shell.start("sh", {"-c", command});
        // Closing input gives each script an immediate end of input, so none waits on its standard
        // input.
        shell.closeWriteChannel();
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 0);
    }
    // One line per command shows that every installed command ran from the spaced paths and wrote
    // its event.
    QCOMPARE(linesWithoutTime(coordination + "/presence/agent.jsonl").size(), 5 + 3 + 5);
    QProcess shell;
    // The Claude hook command carries its id and folder itself, so this shell needs no presence
    // variables; the id "CLAUDE" becomes claude.jsonl.
    shell.start("sh", {"-c", ClaudePresenceIntegration::hookCommand("CLAUDE", coordination)});
    shell.write(R"({"hook_event_name":"UserPromptSubmit"})");
    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished(30000));
    QCOMPARE(linesWithoutTime(coordination + "/presence/claude.jsonl"),
             QStringList{R"({"agentId":"claude","signal":"UserPromptSubmit"})"});
}

void PresenceIntegrationsTest::generatedFilesArePrivate()
{
    ClaudePresenceIntegration claude;
    QVERIFY(claude.installHooks({}, m_root.path() + "/c"));
    CodexPresenceIntegration codex(m_home + "/.codex/hooks.json");
    // Codex installHooks with an empty id still writes its script, which is checked for mode 0600
    // below.
    QVERIFY(codex.installHooks({}, m_root.path() + "/c"));
    struct stat info{};
    for (const QString &path : {ClaudePresenceIntegration::presenceHookScriptURL(), CodexPresenceIntegration::presenceScriptURL()}) {
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
    }
    // The hub folder holding the generated scripts and the presence folder must both be
    // owner-only.
    QCOMPARE(::stat(QFile::encodeName(AgentPresenceIntegration::hubDirectory()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    QCOMPARE(::stat(QFile::encodeName(m_root.path() + "/c/presence").constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
}

void PresenceIntegrationsTest::registryAndEnvironment()
{
    auto &registry = AgentPresenceIntegrationRegistry::shared();
    auto first = std::make_shared<GeminiPresenceIntegration>("/a");
    auto second = std::make_shared<GeminiPresenceIntegration>("/b");
    registry.registerIntegration(first);
    // Registering a second integration with the same name replaces the first.
    registry.registerIntegration(second);
    QCOMPARE(registry.integration("gemini"), second.get());
    QVERIFY(!registry.integration("grok"));
    // Lookup is by exact name: "Gemini" with a capital letter finds nothing.
    QVERIFY(!registry.integration("Gemini"));
    // The id is passed through as given, not lower-cased, and the presence folder is the
    // coordination folder plus "/presence".
    const QHash<QString, QString> environment = second->environment("Id-1", "/c/k");
    QCOMPARE(environment, (QHash<QString, QString>{{"CORVANE_AGENT_ID", "Id-1"}, {"CORVANE_PRESENCE_DIR", "/c/k/presence"}}));
    // The registry is shared across the process, so the test ends by registering null under
    // "gemini".
    registry.registerIntegration("gemini", nullptr);
    // When no node is found through the given search string, the bare name "node" is returned.
    QCOMPARE(AgentPresenceIntegration::resolvedNode(m_root.path() + "/none:"), QString("node"));
}

CORVANE_TEST_MAIN(PresenceIntegrationsTest)
#include "PresenceIntegrationsTest.moc"
