/*
 * Shows the open repository's files as a filterable tree beside the file editor panel, or a page
 * offering to open a repository when none is open. AppState holds the shared state: the filter
 * field writes the query into it, and its signals run the chain reloadTree, showTree, applyFilter,
 * updateLayout, which builds a FileTree (on a worker when large), hands it to the FileTreeModel,
 * narrows it to the query's matches and then sets the pages and header labels. A delegate paints
 * each row from the model's roles. A click toggles a folder or selects a file, and a file row's
 * menu copies its path, reveals it or moves it to the Trash.
 */
#include "Views/Files/FileBrowserView.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "Platform/FileManager.h"
#include "Platform/MainThread.h"
#include "Services/FileIconHelper.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Files/FileEditorPanel.h"
#include "Views/Files/FileTreeModel.h"
#include "Views/Keyboard/SaveTarget.h"

namespace corvane {

namespace {

// Every row is this tall; with uniform item sizes the list takes one row's size for all of them.
constexpr int kRowHeight = 24;

// Folder and file rows: indented 12 + 16 per level, the file's symbol and tint, the selected
// file on a light accent background.
class FileRowDelegate : public QStyledItemDelegate
{
public:
    FileRowDelegate(AppState &appState, QObject *parent) : QStyledItemDelegate(parent), m_appState(appState) {}

    // Takes the width offered and a fixed height, so no row is measured by its text.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), kRowHeight};
    }

    // Lays the row out left to right by moving x. At depth 2 a folder's chevron sits at left + 44,
    // its folder symbol at + 59 and its name at + 80; a file's symbol sits at left + 44 and its
    // name at + 66. The name is cut with an ellipsis 12 px short of the right edge.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const AppTheme &theme = m_appState.currentTheme();
        const QColor accent = theme.accentColor.color();
        const QColor secondary = option.palette.color(QPalette::PlaceholderText);
        const bool folder = index.data(FileTreeModel::IsFolderRole).toBool();
        const bool expanded = index.data(FileTreeModel::IsExpandedRole).toBool();
        const QString name = index.data(Qt::DisplayRole).toString();
        const QString file = index.data(FileTreeModel::FileURLRole).toString();
        const int depth = index.data(FileTreeModel::DepthRole).toInt();
        QRect rect = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Only a file row can carry the highlight, and only while it is AppState's selected file;
        // the list repaints when that selection changes.
        if (!folder && file == m_appState.selectedFileURL()) {
            QColor fill = accent;
            // A tenth of the accent's own opacity: an opaque accent gives 0.1.
            fill.setAlphaF(float(fill.alphaF() * 0.1));
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(rect.adjusted(4, 1, -4, -1), 6, 6);
        }
        int x = rect.left() + 12 + 16 * depth;
        const int middle = rect.center().y();
        if (folder) {
            const QIcon chevron = SymbolIcon::icon(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), secondary);
            chevron.paint(painter, QRect(x, middle - 5, 10, 10));
            x += 15;
            QColor tint = accent;
            // Folder symbols take 70% of the accent's opacity, as the header's folder symbol does.
            tint.setAlphaF(float(tint.alphaF() * 0.7));
            SymbolIcon::icon(expanded ? QStringLiteral("folder.fill") : QStringLiteral("folder"), tint)
                .paint(painter, QRect(x, middle - 7, 14, 14));
            x += 21;
        } else {
            SymbolIcon::icon(FileIconHelper::icon(name), FileIconHelper::iconColor(name, accent, secondary))
                .paint(painter, QRect(x, middle - 7, 14, 14));
            x += 22;
        }
        painter->setPen(option.palette.color(QPalette::Text));
        QFont font = option.font;
        font.setPixelSize(12);
        painter->setFont(font);
        const QRect textRect(x, rect.top(), rect.right() - x - 12, rect.height());
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font).elidedText(name, Qt::ElideRight, textRect.width()));
        painter->restore();
    }

