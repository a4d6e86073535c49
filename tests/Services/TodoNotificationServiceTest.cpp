#include <ctime>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "Platform/ReminderScheduler.h"
#include "Services/TodoNotificationService.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace Qt::StringLiterals;

namespace {

// Builds a wall-clock time in the zone set by initTestCase; QDateTime resolves a time that falls
// inside a daylight-saving gap.
QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

} // namespace

// When reminders fire, across repeats, calendar holes, a daylight-saving gap and restarts.
class TodoNotificationServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void nextFire_data();
    void nextFire();
    void schedulerFiresOnItsClock();
    void missedReminderFiresOnceAcrossRuns();
    void reconcileAndCancel();

private:
    QDateTime m_now;
};

void TodoNotificationServiceTest::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library pick up the changed TZ in this already running process.
    tzset();
}

void TodoNotificationServiceTest::init()
{
    QFile::remove(TodoNotificationService::coveredPath());
    // Every test starts at 09:00 local, the same instant most nextFire rows use as after.
    m_now = local(2026, 4, 1, 9, 0);
}

void TodoNotificationServiceTest::nextFire_data()
{
    QTest::addColumn<QDateTime>("anchor");
    QTest::addColumn<int>("repeat");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<QDateTime>("expected");
    // An invalid QDateTime marks rows where no future fire exists.
    const auto none = QDateTime();
    QTest::newRow("one-shot ahead") << local(2026, 4, 1, 9, 1) << int(ReminderRepeat::none) << local(2026, 4, 1, 9, 0)
                                    << local(2026, 4, 1, 9, 1);
    // A one-shot reminder earlier than after yields nothing.
    QTest::newRow("one-shot past") << local(2026, 3, 1, 9, 0) << int(ReminderRepeat::none) << local(2026, 4, 1, 9, 0)
                                   << none;
    // Daily keeps the anchor's time of day: 08:30 has already passed at 09:00, so the fire moves
    // to the next day.
    QTest::newRow("daily from last week") << local(2026, 3, 25, 8, 30) << int(ReminderRepeat::daily)
                                          << local(2026, 4, 1, 9, 0) << local(2026, 4, 2, 8, 30);
    // A repeat never fires before its anchor.
    QTest::newRow("daily not before its day") << local(2026, 4, 10, 8, 30) << int(ReminderRepeat::daily)
                                              << local(2026, 4, 1, 9, 0) << local(2026, 4, 10, 8, 30);
    // Weekly steps whole weeks from the anchor's weekday; the first such day after after is five
    // days later.
    QTest::newRow("weekly keeps the weekday") << local(2026, 3, 2, 10, 0) << int(ReminderRepeat::weekly)
                                              << local(2026, 4, 1, 9, 0) << local(2026, 4, 6, 10, 0);
    // Monthly on the 31st skips months that lack the day rather than moving to their last day.
    QTest::newRow("monthly 31st skips April") << local(2026, 1, 31, 7, 0) << int(ReminderRepeat::monthly)
                                              << local(2026, 4, 1, 9, 0) << local(2026, 5, 31, 7, 0);
    // Yearly on a leap day waits for the next year that has one, four years on.
    QTest::newRow("29 February waits for a leap year") << local(2024, 2, 29, 7, 0) << int(ReminderRepeat::yearly)
                                                       << local(2024, 3, 1, 0, 0) << local(2028, 2, 29, 7, 0);
    // 29 March 2026: 02:00 jumps to 03:00; 02:30 does not exist and fires after the gap.
    QTest::newRow("daylight-saving gap") << local(2026, 3, 27, 2, 30) << int(ReminderRepeat::daily)
                                         << local(2026, 3, 28, 12, 0) << local(2026, 3, 29, 3, 30);
}

void TodoNotificationServiceTest::nextFire()
{
    QFETCH(QDateTime, anchor);
    QFETCH(int, repeat);
    QFETCH(QDateTime, after);
    QFETCH(QDateTime, expected);
    // The int column is cast back to ReminderRepeat.
    const auto fire = ReminderScheduler::nextFire(anchor, ReminderRepeat(repeat), after);
    // Existence is compared first; the instant is compared in UTC, so only the moment matters and
    // not how each QDateTime holds its zone.
    QCOMPARE(fire.has_value(), expected.isValid());
    if (fire)
        QCOMPARE(fire->toUTC(), expected.toUTC());
}

void TodoNotificationServiceTest::schedulerFiresOnItsClock()
{
    QDateTime now = m_now;
    // The scheduler reads time only through this lambda, which captures now by reference, so
    // assigning now moves its clock.
    ReminderScheduler scheduler([&] { return now; });
    // One fired emission is expected per reminder that came due.
    QSignalSpy fired(&scheduler, &ReminderScheduler::fired);
    scheduler.arm(u"daily"_s, local(2026, 4, 1, 9, 30), ReminderRepeat::daily);
    scheduler.arm(u"once"_s, local(2026, 4, 1, 9, 10), ReminderRepeat::none);
    // Arming starts the scheduler's timer.
    QVERIFY(scheduler.timer().isActive());
    QVERIFY(scheduler.timer().interval() <= 60000); // never sleeps past a minute
    now = local(2026, 4, 1, 9, 45);                 // a suspend across both
    // check compares pending fires with the injected clock at once, without waiting for the timer.
    scheduler.check();
    // Both reminders were due by 09:45, so each fires once.
    QCOMPARE(fired.size(), 2);
    // The daily reminder moves on to 09:30 the next day; value_or turns a missing fire into an
    // invalid time that fails the comparison.
    QCOMPARE(scheduler.pendingFire(u"daily"_s).value_or(QDateTime()), local(2026, 4, 2, 9, 30));
    // A one-shot that fired has no pending fire left.
    QVERIFY(!scheduler.pendingFire(u"once"_s));
    scheduler.disarm(u"daily"_s);
    // With nothing armed the timer stops.
    QVERIFY(!scheduler.timer().isActive());
}

