#pragma once

#include <memory>
#include <optional>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Git/BranchTree.h"

class QMenu;

namespace corvane {

class AppState;
class BranchCommitPanel;
class BranchListPanel;
class CommitFilesPane;
class CreateTagSheet;
class GitQuestions;
class GitViewModel;
class PublishRepositorySheet;
class ResizableHSplit;

// The branch screen: local and remote branches as folder trees on the left, the selected
// branch's commits on the right and, while a commit is chosen, its files over them. It owns
// the view state its pieces share and presents every question they raise; all repository
// data and operations are the view model's.
class BranchesView : public QWidget
{
    Q_OBJECT
public:
    using BranchNode = corvane::BranchNode;
    static constexpr int kDefaultListWidth = 360;
    static constexpr int kFilesPaneWidth = 320;
    static inline const QString kListWidthKey = QStringLiteral("branchListPanelWidth");
    static inline const QString kLocalCollapsedKey = QStringLiteral("branchesLocalCollapsed");
    static inline const QString kRemoteCollapsedKey = QStringLiteral("branchesRemoteCollapsed");

    BranchesView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent = nullptr);
    ~BranchesView() override;

    static QList<BranchNode> buildBranchTree(const QList<GitBranch> &branches) { return BranchTree::build(branches); }

    AppState &appState() const { return m_appState; }
    GitViewModel &gitVM() const { return *m_gitVM; }
    const AppTheme &theme() const { return m_theme; }
    QColor textColor(CVDesignTokens::TextStyle style) const { return CVDesignTokens::textColor(style, m_theme.isDark); }
    BranchListPanel *listPanel() const { return m_listPanel; }
    BranchCommitPanel *commitPanel() const { return m_commitPanel; }
    CommitFilesPane *filesPane() const { return m_filesPane; }
    ResizableHSplit *split() const { return m_split; }

    // --- View state shared by the pieces ---
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    QSet<QString> selectedBranchAuthors() const { return m_selectedBranchAuthors; }
    void setSelectedBranchAuthors(const QSet<QString> &authors);
    QSet<QString> selectedCommitAuthors() const { return m_selectedCommitAuthors; }
    void setSelectedCommitAuthors(const QSet<QString> &authors);
    bool isFolderCollapsed(const QString &folderId) const;
    void toggleFolder(const QString &folderId);
    bool localCollapsed() const;
    bool remoteCollapsed() const;
    void toggleLocalCollapsed();
    void toggleRemoteCollapsed();
    std::optional<QString> hoveredBranchID() const { return m_hoveredBranchID; }
    void setHoveredBranchID(const std::optional<QString> &id);
    std::optional<QString> dropTargetBranch() const { return m_dropTargetBranch; }
    void setDropTargetBranch(const std::optional<QString> &name);
    std::optional<QString> hoveredCommitID() const { return m_hoveredCommitID; }
    void setHoveredCommitID(const std::optional<QString> &id);

    // The branches narrowed by the author choice and the search text.
    QList<GitBranch> filterBranches(const QList<GitBranch> &branches) const;
    // True when a dropped text may start a merge or rebase onto target: a listed branch other than target.
    bool acceptsDrop(const QString &text, const QString &target) const;

    // --- Commits of the selected branch and the files of a chosen commit ---
    const std::optional<GitCommitLog> &selectedCommit() const { return m_selectedCommit; }
    const QList<std::pair<QString, QString>> &commitFiles() const { return m_commitFiles; }
    // Loads the commit's changed files off the GUI thread, then selects it and shows them; a
    // later selection supersedes a load still running.
    void selectCommit(const GitCommitLog &commit);
    void closeCommitFiles();
    void openCommitFile(const QString &path);

    // --- Menus (built afresh each time, so tests call them directly) ---
    QMenu *branchMenu(const GitBranch &branch, QWidget *parent);
    QMenu *commitMenu(const GitCommitLog &commit, QWidget *parent);

    // --- Questions the pieces raise ---
    void askRename(const QString &branch);
    void askDelete(const QString &branch);
    QDialog *renameAlert() const { return m_renameAlert; }
    QMessageBox *deleteConfirmation() const { return m_deleteConfirm; }
    QMessageBox *branchOperationDialog() const { return m_operationDialog; }
    GitQuestions *questions() const { return m_questions; }
    // The create-tag sheet for a branch name or a commit's short hash, and the publish sheet.
    void openCreateTag(const QString &targetRef);
    void openPublishSheet();
    CreateTagSheet *createTagSheet() const;
    PublishRepositorySheet *publishSheet() const;

Q_SIGNALS:
    void filterChanged();
    void rowStateChanged();
    void commitStateChanged();
    void commitFilesLoaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void openCreatePRSheet();
    void selectCurrentBranchIfNone();
    void presentBranchOperation();
    void placeFilesPane(bool animate);
    void cherryPickLatest(const QString &branch);

    AppState &m_appState;
    std::shared_ptr<GitViewModel> m_gitVM;
    QPointer<CreateTagSheet> m_createTagSheet;
    QPointer<PublishRepositorySheet> m_publishSheet;
    AppTheme m_theme;
    QString m_searchQuery;
    QSet<QString> m_selectedBranchAuthors;
    QSet<QString> m_selectedCommitAuthors;
    QSet<QString> m_collapsedFolders;
    std::optional<QString> m_hoveredBranchID;
    std::optional<QString> m_dropTargetBranch;
    std::optional<QString> m_hoveredCommitID;
    std::optional<GitCommitLog> m_selectedCommit;
    QList<std::pair<QString, QString>> m_commitFiles;
    quint64 m_commitFilesGeneration = 0;
    std::optional<QString> m_lastSelectedBranchID;

    ResizableHSplit *m_split = nullptr;
    BranchListPanel *m_listPanel = nullptr;
    BranchCommitPanel *m_commitPanel = nullptr;
    CommitFilesPane *m_filesPane = nullptr;
    GitQuestions *m_questions = nullptr;
    QPointer<QDialog> m_renameAlert;
    QPointer<QMessageBox> m_deleteConfirm;
    QPointer<QMessageBox> m_operationDialog;
};

} // namespace corvane
