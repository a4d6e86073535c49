#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Models/GitModels.h"
#include "Services/GitGraphLayout.h"

class QDialog;
class QLabel;
class QStackedWidget;

namespace corvane {

class AppState;
class CommitFilesPanel;
class CommitGraphView;
class CommitRowList;
class GitViewModel;
class HistoryToolbar;

// The History screen: the recent commits as a list, or as a lane graph of all branches ("Full")
// or of one branch against its base ("Solo"); a selected commit's files beside it, and a file's
// history or blame in a sheet. Git runs off the GUI thread; every result carries a generation and
// a stale one is dropped.
class HistoryView : public QWidget
{
    Q_OBJECT
public:
    using ChangedFile = std::pair<QString, QString>;
    static inline const QString graphModeKey = QStringLiteral("historyGraphMode");
    static inline const QString fullGraphKey = QStringLiteral("historyFullGraph");

    HistoryView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent = nullptr);
    ~HistoryView() override;

    // --- Pure rules ---
    struct Refs
    {
        QString branch;
        QString base;
        bool operator==(const Refs &) const = default;
    };
    // Fills only empty refs: the branch from the checked-out one, the base from develop, main,
    // master, else another local branch, else the branch itself.
    static Refs resolveGraphRefs(Refs refs, const QString &currentBranch, const QStringList &localBranches);
    // The list search: message, author or short hash contains the query as typed, any case.
    static QList<GitCommitLog> filteredCommits(const QList<GitCommitLog> &commits, const QString &query);

    // --- Screen operations ---
    void resolveGraphRefs();
    void reloadGraph();
    void syncGraph();
    void selectCommit(const GitCommitLog &commit);
    void deselectCommit();
    void openFileDiff(const GitCommitLog &commit, const QString &path);
    void refresh();
    // Another repository opened in the screen: the same widgets show its history. The commit
    // panel closes, the search and the scope refs empty; the author filter and the modes stay.
    // A new model of the same folder keeps the search, the refs and the selected commit too.
    void setGitVM(std::shared_ptr<GitViewModel> gitVM);

    // --- State ---
    GitViewModel &gitVM() const { return *m_gitVM; }
    bool graphMode() const { return m_graphMode; }
    void setGraphMode(bool graphMode);
    bool fullGraph() const { return m_fullGraph; }
    void setFullGraph(bool fullGraph);
    QString graphBranch() const { return m_graphBranch; }
    QString graphBase() const { return m_graphBase; }
    void setGraphBranch(const QString &branch);
    void setGraphBase(const QString &base);
    std::optional<QString> authorFilter() const { return m_authorFilter; }
    void setAuthorFilter(const std::optional<QString> &author);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    std::optional<GitCommitLog> selectedCommit() const { return m_selectedCommit; }
    // What a rebuilt screen selects again: the commit asked for last, while its files still load.
    std::optional<GitCommitLog> commitToKeep() const { return m_requestedCommit ? m_requestedCommit : m_selectedCommit; }
    QList<ChangedFile> commitFiles() const { return m_commitFiles; }
    std::optional<QString> selectedFile() const { return m_selectedFile; }
    std::optional<QString> historyFilePath() const { return m_historyFilePath; }
    std::optional<QString> blameFilePath() const { return m_blameFilePath; }
    void setHistoryFilePath(const std::optional<QString> &path);
    void setBlameFilePath(const std::optional<QString> &path);
    const CommitGraphLayout &graphLayout() const { return m_graphLayout; }

    // --- Pieces ---
    HistoryToolbar *toolbar() const { return m_toolbar; }
    CommitGraphView *graphView() const { return m_graph; }
    CommitRowList *commitList() const { return m_list; }
    CommitFilesPanel *filesPanel() const { return m_filesPanel; }
    QStackedWidget *content() const { return m_content; }
    QDialog *presentedSheet() const { return m_sheet; }
    // The list row's menu (the caller owns it).
    QMenu *commitMenu(const GitCommitLog &commit, QWidget *parent = nullptr);

Q_SIGNALS:
    void selectedCommitChanged();
    void graphLayoutChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void relayout();
    void updateContent();
    void updateToolbar();
    void updateAuthors();
    void updateMatches();
    void presentSheet();
    void askHardReset();
    void connectViewModel();
    void updateListEmptyText();

    AppState &m_appState;
    std::shared_ptr<GitViewModel> m_gitVM;
    bool m_graphMode = true;
    bool m_fullGraph = true;
    QString m_graphBranch;
    QString m_graphBase;
    std::optional<QString> m_authorFilter;
    QString m_searchQuery;
    std::optional<GitCommitLog> m_selectedCommit;
    std::optional<GitCommitLog> m_requestedCommit;
    QList<ChangedFile> m_commitFiles;
    std::optional<QString> m_selectedFile;
    std::optional<QString> m_historyFilePath;
    std::optional<QString> m_blameFilePath;
    CommitGraphLayout m_graphLayout;
    quint64 m_layoutGeneration = 0;
    quint64 m_selectGeneration = 0;

    HistoryToolbar *m_toolbar = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_graphLoading = nullptr;
    CommitGraphView *m_graph = nullptr;
    QWidget *m_graphEmpty = nullptr;
    CommitRowList *m_list = nullptr;
    QWidget *m_listEmpty = nullptr;
    QLabel *m_listEmptyText = nullptr;
    QWidget *m_separator = nullptr;
    CommitFilesPanel *m_filesPanel = nullptr;
    QPointer<QDialog> m_sheet;
    QPointer<QWidget> m_hardResetBox;
};

} // namespace corvane
