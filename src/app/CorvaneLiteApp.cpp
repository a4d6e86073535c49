#include "app/CorvaneLiteApp.h"

#include <QVariantMap>

#include "Platform/TestEnvironment.h"
#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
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

void terminate(AppState &appState)
{
    appState.flushSave();
    // They may hold tokens.
    AgentTerminalSession::removeAllTemporaryFiles();
    UserDefaults::standard().flush();
}

} // namespace corvane::CorvaneLiteApp
