/*
 * Browses and edits the memory files of the current repository. Stacked pages switch between no
 * repository and the split view, an empty sidebar and the file list, and no selection and the
 * editor. Listing, reading, saving, creating and deleting go through MemoryService via
 * ToolkitWork. m_listGeneration and m_readGeneration make sure only the newest list or read result
 * is applied. Edits are saved after a pause: each edit stores the text and its file and restarts a
 * 500 ms single-shot timer. saveNow writes the pending edit, and it runs before any file switch,
 * reload, add, delete, hide or destruction, so an edit is neither lost nor written to another
 * file.
 */
#include "Views/Memory/MemoryView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "Services/MemoryService.h"
#include "ViewModels/AppState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Files/MarkdownPreviewView.h"
#include "Views/Notes/MarkdownEditorView.h"
#include "Views/Toolkit/ToolkitWork.h"

namespace corvane {

namespace {

// Each list item stores its file's url under this role, and click, context-menu and selection code
// rebuild the MemoryFile or match rows from it.
constexpr int kUrlRole = Qt::UserRole + 1;

// Builds a centred icon and caption between two stretches. The caption's object name is the box's
// name with "Caption" added.
QWidget *placeholder(const QString &name, const QString &caption, const QString &symbol, const AppTheme &theme,
                     QWidget *parent)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(t.px(12));
    column->addStretch(1);
    auto *icon = new QLabel(box);
    icon->setPixmap(SymbolIcon::icon(symbol, theme.mutedIcon()).pixmap(t.px(30), t.px(30)));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *text = new QLabel(caption, box);
    text->setObjectName(name + QStringLiteral("Caption"));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(CVFont::caption());
    ThemeStyle::setTextColor(text, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
    column->addWidget(text);
    column->addStretch(1);
    return box;
}

// Makes a checkable, fixed-size icon button for the Edit and Preview toggle. The icon takes the
// parent's ButtonText colour at the time the button is created.
QToolButton *segment(const QString &name, const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(help);
    button->setToolTip(help);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcon::icon(symbol, parent->palette().color(QPalette::ButtonText)));
    button->setFixedSize(CVDesignTokens::shared().px(28), CVDesignTokens::shared().px(22));
    return button;
}

} // namespace

