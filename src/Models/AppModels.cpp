#include "Models/AppModels.h"

namespace corvane {

namespace {
struct ModelName
{
    ClaudeModel model;
    const char *raw;
};
constexpr ModelName kModelNames[] = {
    {ClaudeModel::opus, "opus"},
    {ClaudeModel::opus47, "claude-opus-4-7"},
    {ClaudeModel::opus47_1m, "claude-opus-4-7[1m]"},
    {ClaudeModel::opus4, "claude-opus-4-6"},
    {ClaudeModel::opus4_1m, "claude-opus-4-6[1m]"},
    {ClaudeModel::opus45, "claude-opus-4-5"},
    {ClaudeModel::sonnet, "sonnet"},
    {ClaudeModel::sonnet4, "claude-sonnet-4-6"},
    {ClaudeModel::sonnet4_1m, "claude-sonnet-4-6[1m]"},
    {ClaudeModel::sonnet45, "claude-sonnet-4-5"},
    {ClaudeModel::haiku, "haiku"},
    {ClaudeModel::haiku35, "claude-haiku-4-5"},
};
} // namespace

QString rawValue(ClaudeModel model)
{
    for (const ModelName &m : kModelNames) {
        if (m.model == model)
            return QString::fromLatin1(m.raw);
    }
    return {};
}

std::optional<ClaudeModel> claudeModelFromRawValue(const QString &raw)
{
    for (const ModelName &m : kModelNames) {
        if (raw == QLatin1String(m.raw))
            return m.model;
    }
    return std::nullopt;
}

QList<ClaudeModel> allClaudeModels()
{
    QList<ClaudeModel> all;
    for (const ModelName &m : kModelNames)
        all.append(m.model);
    return all;
}

QString rawValue(ClaudeCodeMode mode)
{
    return mode == ClaudeCodeMode::plan ? QStringLiteral("plan") : QStringLiteral("build");
}

std::optional<ClaudeCodeMode> claudeCodeModeFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("plan"))
        return ClaudeCodeMode::plan;
    if (raw == QLatin1String("build"))
        return ClaudeCodeMode::build;
    return std::nullopt;
}

} // namespace corvane
