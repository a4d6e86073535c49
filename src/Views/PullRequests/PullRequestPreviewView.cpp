/*
 * Compares a head branch with a chosen base and shows the result as a pull-request-style preview:
 * a filterable file tree on the left and a scrolling column of PreviewFileSection cards on the
 * right. restart bumps an epoch and runs an initial load, then a staleness check, then starts a
 * poll timer. Each tick checks staleness and reloads only when the comparison revision changes.
 * Git work runs on GitService's pool and returns to the main thread guarded by the epoch, so
 * results from an old base are dropped. Per-file diffs are fetched lazily: ensureSections queues
 * cards near the viewport and pumpDiffs runs a bounded number of loads at once, feeding
 * m_diffCache.
 */
#include "Views/PullRequests/PullRequestPreviewView.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/FileTreeNode.h"
#include "Platform/MainThread.h"
#include "ViewModels/AppState.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/FlatButton.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/ScrollToChild.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/DiffViewModeToggle.h"
#include "Views/Git/GitColors.h"
#include "Views/PullRequests/PreviewFileSection.h"

namespace corvane {

namespace {

// A function-level static shared by every preview. A value set for testing applies to timers
// started afterwards.
int &pollInterval()
{
    static int ms = 5000;
    return ms;
}

QColor secondary(const AppTheme &theme)
{
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
}

// The status letter drawn in its colour, as a tree row's icon.
QIcon letterIcon(const GitFileStatus &file)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setFont(CVDesignTokens::zoomedFont(16, CVDesignTokens::Weight::bold, true));
    p.setPen(PreviewFileSection::statusColor(file));
    p.drawText(pixmap.rect(), Qt::AlignCenter, PreviewFileSection::statusLetter(file));
    return QIcon(pixmap);
}

} // namespace

// Affects the interval used by later restarts, because start is called with pollInterval() each
// time.
void PullRequestPreviewView::setPollIntervalForTesting(int ms)
{
    pollInterval() = ms;
}

// Static and free of member state, so it can run on the worker pool. When head is the checked-out
// branch, uncommitted edits are compared against base; otherwise the two branches are compared.
// The token lets tick detect any later change cheaply.
PullRequestPreviewView::Comparison PullRequestPreviewView::compute(const QString &repo, const QString &head,
                                                                  const QString &base)
{
    Comparison result;
    const std::optional<QString> current = GitService::currentBranch(repo);
    if (current && *current == head) {
        result.files = GitService::workingTreeChangedFiles(base, repo);
        result.stat = GitService::workingTreeDiffStat(base, repo);
        result.usesWorkingTree = true;
    } else {
        result.files = GitService::branchChangedFiles(base, head, repo);
        result.stat = GitService::branchDiffStat(base, head, repo);
    }
    result.token = GitService::comparisonRevision(base, head, repo);
    return result;
}

