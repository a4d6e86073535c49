#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariant>

#include "Models/AppModels.h"
#include "Models/AppTheme.h"
#include "Services/PermissionHookService.h"
#include "Services/Presence/LivenessMonitor.h"
#include "Services/Presence/WorktreeFollow.h"
#include "ViewModels/PresenceStore.h"
#include "ViewModels/ToolActivityFeed.h"

class QTimer;

namespace corvane {

class AppNotificationDelegate;
class NotificationsStore;
class PRReviewWatcher;
class SystemInboxStore;
struct GitHubNotification;
class PresenceNotifier;
class PresenceWatcher;
class SectionDwellTracker;
class ClaudeTerminalSplitViewModel;
class GitViewModel;
class TerminalWorkspacesModel;

// The one application object: what the whole window shares. Created once by
// the application entry and kept for the life of the process; main thread only.
class AppState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double zoomLevel READ zoomLevel WRITE setZoomLevel NOTIFY zoomLevelChanged)
    Q_PROPERTY(
        corvane::AppTheme currentTheme READ currentTheme WRITE setCurrentTheme NOTIFY currentThemeChanged)
    Q_PROPERTY(
        QString currentRepoPath READ currentRepoPath WRITE setCurrentRepoPath NOTIFY currentRepoPathChanged)

