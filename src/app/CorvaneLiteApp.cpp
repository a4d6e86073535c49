/*
 * Free functions that the application entry runs at fixed moments: registering defaults and
 * starting services, registering the settings panes, the first-show task, becoming active and
 * quitting. startUp registers the defaults before its test-harness check, so a test process gets
 * the registered values even though no service starts in it. installSettings stores pane factories
 * that capture the app state and key-binding store by reference, so both must outlive the settings
 * window. terminate closes the dwell span and saves state before flushing the user defaults last.
 */
#include "app/CorvaneLiteApp.h"

#include <QDateTime>
#include <QVariantMap>

#include "Platform/CrashHandler.h"
#include "Platform/TestEnvironment.h"
#include "Services/AnalyticsService.h"
#include "Services/CrashReportService.h"
#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "Services/NotificationSettings.h"
#include "Services/SectionDwellTracker.h"
#include "Services/TodoReminderSound.h"
#include "ViewModels/AgentTerminalSession.h"
#include "ViewModels/AppState.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Settings/AISettingsView.h"
#include "Views/Settings/AppearanceSettingsView.h"
#include "Views/Settings/GeneralSettingsView.h"
#include "Views/Settings/KeyboardSettingsView.h"
#include "Views/Settings/GitHubSettingsView.h"
#include "Views/Settings/NotificationsSettingsView.h"
#include "Views/Settings/PermissionsSettingsView.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Settings/SettingsWindow.h"
#include "Platform/Widgets/WebView.h"

namespace corvane::CorvaneLiteApp {

void registerDefaults(UserDefaults &defaults)
{
    defaults.registerDefaults({
        {ThemeStyle::kToolTipDelayKey, 100},
        {QStringLiteral("autoLearn"), true},
        {QStringLiteral("analyticsEnabled"), true},
    });
}

void startUp(UserDefaults &defaults)
{
    registerDefaults(defaults);
    // Under the test harness only the defaults are registered. No crash handler, analytics,
    // crash-report collection or background shell work starts in a test process.
    if (TestEnvironment::isRunningXCTest())
        return;
    CrashHandler::install();
    AnalyticsService::configure();
    AnalyticsService::appLaunched();
    (void)CrashReportService::reportPendingCrashes();
    // Takes seconds: runs in the background so agents and tools find it ready.
    ClaudeCodeService::warmShellPATH();
    defaults.remove(QStringLiteral("buildPermissionMode"));
}

void installSettings(AppState &appState, KeybindingStore &keybindings)
{
    SettingsView::registerPane(QStringLiteral("general"), [](QWidget *parent) { return new GeneralSettingsView(parent); });
    // Captures appState and keybindings by reference. The factory runs each time the pane is made,
    // so both must outlive every later call.
    SettingsView::registerPane(QStringLiteral("appearance"), [&appState, &keybindings](QWidget *parent) {
        return new AppearanceSettingsView(appState, keybindings, parent);
    });
    SettingsView::registerPane(QStringLiteral("ai"), [](QWidget *parent) { return new AISettingsView(parent); });
    SettingsView::registerPane(QStringLiteral("github"), [](QWidget *parent) { return new GitHubSettingsView(parent); });
    SettingsView::registerPane(QStringLiteral("notifications"),
                               [](QWidget *parent) { return new NotificationsSettingsView(parent); });
    SettingsView::registerPane(QStringLiteral("permissions"),
                               [](QWidget *parent) { return new PermissionsSettingsView(parent); });
    SettingsView::registerPane(QStringLiteral("keyboard"),
                               [&keybindings](QWidget *parent) { return new KeyboardSettingsView(keybindings, parent); });
    // Installed last, after all seven panes are registered.
    SettingsWindow::install(appState, keybindings);
}

void launchTask()
{
    NotificationSettings::migrateLegacyKeysIfNeeded();
    // A disk write and a sync: never on the GUI thread.
    (void)TodoReminderSound::ensureInstalledInBackground();
    // The web engine can only start on the GUI thread and takes a second or more: with the
    // window's first show, not as a freeze when the first pull request opens.
    (void)WebView::sharedProfile();
}

void applicationBecameActive(AppState &appState)
{
    // Reports the current analytics section key with the current UTC time, so the span is measured
    // from the moment of activation.
    appState.sectionDwellTracker()->sectionChanged(appState.analyticsSectionKey(), QDateTime::currentDateTimeUtc());
    appState.settleVisiblePaneRequests();
}

void terminate(AppState &appState)
{
    // The running span is closed with the quit time before the save. The defaults are flushed
    // last, so any default written by the steps above reaches disk too.
    appState.sectionDwellTracker()->flush(QDateTime::currentDateTimeUtc());
    appState.flushSave();
    // The permission broker stops listening before the agents' temporary files are removed.
    appState.terminalPermissionBroker()->stopListening();
    // They may hold tokens.
    AgentTerminalSession::removeAllTemporaryFiles();
    UserDefaults::standard().flush();
}

} // namespace corvane::CorvaneLiteApp
