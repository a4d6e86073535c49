#pragma once

#include <optional>

#include <QDateTime>

#include "Models/PresenceSignal.h"

namespace corvane {

// Working/done signals of an agent that cannot report through hooks, derived
// from whether its screen keeps changing.
struct PtyActivityHeuristic
{
    double quietInterval = 4.0; // seconds without a change before "stop"
    std::optional<qint64> lastFingerprint;
    std::optional<QDateTime> lastChangeAt;
    bool active = false;

    // The first sample is only remembered; a change makes an inactive heuristic
    // active (userPromptSubmit); no change for quietInterval while active makes
    // it inactive (stop). The fingerprint is always stored.
    std::optional<PresenceSignal> observe(qint64 fingerprint, const QDateTime &at);
};

} // namespace corvane
