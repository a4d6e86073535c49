/*
 * Builds the branch screen: a resizable split of branch list and commit panels, with a
 * commit-files pane that slides over the right edge. It also builds the menus and dialogs those
 * panels raise. The view keeps the state the panels share: search text, author filters, collapsed
 * folders, hover and drop targets, and the chosen commit. Each setter emits filterChanged,
 * rowStateChanged or commitStateChanged only on a real change, so the panels redraw. Branch data
 * and operations go through the GitViewModel, whose signals drive the default selection, filter
 * resets and the merge-or-rebase question. A commit's changed files come from GitService off the
 * GUI thread, and a generation counter drops stale results.
 */
#include "Views/Git/BranchesView.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/ConfirmationBox.h"
#include "Views/Components/PanelResizer.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/BranchCommitPanel.h"
#include "Views/Git/BranchListPanel.h"
#include "Views/Git/CommitFilesPane.h"
#include "Views/Git/CreateTagSheet.h"
#include "Views/Git/DiffWindow.h"
#include "Views/Git/GitQuestions.h"
#include "Views/Git/PublishRepositorySheet.h"
#include "Views/PullRequests/CreatePRSheet.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

// Length of the files pane slide, in milliseconds.
constexpr int kSlideMs = 250;

// Blanks and tabs go from both ends; line breaks stay.
QString trimBlanks(const QString &text)
{
    // Example: "\t feature \n" skips the tab and the space at the front, but stops at the trailing
    // "\n" because it is not a blank, giving "feature \n".
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Adds one action whose object name is id, so tests can find it. The icon is tinted with color,
// and the "square" symbol is used when the requested symbol yields a null icon. The menu is the
// connection's context, so the action's closure goes away with the menu.
QAction *addItem(QMenu *menu, const QString &id, const QString &title, const QString &symbol,
                 std::function<void()> action, const QColor &color)
{
    QAction *item = menu->addAction(title);
    item->setObjectName(id);
    QIcon icon = SymbolIcon::icon(symbol, color);
    item->setIcon(icon.isNull() ? SymbolIcon::icon(QStringLiteral("square"), color) : icon);
    QObject::connect(item, &QAction::triggered, menu, std::move(action));
    return item;
}

void copyText(const QString &text)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

// The theme is copied from the app state first, because the panels built below read it through
// theme().
BranchesView::BranchesView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_gitVM(std::move(gitVM)), m_theme(appState.currentTheme())
{
    setObjectName(QStringLiteral("branchesView"));
    // First of the screen's bindings: the panels restyle from the theme kept here.
    ThemeHooks::bind(this, m_theme, [this](const AppTheme &t) { m_theme = t; });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_listPanel = new BranchListPanel(*this);
    m_commitPanel = new BranchCommitPanel(*this);
    UserDefaults &defaults = UserDefaults::standard();
    // The list width is read from and written to user defaults under kListWidthKey, defaulting to
    // kDefaultListWidth (360) and kept within 240 to 600.
    m_split = new ResizableHSplit(
        WidthBinding{[&defaults] { return defaults.doubleValue(kListWidthKey, kDefaultListWidth); },
                     [&defaults](double width) { defaults.setValue(kListWidthKey, width); }},
        WidthRange{240, 600}, 45, m_listPanel, m_commitPanel, this);
    layout->addWidget(m_split);

    // The pane is a child of the view but not part of its layout, so it floats over the split. Its
    // position comes only from placeFilesPane, and it stays hidden until a commit is chosen.
    m_filesPane = new CommitFilesPane(*this, this);
    m_filesPane->hide();
    // Copies the view's window colour into the pane's palette.
    QPalette pal = m_filesPane->palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Window));
    m_filesPane->setPalette(pal);

    m_questions = new GitQuestions(m_gitVM, this);
    GitViewModel *vm = m_gitVM.get();
    connect(vm, &GitViewModel::showBranchOperationDialogChanged, this, &BranchesView::presentBranchOperation);
    connect(vm, &GitViewModel::branchesChanged, this, &BranchesView::selectCurrentBranchIfNone);
    // The commit author filter is cleared only when the selected branch id really changes. A
    // repeated signal for the same branch keeps the user's choice.
    connect(vm, &GitViewModel::selectedBranchChanged, this, [this] {
        const auto branch = m_gitVM->selectedBranch();
        const std::optional<QString> id = branch ? std::optional(branch->id()) : std::nullopt;
        if (id == m_lastSelectedBranchID)
            return;
        m_lastSelectedBranchID = id;
        setSelectedCommitAuthors({});
    });
    // Pull request changes reload the branches, which is the data branchMenu consults through
    // prForBranch.
    connect(&AppNotifications::instance(), &AppNotifications::posted, this, [this](const QString &name) {
        if (name == AppNotifications::pullRequestsChanged)
            m_gitVM->loadBranches();
    });

    // Seeding the last id means the first selectedBranchChanged for the already selected branch
    // does not wipe the commit filter.
    if (const auto branch = vm->selectedBranch())
        m_lastSelectedBranchID = branch->id();
    // Order of start-up: pick the current branch if branches are already loaded, start a fresh
    // load, then show any questions and any branch operation the view model flagged before this
    // view existed.
    selectCurrentBranchIfNone();
    vm->loadBranches();
    m_questions->present();
    presentBranchOperation();
}

