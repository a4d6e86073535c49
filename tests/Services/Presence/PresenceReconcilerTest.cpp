/*
 * Tests PresenceReconciler. reconcile folds events into a PresenceStore in time order and ends
 * agents missing from a live set. decodeTailForReplay must keep the same events as decoding every
 * line and filtering them afterwards. replay reads the .jsonl files in each key folder's presence
 * directory and reports how far each file was consumed. install merges a finished replay into a
 * store that may have changed since. Fixed cases pin down each rule, and 300 seeded random trees
 * must give the same records as folding every line onto the earlier store.
 */
#include <map>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Services/Presence/PresenceEventCodec.h"
#include "Services/Presence/PresenceReconciler.h"
#include "ViewModels/PresenceStore.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

const QDateTime kBase = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);

PresenceEvent makeEvent(const QString &id, PresenceSignal signal, int second)
{
    // Events are placed by whole seconds after kBase.
    return presenceEvent(id, signal, kBase.addSecs(second));
}

QByteArray line(const PresenceEvent &e)
{
    // One encoded event followed by the line feed that ends each line in a presence file.
    return PresenceEventCodec::encode(e).toUtf8() + '\n';
}

QByteArray line(const QString &id, PresenceSignal signal, int second)
{
    return line(makeEvent(id, signal, second));
}

// The reference for the replay's reading of a tail: every line decoded whole, then each
// agent's lines that a later prompt or stop passes left out, but for one session end.
QList<PresenceEvent> keptAfterDecodingEveryLine(const QByteArray &bytes, bool cutFirstLine, qint64 *consumed)
{
    // For each agent: events since its last prompt or stop (recent), earlier events timed after
    // some later prompt or stop (held, ordered by time), and the last session end that was dropped
    // (droppedEnd).
    struct Agent
    {
        QString id;
        std::optional<PresenceEvent> droppedEnd;
        std::multimap<qint64, PresenceEvent> held;
        QList<PresenceEvent> recent;
    };
    QList<Agent> agents;
    // consumed is passed through, so the reference also states how many bytes the replay should
    // report.
    for (const PresenceEvent &event : PresenceReconciler::decodeTail(bytes, cutFirstLine, consumed)) {
        auto agent = std::find_if(agents.begin(), agents.end(), [&](const Agent &a) { return a.id == event.agentId; });
        if (agent == agents.end()) {
            agents.append(Agent{event.agentId, std::nullopt, {}, {}});
            agent = agents.end() - 1;
        }
        // On a prompt or stop at time T, every earlier event is either kept or dropped. For a:
        // toolUse 1, prompt 2, toolUse 3, notification 4, stop 5, toolUse 6, notification 7, the
        // prompt drops toolUse 1 and the stop drops prompt 2 through notification 4, leaving stop
        // 5, toolUse 6 and notification 7.
        if (event.signal == PresenceSignal::userPromptSubmit || event.signal == PresenceSignal::stop) {
            const qint64 time = event.ts.toMSecsSinceEpoch();
            for (const PresenceEvent &earlier : std::as_const(agent->recent)) {
                // Only events strictly later than T survive; an equal time is dropped like an
                // earlier one. A dropped session end is kept apart so that one can be put back.
                if (earlier.ts.toMSecsSinceEpoch() > time)
                    agent->held.emplace(earlier.ts.toMSecsSinceEpoch(), earlier);
                else if (earlier.signal == PresenceSignal::sessionEnd)
                    agent->droppedEnd = earlier;
            }
            agent->recent.clear();
            // upper_bound includes held events at exactly T, so these drop as well.
            const auto passed = agent->held.upper_bound(time);
            for (auto it = agent->held.begin(); it != passed; ++it) {
                if (it->second.signal == PresenceSignal::sessionEnd)
                    agent->droppedEnd = it->second;
            }
            agent->held.erase(agent->held.begin(), passed);
        }
        agent->recent.append(event);
    }
    QList<PresenceEvent> events;
    // Agents come out in first-seen order, each as its kept session end, then its held events by
    // time, then its recent events in file order.
    for (const Agent &agent : std::as_const(agents)) {
        if (agent.droppedEnd)
            events.append(*agent.droppedEnd);
        for (const auto &[time, event] : agent.held)
            events.append(event);
        events.append(agent.recent);
    }
    return events;
}

