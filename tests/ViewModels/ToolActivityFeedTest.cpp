/*
 * Tests a feed that reads each watched repository through a reader function on a timer and
 * delivers the resulting agents to every subscriber of that repository. Each tick makes one read
 * per repository, however many subscribers it has. A tick that lands during a read asks for one
 * read after it, and a read that ends after a newer one for the same repository is dropped. Reads
 * run on the global thread pool, so tests wait for the pool before counting or tearing down.
 * GatedReader holds each read until the test releases it.
 */
#include <algorithm>
#include <memory>

#include <QApplication>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "ViewModels/ToolActivityFeed.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// A reader whose reads each wait for their own release, and answer one agent named after the
// read's number: the order in which reads end is the test's to choose.
class GatedReader
{
public:
    // There is one semaphore per expected read, each starting with no permits so acquire blocks.
    // QSemaphore can be neither copied nor moved, so the vector holds pointers.
    explicit GatedReader(int reads)
    {
        for (int i = 0; i < reads; ++i)
            m_gates.push_back(std::make_shared<QSemaphore>());
    }
    ToolActivityFeed::Reader reader()
    {
        // The lambda captures this, so GatedReader must outlive every read; the tests wait for the
        // thread pool before it goes out of scope.
        return [this](const QString &, const QDateTime &) {
            int number = 0;
            {
                QMutexLocker lock(&m_mutex);
                // Reads run on pool threads, so the counter is taken under the lock, numbering
                // reads 0, 1, 2 in the order they start.
                number = m_started++;
            }
            // A read beyond the count given to the constructor makes at() throw std::out_of_range.
            m_gates.at(std::size_t(number))->acquire();
            CockpitAgent agent;
            // The agent id is the read's number, so a listener can tell which read it heard.
            agent.id = QString::number(number);
            return QList<CockpitAgent>{agent};
        };
    }
    // release adds one permit. If the read has not started yet, it will pass straight through when
    // it does.
    void release(int number) { m_gates.at(std::size_t(number))->release(); }
    void releaseAll()
    {
        for (const auto &gate : m_gates)
            gate->release();
    }
    // Pool threads write the counter, so it is read under the same lock.
    int started()
    {
        QMutexLocker lock(&m_mutex);
        return m_started;
    }

private:
    QMutex m_mutex;
    int m_started = 0;
    std::vector<std::shared_ptr<QSemaphore>> m_gates;
};

} // namespace

class ToolActivityFeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void onePaneOrTwentyReadOncePerTick();
    void aTickDuringAReadAsksForOneMoreAfterIt();
    void anOlderReadNeverOverwritesANewerOne();
};

void ToolActivityFeedTest::onePaneOrTwentyReadOncePerTick()
{
    ToolActivityFeed feed;
    feed.setInterval(20);
    // The reader runs on pool threads, so the count of reads of /repo/a is atomic.
    QAtomicInt readsOfA;
    feed.setReader([&readsOfA](const QString &repo, const QDateTime &) {
        if (repo == QLatin1String("/repo/a"))
            readsOfA.fetchAndAddOrdered(1);
        CockpitAgent agent;
        agent.id = repo;
        return QList<CockpitAgent>{agent};
    });
    QList<int> heard(20, 0);
    QList<int> handles;
    // Twenty subscribers watch /repo/a, and each counts only the deliveries whose agent names that
    // repository.
    for (int i = 0; i < 20; ++i)
        handles << feed.subscribe(QStringLiteral("/repo/a"),
                                  [&heard, i](const QList<CockpitAgent> &agents, const QDateTime &) {
                                      if (agents.constFirst().id == QLatin1String("/repo/a"))
                                          ++heard[i];
                                  });
    // /repo/b is watched too, so its reads and deliveries interleave with those of /repo/a.
    const int other =
        feed.subscribe(QStringLiteral("/repo/b"), [](const QList<CockpitAgent> &, const QDateTime &) {});
    QSignalSpy delivered(&feed, &ToolActivityFeed::delivered);
    // The first argument of the delivered signal is the repository, so this counts only deliveries
    // for /repo/a.
    const auto deliveriesOfA = [&delivered] {
        return int(std::count_if(delivered.cbegin(), delivered.cend(), [](const QList<QVariant> &args) {
            return args.constFirst().toString() == QLatin1String("/repo/a");
        }));
    };
    QTRY_VERIFY_WITH_TIMEOUT(deliveriesOfA() >= 5, 30000);
    // Every pane heard every read of its repository, and there was one read per delivery (one
    // more may be in flight), not one per pane.
    const int deliveries = deliveriesOfA();
    for (int count : std::as_const(heard))
        QVERIFY2(count >= deliveries, qPrintable(QString::number(count)));
    const int reads = readsOfA.loadAcquire();
    // Each delivery comes from one read, and at most one more read can still be in flight.
    QVERIFY2(reads >= deliveries && reads <= deliveries + 1,
             qPrintable(QStringLiteral("%1 reads, %2 deliveries").arg(reads).arg(deliveries)));

    for (int handle : std::as_const(handles))
        feed.unsubscribe(handle);
    // Dropping all handles for /repo/a stops watching it, while /repo/b is still watched through
    // its own handle.
    QVERIFY(!feed.isWatching(QStringLiteral("/repo/a")));
    QVERIFY(feed.isWatching(QStringLiteral("/repo/b")));
    feed.unsubscribe(other);
    QVERIFY(!feed.isWatching(QStringLiteral("/repo/b")));
    // Nothing watched: ticks of the same pace start no read.
    QThreadPool::globalInstance()->waitForDone();
    const qint64 started = feed.readsStarted();
    int ticks = 0;
    QTimer pace;
    connect(&pace, &QTimer::timeout, [&ticks] { ++ticks; });
    pace.start(20);
    // Five ticks at the feed's 20 ms pace pass with nothing watched, and no read starts.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 30000);
    QCOMPARE(feed.readsStarted(), started);
}

