#pragma once

#include <optional>

#include <QSet>
#include <QString>

namespace corvane {

class PresenceStore;

// Turns an agent process's exit code into a liveness signal for the store. Main thread.
class LivenessMonitor
{
public:
    explicit LivenessMonitor(PresenceStore &store);

    // 0, 129, 130 and 143: a normal end, and the ends after hang-up, interrupt and terminate.
    static const QSet<qint32> &cleanExitCodes();
    static bool isClean(std::optional<qint32> exitCode);

    // A missing code counts as 0.
    void agentTerminated(const QString &agentId, std::optional<qint32> exitCode);

private:
    PresenceStore &m_store;
};

} // namespace corvane
