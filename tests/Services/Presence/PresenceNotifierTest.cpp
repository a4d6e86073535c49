/*
 * Drives PresenceNotifier through a Fixture that hands each new agent snapshot to observe along
 * with the snapshot before it. Any work the notifier schedules is held on a ManualClock and runs
 * only when the test advances it. Deliveries are recorded as "id:body". The cases cover a 1.2 s
 * wait on "waiting", a turn of at least 60 s for "finished", crashes told once until the agent
 * works again, the focus, viewing and alert callbacks, disabled states, and the title and body
 * texts.
 */
#include <QTest>

#include "Services/Presence/PresenceNotifier.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Fixed UTC base; a record's updatedAt is kBase plus the event second given to see().
const QDateTime kBase = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);

// A scheduler the test runs by hand: the clock advances only when told.
struct ManualClock
{
    // Seconds since the fixture was made; only advance moves it.
    double now = 0;
    QList<std::pair<double, std::function<void()>>> queue;
    // Stores the due time now + delay and runs nothing yet.
    void schedule(double delay, std::function<void()> work) { queue.append({now + delay, std::move(work)}); }
    void advance(double seconds)
    {
        now += seconds;
        // The index does not advance after takeAt, because the next entry has shifted into place.
        // The size is read on every pass, so work scheduled during the pass with a due time at or
        // before now also runs.
        for (qsizetype i = 0; i < queue.size();) {
            // The 1e-9 slack lets 59.9 followed by 0.1 reach a due time of 60 despite
            // floating-point rounding.
            if (queue[i].first <= now + 1e-9) {
                auto work = queue.takeAt(i).second;
                work();
            } else {
                ++i;
            }
        }
    }
};

struct Fixture
{
    ManualClock clock;
    QStringList delivered; // "id:body"
    // The callbacks read these flags at call time, so a test can change them between observations.
    bool focused = false;
    bool viewing = false;
    bool alert = true;
    QSet<PresenceState> disabled;
    PresenceNotifier::Agents previous;
    // The callbacks in order: deliver, whether a state is enabled, focused, viewing, and alert.
    // The scheduler passes work to the manual clock. The tests below show waiting told after 1.2 s
    // and finished after 60 s.
    PresenceNotifier notifier{
        PresenceNotifier::Callbacks{
            [this](const QString &id, PresenceState, const QString &title, const QString &body) {
                delivered.append(id + ":" + body);
                Q_UNUSED(title);
            },
            [this](PresenceState state) { return !disabled.contains(state); },
            [this](const QString &) { return focused; }, [this](const QString &) { return viewing; },
            [this](const QString &, PresenceState) { return alert; }},
        1.2, 60, 60, [this](double delay, std::function<void()> work) { clock.schedule(delay, std::move(work)); }};

    // Observes the agent in a state whose record time is the given event second.
    void see(PresenceState state, int eventSecond, std::optional<PresenceSignal> last = std::nullopt)
    {
        // Only one agent, "a", is ever observed, so every check concerns its transitions.
        AgentPresence record;
        record.agentId = "a";
        record.label = "Pane";
        record.agentKind = "claude";
        record.state = state;
        record.updatedAt = kBase.addSecs(eventSecond);
        record.lastSignal = last;
        // current starts as a copy of previous, so observe sees the before and after snapshots.
        // previous is updated afterwards, so the next call compares against this one.
        PresenceNotifier::Agents current = previous;
        current.insert("a", record);
        notifier.observe(previous, current);
        previous = current;
    }
};

} // namespace

class PresenceNotifierTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shortWaitEarnsNothing();
    void eachStayingWaitIsNotifiedOnce();
    void finishedNeedsAMinuteLongTurn_data();
    void finishedNeedsAMinuteLongTurn();
    void firstSeenDoneEarnsNothing();
    void continuedTurnKeepsItsStart();
    void crashOnceUntilWorkedAgain();
    void focusAndViewing();
    void disabledCrashLeavesNoTrace();
    void titleAndBodies();
};

void PresenceNotifierTest::shortWaitEarnsNothing()
{
    Fixture f;
    f.see(PresenceState::working, 0);
    // Waiting at second 1, then back to working after only 1.0 s of clock, which is before the 1.2
    // s delay is up; later time delivers nothing.
    f.see(PresenceState::waiting, 1);
    f.clock.advance(1.0);
    f.see(PresenceState::working, 2);
    f.clock.advance(5);
    QCOMPARE(f.delivered, QStringList());
}

void PresenceNotifierTest::eachStayingWaitIsNotifiedOnce()
{
    Fixture f;
    // A first sighting counts as a change, so its notice is queued even with no earlier record.
    f.see(PresenceState::waiting, 0); // first seen waiting: scheduled like any change
    f.see(PresenceState::waiting, 0); // same state: not scheduled again
    QCOMPARE(f.clock.queue.size(), 1);
    f.clock.advance(1.2);
    QCOMPARE(f.delivered, QStringList{"a:needs your input"});
    // A new wait after working again earns its own notice.
    f.see(PresenceState::working, 3);
    f.see(PresenceState::waiting, 4);
    f.clock.advance(1.2);
    QCOMPARE(f.delivered.size(), 2);
}