private:
    AppState &m_appState;
};

// A label with its text centred, used on the empty pages.
QLabel *centredLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Builds both pages of m_stack, the no-repository page and the browser, then wires them to
// AppState; which page shows is left to updateLayout.
FileBrowserView::FileBrowserView(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("fileBrowser"));
    setAccessibleName(QStringLiteral("Files"));
    const AppTheme &theme = appState.currentTheme();
    m_model = new FileTreeModel(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // Without a repository.
    m_noRepo = new QWidget(m_stack);
    m_noRepo->setObjectName(QStringLiteral("noRepositoryView"));
    auto *noRepoLayout = new QVBoxLayout(m_noRepo);
    noRepoLayout->setSpacing(16);
    noRepoLayout->addStretch();
    auto *noRepoIcon = new QLabel(m_noRepo);
    noRepoIcon->setPixmap(SymbolIcon::icon(QStringLiteral("folder.badge.questionmark"), theme.mutedIcon()).pixmap(48, 48));
    noRepoIcon->setAlignment(Qt::AlignCenter);
    noRepoLayout->addWidget(noRepoIcon);
    auto *noRepoTitle = centredLabel(tr("No Repository Open"), m_noRepo);
    QFont titleFont = noRepoTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    noRepoTitle->setFont(titleFont);
    noRepoLayout->addWidget(noRepoTitle);
    noRepoLayout->addWidget(centredLabel(tr("Open a repository to browse files"), m_noRepo));
    auto *openButton = new QPushButton(tr("Open Repository"), m_noRepo);
    openButton->setObjectName(QStringLiteral("openRepositoryButton"));
    openButton->setAccessibleName(tr("Open Repository"));
    openButton->setDefault(true);
    noRepoLayout->addWidget(openButton, 0, Qt::AlignHCenter);
    noRepoLayout->addStretch();
    m_stack->addWidget(m_noRepo);
    connect(openButton, &QPushButton::clicked, this, &FileBrowserView::openFolderPicker);

    // With one: the list panel, a separator, the editor panel.
    m_browser = new QWidget(m_stack);
    auto *row = new QHBoxLayout(m_browser);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *panel = new QWidget(m_browser);
    panel->setObjectName(QStringLiteral("fileListPanel"));
    // The list keeps a fixed 300 px; the editor panel takes the rest through its stretch of 1.
    panel->setFixedWidth(300);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    auto *searchBar = new QWidget(panel);
    auto *searchLayout = new QHBoxLayout(searchBar);
    searchLayout->setContentsMargins(12, 10, 12, 10);
    searchLayout->setSpacing(6);
    auto *glass = new QLabel(searchBar);
    glass->setPixmap(SymbolIcon::icon(QStringLiteral("magnifyingglass"), theme.mutedIcon()).pixmap(11, 11));
    searchLayout->addWidget(glass);
    m_filter = new QLineEdit(searchBar);
    m_filter->setObjectName(QStringLiteral("fileFilterField"));
    m_filter->setAccessibleName(tr("Filter files"));
    m_filter->setPlaceholderText(tr("Filter files..."));
    m_filter->setFrame(false);
    // Set before textChanged is connected below, so taking the stored query does not write it back
    // to AppState.
    m_filter->setText(appState.fileSearchQuery());
    searchLayout->addWidget(m_filter, 1);
    m_clearFilter = new QToolButton(searchBar);
    m_clearFilter->setObjectName(QStringLiteral("clearFileFilterButton"));
    m_clearFilter->setAccessibleName(tr("Clear filter"));
    m_clearFilter->setAutoRaise(true);
    m_clearFilter->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), theme.mutedIcon()));
    searchLayout->addWidget(m_clearFilter);
    panelLayout->addWidget(searchBar);

    auto *header = new QWidget(panel);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    headerLayout->setSpacing(6);
    auto *folderIcon = new QLabel(header);
    QColor folderTint = theme.accentColor.color();
    folderTint.setAlphaF(float(folderTint.alphaF() * 0.7));
    folderIcon->setPixmap(SymbolIcon::icon(QStringLiteral("folder.fill"), folderTint).pixmap(11, 11));
    headerLayout->addWidget(folderIcon);
    m_repoName = new QLabel(header);
    m_repoName->setObjectName(QStringLiteral("fileBrowserRepoName"));
    headerLayout->addWidget(m_repoName);
    headerLayout->addStretch();
    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("fileCount"));
    headerLayout->addWidget(m_count);
    m_hiddenButton = new QToolButton(header);
    m_hiddenButton->setObjectName(QStringLiteral("hiddenFilesButton"));
    m_hiddenButton->setAccessibleName(tr("Show hidden files"));
    m_hiddenButton->setAutoRaise(true);
    m_hiddenButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    headerLayout->addWidget(m_hiddenButton);
    panelLayout->addWidget(header);

    // Holds the "No files found" page and the list; updateLayout chooses between them.
    m_listStack = new QStackedWidget(panel);
    m_emptyFiles = new QWidget(m_listStack);
    m_emptyFiles->setObjectName(QStringLiteral("emptyFilesView"));
    auto *emptyLayout = new QVBoxLayout(m_emptyFiles);
    emptyLayout->addStretch();
    emptyLayout->addWidget(centredLabel(tr("No files found"), m_emptyFiles));
    emptyLayout->addStretch();
    m_listStack->addWidget(m_emptyFiles);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(QStringLiteral("fileList"));
    m_list->setAccessibleName(tr("Files"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FileRowDelegate(appState, m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view keeps no selection of its own: the highlight comes from AppState's selected file,
    // drawn by the delegate.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Makes a right click emit customContextMenuRequested, which opens showContextMenu.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_listStack->addWidget(m_list);
    panelLayout->addWidget(m_listStack, 1);
    row->addWidget(panel);

    auto *separator = new QFrame(m_browser);
    separator->setFixedWidth(1);
    separator->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 77);"));
    row->addWidget(separator);
    m_editor = new FileEditorPanel(appState, m_browser);
    row->addWidget(m_editor, 1);
    m_stack->addWidget(m_browser);

    // Each keystroke goes to AppState; its fileSearchQueryChanged then runs applyFilter, which
    // sets the field's text only when it differs, so the two never loop.
    connect(m_filter, &QLineEdit::textChanged, &appState, &AppState::setFileSearchQuery);
    // Clearing the field emits textChanged with an empty text, which clears the query in AppState
    // too.
    connect(m_clearFilter, &QToolButton::clicked, this, [this] { m_filter->clear(); });
    // Toggling reads the listing again itself: a second read here would list the folder twice.
    connect(m_hiddenButton, &QToolButton::clicked, &appState, &AppState::toggleHiddenFiles);
    // A folder row toggles by its row number in the model; a file row selects that file in
    // AppState, which the editor panel hears and may put back while it holds unsaved edits.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.data(FileTreeModel::IsFolderRole).toBool())
            m_model->toggleFolder(index.row());
        else
            m_appState.selectFile(index.data(FileTreeModel::FileURLRole).toString());
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &FileBrowserView::showContextMenu);
    connect(&appState, &AppState::repoFilesChanged, this, &FileBrowserView::reloadTree);
    connect(&appState, &AppState::fileSearchQueryChanged, this, &FileBrowserView::applyFilter);
    connect(&appState, &AppState::showHiddenFilesChanged, this, &FileBrowserView::updateLayout);
    connect(&appState, &AppState::currentRepoPathChanged, this, &FileBrowserView::updateLayout);
    // Repaints the rows so the highlight follows the selected file.
    connect(&appState, &AppState::selectedFileURLChanged, m_list->viewport(), qOverload<>(&QWidget::update));
    // The first tree comes from whatever AppState already lists.
    reloadTree();
}

