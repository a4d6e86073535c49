#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/GitHubModels.h"
#include "Models/GitModels.h"
#include "Services/EditorService.h"

class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvane {

class AppState;
class GitViewModel;
class NewWorktreeSheet;
class WorktreeSyncResultsSheet;
class WorktreeSyncSheet;

// The worktree manager: the repository's worktrees in groups (main, pinned, active, archived)
// with their working state and the pull request of their branch, each row expandable into its
// changes and recent commits. Owns the screen's state; Git work runs off the GUI thread and a
// result that is not the latest of its kind for the current repository is dropped.
class WorktreesView : public QWidget
{
    Q_OBJECT
public:
    enum class ExpandTab
    {
        changes,
        changelog
    };
    struct RemoveConfirm
    {
        QUuid id;
        QString path;
        QString branch;
        bool force = false;
    };
    struct Groups
    {
        QList<GitWorktree> main, pinned, active, archived;
    };

    static inline const QString kPinnedKey = QStringLiteral("pinnedWorktreePaths");
    static inline const QString kArchivedKey = QStringLiteral("archivedWorktreePaths");
    static inline const QString kLastEditorKey = QStringLiteral("lastEditorBundleID");

    WorktreesView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent = nullptr);
    ~WorktreesView() override;

    // Pure rules of the list.
    static QList<GitWorktree> filter(const QList<GitWorktree> &worktrees, const QString &searchText);
    static Groups group(const QList<GitWorktree> &worktrees, const QSet<QString> &pinned,
                        const QSet<QString> &archived);
    // The newest pull request of each head branch, from a list ordered newest first.
    static QMap<QString, GitHubPullRequest> pullRequestsByBranch(const QList<GitHubPullRequest> &pullRequests);
    struct BadgeStyle
    {
        QColor color;
        QString help;
    };
    static BadgeStyle prBadgeStyle(const GitHubPullRequest &pr);
    static QColor fileColor(const GitFileStatus &file);
    // A folder path with "." and ".." resolved, as worktrees are compared.
    static QString standardized(const QString &path);

    // State, for the rows and for tests.
    GitViewModel &gitVM() const { return *m_gitVM; }
    // The model of the repository now open: the list, statuses and pull requests are its own
    // after the reload; the search, the pins and the details tab stay, no row stays expanded.
    void setGitVM(std::shared_ptr<GitViewModel> gitVM);
    QList<GitWorktree> filteredWorktrees() const;
    Groups grouped() const;
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QSet<QString> pinnedPaths() const { return m_pinnedPaths; }
    QSet<QString> archivedPaths() const { return m_archivedPaths; }
    QHash<QString, WorktreeStatus> statuses() const { return m_statuses; }
    QMap<QString, GitHubPullRequest> prsByBranch() const { return m_prsByBranch; }
    std::optional<QString> hoveredWorktreeID() const { return m_hoveredWorktreeID; }
    std::optional<QString> focusedWorktreeID() const { return m_focusedWorktreeID; }
    std::optional<QString> expandedWorktreeID() const { return m_expandedWorktreeID; }
    QList<GitFileStatus> expandedFiles() const { return m_expandedFiles; }
    QList<GitCommitLog> expandedCommits() const { return m_expandedCommits; }
    ExpandTab expandTab() const { return m_expandTab; }
    std::optional<RemoveConfirm> removeConfirm() const { return m_removeConfirm; }
    QString syncBase() const { return m_syncBase; }
    bool syncIncludeMain() const { return m_syncIncludeMain; }
    bool isActive(const GitWorktree &worktree) const;
    std::optional<DetectedEditor> defaultEditor() const;
    // How long a focused row stays highlighted; tests shorten it.
    void setFocusHighlightMs(int ms) { m_focusHighlightMs = ms; }

    // Actions of the rows and the header.
    void togglePin(const GitWorktree &worktree);
    void toggleArchive(const GitWorktree &worktree);
    void toggleExpand(const GitWorktree &worktree);
    // Expands the row of a worktree path unless it already is.
    void expandRow(const QString &path);
    void selectTab(ExpandTab tab);
    void requestRemoval(const GitWorktree &worktree, bool force);
    void newChatHere(const GitWorktree &worktree);
    void openSyncSheet();
    void openAddSheet();
    void openFileDiff(const GitFileStatus &file);
    void openCommitDiff(const GitCommitLog &commit);
    void loadStatuses();
    void loadPRs();

    // The context menu of a row (the caller owns it).
    QMenu *rowMenu(const GitWorktree &worktree, QWidget *parent = nullptr);
    // A named image drawn as a 16-point template icon, or the "square" symbol when there is none.
    static QIcon menuIcon(const QString &name, const QColor &color);

    // Widgets on screen, for tests.
    QWidget *row(const QString &path) const;
    QMessageBox *removalDialog() const;
    QMessageBox *forceRemovalDialog() const;
    WorktreeSyncSheet *syncSheet() const;
    WorktreeSyncResultsSheet *syncResultsSheet() const;
    NewWorktreeSheet *addSheet() const;

Q_SIGNALS:
    void statusesLoaded();
    void prsLoaded();
    void expandedFilesLoaded();
    void expandedCommitsLoaded();
    void rendered();

private:
    void onWorktreesChanged();
    void onRepoChanged();
    void connectViewModel();
    void focusPendingWorktree();
    void loadCommits();
    void persist(const QString &key, const QSet<QString> &paths);
    void render();
    void updateHeader();
    void presentRemoval();
    void presentForceRemoval();
    void presentSyncResults();
    QWidget *buildRow(const GitWorktree &worktree);
    QWidget *buildTitleLine(const GitWorktree &worktree, bool active);
    QWidget *buildDetails();
    QWidget *statusBadges(const WorktreeStatus &status);
    QWidget *prBadge(const GitWorktree &worktree);
    QWidget *sectionHeading(const QString &title, int count);

    AppState &m_appState;
    std::shared_ptr<GitViewModel> m_gitVM;
    AppTheme m_theme;

    std::optional<QString> m_hoveredWorktreeID;
    std::optional<QString> m_focusedWorktreeID;
    QHash<QString, WorktreeStatus> m_statuses;
    std::optional<QString> m_expandedWorktreeID;
    QList<GitFileStatus> m_expandedFiles;
    QList<GitCommitLog> m_expandedCommits;
    ExpandTab m_expandTab = ExpandTab::changes;
    std::optional<RemoveConfirm> m_removeConfirm;
    QString m_syncBase;
    bool m_syncIncludeMain = false;
    QString m_searchText;
    QSet<QString> m_pinnedPaths;
    QSet<QString> m_archivedPaths;
    QMap<QString, GitHubPullRequest> m_prsByBranch;

    // Generations: a lookup's result is applied only when it is the latest of its kind and its
    // repository is still the connected one.
    quint64 m_statusGeneration = 0;
    quint64 m_prGeneration = 0;
    quint64 m_focusGeneration = 0;
    int m_focusHighlightMs = 1600;
    QStringList m_lastPaths;
    QString m_repoPath;

    QLabel *m_count = nullptr;
    QToolButton *m_syncButton = nullptr;
    QWidget *m_syncSpinner = nullptr;
    QWidget *m_searchBar = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clearSearch = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_empty = nullptr;
    QHash<QString, QPointer<QWidget>> m_rows;
    QPointer<QMessageBox> m_removalDialog;
    QPointer<QMessageBox> m_forceDialog;
    QPointer<WorktreeSyncSheet> m_syncSheet;
    QPointer<WorktreeSyncResultsSheet> m_resultsSheet;
    QPointer<NewWorktreeSheet> m_addSheet;
};

} // namespace corvane