PullRequestPreviewView::PullRequestPreviewView(AppState &appState, const QString &repo, const QString &head,
                                               const QList<GitBranch> &branches, const std::optional<QString> &base,
                                               QWidget *parent)
    : QWidget(parent), m_appState(appState), m_theme(appState.currentTheme()), m_repo(repo), m_head(head),
      m_branches(branches), m_base(base)
{
    setObjectName(QStringLiteral("pullRequestPreview"));
    setAccessibleName(QStringLiteral("View as PR"));
    setMinimumSize(800, 560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(ThemeStyle::divider(this));
    m_stack = new QStackedWidget(this);
    m_loading = new AnimationLoaderView(std::nullopt, 40, true, m_stack);
    m_stack->addWidget(m_loading);
    m_split = buildSplit();
    m_stack->addWidget(m_split);
    m_empty = new QWidget(m_stack);
    auto *emptyStack = new QVBoxLayout(m_empty);
    emptyStack->setSpacing(12);
    emptyStack->addStretch(1);
    auto *symbol = new QLabel(m_empty);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(SymbolIcon::icon(QStringLiteral("checkmark.circle"), m_theme.mutedIcon()).pixmap(40, 40));
    emptyStack->addWidget(symbol);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName(QStringLiteral("previewEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    ThemeStyle::setTextColor(m_emptyText, secondary(m_theme));
    emptyStack->addWidget(m_emptyText);
    emptyStack->addStretch(1);
    m_stack->addWidget(m_empty);
    layout->addWidget(m_stack, 1);

    m_poll = new QTimer(this);
    // Polling does not start here; restart starts it once the first load and staleness check have
    // finished.
    m_poll->setInterval(pollInterval());
    connect(m_poll, &QTimer::timeout, this, &PullRequestPreviewView::tick);
    restart();
}

PullRequestPreviewView::~PullRequestPreviewView() = default;

QWidget *PullRequestPreviewView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("previewHeader"));
    header->setFixedHeight(48);
    ThemeStyle::setBarBackground(header);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    auto *head = new QLabel(m_head, header);
    head->setObjectName(QStringLiteral("previewHead"));
    head->setTextFormat(Qt::PlainText);
    head->setFont(CVDesignTokens::zoomedFont(13, CVDesignTokens::Weight::semibold, true));
    row->addWidget(head);
    auto *arrow = new QLabel(header);
    arrow->setPixmap(SymbolIcon::icon(QStringLiteral("arrow.right"), secondary(m_theme)).pixmap(10, 10));
    row->addWidget(arrow);
    m_baseMenu = new QToolButton(header);
    m_baseMenu->setObjectName(QStringLiteral("previewBaseMenu"));
    m_baseMenu->setAccessibleName(QStringLiteral("Base branch"));
    m_baseMenu->setPopupMode(QToolButton::InstantPopup);
    m_baseMenu->setFont(CVDesignTokens::zoomedFont(12, CVDesignTokens::Weight::medium, true));
    const QColor accent = m_theme.accentColor.color();
    m_baseMenu->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 10px; "
                                             "padding: 4px 8px; } QToolButton::menu-indicator { image: none; }")
                                  .arg(GitColors::cssColor(accent), GitColors::cssColor(GitColors::withOpacity(accent, 0.12))));
    m_baseMenu->setMenu(new QMenu(m_baseMenu));
    row->addWidget(m_baseMenu);
    m_counts = new QLabel(header);
    m_counts->setObjectName(QStringLiteral("previewCounts"));
    m_counts->setTextFormat(Qt::RichText);
    m_counts->setFont(CVDesignTokens::zoomedFont(11, CVDesignTokens::Weight::regular));
    row->addWidget(m_counts);
    m_badge = new QLabel(QStringLiteral("includes uncommitted changes"), header);
    m_badge->setObjectName(QStringLiteral("previewWorkingTreeBadge"));
    m_badge->setFont(CVDesignTokens::zoomedFont(10, CVDesignTokens::Weight::regular));
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 6px; }")
                               .arg(GitColors::cssColor(secondary(m_theme)),
                                    GitColors::cssColor(GitColors::withOpacity(GitColors::gray(), 0.12))));
    row->addWidget(m_badge);
    row->addStretch(1);

    m_behind = new FlatButton(header);
    m_behind->setObjectName(QStringLiteral("previewBehindChip"));
    m_behind->setAccessibleName(QStringLiteral("Base is behind its remote"));
    m_behind->setIcon(SymbolIcon::icon(QStringLiteral("arrow.down"), accent));
    m_behind->setIconSize(QSize(9, 9));
    m_behind->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_behind->setFont(CVDesignTokens::zoomedFont(10, CVDesignTokens::Weight::semibold));
    m_behind->setLook({accent, GitColors::withOpacity(accent, 0.14), 9, false, QMargins(7, 3, 7, 3), {}, 1});
    new HoverBrighten(0.08, 1.0, m_behind);
    connect(m_behind, &QAbstractButton::clicked, this, &PullRequestPreviewView::refresh);
    row->addWidget(m_behind);

    m_refresh = new FlatButton(header);
    m_refresh->setObjectName(QStringLiteral("previewRefresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_refresh->setText(QStringLiteral("Refresh"));
    m_refresh->setToolTip(QStringLiteral("Fetch from origin and rebuild this comparison"));
    m_refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_refresh->setIconSize(QSize(9, 9));
    m_refresh->setFont(CVDesignTokens::zoomedFont(10, CVDesignTokens::Weight::semibold));
    m_refresh->setMinimumWidth(60);
    m_refresh->setLook({GitColors::withOpacity(m_theme.editorText.color(), 0.85), m_theme.surfaceSecondary(), 10, false,
                        QMargins(10, 4, 10, 4), {}, 1});
    new HoverBrighten(0.08, 1.0, m_refresh);
    connect(m_refresh, &QAbstractButton::clicked, this, &PullRequestPreviewView::refresh);
    row->addWidget(m_refresh);

    auto *toggle = new DiffViewModeToggle(accent, header);
    connect(toggle, &DiffViewModeToggle::modeChanged, this, [this](DiffViewMode mode) {
        for (PreviewFileSection *section : std::as_const(m_sections))
            section->setMode(mode);
    });
    row->addWidget(toggle);
    return header;
}

QWidget *PullRequestPreviewView::buildSplit()
{
    auto *split = new QWidget(m_stack);
    auto *row = new QHBoxLayout(split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *treePane = new QWidget(split);
    treePane->setFixedWidth(280);
    treePane->setAutoFillBackground(true);
    QPalette palette = treePane->palette();
    palette.setColor(QPalette::Window, GitColors::withOpacity(m_theme.surfaceSecondary(), 0.3));
    treePane->setPalette(palette);
    auto *treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    m_filter = new QLineEdit(treePane);
    m_filter->setObjectName(QStringLiteral("previewFilter"));
    m_filter->setAccessibleName(QStringLiteral("Filter files"));
    m_filter->setPlaceholderText(QStringLiteral("Filter files\u2026"));
    m_filter->setFont(CVDesignTokens::zoomedFont(12, CVDesignTokens::Weight::regular));
    auto *filterBox = new QWidget(treePane);
    auto *filterLayout = new QVBoxLayout(filterBox);
    filterLayout->setContentsMargins(8, 8, 8, 8);
    filterLayout->addWidget(m_filter);
    treeLayout->addWidget(filterBox);
    treeLayout->addWidget(ThemeStyle::divider(treePane));
    m_tree = new QTreeWidget(treePane);
    m_tree->setObjectName(QStringLiteral("previewTree"));
    m_tree->setAccessibleName(QStringLiteral("Changed files"));
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(12);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(false);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setIconSize(QSize(12, 12));
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget { background: transparent; }"));
    treeLayout->addWidget(m_tree, 1);
    connect(m_filter, &QLineEdit::textChanged, this, &PullRequestPreviewView::setFilterText);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const QString path = item->data(0, Qt::UserRole).toString();
        if (!path.isEmpty())
            select(path);
    });
    row->addWidget(treePane);
    row->addWidget(ThemeStyle::divider(split));

    m_diffPane = new QScrollArea(split);
    m_diffPane->setObjectName(QStringLiteral("previewDiffPane"));
    m_diffPane->setAccessibleName(QStringLiteral("File diffs"));
    m_diffPane->setWidgetResizable(true);
    m_diffPane->setFrameShape(QFrame::NoFrame);
    m_diffPane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sectionsContent = new QWidget;
    m_sectionsLayout = new QVBoxLayout(m_sectionsContent);
    m_sectionsLayout->setContentsMargins(12, 12, 12, 12);
    m_sectionsLayout->setSpacing(16);
    m_sectionsLayout->addStretch(1);
    m_diffPane->setWidget(m_sectionsContent);
    // Scrolling the diff pane re-evaluates which cards are near view and may need loading.
    connect(m_diffPane->verticalScrollBar(), &QScrollBar::valueChanged, this, &PullRequestPreviewView::ensureSections);
    row->addWidget(m_diffPane, 1);
    return split;
}