// Every showing asks AppState to list the files again and opens the top-level folders.
void FileBrowserView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Ctrl+S and File › Save reach this window's file while the section shows: the notification
    // they post is heard by the file preview itself.
    if (window() != m_saveWindow) {
        // Remembered so each window gets the target once, however often the section shows; moving
        // the view into another window installs it there.
        m_saveWindow = window();
        // The availability check holds the view through a QPointer, so it answers false once the
        // view is destroyed, and otherwise only while the view is visible with a repository open.
        SaveTarget::install(window(), [] {}, [view = QPointer<FileBrowserView>(this)] {
            return view && view->isVisible() && view->m_appState.hasRepo();
        });
    }
    m_appState.loadFiles();
    m_model->expandTopLevelFolders();
}

void FileBrowserView::reloadTree()
{
    const QStringList files = m_appState.repoFiles();
    const QString root = m_appState.currentRepoPath();
    // Each call takes a new generation number, and a worker's tree is shown only if no call came
    // after it: with calls 7 and 8 in flight, the tree of 7 arriving last is dropped. A small tree
    // built at once also takes a number, so it outranks any worker still running.
    const quint64 generation = ++m_treeGeneration;
    // A large tree (collation keys of every name) is built on a worker; the rows shown meanwhile
    // are the last listing's. A small one is built here, at once.
    if (files.size() < kTreeOnWorkerFiles) {
        showTree(FileTree::build(files, root), root);
        return;
    }
    // The list and root are copied into the task, so the worker reads nothing of AppState; the
    // result comes back through MainThread::anchor and is checked against the generation there.
    QtConcurrent::run([files, root] { return FileTree::build(files, root); })
        .then(MainThread::anchor(), MainThread::guarded(this, [this, generation, root](FileTree tree) {
                  if (generation == m_treeGeneration)
                      showTree(std::move(tree), root);
              }));
}

