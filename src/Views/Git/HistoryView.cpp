/*
 * Builds the history screen: a toolbar over a stack of five pages (graph loading, graph, graph
 * empty, list, list empty), with a commit-files panel on the right that stays hidden until a
 * commit is chosen. Toolbar signals go to setters that store the choice, save mode choices to user
 * defaults, reload or relayout the graph, and refresh the toolbar, content page and match count.
 * View-model signals drive the same refresh methods. Graph layout and changed-file lookups run off
 * the GUI thread, and each one carries a generation number so only the newest result is applied.
 * File-history and blame sheets open as window-modal dialogs, one at a time.
 */
#include "Views/Git/HistoryView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "Platform/UserDefaults.h"
#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ConfirmationBox.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Git/CommitFilesPanel.h"
#include "Views/Git/CommitGraphView.h"
#include "Views/Git/CommitMenus.h"
#include "Views/Git/CommitRowList.h"
#include "Views/Git/DiffWindow.h"
#include "Views/Git/FileBlameView.h"
#include "Views/Git/FileHistorySheet.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/HistoryToolbar.h"
#include "Views/Git/HistoryWidgets.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

// The layout of a graph log and the rows HEAD reaches, made off the GUI thread.
struct GraphSnapshot
{
    // Lane layout built by GitGraphLayoutBuilder::build from the same rows, in relayout's worker
    // task.
    CommitGraphLayout layout;
    // One flag per row from CommitGraphView::headLine, passed to the graph view together with the
    // layout.
    std::vector<bool> onHeadLine;
};

} // namespace