void PullRequestPreviewView::setBase(const std::optional<QString> &base)
{
    // Choosing the same base again does not reset the comparison.
    if (base == m_base)
        return;
    m_base = base;
    restart();
}

void PullRequestPreviewView::setBranches(const QList<GitBranch> &branches)
{
    m_branches = branches;
    // Only the header menu depends on the branch list, so nothing is reloaded.
    refreshHeader();
}

// The comparison task: a new epoch drops every older result, then load, probe and poll.
void PullRequestPreviewView::restart()
{
    // Bumping the epoch makes every callback still in flight discard its result. Clearing the
    // queue drops pending loads for the old base.
    ++m_epoch;
    m_poll->stop();
    m_tick = 0;
    // A tick that was running under the old epoch would otherwise leave this flag set, since its
    // callback returns early and never clears it.
    m_tickRunning = false;
    m_diffQueue.clear();
    load(true, [this] {
        updateStaleness(true, [this] {
            // With no base there is nothing to poll, so the timer stays stopped.
            if (m_base)
                m_poll->start(pollInterval());
        });
    });
    refreshHeader();
}

void PullRequestPreviewView::load(bool initial, std::function<void()> then)
{
    // Without a base everything is cleared synchronously and the empty page shows the "select a
    // base" text; then still runs so that callers chained on it finish.
    if (!m_base) {
        m_files.clear();
        m_stat.clear();
        m_diffCache.clear();
        m_revision.clear();
        rebuildSections();
        refreshHeader();
        showContent();
        if (then)
            then();
        return;
    }
    if (initial) {
        // Only the initial load resets folding and cache and shows the spinner; later loads keep
        // the current page until new data arrives.
        m_collapsed.clear();
        m_diffCache.clear();
        m_isLoading = true;
        showContent();
    }
    const quint64 epoch = m_epoch;
    // The sequence orders concurrent loads. A refresh and a tick may both load, and whichever
    // started later wins.
    const quint64 sequence = ++m_loadSequence;
    QtConcurrent::run(GitService::threadPool(), &PullRequestPreviewView::compute, m_repo, m_head, *m_base)
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, epoch, sequence, initial, then](const Comparison &result) {
                  // A base change (a new epoch) or a newer load that already applied drops this
                  // one; what waits on it still goes on (a refresh must end).
                  if (epoch != m_epoch || sequence < m_appliedSequence) {
                      if (then)
                          then();
                      return;
                  }
                  m_appliedSequence = sequence;
                  m_files = result.files;
                  m_stat = result.stat;
                  m_usesWorkingTree = result.usesWorkingTree;
                  QSet<QString> paths;
                  for (const GitFileStatus &file : std::as_const(m_files))
                      paths.insert(file.path);
                  // On the initial load, files over the large-diff limit start folded. On later
                  // loads, user folds survive only for paths that are still changed.
                  if (initial) {
                      m_collapsed.clear();
                      for (const GitFileStatus &file : std::as_const(m_files)) {
                          const GitLineCounts counts = m_stat.value(file.path);
                          if (counts.additions + counts.deletions > PreviewFileSection::kLargeDiffLines)
                              m_collapsed.insert(file.path);
                      }
                  } else {
                      m_collapsed.intersect(paths);
                      // The revision has moved, so every cached diff may be out of date and is
                      // dropped. Sections then refetch because their load key changes.
                      m_diffCache.clear();
                  }
                  m_revision = result.token;
                  m_isLoading = false;
                  ++m_loadCount;
                  rebuildSections();
                  refreshHeader();
                  showContent();
                  Q_EMIT comparisonApplied();
                  if (then)
                      then();
              }));
}

