/*
 * Tests the rules by which PresenceStore moves an agent's presence record between states. run()
 * turns a short list of step strings into calls on the store. A step is a named signal at a number
 * of seconds after kBase, with optional tool, idle and question flags; or a process exit judged by
 * LivenessMonitor::isClean; or a registration. transitions() prints agent a's record as
 * state/tool/question/seconds/last signal and compares that with the row. The other tests cover
 * record creation, registration, change signals, case-sensitive ids and which exit codes count as
 * clean.
 */
#include <QSignalSpy>
#include <QTest>

#include "Services/Presence/LivenessMonitor.h"
#include "ViewModels/PresenceStore.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// A fixed UTC base lets every offset map to an exact time, and lets secsTo turn that time back
// into the offset.
const QDateTime kBase = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);

// Steps: "<signal>@<s>[,tool=X][,idle][,q]", "exit=<code|none>@<s>" or "register@<s>".
void run(PresenceStore &store, const QStringList &steps)
{
    LivenessMonitor monitor(store);
    for (const QString &step : steps) {
        const QStringList parts = step.split(',');
        const QString head = parts[0].section('@', 0, 0);
        // The part after @ is seconds after kBase, so stop@4 is applied at 10:00:04.
        const QDateTime at = kBase.addSecs(parts[0].section('@', 1).toInt());
        if (head.startsWith("exit=")) {
            const QString code = head.mid(5);
            // exit=none passes nullopt and exit=130 passes 130. The third field is the negation of
            // isClean for that code.
            store.apply(LivenessSignal{"a", false, !LivenessMonitor::isClean(code == "none" ? std::nullopt
                                                                                             : std::optional<qint32>(code.toInt()))},
                        at);
            continue;
        }
        if (head == "register") {
            store.registerAgent("a", "Pane", "codex", "/r", at);
            continue;
        }
        // Every other head is a raw signal name such as toolUse or stop.
        PresenceEvent event = presenceEvent("a", *presenceSignalFromRawValue(head), at);
        for (const QString &extra : parts.mid(1)) {
            if (extra.startsWith("tool="))
                event.tool = extra.mid(5);
            else if (extra == "idle")
                event.idleNudge = true;
            else if (extra == "q")
                event.endedWithQuestion = true;
        }
        store.apply(event);
    }
}

} // namespace

class PresenceStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void transitions_data();
    void transitions();
    void firstEventCreatesAClaudeRecord();
    void registrationRevivesOnlyEnded();
    void notifiesOncePerChangeOnly();
    void identifiersDifferingInCaseAreTwoRecords();
    void exitCodes_data();
    void exitCodes();
};

void PresenceStoreTest::transitions_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected"); // state/tool/q/updated second/last signal; "-" none
    QTest::newRow("prompt") << QStringList{"userPromptSubmit@0"} << "working/-/0/0/userPromptSubmit";
    QTest::newRow("tool kept without a name")
        << QStringList{"toolUse@1,tool=Bash", "toolUse@2"} << "working/Bash/0/2/toolUse";
    QTest::newRow("notification keeps the tool")
        << QStringList{"toolUse@1,tool=Bash", "notification@2"} << "waiting/Bash/0/2/notification";
    QTest::newRow("stop clears the tool")
        << QStringList{"toolUse@1,tool=Bash", "notification@2", "stop@3"} << "done/-/0/3/stop";
    // An event older than the record's last update is dropped: a stop at 4 after a prompt at 5
    // changes nothing.
    QTest::newRow("stale stop dropped") << QStringList{"userPromptSubmit@5", "stop@4"} << "working/-/0/5/userPromptSubmit";
    // An event at the same time as the last update is not stale and is applied.
    QTest::newRow("same time applies") << QStringList{"userPromptSubmit@5", "stop@5"} << "done/-/0/5/stop";
    QTest::newRow("stale session end applies and moves time back")
        << QStringList{"userPromptSubmit@10", "sessionEnd@4"} << "ended/-/0/4/sessionEnd";
    QTest::newRow("event between the two applies")
        << QStringList{"userPromptSubmit@10", "sessionEnd@4", "toolUse@6"} << "working/-/0/6/toolUse";
    QTest::newRow("idle reminder after a plain stop")
        << QStringList{"stop@1", "notification@2,idle"} << "done/-/0/1/stop";
    QTest::newRow("idle reminder after a question")
        << QStringList{"stop@1,q", "notification@2,idle"} << "waiting/-/1/2/notification";
    QTest::newRow("idle reminder while working")
        << QStringList{"userPromptSubmit@1", "notification@2,idle"} << "waiting/-/0/2/notification";
    QTest::newRow("prompt clears the question")
        << QStringList{"stop@1,q", "userPromptSubmit@2"} << "working/-/0/2/userPromptSubmit";
    QTest::newRow("session start") << QStringList{"toolUse@1,tool=Read", "sessionStart@2"} << "done/-/0/2/sessionStart";
    QTest::newRow("crashed agent works again")
        << QStringList{"toolUse@1", "exit=1@2", "toolUse@3"} << "working/-/0/3/toolUse";
    // 130 counts as clean, so the agent ends and its tool is cleared. The last signal stays
    // toolUse, while the time becomes the exit time.
    QTest::newRow("clean exit ends") << QStringList{"toolUse@1,tool=Bash", "exit=130@9"} << "ended/-/0/9/toolUse";
    QTest::newRow("exit without a code ends") << QStringList{"toolUse@1", "exit=none@9"} << "ended/-/0/9/toolUse";
    QTest::newRow("unclean exit crashes") << QStringList{"toolUse@1", "exit=1@9"} << "crashed/-/0/9/toolUse";
    // A later exit does not change an ended record, even with an unclean code.
    QTest::newRow("ended stays ended") << QStringList{"sessionEnd@1", "exit=1@9"} << "ended/-/0/1/sessionEnd";
    QTest::newRow("registration revives ended")
        << QStringList{"sessionEnd@1", "register@9"} << "done/-/0/9/-";
    QTest::newRow("registration leaves working")
        << QStringList{"toolUse@1,tool=Bash", "register@9"} << "working/Bash/0/1/toolUse";
}

