#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include "Models/AppModels.h"
#include "Models/CodingAgent.h"
#include "Services/WorkspacesPersistenceService.h"

class QThreadPool;
class QTimer;

namespace corvane {

struct AppTheme;
class AgentTerminalSession;
class BuildRunState;

// The Agents section: named workspaces, each a row of agent panes with one
// active pane; one agent session and one build state per pane, keyed by the
// pane's id (which stays with the pane across workspaces); restored from and
// saved to "workspaces.json". Main thread only.
class ClaudeTerminalSplitViewModel : public QObject
{
    Q_OBJECT
public:
    enum class PaneAxis
    {
        horizontal,
        vertical
    };
    static QString rawValue(PaneAxis axis);
    static std::optional<PaneAxis> paneAxisFromRawValue(const QString &raw);
    static inline const QString kPaneAxisKey = QStringLiteral("paneAxisOverride");
    static constexpr int kSaveDelayMs = 500;
    // A pane's id as its agent's hooks and settings carry it (upper case), and as the presence
    // store keys it (lower case).
    static QString agentIdText(const QUuid &paneId);
    static QString presenceKey(const QUuid &paneId);

    struct Pane
    {
        QUuid id;
        std::optional<QString> repoPath;
        QString name;
        std::optional<QColor> tint;
        std::optional<QString> sessionId;
        bool started = false;
        bool hasRunInRepo = false;
        bool resumeOnNextLaunch = false;
        CodingAgent agent;
        int restartToken = 0;
        std::optional<QString> liveWorkingDir;

        std::optional<QString> effectiveWorkingDir() const { return liveWorkingDir ? liveWorkingDir : repoPath; }
        // A new pane; no agent means the current default agent.
        static Pane make(const std::optional<QString> &repoPath = std::nullopt, bool started = false,
                         const std::optional<CodingAgent> &agent = std::nullopt);
        bool operator==(const Pane &) const = default;
    };

    struct Workspace
    {
        QUuid id;
        QString name;
        QList<Pane> panes; // never empty
        QUuid activePaneId;

        // An empty row gets one fresh pane; the first pane is active.
        static Workspace make(const QUuid &id, const QString &name, QList<Pane> panes);
        bool operator==(const Workspace &) const = default;
    };

    struct SharedWorktreePeer
    {
        QString paneName;
        QString workspaceName;
        bool operator==(const SharedWorktreePeer &) const = default;
    };

    struct Restored
    {
        QList<Workspace> workspaces;
        QUuid activeId;
    };

    using Persist = std::function<void(const QList<PersistedWorkspace> &, const QUuid &)>;
    template <typename T> using Deferred = std::function<T()>;

    // Restores "workspaces.json" (or the given file), else starts with one
    // new workspace. An unreadable file is set aside and reported in a toast.
    explicit ClaudeTerminalSplitViewModel(const std::optional<QString> &initialRepoPath,
                                          QObject *parent = nullptr,
                                          const QString &filePath = WorkspacesPersistenceService::fileURL());
    // Terminates nothing: sessions outlive the model only at quit.
    ~ClaudeTerminalSplitViewModel() override;

    static std::optional<Restored> restore(const QList<PersistedWorkspace> &workspaces, const QUuid &activeId);

    // ---- state ----
    const QList<Workspace> &workspaces() const { return m_workspaces; }
    QUuid activeWorkspaceId() const { return m_activeWorkspaceId; }
    void setActiveWorkspaceId(const QUuid &id);
    std::optional<PaneAxis> paneAxisOverride() const { return m_paneAxisOverride; }
    void setPaneAxisOverride(std::optional<PaneAxis> axis);

    const Workspace *activeWorkspace() const;
    QList<Pane> panes() const;
    void setPanes(const QList<Pane> &panes);
    // A new random id (matching no pane) when there is no active workspace.
    QUuid activePaneId() const;
    void setActivePaneId(const QUuid &id);
    bool canClose() const;
    bool canCloseWorkspace() const { return m_workspaces.size() >= 2; }
    // The pane with this id in any workspace.
    std::optional<Pane> pane(const QUuid &id) const;

    // ---- saving ----
    void setPersist(Persist persist) { m_persist = std::move(persist); }
    void setSaveDelay(int milliseconds);
    // Saves the state as it is now, after a quiet interval, off the GUI thread.
    void scheduleSave();
    bool isSavePending() const;
    // Cancels the pending save, waits for a running one and saves at once.
    void saveNow();
    QList<PersistedWorkspace> persistedSnapshot() const;

    // ---- pane row direction, shared folders, focus ----
    QList<SharedWorktreePeer> sharedWorktreePeers(const QUuid &paneId) const;
    void cycleAxisOverride();
    void togglePaneAxis(PaneAxis effective);
    void addPaneVertical();
    void focus(const QUuid &paneId);

    // ---- pane sessions ----
    static QString sessionSignature(const QString &repoPath, ClaudeModel model, ClaudeCodeMode mode,
                                    const CodingAgent &agent, const QString &command, int restartToken);
    // The pane's session, replaced when its launch signature changed; the deferred
    // inputs are evaluated only when a new session is built.
    AgentTerminalSession *session(const Pane &pane, ClaudeModel model, ClaudeCodeMode mode, const AppTheme &theme,
                                  const Deferred<QString> &injectionContext,
                                  const Deferred<std::optional<QString>> &mcpConfigJSON,
                                  const Deferred<std::optional<QString>> &settingsJSON);
    // The pane's current session, none before its view asked for one.
    AgentTerminalSession *existingSession(const QUuid &paneId) const { return m_sessions.value(paneId); }
    void start(const QUuid &paneId, const std::optional<QString> &repo);
    // Pastes the prompt into the active pane's default agent and submits it. False, sending
    // nothing, when the active pane runs another agent or its agent is not running.
    bool submitToActivePane(const QString &prompt);