void PullRequestPreviewView::updateStaleness(bool probeRemote, std::function<void()> then)
{
    if (!m_base) {
        m_staleness = {};
        refreshHeader();
        Q_EMIT stalenessChanged();
        if (then)
            then();
        return;
    }
    const quint64 epoch = m_epoch;
    QtConcurrent::run(GitService::threadPool(), &GitService::baseStaleness, *m_base, m_repo, probeRemote)
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, epoch, probeRemote, then](const GitService::BaseStaleness &result) {
                  if (epoch != m_epoch) {
                      if (then)
                          then();
                      return;
                  }
                  // Result is const, so it is copied before remoteMoved can be carried over.
                  GitService::BaseStaleness next = result;
                  // A move found by the last probe stays flagged until the next probe or refresh.
                  if (!probeRemote)
                      next.remoteMoved = m_staleness.remoteMoved;
                  m_staleness = next;
                  refreshHeader();
                  Q_EMIT stalenessChanged();
                  if (then)
                      then();
              }));
}

void PullRequestPreviewView::tick()
{
    // Skips a tick while the previous one is still running, so slow git calls never overlap.
    if (!m_base || m_tickRunning)
        return;
    m_tickRunning = true;
    ++m_tick;
    const quint64 epoch = m_epoch;
    // Only every kProbeEvery-th tick asks updateStaleness to probe the remote; the others pass
    // false.
    updateStaleness(m_tick % kProbeEvery == 0, [this, epoch] {
        const QString base = *m_base;
        QtConcurrent::run(GitService::threadPool(), &GitService::comparisonRevision, base, m_head, m_repo)
            .then(MainThread::anchor(), MainThread::guarded(this, [this, epoch](const QString &token) {
                      // On an epoch change m_tickRunning is left as is; restart has already reset
                      // it.
                      if (epoch != m_epoch)
                          return;
                      // A reload is started only when the revision differs. Either way
                      // m_tickRunning ends false, which lets the next tick proceed.
                      if (token != m_revision)
                          load(false, [this] { m_tickRunning = false; });
                      else
                          m_tickRunning = false;
                  }));
    });
}