// Hands the tree to the model, opens the top-level folders again when the number of files changed,
// then applies the current filter to the new rows.
void FileBrowserView::showTree(FileTree tree, const QString &root)
{
    // Read before the tree is moved into the model.
    const qsizetype count = tree.files.size();
    m_model->setTree(std::move(tree), root);
    // m_lastFileCount starts at -1, so the first tree always opens its top-level folders; a later
    // tree of the same count, e.g. 120 files again, leaves the folders as the model has them.
    if (count != m_lastFileCount) {
        m_lastFileCount = count;
        m_model->expandTopLevelFolders();
    }
    applyFilter();
}

// Brings the field in line with AppState's query, recomputes the matches and passes both to the
// model; the header then shows the new count.
void FileBrowserView::applyFilter()
{
    const QString query = m_appState.fileSearchQuery();
    if (m_filter->text() != query)
        m_filter->setText(query);
    // The tree keeps each name lower-cased, so a keystroke compares without folding letters.
    m_matches = query.isEmpty() ? m_appState.repoFiles() : m_model->tree().matching(query);
    // With an empty query m_matches holds every listed file, so the header's count is the whole
    // repository's.
    m_model->setFilter(query, m_matches);
    updateLayout();
}

QString FileBrowserView::countText() const
{
    // Counts the files the filter lets through, e.g. "3 files"; the same form is used for a single
    // file.
    return QStringLiteral("%1 files").arg(m_matches.size());
}