    // The application's connected repository. A new pane (added, in a new workspace, the first
    // one, or the one left when the last pane closes) starts its agent there; without one it
    // offers the folder chooser.
    std::optional<QString> currentRepoPath() const { return m_currentRepoPath; }
    void setCurrentRepoPath(const std::optional<QString> &path) { m_currentRepoPath = path; }
    Pane newPane() const;

    // ---- pane operations ----
    static const QList<QColor> &tintPalette();
    void addPane();
    void addPane(const QString &startingIn);
    void addResumePane(const std::optional<QString> &repoPath, const QString &sessionId);
    void closePane(const QUuid &paneId);
    void duplicatePane(const QUuid &paneId);
    void restartTerminal(const QUuid &paneId);
    void setAgent(const CodingAgent &agent, const QUuid &paneId);
    void setTint(const std::optional<QColor> &tint, const QUuid &paneId);
    void setLiveWorkingDir(const std::optional<QString> &folder, const QString &agentId);
    void followWorktree(const QString &folder, const QUuid &paneId);
    void movePane(const QUuid &paneId, int toIndex);
    bool focusAdjacentPane(int delta);
    void reveal(const QUuid &paneId);
    void focusTerminal(const QUuid &paneId);
    bool shouldClaimKeyboardFocus(const QUuid &paneId) const { return paneId == activePaneId(); }
    std::optional<int32_t> processPID(const QString &agentId) const;
    void renamePane(const QUuid &paneId, const QString &name);

    // ---- workspace operations ----
    void addWorkspace();
    void closeWorkspace(const QUuid &workspaceId);
    bool workspaceHasRunningChats(const QUuid &workspaceId) const;
    void switchWorkspace(const QUuid &workspaceId);
    bool switchAdjacentWorkspace(int delta);
    void renameWorkspace(const QUuid &workspaceId, const QString &name);
    void moveWorkspace(const QUuid &fromId, const QUuid &toId);
    void movePaneToWorkspace(const QUuid &paneId, const QUuid &targetWorkspaceId);
    void movePaneToNewWorkspace(const QUuid &paneId);

    // ---- builds and export ----
    BuildRunState *buildState(const QUuid &paneId);
    // The command saved for the pane's main repository (worktrees share it); empty when none.
    QString savedBuildCommand(const QUuid &paneId) const;
    void setBuildCommand(const QString &command, const QUuid &paneId);
    // Runs the saved command where the agent works, unless a run goes on.
    void runBuild(const QUuid &paneId);
    // Stops the pane's running build and everything it started.
    void stopBuild(const QUuid &paneId);
    // The pane's terminal text, scroll-back included; none without a session.
    std::optional<QString> exportText(const QUuid &paneId) const;
    // "<name, else folder, else session>.txt" with every "/" made "-".
    QString exportFileName(const QUuid &paneId) const;
    // Writes the text atomically; a failure is shown in an error toast.
    static bool writeExport(const QString &path, const QString &text);

Q_SIGNALS:
    void workspacesChanged();
    void activeWorkspaceIdChanged();
    void paneAxisOverrideChanged();
    // A pane's terminal should take the keyboard focus (after the current event).
    void focusTerminalRequested(const QUuid &paneId);
    void saved();

private:
    void migrateCoordinationFolders() const;
    std::optional<qsizetype> activeIndex() const;
    qsizetype indexOfWorkspace(const QUuid &id) const;
    qsizetype indexOfActivePane(const QUuid &id) const;
    void appendAndActivate(const Pane &pane);
    // Changes one pane of the active row and saves; false when the row has no such pane.
    bool updateActivePane(const QUuid &paneId, const std::function<void(Pane &)> &change);
    void resetToFreshPane(const QUuid &paneId);
    void carrySession(const Pane &pane, const std::optional<QString> &to);
    void dropSession(const QUuid &paneId);
    std::optional<QString> buildCommandKey(const Pane &pane) const;
    std::optional<Pane> detachPaneFromActive(const QUuid &paneId);
    void writeSnapshot(const QList<PersistedWorkspace> &snapshot, const QUuid &activeId);
    void firstLaunchBookkeeping(const QUuid &paneId, bool wasStarted);

    QList<Workspace> m_workspaces;
    QUuid m_activeWorkspaceId;
    std::optional<QString> m_currentRepoPath;
    std::optional<PaneAxis> m_paneAxisOverride;
    QHash<QUuid, AgentTerminalSession *> m_sessions;
    QHash<QUuid, BuildRunState *> m_buildStates;
    // Folder → the main repository root its build command is kept under (see buildCommandKey).
    mutable QHash<QString, QString> m_buildCommandKeys;
    // Transcript copies of folder switches still running, by pane (see carrySession).
    QHash<QUuid, QFuture<void>> m_transcriptCopies;
    QString m_filePath;
    Persist m_persist;
    QTimer *m_saveTimer = nullptr;
    // One writer thread, so saves reach the file in the order they were made.
    QThreadPool *m_writer = nullptr;
    QList<PersistedWorkspace> m_pendingSnapshot;
    QUuid m_pendingActiveId;
};

} // namespace corvane