void PullRequestPreviewView::refresh()
{
    // Only one refresh runs at a time, and the header disables both refresh controls while it
    // runs.
    if (m_isRefreshing || !m_base)
        return;
    m_isRefreshing = true;
    refreshHeader();
    const QString repo = m_repo;
    QtConcurrent::run(GitService::threadPool(),
                      [repo] {
                          // A failed fetch is ignored: the comparison is rebuilt from what is there.
                          if (GitService::hasRemote(repo))
                              (void)GitService::run({QStringLiteral("fetch"), QStringLiteral("--all"),
                                                     QStringLiteral("--prune")},
                                                    repo, 60);
                      })
        .then(MainThread::anchor(), MainThread::guarded(this, [this] {
                  // Every path out of the refresh ends through done, which clears the flag and
                  // emits refreshFinished.
                  const auto done = [this] {
                      m_isRefreshing = false;
                      refreshHeader();
                      Q_EMIT refreshFinished();
                  };
                  // The base may have been cleared while fetching.
                  if (!m_base)
                      return done();
                  // A non-initial load, then a staleness check with a remote probe.
                  load(false, [this, done] { updateStaleness(true, done); });
              }));
}

QList<GitFileStatus> PullRequestPreviewView::filteredFiles() const
{
    // The filter is a case-insensitive substring of the path. For example, "SRC" keeps "src/a.c".
    // An empty filter keeps every file.
    if (m_filterText.isEmpty())
        return m_files;
    QList<GitFileStatus> kept;
    for (const GitFileStatus &file : m_files) {
        if (file.path.contains(m_filterText, Qt::CaseInsensitive))
            kept << file;
    }
    return kept;
}

int PullRequestPreviewView::totalAdds() const
{
    int sum = 0;
    for (const GitLineCounts &counts : m_stat)
        sum += counts.additions;
    return sum;
}

int PullRequestPreviewView::totalDels() const
{
    int sum = 0;
    for (const GitLineCounts &counts : m_stat)
        sum += counts.deletions;
    return sum;
}