void PresenceStoreTest::transitions()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    PresenceStore store;
    run(store, steps);
    const std::optional<AgentPresence> record = store.presence("a");
    QVERIFY(record);
    // Absent values print as -, so the rows can state them directly.
    const QString actual = QStringList{rawValue(record->state), record->currentTool.value_or("-"),
                                       record->lastTurnEndedWithQuestion ? "1" : "0",
                                       QString::number(kBase.secsTo(record->updatedAt)),
                                       record->lastSignal ? rawValue(*record->lastSignal) : "-"}
                               .join('/');
    QCOMPARE(actual, expected);
}

void PresenceStoreTest::firstEventCreatesAClaudeRecord()
{
    PresenceStore store;
    PresenceEvent reminder = presenceEvent("x", PresenceSignal::notification, kBase);
    reminder.idleNudge = true;
    store.apply(reminder);
    QVERIFY(store.agents().isEmpty()); // a qualifying reminder creates nothing
    // A stop dated 1990 still creates the record: a new record has no earlier time it could be
    // stale against.
    store.apply(presenceEvent("x", PresenceSignal::stop, QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC)));
    // A record created by an event takes its id as label, has agentKind claude and has no
    // repository path.
    const AgentPresence record = *store.presence("x");
    QCOMPARE(record.label, "x");
    QCOMPARE(record.agentKind, "claude");
    QCOMPARE(record.repoPath, QString());
    QCOMPARE(record.state, PresenceState::done);
    // No liveness for an unknown agent.
    store.apply(LivenessSignal{"nobody", false, true}, kBase);
    QVERIFY(!store.presence("nobody"));
}

void PresenceStoreTest::registrationRevivesOnlyEnded()
{
    PresenceStore store;
    store.registerAgent("p", "Name", "gemini", "/repo", kBase);
    AgentPresence record = *store.presence("p");
    QCOMPARE(record.state, PresenceState::done);
    QCOMPARE(record.updatedAt, kBase);
    QCOMPARE(record.agentKind, "gemini");
    QVERIFY(!record.lastSignal);
    // Registering again replaces the label, but the record is not ended, so its time stays.
    store.registerAgent("p", "Other", "claude", "", kBase.addSecs(5));
    record = *store.presence("p");
    QCOMPARE(record.label, "Other");
    QCOMPARE(record.updatedAt, kBase); // not ended: the time stays
}

void PresenceStoreTest::notifiesOncePerChangeOnly()
{
    PresenceStore store;
    QSignalSpy changed(&store, &PresenceStore::agentsChanged);
    store.apply(presenceEvent("a", PresenceSignal::userPromptSubmit, kBase));
    QCOMPARE(changed.count(), 1);
    store.apply(presenceEvent("a", PresenceSignal::stop, kBase.addSecs(-5))); // stale
    store.apply(presenceEvent("a", PresenceSignal::userPromptSubmit, kBase)); // identical result
    QCOMPARE(changed.count(), 1);
    // Setting the same list again emits nothing.
    store.setAgents(store.agents());
    QCOMPARE(changed.count(), 1);
}

void PresenceStoreTest::identifiersDifferingInCaseAreTwoRecords()
{
    PresenceStore store;
    store.apply(presenceEvent("abc", PresenceSignal::stop, kBase));
    // Ids are compared case-sensitively.
    store.apply(presenceEvent("ABC", PresenceSignal::stop, kBase));
    QCOMPARE(store.agents().size(), 2);
}

void PresenceStoreTest::exitCodes_data()
{
    QTest::addColumn<int>("code"); // -1: none
    QTest::addColumn<bool>("clean");
    // No code, 0, 129, 130 and 143 count as clean exits and end the agent; 1 and 137 count as
    // crashes.
    QTest::newRow("none") << -1 << true;
    QTest::newRow("0") << 0 << true;
    QTest::newRow("hang-up") << 129 << true;
    QTest::newRow("interrupt") << 130 << true;
    QTest::newRow("terminate") << 143 << true;
    QTest::newRow("1") << 1 << false;
    QTest::newRow("killed") << 137 << false;
}

void PresenceStoreTest::exitCodes()
{
    QFETCH(int, code);
    QFETCH(bool, clean);
    PresenceStore store;
    store.apply(presenceEvent("a", PresenceSignal::toolUse, kBase));
    // Goes through agentTerminated on the monitor, mapping -1 to nullopt, instead of calling
    // apply() directly.
    LivenessMonitor(store).agentTerminated("a", code < 0 ? std::nullopt : std::optional<qint32>(code));
    QCOMPARE(store.presence("a")->state, clean ? PresenceState::ended : PresenceState::crashed);
}

CORVANE_TEST_MAIN(PresenceStoreTest)
#include "PresenceStoreTest.moc"
