#include "Models/AIProvider.h"

namespace corvane {

namespace {
struct ProviderInfo
{
    AIProvider provider;
    const char *raw;
    const char *label;
};
constexpr ProviderInfo kProviders[] = {
    {AIProvider::claudeCLI, "claudeCLI", "Claude Code (subscription)"},
    {AIProvider::codexCLI, "codexCLI", "OpenAI Codex (subscription)"},
    {AIProvider::openAI, "openAI", "OpenAI API key"},
    {AIProvider::anthropic, "anthropic", "Anthropic API key"},
};
const ProviderInfo &info(AIProvider provider)
{
    for (const ProviderInfo &p : kProviders) {
        if (p.provider == provider)
            return p;
    }
    return kProviders[0];
}
} // namespace

QString rawValue(AIProvider provider)
{
    return QString::fromLatin1(info(provider).raw);
}

QString label(AIProvider provider)
{
    return QString::fromLatin1(info(provider).label);
}

std::optional<AIProvider> aiProviderFromRawValue(const QString &raw)
{
    for (const ProviderInfo &p : kProviders) {
        if (raw == QLatin1String(p.raw))
            return p.provider;
    }
    return std::nullopt;
}

QList<AIProvider> allAIProviders()
{
    QList<AIProvider> all;
    for (const ProviderInfo &p : kProviders)
        all.append(p.provider);
    return all;
}

} // namespace corvane