void PullRequestPreviewView::setFilterText(const QString &text)
{
    // When called from code, this updates the line edit. setText emits textChanged and re-enters
    // this method, and that inner call does the work; the outer call then stops at the equality
    // check.
    if (m_filter->text() != text)
        m_filter->setText(text);
    if (text == m_filterText)
        return;
    m_filterText = text;
    rebuildTree();
    QSet<QString> shown;
    for (const GitFileStatus &file : filteredFiles())
        shown.insert(file.path);
    // Filtering hides cards rather than rebuilding them, so cards keep any text they have loaded.
    for (PreviewFileSection *section : std::as_const(m_sections))
        section->setVisible(shown.contains(section->path()));
    // Deferred so the layout has repositioned the cards before the viewport is checked.
    QTimer::singleShot(0, this, &PullRequestPreviewView::ensureSections);
}

void PullRequestPreviewView::toggle(const QString &path)
{
    // QSet::remove reports whether the path was present, so one call both tests and un-folds.
    if (!m_collapsed.remove(path))
        m_collapsed.insert(path);
    if (PreviewFileSection *found = section(path))
        found->setCollapsed(m_collapsed.contains(path));
    // Unfolding changes card heights, so the near-view check waits for the layout.
    QTimer::singleShot(0, this, &PullRequestPreviewView::ensureSections);
}

void PullRequestPreviewView::select(const QString &path)
{
    PreviewFileSection *target = section(path);
    // A card hidden by the filter is not scrolled to.
    if (!target || !target->isVisible())
        return;
    animateScrollToTop(m_diffPane, target);
}

PreviewFileSection *PullRequestPreviewView::section(const QString &path) const
{
    return m_sections.value(path);
}

void PullRequestPreviewView::rebuildSections()
{
    QHash<QString, PreviewFileSection *> kept;
    QSet<QString> shown;
    for (const GitFileStatus &file : filteredFiles())
        shown.insert(file.path);
    // Sections of paths still changed stay (with the text they loaded); the order follows git's.
    while (m_sectionsLayout->count() > 0) {
        // Deleting the layout items does not delete the cards. They are re-added below in git's
        // file order.
        QLayoutItem *item = m_sectionsLayout->takeAt(0);
        delete item;
    }
    for (const GitFileStatus &file : std::as_const(m_files)) {
        // take removes each reused card from m_sections, so afterwards the map holds only cards
        // for paths that are no longer changed.
        PreviewFileSection *section = m_sections.take(file.path);
        if (!section) {
            section = new PreviewFileSection(m_theme, file, m_sectionsContent);
            const QString path = file.path;
            connect(section, &PreviewFileSection::toggled, this, [this, path] { toggle(path); });
            connect(section, &PreviewFileSection::loaded, this,
                    [this, path](const QString &text) { m_diffCache.insert(path, text); });
        }
        kept.insert(file.path, section);
        const auto stat = m_stat.constFind(file.path);
        section->setStat(stat != m_stat.cend() ? std::optional(*stat) : std::nullopt);
        section->setCollapsed(m_collapsed.contains(file.path));
        const auto cached = m_diffCache.constFind(file.path);
        section->setCachedDiff(cached != m_diffCache.cend() ? std::optional(*cached) : std::nullopt);
        // The key changes whenever the revision, base or head changes, so a card loads again for a
        // new comparison.
        section->setLoadKey(PreviewFileSection::loadKey(m_revision, m_base.value_or(QString()), m_head, file.path));
        section->setVisible(shown.contains(file.path));
        m_sectionsLayout->addWidget(section);
    }
    // The trailing stretch keeps the cards packed at the top when they are shorter than the pane.
    m_sectionsLayout->addStretch(1);
    // Deletes the cards whose paths left the comparison. Then the reused cards become the new map.
    qDeleteAll(m_sections);
    m_sections = kept;
    rebuildTree();
    QTimer::singleShot(0, this, &PullRequestPreviewView::ensureSections);
}

