#pragma once

#include <optional>

#include <QString>

namespace corvane {

// The second agent's tool ("codex").
class CodexService
{
public:
    CodexService() = delete;

    // Its executable: the first existing file in the usual folders, else one on
    // the enriched PATH. Worked out once and remembered, a miss included.
    static std::optional<QString> codexPath();
    // Forgets the remembered answer (the next call looks again).
    static void invalidateCache();
};

} // namespace corvane
