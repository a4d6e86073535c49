/*
 * Builds the changes screen: a branch header over a body that splits into the two changed-file
 * lists (with the publish prompt and commit composer below them) and a diff panel. The view
 * model's list signals drive onListsChanged, which refills both sections and reloads the diff only
 * when the selected entry's statuses changed. Selection state (the file and which side it is on)
 * is shared by row clicks, stage toggles, stage-all and unstage-all, and each of them ends in
 * updateHighlights and, when needed, loadDiff. loadDiff fetches the patch on a worker and tags
 * each request with a generation number, so only the newest result reaches updateDiffPanel, which
 * picks a page of the stacked widget from diffState. The panels are built before the constructor
 * first fills the lists, because that step uses the sections and pages they create.
 */
#include "Views/Git/ChangesView.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "Platform/AppNotifications.h"
#include "Platform/FileManager.h"
#include "Services/EditorService.h"
#include "Views/EditorPicker.h"
#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/BranchHeader.h"
#include "Views/Git/ChangedFileList.h"
#include "Views/Git/CommitComposer.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/GitQuestions.h"
#include "Views/Git/DiffWindow.h"
#include "Views/Git/FileEditWindow.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/PublishPrompt.h"
#include "Views/Git/PublishRepositorySheet.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

// Returns a one-pixel line. Its height or width is fixed to 1, and it is painted by filling the
// palette's Window colour with gray at 30% opacity.
QFrame *divider(QWidget *parent, Qt::Orientation orientation = Qt::Horizontal)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    // Without auto-fill the frame would not paint its Window colour, so the line would not show.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, GitColors::withOpacity(GitColors::gray(), 0.3));
    line->setPalette(pal);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

// The changes panel takes exactly 0.3 of the width, the separator 1 point, the diff the rest.
class ChangesBody : public QWidget
{
public:
    // Takes the three widgets as its children without a layout; resizeEvent places them by hand.
    ChangesBody(QWidget *left, QWidget *separator, QWidget *right, QWidget *parent)
        : QWidget(parent), m_left(left), m_separator(separator), m_right(right)
    {
        for (QWidget *w : {left, separator, right})
            w->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // int() truncates. For example, width 1000 gives a left panel of 300, the separator at x
        // 300, and the diff from x 301 with width 699. Width 1001 also gives 300 on the left and
        // 700 on the right.
        const int leftWidth = int(width() * 0.3);
        m_left->setGeometry(0, 0, leftWidth, height());
        m_separator->setGeometry(leftWidth, 0, 1, height());
        // The clamp keeps the right width at 0 instead of -1 when the body itself is 0 wide.
        m_right->setGeometry(leftWidth + 1, 0, std::max(0, width() - leftWidth - 1), height());
    }

private:
    QWidget *m_left;
    QWidget *m_separator;
    QWidget *m_right;
};

} // namespace