// The saved graph-mode and full-graph choices (both default to true) are read before any widget is
// built, so the first updateContent and updateToolbar calls already use them.
HistoryView::HistoryView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_gitVM(std::move(gitVM))
{
    setObjectName(QStringLiteral("historyView"));
    setAccessibleName(QStringLiteral("History"));
    UserDefaults &defaults = UserDefaults::standard();
    m_graphMode = defaults.boolValue(graphModeKey, true);
    m_fullGraph = defaults.boolValue(fullGraphKey, true);
    const AppTheme &theme = m_appState.currentTheme();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("commitListPanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbar = new HistoryToolbar(theme, panel);
    column->addWidget(m_toolbar);
    column->addWidget(hairline(theme, panel));
    m_content = new QStackedWidget(panel);
    m_content->setObjectName(QStringLiteral("historyContent"));
    m_graphLoading = new AnimationLoaderView(std::nullopt, 28, true, m_content);
    m_graphLoading->setObjectName(QStringLiteral("historyGraphLoading"));
    m_graph = new CommitGraphView(m_appState, m_gitVM, m_content);
    QLabel *graphEmptyText = nullptr;
    m_graphEmpty = emptyState(QStringLiteral("historyGraphEmpty"), QStringLiteral("point.3.connected.trianglepath.dotted"),
                              QStringLiteral("No commits"), theme, m_content, &graphEmptyText);
    m_list = new CommitRowList(theme, m_content);
    m_list->setMenuFactory([this](const GitCommitLog &commit, QWidget *parent) { return commitMenu(commit, parent); });
    m_listEmpty = emptyState(QStringLiteral("historyListEmpty"), QStringLiteral("clock"), QStringLiteral("No commits"),
                             theme, m_content, &m_listEmptyText);
    // updateContent picks pages by widget pointer, so the order they are added in does not decide
    // which one shows.
    for (QWidget *page : {m_graphLoading, static_cast<QWidget *>(m_graph), m_graphEmpty,
                          static_cast<QWidget *>(m_list), m_listEmpty})
        m_content->addWidget(page);
    column->addWidget(m_content, 1);
    row->addWidget(panel, 1);
    m_separator = new QFrame(this);
    m_separator->setObjectName(QStringLiteral("commitFilesSeparator"));
    m_separator->setFixedWidth(1);
    m_separator->setStyleSheet(QStringLiteral("background:%1;").arg(GitColors::cssColor(GitColors::withOpacity(GitColors::gray(), 0.3))));
    row->addWidget(m_separator);
    m_filesPanel = new CommitFilesPanel(theme, this);
    row->addWidget(m_filesPanel);
    // Separator and panel stay hidden until a changed-file lookup in selectCommit finishes.
    m_separator->hide();
    m_filesPanel->hide();

    // The pieces write the screen state.
    connect(m_toolbar, &HistoryToolbar::graphModeChosen, this, &HistoryView::setGraphMode);
    connect(m_toolbar, &HistoryToolbar::fullGraphChosen, this, &HistoryView::setFullGraph);
    connect(m_toolbar, &HistoryToolbar::graphBranchChosen, this, &HistoryView::setGraphBranch);
    connect(m_toolbar, &HistoryToolbar::graphBaseChosen, this, &HistoryView::setGraphBase);
    connect(m_toolbar, &HistoryToolbar::authorFilterChosen, this, &HistoryView::setAuthorFilter);
    connect(m_toolbar, &HistoryToolbar::searchQueryEdited, this, &HistoryView::setSearchQuery);
    connect(m_toolbar, &HistoryToolbar::refreshRequested, this, &HistoryView::refresh);
    // Graph rows are turned into log entries, so graph and list clicks both go through
    // selectCommit.
    connect(m_graph, &CommitGraphView::commitSelected, this,
            [this](const GitGraphCommit &commit) { selectCommit(commit.asLog()); });
    connect(m_list, &CommitRowList::commitClicked, this, &HistoryView::selectCommit);
    connect(m_filesPanel, &CommitFilesPanel::closeRequested, this, &HistoryView::deselectCommit);
    // A diff request is dropped when no commit is selected, for example after deselectCommit.
    connect(m_filesPanel, &CommitFilesPanel::fileDiffRequested, this, [this](const QString &path) {
        if (m_selectedCommit)
            openFileDiff(*m_selectedCommit, path);
    });
    connect(m_filesPanel, &CommitFilesPanel::fileHistoryRequested, this,
            [this](const QString &path) { setHistoryFilePath(path); });
    connect(m_filesPanel, &CommitFilesPanel::blameRequested, this, [this](const QString &path) { setBlameFilePath(path); });

    connect(this, &HistoryView::selectedCommitChanged, this, &HistoryView::updateListEmptyText);
    // Slots run in connection order, so setSearchQuery has already stored the new query when this
    // reads it.
    connect(m_toolbar, &HistoryToolbar::searchQueryEdited, this, &HistoryView::updateListEmptyText);
    connectViewModel();
    // Starts a layout for whatever rows the model already holds, so the graph is not left blank
    // until the next change.
    relayout();
    updateContent();
    // The toolbar's menus carry theme-tinted marks: filled again after a theme change.
    ThemeHooks::bind(this, theme, [this](const AppTheme &) {
        updateAuthors();
        updateToolbar();
    });
}

HistoryView::~HistoryView() = default;

void HistoryView::updateListEmptyText()
{
    // Empty query gives "No commits"; any text, e.g. "fix", gives "No matching commits".
    m_listEmptyText->setText(m_searchQuery.isEmpty() ? QStringLiteral("No commits") : QStringLiteral("No matching commits"));
}

// The view model's changes.
void HistoryView::connectViewModel()
{
    GitViewModel *vm = m_gitVM.get();
    // Only the plain log changed, so the graph layout and author menu are left alone.
    connect(vm, &GitViewModel::commitsChanged, this, [this] {
        updateContent();
        updateToolbar();
        updateListEmptyText();
    });
    // relayout runs first, so no later step draws the new rows with the old layout.
    connect(vm, &GitViewModel::graphCommitsChanged, this, [this] {
        relayout();
        updateAuthors();
        updateMatches();
        updateContent();
        updateToolbar();
    });
    connect(vm, &GitViewModel::isLoadingGraphChanged, this, [this] {
        updateContent();
        updateToolbar();
    });
    connect(vm, &GitViewModel::branchesChanged, this, &HistoryView::updateToolbar);
    // resolveGraphRefs fills an empty scope branch with the new current branch before the graph is
    // reloaded.
    connect(vm, &GitViewModel::currentBranchChanged, this, [this] {
        resolveGraphRefs();
        if (m_graphMode)
            reloadGraph();
    });
    connect(vm, &GitViewModel::showHardResetAlertChanged, this, &HistoryView::askHardReset);
}

void HistoryView::setGitVM(std::shared_ptr<GitViewModel> gitVM)
{
    // A null model or the model already in use changes nothing.
    if (!gitVM || gitVM == m_gitVM)
        return;
    // A new model of the same folder (its tab chosen again) keeps what the user set up.
    const bool sameRepository = gitVM->repoURL() == m_gitVM->repoURL();
    // Removes every connection from the old model to this view, so connectViewModel does not leave
    // both models connected.
    disconnect(m_gitVM.get(), nullptr, this, nullptr);
    if (!sameRepository)
        deselectCommit();
    m_gitVM = std::move(gitVM);
    m_graph->setGitVM(m_gitVM);
    connectViewModel();
    if (sameRepository) {
        // Sends the kept selection to the graph view, which now works with the new model.
        m_graph->setSelectedID(m_selectedCommit ? std::optional(m_selectedCommit->id) : std::nullopt);
    } else {
        m_graphBranch.clear();
        m_graphBase.clear();
        // Clears the toolbar field, the graph's query and the match badge in one call.
        setSearchQuery(QString());
    }
    updateListEmptyText();
    // The rows shown are the new repository's, loaded afresh.
    m_gitVM->setGraphCommits({});
    relayout();
    updateAuthors();
    m_gitVM->loadCommits();
    resolveGraphRefs();
    if (m_graphMode)
        reloadGraph();
    updateContent();
    updateToolbar();
}

// MARK: - Pure rules

HistoryView::Refs HistoryView::resolveGraphRefs(Refs refs, const QString &currentBranch, const QStringList &localBranches)
{
    if (refs.branch.isEmpty() && !currentBranch.isEmpty())
        refs.branch = currentBranch;
    if (!refs.base.isEmpty())
        return refs;
    for (const char *candidate : {"develop", "main", "master"}) {
        const QString name = QLatin1String(candidate);
        if (localBranches.contains(name) && name != refs.branch) {
            refs.base = name;
            return refs;
        }
    }
    for (const QString &name : localBranches) {
        if (name != refs.branch) {
            refs.base = name;
            return refs;
        }
    }
    refs.base = refs.branch;
    return refs;
}

// Case-insensitive substring match on message, author and short hash. Query "FIX" keeps a commit
// titled "fix typo"; an empty query returns the input unchanged.
QList<GitCommitLog> HistoryView::filteredCommits(const QList<GitCommitLog> &commits, const QString &query)
{
    if (query.isEmpty())
        return commits;
    const QString q = query.toLower();
    QList<GitCommitLog> result;
    for (const GitCommitLog &commit : commits)
        if (commit.message.toLower().contains(q) || commit.author.toLower().contains(q) ||
            commit.shortHash.toLower().contains(q))
            result.append(commit);
    return result;
}

// MARK: - Operations

void HistoryView::resolveGraphRefs()
{
    // Writes the resolved refs back into the view and shows them in the toolbar menus.
    QStringList local;
    for (const GitBranch &branch : m_gitVM->localBranches())
        local.append(branch.name);
    const Refs refs = resolveGraphRefs({m_graphBranch, m_graphBase}, m_gitVM->currentBranch(), local);
    m_graphBranch = refs.branch;
    m_graphBase = refs.base;
    updateToolbar();
}

// The full graph loads with no refs. The scoped graph resolves refs first, so an empty branch or
// base is never passed to loadGraph.
void HistoryView::reloadGraph()
{
    if (m_fullGraph) {
        m_gitVM->loadGraph();
        return;
    }
    resolveGraphRefs();
    m_gitVM->loadGraph(m_graphBranch, m_graphBase);
}

// Rows already loaded are laid out again rather than fetched again.
void HistoryView::syncGraph()
{
    if (m_gitVM->graphCommits().isEmpty())
        reloadGraph();
    else
        relayout();
}

void HistoryView::relayout()
{
    // Each call takes a new number. If calls 4 and 5 overlap, call 4's result comes back after 5
    // started and is dropped.
    const quint64 generation = ++m_layoutGeneration;
    // A local copy is captured by the worker task, so the task never reads the model from another
    // thread.
    const GitCommitHistory rows = m_gitVM->graphCommits();
    // No row is drawn with another list's lanes while the new layout is made.
    m_graphLayout = {};
    m_graph->setGraph(m_graphLayout, {});
    QtConcurrent::run(GitService::threadPool(), [rows] {
        return GraphSnapshot{GitGraphLayoutBuilder::build(rows), CommitGraphView::headLine(rows)};
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, generation](GraphSnapshot snapshot) {
                // An older layout that finishes late is dropped, so it cannot overwrite a newer
                // one.
                if (generation != m_layoutGeneration)
                    return;
                m_graphLayout = std::move(snapshot.layout);
                m_graph->setGraph(m_graphLayout, std::move(snapshot.onHeadLine));
                Q_EMIT graphLayoutChanged();
            }));
}