public:
    static inline const QString themeKey = QStringLiteral("selectedTheme");
    static inline const QString claudeModelKey = QStringLiteral("claudeModel");
    static inline const QString selectedUsageAgentKey = QStringLiteral("selectedUsageAgent");

    // When a push from inside the application last succeeded (the repository model's push and
    // commit-and-push); the Git poll does not announce a push within 8 s of it. Main thread only.
    static inline QDateTime lastSelfPush = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    static inline const QString lastRepoKey = QStringLiteral("lastRepoPath");

    // Sets the plain defaults only; the application entry then calls
    // loadSavedState(). Tests construct the object without restoring anything.
    explicit AppState(QObject *parent = nullptr);

    // Restores the saved choices from the standard user defaults.
    void loadSavedState();

    // --- Section selection (AppStateNavigation.cpp) ---
    // The main section; a Git sub-view, when set, is shown instead of it. A change reports the
    // section to analytics (the Git sub-view does not) and, when the chat section or no Git
    // sub-view becomes visible, asks for the visible agent panes' queued requests to be settled.
    SidebarSection selectedSection() const { return m_selectedSection; }
    void setSelectedSection(SidebarSection section);
    std::optional<GitSection> selectedGitSection() const { return m_selectedGitSection; }
    void setSelectedGitSection(std::optional<GitSection> section);
    // The title of what the detail area shows: the section's, or "Git · " and the sub-view's.
    QString analyticsSectionKey() const;
    // The sections the sidebar lists, in its order; "Usage" only when an agent tool that
    // reports usage is installed.
    static QList<SidebarSection> visibleSections();
    // Clears the Git sub-view and selects the visible section step places on, wrapping at
    // the ends; from a section that is not listed, the first one.
    void cycleSection(int step);
    // Measures the time spent per shown section; told of every change of the selection.
    SectionDwellTracker *sectionDwellTracker() const { return m_sectionDwellTracker; }

    // --- Navigation requests: set by the asking view, cleared by the view that acts on them ---
    bool pendingCreatePR() const { return m_pendingCreatePR; }
    void setPendingCreatePR(bool pending);
    std::optional<int> pendingOpenPRNumber() const { return m_pendingOpenPRNumber; }
    void setPendingOpenPRNumber(std::optional<int> number);
    std::optional<QString> pendingWorktreeFocusPath() const { return m_pendingWorktreeFocusPath; }
    void setPendingWorktreeFocusPath(const std::optional<QString> &path);
    std::optional<QUuid> pendingOpenTodoId() const { return m_pendingOpenTodoId; }
    void setPendingOpenTodoId(std::optional<QUuid> id);
    // A selection, not a request: never cleared after use.
    std::optional<QUuid> selectedNoteID() const { return m_selectedNoteID; }
    void setSelectedNoteID(std::optional<QUuid> id);
    QString chatInputDraft() const { return m_chatInputDraft; }
    void setChatInputDraft(const QString &text);
    bool pendingChatSend() const { return m_pendingChatSend; }
    void setPendingChatSend(bool pending);

    // The file selected in the file browser (a path; empty when none).
    QString selectedFileURL() const { return m_selectedFileURL; }
    void selectFile(const QString &path);
    // Shows the file in the file browser.
    void openMarkdownFile(const QString &path);
    // Selects the to-do section and asks the board to open the to-do.
    void openTodoFromReminder(QUuid id);

    // --- Agent choices ---
    ClaudeModel claudeModel() const { return m_claudeModel; }
    void setClaudeModel(ClaudeModel model);
    ClaudeCodeMode claudeMode() const { return m_claudeMode; }
    void setClaudeMode(ClaudeCodeMode mode);
    AgentType selectedUsageAgent() const { return m_selectedUsageAgent; }
    // The usage dashboard's choice: stored under "selectedUsageAgent" even when unchanged.
    void setSelectedUsageAgent(AgentType agent);

    // Interface zoom. Every write is saved under "uiZoomLevel" (even an unchanged
    // value) except while the saved factor is being restored.
    double zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(double zoomLevel);
    bool isLoadingZoomLevel() const { return m_isLoadingZoomLevel; }
    void zoomIn();
    void zoomOut();
    void resetZoom();

    // Colour theme. Assigning stores nothing; setTheme() also saves the choice.
    const AppTheme &currentTheme() const { return m_currentTheme; }
    void setCurrentTheme(const AppTheme &theme);
    void setTheme(const AppTheme &theme);

    // The main window's reaction to the "themeChanged" notification: a text
    // object is resolved to a built-in theme, set and saved. Returns false (and
    // changes nothing) for any other object.
    bool applyThemeChangedNotification(const QVariant &object);

    // --- Connected repository and file listing (AppStateRepository.cpp) ---
    // The connected repository's folder; empty when none is open.
    QString currentRepoPath() const { return m_currentRepoPath; }
    void setCurrentRepoPath(const QString &path);
    bool hasRepo() const { return !m_currentRepoPath.isEmpty(); }
    // The folder's name, or "No Repository".
    QString currentRepoName() const;
    // The folder being connected, for the tab bar's loading mark; cleared 0.7 s after the
    // connection unless a newer one took its place.
    QString loadingRepoPath() const { return m_loadingRepoPath; }

    // The model of the connected repository; none when no repository is connected.
    std::shared_ptr<GitViewModel> gitVM() const { return m_gitVM; }
    // Connects the folder at once: records it as the last and most recent repository, adds its
    // tab, lists its files, restarts the Git poll and replaces the repository model. Git names
    // the repository that holds it (its top level) on a worker; when that differs, the top
    // level takes the folder's place everywhere. Runs again in full for the repository already
    // connected.
    void connectRepo(const QString &folder);
    // Repositories whose folder or git has not answered within unresponsiveAfterMs (a hung
    // network mount): their tabs are marked until the answer comes. The window never waits.
    QStringList unresponsiveRepoPaths() const { return m_unresponsiveRepoPaths; }
    void setUnresponsiveAfterMs(int milliseconds) { m_unresponsiveAfterMs = milliseconds; }
    // Leaves no repository connected; the tabs, the recent list and "lastRepoPath" stay.
    void disconnectRepo();
    // Finds a known local repository (open tabs first, then recent ones) whose "origin"
    // remote is owner/name on the hosted-Git service, ignoring letter case. Runs git: the
    // second form, given the first's folders, belongs off the GUI thread.
    std::optional<QString> localRepoPath(const QString &fullName) const;
    QStringList localRepoCandidates() const;
    static std::optional<QString> localRepoPathAmong(const QStringList &candidates, const QString &fullName);

    // Every regular file of the repository, listed off the GUI thread; a listing made for
    // another repository or setting than the current one is dropped.
    const QStringList &repoFiles() const { return m_repoFiles; }
    void loadFiles();
    QString fileSearchQuery() const { return m_fileSearchQuery; }
    void setFileSearchQuery(const QString &query);
    bool showHiddenFiles() const { return m_showHiddenFiles; }
    void toggleHiddenFiles();
    // The files whose own name contains the query, ignoring letter case; all without a query.
    QStringList filteredRepoFiles() const;

    // --- Shell terminals ---
    // The Terminal section's shell workspaces, made on first use and kept for
    // the life of the process; none before the first call.
    TerminalWorkspacesModel *terminalWorkspacesModel() const { return m_terminalWorkspacesModel; }
    TerminalWorkspacesModel *getTerminalWorkspacesModel();

    // --- Git poll behind the sidebar badges (AppStateGitPoll.cpp) ---
    // Refreshed every gitPollInterval() while a repository is connected; zero without one.
    int gitChangeCount() const { return m_gitChangeCount; }
    // Commits ahead of and behind the upstream; 0 without an upstream.
    int gitAheadCount() const { return m_gitAheadCount; }
    int gitBehindCount() const { return m_gitBehindCount; }
    int worktreeCount() const { return m_worktreeCount; }
    // Refreshed on every 20th poll.
    int openPRCount() const { return m_openPRCount; }
    int gitPollTick() const { return m_gitPollTick; }
    // The running poll's timer; none while stopped.
    QTimer *gitPollTimer() const { return m_gitPollTimer; }
    // Milliseconds between polls (3000); takes effect at the next start.
    int gitPollInterval() const { return m_gitPollInterval; }
    void setGitPollInterval(int milliseconds) { m_gitPollInterval = milliseconds; }

    // --- Notifications (AppStateNotifications.cpp) ---
    // The delegate of our desktop notifications, holding this state weakly.
    AppNotificationDelegate *notificationDelegate() const { return m_notificationDelegate; }
    // How a notification click reaches an agent's pane: set by the agent-pane side once its
    // model exists. reveal() shows the pane's workspace and the pane, and answers false when
    // no pane has the identifier.
    struct AgentPaneRouting
    {
        std::function<bool(const QUuid &)> reveal;
        std::function<void(const QUuid &)> focusTerminal;
    };
    // By default the agent-pane model's panes, when the model exists (it is never made here).
    const AgentPaneRouting &agentPaneRouting() const { return m_agentPaneRouting; }
    void setAgentPaneRouting(AgentPaneRouting routing) { m_agentPaneRouting = std::move(routing); }
    // A to-do reminder while the application is in front: its sound and a toast whose tap
    // opens the to-do.
    void presentTodoReminder(QUuid todoId, const QString &title);

    // --- Toolbar inbox (AppStateInbox.cpp) ---
    // The hosted-Git notification threads, the release-note announcements and the review
    // watcher, made with this state and kept for its life; the main window starts the pollers.
    NotificationsStore *notificationsStore() const { return m_notificationsStore; }
    SystemInboxStore *systemInbox() const { return m_systemInbox; }
    PRReviewWatcher *prReviewWatcher() const { return m_prReviewWatcher; }
    // Marks the thread read, then shows its pull request inside the app when a known local
    // repository has its origin (looked up off the GUI thread), else opens its web page.
    void openNotification(const GitHubNotification &notification);

    // --- Recent repositories and repository tabs (AppStateRepoTabs.cpp) ---
    static inline const QString recentReposKey = QStringLiteral("recentRepos");
    static inline const QString openRepoTabsKey = QStringLiteral("openRepoTabs");
    static constexpr int maxRecentRepos = 10;

    // The recent list, most recent first, read afresh from the settings each time.
    static QList<RecentRepo> getAllRecentRepos();
    QList<RecentRepo> allRecentRepos() const { return getAllRecentRepos(); }
    void addToRecentRepos(const QString &path, const QString &name);
    void rememberRecentRepo(const QString &folder);
    void removeFromRecentRepos(const QString &path);
    // Connects the entry's folder, or drops the entry when the folder is gone.
    void connectRecentRepo(const RecentRepo &repo);

    const QList<RecentRepo> &openRepoTabs() const { return m_openRepoTabs; }
    // Appends a tab unless one has the path.
    void addOpenTab(const QString &path, const QString &name);
    // Connects the tab's folder (nothing for the connected one); a tab whose folder is gone closes.
    void switchToRepoTab(const RecentRepo &tab);
    // Closing the connected tab connects its neighbour (the next, else the new last) or,
    // for the only tab, disconnects.
    void closeRepoTab(const RecentRepo &tab);

    // Makes the folder <parentDirectory>/<name> (missing parents too; an existing folder is
    // fine) and runs `git init` in it; answers the folder, or the failure's text (git's own
    // message when it fails). A name of ".", "..", or one holding "/" or a NUL is refused before
    // anything is created. Blocks until git has ended: call it off the main thread.
    static std::expected<QString, QString> createNewProject(const QString &name, const QString &parentDirectory);
    // ---- agent panes (AppStateAgents.cpp) ----
    // The Agents section's model, made on first use with the current repository, which its new
    // panes then follow. The first call also wires the permission broker to this state and
    // routes notification clicks to the panes.
    ClaudeTerminalSplitViewModel *claudeTerminalSplitVM() const { return m_claudeTerminalSplitVM; }
    ClaudeTerminalSplitViewModel *getClaudeTerminalSplitVM();
    // Idle until the agent-pane model is first asked for; wired once and never unwired.
    PermissionHookService *terminalPermissionBroker() const { return m_terminalPermissionBroker; }
    bool terminalBrokerStarted() const { return m_terminalBrokerStarted; }
    // After this turn of the event loop: agents whose panes are on screen answer their own
    // queued permission requests in their terminals.
    void settleVisiblePaneRequests();
    // Adds a pane resuming the agent session in the folder and shows the Agents section.
    void openTerminalSession(const std::optional<QString> &repoPath, const QString &sessionId);
    // The standing instructions handed to a new agent session: coordination when it runs in a
    // repository, the enabled foundation rules and the active skills; empty when none applies.
    QString terminalInjectionContext(const std::optional<QString> &repoPath) const;
    // Where the rule and skill texts come from; their stores set these. Unset gives no text.
    void setFoundationRulesContext(std::function<QString()> source) { m_foundationRulesContext = std::move(source); }
    void setActiveSkillsContext(std::function<QString(const std::optional<QString> &repoPath)> source)
    {
        m_activeSkillsContext = std::move(source);
    }
    // The quit path (also on SIGTERM/SIGINT): writes the agent workspaces now, when they exist.
    void flushSave();
    // Each agent pane registers under its pane id (any case) a test of whether it is on screen;
    // the entry lapses with its owner.
    void registerPaneVisibilityProbe(const QString &agentId, QObject *owner, std::function<bool()> isOnScreen);
    bool isTerminalPaneVisible(const QString &agentId) const;
    bool hasLivePane(const QString &agentId) const;
    // The offer to move the bottom terminal where the active agent works.
    std::optional<AgentDirectoryOffer> agentDirectoryOffer(bool isAgentSection) const;
    // An agent reported its working folder (and the command it ran): follow it into
    // another work tree, decided off the GUI thread.
    void reconcilePaneWorkingDir(const QString &agentId, const QString &cwd, const std::optional<QString> &cmd);
    static WorktreeFollow::Decision worktreeFollowDecision(const QString &cwd, const std::optional<QString> &cmd,
                                                               const std::optional<QString> &repoPath,
                                                               const std::optional<QString> &currentLive);

    // ---- agent presence (AppStatePresence.cpp) ----
    // The one store of every agent's presence, for the life of the state.
    PresenceStore *presenceStore() const { return m_presenceStore; }
    // The tool calls of the repositories the panes show, read once per repository per tick.
    ToolActivityFeed *toolActivityFeed() const { return m_toolActivityFeed; }
    // Turns the agents' process exits into liveness signals for the store.
    LivenessMonitor &livenessMonitor() { return m_livenessMonitor; }
    // Made on first use and kept.
    PresenceWatcher *presenceWatcher();
    PresenceNotifier *presenceNotifier();
    // Registers the agents' presence integrations and connects the watcher to the notifier, the
    // permission broker and worktree following. The application entry calls it once.
    void setupPresence();
    // Replays the ends of every repository's presence files (read off the GUI thread; a newer
    // replay wins), ends the agents without a pane, and restarts the watcher where the replay
    // stopped reading. Once per coordination root: later repositories share it, and the
    // watcher already follows them.
    void startPresenceWatcher(const QString &repoPath);
    // A queued permission request or a waiting presence state, identifiers in any case.
    bool isAgentWaiting(const QString &agentId) const;
    // The agent's presence state is working, identifier in any case.
    bool isAgentWorking(const QString &agentId) const;
    // Answers the agent's queued requests, writes a "Stop" line to its presence file (when the
    // pane has a repository) and marks it done.
    void clearAgentWaiting(const QString &agentId, const std::optional<QString> &repoPath);
    // The agent's process ended: ended when clean, crashed otherwise; its requests are answered.
    void agentTerminated(const QString &agentId, std::optional<qint32> exitCode);
    // The auto-resolutions of the broker by lower-case agent id, which hold back a waiting
    // notice for 30 s.
    void recordAutoResolution(const QString &agentId, const QDateTime &at)
    {
        m_terminalPermissionBroker->noteAutoResolved(agentId, at);
    }
    // How the notifier's checks are scheduled; tests run them by hand. Set before first use.
    void setPresenceSchedule(std::function<void(double, std::function<void()>)> schedule)
    {
        m_presenceSchedule = std::move(schedule);
    }