// m_theme is set in the initializer list because the panel builders below read it.
ChangesView::ChangesView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_gitVM(std::move(gitVM)), m_theme(appState.currentTheme())
{
    setObjectName(QStringLiteral("changesView"));
    setAccessibleName(QStringLiteral("Changes"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new BranchHeader(appState, m_gitVM, this);
    connect(m_header, &BranchHeader::publishRequested, this, &ChangesView::openPublishSheet);
    column->addWidget(m_header);
    column->addWidget(divider(this));
    // makeChangesPanel and makeDiffPanel assign m_unstaged, m_staged, m_diffStack and the page
    // widgets. Both run here, before the setFiles and updateDiffPanel calls further down that use
    // them.
    auto *body = new ChangesBody(makeChangesPanel(), divider(this, Qt::Vertical), makeDiffPanel(), this);
    body->setObjectName(QStringLiteral("changesBody"));
    column->addWidget(body, 1);

    GitViewModel *vm = m_gitVM.get();
    connect(vm, &GitViewModel::stagedFilesChanged, this, &ChangesView::onListsChanged);
    connect(vm, &GitViewModel::unstagedFilesChanged, this, &ChangesView::onListsChanged);
    // A change to the pull requests reloads the branches, so the header's switchers show the new
    // pull requests.
    connect(&AppNotifications::instance(), &AppNotifications::posted, this, [this](const QString &name) {
        if (name == AppNotifications::pullRequestsChanged)
            m_gitVM->loadBranches();
    });
    // A branch chosen in the header while the tree has changes, and the restore offer after a
    // switch, are asked here too.
    new GitQuestions(m_gitVM, this);
    // The sections start empty, so they are filled with the lists the view model holds now.
    m_unstaged->setFiles(vm->unstagedFiles());
    m_staged->setFiles(vm->stagedFiles());
    // The switchers need the branches (with their pull requests) and the worktrees.
    if (vm->branchPRs().isEmpty())
        vm->loadBranches();
    vm->loadWorktrees();
    // Nothing is selected yet, so this shows the "Select a file" placeholder.
    updateDiffPanel();
    // The panel and the diff are drawn again in the new colours; the selected file, the lists'
    // scroll positions and the diff's stay.
    ThemeHooks::bind(this, m_theme, [this](const AppTheme &t) {
        // An equal theme returns early, so the diff view is not rebuilt for nothing.
        if (t == m_theme)
            return;
        m_theme = t;
        // The diff view is built with a theme. It is deleted here so that updateDiffPanel, which
        // creates a view when it has none, makes one in the new colours.
        if (m_diffView) {
            const int scrolled = m_diffView->verticalScrollBar()->value();
            const QRect place = static_cast<QWidget *>(m_diffView)->geometry();
            delete m_diffView;
            updateDiffPanel();
            // updateDiffPanel creates a view only in the patch state. When it does, the old
            // geometry and scroll value are put back so the diff does not jump before the layout
            // runs again.
            if (m_diffView) {
                static_cast<QWidget *>(m_diffView)->setGeometry(place);
                m_diffView->verticalScrollBar()->setValue(scrolled);
            }
        } else {
            // Without a view, the placeholder icon is still redrawn in the new theme's muted
            // colour.
            updateDiffPanel();
        }
    });
}

ChangesView::~ChangesView() = default;

// ---- Changes panel ----

QWidget *ChangesView::makeChangesPanel()
{
    // The panel has no parent here; ChangesBody adopts it.
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("changesPanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The sections are created without a parent; the layout reparents them into the panel.
    m_unstaged = new ChangedFileSection(false, m_theme);
    m_staged = new ChangedFileSection(true, m_theme);
    // Each list scrolls by itself and draws only the rows in sight.
    column->addWidget(m_unstaged, 1);
    column->addWidget(divider(panel));
    column->addWidget(m_staged, 1);
    m_publishPrompt = new PublishPrompt(m_theme, panel);
    auto *prompt = new QWidget(panel);
    auto *promptPadding = new QVBoxLayout(prompt);
    promptPadding->setContentsMargins(10, 8, 10, 8);
    promptPadding->addWidget(m_publishPrompt);
    column->addWidget(prompt);
    // The prompt shows only while the repository has no remote. The lambda runs once now and again
    // on each hasRemoteChanged. Its connection context is the prompt, so it ends when the prompt
    // goes.
    const auto showPrompt = [this, prompt] { prompt->setVisible(!m_gitVM->hasRemote()); };
    connect(m_gitVM.get(), &GitViewModel::hasRemoteChanged, prompt, showPrompt);
    showPrompt();
    connect(m_publishPrompt, &QPushButton::clicked, this, &ChangesView::openPublishSheet);
    column->addWidget(divider(panel));
    m_composer = new CommitComposer(m_gitVM, m_theme, panel);
    column->addWidget(m_composer);

    // Both lists are wired the same way. The captured staged flag tells each handler which side
    // the row came from.
    for (ChangedFileSection *section : {m_unstaged, m_staged}) {
        const bool staged = section->isStaged();
        connect(section, &ChangedFileSection::rowClicked, this,
                [this, staged](const GitFileStatus &file) { selectFile(file, staged); });
        connect(section, &ChangedFileSection::rowStageClicked, this,
                [this, staged](const GitFileStatus &file) { toggleStage(file, staged); });
        connect(section, &ChangedFileSection::rowHoverChanged, this, [this](const QString &key, bool hovering) {
            // The hover key is the section's rowKey (path plus side), so one path hovered in one
            // list does not highlight its row in the other list.
            m_hoveredFilePath = hovering ? std::optional(key) : std::nullopt;
            updateHighlights();
        });
        connect(section, &ChangedFileSection::rowMenuRequested, this,
                [this, staged](const GitFileStatus &file, const QPoint &pos) {
                    QMenu *menu = fileMenu(file, staged, this);
                    // Delete-on-close frees each popup after it closes; otherwise it would live as
                    // long as the view.
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->popup(pos);
                });
        // The header button of the staged list unstages everything; the button of the other list
        // stages everything.
        connect(section, &ChangedFileSection::allClicked, this, staged ? &ChangesView::unstageAll : &ChangesView::stageAll);
    }
    return panel;
}

// The new entry is always stored, so the header badge gets fresh statuses. The diff reloads only
// when the path or the side differs. For example, a.txt chosen in Changes and then in Staged has
// the same path but a different side, so it reloads. Clicking the same row twice only refreshes
// the highlight.
void ChangesView::selectFile(const GitFileStatus &file, bool isStaged)
{
    const bool samePath = m_selectedFile && m_selectedFile->path == file.path;
    const bool sameSide = m_selectedFileIsStaged == isStaged;
    m_selectedFile = file;
    m_selectedFileIsStaged = isStaged;
    updateHighlights();
    if (!samePath || !sameSide)
        loadDiff();
}

// The view model is asked first. The selection then moves to the other side right away, without
// waiting for the lists to refresh, but only when the toggled file is the one selected on that
// side.
void ChangesView::toggleStage(const GitFileStatus &file, bool isStaged)
{
    if (isStaged)
        m_gitVM->unstageFile(file);
    else
        m_gitVM->stageFile(file);
    // The selection follows the file to the other list at once.
    if (m_selectedFile && m_selectedFile->path == file.path && m_selectedFileIsStaged == isStaged) {
        m_selectedFileIsStaged = !isStaged;
        updateHighlights();
        loadDiff();
    }
}

// The unstaged section shows as busy until the view model's completion callback runs. The QPointer
// makes the callback do nothing if the view is gone by then. A selection on the unstaged side
// moves to the staged side at once.
void ChangesView::stageAll()
{
    m_isStagingAll = true;
    updateBusy();
    m_gitVM->stageAll([self = QPointer(this)] {
        if (!self)
            return;
        self->m_isStagingAll = false;
        self->updateBusy();
    });
    if (!m_selectedFileIsStaged) {
        m_selectedFileIsStaged = true;
        updateHighlights();
        loadDiff();
    }
}

// Mirrors stageAll: the staged section shows as busy, and a staged selection moves to the unstaged
// side.
void ChangesView::unstageAll()
{
    m_isUnstagingAll = true;
    updateBusy();
    m_gitVM->unstageAll([self = QPointer(this)] {
        if (!self)
            return;
        self->m_isUnstagingAll = false;
        self->updateBusy();
    });
    if (m_selectedFileIsStaged) {
        m_selectedFileIsStaged = false;
        updateHighlights();
        loadDiff();
    }
}

// Each section is busy while the bulk operation that empties it is running.
void ChangesView::updateBusy()
{
    m_unstaged->setBusy(m_isStagingAll);
    m_staged->setBusy(m_isUnstagingAll);
}

// Both sections get the same keys. Each one matches only keys that end in its own side, for
// example "src/a.c:true" for a selection in the staged list.
void ChangesView::updateHighlights()
{
    const std::optional<QString> selectedKey =
        m_selectedFile ? std::optional(ChangedFileSection::rowKey(m_selectedFile->path, m_selectedFileIsStaged))
                       : std::nullopt;
    m_unstaged->setHighlight(selectedKey, m_hoveredFilePath);
    m_staged->setHighlight(selectedKey, m_hoveredFilePath);
}

// Looks up the selected path in its side's current list and returns the entry's statuses and
// original path. It returns nullopt with no selection, or when the path is no longer in that list.
std::optional<ChangesView::EntrySignature> ChangesView::selectedEntrySignature() const
{
    if (!m_selectedFile)
        return std::nullopt;
    const QList<GitFileStatus> list = m_selectedFileIsStaged ? m_gitVM->stagedFiles() : m_gitVM->unstagedFiles();
    for (const GitFileStatus &entry : list) {
        if (entry.path == m_selectedFile->path)
            return EntrySignature{entry.indexStatus, entry.workingStatus, entry.originalPath};
    }
    return std::nullopt;
}

void ChangesView::onListsChanged()
{
    m_unstaged->setFiles(m_gitVM->unstagedFiles());
    m_staged->setFiles(m_gitVM->stagedFiles());
    updateHighlights();
    // A changed entry of the selected path (staged, restored, modified again…) loads its diff again;
    // a path that left its list keeps the last patch on screen.
    const auto signature = selectedEntrySignature();
    // The signature saved by loadDiff is compared here. The loop swaps in the fresh entry so the
    // reloaded diff and its header badge use the new statuses.
    if (signature && signature != m_loadedSignature) {
        const QList<GitFileStatus> list = m_selectedFileIsStaged ? m_gitVM->stagedFiles() : m_gitVM->unstagedFiles();
        for (const GitFileStatus &entry : list) {
            if (entry.path == m_selectedFile->path)
                m_selectedFile = entry;
        }
        loadDiff();
    }
}

// Builds a new menu for one entry. Which items appear depends on the file's status, its side,
// whether a repository path is known, and whether the file exists on disk.
QMenu *ChangesView::fileMenu(const GitFileStatus &file, bool isStaged, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("changedFileMenu"));
    // Ordinary icons follow the view's text colour; destructive items get a red icon.
    const QColor iconColor = palette().color(QPalette::WindowText);
    const auto add = [&](const QString &id, const QString &text, const QString &symbol, auto &&action,
                         bool destructive = false) {
        QAction *item = menu->addAction(SymbolIcon::icon(symbol, destructive ? GitColors::red() : iconColor), text);
        item->setObjectName(id);
        // Actions use this as their context, so a triggered action never reaches a destroyed view.
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    add(QStringLiteral("menuStage"), isStaged ? QStringLiteral("Unstage") : QStringLiteral("Stage"),
        isStaged ? QStringLiteral("minus.circle") : QStringLiteral("plus.circle"),
        [this, file, isStaged] { toggleStage(file, isStaged); });
    // Ignoring is offered only for untracked files.
    if (file.workingStatus == GitFileStatusType::untracked)
        add(QStringLiteral("menuIgnore"), QStringLiteral("Add to .gitignore"), QStringLiteral("eye.slash"),
            [this, file] { m_gitVM->addToGitignore(file); });
    add(QStringLiteral("menuStashFile"), QStringLiteral("Stash File"), QStringLiteral("tray.and.arrow.down"),
        [this, file] { m_gitVM->stashFiles({file.path}, std::nullopt); });
    // Discard is offered only in the unstaged list, and not for untracked files.
    if (!isStaged && file.workingStatus != GitFileStatusType::untracked) {
        menu->addSeparator();
        add(QStringLiteral("menuDiscard"), QStringLiteral("Discard Changes"), QStringLiteral("arrow.uturn.backward"),
            [this, file] { m_gitVM->discardChanges(file); }, true);
    }
    menu->addSeparator();
    const QString repo = m_gitVM->repoURL();
    if (!repo.isEmpty()) {
        // QDir::filePath joins the repository path with the entry's path.
        const QString filePath = QDir(repo).filePath(file.path);
        add(QStringLiteral("menuOpenDiffWindow"), QStringLiteral("Open in Diff Window"),
            QStringLiteral("rectangle.split.2x1"), [this, repo, file] {
                DiffWindow::open(m_appState, {DiffWindowRequest::WorktreeFile{repo, file}});
            });
        // Edit appears only when the file exists on disk, so it is absent for deleted files.
        if (QFileInfo::exists(filePath))
            add(QStringLiteral("menuEditFile"), QStringLiteral("Edit File"), QStringLiteral("square.and.pencil"),
                [this, filePath] { FileEditWindow::open(m_appState, filePath); });
        const QList<DetectedEditor> &editors = EditorService::installed();
        // The submenu needs both the file on disk and at least one installed editor. Each action
        // is named "menuOpenIn:" followed by the editor's id.
        if (QFileInfo::exists(filePath) && !editors.isEmpty()) {
            QMenu *openIn = menu->addMenu(SymbolIcon::icon(QStringLiteral("arrow.up.forward.app"), iconColor),
                                          QStringLiteral("Open in"));
            openIn->setObjectName(QStringLiteral("menuOpenIn"));
            // The submenu and its action share one object name.
            openIn->menuAction()->setObjectName(QStringLiteral("menuOpenIn"));
            for (const DetectedEditor &editor : editors) {
                QAction *item = openIn->addAction(editor.name);
                item->setObjectName(QStringLiteral("menuOpenIn:") + editor.id);
                connect(item, &QAction::triggered, this,
                        [filePath, editor] { EditorPicker::openShowingFailure(filePath, editor, true); });
            }
        }
        add(QStringLiteral("menuOpenDefault"), QStringLiteral("Open in Default Program"), QStringLiteral("app"),
            [filePath] { QDesktopServices::openUrl(QUrl::fromLocalFile(filePath)); });
        add(QStringLiteral("menuShowInFileManager"), QStringLiteral("Show in File Manager"), QStringLiteral("folder"),
            [filePath] { FileManager::showItem(filePath); });
    }
    menu->addSeparator();
    add(QStringLiteral("menuCopyPath"), QStringLiteral("Copy File Path"), QStringLiteral("doc.on.doc"),
        [path = file.path] { QApplication::clipboard()->setText(path); });
    if (!repo.isEmpty()) {
        menu->addSeparator();
        // Delete is added only when a repository path is known.
        add(QStringLiteral("menuDelete"), QStringLiteral("Delete File"), QStringLiteral("trash"),
            [this, file] { m_gitVM->deleteFile(file); }, true);
    }
    return menu;
}

PublishRepositorySheet *ChangesView::publishSheet() const
{
    return m_publishSheet;
}

// It returns while m_publishSheet is set, so clicks from the header and from the prompt open at
// most one sheet.
void ChangesView::openPublishSheet()
{
    if (m_publishSheet)
        return;
    m_publishSheet = new PublishRepositorySheet(m_gitVM, m_theme, this);
    m_publishSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_publishSheet->open();
}

// ---- Diff panel ----

QWidget *ChangesView::makeDiffPanel()
{
    // There are three pages: the placeholder, the loading page, and the diff page. The diff view
    // itself is added to the diff page later, by updateDiffPanel.
    m_diffStack = new QStackedWidget;
    m_diffStack->setObjectName(QStringLiteral("diffPanel"));

    m_placeholder = new QWidget(m_diffStack);
    auto *placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setSpacing(16);
    placeholder->addStretch(1);
    m_placeholderIcon = new QLabel(m_placeholder);
    m_placeholderIcon->setAlignment(Qt::AlignCenter);
    placeholder->addWidget(m_placeholderIcon);
    m_placeholderText = new QLabel(m_placeholder);
    m_placeholderText->setObjectName(QStringLiteral("diffPanelMessage"));
    m_placeholderText->setAlignment(Qt::AlignCenter);
    m_placeholderText->setWordWrap(true);
    // Plain text makes error descriptions show literally; selecting by mouse lets the user copy
    // them.
    m_placeholderText->setTextFormat(Qt::PlainText);
    m_placeholderText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_placeholderText->setFont(CVDesignTokens::zoomedFont(13, W::regular));
    placeholder->addWidget(m_placeholderText);
    placeholder->addStretch(1);
    m_diffStack->addWidget(m_placeholder);

    m_loading = new QWidget(m_diffStack);
    auto *loading = new QVBoxLayout(m_loading);
    loading->setSpacing(16);
    loading->addStretch(1);
    loading->addWidget(new AnimationLoaderView(std::nullopt, 24, false, m_loading), 0, Qt::AlignHCenter);
    auto *loadingText = new QLabel(QStringLiteral("Loading diff…"), m_loading);
    loadingText->setAlignment(Qt::AlignCenter);
    // Both labels are recoloured to the secondary text colour whenever the theme changes.
    for (QLabel *text : {m_placeholderText, loadingText}) {
        ThemeHooks::bind(text, m_theme, [text](const AppTheme &t) {
            QPalette pal = text->palette();
            pal.setColor(QPalette::WindowText, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, t.isDark));
            text->setPalette(pal);
        });
    }
    loadingText->setFont(CVDesignTokens::zoomedFont(13, W::regular));
    loading->addWidget(loadingText);
    loading->addStretch(1);
    m_diffStack->addWidget(m_loading);

    m_diffPage = new QWidget(m_diffStack);
    auto *page = new QVBoxLayout(m_diffPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // This header's children are removed and rebuilt each time a patch is shown.
    m_diffHeader = new QWidget(m_diffPage);
    m_diffHeader->setObjectName(QStringLiteral("diffHeader"));
    ThemeStyle::setBarBackground(m_diffHeader);
    auto *header = new QHBoxLayout(m_diffHeader);
    header->setContentsMargins(12, 8, 12, 8);
    header->setSpacing(8);
    page->addWidget(m_diffHeader);
    page->addWidget(divider(m_diffPage));
    m_diffStack->addWidget(m_diffPage);
    return m_diffStack;
}

// The order of checks matters. A running load wins over anything left from before. A non-empty
// patch wins over an error. An empty patch with no error means noChanges.
ChangesView::DiffState ChangesView::diffState() const
{
    if (!m_selectedFile)
        return DiffState::noSelection;
    if (m_isDiffLoading)
        return DiffState::loading;
    if (m_currentDiff && !m_currentDiff->isEmpty())
        return DiffState::patch;
    if (m_diffError)
        return DiffState::failed;
    return DiffState::noChanges;
}

// Returns the placeholder's last text, even while another page is showing.
QString ChangesView::diffMessage() const
{
    return m_placeholderText->text();
}

// The old results are cleared first, so diffState cannot report a stale patch. With no selection
// or no repository path, the placeholder shows at once and nothing is fetched.
void ChangesView::loadDiff()
{
    m_currentDiff.reset();
    m_diffError.reset();
    const QString repo = m_gitVM->repoURL();
    if (!m_selectedFile || repo.isEmpty()) {
        updateDiffPanel();
        return;
    }
    m_isDiffLoading = true;
    // The signature at request time is what onListsChanged compares against.
    m_loadedSignature = selectedEntrySignature();
    // Each load increases the counter, and the result handler drops any answer whose number is no
    // longer current.
    const quint64 generation = ++m_diffGeneration;
    // The worker gets copies of the file, the side and the repository path, and reads no members.
    GitService::async([file = *m_selectedFile, staged = m_selectedFileIsStaged, repo] {
        return GitService::workingFilePatch(file, staged, repo);
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, generation](GitResult<QString> patch) {
                if (generation != m_diffGeneration)
                    return; // a later click or change superseded this load
                m_isDiffLoading = false;
                // On success the patch is stored; an empty patch then gives noChanges. On failure
                // the error's description becomes the placeholder text.
                if (patch)
                    m_currentDiff = *patch;
                else
                    m_diffError = patch.error().description();
                updateDiffPanel();
                // Emitted only for the load that is still current.
                Q_EMIT diffLoaded();
            }));
    // Shows the loading page at once while the worker runs.
    updateDiffPanel();
}

void ChangesView::updateDiffPanel()
{
    const DiffState state = diffState();
    switch (state) {
    case DiffState::noSelection:
    case DiffState::noChanges:
    case DiffState::failed:
        // A failed load shows its error description; the other two states show fixed text.
        m_placeholderText->setText(state == DiffState::noSelection ? QStringLiteral("Select a file to view changes")
                                   : state == DiffState::failed    ? *m_diffError
                                                                   : QStringLiteral("No changes to display"));
        m_placeholderIcon->setPixmap(
            SymbolIcon::icon(state == DiffState::failed ? QStringLiteral("exclamationmark.triangle.fill")
                                                        : QStringLiteral("doc.text.magnifyingglass"),
                             m_theme.mutedIcon())
                .pixmap(48, 48));
        m_diffStack->setCurrentWidget(m_placeholder);
        return;
    case DiffState::loading:
        m_diffStack->setCurrentWidget(m_loading);
        return;
    case DiffState::patch:
        break;
    }
    // The header: badge, path, side.
    QLayout *header = m_diffHeader->layout();
    // Taking items at 0 until none remain deletes the old badge, path and side labels, so the
    // header is rebuilt instead of growing.
    while (QLayoutItem *item = header->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    header->addWidget(statusBadge(m_selectedFile->displayStatus(m_selectedFileIsStaged), m_diffHeader));
    auto *path = new QLabel(m_selectedFile->path, m_diffHeader);
    path->setObjectName(QStringLiteral("diffHeaderPath"));
    path->setTextFormat(Qt::PlainText);
    path->setFont(CVDesignTokens::zoomedFont(12, W::medium, true));
    // The Ignored horizontal policy lets a long path shrink instead of widening the header.
    // Stretch 1 pushes the side pill to the right end.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    static_cast<QHBoxLayout *>(header)->addWidget(path, 1);
    auto *side = new QLabel(m_selectedFileIsStaged ? QStringLiteral("Staged") : QStringLiteral("Unstaged"), m_diffHeader);
    side->setObjectName(QStringLiteral("diffHeaderSide"));
    side->setFont(CVDesignTokens::zoomedFont(10, W::regular));
    side->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 6px; }")
                            .arg(GitColors::cssColor(CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary,
                                                                               m_theme.isDark)),
                                 GitColors::cssColor(m_theme.badgeBackground())));
    header->addWidget(side);

    // Always unified here; the extension picks the highlighting language.
    const QString extension = QFileInfo(m_selectedFile->path).suffix();
    // An existing view is reused, with only its extension and patch replaced. The first patch
    // creates it in unified mode under the header and its divider.
    if (m_diffView) {
        m_diffView->setFileExtension(extension);
        m_diffView->setPatch(*m_currentDiff);
    } else {
        m_diffView = new DiffContentView(*m_currentDiff, QString(), m_theme, extension, DiffViewMode::unified, false,
                                         DiffContentView::syntaxHighlighter(), m_diffPage);
        m_diffPage->layout()->addWidget(m_diffView);
    }
    m_diffStack->setCurrentWidget(m_diffPage);
}

} // namespace corvane
