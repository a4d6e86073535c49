/*
 * Maps each AI provider to the string the settings store and to the label shown for it. Every
 * function looks its answer up in the single table kProviders through EnumTable, so the table is
 * the one place that ties the two strings to a value.
 */
#include "Models/AIProvider.h"

#include "Models/EnumTable.h"

namespace corvane {

namespace {
struct ProviderRow
{
    AIProvider value;
    const char *raw;
    const char *label;
};
// Reading a stored choice matches these raw strings, so renaming one leaves settings that hold the
// old string unreadable; a new provider needs its own row.
constexpr ProviderRow kProviders[] = {
    {AIProvider::claudeCLI, "claudeCLI", "Claude Code (subscription)"},
    {AIProvider::codexCLI, "codexCLI", "OpenAI Codex (subscription)"},
    {AIProvider::openAI, "openAI", "OpenAI API key"},
    {AIProvider::anthropic, "anthropic", "Anthropic API key"},
};
} // namespace

QString rawValue(AIProvider provider)
{
    return EnumTable::rawOf(kProviders, provider);
}

QString label(AIProvider provider)
{
    return QLatin1String(EnumTable::rowOf(kProviders, provider).label);
}

std::optional<AIProvider> aiProviderFromRawValue(const QString &raw)
{
    return EnumTable::valueOf(kProviders, raw);
}

QList<AIProvider> allAIProviders()
{
    return EnumTable::valuesOf(kProviders);
}

} // namespace corvane
