#pragma once

#include <QLabel>
#include <QPointer>

#include "ViewModels/ClaudeTerminalSplitViewModel.h"

namespace corvane {

class AgentTerminalSession;
class AppState;

// A pane's side of presence: its agent is registered with the store when the terminal shows,
// its process end and its screen fallback feed the store.
namespace PanePresence {

// The name, else the folder's last component, else "Terminal".
QString label(const ClaudeTerminalSplitViewModel::Pane &pane);
void attach(AppState &appState, AgentTerminalSession &session, const ClaudeTerminalSplitViewModel::Pane &pane);
// What the registration depends on: the pane's name and folder. A change registers the pane again,
// so the sidebar and notices carry the new label.
QString registrationKey(const ClaudeTerminalSplitViewModel::Pane &pane);
void registerPane(AppState &appState, const ClaudeTerminalSplitViewModel::Pane &pane);

} // namespace PanePresence

// The pane header's state text for its agent, following the store.
class PanePresenceLabel : public QLabel
{
    Q_OBJECT
public:
    PanePresenceLabel(AppState &appState, const QString &agentId, QWidget *parent = nullptr);

private:
    void refresh();

    AppState &m_appState;
    QString m_agentId; // lower case
};

} // namespace corvane