void TodoNotificationServiceTest::missedReminderFiresOnceAcrossRuns()
{
    TodoTask task = TodoTask::withTitle(QString());
    task.reminder = local(2026, 4, 1, 10, 0);
    task.dueDate = local(2026, 4, 3, 0, 0);
    QStringList delivered;
    // Each run constructs its own service with a fixed clock, standing for one launch, so anything
    // remembered between runs lives outside the service object.
    const auto run = [&](const QDateTime &at) {
        TodoNotificationService service([at] { return at; });
        service.setDeliver([&](const QString &id, const DesktopNotifications::Content &content) {
            delivered.append(id);
            QCOMPARE(content.title, u"Todo"_s);
            QVERIFY(content.body.startsWith(u"Due "_s));
            // The notification carries the userInfo built from the task id.
            QCOMPARE(TodoNotificationService::userInfo(task.id), content.userInfo);
        });
        service.start({task});
    };
    run(local(2026, 4, 1, 11, 0)); // a first start: nothing old fires
    QVERIFY(delivered.isEmpty());
    run(local(2026, 4, 1, 9, 0)); // the clock went back: armed, not due
    QVERIFY(delivered.isEmpty());
    run(local(2026, 4, 1, 12, 0)); // closed while it fell due
    // Reminder at 10:00, previous run at 09:00, this run at 12:00: it fell due between runs and is
    // delivered under the task's identifier.
    QCOMPARE(delivered, QStringList{TodoNotificationService::identifier(task.id)});
    run(local(2026, 4, 1, 13, 0));
    // A later run does not deliver it again.
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(TodoNotificationService::identifier(task.id), u"todo-"_s + task.id.toString(QUuid::WithoutBraces).toUpper());
}

void TodoNotificationServiceTest::reconcileAndCancel()
{
    QDateTime now = m_now;
    // The service hands this clock to its scheduler, so moving now later makes check see the
    // reminder as due.
    TodoNotificationService service([&] { return now; });
    QStringList delivered, titles;
    service.setDeliver([&](const QString &id, const DesktopNotifications::Content &content) {
        delivered.append(id);
        titles.append(content.title);
    });
    TodoTask task = TodoTask::withTitle(u"Call"_s);
    task.reminder = now.addSecs(60);
    const QString id = TodoNotificationService::identifier(task.id);
    service.reconcile(task);
    // Reconciling the same task twice leaves a single armed id.
    service.reconcile(task);
    QCOMPARE(service.scheduler().armedIds(), QStringList{id});
    task.isCompleted = true;
    // A completed task is disarmed.
    service.reconcile(task);
    QVERIFY(service.scheduler().armedIds().isEmpty());
    task.isCompleted = false;
    service.reconcile(task);
    // cancel disarms by task id.
    service.cancel(task.id);
    QVERIFY(service.scheduler().armedIds().isEmpty());
    service.reconcile(task);
    // A new title keeps the armed instant and is what the reminder says; a new time re-arms.
    const QDateTime armedAt = service.scheduler().pendingFire(id).value_or(QDateTime());
    task.title = u"Call back"_s;
    service.reconcile(task);
    // A change of title alone keeps the armed instant.
    QCOMPARE(service.scheduler().pendingFire(id).value_or(QDateTime()), armedAt);
    task.reminder = now.addSecs(300);
    service.reconcile(task);
    // A new reminder time re-arms at exactly that time.
    QCOMPARE(service.scheduler().pendingFire(id).value_or(QDateTime()), *task.reminder);
    now = now.addSecs(360);
    // Six minutes on, past the five-minute reminder, check delivers it once with the latest title.
    service.scheduler().check();
    QCOMPARE(delivered, QStringList{id});
    QCOMPARE(titles, QStringList{u"Call back"_s});
    // A one-shot whose time has passed is refused while a daily one is scheduled; the third case
    // differs from the second in time and in the fourth flag and is refused.
    QVERIFY(!TodoNotificationService::shouldSchedule(now.addSecs(-1), TodoRepeat::none, false, true, now));
    QVERIFY(TodoNotificationService::shouldSchedule(now.addSecs(-1), TodoRepeat::daily, false, true, now));
    QVERIFY(!TodoNotificationService::shouldSchedule(now.addSecs(60), TodoRepeat::daily, false, false, now));
}

CORVANE_TEST_MAIN(TodoNotificationServiceTest)
#include "TodoNotificationServiceTest.moc"