void write(const QString &path, const QByteArray &bytes)
{
    // Creates the key and presence folders the path names.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class PresenceReconcilerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sortsByTimeKeepingTies();
    void endsAgentsWithoutPanes();
    void withoutLiveSetEndsNothing();
    void replayTwiceGivesTheSameRecords();
    void replayReadsATailAsDecodingEveryLine_data();
    void replayReadsATailAsDecodingEveryLine();
    void tailBoundary_data();
    void tailBoundary();
    void replaySkipsOtherFilesAndLeavesThePartialLine();
    void replayFoldsLikeTheOrderedTail();
    void installKeepsWhatTheStoreLearntMeanwhile();
    void replayAndInstallFoldAsEveryLine();
};

void PresenceReconcilerTest::sortsByTimeKeepingTies()
{
    PresenceStore store;
    // A stop at :05 listed before a prompt at :03 for the same agent: the prompt applies first.
    PresenceReconciler::reconcile(store,
                                  {makeEvent("a", PresenceSignal::stop, 5), makeEvent("a", PresenceSignal::userPromptSubmit, 3),
                                   makeEvent("b", PresenceSignal::userPromptSubmit, 7), makeEvent("b", PresenceSignal::stop, 7)},
                                  std::nullopt, kBase);
    QCOMPARE(store.presence("a")->state, PresenceState::done);
    QCOMPARE(store.presence("b")->state, PresenceState::done); // equal times keep the listed order
}

void PresenceReconcilerTest::endsAgentsWithoutPanes()
{
    PresenceStore store;
    store.apply(makeEvent("ended", PresenceSignal::sessionEnd, 1));
    store.apply(makeEvent("crashed", PresenceSignal::toolUse, 1));
    // A liveness signal gives "crashed" a record newer than its event.
    store.apply(LivenessSignal{"crashed", false, true}, kBase.addSecs(2));
    const QDateTime now = kBase.addSecs(100);
    // Only "live" and "pane" are live. "crashed" is ended at now, while "ended" is already ended
    // and keeps its own time.
    PresenceReconciler::reconcile(store, {makeEvent("live", PresenceSignal::toolUse, 3)}, QSet<QString>{"live", "pane"}, now);
    QCOMPARE(store.presence("live")->state, PresenceState::working);
    QCOMPARE(store.presence("crashed")->state, PresenceState::ended);
    QCOMPARE(store.presence("crashed")->updatedAt, now);
    QCOMPARE(store.presence("ended")->updatedAt, kBase.addSecs(1));
    QVERIFY(!store.presence("pane")); // registration creates it, not the replay
    // An empty live set ends every agent, which is not the same as passing no set at all.
    PresenceReconciler::reconcile(store, {}, QSet<QString>{}, now);
    QCOMPARE(store.presence("live")->state, PresenceState::ended);
}

void PresenceReconcilerTest::withoutLiveSetEndsNothing()
{
    PresenceStore store;
    // With nullopt for the live set, nothing is ended.
    PresenceReconciler::reconcile(store, {makeEvent("a", PresenceSignal::toolUse, 1)}, std::nullopt, kBase);
    QCOMPARE(store.presence("a")->state, PresenceState::working);
}

void PresenceReconcilerTest::replayTwiceGivesTheSameRecords()
{
    const QList<PresenceEvent> tail{makeEvent("a", PresenceSignal::userPromptSubmit, 1), makeEvent("a", PresenceSignal::stop, 2),
                                    makeEvent("b", PresenceSignal::sessionEnd, 3)};
    PresenceStore store;
    PresenceReconciler::reconcile(store, tail, std::nullopt, kBase);
    const PresenceStore::Agents once = store.agents();
    // Replaying the same tail onto the records it produced changes nothing.
    PresenceReconciler::reconcile(store, tail, std::nullopt, kBase);
    QCOMPARE(store.agents(), once);
}

