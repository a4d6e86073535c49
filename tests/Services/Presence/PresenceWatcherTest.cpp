/*
 * Tests PresenceWatcher, which reads per-agent .jsonl files under each repo's presence folder,
 * decodes each complete line into a PresenceEvent and applies it to a PresenceStore. Each test
 * builds a Fixture, writes lines through a child shell, then starts watching and either waits for
 * the store to change or runs one full drain and waits for it. The cases cover per-file byte
 * offsets: partial lines, bad lines, truncation, and starting from a PresenceReconciler replay.
 * They also cover the onChange and onAgentActivity callbacks and how overlapping drains behave
 * around stop().
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Services/Presence/PresenceEventCodec.h"
#include "Services/Presence/PresenceReconciler.h"
#include "Services/Presence/PresenceWatcher.h"
#include "ViewModels/PresenceStore.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Fixed UTC base time, so each event's time is set only by its second argument; for example,
// second 2 gives 10:00:02.
const QDateTime kBase = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);

// Builds one encoded event line with its newline; an empty cwd leaves whatever presenceEvent sets.
QByteArray line(const QString &id, PresenceSignal signal, int second, const QString &cwd = {})
{
    PresenceEvent event = presenceEvent(id, signal, kBase.addSecs(second));
    if (!cwd.isEmpty())
        event.cwd = cwd;
    return PresenceEventCodec::encode(event).toUtf8() + '\n';
}

// Appends from a child process, as the agents' hooks do.
void childAppend(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QProcess process;
    // The bytes and the path go in as positional arguments $1 and $2, so the shell never
    // interprets their content. printf '%s' adds no newline, which lets a test write half a line.
    process.start("sh", {"-c", "printf '%s' \"$1\" >> \"$2\"", "sh", QString::fromUtf8(bytes), path});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
}

// The temporary directory is the watch root; the counters record every onChange and
// onAgentActivity call the watcher makes.
struct Fixture
{
    QTemporaryDir dir;
    PresenceStore store;
    PresenceWatcher watcher{store};
    int changes = 0;
    QStringList activity;
    QString file(const QString &id, const QString &repo = "k1") const
    {
        // For example, file("a") gives <tmp>/k1/presence/a.jsonl.
        return dir.path() + "/" + repo + "/presence/" + id + ".jsonl";
    }
    Fixture()
    {
        // A short interval keeps the QTRY waits for the next tick brief.
        watcher.setInterval(40);
        watcher.onChange = [this] { ++changes; };
        watcher.onAgentActivity = [this](const QString &id, const QString &cwd, const std::optional<QString> &cmd) {
            // Entries look like "a@/r", with "$cmd" appended only when a command is present.
            activity.append(id + "@" + cwd + (cmd ? "$" + *cmd : QString()));
        };
    }
    // Runs one whole drain from now and waits for it.
    bool drain()
    {
        bool done = false;
        watcher.drainAllAsync([&done] { done = true; });
        // Spins the event loop until the callback runs; returns false after 10 s.
        return QTest::qWaitFor([&done] { return done; }, 10000);
    }
};

} // namespace

class PresenceWatcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstDrainAppliesWholeFilesInOrder();
    void halfWrittenLineArrivesOnce();
    void badLineAmongGoodOnes();
    void truncatedFileIsReadAgain();
    void startsWhereTheReplayStopped();
    void anOlderReplayNeverMovesAnOffsetBack();
    void activityOnlyWithAWorkingFolder();
    void ticksDuringAReadCollapse();
    void stopStillAppliesTheReadInFlight();
};

void PresenceWatcherTest::firstDrainAppliesWholeFilesInOrder()
{
    Fixture f;
    // Two lines in one file give the state done and a single onChange, so they are applied in
    // order within one drain.
    childAppend(f.file("a"), line("a", PresenceSignal::userPromptSubmit, 1) + line("a", PresenceSignal::stop, 2));
    f.watcher.watch(f.dir.path());
    QTRY_VERIFY(f.store.presence("a"));
    QCOMPARE(f.store.presence("a")->state, PresenceState::done);
    QCOMPARE(f.changes, 1);
    // A file created while watching is read from byte 0 on a following tick.
    childAppend(f.file("b", "k2"), line("b", PresenceSignal::toolUse, 3));
    QTRY_VERIFY(f.store.presence("b"));
    QCOMPARE(f.changes, 2);
}

void PresenceWatcherTest::halfWrittenLineArrivesOnce()
{
    Fixture f;
    const QByteArray whole = line("a", PresenceSignal::userPromptSubmit, 1);
    // The first 25 bytes carry no newline, so the watcher must leave them unread.
    childAppend(f.file("a"), whole.left(25));
    f.watcher.watch(f.dir.path());
    QVERIFY(f.drain());
    QVERIFY(!f.store.presence("a"));
    QCOMPARE(f.changes, 0);
    childAppend(f.file("a"), whole.mid(25));
    QVERIFY(f.drain());
    QCOMPARE(f.store.presence("a")->state, PresenceState::working);
    QCOMPARE(f.changes, 1);
    QVERIFY(f.drain());
    QCOMPARE(f.changes, 1); // nothing new: no call
    // The offset counts every consumed byte, the newline included.
    QCOMPARE(f.watcher.offsets().value(f.file("a")), quint64(whole.size()));
}

void PresenceWatcherTest::badLineAmongGoodOnes()
{
    Fixture f;
    f.watcher.watch(f.dir.path());
    QVERIFY(f.drain());
    // A broken JSON line and an empty line sit between two good lines.
    childAppend(f.file("a"), line("a", PresenceSignal::userPromptSubmit, 1) + "{broken\n\n");
    QFile raw(f.file("a"));
    QVERIFY(raw.open(QIODevice::Append));
    raw.write("\xc3\x28 not utf-8\n"); // invalid UTF-8 spoils only its own line
    raw.close();
    childAppend(f.file("a"), line("a", PresenceSignal::toolUse, 2));
    QVERIFY(f.drain());
    QCOMPARE(f.store.presence("a")->lastSignal, PresenceSignal::toolUse);
    // Both good lines land in one drain, so onChange fires once.
    QCOMPARE(f.changes, 1);
}

void PresenceWatcherTest::truncatedFileIsReadAgain()
{
    Fixture f;
    childAppend(f.file("a"), line("a", PresenceSignal::userPromptSubmit, 1) + line("a", PresenceSignal::toolUse, 2));
    f.watcher.watch(f.dir.path());
    QVERIFY(f.drain());
    // The recreated file is shorter than the stored offset, so the stop line is only seen if
    // reading restarts from byte 0.
    QFile::remove(f.file("a"));
    childAppend(f.file("a"), line("a", PresenceSignal::stop, 3));
    QVERIFY(f.drain());
    QCOMPARE(f.store.presence("a")->state, PresenceState::done);
}

void PresenceWatcherTest::startsWhereTheReplayStopped()
{
    // A session end already replayed is not read again, so a later prompt is not undone.
    Fixture f;
    childAppend(f.file("a"), line("a", PresenceSignal::sessionEnd, 1, "/old"));
    // The replay's offsets end after the sessionEnd line, and passing them to watch() skips it.
    const PresenceReconciler::Replay replay = PresenceReconciler::replay(f.dir.path(), f.store.agents());
    PresenceReconciler::install(f.store, replay, std::nullopt, kBase);
    f.store.registerAgent("a", "Pane", "claude", "", kBase.addSecs(5));
    f.store.apply(presenceEvent("a", PresenceSignal::userPromptSubmit, kBase.addSecs(6)));
    f.watcher.watch(f.dir.path(), replay.offsets);
    QVERIFY(f.drain());
    QCOMPARE(f.store.presence("a")->state, PresenceState::working);
    // No change and no activity show that the replayed line was not applied a second time.
    QCOMPARE(f.changes, 0);
    QCOMPARE(f.activity, QStringList());
    childAppend(f.file("a"), line("a", PresenceSignal::stop, 7));
    QVERIFY(f.drain());
    QCOMPARE(f.store.presence("a")->state, PresenceState::done);
}

void PresenceWatcherTest::anOlderReplayNeverMovesAnOffsetBack()
{
    // A replay that read the file before the watcher took newer lines must not make it read them again.
    Fixture f;
    childAppend(f.file("a"), line("a", PresenceSignal::userPromptSubmit, 1));
    const PresenceReconciler::Replay replay = PresenceReconciler::replay(f.dir.path(), f.store.agents());
    childAppend(f.file("a"), line("a", PresenceSignal::sessionEnd, 2, "/old"));
    // The first drain reads the sessionEnd appended after the replay, so its offset moves past the
    // replay's.
    f.watcher.watch(f.dir.path(), replay.offsets);
    QVERIFY(f.drain());
    QCOMPARE(f.store.presence("a")->state, PresenceState::ended);
    f.store.apply(presenceEvent("a", PresenceSignal::userPromptSubmit, kBase.addSecs(6)));
    f.activity.clear();
    // Watching again with the older offsets must keep the newer one; re-reading sessionEnd would
    // undo the prompt applied above.
    f.watcher.watch(f.dir.path(), replay.offsets);
    QVERIFY(f.drain());
    QCOMPARE(f.store.presence("a")->state, PresenceState::working);
    QCOMPARE(f.activity, QStringList());
    QCOMPARE(f.watcher.offsets().value(f.file("a")), quint64(QFileInfo(f.file("a")).size()));
}

void PresenceWatcherTest::activityOnlyWithAWorkingFolder()
{
    Fixture f;
    PresenceEvent withCommand = presenceEvent("a", PresenceSignal::toolUse, kBase);
    withCommand.tool = "Bash";
    withCommand.cwd = "/r";
    withCommand.cmd = "git worktree add ../x";
    // The empty-cwd prompt reports no activity; the other three lines each report one, in file
    // order.
    childAppend(f.file("a"), line("a", PresenceSignal::userPromptSubmit, 0, "") + line("a", PresenceSignal::stop, 5, "/r") +
                                 line("a", PresenceSignal::toolUse, 1, "/stale") + // ignored by the store, still reported
                                 PresenceEventCodec::encode(withCommand).toUtf8() + '\n');
    f.watcher.watch(f.dir.path());
    QVERIFY(f.drain());
    QCOMPARE(f.activity, (QStringList{"a@/r", "a@/stale", "a@/r$git worktree add ../x"}));
}

void PresenceWatcherTest::ticksDuringAReadCollapse()
{
    Fixture f;
    QSignalSpy drained(&f.watcher, &PresenceWatcher::drained);
    // The three requests made while a drain runs collapse into one follow-up drain, and stop()
    // cancels neither, so drained fires twice.
    f.watcher.watch(f.dir.path()); // one drain in flight
    f.watcher.drainAllAsync();
    f.watcher.drainAllAsync();
    f.watcher.drainAllAsync();
    f.watcher.stop();
    QTRY_COMPARE(drained.count(), 2);
    QVERIFY(!f.watcher.isWatching()); // no timer is left to start another
    // An explicit drain still runs after stop(), giving the third drained signal.
    QVERIFY(f.drain());
    QCOMPARE(drained.count(), 3);
}

void PresenceWatcherTest::stopStillAppliesTheReadInFlight()
{
    Fixture f;
    childAppend(f.file("a"), line("a", PresenceSignal::toolUse, 1));
    f.watcher.watch(f.dir.path());
    // Stopping right after watch() still lets the drain that watch() started reach the store.
    f.watcher.stop();
    QTRY_VERIFY(f.store.presence("a"));
    QCOMPARE(f.changes, 1);
    QVERIFY(!f.watcher.isWatching());
}

CORVANE_TEST_MAIN(PresenceWatcherTest)
#include "PresenceWatcherTest.moc"