Q_SIGNALS:
    void claudeTerminalSplitVMChanged();
    void selectedSectionChanged();
    void selectedGitSectionChanged();
    // The chat section or the agent panes behind a Git sub-view became visible: the agent-pane
    // side releases queued permission requests of panes now on screen.
    void paneVisibilityMayHaveChanged();
    void pendingCreatePRChanged();
    void pendingOpenPRNumberChanged();
    void pendingWorktreeFocusPathChanged();
    void pendingOpenTodoIdChanged();
    void selectedNoteIDChanged();
    void selectedFileURLChanged();
    void chatInputDraftChanged();
    void pendingChatSendChanged();
    void claudeModelChanged();
    void claudeModeChanged();
    void selectedUsageAgentChanged();
    void zoomLevelChanged(double zoomLevel);
    void currentThemeChanged(const corvane::AppTheme &theme);
    void currentRepoPathChanged(const QString &path);
    void loadingRepoPathChanged();
    void unresponsiveRepoPathsChanged();
    void gitChangeCountChanged();
    void gitAheadCountChanged();
    void gitBehindCountChanged();
    void worktreeCountChanged();
    void openPRCountChanged();
    void gitPollTickChanged();
    void openRepoTabsChanged();
    void repoFilesChanged();
    void fileSearchQueryChanged();
    void showHiddenFilesChanged();
    void terminalWorkspacesModelChanged();
    void gitVMChanged();
    // A replay of the presence files has been applied (for tests and measurements).
    void presenceReplayed();