// The replay settles which lines it keeps without decoding them whole: it must keep exactly
// the events, in the same order, that decoding every line and leaving out the same ones keeps.
void PresenceReconcilerTest::replayReadsATailAsDecodingEveryLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    using S = PresenceSignal;
    // The ts field alone, for hand-written lines that are not encoded by the codec.
    const QByteArray ts = "\"ts\":\"2025-03-01T10:00:07.000Z\"";
    QByteArray manyAgents;
    // The id i*7 % 12 visits 12 agents in a scattered order, every fifth line is a stop, and the
    // second i % 9 wraps around, so times go back within an agent.
    for (int i = 0; i < 60; ++i)
        manyAgents += line(QStringLiteral("agent-%1").arg(i * 7 % 12), i % 5 ? S::toolUse : S::stop, i % 9);
    // Rows cover times going back, equal times, session ends before and after stops, bad and
    // non-UTF-8 lines, lines only the JSON reader accepts, lines without their final line feed,
    // and an empty tail.
    const QList<std::pair<const char *, QByteArray>> rows = {
        {"prompt and stop in the middle",
         line("a", S::toolUse, 1) + line("a", S::userPromptSubmit, 2) + line("a", S::toolUse, 3) +
             line("a", S::notification, 4) + line("a", S::stop, 5) + line("a", S::toolUse, 6) +
             line("a", S::notification, 7)},
        {"no prompt or stop",
         line("a", S::sessionStart, 1) + line("a", S::toolUse, 2) + line("a", S::sessionEnd, 3) +
             line("a", S::notification, 4)},
        {"session ends before a stop",
         line("a", S::sessionEnd, 5) + line("a", S::sessionEnd, 3) + line("a", S::toolUse, 4) +
             line("a", S::stop, 6) + line("a", S::sessionEnd, 6) + line("a", S::userPromptSubmit, 7)},
        {"times going back",
         line("a", S::toolUse, 9) + line("a", S::sessionEnd, 8) + line("a", S::stop, 4) + line("a", S::toolUse, 2) +
             line("a", S::userPromptSubmit, 8) + line("a", S::toolUse, 12) + line("a", S::sessionEnd, 11) +
             line("a", S::stop, 10) + line("a", S::notification, 3)},
        {"session ends passed by a later stop",
         line("a", S::sessionEnd, 1) + line("a", S::stop, 2) + line("a", S::sessionEnd, 9) + line("a", S::stop, 5) +
             line("a", S::toolUse, 6) + line("a", S::stop, 10)},
        {"equal times", line("a", S::toolUse, 5) + line("a", S::sessionEnd, 5) + line("a", S::stop, 5) +
                            line("a", S::stop, 5) + line("a", S::toolUse, 5)},
        {"agents interleaved",
         line("a", S::toolUse, 1) + line("b", S::userPromptSubmit, 2) + line("a", S::stop, 3) +
             line("b", S::toolUse, 4) + line("c", S::sessionEnd, 1) + line("b", S::stop, 5) + line("a", S::toolUse, 6) +
             line("c", S::userPromptSubmit, 2)},
        {"bad lines",
         line("a", S::toolUse, 1) + "not json\n\n{}\n[1]\n\r\n" + R"({"agentId":"a","signal":"Stop",)" + ts +
             ",}\n" + R"({"agentId":"a","signal":"Nope",)" + ts + "}\n" + line("a", S::notification, 2)},
        {"non-UTF-8",
         line("a", S::userPromptSubmit, 1) + "\xff\xfe\n" + R"({"agentId":"a","signal":"Stop",)" + ts +
             ",\"cwd\":\"/x\xff\"}\n" + R"({"agentId":"a\xc3","signal":"Stop",)" + ts + "}\n" +
             line("a", S::toolUse, 8)},
        {"lines the JSON reader reads",
         line("a", S::toolUse, 1) + R"({ "agentId" : "a", "signal" : "Stop", )" + ts + "}\n" +
             R"({"agentId":"\u0061","signal":"ToolUse","ts":"2025-03-01T10:00:07.500Z","tool":"B\"x"})" + "\n" +
             R"({"agentId":"a","signal":"UserPromptSubmit","ts":"2025-03-01T12:00:08.000+02:00"})" + "\n" +
             R"({"agentId":"j\u00fcrgen","signal":"Stop",)" + ts + "}\n" + line("a", S::toolUse, 9) +
             "{\"agentId\":\"j\xc3\xbcrgen\",\"signal\":\"ToolUse\",\"ts\":\"2025-03-01T10:00:09.000Z\"}\r\n"},
        {"a JSON line and a plain one at the same time",
         line("a", S::toolUse, 7) + R"({"agentId": "a", "signal": "Stop", )" + ts + "}\n" +
             R"({"agentId": "a", "signal": "ToolUse", )" + ts + "}\n" + line("a", S::stop, 7)},
        {"a line without its line feed", line("a", S::toolUse, 1) + line("a", S::stop, 2).chopped(5)},
        {"one line, no line feed", line("a", S::stop, 2).chopped(1)},
        {"many agents interleaved", manyAgents},
        {"empty", ""},
    };
    for (const auto &[name, bytes] : rows) {
        QTest::newRow(name) << bytes;
        // Read from the middle of a file, the first line is cut where the tail begins.
        QTest::addRow("%s, cut inside its first line", name) << bytes.mid(7);
    }
}