MemoryView::MemoryView(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("memoryView"));
    setAccessibleName(QStringLiteral("Memory"));
    const AppTheme &theme = appState.currentTheme();
    const CVDesignTokens &t = CVDesignTokens::shared();
    // Single-shot, and restarted on each edit, so a save happens 500 ms after the last keystroke,
    // not once for every keystroke.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(500);
    connect(&m_saveTimer, &QTimer::timeout, this, &MemoryView::saveNow);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_root = new QStackedWidget(this);
    outer->addWidget(m_root);
    // m_root page 0 is the no-repository placeholder and page 1 is the split. fillList and
    // showSelection choose between them by whether a repository path is set.
    m_root->addWidget(placeholder(QStringLiteral("memoryNoRepository"), QStringLiteral("No repository connected"),
                                  QStringLiteral("folder.badge.questionmark"), theme, m_root));

    auto *split = new QSplitter(Qt::Horizontal, m_root);
    split->setObjectName(QStringLiteral("memorySplit"));
    split->setChildrenCollapsible(false);
    auto *sidebar = new QWidget(split);
    sidebar->setMinimumWidth(t.px(220));
    sidebar->setMaximumWidth(t.px(320));
    auto *sideColumn = new QVBoxLayout(sidebar);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(0);
    auto *sideHeader = new QHBoxLayout;
    sideHeader->setContentsMargins(t.px(12), t.px(10), t.px(12), t.px(10));
    auto *title = new QLabel(QStringLiteral("Memory"), sidebar);
    title->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::semibold, false, t.zoom()));
    ThemeStyle::setTextColor(title, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
    sideHeader->addWidget(title);
    sideHeader->addStretch(1);
    auto *add = new QToolButton(sidebar);
    add->setObjectName(QStringLiteral("memoryNewFileButton"));
    add->setAccessibleName(QStringLiteral("New memory file"));
    add->setToolTip(QStringLiteral("New memory file"));
    add->setAutoRaise(true);
    add->setIcon(SymbolIcon::icon(QStringLiteral("plus"),
                                  CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark)));
    sideHeader->addWidget(add);
    sideColumn->addLayout(sideHeader);
    sideColumn->addWidget(ThemeStyle::divider(sidebar));
    m_sidebarBody = new QStackedWidget(sidebar);
    // m_sidebarBody page 0 is the empty placeholder and page 1 the file list. fillList chooses by
    // whether m_files is empty.
    m_sidebarBody->addWidget(placeholder(QStringLiteral("memoryEmpty"), QStringLiteral("Nothing captured yet"),
                                         QStringLiteral("brain"), theme, m_sidebarBody));
    m_list = new QListWidget(m_sidebarBody);
    m_list->setObjectName(QStringLiteral("memoryFileList"));
    m_list->setAccessibleName(QStringLiteral("Memory files"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setUniformItemSizes(true);
    m_sidebarBody->addWidget(m_list);
    sideColumn->addWidget(m_sidebarBody, 1);

    m_editorColumn = new QStackedWidget(split);
    m_editorColumn->setMinimumWidth(t.px(400));
    // m_editorColumn page 0 is the no-selection placeholder and page 1 the editor page.
    // showSelection chooses by whether m_selected is set.
    m_editorColumn->addWidget(placeholder(QStringLiteral("memoryNoSelection"), QStringLiteral("Select a memory file"),
                                          QStringLiteral("brain"), theme, m_editorColumn));
    auto *editorPage = new QWidget(m_editorColumn);
    auto *editorColumn = new QVBoxLayout(editorPage);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(0);
    auto *header = new QWidget(editorPage);
    ThemeStyle::setBarBackground(header);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(t.px(16), t.px(10), t.px(16), t.px(10));
    m_fileName = new QLabel(header);
    m_fileName->setObjectName(QStringLiteral("memoryFileName"));
    m_fileName->setFont(CVDesignTokens::systemFont(13, CVDesignTokens::Weight::medium, false, t.zoom()));
    headerRow->addWidget(m_fileName);
    headerRow->addStretch(1);
    m_editButton = segment(QStringLiteral("memoryEditToggle"), QStringLiteral("pencil"), QStringLiteral("Edit"), header);
    m_previewButton =
        segment(QStringLiteral("memoryPreviewToggle"), QStringLiteral("eye"), QStringLiteral("Preview"), header);
    headerRow->addWidget(m_editButton);
    headerRow->addWidget(m_previewButton);
    editorColumn->addWidget(header);
    editorColumn->addWidget(ThemeStyle::divider(editorPage));
    // The notice is hidden until showSelection displays a file that was read as not being text.
    m_notice = new QLabel(QStringLiteral("This file is not UTF-8 text, so it is shown read-only and never saved."),
                          editorPage);
    m_notice->setObjectName(QStringLiteral("memoryReadOnlyNotice"));
    m_notice->setContentsMargins(t.px(16), t.px(6), t.px(16), t.px(6));
    m_notice->setFont(CVFont::small());
    ThemeStyle::setTextColor(m_notice, QColor(255, 149, 0));
    m_notice->hide();
    editorColumn->addWidget(m_notice);
    m_body = new QStackedWidget(editorPage);
    m_editor = new MarkdownEditorView(theme, QStringLiteral("markdown"), m_body);
    // m_body holds the editor and the preview. showSelection brings one of them to the front by
    // widget, not by index.
    m_preview = new MarkdownPreviewView(QString(), theme, 1.0, m_body);
    m_body->addWidget(m_editor);
    m_body->addWidget(m_preview);
    editorColumn->addWidget(m_body, 1);
    m_editorColumn->addWidget(editorPage);
    split->addWidget(sidebar);
    split->addWidget(m_editorColumn);
    split->setStretchFactor(1, 1);
    split->setSizes({t.px(260), t.px(600)});
    m_root->addWidget(split);

    connect(add, &QToolButton::clicked, this, &MemoryView::addFile);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // A click always calls select, so clicking the already open file flushes any pending edit
        // and reads the file again.
        select(MemoryFile{item->data(kUrlRole).toString()});
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QListWidgetItem *item = m_list->itemAt(at);
        if (!item)
            return;
        const MemoryFile file{item->data(kUrlRole).toString()};
        // A new menu is created for each request, and WA_DeleteOnClose frees it once it closes.
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("memoryRowMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *remove = menu->addAction(SymbolIcon::icon(QStringLiteral("trash"), QColor(255, 59, 48)),
                                          QStringLiteral("Delete"));
        connect(remove, &QAction::triggered, this, [this, file] { this->remove(file); });
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_editor, &CodeEditorView::contentEdited, this, [this](const QString &text) {
        // Edits to a read-only file, or with nothing selected, are ignored. m_pendingFile records
        // which file the text belongs to, so a later switch of selection cannot redirect the save.
        if (m_readOnly || !m_selected)
            return;
        m_content = text;
        m_pendingFile = m_selected;
        m_saveTimer.start();
    });
    connect(m_preview, &MarkdownPreviewView::scrollFractionChanged, this,
            [this](double fraction) { m_scrollFraction = fraction; });
    connect(m_editButton, &QToolButton::clicked, this, [this] { setShowPreview(false); });
    connect(m_previewButton, &QToolButton::clicked, this, [this] { setShowPreview(true); });
    // A hidden view does not reload here; its next showEvent reloads instead.
    connect(&appState, &AppState::currentRepoPathChanged, this, [this] {
        if (isVisible())
            reload();
    });
    // With nothing selected yet, this shows the placeholder pages until the first reload
    // completes.
    showSelection();
}