void PullRequestPreviewView::rebuildTree()
{
    m_tree->clear();
    // Declared as a std::function so the lambda can call itself for child nodes.
    const std::function<void(const FileTreeNode &, QTreeWidgetItem *)> add = [&](const FileTreeNode &node,
                                                                                 QTreeWidgetItem *parent) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, node.name);
        if (node.isDirectory) {
            item->setIcon(0, SymbolIcon::icon(QStringLiteral("folder"), m_theme.mutedIcon()));
            // Folder rows are enabled but not selectable, and they stay expanded because the tree
            // disables collapsing.
            item->setFlags(Qt::ItemIsEnabled);
            for (const FileTreeNode &child : node.children)
                add(child, item);
            item->setExpanded(true);
        } else if (node.file) {
            item->setIcon(0, letterIcon(*node.file));
            // The path stored here is what the itemClicked handler reads. Folder rows carry none,
            // so clicks on them are ignored.
            item->setData(0, Qt::UserRole, node.file->path);
            item->setToolTip(0, node.file->path);
        }
    };
    for (const FileTreeNode &node : FileTreeNode::build(filteredFiles()))
        add(node, nullptr);
}

// Sections near view realise their renderer and queue their diff; at most four git runs go at once.
void PullRequestPreviewView::ensureSections()
{
    // Nothing is loaded while the pane is hidden, for example while the loading or empty page is
    // shown.
    if (!m_diffPane->isVisible())
        return;
    // The window runs from one page above the scroll position to two pages below it. For a
    // 600-pixel viewport at scroll 1000, cards between 400 and 2200 qualify. A tiny viewport still
    // counts as 100 pixels.
    const int page = std::max(m_diffPane->viewport()->height(), 100);
    const int top = m_diffPane->verticalScrollBar()->value() - page;
    const int bottom = m_diffPane->verticalScrollBar()->value() + 2 * page;
    for (PreviewFileSection *section : std::as_const(m_sections)) {
        if (!section->isVisible())
            continue;
        const QRect geometry = section->geometry();
        if (geometry.bottom() < top || geometry.top() > bottom)
            continue;
        section->realize();
        // The contains check keeps a path from being queued twice while it waits.
        if (section->needsLoad() && !m_diffQueue.contains(section->path()))
            m_diffQueue << section->path();
    }
    pumpDiffs();
}

void PullRequestPreviewView::pumpDiffs()
{
    while (m_diffRuns < kMaxDiffRuns && !m_diffQueue.isEmpty()) {
        const QString path = m_diffQueue.takeFirst();
        PreviewFileSection *target = section(path);
        // Entries whose card was removed or already has text are skipped without using a run slot.
        if (!target || !target->needsLoad() || !m_base)
            continue;
        // Marked before the run starts, so needsLoad turns false and ensureSections will not queue
        // this path again.
        target->markLoadStarted();
        ++m_diffRuns;
        const QString key = target->loadKey();
        // Inputs are copied for the worker. The key captured here lets applyLoaded drop the result
        // if the comparison moved on meanwhile.
        const QString repo = m_repo, base = *m_base, head = m_head;
        const bool workingTree = m_usesWorkingTree;
        QtConcurrent::run(GitService::threadPool(),
                          [=] {
                              return workingTree ? GitService::workingTreeFileDiff(base, path, repo)
                                                 : GitService::branchFileDiff(base, head, path, repo);
                          })
            .then(MainThread::anchor(), MainThread::guarded(this, [this, path, key](const QString &text) {
                      --m_diffRuns;
                      if (PreviewFileSection *target = section(path)) {
                          target->applyLoaded(key, text);
                          // realize builds the renderer now that text exists, provided the card is
                          // expanded.
                          target->realize();
                      }
                      // A finished run frees a slot for the next queued path.
                      pumpDiffs();
                      // Once the queue drains, the viewport is checked again for cards that came
                      // near view during the loads.
                      if (m_diffQueue.isEmpty())
                          QTimer::singleShot(0, this, &PullRequestPreviewView::ensureSections);
                  }));
    }
}

