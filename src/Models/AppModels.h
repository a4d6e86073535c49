#pragma once

#include <optional>

#include <QList>
#include <QString>

namespace corvane {

// Model choice of the default agent. The raw value is the name passed after
// "--model"; sonnet is the tool's own default and passes no model argument.
enum class ClaudeModel {
    opus,
    opus47,
    opus47_1m,
    opus4,
    opus4_1m,
    opus45,
    sonnet,
    sonnet4,
    sonnet4_1m,
    sonnet45,
    haiku,
    haiku35,
};

QString rawValue(ClaudeModel model);
inline QString cliName(ClaudeModel model)
{
    return rawValue(model);
}
std::optional<ClaudeModel> claudeModelFromRawValue(const QString &raw);
QList<ClaudeModel> allClaudeModels();

// Working mode of the default agent's panes.
enum class ClaudeCodeMode { plan, build };

QString rawValue(ClaudeCodeMode mode);
std::optional<ClaudeCodeMode> claudeCodeModeFromRawValue(const QString &raw);

} // namespace corvane
