/*
 * Turns successive screen fingerprints into start and stop signals for one agent.
 */
#include "Models/PtyActivityHeuristic.h"

namespace corvane {

std::optional<PresenceSignal> PtyActivityHeuristic::observe(qint64 fingerprint, const QDateTime &at)
{
    const std::optional<qint64> previous = lastFingerprint;
    lastFingerprint = fingerprint;
    if (!previous)
        return std::nullopt;
    if (*previous != fingerprint) {
        // Every change restarts the quiet clock: with quietInterval 4.0, a change at 10 s followed
        // by unchanged samples at 13 s and 14 s yields stop only at 14 s.
        lastChangeAt = at;
        if (!active) {
            active = true;
            return PresenceSignal::userPromptSubmit;
        }
        return std::nullopt;
    }
    if (active && lastChangeAt && lastChangeAt->msecsTo(at) >= qint64(quietInterval * 1000)) {
        active = false;
        return PresenceSignal::stop;
    }
    return std::nullopt;
}

} // namespace corvane