BranchesView::~BranchesView() = default;

// MARK: - View state

void BranchesView::setSearchQuery(const QString &query)
{
    // Every setter below compares first, so listeners hear only real changes.
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT filterChanged();
}

void BranchesView::setSelectedBranchAuthors(const QSet<QString> &authors)
{
    if (authors == m_selectedBranchAuthors)
        return;
    m_selectedBranchAuthors = authors;
    Q_EMIT filterChanged();
}

// Commit authors get their own signal, so the branch list is not refiltered when only the commit
// list changes.
void BranchesView::setSelectedCommitAuthors(const QSet<QString> &authors)
{
    if (authors == m_selectedCommitAuthors)
        return;
    m_selectedCommitAuthors = authors;
    Q_EMIT commitStateChanged();
}

bool BranchesView::isFolderCollapsed(const QString &folderId) const
{
    // While searching every folder is open.
    return m_searchQuery.isEmpty() && m_collapsedFolders.contains(folderId);
}

void BranchesView::toggleFolder(const QString &folderId)
{
    // remove returns false when the folder was not collapsed, and then it is added instead. Two
    // calls therefore restore the original state.
    if (!m_collapsedFolders.remove(folderId))
        m_collapsedFolders.insert(folderId);
    Q_EMIT filterChanged();
}

// The section states live in user defaults, so they are read on every call and persist between
// launches.
bool BranchesView::localCollapsed() const
{
    return UserDefaults::standard().boolValue(kLocalCollapsedKey, false);
}

bool BranchesView::remoteCollapsed() const
{
    return UserDefaults::standard().boolValue(kRemoteCollapsedKey, false);
}

void BranchesView::toggleLocalCollapsed()
{
    UserDefaults::standard().setValue(kLocalCollapsedKey, !localCollapsed());
    Q_EMIT filterChanged();
}

void BranchesView::toggleRemoteCollapsed()
{
    UserDefaults::standard().setValue(kRemoteCollapsedKey, !remoteCollapsed());
    Q_EMIT filterChanged();
}

// Hover and drop targets only change highlighting, hence rowStateChanged rather than
// filterChanged.
void BranchesView::setHoveredBranchID(const std::optional<QString> &id)
{
    if (id == m_hoveredBranchID)
        return;
    m_hoveredBranchID = id;
    Q_EMIT rowStateChanged();
}

void BranchesView::setDropTargetBranch(const std::optional<QString> &name)
{
    if (name == m_dropTargetBranch)
        return;
    m_dropTargetBranch = name;
    Q_EMIT rowStateChanged();
}

