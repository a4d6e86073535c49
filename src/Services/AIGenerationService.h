#pragma once

#include <expected>
#include <functional>
#include <optional>

#include <QFuture>
#include <QString>
#include <QUrl>

#include "Models/AIProvider.h"

namespace corvane {

// Why a generation failed: one complete sentence, shown to the user as it is.
struct AIGenerationError
{
    QString message;
    QString description() const { return message; }
    bool operator==(const AIGenerationError &) const = default;
};

// The generated text; on success it is never blank. Nothing is trimmed or
// reshaped except the Codex answer (trimmed); callers shape it themselves.
using AIGenerationResult = std::expected<QString, AIGenerationError>;

// Turns one prompt into one short text (a commit message, a pull-request title
// and description) through the provider chosen under "aiProvider": the default
// agent's tool, the Codex tool, or the OpenAI or Anthropic API with the user's
// key from the keychain. Call from the main thread; tool runs and keychain
// reads happen on worker threads, requests through the HTTP client.
class AIGenerationService
{
public:
    AIGenerationService() = delete;

    // Reads an API key; called on a worker thread. The defaults read the keychain.
    using KeyReader = std::function<std::optional<QString>()>;

    static AIProvider provider();
    static QFuture<AIGenerationResult> generate(const QString &prompt, const QString &repoPath);

    static QFuture<AIGenerationResult> runCLI(const QString &prompt, const QString &repoPath,
                                              int timeoutMs = kToolTimeoutMs);
    static QFuture<AIGenerationResult> runCodex(const QString &prompt, const QString &repoPath,
                                                int timeoutMs = kToolTimeoutMs);
    static QFuture<AIGenerationResult> runOpenAI(const QString &prompt, KeyReader readKey = {});
    static QFuture<AIGenerationResult> runAnthropic(const QString &prompt, KeyReader readKey = {});

    // Settings with the vendors' public hosts as defaults.
    static QUrl openAIBaseURL();
    static QUrl anthropicBaseURL();

    static constexpr int kToolTimeoutMs = 60000;
    static constexpr int kRequestTimeoutMs = 60000;
    // Linux takes at most 128 KiB per argument, its terminating NUL included;
    // a longer prompt goes to the Codex tool through its standard input.
    static constexpr qsizetype kMaxArgumentBytes = 128 * 1024 - 1;

    static const QString kProviderKey;
    static const QString kOpenAIBaseURLKey;
    static const QString kAnthropicBaseURLKey;
};

} // namespace corvane
