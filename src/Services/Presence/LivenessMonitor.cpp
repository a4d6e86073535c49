/*
 * Translates an agent process's end into a presence update: the exit code is checked against a
 * fixed set of clean codes, and the store receives a liveness signal stamped with the current UTC
 * time.
 */
#include "Services/Presence/LivenessMonitor.h"

#include <QDateTime>

#include "ViewModels/PresenceStore.h"

namespace corvane {

LivenessMonitor::LivenessMonitor(PresenceStore &store)
    : m_store(store)
{
}

const QSet<qint32> &LivenessMonitor::cleanExitCodes()
{
    static const QSet<qint32> codes{0, 129, 130, 143};
    return codes;
}

bool LivenessMonitor::isClean(std::optional<qint32> exitCode)
{
    return cleanExitCodes().contains(exitCode.value_or(0));
}

void LivenessMonitor::agentTerminated(const QString &agentId, std::optional<qint32> exitCode)
{
    m_store.apply(LivenessSignal{agentId, false, !isClean(exitCode)}, QDateTime::currentDateTimeUtc());
}

} // namespace corvane