void BranchesView::setHoveredCommitID(const std::optional<QString> &id)
{
    if (id == m_hoveredCommitID)
        return;
    m_hoveredCommitID = id;
    Q_EMIT rowStateChanged();
}

QList<GitBranch> BranchesView::filterBranches(const QList<GitBranch> &branches) const
{
    return BranchTree::filter(branches, m_selectedBranchAuthors, m_searchQuery);
}

bool BranchesView::acceptsDrop(const QString &text, const QString &target) const
{
    // Only a branch of this repository's list starts a merge or rebase: text dragged in from
    // elsewhere would otherwise reach git as a revision.
    if (text.isEmpty() || text == target)
        return false;
    // The match is on the exact name. For example, "main" dropped on "main" is refused, and a
    // string that equals no listed branch name is refused too.
    const QList<GitBranch> listed = m_gitVM->branches();
    return std::any_of(listed.cbegin(), listed.cend(), [&text](const GitBranch &branch) { return branch.name == text; });
}

// Does nothing when a branch is already selected. Otherwise it selects the first local branch
// marked current; if no branch is current, the selection stays empty.
void BranchesView::selectCurrentBranchIfNone()
{
    if (m_gitVM->selectedBranch())
        return;
    for (const GitBranch &branch : m_gitVM->localBranches()) {
        if (branch.isCurrent) {
            m_gitVM->selectBranch(branch);
            return;
        }
    }
}

// MARK: - Commit files

void BranchesView::selectCommit(const GitCommitLog &commit)
{
    // The generation is bumped before either path, so any load still running is ignored even when
    // this click takes the no-repository branch.
    const quint64 generation = ++m_commitFilesGeneration;
    const QString repo = m_gitVM->repoURL();
    // Without a repository URL no files are fetched, and the commit is selected with the pane
    // opened as is.
    if (repo.isEmpty()) {
        m_selectedCommit = commit;
        placeFilesPane(true);
        Q_EMIT rowStateChanged();
        return;
    }
    // The file list is fetched on a worker, and the continuation is posted back through the
    // main-thread anchor.
    GitService::async([repo, hash = commit.id] { return GitService::commitChangedFiles(hash, repo); })
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, generation, commit](QList<std::pair<QString, QString>> files) {
                  // A later click has taken over.
                  if (generation != m_commitFilesGeneration)
                      return;
                  // If the pane already showed another commit, it is just refilled in place. Only
                  // a first open slides in.
                  const bool wasOpen = m_selectedCommit.has_value();
                  m_commitFiles = files;
                  m_selectedCommit = commit;
                  m_filesPane->setFiles(files);
                  placeFilesPane(!wasOpen);
                  Q_EMIT rowStateChanged();
                  Q_EMIT commitFilesLoaded();
              }));
}

// Returns early when nothing is selected, so no signal is emitted.
void BranchesView::closeCommitFiles()
{
    if (!m_selectedCommit)
        return;
    // A load still running must not reopen the pane.
    ++m_commitFilesGeneration;
    m_selectedCommit.reset();
    placeFilesPane(true);
    Q_EMIT rowStateChanged();
}

// Opens a diff window for the path as changed in the selected commit. It does nothing when no
// commit is chosen.
void BranchesView::openCommitFile(const QString &path)
{
    if (!m_selectedCommit)
        return;
    DiffWindow::open(m_appState, DiffWindowRequest{DiffWindowRequest::CommitFile{
                                     CommitFileTarget{*m_selectedCommit, path, m_gitVM->repoURL()}}});
}

