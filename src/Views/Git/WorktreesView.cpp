/*
 * Shows the worktrees of the current repository as rows in four groups: the main checkout, then
 * Pinned, Active and Archived sections. The view supports search and keeps pin and archive choices
 * in UserDefaults. Every state change updates fields and then calls render, which discards the
 * whole list and rebuilds it from the view model's worktrees, the search text, the pin and archive
 * sets, the loaded statuses and pull requests, and the expanded row. Statuses, pull requests,
 * changed files and commit logs load asynchronously. Each reply is dropped unless its generation
 * counter, repository path or expanded path still matches. View-model signals drive the header,
 * the sync results sheet and the force-removal dialog, while the sync, results and add sheets are
 * opened at most once at a time.
 */
#include "Views/Git/WorktreesView.h"

#include <algorithm>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/UserDefaults.h"
#include "Services/GitHubService.h"
#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ConfirmationBox.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/WorktreeSyncSheets.h"
#include "Views/NewWorktreeSheet.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;
using TS = CVDesignTokens::TextStyle;

// A missing key reads as an empty list, and entries that are not strings are skipped. The set
// collapses duplicates.
QSet<QString> readPaths(const QString &key)
{
    QSet<QString> paths;
    for (const QVariant &entry : UserDefaults::standard().list(key).value_or(QVariantList()))
        if (entry.typeId() == QMetaType::QString)
            paths.insert(entry.toString());
    return paths;
}

// Keeps the model's order, so onWorktreesChanged treats a reordering as a change too.
QStringList pathsOf(const QList<GitWorktree> &worktrees)
{
    QStringList paths;
    for (const GitWorktree &worktree : worktrees)
        paths << worktree.path;
    return paths;
}

// Coloured once for the given dark flag, with no theme binding. This suits rows and headings,
// which render rebuilds on every theme change.
QLabel *textLabel(const QString &text, double points, W weight, TS style, bool dark, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(CVDesignTokens::zoomedFont(points, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, CVDesignTokens::textColor(style, dark));
    label->setPalette(pal);
    return label;
}

// A label of the screen's frame, tinted again when the theme changes.
QLabel *themedLabel(const QString &text, double points, W weight, TS style, const AppTheme &theme, QWidget *parent)
{
    QLabel *label = textLabel(text, points, weight, style, theme.isDark, parent);
    // The binding captures the text style, so a later theme change recolours the label with the
    // same role.
    ThemeHooks::bind(label, theme, [label, style](const AppTheme &t) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, CVDesignTokens::textColor(style, t.isDark));
        label->setPalette(pal);
    });
    return label;
}

} // namespace

