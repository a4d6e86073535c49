/*
 * Setters for navigation and pending-action state. Each goes through assign, whose result tells
 * whether the value changed. Selecting chat, or leaving the Git section, emits
 * paneVisibilityMayHaveChanged so pending requests for panes that just became visible are settled.
 * Helpers such as openMarkdownFile chain setters to jump somewhere in one call. The usage agent
 * choice is stored in user defaults and restored along with the model choice.
 */
#include "ViewModels/AppState.h"

#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"

namespace corvane {

void AppState::setSelectedSection(SidebarSection section)
{
    // An unchanged section returns early, with no analytics event and no visibility signal.
    if (!assign(m_selectedSection, section, &AppState::selectedSectionChanged))
        return;
    AnalyticsService::sectionViewed(rawValue(section));
    if (section == SidebarSection::chat)
        Q_EMIT paneVisibilityMayHaveChanged();
}

void AppState::setSelectedGitSection(std::optional<GitSection> section)
{
    const bool wasShown = m_selectedGitSection.has_value();
    if (!assign(m_selectedGitSection, section, &AppState::selectedGitSectionChanged))
        return;
    // Only going from some Git section to none can reveal the chat panes; switching between Git
    // sections, or opening one, cannot.
    if (wasShown && !section)
        Q_EMIT paneVisibilityMayHaveChanged();
}

// A selected Git section yields "Git · " followed by its raw value; otherwise the sidebar
// section's raw value is used.
QString AppState::analyticsSectionKey() const
{
    if (m_selectedGitSection)
        return QStringLiteral("Git \u00B7 ") + rawValue(*m_selectedGitSection);
    return rawValue(m_selectedSection);
}

void AppState::setPendingCreatePR(bool pending)
{
    assign(m_pendingCreatePR, pending, &AppState::pendingCreatePRChanged);
}

void AppState::setPendingOpenPRNumber(std::optional<int> number)
{
    assign(m_pendingOpenPRNumber, number, &AppState::pendingOpenPRNumberChanged);
}

void AppState::setPendingWorktreeFocusPath(const std::optional<QString> &path)
{
    assign(m_pendingWorktreeFocusPath, path, &AppState::pendingWorktreeFocusPathChanged);
}

void AppState::setPendingOpenTodoId(std::optional<QUuid> id)
{
    assign(m_pendingOpenTodoId, id, &AppState::pendingOpenTodoIdChanged);
}

void AppState::setSelectedNoteID(std::optional<QUuid> id)
{
    assign(m_selectedNoteID, id, &AppState::selectedNoteIDChanged);
}

void AppState::setChatInputDraft(const QString &text)
{
    assign(m_chatInputDraft, text, &AppState::chatInputDraftChanged);
}

void AppState::setPendingChatSend(bool pending)
{
    assign(m_pendingChatSend, pending, &AppState::pendingChatSendChanged);
}

void AppState::selectFile(const QString &path)
{
    assign(m_selectedFileURL, path, &AppState::selectedFileURLChanged);
}

void AppState::openMarkdownFile(const QString &path)
{
    setSelectedGitSection(std::nullopt);
    setSelectedSection(SidebarSection::files);
    selectFile(path);
}

void AppState::openTodoFromReminder(QUuid id)
{
    setSelectedSection(SidebarSection::todos);
    setSelectedGitSection(std::nullopt);
    setPendingOpenTodoId(id);
}

void AppState::setClaudeModel(ClaudeModel model)
{
    assign(m_claudeModel, model, &AppState::claudeModelChanged);
}

void AppState::setClaudeMode(ClaudeCodeMode mode)
{
    assign(m_claudeMode, mode, &AppState::claudeModeChanged);
}

void AppState::setSelectedUsageAgent(AgentType agent)
{
    assign(m_selectedUsageAgent, agent, &AppState::selectedUsageAgentChanged);
    // Written to defaults on every call, even when the value did not change.
    UserDefaults::standard().setValue(selectedUsageAgentKey, rawValue(agent));
}

// Missing or unrecognised stored values leave the current choices as they are. The usage agent is
// assigned directly, not through its setter, so restoring does not write it back to defaults.
void AppState::restoreAgentChoices()
{
    const UserDefaults &defaults = UserDefaults::standard();
    if (const auto raw = defaults.string(claudeModelKey)) {
        if (const auto model = claudeModelFromRawValue(*raw))
            setClaudeModel(*model);
    }
    if (const auto raw = defaults.string(selectedUsageAgentKey)) {
        if (const auto agent = agentTypeFromRawValue(*raw))
            assign(m_selectedUsageAgent, *agent, &AppState::selectedUsageAgentChanged);
    }
}

} // namespace corvane