// The pane is a kFilesPaneWidth strip flush with the right edge. Example: a 1000 px wide view
// gives shown at x=680, width 320, and hidden at x=1000, just off the edge.
void BranchesView::placeFilesPane(bool animate)
{
    const QRect shown(width() - kFilesPaneWidth, 0, kFilesPaneWidth, height());
    const QRect hidden = shown.translated(kFilesPaneWidth, 0);
    const bool open = m_selectedCommit.has_value();
    // Stopping a slide still in progress keeps two animations from fighting over the geometry.
    // DeleteWhenStopped then frees the stopped one.
    auto *running = m_filesPane->findChild<QPropertyAnimation *>(QStringLiteral("filesPaneSlide"));
    if (running)
        running->stop();
    // While hidden, or when asked not to animate, the pane jumps straight to its final state and
    // visibility.
    if (!animate || !isVisible()) {
        m_filesPane->setGeometry(shown);
        m_filesPane->setVisible(open);
        if (open)
            m_filesPane->raise();
        return;
    }
    if (open) {
        // When opening, the slide starts where the pane is if it is already showing (a close
        // reversed mid-way); otherwise it starts from off the edge.
        m_filesPane->setGeometry(m_filesPane->isVisible() ? m_filesPane->geometry() : hidden);
        m_filesPane->show();
        m_filesPane->raise();
    }
    auto *slide = new QPropertyAnimation(m_filesPane, "geometry", m_filesPane);
    slide->setObjectName(QStringLiteral("filesPaneSlide"));
    slide->setDuration(kSlideMs);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    slide->setEndValue(open ? shown : hidden);
    // After a closing slide, the pane is hidden only if no commit was chosen while it moved.
    connect(slide, &QPropertyAnimation::finished, m_filesPane, [this, open] {
        if (!open && !m_selectedCommit)
            m_filesPane->hide();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Keeps a showing pane anchored to the new right edge and height.
void BranchesView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_filesPane->isVisible())
        placeFilesPane(false);
}

// MARK: - Menus

QMenu *BranchesView::branchMenu(const GitBranch &branch, QWidget *parent)
{
    // The menu is rebuilt from the branch on every call and parented to the caller's widget. Each
    // item captures a copy of the name, so it does not depend on the branch object.
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("branchMenu"));
    menu->setAccessibleName(branch.name);
    GitViewModel *vm = m_gitVM.get();
    const QColor color = palette().color(QPalette::WindowText);
    const QString name = branch.name;
    const bool local = !branch.isRemote;
    const bool hasRemote = vm->hasRemote();
    const auto pr = vm->prForBranch(name);
    const auto add = [&](const QString &id, const QString &title, const QString &symbol, std::function<void()> action) {
        return addItem(menu, id, title, symbol, std::move(action), color);
    };

    if (local && hasRemote)
        add(QStringLiteral("branchMenuPull"), QStringLiteral("Pull"), QStringLiteral("arrow.down.circle"),
            [vm, name] { vm->pullBranch(name); });
    // Push shows for tracked local branches but is enabled only when there are commits ahead, for
    // example ahead == 2.
    if (local && branch.hasUpstream && hasRemote)
        add(QStringLiteral("branchMenuPush"), QStringLiteral("Push"), QStringLiteral("arrow.up.circle"),
            [vm, name] { vm->pushBranch(name); })
            ->setEnabled(branch.ahead > 0);
    add(QStringLiteral("branchMenuCopyName"), QStringLiteral("Copy Branch Name"), QStringLiteral("doc.on.doc"),
        [name] { copyText(name); });
    if (local && !branch.isCurrent)
        add(QStringLiteral("branchMenuCheckout"), QStringLiteral("Checkout"), QStringLiteral("arrow.left.arrow.right"),
            [vm, name] { vm->switchBranch(name); });
    if (branch.isUnpublished())
        add(QStringLiteral("branchMenuPublish"), QStringLiteral("Publish Branch"), QStringLiteral("arrow.up.circle"),
            [vm, name] { vm->publishBranch(name); });
    if (local && branch.hasUpstream && hasRemote)
        add(QStringLiteral("branchMenuCreatePR"), QStringLiteral("Create Pull Request..."), QStringLiteral("pr"),
            [this] { openCreatePRSheet(); });
    // The pull request is copied into the action, so opening it does not query the view model
    // again.
    if (pr)
        add(QStringLiteral("branchMenuOpenPR"), QStringLiteral("Open PR #%1 in Browser").arg(pr->number),
            QStringLiteral("safari"), [vm, pr = *pr] { vm->openPRInBrowser(pr); });
    if (local)
        add(QStringLiteral("branchMenuRename"), QStringLiteral("Rename Branch..."), QStringLiteral("pencil"),
            [this, name] { askRename(name); });
    // Actions that combine another branch with the checked-out one are offered only for
    // non-current branches.
    if (!branch.isCurrent) {
        menu->addSeparator();
        add(QStringLiteral("branchMenuCherryPickLatest"), QStringLiteral("Cherry-pick Latest"),
            QStringLiteral("arrow.uturn.right"), [this, name] { cherryPickLatest(name); });
    }
    menu->addSeparator();
    add(QStringLiteral("branchMenuCreateTag"), QStringLiteral("Create Tag Here"), QStringLiteral("tag"),
        [this, name] { openCreateTag(name); });
    if (!branch.isCurrent) {
        menu->addSeparator();
        add(QStringLiteral("branchMenuMerge"), QStringLiteral("Merge into Current"),
            QStringLiteral("arrow.triangle.merge"), [vm, name] { vm->merge(name); });
        add(QStringLiteral("branchMenuRebase"), QStringLiteral("Rebase Current onto This"),
            QStringLiteral("arrow.up.arrow.down"), [vm, name] { vm->rebase(name); });
    }
    // Force push acts on the checked-out branch, so it is offered only on the current branch's
    // row.
    if (branch.isCurrent && hasRemote)
        add(QStringLiteral("branchMenuForcePush"), QStringLiteral("Force Push (with lease)"),
            QStringLiteral("arrow.up.circle.badge.clock"), [vm] { vm->pushForceWithLease(); });
    if (branch.isRemote)
        add(QStringLiteral("branchMenuDeleteRemote"), QStringLiteral("Delete Remote Branch"),
            QStringLiteral("trash.circle"), [vm, name] { vm->deleteRemoteBranch(name); });
    // Local deletion goes through a confirmation rather than straight to the view model.
    if (local && !branch.isCurrent) {
        menu->addSeparator();
        add(QStringLiteral("branchMenuDelete"), QStringLiteral("Delete Branch"), QStringLiteral("trash"),
            [this, name] { askDelete(name); });
    }
    return menu;
}

