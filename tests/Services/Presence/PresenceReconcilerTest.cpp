#include <QDir>
#include <QFile>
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
    return presenceEvent(id, signal, kBase.addSecs(second));
}

QByteArray line(const PresenceEvent &e)
{
    return PresenceEventCodec::encode(e).toUtf8() + '\n';
}

void write(const QString &path, const QByteArray &bytes)
{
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
    void tailBoundary_data();
    void tailBoundary();
    void readTailsSkipsOtherFilesAndLeavesThePartialLine();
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
    store.apply(LivenessSignal{"crashed", false, true}, kBase.addSecs(2));
    const QDateTime now = kBase.addSecs(100);
    PresenceReconciler::reconcile(store, {makeEvent("live", PresenceSignal::toolUse, 3)}, QSet<QString>{"live", "pane"}, now);
    QCOMPARE(store.presence("live")->state, PresenceState::working);
    QCOMPARE(store.presence("crashed")->state, PresenceState::ended);
    QCOMPARE(store.presence("crashed")->updatedAt, now);
    QCOMPARE(store.presence("ended")->updatedAt, kBase.addSecs(1));
    QVERIFY(!store.presence("pane")); // registration creates it, not the replay
    PresenceReconciler::reconcile(store, {}, QSet<QString>{}, now);
    QCOMPARE(store.presence("live")->state, PresenceState::ended);
}

void PresenceReconcilerTest::withoutLiveSetEndsNothing()
{
    PresenceStore store;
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
    PresenceReconciler::reconcile(store, tail, std::nullopt, kBase);
    QCOMPARE(store.agents(), once);
}

void PresenceReconcilerTest::tailBoundary_data()
{
    QTest::addColumn<int>("padding"); // bytes of filler before the two event lines
    QTest::addColumn<bool>("cutMultiByte");
    QTest::addColumn<int>("expected"); // events replayed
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
    PresenceEvent first = makeEvent("a", PresenceSignal::userPromptSubmit, 1);
    first.title = QString(padding, QChar(0x00e9)); // two bytes each in UTF-8
    const QByteArray tail = line(makeEvent("a", PresenceSignal::toolUse, 2)) + line(makeEvent("a", PresenceSignal::stop, 3));
    QByteArray bytes = line(first) + tail;
    if (bytes.size() > PresenceReconciler::kTailBytes) {
        // One more byte at the end of the title moves the cut onto the other byte of a character.
        const auto onSecondByte = [](const QByteArray &all) {
            return (uchar(all[all.size() - PresenceReconciler::kTailBytes]) & 0xc0) == 0x80;
        };
        if (onSecondByte(bytes) != cutMultiByte) {
            first.title = *first.title + "x";
            bytes = line(first) + tail;
        }
        QCOMPARE(onSecondByte(bytes), cutMultiByte);
    }
    const QString path = dir.path() + "/key/presence/a.jsonl";
    write(path, bytes);
    const PresenceReconciler::Tails tails = PresenceReconciler::readTails(dir.path());
    QCOMPARE(tails.events.size(), expected);
    QCOMPARE(tails.events.last().signal, PresenceSignal::stop);
    QCOMPARE(tails.offsets.value(path), quint64(bytes.size()));
}

void PresenceReconcilerTest::readTailsSkipsOtherFilesAndLeavesThePartialLine()
{
    QTemporaryDir dir;
    const QByteArray good = line(makeEvent("a", PresenceSignal::userPromptSubmit, 1));
    const QByteArray partial = PresenceEventCodec::encode(makeEvent("a", PresenceSignal::stop, 2)).toUtf8().left(20);
    write(dir.path() + "/k1/presence/a.jsonl", good + "\n\nnot json\n\xff\xfe\n" + good + partial);
    write(dir.path() + "/k1/presence/b.JSONL", good);
    write(dir.path() + "/k1/presence/c.txt", good);
    write(dir.path() + "/k2/presence", good); // a file, not a folder
    const PresenceReconciler::Tails tails = PresenceReconciler::readTails(dir.path());
    QCOMPARE(tails.events.size(), 2);
    QCOMPARE(tails.offsets.size(), 1);
    QCOMPARE(tails.offsets.value(dir.path() + "/k1/presence/a.jsonl"),
             quint64(good.size() * 2 + QByteArray("\n\nnot json\n\xff\xfe\n").size()));
}

CORVANE_TEST_MAIN(PresenceReconcilerTest)
#include "PresenceReconcilerTest.moc"
