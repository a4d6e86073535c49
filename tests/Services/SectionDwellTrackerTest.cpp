/*
 * Tests per-section attention timing in two layers: SectionDwellClock, a plain value driven with
 * explicit instants, and SectionDwellTracker, which owns a timer, asks an activity probe and a
 * collecting gate, and hands finished stays to the analytics sender. init turns analytics on and
 * installs a sender that records only section_dwell events into m_sent, so each test starts with
 * an empty record, and cleanup removes that sender again. The bucket table checks the edges of the
 * reported duration names, and the clock table checks which steps add time.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"
#include "Services/SectionDwellTracker.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
// Fixed start instant; every other instant is built from it by at(), so no test reads the real
// clock.
const QDateTime t0 = QDateTime(QDate(2026, 1, 5), QTime(10, 0, 0), Qt::UTC);
QDateTime at(double seconds)
{
    // Fractional seconds become whole milliseconds after t0, e.g. 59.9 gives 59900 ms.
    return t0.addMSecs(qint64(seconds * 1000));
}
} // namespace

// Attended time per section: the pure clock by tables, the tracker with a captured analytics sender.
class SectionDwellTrackerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void buckets_data();
    void buckets();
    void clockSteps_data();
    void clockSteps();
    void enteringTheSameKeyKeepsTheStay();
    void reportsFinishedStaysWhileCollecting();
    void stopsWithoutReportingWhenNotCollecting();

private:
    // Parameters of every section_dwell event handed to the sender, in order; cleared in init.
    QList<QHash<QString, QString>> m_sent;
};

void SectionDwellTrackerTest::init()
{
    m_sent.clear();
    // Each test runs with analytics enabled in user defaults, alongside the captured sender below.
    UserDefaults::standard().setValue(QStringLiteral("analyticsEnabled"), true);
    AnalyticsService::configure([this](const QString &signal, const QHash<QString, QString> &parameters) {
        // Only section_dwell events are kept, so other signals sent through AnalyticsService never
        // change the counts of m_sent.
        if (signal == QStringLiteral("section_dwell"))
            m_sent.append(parameters);
    });
}

void SectionDwellTrackerTest::cleanup()
{
    // Resets the sender to an empty function, so nothing later appends to this object's list.
    AnalyticsService::configure({});
}

void SectionDwellTrackerTest::buckets_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("wire");
    // Rows sit on or just below a boundary: 59.9 is still under_1m, while exactly 60, 300, 900 and
    // 3600 each open the next bucket, so every lower bound is inclusive.
    QTest::newRow("0") << 0.0 << "under_1m";
    QTest::newRow("59.9") << 59.9 << "under_1m";
    QTest::newRow("60") << 60.0 << "1_5m";
    QTest::newRow("300") << 300.0 << "5_15m";
    QTest::newRow("900") << 900.0 << "15_60m";
    QTest::newRow("3600") << 3600.0 << "over_1h";
}

void SectionDwellTrackerTest::buckets()
{
    QFETCH(double, seconds);
    QFETCH(QString, wire);
    // wireName gives the text sent as the duration parameter, the same strings the tracker tests
    // read from m_sent.
    QCOMPARE(wireName(dwellBucketOf(seconds)), wire);
}

void SectionDwellTrackerTest::clockSteps_data()
{
    QTest::addColumn<double>("stepAt"); // seconds after the stay opened
    QTest::addColumn<bool>("active");
    QTest::addColumn<double>("idle");
    QTest::addColumn<double>("counted");
    // A 15 s step counts fully but a 45 s step only 30; an inactive step, 60 s or more of idle
    // time, or a step before the stay opened count nothing, while 59 s idle still counts.
    QTest::newRow("a 15 s step counts") << 15.0 << true << 0.0 << 15.0;
    QTest::newRow("a 45 s step counts 30") << 45.0 << true << 0.0 << 30.0;
    QTest::newRow("inactive") << 15.0 << false << 0.0 << 0.0;
    QTest::newRow("idle a minute") << 15.0 << true << 60.0 << 0.0;
    QTest::newRow("idle under a minute") << 15.0 << true << 59.0 << 15.0;
    QTest::newRow("clock went back") << -10.0 << true << 0.0 << 0.0;
}

void SectionDwellTrackerTest::clockSteps()
{
    QFETCH(double, stepAt);
    QFETCH(bool, active);
    QFETCH(double, idle);
    QFETCH(double, counted);
    SectionDwellClock clock;
    // Entering on an empty clock finishes no earlier stay, so nothing is returned.
    QVERIFY(!clock.enter(QStringLiteral("Files"), t0));
    clock.tick(at(stepAt), active, idle);
    QCOMPARE(clock.activeSeconds, counted);
    QCOMPARE(clock.lastTick, std::optional(at(stepAt))); // moved in every case
    // The next step counts only from there.
    clock.tick(at(stepAt + 15), true, 0);
    // For the 45 s row, 30 counted plus a 15 s step from the moved lastTick gives 45; for the
    // clock went back row, the step from -10 to 5 adds 15 to 0.
    QCOMPARE(clock.activeSeconds, counted + 15);
    const auto finished = clock.finish(at(stepAt + 20)); // the time since the last step adds nothing
    QCOMPARE(finished, std::optional(SectionDwell{QStringLiteral("Files"), counted + 15}));
    // After finish the clock equals a default one, ready for the next enter.
    QCOMPARE(clock, SectionDwellClock{});
}

void SectionDwellTrackerTest::enteringTheSameKeyKeepsTheStay()
{
    SectionDwellClock clock;
    clock.enter(QStringLiteral("Agents"), t0);
    clock.tick(at(15), true, 0);
    // Copy used to prove that entering the same key again changes no field, lastTick included.
    const SectionDwellClock before = clock;
    // Re-entering the current key finishes nothing and keeps the time counted so far.
    QVERIFY(!clock.enter(QStringLiteral("Agents"), at(20)));
    QCOMPARE(clock, before);
    // A new key finishes the Agents stay; only the first tick's 15 s count, as the time from that
    // tick to the later enters adds nothing.
    const auto finished = clock.enter(QStringLiteral("Git \u00B7 Branches"), at(25));
    QCOMPARE(finished, std::optional(SectionDwell{QStringLiteral("Agents"), 15}));
}

void SectionDwellTrackerTest::reportsFinishedStaysWhileCollecting()
{
    SectionDwellTracker tracker;
    // The probe always reports an active user with no idle time, so each tick counts its full
    // step.
    tracker.setActivityProbe([] { return true; }, [] { return 0.0; });
    tracker.sectionChanged(QStringLiteral("Files"), t0);
    QVERIFY(tracker.isTimerRunning());
    tracker.tick(at(15));
    tracker.tick(at(30));
    tracker.tick(at(45));
    // Three 15 s ticks give Files 45 s, reported on this change and mapped to under_1m.
    tracker.sectionChanged(QStringLiteral("Agents"), at(50));
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.first().value(QStringLiteral("section")), QStringLiteral("Files"));
    QCOMPARE(m_sent.first().value(QStringLiteral("duration")), QStringLiteral("under_1m"));
    // A stay that counted nothing is not reported.
    tracker.sectionChanged(QStringLiteral("Notes"), at(55));
    // Agents ran from 50 to 55 with no tick in between, so its counted time is zero.
    QCOMPARE(m_sent.size(), 1);
    // Five 15 s ticks from 55 give Notes 75 s, which lands in 1_5m.
    for (int step = 1; step <= 5; ++step)
        tracker.tick(at(55 + 15 * step));
    // The flush finishes Notes; the 70 s since its last tick at 130 add nothing.
    tracker.flush(at(200));
    QCOMPARE(m_sent.size(), 2);
    QCOMPARE(m_sent.last().value(QStringLiteral("section")), QStringLiteral("Notes"));
    QCOMPARE(m_sent.last().value(QStringLiteral("duration")), QStringLiteral("1_5m"));
    // Flushing also stops the timer and leaves the clock empty.
    QVERIFY(!tracker.isTimerRunning());
    QCOMPARE(tracker.clock(), SectionDwellClock{});
}

void SectionDwellTrackerTest::stopsWithoutReportingWhenNotCollecting()
{
    bool collecting = true;
    // The gate is read through the captured reference, so flipping the local changes what the
    // tracker sees on its next step.
    SectionDwellTracker tracker([&collecting] { return collecting; });
    tracker.setActivityProbe([] { return true; }, [] { return 0.0; });
    // A short interval lets the timer's own step come within the wait of QTRY_VERIFY.
    tracker.setTimerInterval(10);
    tracker.sectionChanged(QStringLiteral("Files"), t0);
    // The 15 s counted here must not be reported once the gate closes.
    tracker.tick(at(15));
    collecting = false;
    // The timer's own step finds the gate closed: it stops and drops the stay.
    QTRY_VERIFY(!tracker.isTimerRunning());
    QCOMPARE(tracker.clock(), SectionDwellClock{});
    // The stay was dropped, so this flush has nothing to send.
    tracker.flush(at(60));
    QVERIFY(m_sent.isEmpty());
    // With the gate open again, the next change resumes timing.
    collecting = true;
    tracker.sectionChanged(QStringLiteral("Files"), at(70));
    QVERIFY(tracker.isTimerRunning());
}

CORVANE_TEST_MAIN(SectionDwellTrackerTest)
#include "SectionDwellTrackerTest.moc"
