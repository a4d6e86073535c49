#include "app/CorvaneLiteApp.h"

#include <QDateTime>
#include <QVariantMap>

#include "Platform/TestEnvironment.h"
#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "Services/NotificationSettings.h"
#include "Services/SectionDwellTracker.h"
#include "Services/TodoReminderSound.h"
#include "ViewModels/AgentTerminalSession.h"
#include "ViewModels/AppState.h"
#include "Views/Components/ThemeStyle.h"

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
    if (TestEnvironment::isRunningXCTest())
        return;
    // Takes seconds: runs in the background so agents and tools find it ready.
    ClaudeCodeService::warmShellPATH();
    defaults.remove(QStringLiteral("buildPermissionMode"));
}

void launchTask()
{
    NotificationSettings::migrateLegacyKeysIfNeeded();
    TodoReminderSound::ensureInstalled();
}

void applicationBecameActive(AppState &appState)
{
    appState.sectionDwellTracker()->sectionChanged(appState.analyticsSectionKey(), QDateTime::currentDateTimeUtc());
    appState.settleVisiblePaneRequests();
}

void terminate(AppState &appState)
{
    appState.sectionDwellTracker()->flush(QDateTime::currentDateTimeUtc());
    appState.flushSave();
    appState.terminalPermissionBroker()->stopListening();
    // They may hold tokens.
    AgentTerminalSession::removeAllTemporaryFiles();
    UserDefaults::standard().flush();
}

} // namespace corvane::CorvaneLiteApp