// Pinned and archived paths are read from UserDefaults only here; afterwards only togglePin and
// toggleArchive change and persist them.
WorktreesView::WorktreesView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_gitVM(std::move(gitVM)), m_theme(appState.currentTheme()),
      m_pinnedPaths(readPaths(kPinnedKey)), m_archivedPaths(readPaths(kArchivedKey)),
      m_repoPath(appState.currentRepoPath())
{
    setObjectName(QStringLiteral("worktreesView"));
    setAccessibleName(QStringLiteral("Worktrees"));
    // First binding: the frame's bindings below and the rows read the new theme.
    ThemeHooks::bind(this, m_theme, [this](const AppTheme &t) { m_theme = t; });
    // A single accent-colour getter shared by the icon, sync-button, add-button and empty-state
    // bindings.
    const auto accent = [](const AppTheme &t) { return t.accentColor.color(); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("worktreesHeader"));
    ThemeStyle::setBarBackground(header);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 16, 10);
    headerRow->setSpacing(8);
    auto *icon = new QLabel(header);
    ThemeHooks::bind(icon, m_theme, [icon, accent](const AppTheme &t) {
        icon->setPixmap(SymbolIcon::icon(QStringLiteral("worktrees"), accent(t)).pixmap(14, 14));
    });
    headerRow->addWidget(icon);
    headerRow->addWidget(themedLabel(QStringLiteral("Worktrees"), 13, W::medium, TS::primary, m_theme, header));
    headerRow->addStretch(1);
    m_count = themedLabel(QString(), 10, W::regular, TS::secondary, m_theme, header);
    m_count->setObjectName(QStringLiteral("worktreesCount"));
    m_count->setContentsMargins(6, 2, 6, 2);
    ThemeHooks::bind(m_count, m_theme, [this](const AppTheme &t) {
        // In the sheet, not the palette: a styled widget keeps the palette of its first polish.
        m_count->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; color: %2;")
                                   .arg(GitColors::cssColor(t.badgeBackground()),
                                        GitColors::cssColor(CVDesignTokens::textColor(TS::secondary, t.isDark))));
    });
    headerRow->addWidget(m_count);
    m_syncButton = new QToolButton(header);
    m_syncButton->setObjectName(QStringLiteral("worktreesSyncButton"));
    m_syncButton->setAccessibleName(QStringLiteral("Sync worktrees"));
    m_syncButton->setText(QStringLiteral("Sync worktrees"));
    m_syncButton->setToolTip(QStringLiteral("Sync all worktrees onto a base"));
    m_syncButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_syncButton->setFont(CVDesignTokens::zoomedFont(11, W::medium));
    ThemeHooks::bind(m_syncButton, m_theme, [this, accent](const AppTheme &t) {
        m_syncButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none;"
                                                   " border-radius: 10px; padding: 4px 10px; }")
                                        .arg(GitColors::cssColor(accent(t)),
                                             GitColors::cssColor(GitColors::withOpacity(accent(t), 0.12))));
    });
    hoverBrighten(m_syncButton, 0.08, 1.0);
    // Sits beside the sync button. updateHeader shows it only while a sync is running.
    m_syncSpinner = new AnimationLoaderView(std::nullopt, 12, false, header);
    m_syncSpinner->setObjectName(QStringLiteral("worktreesSyncSpinner"));
    headerRow->addWidget(m_syncSpinner);
    connect(m_syncButton, &QToolButton::clicked, this, &WorktreesView::openSyncSheet);
    headerRow->addWidget(m_syncButton);
    auto *add = new QToolButton(header);
    add->setObjectName(QStringLiteral("worktreesAddButton"));
    add->setAccessibleName(QStringLiteral("Add Worktree"));
    add->setToolTip(QStringLiteral("Add Worktree"));
    ThemeHooks::bind(add, m_theme, [add, accent](const AppTheme &t) {
        add->setIcon(SymbolIcon::icon(QStringLiteral("plus"), accent(t)));
    });
    add->setAutoRaise(true);
    connect(add, &QToolButton::clicked, this, &WorktreesView::openAddSheet);
    headerRow->addWidget(add);
    column->addWidget(header);

    m_searchBar = new QWidget(this);
    auto *searchRow = new QHBoxLayout(m_searchBar);
    searchRow->setContentsMargins(16, 6, 16, 6);
    searchRow->setSpacing(6);
    auto *glass = new QLabel(m_searchBar);
    const auto secondary = [](const AppTheme &t) { return CVDesignTokens::textColor(TS::secondary, t.isDark); };
    ThemeHooks::bind(glass, m_theme, [glass, secondary](const AppTheme &t) {
        glass->setPixmap(SymbolIcon::icon(QStringLiteral("magnifyingglass"), secondary(t)).pixmap(12, 12));
    });
    searchRow->addWidget(glass);
    m_search = new QLineEdit(m_searchBar);
    m_search->setObjectName(QStringLiteral("worktreesSearchField"));
    m_search->setAccessibleName(QStringLiteral("Search worktrees"));
    m_search->setPlaceholderText(QStringLiteral("Search worktrees"));
    m_search->setFrame(false);
    m_search->setFont(CVDesignTokens::zoomedFont(12, W::regular));
    // setSearchText writes back to this field only when the text differs, so this connection does
    // not loop.
    connect(m_search, &QLineEdit::textChanged, this, &WorktreesView::setSearchText);
    searchRow->addWidget(m_search, 1);
    m_clearSearch = new QToolButton(m_searchBar);
    m_clearSearch->setObjectName(QStringLiteral("worktreesClearSearchButton"));
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    ThemeHooks::bind(m_clearSearch, m_theme, [this, secondary](const AppTheme &t) {
        m_clearSearch->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), secondary(t)));
    });
    m_clearSearch->setAutoRaise(true);
    // Clearing rewrites the field, which emits textChanged again. That second call stops at
    // setSearchText's equality check.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { setSearchText(QString()); });
    searchRow->addWidget(m_clearSearch);
    column->addWidget(m_searchBar);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(GitColors::cssColor(GitColors::withOpacity(GitColors::gray(), 0.3))));
    column->addWidget(divider);

    // updateHeader shows this empty state only when the model has no worktrees, hiding the search
    // bar and the list at the same time.
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("worktreesEmptyState"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    auto *emptyIcon = new QLabel(m_empty);
    emptyIcon->setAlignment(Qt::AlignCenter);
    ThemeHooks::bind(emptyIcon, m_theme, [emptyIcon](const AppTheme &t) {
        emptyIcon->setPixmap(SymbolIcon::icon(QStringLiteral("square.on.square"), t.mutedIcon()).pixmap(40, 40));
    });
    emptyColumn->addWidget(emptyIcon);
    auto *emptyText = themedLabel(QStringLiteral("No extra worktrees"), 13, W::regular, TS::secondary, m_theme, m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    auto *emptyAdd = new QToolButton(m_empty);
    emptyAdd->setObjectName(QStringLiteral("worktreesEmptyAddButton"));
    emptyAdd->setAccessibleName(QStringLiteral("Add Worktree"));
    emptyAdd->setText(QStringLiteral("Add Worktree"));
    emptyAdd->setAutoRaise(true);
    ThemeHooks::bind(emptyAdd, m_theme, [emptyAdd, accent](const AppTheme &t) {
        emptyAdd->setStyleSheet(QStringLiteral("color: %1;").arg(GitColors::cssColor(accent(t))));
    });
    connect(emptyAdd, &QToolButton::clicked, this, &WorktreesView::openAddSheet);
    emptyColumn->addWidget(emptyAdd, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    column->addWidget(m_empty, 1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("worktreesList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);

    // connectViewModel is also used by setGitVM, so every connection to the model lives in one
    // place.
    connectViewModel();
    connect(&m_appState, &AppState::currentRepoPathChanged, this, &WorktreesView::onRepoChanged);
    connect(&m_appState, &AppState::pendingWorktreeFocusPathChanged, this, &WorktreesView::focusPendingWorktree);

    // Coming on screen: reload, and look up statuses and pull requests of what is known now.
    m_lastPaths = pathsOf(m_gitVM->worktrees());
    render();
    m_gitVM->loadWorktrees();
    m_gitVM->loadBranches();
    // These use the list known at this moment. loadStatuses skips the lookup entirely when that
    // list is empty.
    loadStatuses();
    loadPRs();
    focusPendingWorktree();
    // Questions and results that came in while another screen was shown.
    QMetaObject::invokeMethod(this, [this] {
        presentSyncResults();
        presentForceRemoval();
    }, Qt::QueuedConnection);
    // The rows are made from the state in the theme of the moment; made again, the scroll
    // position, the expanded row and its tab stay.
    ThemeHooks::bind(this, m_theme, [this, first = true](const AppTheme &) mutable {
        // std::exchange returns the old flag and clears it, so the first call of this callback is
        // skipped and every later theme change rebuilds the rows.
        if (!std::exchange(first, false))
            render();
    });
}

void WorktreesView::connectViewModel()
{
    // Every model connection is made here. setGitVM cuts all of them at once by sender before
    // calling this again.
    GitViewModel *vm = m_gitVM.get();
    connect(vm, &GitViewModel::worktreesChanged, this, &WorktreesView::onWorktreesChanged);
    connect(vm, &GitViewModel::branchesChanged, this, &WorktreesView::updateHeader);
    connect(vm, &GitViewModel::isSyncingWorktreesChanged, this, &WorktreesView::updateHeader);
    connect(vm, &GitViewModel::showSyncResultsChanged, this, &WorktreesView::presentSyncResults);
    connect(vm, &GitViewModel::showForceRemoveWorktreeAlertChanged, this, &WorktreesView::presentForceRemoval);
}

void WorktreesView::setGitVM(std::shared_ptr<GitViewModel> gitVM)
{
    // A null model, or the one already held, is ignored.
    if (!gitVM || gitVM == m_gitVM)
        return;
    // Compared before the swap, while the old model is still reachable.
    const bool sameRepository = gitVM->repoURL() == m_gitVM->repoURL();
    // Removes every connection from the old model to this view, so its late signals no longer
    // reach the rows.
    disconnect(m_gitVM.get(), nullptr, this, nullptr);
    m_gitVM = std::move(gitVM);
    connectViewModel();
    m_lastPaths = pathsOf(m_gitVM->worktrees());
    // A new model of the same folder keeps the expanded row.
    const std::optional<QString> expanded = m_expandedWorktreeID;
    onRepoChanged();
    if (sameRepository && expanded)
        expandRow(*expanded);
    // onRepoChanged reloads worktrees but not branches, so the new model's branches are requested
    // here.
    m_gitVM->loadBranches();
}

WorktreesView::~WorktreesView() = default;

// ---- Pure rules ----

QList<GitWorktree> WorktreesView::filter(const QList<GitWorktree> &worktrees, const QString &searchText)
{
    // Matching is a case-insensitive substring search on branch or path. For example, "FEAT"
    // matches the branch "feature/login". An empty search returns the list unchanged.
    if (searchText.isEmpty())
        return worktrees;
    const QString query = searchText.toLower();
    QList<GitWorktree> result;
    for (const GitWorktree &worktree : worktrees)
        if (worktree.branch.toLower().contains(query) || worktree.path.toLower().contains(query))
            result << worktree;
    return result;
}

WorktreesView::Groups WorktreesView::group(const QList<GitWorktree> &worktrees, const QSet<QString> &pinned,
                                           const QSet<QString> &archived)
{
    // Precedence is main, then archived, then pinned. A path stored in both sets lands in
    // Archived, and the main checkout is never pinned or archived.
    Groups groups;
    for (const GitWorktree &worktree : worktrees) {
        if (worktree.isMain)
            groups.main << worktree;
        else if (archived.contains(worktree.path))
            groups.archived << worktree;
        else if (pinned.contains(worktree.path))
            groups.pinned << worktree;
        else
            groups.active << worktree;
    }
    return groups;
}

QMap<QString, GitHubPullRequest> WorktreesView::pullRequestsByBranch(const QList<GitHubPullRequest> &pullRequests)
{
    // The first pull request for a head branch wins, and later ones with the same headRefName are
    // ignored. Which one counts as first therefore depends on the fetched order.
    QMap<QString, GitHubPullRequest> byBranch;
    for (const GitHubPullRequest &pr : pullRequests)
        if (!byBranch.contains(pr.headRefName))
            byBranch.insert(pr.headRefName, pr);
    return byBranch;
}

QString WorktreesView::standardized(const QString &path)
{
    // Makes the path absolute, then removes "." and ".." parts and trailing slashes; for example,
    // "/a/b/../c/" becomes "/a/c". Symbolic links are not resolved.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QList<GitWorktree> WorktreesView::filteredWorktrees() const
{
    return filter(m_gitVM->worktrees(), m_searchText);
}

WorktreesView::Groups WorktreesView::grouped() const
{
    return group(filteredWorktrees(), m_pinnedPaths, m_archivedPaths);
}

bool WorktreesView::isActive(const GitWorktree &worktree) const
{
    const QString current = m_appState.currentRepoPath();
    // An empty current repository path never marks a row as active.
    return !current.isEmpty() && standardized(current) == standardized(worktree.path);
}

std::optional<DetectedEditor> WorktreesView::defaultEditor() const
{
    // Chooses among installed editors, taking the last one used, stored under kLastEditorKey, into
    // account.
    return EditorService::defaultEditor(EditorService::installed(),
                                        UserDefaults::standard().stringValue(kLastEditorKey));
}

// ---- State changes ----

void WorktreesView::setSearchText(const QString &text)
{
    // Keeps the field in step when the text comes from the clear button or from focusing a row,
    // not from typing.
    if (m_search->text() != text)
        m_search->setText(text);
    if (m_searchText == text)
        return;
    m_searchText = text;
    render();
}

void WorktreesView::persist(const QString &key, const QSet<QString> &paths)
{
    // A QSet has no stable order, so the paths are sorted to make the stored list the same for the
    // same set.
    QStringList sorted(paths.cbegin(), paths.cend());
    std::sort(sorted.begin(), sorted.end());
    UserDefaults::standard().setValue(key, QVariantList(sorted.cbegin(), sorted.cend()));
}

// Pinning also unarchives and persists both sets, so the two sets stay disjoint. Unpinning only
// touches the pinned set.
void WorktreesView::togglePin(const GitWorktree &worktree)
{
    if (m_pinnedPaths.contains(worktree.path)) {
        m_pinnedPaths.remove(worktree.path);
    } else {
        m_pinnedPaths.insert(worktree.path);
        m_archivedPaths.remove(worktree.path);
        persist(kArchivedKey, m_archivedPaths);
    }
    persist(kPinnedKey, m_pinnedPaths);
    render();
}

// Mirrors togglePin: archiving unpins, and unarchiving touches only the archived set.
void WorktreesView::toggleArchive(const GitWorktree &worktree)
{
    if (m_archivedPaths.contains(worktree.path)) {
        m_archivedPaths.remove(worktree.path);
    } else {
        m_archivedPaths.insert(worktree.path);
        m_pinnedPaths.remove(worktree.path);
        persist(kPinnedKey, m_pinnedPaths);
    }
    persist(kArchivedKey, m_archivedPaths);
    render();
}

void WorktreesView::onWorktreesChanged()
{
    const QStringList paths = pathsOf(m_gitVM->worktrees());
    // Compares the ordered lists of paths. A branch change at an unchanged path renders, but does
    // not reload statuses.
    const bool pathsChanged = paths != m_lastPaths;
    m_lastPaths = paths;
    render();
    // Statuses and pull requests reload only when the set of paths changes, not on every model
    // signal.
    if (pathsChanged) {
        loadStatuses();
        loadPRs();
    }
    // A pending focus path may only appear once this reload arrives, so it is tried again here.
    focusPendingWorktree();
}

void WorktreesView::onRepoChanged()
{
    m_repoPath = m_appState.currentRepoPath();
    m_expandedWorktreeID.reset();
    // Lookups still running belong to the previous repository.
    ++m_statusGeneration;
    ++m_prGeneration;
    // loadStatuses runs on whatever list the model holds at this moment. When the reloaded list
    // arrives with different paths, onWorktreesChanged loads statuses again.
    m_gitVM->loadWorktrees();
    loadStatuses();
    loadPRs();
    render();
}

void WorktreesView::loadStatuses()
{
    const QStringList paths = pathsOf(m_gitVM->worktrees());
    // With no worktrees there is no lookup, no generation bump and no change to m_statuses.
    if (paths.isEmpty())
        return;
    // A later call or a repository switch makes this reply stale, and it is dropped when it
    // arrives.
    const quint64 generation = ++m_statusGeneration;
    const QString repo = m_repoPath;
    GitService::worktreeStatuses(paths).then(
        MainThread::anchor(),
        MainThread::guarded(this, [this, generation, repo](QHash<QString, WorktreeStatus> statuses) {
            if (generation != m_statusGeneration || repo != m_repoPath)
                return;
            m_statuses = std::move(statuses);
            render();
            Q_EMIT statusesLoaded();
        }));
}

void WorktreesView::loadPRs()
{
    // Reads the repository from the app state rather than m_repoPath. Replies are still compared
    // against m_repoPath.
    const QString repo = m_appState.currentRepoPath();
    if (repo.isEmpty())
        return;
    // The generation is bumped before the sign-in check, so even a signed-out call makes any
    // earlier reply stale.
    const quint64 generation = ++m_prGeneration;
    GitService::async([repo]() -> std::optional<GitHubService::RepositoryName> {
        // Signed out: no lookup. Read here, off the GUI thread: the keychain may wait on its service.
        if (!GitHubService::isAuthenticated())
            return std::nullopt;
        // Only the origin remote is used, and its URL is trimmed of the trailing newline from
        // git's output.
        const auto url = GitService::run({QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")}, repo);
        return url ? GitHubService::repositoryFromRemoteUrl(url->trimmed()) : std::nullopt;
    })
        .then(MainThread::anchor(),
              MainThread::guarded(
                  this, [this, generation, repo](std::optional<GitHubService::RepositoryName> name) {
                      // No repository on the hosted service: the badges stay as they are.
                      if (!name || generation != m_prGeneration || repo != m_repoPath)
                          return;
                      // This second request repeats the generation and repository check, because
                      // either may change between the two steps.
                      GitHubService::fetchPullRequests(repo, QStringLiteral("all"))
                          .then(MainThread::anchor(),
                                MainThread::guarded(
                                    this, [this, generation, repo](QList<GitHubPullRequest> pullRequests) {
                                        if (generation != m_prGeneration || repo != m_repoPath)
                                            return;
                                        // The whole map is replaced, so branches whose pull
                                        // requests are no longer returned lose their badges.
                                        m_prsByBranch = pullRequestsByBranch(pullRequests);
                                        render();
                                        Q_EMIT prsLoaded();
                                    }));
                  }));
}

void WorktreesView::focusPendingWorktree()
{
    const auto pending = m_appState.pendingWorktreeFocusPath();
    // Waits until worktrees are known; the pending path stays set until a matching worktree shows
    // up.
    if (!pending || m_gitVM->worktrees().isEmpty())
        return;
    // Both sides are standardized, so a relative path or one with a trailing slash still matches.
    const QString wanted = standardized(*pending);
    const QList<GitWorktree> worktrees = m_gitVM->worktrees();
    const auto found = std::find_if(worktrees.cbegin(), worktrees.cend(),
                                    [&](const GitWorktree &w) { return standardized(w.path) == wanted; });
    if (found == worktrees.cend())
        return;
    const QString path = found->path;
    // Cleared only once a match is found, so the focus happens once.
    m_appState.setPendingWorktreeFocusPath(std::nullopt);
    const QList<GitWorktree> shown = filteredWorktrees();
    // If the search hides the target row, the search is cleared so the row is built.
    if (std::none_of(shown.cbegin(), shown.cend(), [&](const GitWorktree &w) { return w.path == path; }))
        setSearchText(QString());
    m_focusedWorktreeID = path;
    // The row must exist before it can be found and scrolled to.
    render();
    if (QWidget *target = row(path)) {
        // Centres the row: the scroll value is the row's middle minus half the viewport. For
        // example, a middle at 900 with a 400-pixel viewport scrolls to 700; the scrollbar clamps
        // values outside its range.
        const int y = target->mapTo(m_scroll->widget(), QPoint(0, target->height() / 2)).y();
        m_scroll->verticalScrollBar()->setValue(y - m_scroll->viewport()->height() / 2);
    }
    // A newer focus bumps the generation, so the earlier timer finds a mismatch and leaves the
    // newer highlight alone.
    const quint64 generation = ++m_focusGeneration;
    QTimer::singleShot(m_focusHighlightMs, this, [this, path, generation] {
        if (generation != m_focusGeneration || m_focusedWorktreeID != path)
            return;
        m_focusedWorktreeID.reset();
        render();
    });
}

// ---- Expansion ----

void WorktreesView::expandRow(const QString &path)
{
    // Does nothing if the row is already open. Otherwise it builds a worktree carrying only the
    // path, which is all toggleExpand reads.
    if (m_expandedWorktreeID == path)
        return;
    GitWorktree worktree;
    worktree.path = path;
    toggleExpand(worktree);
}

void WorktreesView::toggleExpand(const GitWorktree &worktree)
{
    const QString path = worktree.path;
    // Cleared on both collapse and expand, so a newly opened row never shows the previous row's
    // files or commits.
    m_expandedFiles.clear();
    m_expandedCommits.clear();
    if (m_expandedWorktreeID == path) {
        m_expandedWorktreeID.reset();
        render();
        return;
    }
    m_expandedWorktreeID = path;
    // Every expansion starts on the changes tab.
    m_expandTab = ExpandTab::changes;
    render();
    GitService::worktreeChangedFiles(path).then(
        MainThread::anchor(), MainThread::guarded(this, [this, path](QList<GitFileStatus> files) {
            // The reply is dropped if another row was expanded, or this one collapsed, in the
            // meantime.
            if (m_expandedWorktreeID != path)
                return;
            m_expandedFiles = std::move(files);
            render();
            Q_EMIT expandedFilesLoaded();
        }));
}

void WorktreesView::selectTab(ExpandTab tab)
{
    m_expandTab = tab;
    render();
    // Commits load lazily the first time the changelog tab is chosen. An empty log is requested
    // again on each later selection.
    if (tab == ExpandTab::changelog && m_expandedCommits.isEmpty())
        loadCommits();
}

void WorktreesView::loadCommits()
{
    if (!m_expandedWorktreeID)
        return;
    const QString path = *m_expandedWorktreeID;
    // Asks for at most 30 commits. The same expanded-path check as the changed files drops replies
    // for a row no longer open.
    GitService::worktreeLog(path, 30).then(
        MainThread::anchor(), MainThread::guarded(this, [this, path](QList<GitCommitLog> commits) {
            if (m_expandedWorktreeID != path)
                return;
            m_expandedCommits = std::move(commits);
            render();
            Q_EMIT expandedCommitsLoaded();
        }));
}

// ---- Removal ----

void WorktreesView::requestRemoval(const GitWorktree &worktree, bool force)
{
    // Each request gets a fresh id, which the dialog's callback uses to tell its own request from
    // a newer one.
    m_removeConfirm = RemoveConfirm{QUuid::createUuid(), worktree.path, worktree.branch, force};
    presentRemoval();
}

void WorktreesView::presentRemoval()
{
    if (!m_removeConfirm)
        return;
    // The older dialog is closed. If its callback still runs, the id check keeps it from clearing
    // this newer request.
    if (m_removalDialog)
        m_removalDialog->close();
    // A copy is captured, so the callback keeps its own request details even after m_removeConfirm
    // is reset or replaced.
    const RemoveConfirm pending = *m_removeConfirm;
    const QString text = pending.force
                             ? QStringLiteral("Force-remove the ‘%1’ worktree? Any uncommitted changes there will be lost.")
                                   .arg(pending.branch)
                             : QStringLiteral("Remove the ‘%1’ worktree?").arg(pending.branch);
    m_removalDialog = ConfirmationBox::open(
        this, QStringLiteral("removeWorktree"), QStringLiteral("Remove worktree?"), text,
        pending.force ? QStringLiteral("Force Remove") : QStringLiteral("Remove"), [this, pending](bool confirmed) {
            if (m_removeConfirm && m_removeConfirm->id == pending.id)
                m_removeConfirm.reset();
            if (confirmed)
                m_gitVM->removeWorktree(pending.path, pending.force);
        });
}

void WorktreesView::presentForceRemoval()
{
    // Does nothing while the model's flag is off or a force dialog is already open.
    if (!m_gitVM->showForceRemoveWorktreeAlert() || m_forceDialog)
        return;
    // The folder name is the label unless the path matches a listed worktree, in which case that
    // worktree's branch is used.
    const QString path = m_gitVM->pendingForceRemoveWorktree().value_or(QString());
    QString branch = QFileInfo(path).fileName();
    for (const GitWorktree &worktree : m_gitVM->worktrees())
        if (worktree.path == path)
            branch = worktree.branch;
    // Git's own reason, so the user sees what forcing would throw away.
    const QString text = QStringLiteral("Git refused to remove the ‘%1’ worktree:\n%2\n\nForce-remove it? Any uncommitted "
                                        "changes there will be lost.")
                             .arg(branch, m_gitVM->forceRemoveWorktreeReason());
    m_forceDialog = ConfirmationBox::open(this, QStringLiteral("forceRemoveWorktree"), QStringLiteral("Remove worktree?"),
                                          text, QStringLiteral("Force Remove"), [this](bool confirmed) {
                                              // The model holds the pending removal, so both
                                              // answers are handed back to it.
                                              if (confirmed)
                                                  m_gitVM->confirmForceRemoveWorktree();
                                              else
                                                  m_gitVM->cancelForceRemoveWorktree();
                                          });
}

// ---- Sheets ----

void WorktreesView::openSyncSheet()
{
    // The sheet cannot open while a sync is running.
    if (m_gitVM->isSyncingWorktrees())
        return;
    m_syncBase = m_gitVM->defaultSyncBase().value_or(QString());
    if (m_syncSheet)
        return;
    QStringList local, remote;
    for (const GitBranch &branch : m_gitVM->localBranches())
        local << branch.name;
    for (const GitBranch &branch : m_gitVM->remoteBranches())
        remote << branch.name;
    auto *sheet = new WorktreeSyncSheet(m_theme, m_syncBase, m_syncIncludeMain, local, remote, this);
    // Including main counts every worktree; otherwise the model's extra-worktree count is used.
    // For example, 4 worktrees with 3 extras gives 4 or 3.
    const auto count = [this](bool includeMain) {
        return includeMain ? int(m_gitVM->worktrees().size()) : m_gitVM->extraWorktreeCount();
    };
    sheet->setWorktreeCount(count(m_syncIncludeMain));
    connect(sheet, &WorktreeSyncSheet::baseChanged, this, [this](const QString &base) { m_syncBase = base; });
    connect(sheet, &WorktreeSyncSheet::includeMainChanged, this, [this, sheet, count](bool include) {
        m_syncIncludeMain = include;
        sheet->setWorktreeCount(count(include));
    });
    // The sync reads the base and include-main values that the sheet's signals have kept up to
    // date.
    connect(sheet, &WorktreeSyncSheet::syncRequested, this,
            [this] { m_gitVM->syncAllWorktrees(m_syncBase, m_syncIncludeMain); });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_syncSheet = sheet;
    sheet->open();
}

void WorktreesView::presentSyncResults()
{
    // When the model's flag goes off, any open results sheet closes.
    if (!m_gitVM->showSyncResults()) {
        if (m_resultsSheet)
            m_resultsSheet->close();
        return;
    }
    if (m_resultsSheet)
        return;
    auto *sheet = new WorktreeSyncResultsSheet(m_theme, m_gitVM->lastSyncResults(), this);
    // Does nothing if the worktree is no longer listed. The flag is cleared before newChatHere;
    // presentSyncResults closes the sheet when that flag goes off.
    connect(sheet, &WorktreeSyncResultsSheet::openInAgent, this, [this](const QString &path) {
        const QList<GitWorktree> worktrees = m_gitVM->worktrees();
        const auto found = std::find_if(worktrees.cbegin(), worktrees.cend(),
                                        [&](const GitWorktree &w) { return w.path == path; });
        if (found == worktrees.cend())
            return;
        const GitWorktree worktree = *found;
        m_gitVM->setShowSyncResults(false);
        newChatHere(worktree);
    });
    // However the sheet closes, the flag is cleared, so the constructor's queued
    // presentSyncResults doesn't show the same results again.
    connect(sheet, &QDialog::finished, this, [this] { m_gitVM->setShowSyncResults(false); });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_resultsSheet = sheet;
    sheet->open();
}

void WorktreesView::openAddSheet()
{
    if (m_addSheet)
        return;
    const QString repo = m_gitVM->repoURL();
    // With no repository URL, or no main repository root found for it, no sheet opens.
    const std::optional<QString> root = repo.isEmpty() ? std::nullopt : GitService::findMainRepoRoot(repo);
    if (!root)
        return;
    auto *sheet = new NewWorktreeSheet(*root, this);
    // Reloads the list once the sheet reports a created worktree.
    connect(sheet, &NewWorktreeSheet::created, this, [this] { m_gitVM->loadWorktrees(); });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_addSheet = sheet;
    sheet->open();
}

// ---- Drawing ----

void WorktreesView::updateHeader()
{
    const QList<GitWorktree> worktrees = m_gitVM->worktrees();
    m_count->setText(QString::number(worktrees.size()));
    // The sync button appears only with at least one extra worktree. While syncing it is disabled
    // and shows no icon, and the spinner appears instead.
    const bool syncable = m_gitVM->extraWorktreeCount() >= 1;
    const bool syncing = m_gitVM->isSyncingWorktrees();
    m_syncButton->setVisible(syncable);
    m_syncButton->setEnabled(!syncing);
    m_syncSpinner->setVisible(syncable && syncing);
    m_syncButton->setIcon(syncing ? QIcon()
                                  : SymbolIcon::icon(QStringLiteral("arrow.triangle.2.circlepath"),
                                                     m_theme.accentColor.color()));
    // With no worktrees, the search bar and list are hidden and the empty state is shown.
    m_searchBar->setVisible(!worktrees.isEmpty());
    m_clearSearch->setVisible(!m_searchText.isEmpty());
    m_empty->setVisible(worktrees.isEmpty());
    m_scroll->setVisible(!worktrees.isEmpty());
}

QWidget *WorktreesView::row(const QString &path) const
{
    // Returns null for a path with no row, for example one filtered out by the search.
    return m_rows.value(path);
}

QMessageBox *WorktreesView::removalDialog() const
{
    return m_removalDialog;
}

QMessageBox *WorktreesView::forceRemovalDialog() const
{
    return m_forceDialog;
}

WorktreeSyncSheet *WorktreesView::syncSheet() const
{
    return m_syncSheet;
}

WorktreeSyncResultsSheet *WorktreesView::syncResultsSheet() const
{
    return m_resultsSheet;
}

NewWorktreeSheet *WorktreesView::addSheet() const
{
    return m_addSheet;
}

QWidget *WorktreesView::sectionHeading(const QString &title, int count)
{
    auto *heading = new QWidget;
    // The title becomes part of the object name, for example "worktreesSectionPinned".
    heading->setObjectName(QStringLiteral("worktreesSection") + title);
    auto *line = new QHBoxLayout(heading);
    line->setContentsMargins(4, 6, 4, 0);
    line->setSpacing(6);
    line->addWidget(textLabel(title.toUpper(), 10, W::semibold, TS::secondary, m_theme.isDark, heading));
    line->addWidget(textLabel(QString::number(count), 9, W::regular, TS::tertiary, m_theme.isDark, heading));
    line->addStretch(1);
    return heading;
}

void WorktreesView::render()
{
    updateHeader();
    // Rows are rebuilt from the state; the old ones go after the event that changed it.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (QWidget *old = m_scroll->takeWidget()) {
        // Hidden and detached now, so the old content leaves the screen before it is deleted
        // later.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // Old pointers refer to widgets awaiting deletion, so the map is rebuilt from scratch.
    m_rows.clear();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("worktreesListContent"));
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(6);
    const Groups groups = grouped();
    const auto addRows = [&](const QList<GitWorktree> &worktrees) {
        for (const GitWorktree &worktree : worktrees) {
            QWidget *rowWidget = buildRow(worktree);
            m_rows.insert(worktree.path, rowWidget);
            stack->addWidget(rowWidget);
        }
    };
    // The main checkout comes first, without a heading. Pinned, Active and Archived follow in that
    // order, each headed only when non-empty.
    addRows(groups.main);
    for (const auto &[title, list] : {std::pair{QStringLiteral("Pinned"), groups.pinned},
                                      std::pair{QStringLiteral("Active"), groups.active},
                                      std::pair{QStringLiteral("Archived"), groups.archived}}) {
        if (list.isEmpty())
            continue;
        stack->addWidget(sectionHeading(title, int(list.size())));
        addRows(list);
    }
    // Shown only when the search hides every worktree while worktrees do exist, which is different
    // from the empty state.
    if (filteredWorktrees().isEmpty() && !m_gitVM->worktrees().isEmpty()) {
        stack->addSpacing(24);
        auto *none = textLabel(QStringLiteral("No worktrees match \"%1\"").arg(m_searchText), 11, W::regular,
                               TS::tertiary, m_theme.isDark, content);
        none->setObjectName(QStringLiteral("worktreesNoMatch"));
        none->setAlignment(Qt::AlignCenter);
        stack->addWidget(none);
    }
    stack->addStretch(1);
    m_scroll->setWidget(content);
    // The restore is clamped by the scrollbar's range if the new content is shorter.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    Q_EMIT rendered();
}

} // namespace corvane