private:
    // Stores the value and announces it only when it differs.
    template <typename T> bool assign(T &field, const T &value, void (AppState::*changed)())
    {
        if (field == value)
            return false;
        field = value;
        Q_EMIT(this->*changed)();
        return true;
    }

    void restoreAgentChoices();
    void startTerminalBroker();
    void restoreTheme();
    void restoreZoomLevel();
    void restoreRepository();
    void setGitVM(std::shared_ptr<GitViewModel> model);
    void replaceGitVM(const QString &folder);
    struct GitPollResult;
    void startGitPolling();
    void stopGitPolling();
    void pollGitStatus();
    void applyGitPoll(const GitPollResult &result);
    void refreshOpenPRCount();
    void loadOpenTabs();
    void saveOpenTabs();
    // The folder's existence and Git top level, asked on a worker (AppStateRepository.cpp).
    struct RepoProbe
    {
        QString path;
        bool exists = false;
        std::optional<QString> topLevel;
    };
    void probeRepository(const QString &path, std::function<void(const RepoProbe &)> apply);
    void setUnresponsive(const QString &path, bool unresponsive);
    void applyRestoreProbe(const RepoProbe &probe, quint64 generation);
    void applyConnectProbe(const RepoProbe &probe, quint64 generation);
    // The tab of `from` now shows `to`; a tab that then repeats an earlier one goes.
    void repointTab(const QString &from, const QString &to);
    void removeTab(const QString &path);
    void showRepository(const QString &repo);
    void setOpenRepoTabs(const QList<RecentRepo> &tabs);
    static void writeRecentRepos(const QList<RecentRepo> &repos);

    SidebarSection m_selectedSection = SidebarSection::chat;
    std::optional<GitSection> m_selectedGitSection;
    bool m_pendingCreatePR = false;
    std::optional<int> m_pendingOpenPRNumber;
    std::optional<QString> m_pendingWorktreeFocusPath;
    std::optional<QUuid> m_pendingOpenTodoId;
    std::optional<QUuid> m_selectedNoteID;
    QString m_selectedFileURL;
    QString m_chatInputDraft;
    bool m_pendingChatSend = false;
    ClaudeModel m_claudeModel = ClaudeModel::sonnet;
    ClaudeCodeMode m_claudeMode = ClaudeCodeMode::build;
    AgentType m_selectedUsageAgent = AgentType::claude;
    bool m_isLoadingZoomLevel = false;
    double m_zoomLevel = 1.0;
    AppTheme m_currentTheme = AppTheme::nord();
    QString m_currentRepoPath;
    QString m_loadingRepoPath;
    QStringList m_unresponsiveRepoPaths;
    int m_unresponsiveAfterMs = 3000;
    quint64 m_connectGeneration = 0; // one per connection or restore: only the newest re-points
    QList<RecentRepo> m_openRepoTabs;
    QStringList m_repoFiles;
    QString m_fileSearchQuery;
    bool m_showHiddenFiles = false;
    quint64 m_fileListGeneration = 0; // the latest listing asked for
    int m_gitChangeCount = 0;
    int m_gitAheadCount = 0;
    int m_gitBehindCount = 0;
    int m_worktreeCount = 0;
    int m_openPRCount = 0;
    int m_gitPollTick = 0;
    int m_gitPollInterval = 3000;
    QTimer *m_gitPollTimer = nullptr;
    quint64 m_gitPollGeneration = 0; // one per start or stop of the poll
    bool m_gitPollRunning = false;   // a poll of this generation has not answered yet
    // The last ahead count a poll could read, with its repository: "Pushed to remote" needs
    // two successful reads of the same repository.
    std::optional<std::pair<QString, int>> m_lastKnownAhead;
    AppNotificationDelegate *m_notificationDelegate = nullptr;
    NotificationsStore *m_notificationsStore = nullptr;
    SystemInboxStore *m_systemInbox = nullptr;
    PRReviewWatcher *m_prReviewWatcher = nullptr;
    quint64 m_openNotificationGeneration = 0; // only the newest opening acts
    SectionDwellTracker *m_sectionDwellTracker = nullptr;
    AgentPaneRouting m_agentPaneRouting;
    TerminalWorkspacesModel *m_terminalWorkspacesModel = nullptr;
    std::shared_ptr<GitViewModel> m_gitVM;

    struct PaneProbe
    {
        QPointer<QObject> owner;
        std::function<bool()> isOnScreen;
    };
    ClaudeTerminalSplitViewModel *m_claudeTerminalSplitVM = nullptr;
    PermissionHookService *m_terminalPermissionBroker = new PermissionHookService(this);
    bool m_terminalBrokerStarted = false;
    std::function<QString()> m_foundationRulesContext;
    std::function<QString(const std::optional<QString> &)> m_activeSkillsContext;
    // Presence (AppStatePresence.cpp).
    void onPresenceChange();
    PresenceNotifier *makePresenceNotifier();
    void deliverPresenceNotice(const QString &agentId, PresenceState state, const QString &title, const QString &body);
    bool isAgentFocused(const QString &agentId) const;
    PresenceStore *m_presenceStore = new PresenceStore(this);
    ToolActivityFeed *m_toolActivityFeed = new ToolActivityFeed(this);
    PresenceWatcher *m_presenceWatcher = nullptr;
    LivenessMonitor m_livenessMonitor{*m_presenceStore};
    PresenceNotifier *m_presenceNotifier = nullptr;
    PresenceStore::Agents m_presencePrev;
    quint64 m_presenceReplayGeneration = 0;
    std::optional<QString> m_presenceReplayRoot; // the root replayed (or being replayed)
    std::function<void(double, std::function<void()>)> m_presenceSchedule;
    QHash<QString, PaneProbe> m_paneVisibilityProbes; // lower-case pane id
    QHash<QString, QString> m_lastReconciledCwd;      // agent id as reported
    QHash<QString, quint64> m_followGeneration;       // lower-case pane id: the latest report
};

} // namespace corvane
