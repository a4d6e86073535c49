/*
 * Tests a toast list. show puts the newest toast first and caps the list at five by dropping the
 * oldest. Each toast gets its own id and a dismiss timer whose interval is its display time in
 * seconds times 1000. dismiss removes a toast early and ends its timer. dismissInterval reports a
 * live toast's interval, or nothing once the toast is gone. Tests with short durations run on real
 * timers, waiting with QTRY_ macros or waitPastDueTimers.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "ViewModels/ToastManager.h"
#include "support/Settle.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using Style = ToastManager::Style;

class ToastManagerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newestFirstAndCappedAtFive();
    void trimmedToastNeverFiresLater();
    void displayTime_data();
    void displayTime();
    void defaultDurationsArmTheTimer_data();
    void defaultDurationsArmTheTimer();
    void timesOutAfterExplicitDuration();
    void earlyDismissRemovesOnlyThatToast();
    void dismissUnknownIdChangesNothing();
    void equalTextsAreSeparateToasts();
    void longSixthPushesOutOldest();
    void styleIconsAndAssets();
};

void ToastManagerTest::newestFirstAndCappedAtFive()
{
    ToastManager m;
    QSignalSpy changed(&m, &ToastManager::activeToastsChanged);
    // Each of the six shows emits activeToastsChanged once, including the sixth, which also trims
    // the list.
    for (int i = 1; i <= 6; ++i)
        m.show(QStringLiteral("t%1").arg(i), std::nullopt, Style::success);
    QCOMPARE(changed.count(), 6);
    QCOMPARE(m.activeToasts().size(), 5);
    QStringList titles;
    for (const auto &t : m.activeToasts())
        titles << t.title;
    // t1, the oldest, is the toast dropped when the sixth arrives.
    QCOMPARE(titles, (QStringList{"t6", "t5", "t4", "t3", "t2"}));
}

void ToastManagerTest::trimmedToastNeverFiresLater()
{
    ToastManager m;
    // A duration of 0.05 s arms a 50 ms timer. The five long toasts that follow push this one out
    // of the list.
    m.show(QStringLiteral("first"), std::nullopt, Style::info, 0.05);
    const QUuid first = m.activeToasts().first().id;
    for (int i = 0; i < 5; ++i)
        m.show(QStringLiteral("long"), std::nullopt, Style::info, 600);
    // A trimmed toast has no timer left.
    QVERIFY(!m.dismissInterval(first));
    QSignalSpy changed(&m, &ToastManager::activeToastsChanged);
    // The wait runs well past the 50 ms at which the trimmed toast would have fired, and nothing
    // changes.
    QVERIFY(test::waitPastDueTimers(std::chrono::milliseconds(150)));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m.activeToasts().size(), 5);
}

void ToastManagerTest::displayTime_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<double>("duration"); // < 0: none given
    QTest::addColumn<double>("expected");
    // Only error defaults to 6 s; every other style defaults to 3.5 s. An explicit duration
    // overrides the default, even a shorter one for error.
    QTest::newRow("success default") << int(Style::success) << -1.0 << 3.5;
    QTest::newRow("error default") << int(Style::error) << -1.0 << 6.0;
    QTest::newRow("info default") << int(Style::info) << -1.0 << 3.5;
    QTest::newRow("git default") << int(Style::git) << -1.0 << 3.5;
    QTest::newRow("warning default") << int(Style::warning) << -1.0 << 3.5;
    QTest::newRow("reminder default") << int(Style::reminder) << -1.0 << 3.5;
    QTest::newRow("reminder explicit 6") << int(Style::reminder) << 6.0 << 6.0;
    QTest::newRow("error explicit 2") << int(Style::error) << 2.0 << 2.0;
}

void ToastManagerTest::displayTime()
{
    QFETCH(int, style);
    QFETCH(double, duration);
    QFETCH(double, expected);
    // A negative duration column stands for "no duration given".
    const auto given = duration < 0 ? std::nullopt : std::optional<double>(duration);
    QCOMPARE(ToastManager::displayTime(Style(style), given), expected);
}

void ToastManagerTest::defaultDurationsArmTheTimer_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("ms");
    // Default seconds times 1000: 3.5 s arms 3500 ms and 6 s arms 6000 ms.
    QTest::newRow("success") << int(Style::success) << 3500;
    QTest::newRow("error") << int(Style::error) << 6000;
    QTest::newRow("warning") << int(Style::warning) << 3500;
}

void ToastManagerTest::defaultDurationsArmTheTimer()
{
    QFETCH(int, style);
    QFETCH(int, ms);
    ToastManager m;
    m.show(QStringLiteral("x"), QStringLiteral("y"), Style(style));
    QCOMPARE(m.dismissInterval(m.activeToasts().first().id), std::optional<int>(ms));
}

void ToastManagerTest::timesOutAfterExplicitDuration()
{
    ToastManager m;
    m.show(QStringLiteral("short"), std::nullopt, Style::error, 0.05);
    m.show(QStringLiteral("long"), std::nullopt, Style::error, 600);
    // The list is newest first, so the toast shown first is at the end.
    const QUuid shortId = m.activeToasts().last().id;
    QCOMPARE(m.dismissInterval(shortId), std::optional<int>(50));
    // QTRY_COMPARE runs the event loop until the 50 ms timer fires and removes the short toast.
    QTRY_COMPARE(m.activeToasts().size(), 1);
    QCOMPARE(m.activeToasts().first().title, QStringLiteral("long"));
    QVERIFY(!m.dismissInterval(shortId));
}

void ToastManagerTest::earlyDismissRemovesOnlyThatToast()
{
    ToastManager m;
    m.show(QStringLiteral("a"), std::nullopt, Style::info, 0.08);
    m.show(QStringLiteral("b"), std::nullopt, Style::info, 600);
    const QUuid a = m.activeToasts().last().id;
    // The toast is dismissed before its 80 ms timer runs out.
    m.dismiss(a);
    QCOMPARE(m.activeToasts().size(), 1);
    QVERIFY(!m.dismissInterval(a));
    // Nothing else goes when a's time would have run out.
    QSignalSpy changed(&m, &ToastManager::activeToastsChanged);
    // The wait runs past the 80 ms at which the dismissed toast's timer would have fired; the
    // remaining toast must not be affected.
    QVERIFY(test::waitPastDueTimers(std::chrono::milliseconds(200)));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m.activeToasts().first().title, QStringLiteral("b"));
}

void ToastManagerTest::dismissUnknownIdChangesNothing()
{
    ToastManager m;
    m.show(QStringLiteral("a"));
    QSignalSpy changed(&m, &ToastManager::activeToastsChanged);
    m.dismiss(QUuid::createUuid());
    // A null id is ignored just like an unknown one.
    m.dismiss(QUuid());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m.activeToasts().size(), 1);
}

void ToastManagerTest::equalTextsAreSeparateToasts()
{
    ToastManager m;
    m.show(QStringLiteral("Same"), QStringLiteral("sub"), Style::info, 0.05);
    m.show(QStringLiteral("Same"), QStringLiteral("sub"), Style::info, 600);
    QCOMPARE(m.activeToasts().size(), 2);
    // Toasts with equal texts are still separate entries with their own ids and timers.
    QVERIFY(!(m.activeToasts().at(0) == m.activeToasts().at(1)));
    QTRY_COMPARE(m.activeToasts().size(), 1);
    // The surviving toast is the 600 s one: 600 × 1000 = 600000 ms.
    QCOMPARE(m.dismissInterval(m.activeToasts().first().id), std::optional<int>(600000));
}

void ToastManagerTest::longSixthPushesOutOldest()
{
    ToastManager m;
    for (int i = 0; i < 5; ++i)
        m.show(QStringLiteral("old%1").arg(i), std::nullopt, Style::info, 600);
    // The oldest of the five sits at the end of the list.
    const QUuid oldest = m.activeToasts().last().id;
    m.show(QStringLiteral("sixth"), std::nullopt, Style::info, 3600);
    QCOMPARE(m.activeToasts().size(), 5);
    QCOMPARE(m.activeToasts().first().title, QStringLiteral("sixth"));
    // The probe toast carries only the oldest toast's id, with the other fields empty.
    QVERIFY(!m.activeToasts().contains(ToastManager::Toast{oldest, {}, {}, {}, {}}));
}

void ToastManagerTest::styleIconsAndAssets()
{
    // Each style maps to its own icon name. Warning uses a bundled asset while info does not.
    QCOMPARE(ToastManager::Toast::icon(Style::success), QStringLiteral("success"));
    QCOMPARE(ToastManager::Toast::icon(Style::error), QStringLiteral("icon-error"));
    QCOMPARE(ToastManager::Toast::icon(Style::git), QStringLiteral("arrow.triangle.branch"));
    QCOMPARE(ToastManager::Toast::icon(Style::reminder), QStringLiteral("bell.badge.fill"));
    QVERIFY(ToastManager::Toast::usesAsset(Style::warning));
    QVERIFY(!ToastManager::Toast::usesAsset(Style::info));
}

CORVANE_TEST_MAIN(ToastManagerTest)
#include "ToastManagerTest.moc"
