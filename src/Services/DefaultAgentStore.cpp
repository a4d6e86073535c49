/*
 * Holds the default coding agent in the user defaults, under an id key and a custom-command key.
 * agent() resolves a stored id, or a trimmed custom command for the "custom" id. When no id is
 * stored, it seeds one from the installed-agent detection and writes it back. agentId() falls back
 * to agent(), so reading the id can run detection and store a seed.
 */
#include "Services/DefaultAgentStore.h"

#include "Platform/TextTools.h"
#include "Platform/UserDefaults.h"
#include "Services/AgentAvailabilityService.h"
#include "Services/ClaudeCodeService.h"

namespace corvane {

namespace {
const QString kAgentIdKey = QStringLiteral("defaultAgentId");
const QString kCommandKey = QStringLiteral("defaultAgentCommand");
const QString kCustomId = QStringLiteral("custom");

} // namespace

DefaultAgentStore::DefaultAgentStore(UserDefaults &defaults, Detection detectInstalled,
                                     std::function<bool()> detectionComplete)
    : m_defaults(defaults),
      m_detectInstalled(std::move(detectInstalled)),
      m_detectionComplete(std::move(detectionComplete))
{}

DefaultAgentStore &DefaultAgentStore::shared()
{
    static DefaultAgentStore store(
        UserDefaults::standard(), [] { return AgentAvailabilityService::detectInstalledAgentsFast(); },
        [] { return ClaudeCodeService::shellPATHCaptured(); });
    return store;
}

QString DefaultAgentStore::agentId()
{
    if (const auto stored = m_defaults.string(kAgentIdKey))
        return *stored;
    // With nothing stored, this goes through agent(), which may run detection and persist a seeded
    // id as a side effect.
    return agent().id;
}

void DefaultAgentStore::setAgentId(const QString &id)
{
    m_defaults.setValue(kAgentIdKey, id);
}

QString DefaultAgentStore::customCommand() const
{
    return m_defaults.stringValue(kCommandKey);
}

void DefaultAgentStore::setCustomCommand(const QString &command)
{
    m_defaults.setValue(kCommandKey, command);
}

CodingAgent DefaultAgentStore::agent()
{
    if (const auto stored = m_defaults.string(kAgentIdKey)) {
        if (*stored != kCustomId)
            return CodingAgent::resolve(*stored, QString());
        const QString command = TextTools::trimSpacesAndTabs(customCommand());
        // A "custom" id with a blank or whitespace-only command yields the Claude agent, while the
        // stored id stays "custom".
        return command.isEmpty() ? CodingAgent::claude() : CodingAgent::custom(command);
    }
    if (!m_didAttemptSeed) {
        // Completeness is read before detecting, so a PATH that becomes known during detection
        // cannot mark an earlier, partial detection as final.
        const bool complete = !m_detectionComplete || m_detectionComplete();
        m_seededId = seedAgentId(m_detectInstalled());
        // Seeding stops once it found an id or ran with the full PATH. An empty result from a
        // partial detection leaves the flag false, so the next call detects again.
        m_didAttemptSeed = m_seededId || complete;
        if (m_seededId)
            m_defaults.setValue(kAgentIdKey, *m_seededId);
    }
    return m_seededId ? CodingAgent::resolve(*m_seededId, QString()) : CodingAgent::claude();
}

std::optional<QString> DefaultAgentStore::seedAgentId(const QSet<QString> &installed)
{
    // Preset order sets priority: with presets ordered a, b and installed {b, a}, the seed is a.
    for (const CodingAgent &a : CodingAgent::pickerPresets()) {
        if (installed.contains(a.id))
            return a.id;
    }
    return std::nullopt;
}

} // namespace corvane
