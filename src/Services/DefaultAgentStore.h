#pragma once

#include <functional>
#include <optional>

#include <QSet>
#include <QString>

#include "Models/CodingAgent.h"

namespace corvane {

class UserDefaults;

// The agent new panes start with, kept in the user defaults ("defaultAgentId",
// "defaultAgentCommand"). While nothing is stored, the first installed picker
// preset is chosen once per process and stored (a seed that found nothing before the
// login shell's PATH was known is tried again). Main thread only.
class DefaultAgentStore
{
public:
    using Detection = std::function<QSet<QString>()>;

    // detectionComplete tells whether a detection now sees every tool folder (the login shell's
    // PATH is known); a seed that found nothing before is tried again. None: always complete.
    DefaultAgentStore(UserDefaults &defaults, Detection detectInstalled,
                      std::function<bool()> detectionComplete = {});

    // Standard user defaults with the fast (never waiting) detection.
    static DefaultAgentStore &shared();

    QString agentId();
    void setAgentId(const QString &id);
    QString customCommand() const;
    void setCustomCommand(const QString &command);
    CodingAgent agent();

    static std::optional<QString> seedAgentId(const QSet<QString> &installed);

private:
    UserDefaults &m_defaults;
    Detection m_detectInstalled;
    std::function<bool()> m_detectionComplete;
    bool m_didAttemptSeed = false;
    std::optional<QString> m_seededId;
};

} // namespace corvane