QString PullRequestPreviewView::behindTooltip() const
{
    const int behind = m_staleness.behind;
    // With behind 1 the text reads "1 new commit on <base>", and with 3 it reads "3 new commits".
    // With no count the chip only means the remote moved.
    if (behind >= 1)
        return QStringLiteral("%1 new commit%2 on %3 \u2014 click to fetch and rebuild")
            .arg(behind)
            .arg(behind == 1 ? QString() : QStringLiteral("s"))
            .arg(m_base.value_or(QStringLiteral("base")));
    return m_base.value_or(QStringLiteral("The base branch")) +
           QStringLiteral(" has moved on the remote \u2014 click to fetch and rebuild");
}

QString PullRequestPreviewView::emptyText() const
{
    return m_base ? QStringLiteral("No changes vs ") + *m_base : QStringLiteral("Select a base branch to compare against");
}

void PullRequestPreviewView::refreshHeader()
{
    m_baseMenu->setText(m_base.value_or(QStringLiteral("Select base")) + QStringLiteral("  \u25BE"));
    QMenu *menu = m_baseMenu->menu();
    // The menu is rebuilt on each call, and the head branch is left out because it cannot be its
    // own base.
    menu->clear();
    for (const GitBranch &branch : std::as_const(m_branches)) {
        if (branch.name == m_head)
            continue;
        QAction *action = menu->addAction(branch.name);
        connect(action, &QAction::triggered, this, [this, name = branch.name] { setBase(name); });
    }
    // Totals appear only when a base is set and at least one file differs.
    const bool counts = m_base && !m_files.isEmpty();
    m_counts->setVisible(counts);
    if (counts)
        m_counts->setText(QStringLiteral("<span style='color:%1'>%2 files</span> "
                                         "<b style='color:%3'>+%4</b> <b style='color:%5'>\u2212%6</b>")
                              .arg(secondary(m_theme).name())
                              .arg(m_files.size())
                              .arg(GitColors::green().name())
                              .arg(totalAdds())
                              .arg(GitColors::red().name())
                              .arg(totalDels()));
    m_badge->setVisible(counts && m_usesWorkingTree);
    m_badge->setToolTip(QStringLiteral("This branch is checked out, so the comparison shows the working tree \u2014 "
                                       "staged and unstaged edits included, like git diff ") +
                        m_base.value_or(QString()));
    m_behind->setVisible(m_staleness.isStale());
    // With a count the chip shows the number beside the arrow; otherwise it shows only the icon.
    m_behind->setText(m_staleness.behind >= 1 ? QString::number(m_staleness.behind) : QString());
    m_behind->setToolButtonStyle(m_staleness.behind >= 1 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    m_behind->setToolTip(behindTooltip());
    m_behind->setEnabled(!m_isRefreshing);
    m_refresh->setEnabled(!m_isRefreshing && m_base.has_value());
    m_refresh->setIcon(SymbolIcon::icon(m_isRefreshing ? QStringLiteral("circle.dashed") : QStringLiteral("arrow.clockwise"),
                                        GitColors::withOpacity(m_theme.editorText.color(), 0.85)));
}

void PullRequestPreviewView::showContent()
{
    m_emptyText->setText(emptyText());
    // The loading page wins over the others, then the file split, then the empty page.
    if (m_isLoading)
        m_stack->setCurrentWidget(m_loading);
    else if (!m_files.isEmpty())
        m_stack->setCurrentWidget(m_split);
    else
        m_stack->setCurrentWidget(m_empty);
}

void PullRequestPreviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Deferred so the near-view check sees the final geometry once the widget is visible.
    QTimer::singleShot(0, this, &PullRequestPreviewView::ensureSections);
}

void PullRequestPreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize changes the viewport height and so the near-view window.
    QTimer::singleShot(0, this, &PullRequestPreviewView::ensureSections);
}

} // namespace corvane