void PresenceReconcilerTest::replayReadsATailAsDecodingEveryLine()
{
    QFETCH(QByteArray, bytes);
    // Each input is tried with cutFirstLine both off and on.
    for (const bool cut : {false, true}) {
        qint64 consumed = -1;
        // The two counters start at different values, so the compare below fails if either call
        // leaves its counter unset.
        qint64 expectedConsumed = -2;
        const QList<PresenceEvent> expected = keptAfterDecodingEveryLine(bytes, cut, &expectedConsumed);
        // The list must match in order, not only as a set.
        QCOMPARE(PresenceReconciler::decodeTailForReplay(bytes, cut, &consumed), expected);
        QCOMPARE(consumed, expectedConsumed);
    }
}

void PresenceReconcilerTest::tailBoundary_data()
{
    QTest::addColumn<int>("padding"); // bytes of filler before the two event lines
    QTest::addColumn<bool>("cutMultiByte");
    QTest::addColumn<int>("expected"); // events replayed
    // A small file is read whole, so all 3 events count. The 200000-character rows exceed
    // kTailBytes, so the tail starts inside the first line and only the two short events remain.
    QTest::newRow("small file read whole") << 100 << false << 3;
    QTest::newRow("cut inside a multi-byte character") << 200000 << true << 2;
    QTest::newRow("long file, plain cut") << 200000 << false << 2;
}