CreateTagSheet *BranchesView::createTagSheet() const
{
    return m_createTagSheet;
}

PublishRepositorySheet *BranchesView::publishSheet() const
{
    return m_publishSheet;
}

// Only one sheet at a time. The QPointer clears itself when the sheet, deleted on close, goes
// away, which lets the next call open a new one.
void BranchesView::openCreateTag(const QString &targetRef)
{
    if (m_createTagSheet)
        return;
    m_createTagSheet = new CreateTagSheet(m_gitVM, targetRef, m_theme, this);
    m_createTagSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_createTagSheet->open();
}

// Same single-instance rule as the tag sheet.
void BranchesView::openPublishSheet()
{
    if (m_publishSheet)
        return;
    m_publishSheet = new PublishRepositorySheet(m_gitVM, m_theme, this);
    m_publishSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_publishSheet->open();
}

void BranchesView::cherryPickLatest(const QString &branch)
{
    m_gitVM->cherryPickLatest(branch);
}

QMenu *BranchesView::commitMenu(const GitCommitLog &commit, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("commitMenu"));
    menu->setAccessibleName(commit.shortHash);
    GitViewModel *vm = m_gitVM.get();
    const QColor color = palette().color(QPalette::WindowText);
    const auto add = [&](QMenu *into, const QString &id, const QString &title, const QString &symbol,
                         std::function<void()> action) { return addItem(into, id, title, symbol, std::move(action), color); };
    add(menu, QStringLiteral("commitMenuCopySHA"), QStringLiteral("Copy SHA"), QStringLiteral("number"),
        [id = commit.id] { copyText(id); });
    add(menu, QStringLiteral("commitMenuCopyMessage"), QStringLiteral("Copy Message"), QStringLiteral("doc.on.doc"),
        [message = commit.message] { copyText(message); });
    menu->addSeparator();
    add(menu, QStringLiteral("commitMenuCherryPick"), QStringLiteral("Cherry-pick"), QStringLiteral("arrow.uturn.right"),
        [vm, id = commit.id] { vm->cherryPick(id); });
    add(menu, QStringLiteral("commitMenuRevert"), QStringLiteral("Revert Commit"),
        QStringLiteral("arrow.uturn.backward.circle"), [vm, id = commit.id] { vm->revertCommit(id); });
    menu->addSeparator();
    add(menu, QStringLiteral("commitMenuCreateBranch"), QStringLiteral("Create Branch from Here"),
        QStringLiteral("arrow.triangle.branch"), [vm, commit] {
            // Names the new branch after the short hash, for example "branch-from-a1b2c3d", and
            // points it at the full id.
            vm->createBranch(QStringLiteral("branch-from-") + commit.shortHash, commit.id, false);
        });
    add(menu, QStringLiteral("commitMenuCreateTag"), QStringLiteral("Create Tag Here"), QStringLiteral("tag"),
        [this, ref = commit.shortHash] { openCreateTag(ref); });
    // A reset moves the checked-out branch: only its own commits offer one.
    const auto selected = vm->selectedBranch();
    if (selected && !selected->isRemote && selected->name == vm->currentBranch()) {
        menu->addSeparator();
        // Both the submenu and its action carry the object name, so either can be looked up.
        QMenu *reset = menu->addMenu(SymbolIcon::icon(QStringLiteral("arrow.counterclockwise"), color),
                                     QStringLiteral("Reset to This Commit"));
        reset->setObjectName(QStringLiteral("commitMenuReset"));
        reset->menuAction()->setObjectName(QStringLiteral("commitMenuReset"));
        const struct
        {
            const char *id;
            const char *title;
            const char *symbol;
            const char *mode;
        } modes[] = {{"commitMenuResetSoft", "Soft (keep staged)", "tray.full", "--soft"},
                     {"commitMenuResetMixed", "Mixed (keep unstaged)", "tray", "--mixed"},
                     {"commitMenuResetHard", "Hard (discard all)", "trash", "--hard"}};
        // Each entry's last field is the mode flag passed to resetTo.
        for (const auto &mode : modes)
            add(reset, QString::fromLatin1(mode.id), QString::fromLatin1(mode.title), QString::fromLatin1(mode.symbol),
                [vm, id = commit.id, m = QString::fromLatin1(mode.mode)] { vm->resetTo(id, m); });
    }
    return menu;
}