void HistoryView::selectCommit(const GitCommitLog &commit)
{
    // The panel, selection highlights and selectedCommitChanged change only once the file list
    // arrives. Until then the commit waits in m_requestedCommit.
    const quint64 generation = ++m_selectGeneration;
    m_requestedCommit = commit;
    m_selectedFile.reset();
    // The panel opens only with the complete list; a later click wins over a slower earlier one.
    GitService::async([vm = m_gitVM, id = commit.id] { return vm->getCommitChangedFiles(id); })
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, generation, commit](const QList<ChangedFile> &files) {
                  // Drops the result when a later selectCommit or deselectCommit has bumped the
                  // generation since this lookup started.
                  if (generation != m_selectGeneration)
                      return;
                  m_requestedCommit.reset();
                  m_commitFiles = files;
                  m_selectedCommit = commit;
                  m_filesPanel->setCommit(commit, files);
                  m_separator->show();
                  m_filesPanel->show();
                  m_graph->setSelectedID(commit.id);
                  m_list->setSelectedID(commit.id);
                  Q_EMIT selectedCommitChanged();
              }));
}

void HistoryView::deselectCommit()
{
    // Bumping the generation makes any lookup still in flight drop its result, so the panel cannot
    // open again after it was closed.
    ++m_selectGeneration;
    m_requestedCommit.reset();
    m_selectedFile.reset();
    m_commitFiles.clear();
    m_selectedCommit.reset();
    m_separator->hide();
    m_filesPanel->hide();
    m_graph->setSelectedID(std::nullopt);
    m_list->setSelectedID(std::nullopt);
    Q_EMIT selectedCommitChanged();
}

