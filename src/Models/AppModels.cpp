/*
 * Backs the app's enumerations (sidebar and git sections, agent types, Claude models, modes) with
 * constant row tables, and each accessor is one EnumTable lookup in its table. Small pure helpers
 * follow: the JSON form of a recent repository, the agent folder offer built from URLs, the labels
 * for agent activity, the scroll origin that reveals a pane, and the choice to restart a chat.
 * None of them keeps state between calls.
 */
#include "Models/AppModels.h"

#include <algorithm>

#include <QDir>

#include "Models/EnumTable.h"
#include "Platform/ReferenceDate.h"

namespace corvane {

namespace {

using EnumTable::rawOf;
using EnumTable::rowOf;
using EnumTable::valueOf;
using EnumTable::valuesOf;

struct SidebarRow
{
    SidebarSection value;
    const char *raw;
    const char *key;
    const char *icon;
    bool isSystemIcon;
    bool isNativeSurface;
};
// The raw column holds display titles that differ from the keys: chat's raw is "Agents" and its
// key is "chat". sidebarSectionFromRawValue matches the raw column only.
constexpr SidebarRow kSidebarSections[] = {
    {SidebarSection::chat, "Agents", "chat", "icon-agent", false, true},
    {SidebarSection::sessions, "Sessions", "sessions", "icon-sessions", false, false},
    {SidebarSection::cockpit, "Cockpit", "cockpit", "square.grid.2x2", true, false},
    {SidebarSection::notes, "Quick Note", "notes", "note.text", true, false},
    {SidebarSection::todos, "Todos", "todos", "checklist", true, false},
    {SidebarSection::files, "Files", "files", "files", false, true},
    {SidebarSection::workHub, "Tickets Hub", "workHub", "work_hub_icon", false, false},
    {SidebarSection::usage, "Usage", "usage", "icon-usage", false, false},
    {SidebarSection::terminal, "Terminal", "terminal", "terminal", false, true},
    {SidebarSection::customize, "Toolkit", "customize", "icon-toolkit", false, false},
};

struct GitRow
{
    GitSection value;
    const char *raw;
    const char *key;
    const char *icon;
};
// As above, raw is the spaced title ("Pull Requests") and key the identifier ("pullRequests").
constexpr GitRow kGitSections[] = {
    {GitSection::changes, "Changes", "changes", "changes"},
    {GitSection::branches, "Branches", "branches", "branch"},
    {GitSection::pullRequests, "Pull Requests", "pullRequests", "pr"},
    {GitSection::stashes, "Stashes", "stashes", "icon-stashes"},
    {GitSection::tags, "Tags", "tags", "icon-tag"},
    {GitSection::history, "History", "history", "icon-git_history"},
    {GitSection::worktrees, "Worktrees", "worktrees", "worktrees"},
};

struct AgentTypeRow
{
    AgentType value;
    const char *raw;
    const char *shortName;
};
constexpr AgentTypeRow kAgentTypes[] = {
    {AgentType::claude, "Claude Code", "Claude"},
    {AgentType::codex, "Codex", "Codex"},
};

struct ModelRow
{
    ClaudeModel value;
    const char *raw;
};
// Aliases and full ids are separate rows, so a stored "opus" reads back as opus and never as
// opus47.
constexpr ModelRow kModels[] = {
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

struct ModeRow
{
    ClaudeCodeMode value;
    const char *raw;
};
constexpr ModeRow kModes[] = {
    {ClaudeCodeMode::plan, "plan"},
    {ClaudeCodeMode::build, "build"},
};

// Spaces and tabs, not line breaks.
bool isHorizontalSpace(QChar c)
{
    // Tab is a control character, not a space separator, so it is tested by hand. Line feed and
    // carriage return are controls too and so fall outside.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isBlankIgnoringLineBreaks(const QString &text)
{
    // Empty text counts as blank, because all_of over nothing is true. Text holding a line break
    // is never blank.
    return std::all_of(text.cbegin(), text.cend(), isHorizontalSpace);
}

} // namespace

QString rawValue(SidebarSection section)
{
    return rawOf(kSidebarSections, section);
}

QString icon(SidebarSection section)
{
    return QLatin1String(rowOf(kSidebarSections, section).icon);
}

bool isSystemIcon(SidebarSection section)
{
    return rowOf(kSidebarSections, section).isSystemIcon;
}

bool isNativeSurface(SidebarSection section)
{
    return rowOf(kSidebarSections, section).isNativeSurface;
}

std::optional<SidebarSection> sidebarSectionFromRawValue(const QString &raw)
{
    return valueOf(kSidebarSections, raw);
}

QList<SidebarSection> allSidebarSections()
{
    return valuesOf(kSidebarSections);
}

QString key(SidebarSection section)
{
    return QLatin1String(rowOf(kSidebarSections, section).key);
}

QString key(GitSection section)
{
    return QLatin1String(rowOf(kGitSections, section).key);
}

QString rawValue(GitSection section)
{
    return rawOf(kGitSections, section);
}

QString icon(GitSection section)
{
    return QLatin1String(rowOf(kGitSections, section).icon);
}

std::optional<GitSection> gitSectionFromRawValue(const QString &raw)
{
    return valueOf(kGitSections, raw);
}

QList<GitSection> allGitSections()
{
    return valuesOf(kGitSections);
}

QString rawValue(AgentType type)
{
    return rawOf(kAgentTypes, type);
}

QString shortName(AgentType type)
{
    return QLatin1String(rowOf(kAgentTypes, type).shortName);
}

std::optional<AgentType> agentTypeFromRawValue(const QString &raw)
{
    return valueOf(kAgentTypes, raw);
}

QList<AgentType> allAgentTypes()
{
    return valuesOf(kAgentTypes);
}

QString rawValue(ClaudeModel model)
{
    return rawOf(kModels, model);
}

std::optional<ClaudeModel> claudeModelFromRawValue(const QString &raw)
{
    return valueOf(kModels, raw);
}

QList<ClaudeModel> allClaudeModels()
{
    return valuesOf(kModels);
}

QString rawValue(ClaudeCodeMode mode)
{
    return rawOf(kModes, mode);
}

std::optional<ClaudeCodeMode> claudeCodeModeFromRawValue(const QString &raw)
{
    return valueOf(kModes, raw);
}

QList<ClaudeCodeMode> allClaudeCodeModes()
{
    return valuesOf(kModes);
}

QJsonObject RecentRepo::toJson() const
{
    QJsonObject object{{QStringLiteral("path"), path}, {QStringLiteral("name"), name}};
    // lastUsed is written only when set, as seconds through ReferenceDate, and fromJson takes its
    // absence as no date.
    if (lastUsed)
        object.insert(QStringLiteral("lastUsed"), ReferenceDate::toSeconds(*lastUsed));
    return object;
}

std::optional<RecentRepo> RecentRepo::fromJson(const QJsonObject &object)
{
    const QJsonValue path = object.value(QStringLiteral("path"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue lastUsed = object.value(QStringLiteral("lastUsed"));
    // A missing or non-string path or name rejects the whole entry.
    if (!path.isString() || !name.isString())
        return std::nullopt;
    RecentRepo repo{path.toString(), name.toString(), std::nullopt};
    // lastUsed may be a number, missing or null; any other type, such as a string, rejects the
    // entry instead of dropping the date.
    if (lastUsed.isDouble())
        repo.lastUsed = ReferenceDate::fromSeconds(lastUsed.toDouble());
    else if (!lastUsed.isUndefined() && !lastUsed.isNull())
        return std::nullopt;
    return repo;
}

std::optional<AgentDirectoryOffer> AgentDirectoryOffer::make(bool isAgentSection, bool paneStarted,
                                                             const QString &paneName,
                                                             const std::optional<QUrl> &agentDir,
                                                             const QUrl &terminalDir)
{
    if (!isAgentSection || !paneStarted || !agentDir)
        return std::nullopt;
    if (QDir::cleanPath(agentDir->toLocalFile()) == QDir::cleanPath(terminalDir.toLocalFile()))
        return std::nullopt;
    const QString trimmed = paneName.trimmed();
    return AgentDirectoryOffer{trimmed.isEmpty() ? QStringLiteral("This agent") : trimmed, *agentDir};
}

namespace AgentActivityLabel {

QString text(const std::optional<QString> &toolName)
{
    // A tool name made only of line breaks is not blank here and is returned as it stands.
    if (!toolName || isBlankIgnoringLineBreaks(*toolName))
        return QStringLiteral("working");
    const QString &name = *toolName;
    if (name == QLatin1String("Agent"))
        return QStringLiteral("subagent");
    // "mcp__github__create_issue" gives "create_issue". "mcp__x__" ends in an empty part, so the
    // full name is kept.
    if (name.startsWith(QLatin1String("mcp__"))) {
        const QString last = name.split(QStringLiteral("__")).last();
        return last.isEmpty() ? name : last;
    }
    return name;
}

QString elapsed(qint64 seconds)
{
    // Negative input clamps to zero, so -5 gives "0s". 59 gives "59s", and 125 gives "2m 05s".
    const qint64 s = std::max<qint64>(seconds, 0);
    if (seconds > 59)
        return QString::number(s / 60) + QStringLiteral("m ") + QString::asprintf("%02d", int(s % 60)) +
               QStringLiteral("s");
    return QString::number(s) + QStringLiteral("s");
}

} // namespace AgentActivityLabel

namespace PaneReveal {

std::optional<double> origin(qint64 index, double paneLength, double spacing, double padding,
                             double visibleLength, double contentLength, double currentOrigin)
{
    if (index < 0 || visibleLength <= 0 || paneLength <= 0)
        return std::nullopt;
    // Pane index i starts after the padding and i earlier panes with their spacing.
    const double start = padding + double(index) * (paneLength + spacing);
    const double end = start + paneLength;
    double target = currentOrigin;
    // Scrolls the least distance that brings the pane fully into view. Example: padding 10, pane
    // 100, spacing 20 and index 2 give start 250 and end 350. With visible 200 and origin 0 the
    // end is past view, so the target is 350-200+10=160. A pane before the view aligns its start
    // less the padding.
    if (end > currentOrigin + visibleLength)
        target = end - visibleLength + padding;
    else if (start < currentOrigin)
        target = start - padding;
    // With content 500 and visible 200 the range is 0..300, so 160 stands. Content shorter than
    // the view pins the origin at 0.
    return std::clamp(target, 0.0, std::max(contentLength - visibleLength, 0.0));
}

} // namespace PaneReveal

namespace RestartChatPrompt {

Decision decide(bool skipConfirm)
{
    return skipConfirm ? Decision::restartNow : Decision::askFirst;
}

} // namespace RestartChatPrompt

} // namespace corvane