void PresenceReconcilerTest::tailBoundary()
{
    QFETCH(int, padding);
    QFETCH(bool, cutMultiByte);
    QFETCH(int, expected);
    QTemporaryDir dir;
    // The first line is an event whose title pads the file; the tail must start inside it.
    // No prompt or stop: the replay keeps every event it read.
    PresenceEvent first = makeEvent("a", PresenceSignal::toolUse, 1);
    // 200000 characters of two bytes each make a first line of about 400000 bytes.
    first.title = QString(padding, QChar(0x00e9)); // two bytes each in UTF-8
    const QByteArray tail = line(makeEvent("a", PresenceSignal::toolUse, 2)) +
                            line(makeEvent("a", PresenceSignal::notification, 3));
    QByteArray bytes = line(first) + tail;
    if (bytes.size() > PresenceReconciler::kTailBytes) {
        // One more byte at the end of the title moves the cut onto the other byte of a character.
        const auto onSecondByte = [](const QByteArray &all) {
            // The byte at size - kTailBytes is the tail's first byte; a 10xxxxxx pattern marks a
            // UTF-8 continuation byte, i.e. the second byte of an é.
            return (uchar(all[all.size() - PresenceReconciler::kTailBytes]) & 0xc0) == 0x80;
        };
        if (onSecondByte(bytes) != cutMultiByte) {
            // One more byte in the title shifts the first line against the fixed distance from the
            // end, so the cut moves by one byte between the lead byte and the continuation byte of
            // an é.
            first.title = *first.title + "x";
            bytes = line(first) + tail;
        }
        QCOMPARE(onSecondByte(bytes), cutMultiByte);
    }
    // The layout root/key/presence/name.jsonl is the one replay searches.
    const QString path = dir.path() + "/key/presence/a.jsonl";
    write(path, bytes);
    const PresenceReconciler::Replay replay = PresenceReconciler::replay(dir.path(), {});
    QCOMPARE(replay.eventsByAgent.value("a").size(), expected);
    QCOMPARE(replay.eventsByAgent.value("a").last().signal, PresenceSignal::notification);
    // The file ends with a line feed, so the whole file counts as consumed.
    QCOMPARE(replay.offsets.value(path), quint64(bytes.size()));
}

void PresenceReconcilerTest::replaySkipsOtherFilesAndLeavesThePartialLine()
{
    QTemporaryDir dir;
    const QByteArray good = line(makeEvent("a", PresenceSignal::toolUse, 1));
    const QByteArray partial = PresenceEventCodec::encode(makeEvent("a", PresenceSignal::stop, 2)).toUtf8().left(20);
    // Blank lines, a non-JSON line and invalid bytes sit between two good events, and a 20-byte
    // partial line without a line feed comes last.
    write(dir.path() + "/k1/presence/a.jsonl", good + "\n\nnot json\n\xff\xfe\n" + good + partial);
    write(dir.path() + "/k1/presence/b.JSONL", good);
    write(dir.path() + "/k1/presence/c.txt", good);
    // "presence" here is a file, so this key folder has nothing to read.
    write(dir.path() + "/k2/presence", good); // a file, not a folder
    const PresenceReconciler::Replay replay = PresenceReconciler::replay(dir.path(), {});
    QCOMPARE(replay.eventsByAgent.value("a").size(), 2);
    // Only a.jsonl counts: the upper-case extension, the .txt file and the file named presence are
    // all skipped.
    QCOMPARE(replay.offsets.size(), 1);
    QCOMPARE(replay.offsets.value(dir.path() + "/k1/presence/a.jsonl"),
             quint64(good.size() * 2 + QByteArray("\n\nnot json\n\xff\xfe\n").size()));
}