void HistoryView::openFileDiff(const GitCommitLog &commit, const QString &path)
{
    // Remembered so the panel highlights the file whose diff window is opened.
    m_selectedFile = path;
    m_filesPanel->setSelectedFile(path);
    DiffWindow::open(m_appState, DiffWindowRequest{DiffWindowRequest::CommitFile{{commit, path, m_gitVM->repoURL()}}});
}

void HistoryView::refresh()
{
    m_gitVM->loadCommits();
    reloadGraph();
}

QMenu *HistoryView::commitMenu(const GitCommitLog &commit, QWidget *parent)
{
    // The list shows the checked-out branch's own log: every row is on HEAD's line.
    return CommitMenus::historyMenu(*m_gitVM, commit, {}, parent);
}

// MARK: - State

void HistoryView::setGraphMode(bool graphMode)
{
    // An unchanged mode returns early, so nothing is saved or reloaded.
    if (m_graphMode == graphMode)
        return;
    m_graphMode = graphMode;
    UserDefaults::standard().setValue(graphModeKey, graphMode);
    // Entering graph mode fetches only when no graph rows are loaded yet; otherwise it just lays
    // them out again.
    if (graphMode)
        syncGraph();
    // In list mode this clears the match badge.
    updateMatches();
    updateContent();
    updateToolbar();
}

void HistoryView::setFullGraph(bool fullGraph)
{
    if (m_fullGraph == fullGraph)
        return;
    m_fullGraph = fullGraph;
    UserDefaults::standard().setValue(fullGraphKey, fullGraph);
    updateToolbar();
    // Switching between full and scoped graphs always fetches again, because the two load
    // different rows.
    reloadGraph();
}

void HistoryView::setGraphBranch(const QString &branch)
{
    m_graphBranch = branch;
    updateToolbar();
    // In scoped mode reloadGraph resolves the refs again, so an empty branch becomes the current
    // one before loading.
    reloadGraph();
}

void HistoryView::setGraphBase(const QString &base)
{
    m_graphBase = base;
    updateToolbar();
    reloadGraph();
}

// Highlights the author's rows in the graph and refills the author menu so the chosen entry shows
// as checked.
void HistoryView::setAuthorFilter(const std::optional<QString> &author)
{
    m_authorFilter = author;
    m_graph->setHighlightedAuthor(author);
    updateAuthors();
    updateMatches();
}

void HistoryView::setSearchQuery(const QString &query)
{
    // Stored first, since updateMatches and updateContent read m_searchQuery.
    m_searchQuery = query;
    m_toolbar->setSearchQuery(query);
    m_graph->setSearchQuery(query);
    updateMatches();
    updateContent();
}

void HistoryView::setHistoryFilePath(const std::optional<QString> &path)
{
    m_historyFilePath = path;
    presentSheet();
}

void HistoryView::setBlameFilePath(const std::optional<QString> &path)
{
    m_blameFilePath = path;
    presentSheet();
}

