/*
 * Installs presence reporting into Gemini by merging hook groups into the "hooks" object of its
 * settings file. The entries are found again later by the script's file name. Only three events
 * are hooked, and BeforeAgent and AfterAgent report as UserPromptSubmit and Stop. Launches only
 * prepare the presence folder and script and never touch the settings.
 */
#include "Services/Presence/GeminiPresenceIntegration.h"

#include "Platform/TextTools.h"

namespace corvane {

using TextTools::shellQuoted;

namespace {

const QList<AgentPresenceIntegration::HookEvent> kEvents{
    {QStringLiteral("SessionStart"), QStringLiteral("SessionStart")},
    {QStringLiteral("BeforeAgent"), QStringLiteral("UserPromptSubmit")},
    {QStringLiteral("AfterAgent"), QStringLiteral("Stop")},
};
const QString kMarker = QStringLiteral("gemini-presence.mjs");

} // namespace

GeminiPresenceIntegration::GeminiPresenceIntegration(const QString &settingsURL)
    : m_settingsURL(settingsURL)
{
}

QString GeminiPresenceIntegration::presenceScriptURL()
{
    return hubDirectory() + QStringLiteral("/gemini-presence.mjs");
}

QByteArray GeminiPresenceIntegration::scriptSource()
{
    return agentWriterSourceOf(kEvents);
}

std::expected<void, AgentPresenceIntegration::Error>
GeminiPresenceIntegration::installHooks(const QString &, const QString &coordinationDir)
{
    return preparePresence(coordinationDir);
}

QFuture<bool> GeminiPresenceIntegration::installGlobalHooks()
{
    (void)writeWriterScript(); // the hooks below point at it
    // The install's result is the merge alone, so a failed script write does not change it.
    return QtFuture::makeReadyFuture(mergeHooks());
}

bool GeminiPresenceIntegration::mergeHooks() const
{
    const QString prefix = shellQuoted(resolvedNode()) + QLatin1Char(' ') + shellQuoted(presenceScriptURL());
    return mergeHookGroups(m_settingsURL, kEvents, prefix, kMarker);
}

bool GeminiPresenceIntegration::isGloballyInstalled() const
{
    return holdsOurHookAnywhere(m_settingsURL, kMarker);
}

} // namespace corvane
