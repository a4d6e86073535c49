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
#include <QVariant>

#include "Models/AppModels.h"
#include "Models/AppTheme.h"
#include "Services/Presence/WorktreeFollow.h"

namespace corvane {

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

    // When a push from inside the application last succeeded (the repository model's push and
    // commit-and-push); the Git poll does not announce a push within 8 s of it. Main thread only.
    static inline QDateTime lastSelfPush = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    static inline const QString lastRepoKey = QStringLiteral("lastRepoPath");

    // Sets the plain defaults only; the application entry then calls
    // loadSavedState(). Tests construct the object without restoring anything.
    explicit AppState(QObject *parent = nullptr);

    // Restores the saved choices from the standard user defaults.
    void loadSavedState();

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

    // The connected repository's folder; empty when none is open.
    QString currentRepoPath() const { return m_currentRepoPath; }
    void setCurrentRepoPath(const QString &path);

    // The Terminal section's shell workspaces, made on first use and kept for
    // the life of the process; none before the first call.
    TerminalWorkspacesModel *terminalWorkspacesModel() const { return m_terminalWorkspacesModel; }
    TerminalWorkspacesModel *getTerminalWorkspacesModel();

    // The model of the connected repository; none when no repository is connected.
    std::shared_ptr<GitViewModel> gitVM() const { return m_gitVM; }
    // Connects the repository that holds the folder (its Git top level, else the folder itself):
    // the previous model's status timer stops and the new model starts its own. The top level
    // is found off the GUI thread, so gitVM changes a moment later; a newer connection or a
    // disconnection in the meantime wins.
    void connectRepo(const QString &folder);
    void disconnectRepo();

    // Makes the folder <parentDirectory>/<name> (missing parents too; an existing folder is
    // fine) and runs `git init` in it; answers the folder, or the failure's text (git's own
    // message when it fails). A name of ".", "..", or one holding "/" or a NUL is refused before
    // anything is created. Blocks until git has ended: call it off the main thread.
    static std::expected<QString, QString> createNewProject(const QString &name, const QString &parentDirectory);
    // ---- agent panes (AppStateAgents.cpp) ----
    // The Agents section's model, made on first use with the current repository.
    ClaudeTerminalSplitViewModel *claudeTerminalSplitVM() const { return m_claudeTerminalSplitVM; }
    ClaudeTerminalSplitViewModel *getClaudeTerminalSplitVM();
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

Q_SIGNALS:
    void claudeTerminalSplitVMChanged();
    void zoomLevelChanged(double zoomLevel);
    void currentThemeChanged(const corvane::AppTheme &theme);
    void currentRepoPathChanged(const QString &path);
    void terminalWorkspacesModelChanged();
    void gitVMChanged();

private:
    void restoreTheme();
    void restoreZoomLevel();
    void restoreRepository();
    void setGitVM(std::shared_ptr<GitViewModel> model);

    bool m_isLoadingZoomLevel = false;
    double m_zoomLevel = 1.0;
    AppTheme m_currentTheme = AppTheme::nord();
    QString m_currentRepoPath;
    TerminalWorkspacesModel *m_terminalWorkspacesModel = nullptr;
    std::shared_ptr<GitViewModel> m_gitVM;
    quint64 m_repoGeneration = 0; // the latest connection or disconnection

    struct PaneProbe
    {
        QPointer<QObject> owner;
        std::function<bool()> isOnScreen;
    };
    ClaudeTerminalSplitViewModel *m_claudeTerminalSplitVM = nullptr;
    QHash<QString, PaneProbe> m_paneVisibilityProbes; // lower-case pane id
    QHash<QString, QString> m_lastReconciledCwd;      // agent id as reported
    QHash<QString, quint64> m_followGeneration;       // lower-case pane id: the latest report
};

} // namespace corvane