void PresenceReconcilerTest::replayFoldsLikeTheOrderedTail()
{
    // Agents spread over files and files holding several agents, out of time order across files.
    QTemporaryDir dir;
    // Expected states: a goes prompt 1, toolUse 5, stop 6 and ends done; b goes sessionStart 0,
    // stop 3, toolUse 4, notification 5 and ends waiting; c goes prompt 1, sessionEnd 2 and ends
    // ended.
    const QList<PresenceEvent> k1a{makeEvent("a", PresenceSignal::userPromptSubmit, 1), makeEvent("b", PresenceSignal::toolUse, 4),
                                   makeEvent("a", PresenceSignal::stop, 6), makeEvent("c", PresenceSignal::sessionEnd, 2)};
    const QList<PresenceEvent> k2b{makeEvent("a", PresenceSignal::toolUse, 5), makeEvent("b", PresenceSignal::stop, 3),
                                   makeEvent("b", PresenceSignal::notification, 5), makeEvent("c", PresenceSignal::userPromptSubmit, 1)};
    QByteArray first, second;
    for (const PresenceEvent &event : k1a)
        first += line(event);
    for (const PresenceEvent &event : k2b)
        second += line(event);
    write(dir.path() + "/k1/presence/a.jsonl", first);
    write(dir.path() + "/k2/presence/b.jsonl", second);
    PresenceStore expected;
    // b holds a record before the replay, which the replay must fold onto.
    expected.apply(makeEvent("b", PresenceSignal::sessionStart, 0)); // a record before the replay
    PresenceStore store;
    store.setAgents(expected.agents());
    const QStringList files = PresenceReconciler::presenceFiles(dir.path());
    QCOMPARE(files.size(), 2);
    // The events are concatenated in the order presenceFiles lists the files, so any tie keeps the
    // same listed order.
    PresenceReconciler::reconcile(expected, files.first().contains("/k1/") ? k1a + k2b : k2b + k1a, std::nullopt, kBase);
    const PresenceReconciler::Replay replay = PresenceReconciler::replay(dir.path(), store.agents());
    QSignalSpy changed(&store, &PresenceStore::agentsChanged);
    PresenceReconciler::install(store, replay, std::nullopt, kBase);
    QCOMPARE(store.agents(), expected.agents());
    QCOMPARE(store.presence("a")->state, PresenceState::done);
    QCOMPARE(store.presence("b")->state, PresenceState::waiting);
    QCOMPARE(store.presence("c")->state, PresenceState::ended);
    // install applies all agents together and emits agentsChanged once.
    QCOMPARE(changed.size(), 1); // announced once
}

void PresenceReconcilerTest::installKeepsWhatTheStoreLearntMeanwhile()
{
    QTemporaryDir dir;
    write(dir.path() + "/k1/presence/a.jsonl",
          line(makeEvent("a", PresenceSignal::userPromptSubmit, 1)) + line(makeEvent("a", PresenceSignal::toolUse, 3)));
    write(dir.path() + "/k1/presence/b.jsonl", line(makeEvent("b", PresenceSignal::userPromptSubmit, 1)));
    PresenceStore store;
    const PresenceReconciler::Replay replay = PresenceReconciler::replay(dir.path(), store.agents());
    // While the replay ran: a newer stop for "a", a pane registered for "p".
    store.apply(makeEvent("a", PresenceSignal::stop, 5));
    store.registerAgent("p", "Pane", "claude", "/r", kBase.addSecs(9));
    // b has no pane in the live set, so it is ended at the time given here.
    PresenceReconciler::install(store, replay, QSet<QString>{"a", "p"}, kBase.addSecs(10));
    // "a" replays its own events onto the newer stop: both are older and drop.
    QCOMPARE(store.presence("a")->state, PresenceState::done);
    QCOMPARE(store.presence("a")->updatedAt, kBase.addSecs(5));
    QCOMPARE(store.presence("p")->label, QString("Pane"));
    // The test expects p's registered record to keep state done and its label.
    QCOMPARE(store.presence("p")->state, PresenceState::done);
    QCOMPARE(store.presence("b")->state, PresenceState::ended); // no pane
    QCOMPARE(store.presence("b")->updatedAt, kBase.addSecs(10));
}