// An open sheet of the wanted kind stays open; any other sheet is closed before the new one opens.
// When both paths are set, file history wins over blame. Each sheet clears its own path when
// finished, so asking for the same file again opens a new sheet.
void HistoryView::presentSheet()
{
    if (m_sheet) {
        const bool wanted = (qobject_cast<FileHistorySheet *>(m_sheet) && m_historyFilePath) ||
                            (qobject_cast<FileBlameView *>(m_sheet) && m_blameFilePath);
        if (wanted)
            return;
        m_sheet->close();
    }
    QDialog *sheet = nullptr;
    if (m_historyFilePath) {
        sheet = new FileHistorySheet(m_appState, m_gitVM, *m_historyFilePath, this);
        connect(sheet, &QDialog::finished, this, [this] { m_historyFilePath.reset(); });
    } else if (m_blameFilePath) {
        sheet = new FileBlameView(m_appState, m_gitVM, *m_blameFilePath, this);
        connect(sheet, &QDialog::finished, this, [this] { m_blameFilePath.reset(); });
    } else {
        return;
    }
    m_sheet = sheet;
    // The sheet is deleted when closed, so presentSheet never reuses an old dialog.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void HistoryView::askHardReset()
{
    // Asks only when the model raises the alert, no box is already open and this view is on
    // screen.
    if (!m_gitVM->showHardResetAlert() || m_hardResetBox || !isVisible())
        return;
    // With no pending commit, the short hash of an empty string goes into the message.
    const QString commit = GitViewModel::shortHash(m_gitVM->pendingHardResetCommit().value_or(QString()));
    m_hardResetBox = ConfirmationBox::open(
        this, QStringLiteral("hardReset"), QStringLiteral("Discard all changes?"),
        QStringLiteral("A hard reset to %1 discards every uncommitted change. This cannot be undone.").arg(commit),
        QStringLiteral("Reset"), [vm = std::weak_ptr(m_gitVM)](bool confirmed) {
            if (const auto gitVM = vm.lock())
                confirmed ? gitVM->confirmHardReset() : gitVM->cancelHardReset();
        });
}

// MARK: - Presentation

void HistoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events, which the window system sends, do not reload. Only a show requested
    // by the application fetches the log and syncs the graph.
    if (event->spontaneous())
        return;
    m_gitVM->loadCommits();
    resolveGraphRefs();
    if (m_graphMode)
        syncGraph();
}

void HistoryView::updateContent()
{
    if (m_graphMode) {
        // Loading comes first, then the graph if rows exist, then the empty page. While a load is
        // running, the spinner shows even when old rows are present.
        m_content->setCurrentWidget(m_gitVM->isLoadingGraph()       ? m_graphLoading
                                    : !m_gitVM->graphCommits().isEmpty() ? static_cast<QWidget *>(m_graph)
                                                                        : m_graphEmpty);
        return;
    }
    // The list is filtered here by the search query; the author filter only highlights graph rows.
    const QList<GitCommitLog> rows = filteredCommits(m_gitVM->commits(), m_searchQuery);
    m_list->setCommits(rows);
    m_content->setCurrentWidget(rows.isEmpty() ? m_listEmpty : static_cast<QWidget *>(m_list));
}

void HistoryView::updateToolbar()
{
    // Local branch names are sorted for the menus, so their order does not depend on the model's
    // order.
    QStringList options;
    for (const GitBranch &branch : m_gitVM->localBranches())
        options.append(branch.name);
    std::sort(options.begin(), options.end());
    m_toolbar->setGraphMode(m_graphMode);
    m_toolbar->setFullGraph(m_fullGraph);
    m_toolbar->setRefs(options, m_gitVM->currentBranch(), m_graphBranch, m_graphBase);
    // The count is the graph's rows in graph mode and the plain log's length in list mode,
    // ignoring the search.
    m_toolbar->setCount(m_graphMode ? m_gitVM->graphCommits().size() : m_gitVM->commits().size());
    m_toolbar->setLoading(m_graphMode && m_gitVM->isLoadingGraph());
}

void HistoryView::updateAuthors()
{
    // The author list always comes from the graph rows, even in list mode.
    m_toolbar->setAuthors(HistoryToolbar::graphAuthors(m_gitVM->graphCommits()), m_authorFilter);
}

void HistoryView::updateMatches()
{
    // No match count in list mode or with an empty query; the toolbar gets nullopt then.
    if (!m_graphMode || m_searchQuery.isEmpty())
        return m_toolbar->setMatchCount(std::nullopt);
    m_toolbar->setMatchCount(m_graph->matchCount());
}

} // namespace corvane
