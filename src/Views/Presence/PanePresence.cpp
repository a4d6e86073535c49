/*
 * Connects a terminal pane to the presence store. registerPane starts the folder's watcher and
 * registers the agent under the pane's presence key. attach also routes the session's exit and
 * heuristic signals into AppState. PanePresenceLabel shows the header text, refreshing on store
 * changes and on changes to pending permission requests, with the same detail and colour helpers
 * as the sidebar list.
 */
#include "Views/Presence/PanePresence.h"

#include <QFileInfo>

#include "Services/PermissionHookService.h"
#include "ViewModels/AgentTerminalSession.h"
#include "ViewModels/AppState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Presence/AgentPresenceHUD.h"

namespace corvane {

QString PanePresence::label(const ClaudeTerminalSplitViewModel::Pane &pane)
{
    if (!pane.name.isEmpty())
        return pane.name;
    // The folder's last path component is used: for example "/src/proj" gives "proj".
    if (pane.repoPath && !pane.repoPath->isEmpty())
        return QFileInfo(*pane.repoPath).fileName();
    return QStringLiteral("Terminal");
}

QString PanePresence::registrationKey(const ClaudeTerminalSplitViewModel::Pane &pane)
{
    // The key joins the name and the folder with '|'. A pane without a folder gives "name|", so
    // adding a folder later changes the key.
    return pane.name + QLatin1Char('|') + pane.repoPath.value_or(QString());
}

void PanePresence::registerPane(AppState &appState, const ClaudeTerminalSplitViewModel::Pane &pane)
{
    // A pane may run in a repository no one connected (a fresh home, a folder from the
    // chooser): its presence lines are followed all the same. Started once per root.
    if (pane.repoPath && !pane.repoPath->isEmpty())
        appState.startPresenceWatcher(*pane.repoPath);
    appState.presenceStore()->registerAgent(ClaudeTerminalSplitViewModel::presenceKey(pane.id), label(pane),
                                            pane.agent.id, pane.repoPath.value_or(QString()),
                                            QDateTime::currentDateTimeUtc());
}

void PanePresence::attach(AppState &appState, AgentTerminalSession &session,
                          const ClaudeTerminalSplitViewModel::Pane &pane)
{
    const QString agentId = ClaudeTerminalSplitViewModel::presenceKey(pane.id);
    registerPane(appState, pane);
    // The callbacks hold a QPointer, so once AppState is destroyed they do nothing instead of
    // touching it.
    QPointer<AppState> state(&appState);
    // The session drops these when it is replaced, so a late exit never reaches the next agent.
    session.onTerminated = [state, agentId](std::optional<int32_t> exitCode) {
        if (state)
            state->agentTerminated(agentId, exitCode);
    };
    session.onHeuristicSignal = [state, agentId](PresenceSignal signal) {
        if (state)
            state->presenceStore()->apply(presenceEvent(agentId, signal, QDateTime::currentDateTimeUtc()));
    };
}

PanePresenceLabel::PanePresenceLabel(AppState &appState, const QString &agentId, QWidget *parent)
    : QLabel(parent),
      m_appState(appState),
      m_agentId(agentId.toLower())
{
    setObjectName(QStringLiteral("panePresenceState"));
    setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::medium));
    connect(appState.presenceStore(), &PresenceStore::agentsChanged, this, &PanePresenceLabel::refresh);
    connect(appState.terminalPermissionBroker(), &PermissionHookService::pendingRequestsChanged, this,
            &PanePresenceLabel::refresh);
    refresh();
}

void PanePresenceLabel::refresh()
{
    const std::optional<AgentPresence> record = m_appState.presenceStore()->presence(m_agentId);
    // With no store record for this agent, the label is hidden rather than left with stale text.
    if (!record) {
        hide();
        return;
    }
    // A pending permission request shows as waiting whatever the store says, the same override the
    // sidebar applies with its waiting set.
    const PresenceState state = m_appState.isAgentWaiting(m_agentId) ? PresenceState::waiting : record->state;
    const QString text = AgentPresenceHUD::detail(*record, state);
    // The inherited text colour: this label's own is the state's.
    QColor secondary = (parentWidget() ? parentWidget()->palette() : palette()).color(QPalette::WindowText);
    secondary.setAlphaF(0.6f);
    setText(text);
    setAccessibleName(QStringLiteral("Agent state: ") + text);
    ThemeStyle::setTextColor(this, AgentPresenceHUD::detailColor(state, secondary));
    show();
}

} // namespace corvane