void ToolActivityFeedTest::aTickDuringAReadAsksForOneMoreAfterIt()
{
    ToolActivityFeed feed;
    // The 10 ms interval and three gates allow the first read, the one follow-up read, and one
    // spare.
    feed.setInterval(10);
    GatedReader gated(3);
    feed.setReader(gated.reader());
    QStringList heard;
    const int handle = feed.subscribe(
        QStringLiteral("/repo"),
        [&heard](const QList<CockpitAgent> &agents, const QDateTime &) { heard << agents.constFirst().id; });
    QSignalSpy delivered(&feed, &ToolActivityFeed::delivered);
    // The first read starts and blocks on gate 0.
    QTRY_COMPARE_WITH_TIMEOUT(gated.started(), 1, 30000);
    // Many ticks pass while the first read hangs: none starts another read.
    int ticks = 0;
    QTimer pace;
    connect(&pace, &QTimer::timeout, [&ticks] { ++ticks; });
    pace.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 10, 30000);
    // Ten or more ticks passed during the hang, yet only one read has started.
    QCOMPARE(feed.readsStarted(), 1);
    gated.release(0);
    QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{"0"}, 30000);
    // The ticks it missed become one read, started right after it.
    QTRY_COMPARE_WITH_TIMEOUT(gated.started(), 2, 30000);
    QCOMPARE(feed.readsStarted(), 2);
    // Releasing every gate lets the follow-up read, and any later one, return.
    gated.releaseAll();
    QTRY_VERIFY_WITH_TIMEOUT(heard.size() >= 2, 30000);
    feed.unsubscribe(handle);
    // Unsubscribing and waiting for the pool keeps any read from running after gated goes out of
    // scope.
    QThreadPool::globalInstance()->waitForDone();
}

void ToolActivityFeedTest::anOlderReadNeverOverwritesANewerOne()
{
    ToolActivityFeed feed;
    // With a one-hour interval no tick fires, so reads here start only when a subscription is
    // made.
    feed.setInterval(3600 * 1000);
    GatedReader gated(2);
    feed.setReader(gated.reader());
    QStringList heard;
    const auto listener = [&heard](const QList<CockpitAgent> &agents, const QDateTime &) {
        heard << agents.constFirst().id;
    };
    // The pane leaves the screen while its read hangs, and comes back: a new read starts.
    feed.unsubscribe(feed.subscribe(QStringLiteral("/repo"), listener));
    QTRY_COMPARE_WITH_TIMEOUT(gated.started(), 1, 30000);
    // Subscribing again starts read 1 while read 0 is still blocked.
    const int handle = feed.subscribe(QStringLiteral("/repo"), listener);
    QTRY_COMPARE_WITH_TIMEOUT(gated.started(), 2, 30000);
    // Read 1 ends first, and its result is delivered.
    gated.release(1);
    QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{"1"}, 30000);
    // The older read ends last and is dropped.
    QSignalSpy delivered(&feed, &ToolActivityFeed::delivered);
    gated.release(0);
    // Waiting for the pool makes sure read 0 has returned, and processEvents delivers anything it
    // queued to this thread.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Read 0 is older than the read already delivered, so it is dropped: no listener call and no
    // delivered signal.
    QCOMPARE(heard, QStringList{"1"});
    QCOMPARE(delivered.count(), 0);
    feed.unsubscribe(handle);
}

CORVANE_TEST_MAIN(ToolActivityFeedTest)
#include "ToolActivityFeedTest.moc"