// The replay leaves out lines that cannot matter: on random files (agents spread over files,
// ties, lines out of order, idle reminders, session ends, records the store held before and
// changed meanwhile) it must give what folding every line gives.
void PresenceReconcilerTest::replayAndInstallFoldAsEveryLine()
{
    const QStringList ids{"a", "b", "c", "d"};
    // Drawing from this list gives tool use 3 in 10, notification and stop 2 in 10 each, and the
    // rest 1 in 10 each.
    const QList<PresenceSignal> signalsByWeight{
        PresenceSignal::toolUse,      PresenceSignal::toolUse,          PresenceSignal::toolUse,
        PresenceSignal::notification, PresenceSignal::notification,     PresenceSignal::stop,
        PresenceSignal::stop,         PresenceSignal::userPromptSubmit, PresenceSignal::sessionStart,
        PresenceSignal::sessionEnd};
    for (quint32 seed = 1; seed <= 300; ++seed) {
        QRandomGenerator random(seed);
        QTemporaryDir dir;
        int second = 0;
        // The loop bound is drawn again on every pass, so a tree holds from 1 to 4 files. Likewise
        // each file holds fewer than 40 lines, and possibly none.
        for (int f = 0; f < 1 + int(random.bounded(4)); ++f) {
            QByteArray bytes;
            const QString own = ids[random.bounded(ids.size())];
            const bool disordered = random.bounded(4) == 0;
            for (int i = 0; i < int(random.bounded(40)); ++i) {
                // second moves ahead by 0 to 2. In a disordered file, one step in 8 also moves
                // back by 5, so second can go below zero; hence std::max(second, 0) below.
                second += int(random.bounded(3)) -
                          (disordered && random.bounded(8) == 0 ? 5 : 0); // ties, and some go back
                // Two lines in three belong to the file's own agent; the rest pick any agent.
                const QString id = random.bounded(3) ? own : ids[random.bounded(ids.size())];
                PresenceEvent event =
                    makeEvent(id, signalsByWeight[random.bounded(signalsByWeight.size())], second);
                if (random.bounded(2))
                    event.tool = random.bounded(2) ? "Bash" : "Edit";
                if (event.signal == PresenceSignal::notification && random.bounded(2))
                    event.idleNudge = true;
                if (event.signal == PresenceSignal::stop)
                    event.endedWithQuestion = random.bounded(2) == 1;
                // One line in 20 is not JSON.
                bytes += random.bounded(20) ? line(event) : QByteArray("not json\n");
            }
            // Key folders k0 to k2 are drawn, so files can share a folder.
            write(QStringLiteral("%1/k%2/presence/f%3.jsonl").arg(dir.path()).arg(random.bounded(3)).arg(f),
                  bytes);
        }
        // Records the store held before the replay.
        PresenceStore store;
        for (const QString &id : ids) {
            if (random.bounded(2))
                store.apply(makeEvent(id, signalsByWeight[random.bounded(signalsByWeight.size())],
                                      int(random.bounded(std::max(second, 0) + 1))));
        }
        QList<PresenceEvent> every;
        for (const QString &path : PresenceReconciler::presenceFiles(dir.path())) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The reference decodes each whole file with no cut and no dropped lines.
            every += PresenceReconciler::decodeTail(file.readAll(), false);
        }
        const PresenceReconciler::Replay replay = PresenceReconciler::replay(dir.path(), store.agents());
        PresenceStore expected;
        expected.setAgents(store.agents());
        PresenceReconciler::reconcile(expected, every, std::nullopt, kBase);
        // On failure the message is the seed, which reproduces the case.
        QVERIFY2(replay.agents == expected.agents(), qPrintable(QString::number(seed)));
        // Meanwhile: a process end and a newer event, at times inside the files' range.
        const QDateTime meanwhile = kBase.addSecs(random.bounded(std::max(second, 0) + 1));
        store.apply(LivenessSignal{ids[random.bounded(ids.size())], false, random.bounded(2) == 1},
                    meanwhile);
        store.apply(makeEvent(ids[random.bounded(ids.size())], PresenceSignal::toolUse,
                              int(random.bounded(std::max(second, 0) + 1))));
        expected.setAgents(store.agents());
        // Expected is rebuilt from the changed store with every line, and install must reach the
        // same records using the earlier replay.
        PresenceReconciler::reconcile(expected, every, std::nullopt, kBase);
        PresenceReconciler::install(store, replay, std::nullopt, kBase);
        QVERIFY2(store.agents() == expected.agents(), qPrintable(QString::number(seed)));
    }
}

CORVANE_TEST_MAIN(PresenceReconcilerTest)
#include "PresenceReconcilerTest.moc"
