#pragma once

#include <QColor>
#include <QString>

namespace corvane {

// The kind of one tool call of the default agent, for the symbol and colour the activity bar
// draws it with. Names are matched exactly; everything else (MCP tools too) is `other`.
enum class ToolType
{
    read,
    edit,
    write,
    bash,
    grep,
    glob,
    agent,
    webFetch,
    webSearch,
    lsp,
    skill,
    task,
    other
};

// The platform's standard named colours; each has a light and a dark shade.
enum class SystemColor
{
    blue,
    orange,
    green,
    purple,
    cyan,
    pink,
    indigo,
    teal,
    yellow,
    mint,
    gray,
    red
};

namespace ToolTypes {
ToolType from(const QString &toolName);
// The system symbol of the kind.
QString icon(ToolType type);
SystemColor color(ToolType type);
} // namespace ToolTypes

QColor systemColor(SystemColor color, bool isDark);

} // namespace corvane
