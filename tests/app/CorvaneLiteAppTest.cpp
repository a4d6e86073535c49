/*
 * Checks the application's start-up helpers: registering defaults, start-up under the test
 * harness, the launch task's settings migration and sound install, and how activation and quit
 * drive the section dwell tracker into analytics. The first three tests use defaults backed by a
 * file in a temporary folder. The others use the standard defaults and the shared analytics hook,
 * and the last test unhooks analytics when it ends.
 */
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/TestEnvironment.h"
#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"
#include "Services/NotificationSettings.h"
#include "Services/SectionDwellTracker.h"
#include "Services/TodoReminderSound.h"
#include "ViewModels/AppState.h"
#include "app/CorvaneLiteApp.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class CorvaneLiteAppTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void registersTheThreeDefaults();
    void storedValueWins();
    void startUpUnderTheHarnessOnlyRegisters();
    void launchTaskMigratesAndInstallsTheSound();
    void activationAndQuitTimeTheShownSection();
};

// Registered values can be read back but are not stored: the backing file is never created.
void CorvaneLiteAppTest::registersTheThreeDefaults()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.json"));
    UserDefaults defaults(file);
    CorvaneLiteApp::registerDefaults(defaults);
    QCOMPARE(defaults.number(QStringLiteral("NSInitialToolTipDelay")), std::optional<double>(100));
    QCOMPARE(defaults.boolean(QStringLiteral("autoLearn")), std::optional<bool>(true));
    QCOMPARE(defaults.boolean(QStringLiteral("analyticsEnabled")), std::optional<bool>(true));
    QVERIFY(!QFile::exists(file));
}

void CorvaneLiteAppTest::storedValueWins()
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    // A value stored before registering wins over the registered default of true.
    defaults.setValue(QStringLiteral("analyticsEnabled"), false);
    CorvaneLiteApp::registerDefaults(defaults);
    QCOMPARE(defaults.boolean(QStringLiteral("analyticsEnabled")), std::optional<bool>(false));
}

void CorvaneLiteAppTest::startUpUnderTheHarnessOnlyRegisters()
{
    // Precondition: this process counts as running under the harness, and startUp takes its
    // shorter path in that case.
    QVERIFY(TestEnvironment::isRunningXCTest());
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    // An obsolete setting that a full start-up drops; under the harness it stays, while
    // MainWindowTest's child process shows it removed outside the harness.
    defaults.setValue(QStringLiteral("buildPermissionMode"), QStringLiteral("plan"));
    CorvaneLiteApp::startUp(defaults);
    QCOMPARE(defaults.boolean(QStringLiteral("autoLearn")), std::optional<bool>(true));
    QVERIFY(defaults.contains(QStringLiteral("buildPermissionMode")));
}

void CorvaneLiteAppTest::launchTaskMigratesAndInstallsTheSound()
{
    UserDefaults &defaults = UserDefaults::standard();
    // The legacy presence value is false, so the migration carries false to the needs-input key
    // instead of a default.
    defaults.setValue(NotificationSettings::legacyPresenceKey, false);
    CorvaneLiteApp::launchTask();
    QCOMPARE(defaults.boolean(NotificationSettings::presenceNeedsInputKey), std::optional<bool>(false));
    // The sound is written by a worker.
    QTRY_VERIFY(TodoReminderSound::isInstalled());
    QVERIFY(QFile::exists(TodoReminderSound::installedPath()));
}

void CorvaneLiteAppTest::activationAndQuitTimeTheShownSection()
{
    QList<QHash<QString, QString>> dwells;
    UserDefaults::standard().setValue(QStringLiteral("analyticsEnabled"), true);
    // Only section_dwell events are collected, so other signals that the state sends do not change
    // the count.
    AnalyticsService::configure([&dwells](const QString &signal, const QHash<QString, QString> &parameters) {
        if (signal == QStringLiteral("section_dwell"))
            dwells.append(parameters);
    });
    AppState state;
    SectionDwellTracker *tracker = state.sectionDwellTracker();
    // Fixed probe answers make the tick below count the same way, whatever the machine's real
    // input.
    tracker->setActivityProbe([] { return true; }, [] { return 0.0; });
    CorvaneLiteApp::applicationBecameActive(state);
    // Activation starts the clock on the section shown now and starts its timer.
    QCOMPARE(tracker->clock().section, std::optional(state.analyticsSectionKey()));
    QVERIFY(tracker->isTimerRunning());
    // One counted step, as the timer would make it 15 s later.
    tracker->tick(tracker->clock().lastTick->addSecs(15));
    // Quitting reports the counted time as one event and stops the timer.
    CorvaneLiteApp::terminate(state);
    QCOMPARE(dwells.size(), 1);
    // The chat section is reported under the analytics name "Agents".
    QCOMPARE(dwells.first().value(QStringLiteral("section")), QStringLiteral("Agents"));
    QVERIFY(!tracker->isTimerRunning());
    // The dwell was already reported, so a second quit sends nothing more.
    CorvaneLiteApp::terminate(state); // nothing left to report
    QCOMPARE(dwells.size(), 1);
    // Unhooked so that later tests send no events to this list.
    AnalyticsService::configure({});
}

CORVANE_TEST_MAIN(CorvaneLiteAppTest)
#include "CorvaneLiteAppTest.moc"
