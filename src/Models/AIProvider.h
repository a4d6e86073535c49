#pragma once

#include <optional>

#include <QList>
#include <QString>

namespace corvane {

// Who writes short texts (commit messages, pull-request titles). The raw value
// is what the settings store under "aiProvider".
enum class AIProvider
{
    claudeCLI,
    codexCLI,
    openAI,
    anthropic
};

QString rawValue(AIProvider provider);
QString label(AIProvider provider);
// Exact, case-sensitive.
std::optional<AIProvider> aiProviderFromRawValue(const QString &raw);
QList<AIProvider> allAIProviders();

} // namespace corvane
