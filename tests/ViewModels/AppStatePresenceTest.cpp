/*
 * Checks AppState's agent presence handling against real files on disk and a private D-Bus
 * session. Presence events are appended as JSON lines under each repository's coordination
 * directory. startPresenceWatcher replays the tails of those files once and then follows new
 * lines, and the resulting states in the presence store decide which queued permission requests
 * get answered and which desktop notices are shown. Helpers date events at offsets from kBase or
 * at the current time, and build permission requests tied to a HookSocket whose answer the test
 * reads back. Other helpers wait for presenceReplayed or for the watcher to drain all pending
 * files. initTestCase starts one bus and one fake notification server for the whole run; init
 * gives each test a fresh repository path and removes the coordination base directory.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/DesktopNotifications.h"
#include "Platform/UserDefaults.h"
#include "Services/CoordinationServerService.h"
#include "Services/NotificationSettings.h"
#include "Services/PermissionHookService.h"
#include "Services/Presence/PresenceEventCodec.h"
#include "Services/Presence/PresenceReconciler.h"
#include "Services/Presence/PresenceWatcher.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "support/HookSocket.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using test::FakeNotificationServer;
using test::HookSocket;
using test::PrivateSessionBus;

namespace {

// A fixed instant, so events dated from it keep a known order among themselves and are older than
// events dated with the current time.
const QDateTime kBase = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);

// Presence files live in a presence subfolder of the repository's coordination directory, one
// <agent>.jsonl per agent, as the tests read them back.
QString presenceDir(const QString &repo)
{
    return CoordinationServerService::coordinationDirectory(repo) + "/presence";
}

// Appends one event dated second seconds after kBase. Tests append to repositories whose folders
// were never made, and they expect the append to succeed.
void append(const QString &repo, const QString &id, PresenceSignal signal, int second)
{
    PresenceEventCodec::append(presenceEvent(id, signal, kBase.addSecs(second)), presenceDir(repo));
}

// The same append dated now, for events that must count as new to a watcher that is already
// running.
void appendNow(const QString &repo, const QString &id, PresenceSignal signal)
{
    PresenceEventCodec::append(presenceEvent(id, signal, QDateTime::currentDateTimeUtc()), presenceDir(repo));
}

// A Bash permission request whose connection is the socket's far end, so whatever the broker
// writes back can be read with socket.answer().
PermissionHookService::PermissionRequest request(const QString &agentId, const HookSocket &socket)
{
    PermissionHookService::PermissionRequest request;
    request.id = QUuid::createUuid().toString();
    request.agentId = agentId;
    request.toolName = "Bash";
    request.connection = socket.theirs;
    return request;
}

// Agent ids are the lower-case UUID of a pane without braces; this is how the tests tie a presence
// agent to a pane.
QString paneId(const ClaudeTerminalSplitViewModel::Pane &pane)
{
    return pane.id.toString(QUuid::WithoutBraces).toLower();
}

// The spy is made before the start and checked for an emission already recorded, because the
// replay may finish during startPresenceWatcher itself; otherwise it waits up to 10 s.
bool replay(AppState &state, const QString &repo)
{
    QSignalSpy replayed(&state, &AppState::presenceReplayed);
    state.startPresenceWatcher(repo);
    return !replayed.isEmpty() || replayed.wait(10000);
}

// Asks the watcher to read everything pending and waits up to 10 s for its callback, so a test can
// check states right after appending, without polling.
bool drain(AppState &state)
{
    bool done = false;
    state.presenceWatcher()->drainAllAsync([&done] { done = true; });
    return QTest::qWaitFor([&done] { return done; }, 10000);
}

} // namespace

class AppStatePresenceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void replayReadsTailsAcrossRepositories();
    void replayEndsAgentsWithoutPanesOnlyOnceTheModelExists();
    void nothingOldIsReadAfterTheReplay();
    void laterRepositoriesAreNotReplayedAgain();
    void foldersCreatedAfterTheWatcherStartedAreFollowed();
    void clearNeedsInputWritesTheStopLine();
    void processEndsAndTheChangeHandlerAnswerRequests();
    void isAgentWaitingIgnoresCase();
    void notices();
    void waitingNoticeGates();

private:
    // A single bus and notification server serve every test, created once in initTestCase.
    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<FakeNotificationServer> m_server;
    QString m_repo;
    // Incremented in init so each test's repository path differs.
    int m_repoCount = 0;
};

void AppStatePresenceTest::initTestCase()
{
    m_bus = std::make_unique<PrivateSessionBus>();
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
    // The application's notifications go to this test's own bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
    m_server = std::make_unique<FakeNotificationServer>(m_bus->connect("server"), QStringList{"body", "sound"});
    QVERIFY(m_server->isRegistered());
}

void AppStatePresenceTest::init()
{
    // Every test its own repository key, so no test sees another's presence files.
    m_repo = QDir::homePath() + "/repo-" + QString::number(++m_repoCount);
    QDir().mkpath(m_repo);
    // Removing the base folder each time means every watcher starts with no coordination folder at
    // all; the folders-created test checks exactly that.
    QDir(CoordinationServerService::coordinationBaseDirectory()).removeRecursively();
}

// A fresh home: no coordination folder exists when the watcher starts; the first agent's hook
// creates its repository's folder, then the presence folder, then the file.
void AppStatePresenceTest::foldersCreatedAfterTheWatcherStartedAreFollowed()
{
    AppState state;
    QVERIFY(!QFileInfo::exists(CoordinationServerService::coordinationBaseDirectory()));
    // The replay still reports completion over a missing folder and leaves the watcher watching.
    QVERIFY(replay(state, m_repo));
    QVERIFY(state.presenceWatcher()->isWatching());
    appendNow(m_repo, "first", PresenceSignal::userPromptSubmit);
    // Reduces the store's record to its state, or nullopt for an unknown agent, so QTRY_COMPARE
    // can poll until the watcher catches up.
    const auto stateOf = [&state](const QString &id) {
        const std::optional<AgentPresence> record = state.presenceStore()->presence(id);
        return record ? std::optional<PresenceState>(record->state) : std::nullopt;
    };
    QTRY_COMPARE(stateOf("first"), std::optional<PresenceState>(PresenceState::working));
    appendNow(m_repo, "first", PresenceSignal::stop);
    QTRY_COMPARE(stateOf("first"), std::optional<PresenceState>(PresenceState::done));
    // Another repository's folder, made later still, is followed too.
    const QString later = QDir::homePath() + "/later-repo";
    // Nothing existed at this path before; the append creates the repository's folders after the
    // watcher was started for m_repo only.
    appendNow(later, "second", PresenceSignal::stop);
    QTRY_VERIFY(state.presenceStore()->presence("second"));
}

// The replay reads only the last kTailBytes of each file, and it reads every repository's presence
// folder, not only the one passed to startPresenceWatcher.
void AppStatePresenceTest::replayReadsTailsAcrossRepositories()
{
    const QString other = QDir::homePath() + "/other-repo";
    // A long history: its tail begins inside a two-byte character.
    PresenceEvent filler = presenceEvent("a", PresenceSignal::sessionEnd, kBase.addSecs(1));
    // 70000 characters of two bytes each make a line of more than 140000 bytes; the size check
    // below confirms the file exceeds kTailBytes.
    filler.title = QString(70000, QChar(0x00e9));
    QDir().mkpath(presenceDir(m_repo));
    QFile file(presenceDir(m_repo) + "/a.jsonl");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(PresenceEventCodec::encode(filler).toUtf8() + "\n");
    file.close();
    // The newest event for a is this prompt at kBase+5, later than the stop at kBase+3 in the
    // other repository, so a must come back working.
    append(m_repo, "a", PresenceSignal::userPromptSubmit, 5);
    append(other, "a", PresenceSignal::stop, 3); // older, in the other repository
    append(other, "b", PresenceSignal::toolUse, 4);
    QVERIFY(QFileInfo(file.fileName()).size() > PresenceReconciler::kTailBytes);
    AppState state;
    QVERIFY(replay(state, m_repo));
    QCOMPARE(state.presenceStore()->presence("a")->state, PresenceState::working);
    QCOMPARE(state.presenceStore()->presence("b")->state, PresenceState::working); // no pane model: nothing ended
}

// With a pane model present, the replay ends agents that have no pane: the first pane's agent
// stays working, while gone is marked ended.
void AppStatePresenceTest::replayEndsAgentsWithoutPanesOnlyOnceTheModelExists()
{
    AppState state;
    // Fetching the split view model creates it, with a first pane, before the replay starts.
    ClaudeTerminalSplitViewModel *model = state.getClaudeTerminalSplitVM();
    const QString live = paneId(model->panes().first());
    append(m_repo, live.toUpper() == live ? live : live, PresenceSignal::toolUse, 1);
    append(m_repo, "gone", PresenceSignal::toolUse, 1);
    QVERIFY(replay(state, m_repo));
    QCOMPARE(state.presenceStore()->presence(live)->state, PresenceState::working);
    QCOMPARE(state.presenceStore()->presence("gone")->state, PresenceState::ended);
}

// After the replay, only lines written later are read. Registering the ended agent makes it done,
// a drain must not apply the old sessionEnd line again, and only the newly appended prompt moves
// it to working.
void AppStatePresenceTest::nothingOldIsReadAfterTheReplay()
{
    append(m_repo, "a", PresenceSignal::sessionEnd, 1);
    AppState state;
    QVERIFY(replay(state, m_repo));
    QCOMPARE(state.presenceStore()->presence("a")->state, PresenceState::ended);
    state.presenceStore()->registerAgent("a", "Pane", "claude", m_repo, QDateTime::currentDateTimeUtc());
    QVERIFY(drain(state));
    QCOMPARE(state.presenceStore()->presence("a")->state, PresenceState::done);
    // 100000000 seconds is about 3.2 years after kBase; this new line is the only one the next
    // drain may read.
    append(m_repo, "a", PresenceSignal::userPromptSubmit, 100000000);
    QVERIFY(drain(state));
    QCOMPARE(state.presenceStore()->presence("a")->state, PresenceState::working);
}

// Starting the watcher again, for another repository or the same one, emits no second
// presenceReplayed and applies no history again, yet new lines in the other repository are still
// followed.
void AppStatePresenceTest::laterRepositoriesAreNotReplayedAgain()
{
    // Old session ends are not applied again over a crash or a pane registered since.
    const QString other = QDir::homePath() + "/other-" + QString::number(m_repoCount);
    append(m_repo, "crashed", PresenceSignal::sessionEnd, 1);
    append(m_repo, "revived", PresenceSignal::sessionEnd, 1);
    AppState state;
    QVERIFY(replay(state, m_repo));
    // A live event followed by a termination leaves crashed in the crashed state, which must still
    // hold after the restarts below.
    state.presenceStore()->apply(presenceEvent("crashed", PresenceSignal::toolUse, QDateTime::currentDateTimeUtc()));
    state.agentTerminated("crashed", 1);
    state.presenceStore()->registerAgent("revived", "Pane", "claude", m_repo, QDateTime::currentDateTimeUtc());
    QSignalSpy replayed(&state, &AppState::presenceReplayed);
    state.startPresenceWatcher(other);
    state.startPresenceWatcher(m_repo);
    // Waits a full second to show that no replay signal comes.
    QVERIFY(!replayed.wait(1000));
    QCOMPARE(state.presenceStore()->presence("crashed")->state, PresenceState::crashed);
    QCOMPARE(state.presenceStore()->presence("revived")->state, PresenceState::done);
    // The watcher still follows every repository, the new one included.
    QVERIFY(state.presenceWatcher()->isWatching());
    append(other, "b", PresenceSignal::toolUse, 2);
    QVERIFY(drain(state));
    QCOMPARE(state.presenceStore()->presence("b")->state, PresenceState::working);
}

// Clearing a waiting agent answers its queued requests with an empty JSON object, marks it done
// and appends a Stop line to its presence file. The request says AGENT-1, the presence says
// agent-1 and the clear says Agent-1, so all three match without regard to case, and the file name
// is lower case.
void AppStatePresenceTest::clearNeedsInputWritesTheStopLine()
{
    AppState state;
    HookSocket socket;
    state.terminalPermissionBroker()->enqueue(request("AGENT-1", socket));
    state.presenceStore()->apply(presenceEvent("agent-1", PresenceSignal::notification, kBase));
    state.clearAgentWaiting("Agent-1", m_repo);
    QCOMPARE(socket.answer().value_or("<none>"), QByteArray("{}\n"));
    QCOMPARE(state.presenceStore()->presence("agent-1")->state, PresenceState::done);
    QFile file(presenceDir(m_repo) + "/agent-1.jsonl");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray line = file.readAll();
    QVERIFY(line.endsWith('\n'));
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    // The line holds exactly agentId, signal and ts, and it also decodes with the codec the
    // watcher uses.
    QCOMPARE(object.keys(), (QStringList{"agentId", "signal", "ts"}));
    QCOMPARE(object.value("signal").toString(), "Stop");
    QVERIFY(PresenceEventCodec::decode(line));
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(file.fileName()).constData(), &info), 0);
    // 0600 means read and write for the owner only.
    QCOMPARE(info.st_mode & 0777, 0600u);
    // Without a repository: no file, the rest still happens.
    state.presenceStore()->apply(presenceEvent("b", PresenceSignal::notification, QDateTime::currentDateTimeUtc()));
    state.clearAgentWaiting("b", std::nullopt);
    QCOMPARE(state.presenceStore()->presence("b")->state, PresenceState::done);
}

// Two paths answer requests. agentTerminated marks an agent crashed and answers it at once. The
// change handler installed by setupPresence answers when a drained line makes an agent done. An
// agent that is still working keeps its request queued.
void AppStatePresenceTest::processEndsAndTheChangeHandlerAnswerRequests()
{
    AppState state;
    state.setupPresence();
    HookSocket crashed;
    HookSocket stopping;
    HookSocket working;
    state.presenceStore()->apply(presenceEvent("a", PresenceSignal::toolUse, kBase));
    state.terminalPermissionBroker()->enqueue(request("A", crashed));
    // A nonzero exit status after a toolUse makes the agent crashed.
    state.agentTerminated("a", 137);
    QCOMPARE(state.presenceStore()->presence("a")->state, PresenceState::crashed);
    QCOMPARE(crashed.answer().value_or("<none>"), QByteArray("{}\n"));
    // The watcher's change handler: an agent that becomes done has its requests answered.
    state.terminalPermissionBroker()->enqueue(request("b", stopping));
    state.terminalPermissionBroker()->enqueue(request("c", working));
    QVERIFY(replay(state, m_repo));
    append(m_repo, "b", PresenceSignal::stop, 10);
    append(m_repo, "c", PresenceSignal::toolUse, 10);
    QVERIFY(drain(state));
    QCOMPARE(stopping.answer().value_or("<none>"), QByteArray("{}\n"));
    QCOMPARE(working.answer().value_or("<none>"), QByteArray("<none>"));
    // Only c's request is left.
    QCOMPARE(state.terminalPermissionBroker()->pendingRequests().size(), 1);
}

// An agent counts as waiting when it has a queued permission request or its last presence signal
// is a notification; ids compare without regard to case.
void AppStatePresenceTest::isAgentWaitingIgnoresCase()
{
    AppState state;
    HookSocket socket;
    state.presenceStore()->apply(presenceEvent("a", PresenceSignal::toolUse, kBase));
    QVERIFY(!state.isAgentWaiting("A"));
    state.terminalPermissionBroker()->enqueue(request("A", socket));
    QVERIFY(state.isAgentWaiting("a"));
    state.presenceStore()->apply(presenceEvent("b", PresenceSignal::notification, kBase));
    QVERIFY(state.isAgentWaiting("B"));
}

void AppStatePresenceTest::notices()
{
    AppState state;
    QList<std::function<void()>> scheduled;
    // Replaces the debounce with a list, so the test decides when deferred work runs; the delay
    // argument is ignored.
    state.setPresenceSchedule([&scheduled](double, std::function<void()> work) { scheduled.append(std::move(work)); });
    state.setupPresence();
    ClaudeTerminalSplitViewModel *model = state.getClaudeTerminalSplitVM();
    model->addPane(); // the new pane is active; the first is not
    // The agent is the first pane, which is no longer the active one.
    const QString agent = paneId(model->panes().first());
    QVERIFY(replay(state, m_repo));
    // Notices already shown are counted first, because the server lives for the whole run.
    const qsizetype before = m_server->shown().size();
    // A crash is told at once, with the pane's identifier for the click.
    appendNow(m_repo, agent, PresenceSignal::toolUse);
    QVERIFY(drain(state));
    // Exit status 1 after a toolUse makes the agent crashed, and the notice goes out without
    // waiting for the debounce.
    state.agentTerminated(agent, 1);
    QTRY_COMPARE(m_server->shown().size(), before + 1);
    const FakeNotificationServer::Shown crash = m_server->shown().last();
    QCOMPARE(crash.body, "crashed");
    QCOMPARE(crash.summary, agent + QStringLiteral(" \u2014 claude"));
    // The notice is recorded as delivered under an identifier beginning with presence-.
    QTRY_VERIFY(std::ranges::any_of(DesktopNotifications::shared().deliveredIdentifiers(),
                                    [](const QString &id) { return id.startsWith("presence-"); }));
    // Waiting: told after the debounce, with the sound when sounds are on.
    UserDefaults::standard().setValue(NotificationSettings::soundsKey, true);
    appendNow(m_repo, agent, PresenceSignal::userPromptSubmit);
    QVERIFY(drain(state));
    appendNow(m_repo, agent, PresenceSignal::notification);
    QVERIFY(drain(state));
    // Exactly one deferred check was scheduled; running it is what shows the notice.
    QCOMPARE(scheduled.size(), 1);
    scheduled.takeFirst()();
    QTRY_COMPARE(m_server->shown().size(), before + 2);
    QCOMPARE(m_server->shown().last().body, "needs your input");
    // With soundsKey on, the notice carries a non-empty sound-name hint.
    QVERIFY(!m_server->shown().last().hints.value("sound-name").toString().isEmpty());
    // A closed pane gets nothing.
    appendNow(m_repo, agent, PresenceSignal::toolUse);
    QVERIFY(drain(state));
    // The pane is closed before the agent waits and crashes again, so neither the deferred check
    // nor the crash may add a notice.
    model->closePane(model->panes().first().id);
    appendNow(m_repo, agent, PresenceSignal::notification);
    QVERIFY(drain(state));
    for (const auto &work : std::exchange(scheduled, {}))
        work();
    state.agentTerminated(agent, 1);
    QVERIFY(drain(state));
    QCOMPARE(m_server->shown().size(), before + 2);
    // Removed so later tests run with the sound setting back at its default.
    UserDefaults::standard().remove(NotificationSettings::soundsKey);
}

// A waiting notice is held back while the agent has a queued permission request, and also after an
// automatic resolution that is less than 31 s old; a resolution 31 s old no longer holds it back.
void AppStatePresenceTest::waitingNoticeGates()
{
    AppState state;
    QList<std::function<void()>> scheduled;
    state.setPresenceSchedule([&scheduled](double, std::function<void()> work) { scheduled.append(std::move(work)); });
    state.setupPresence();
    ClaudeTerminalSplitViewModel *model = state.getClaudeTerminalSplitVM();
    model->addPane();
    const QString agent = paneId(model->panes().first());
    QVERIFY(replay(state, m_repo));
    const qsizetype before = m_server->shown().size();
    // One waiting cycle: working, then a notification, then whatever checks were scheduled are
    // run.
    const auto waitOnce = [&] {
        appendNow(m_repo, agent, PresenceSignal::toolUse);
        QVERIFY(drain(state));
        appendNow(m_repo, agent, PresenceSignal::notification);
        QVERIFY(drain(state));
        for (const auto &work : std::exchange(scheduled, {}))
            work();
    };
    // A queued request of the agent: the broker's own alert, no presence notice.
    HookSocket socket;
    // The request's agent id is upper case, while the pane id is lower case.
    state.terminalPermissionBroker()->enqueue(request(agent.toUpper(), socket));
    waitOnce();
    // Removing the request lets the next cycles test the auto-resolution gate on its own.
    state.terminalPermissionBroker()->cancelRequests(agent);
    // Resolved automatically just now: no notice.
    state.recordAutoResolution(agent, QDateTime::currentDateTimeUtc());
    waitOnce();
    // Neither of the first two cycles showed a notice.
    QCOMPARE(m_server->shown().size(), before);
    // Resolved 31 s ago: the notice goes out.
    state.recordAutoResolution(agent, QDateTime::currentDateTimeUtc().addSecs(-31));
    waitOnce();
    QTRY_COMPARE(m_server->shown().size(), before + 1);
}

CORVANE_TEST_MAIN(AppStatePresenceTest)
#include "AppStatePresenceTest.moc"