// Sets everything that depends on AppState: the page, the repository name, the count, the clear
// button, the hidden-files button and the list page.
void FileBrowserView::updateLayout()
{
    m_stack->setCurrentWidget(m_appState.hasRepo() ? m_browser : m_noRepo);
    m_repoName->setText(m_appState.currentRepoName());
    m_count->setText(countText());
    m_clearFilter->setVisible(!m_appState.fileSearchQuery().isEmpty());
    const bool shown = m_appState.showHiddenFiles();
    m_hiddenButton->setText(shown ? tr("Hide hidden") : tr("Show hidden"));
    m_hiddenButton->setAccessibleName(shown ? tr("Hide hidden files") : tr("Show hidden files"));
    // Drawn again only when it changes: this runs on every keystroke in the filter.
    if (m_hiddenIconShown != shown) {
        m_hiddenIconShown = shown;
        const QColor tint = shown ? m_appState.currentTheme().accentColor.color() : palette().color(QPalette::PlaceholderText);
        m_hiddenButton->setIcon(SymbolIcon::icon(shown ? QStringLiteral("eye") : QStringLiteral("eye.slash"), tint));
    }
    // Decided by the whole listing, not the matches: a filter that matches nothing keeps the list
    // page up with no rows.
    m_listStack->setCurrentWidget(m_appState.repoFiles().isEmpty() ? m_emptyFiles : m_list);
}

// Opens a menu for a file row only: folder rows and the space below the rows get none.
void FileBrowserView::showContextMenu(const QPoint &position)
{
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid() || index.data(FileTreeModel::IsFolderRole).toBool())
        return;
    const QString file = index.data(FileTreeModel::FileURLRole).toString();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("fileRowMenu"));
    const QColor tint = palette().color(QPalette::Text);
    menu.addAction(SymbolIcon::icon(QStringLiteral("doc.on.doc"), tint), tr("Copy Path"),
                   [file] { QApplication::clipboard()->setText(file); });
    menu.addAction(SymbolIcon::icon(QStringLiteral("folder"), tint), tr("Show in File Manager"),
                   [file] { FileManager::showItem(file); });
    menu.addSeparator();
    menu.addAction(SymbolIcon::icon(QStringLiteral("trash"), tint), tr("Delete File"), this,
                   [this, file] { deleteFile(file); });
    // exec blocks until the menu closes; the position arrives in viewport coordinates, hence the
    // mapping from the viewport.
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

// Only the file name appears: "/repo/src/a.c" asks about "a.c".
QString FileBrowserView::deleteQuestion(const QString &path)
{
    return QStringLiteral("Are you sure you want to delete \"%1\"? It will be moved to Trash.").arg(QFileInfo(path).fileName());
}

// A preset answer skips the dialog. Otherwise only the Delete button confirms; Cancel or closing
// the box keeps the file.
void FileBrowserView::deleteFile(const QString &path)
{
    bool confirmed = false;
    if (m_deleteAnswer) {
        confirmed = *m_deleteAnswer;
    } else {
        QMessageBox box(QMessageBox::Warning, tr("Delete File"), deleteQuestion(path), QMessageBox::Cancel, window());
        box.setObjectName(QStringLiteral("deleteFileAlert"));
        QPushButton *remove = box.addButton(tr("Delete"), QMessageBox::DestructiveRole);
        box.exec();
        confirmed = box.clickedButton() == remove;
    }
    if (!confirmed)
        return;
    // Never a plain delete: the Trash keeps it.
    QFile file(path);
    if (!file.moveToTrash())
        ToastManager::shared().show(tr("Could not move %1 to the Trash").arg(QFileInfo(path).fileName()),
                                    file.errorString(), ToastManager::Style::error);
    // Runs whether or not the move succeeded: a selected file is deselected, which the editor
    // panel hears, and the listing is read again.
    if (m_appState.selectedFileURL() == path)
        m_appState.selectFile(QString());
    m_appState.loadFiles();
}

void FileBrowserView::openFolderPicker()
{
    // A preset answer is used instead of the dialog; a cancelled dialog returns an empty path, and
    // then no repository is connected.
    const QString folder = m_pickerAnswer ? *m_pickerAnswer
                                          : QFileDialog::getExistingDirectory(window(), tr("Select a Repository"));
    if (!folder.isEmpty())
        m_appState.connectRepo(folder);
}

} // namespace corvane