// MARK: - Questions

void BranchesView::askRename(const QString &branch)
{
    // A rename already open is closed first, so only one exists at a time.
    if (m_renameAlert)
        m_renameAlert->close();
    auto *alert = new QDialog(this);
    alert->setObjectName(QStringLiteral("renameBranchAlert"));
    alert->setAccessibleName(QStringLiteral("Rename Branch"));
    alert->setWindowTitle(QStringLiteral("Rename Branch"));
    // Window modal and opened with open(), so this call returns at once and the result arrives
    // through the button box.
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(alert);
    column->addWidget(new QLabel(QStringLiteral("Rename \"%1\" to:").arg(branch), alert));
    auto *field = new QLineEdit(branch, alert);
    field->setObjectName(QStringLiteral("renameBranchField"));
    field->setAccessibleName(QStringLiteral("New name"));
    field->setPlaceholderText(QStringLiteral("New name"));
    column->addWidget(field);
    auto *buttons = new QDialogButtonBox(alert);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("renameBranchCancel"));
    cancel->setAccessibleName(cancel->text());
    QPushButton *rename = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    rename->setObjectName(QStringLiteral("renameBranchConfirm"));
    rename->setAccessibleName(rename->text());
    rename->setDefault(true);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, alert, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, alert, [this, alert, field, branch] {
        // Trims blanks only. Example: "  feature\t" becomes "feature". An empty result, or the
        // unchanged name, renames nothing.
        const QString newName = trimBlanks(field->text());
        alert->accept();
        if (!newName.isEmpty() && newName != branch)
            m_gitVM->renameBranch(branch, newName);
    });
    m_renameAlert = alert;
    alert->open();
    // Selected after opening, so typing replaces the old name.
    field->selectAll();
}

