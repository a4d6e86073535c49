#pragma once

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

namespace corvane {

// The small value types of the application state. Every enumeration's raw
// value is its identifier and is part of the stored or shown vocabulary:
// construction from a raw value is exact (case-sensitive, no trimming), and
// the all… lists keep the declaration order.

// Main sections of the window.
enum class SidebarSection
{
    chat,
    sessions,
    cockpit,
    notes,
    todos,
    files,
    workHub,
    usage,
    terminal,
    customize
};

QString rawValue(SidebarSection section);
inline QString label(SidebarSection section)
{
    return rawValue(section);
}
// Image name; a system symbol when isSystemIcon, else one of the app's own assets.
QString icon(SidebarSection section);
bool isSystemIcon(SidebarSection section);
// Sections that apply the interface zoom to their own content.
bool isNativeSurface(SidebarSection section);
std::optional<SidebarSection> sidebarSectionFromRawValue(const QString &raw);
// The case's own name ("chat", "workHub"): the stable part of widget object names.
QString key(SidebarSection section);
QList<SidebarSection> allSidebarSections();

// Git sub-views. Their icons are always the app's own assets.
enum class GitSection
{
    changes,
    branches,
    pullRequests,
    stashes,
    tags,
    history,
    worktrees
};

QString rawValue(GitSection section);
QString key(GitSection section);
inline QString label(GitSection section)
{
    return rawValue(section);
}
QString icon(GitSection section);
inline bool isSystemIcon(GitSection)
{
    return false;
}
std::optional<GitSection> gitSectionFromRawValue(const QString &raw);
QList<GitSection> allGitSections();

// The agent whose usage statistics are shown.
enum class AgentType
{
    claude,
    codex
};

QString rawValue(AgentType type);
// Short title for the usage view's provider picker.
QString shortName(AgentType type);
std::optional<AgentType> agentTypeFromRawValue(const QString &raw);
QList<AgentType> allAgentTypes();

// Model choice of the default agent. The raw value is the name passed after
// "--model"; sonnet is the tool's own default and passes no model argument.
enum class ClaudeModel
{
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
enum class ClaudeCodeMode
{
    plan,
    build
};

QString rawValue(ClaudeCodeMode mode);
std::optional<ClaudeCodeMode> claudeCodeModeFromRawValue(const QString &raw);
QList<ClaudeCodeMode> allClaudeCodeModes();

// One repository of the recent list and the open tabs; identified by its path.
struct RecentRepo
{
    QString path;
    QString name;
    std::optional<QDateTime> lastUsed;

    QString id() const { return path; }

    // Keys "path", "name" and, when known, "lastUsed" as seconds since 2001-01-01 UTC.
    QJsonObject toJson() const;
    // None when "path" or "name" is missing or not text, or "lastUsed" is not a number.
    static std::optional<RecentRepo> fromJson(const QJsonObject &object);

    friend bool operator==(const RecentRepo &, const RecentRepo &) = default;
};

// The offer to move the bottom terminal into the folder an agent works in.
struct AgentDirectoryOffer
{
    QString paneName;
    QUrl url;

    // An offer only while the Agents section shows a started pane whose folder
    // differs from the terminal's (after resolving "." and ".."). A blank pane
    // name becomes "This agent"; the agent's folder is kept as given.
    static std::optional<AgentDirectoryOffer> make(bool isAgentSection, bool paneStarted,
                                                   const QString &paneName,
                                                   const std::optional<QUrl> &agentDir,
                                                   const QUrl &terminalDir);

    friend bool operator==(const AgentDirectoryOffer &, const AgentDirectoryOffer &) = default;
};

// Labels of an agent pane's activity bar.
namespace AgentActivityLabel {
// "working" without a tool, "subagent" for "Agent", the last part of an MCP tool name.
QString text(const std::optional<QString> &toolName);
// "42s", or "2m 05s" from one minute on (minutes are not folded into hours).
QString elapsed(qint64 seconds);
} // namespace AgentActivityLabel

// Where a row of equally wide panes must scroll so that one pane is fully
// visible, moving as little as possible.
namespace PaneReveal {
std::optional<double> origin(qint64 index, double paneLength, double spacing, double padding,
                             double visibleLength, double contentLength, double currentOrigin);
} // namespace PaneReveal

// Whether restarting an agent pane asks first.
namespace RestartChatPrompt {
enum class Decision
{
    restartNow,
    askFirst
};
Decision decide(bool skipConfirm);
} // namespace RestartChatPrompt

} // namespace corvane