MemoryView::~MemoryView()
{
    // The timer dies with the view: the edit is written now.
    saveNow();
}

void MemoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload();
}

void MemoryView::hideEvent(QHideEvent *event)
{
    // Flushing before the view hides writes the edit now rather than 500 ms later.
    saveNow();
    QWidget::hideEvent(event);
}

void MemoryView::saveNow()
{
    // The timer is stopped first, so a direct call and a later timeout cannot both write the same
    // edit.
    m_saveTimer.stop();
    if (!m_pendingFile)
        return;
    // The pending file is cleared before the write begins, so a second call with no new edit does
    // nothing.
    const MemoryFile file = *std::exchange(m_pendingFile, std::nullopt);
    const QString text = m_content;
    // The failure text names the file. On success the saved signal carries the file's url.
    ToolkitWork::change(
        this, QStringLiteral("Could not save %1").arg(file.fileName()),
        [file, text] { return MemoryService::save(text, file); },
        [this, file](const std::expected<void, StateFile::Error> &result) {
            if (result)
                Q_EMIT saved(file.url);
        });
}

void MemoryView::reload()
{
    // The pending edit is written before the list is read again, so the reload sees it.
    saveNow();
    const QString repo = m_appState.currentRepoPath();
    const quint64 generation = ++m_listGeneration;
    // Without a repository an empty list is applied at once. The generation is still bumped, so a
    // load already in flight is discarded when it finishes.
    if (repo.isEmpty()) {
        applyFiles({}, std::nullopt);
        return;
    }
    ToolkitWork::run(this, [repo] { return MemoryService::loadFiles(repo); },
                     [this, generation](const QList<MemoryFile> &files) {
                         if (generation == m_listGeneration)
                             applyFiles(files, std::nullopt);
                     });
}

void MemoryView::applyFiles(const QList<MemoryFile> &files, std::optional<MemoryFile> toSelect)
{
    m_files = files;
    fillList();
    // The order of choice: the requested file if it is listed, then the currently open file left
    // as it is, then the first file, and otherwise no selection.
    if (toSelect && files.contains(*toSelect)) {
        select(*toSelect);
    } else if (m_selected && files.contains(*m_selected)) {
        // The open file stays as it is, not read again.
    } else if (!files.isEmpty()) {
        select(files.first());
    } else {
        // Nothing is left to show, so the state is cleared and showSelection falls back to the
        // no-selection page.
        m_selected.reset();
        m_content.clear();
        m_readOnly = false;
        showSelection();
    }
    Q_EMIT filesLoaded();
}

void MemoryView::fillList()
{
    const AppTheme &theme = m_appState.currentTheme();
    // clear deletes all the old items, and the list is rebuilt from m_files.
    m_list->clear();
    for (const MemoryFile &file : std::as_const(m_files)) {
        auto *item = new QListWidgetItem(m_list);
        const bool index = file.isIndex();
        // The index file gets a fixed label, the accent-coloured icon and a semibold font, which
        // sets it apart from the other files.
        item->setText(index ? QStringLiteral("MEMORY (index)") : file.name());
        item->setIcon(SymbolIcon::icon(index ? QStringLiteral("list.bullet.rectangle") : QStringLiteral("doc.text"),
                                       index ? theme.accentColor.color() : theme.mutedIcon()));
        item->setData(kUrlRole, file.url);
        item->setToolTip(file.url);
        if (index) {
            QFont bold = CVDesignTokens::systemFont(12, CVDesignTokens::Weight::semibold, false,
                                                    CVDesignTokens::shared().zoom());
            item->setFont(bold);
        }
        if (m_selected && *m_selected == file)
            item->setSelected(true);
    }
    m_sidebarBody->setCurrentIndex(m_files.isEmpty() ? 0 : 1);
    // The root page is set here as well, so clearing the repository shows the no-repository page
    // right after a reload.
    m_root->setCurrentIndex(m_appState.currentRepoPath().isEmpty() ? 0 : 1);
}