void BranchesView::askDelete(const QString &branch)
{
    if (m_deleteConfirm)
        m_deleteConfirm->close();
    // The callback runs with the user's answer; only a confirmed answer reaches deleteBranch.
    m_deleteConfirm = ConfirmationBox::open(
        this, QStringLiteral("deleteBranch"), QStringLiteral("Delete \"%1\"?").arg(branch),
        QStringLiteral("This branch may contain unmerged changes. This action cannot be undone."),
        QStringLiteral("Delete"), [this, branch](bool confirmed) {
            if (confirmed)
                m_gitVM->deleteBranch(branch, true);
        });
}

void BranchesView::presentBranchOperation()
{
    GitViewModel *vm = m_gitVM.get();
    // Runs both from the flag-changed signal and from the constructor; an open dialog blocks a
    // second one.
    if (!vm->showBranchOperationDialog() || m_operationDialog)
        return;
    // A missing source or target shows as an empty name in the button titles.
    const QString source = vm->pendingMergeSource().value_or(QString());
    const QString target = vm->pendingMergeTarget().value_or(QString());
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Branch Operation"),
                                QStringLiteral("Branch Operation"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("branchOperationDialog"));
    box->setAccessibleName(QStringLiteral("Branch Operation"));
    box->setWindowModality(Qt::WindowModal);
    QPushButton *merge =
        box->addButton(QStringLiteral("Merge %1 into %2").arg(source, target), QMessageBox::AcceptRole);
    merge->setObjectName(QStringLiteral("branchOperationMerge"));
    merge->setAccessibleName(merge->text());
    QPushButton *rebase =
        box->addButton(QStringLiteral("Rebase %1 onto %2").arg(source, target), QMessageBox::AcceptRole);
    rebase->setObjectName(QStringLiteral("branchOperationRebase"));
    rebase->setAccessibleName(rebase->text());
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("branchOperationCancel"));
    cancel->setAccessibleName(cancel->text());
    box->setEscapeButton(cancel);
    // The flag is cleared before the box is deleted. The flag change calls back into
    // presentBranchOperation while m_operationDialog still points at this box, so no second dialog
    // opens. Any answer other than merge or rebase, Escape included, cancels.
    connect(box, &QMessageBox::finished, this, [this, box, merge, rebase] {
        m_gitVM->setShowBranchOperationDialog(false);
        if (box->clickedButton() == merge)
            m_gitVM->performDragMerge();
        else if (box->clickedButton() == rebase)
            m_gitVM->performDragRebase();
        else
            m_gitVM->cancelBranchOperation();
        box->deleteLater();
    });
    m_operationDialog = box;
    box->open();
}

void BranchesView::openCreatePRSheet()
{
    // The callback holds only a weak reference, so it does nothing if the view model is already
    // gone when the pull request is created.
    auto *sheet = new CreatePRSheet(
        m_appState,
        [gitVM = std::weak_ptr<GitViewModel>(m_gitVM)](const QString &text) {
            if (const auto vm = gitVM.lock()) {
                vm->loadBranches();
                vm->showBanner(QStringLiteral("Created PR: ") + text, std::nullopt, false);
            }
        },
        window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace corvane
