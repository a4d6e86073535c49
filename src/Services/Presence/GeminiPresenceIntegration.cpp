#include "Services/Presence/GeminiPresenceIntegration.h"

#include "Platform/RuntimeDirectory.h"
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
    QList<std::pair<QString, QString>> table;
    for (const HookEvent &row : kEvents)
        table.append({row.argument, row.argument});
    return agentWriterSource(table);
}

std::expected<void, AgentPresenceIntegration::Error>
GeminiPresenceIntegration::installHooks(const QString &, const QString &coordinationDir)
{
    if (auto made = makeFolder(coordinationDir + QStringLiteral("/presence")); !made)
        return made;
    return writePrivateFile(presenceScriptURL(), scriptSource());
}

QFuture<bool> GeminiPresenceIntegration::installGlobalHooks()
{
    if (const auto temporary = RuntimeDirectory::path())
        (void)installHooks(QString(), *temporary);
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