void MemoryView::select(const MemoryFile &file)
{
    saveNow();
    m_selected = file;
    // A newly opened file always starts in the editor at the top, not in the previous file's
    // preview mode or scroll position.
    m_showPreview = false;
    m_scrollFraction = 0;
    // Example: clicking A and then B quickly takes generations 1 and 2; if A's read finishes
    // later, 1 != 2, so it is dropped and B stays open.
    const quint64 generation = ++m_readGeneration;
    ToolkitWork::run(this, [file] { return MemoryService::read(file); },
                     [this, generation](const StateFile::TextReadResult &read) {
                         if (generation != m_readGeneration)
                             return;
                         // A file whose status is NotText opens read-only, which shows the notice
                         // and makes the edit handler ignore changes.
                         m_readOnly = read.status == StateFile::TextStatus::NotText;
                         m_content = read.text;
                         showSelection();
                         // Another file opens at its top, not at the previous file's caret offset.
                         m_editor->moveCursor(QTextCursor::Start);
                         Q_EMIT fileOpened();
                     });
}

void MemoryView::showSelection()
{
    // The root page is also set here because the constructor calls showSelection before any list
    // is filled.
    m_root->setCurrentIndex(m_appState.currentRepoPath().isEmpty() ? 0 : 1);
    if (!m_selected) {
        m_editorColumn->setCurrentIndex(0);
        return;
    }
    m_editorColumn->setCurrentIndex(1);
    m_fileName->setText(m_selected->fileName());
    // Selection is matched by url, so exactly the row of the open file is selected, even after the
    // list has been rebuilt.
    for (int row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setSelected(m_list->item(row)->data(kUrlRole).toString() == m_selected->url);
    m_notice->setVisible(m_readOnly);
    m_editor->setReadOnly(m_readOnly);
    m_editor->setContent(m_content);
    m_preview->setMarkdownText(m_content);
    m_preview->setScrollFraction(m_scrollFraction);
    // The cast gives the two branches of the conditional one common pointer type.
    m_body->setCurrentWidget(m_showPreview ? static_cast<QWidget *>(m_preview) : m_editor);
    m_editButton->setChecked(!m_showPreview);
    m_previewButton->setChecked(m_showPreview);
}

void MemoryView::setShowPreview(bool preview)
{
    m_showPreview = preview;
    // Without a selection only the flag changes, and select resets it to false anyway.
    if (m_selected)
        showSelection();
}

void MemoryView::addFile()
{
    const QString repo = m_appState.currentRepoPath();
    if (repo.isEmpty())
        return;
    saveNow();
    // The base name "new-memory" and the repository are passed to MemoryService::create.
    ToolkitWork::run(this, [repo] { return MemoryService::create(QStringLiteral("new-memory"), repo); },
                     [this, repo](const std::expected<MemoryFile, StateFile::Error> &created) {
                         // A failed create is reported and leaves the list and the selection
                         // untouched.
                         if (!created) {
                             ToolkitWork::reportFailure(QStringLiteral("Could not create a memory file"),
                                                        created.error());
                             return;
                         }
                         Q_EMIT filesChanged();
                         const MemoryFile file = *created;
                         // A new list generation makes this load replace any earlier one, and the
                         // created file is passed as toSelect so that applyFiles opens it.
                         const quint64 generation = ++m_listGeneration;
                         ToolkitWork::run(this, [repo] { return MemoryService::loadFiles(repo); },
                                          [this, generation, file](const QList<MemoryFile> &files) {
                                              if (generation == m_listGeneration)
                                                  applyFiles(files, file);
                                          });
                     });
}

void MemoryView::remove(const MemoryFile &file)
{
    // An edit of the file being deleted must not bring it back.
    if (m_pendingFile && *m_pendingFile == file) {
        m_pendingFile.reset();
        m_saveTimer.stop();
    }
    // Clearing the selection and bumping m_readGeneration drops any read of this file that is
    // still in flight, so the deleted file cannot be shown again.
    if (m_selected && *m_selected == file) {
        m_selected.reset();
        m_content.clear();
        m_readOnly = false;
        ++m_readGeneration;
    }
    // Any pending edit to a different file is still written before the delete begins.
    saveNow();
    // The result callback does not check the result; it emits filesChanged and reloads. Because
    // the selection was cleared, applyFiles then opens the first remaining file.
    ToolkitWork::change(this, QStringLiteral("Could not delete %1").arg(file.fileName()),
                        [file] { return MemoryService::remove(file); },
                        [this](const std::expected<void, StateFile::Error> &) {
                            Q_EMIT filesChanged();
                            reload();
                        });
}

} // namespace corvane