void PresenceNotifierTest::finishedNeedsAMinuteLongTurn_data()
{
    QTest::addColumn<int>("stopSecond");
    QTest::addColumn<bool>("notified");
    QTest::newRow("59 s") << 59 << false;
    QTest::newRow("60 s") << 60 << true;
}

void PresenceNotifierTest::finishedNeedsAMinuteLongTurn()
{
    QFETCH(int, stopSecond);
    QFETCH(bool, notified);
    Fixture f;
    // The done at -10 gives a prior state, so the working at 0 starts a turn. The turn then lasts
    // stopSecond seconds.
    f.see(PresenceState::done, -10);
    f.see(PresenceState::working, 0);
    f.see(PresenceState::done, stopSecond);
    // 59.9 s is not yet the 60 s delay, whatever the turn length; the following 0.1 s shows
    // whether the 59 s or 60 s turn qualifies.
    f.clock.advance(59.9);
    QCOMPARE(f.delivered, QStringList());
    f.clock.advance(0.1);
    QCOMPARE(f.delivered, notified ? QStringList{"a:finished"} : QStringList());
}

void PresenceNotifierTest::firstSeenDoneEarnsNothing()
{
    Fixture f;
    // Done with no working seen before it has no turn to measure.
    f.see(PresenceState::done, 100);
    f.clock.advance(120);
    QCOMPARE(f.delivered, QStringList());
}

void PresenceNotifierTest::continuedTurnKeepsItsStart()
{
    Fixture f;
    f.see(PresenceState::working, 0);
    f.see(PresenceState::done, 10);
    // Working resumed at 100 with toolUse as its last signal continues the turn begun at 0. So the
    // done at 105 measures 105 s, not 5 s, and is told.
    f.see(PresenceState::working, 100, PresenceSignal::toolUse);
    f.see(PresenceState::done, 105);
    f.clock.advance(60);
    QCOMPARE(f.delivered, QStringList{"a:finished"});
}

void PresenceNotifierTest::crashOnceUntilWorkedAgain()
{
    Fixture f;
    f.see(PresenceState::working, 0);
    // A crash is delivered at once, without advancing the clock.
    f.see(PresenceState::crashed, 1);
    QCOMPARE(f.delivered, QStringList{"a:crashed"});
    f.see(PresenceState::ended, 2);
    // Passing through ended does not clear the crash notice, so a second crash stays silent.
    f.see(PresenceState::crashed, 3);
    QCOMPARE(f.delivered.size(), 1);
    // Working again clears it, so the crash at 5 is told.
    f.see(PresenceState::working, 4);
    f.see(PresenceState::crashed, 5);
    QCOMPARE(f.delivered.size(), 2);
}

void PresenceNotifierTest::focusAndViewing()
{
    // In the background with the pane active: waiting is told, finished is not.
    Fixture f;
    f.focused = true;
    f.viewing = false;
    f.see(PresenceState::working, 0);
    f.see(PresenceState::waiting, 1);
    f.clock.advance(1.2);
    f.see(PresenceState::working, 2);
    // This turn lasts 68 s, long enough, yet it is not delivered while the window is focused.
    f.see(PresenceState::done, 70);
    f.clock.advance(60);
    QCOMPARE(f.delivered, QStringList{"a:needs your input"});
    Fixture viewed;
    // The agent is being viewed, and alert is turned off before the crash; neither the wait nor
    // the crash reaches delivered.
    viewed.viewing = true;
    viewed.see(PresenceState::waiting, 1);
    viewed.clock.advance(2);
    viewed.alert = false;
    viewed.see(PresenceState::crashed, 3);
    QCOMPARE(viewed.delivered, QStringList());
}

void PresenceNotifierTest::disabledCrashLeavesNoTrace()
{
    Fixture f;
    f.disabled.insert(PresenceState::crashed);
    // Crashed is disabled, so nothing is delivered and nothing is noted.
    f.see(PresenceState::crashed, 1);
    f.disabled.clear();
    f.see(PresenceState::ended, 2);
    // Unlike crashOnceUntilWorkedAgain, the crash after ended is told, because the disabled one
    // left no record.
    f.see(PresenceState::crashed, 3); // lastNotified was never set
    QCOMPARE(f.delivered, QStringList{"a:crashed"});
}

void PresenceNotifierTest::titleAndBodies()
{
    AgentPresence record;
    record.label = "My pane";
    record.agentKind = "codex";
    // The title joins the label and the agent kind with an em dash.
    QCOMPARE(PresenceNotifier::title(record), QStringLiteral("My pane \u2014 codex"));
    QCOMPARE(PresenceNotifier::body(PresenceState::waiting), "needs your input");
    QCOMPARE(PresenceNotifier::body(PresenceState::done), "finished");
    QCOMPARE(PresenceNotifier::body(PresenceState::crashed), "crashed");
}

CORVANE_TEST_MAIN(PresenceNotifierTest)
#include "PresenceNotifierTest.moc"
