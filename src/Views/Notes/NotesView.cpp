/*
 * Shows the notes screen: a sidebar listing notes newest first beside a pane that edits or
 * previews the selected one. NotesService holds the notes on disk. The view keeps m_notes as
 * loaded, m_selectedNote as last saved and m_noteContent as the live text, and saveCurrentNote
 * writes the live text whenever it differs. Edits restart a 500 ms timer, and pending text is also
 * saved before switching, creating, exporting, changing language, hiding, quitting and
 * destruction. Each change of selection or note ends in rebuildList and refreshPane, which derive
 * the list rows and visible pages from that state.
 */
#include "Views/Notes/NotesView.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/NoteSyntaxLanguage.h"
#include "Platform/StateFile.h"
#include "Services/NotesService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Files/MarkdownPreviewView.h"
#include "Views/Notes/MarkdownEditorView.h"

namespace corvane {

namespace {

// Item data role that holds the note's id; clicks and the context menu match rows back to m_notes
// through it.
constexpr int kIdRole = Qt::UserRole + 1;

QToolButton *iconButton(const QString &name, const QString &label, const QString &symbol, const QColor &colour,
                        QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcon::icon(symbol, colour));
    return button;
}

// A centred column under a large "doc.text" symbol, for the two empty states.
QVBoxLayout *emptyColumn(QWidget *box, const QString &name, int iconSize, const AppTheme &theme)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(t.px(12));
    // The stretch above is matched by one that callers add after their own widgets, which keeps
    // the column vertically centred.
    column->addStretch(1);
    auto *icon = new QLabel(box);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("doc.text"), theme.mutedIcon()).pixmap(t.px(iconSize), t.px(iconSize)));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    return column;
}

} // namespace

NotesView::NotesView(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("notesView"));
    setAccessibleName(QStringLiteral("Notes"));
    const CVDesignTokens &t = CVDesignTokens::shared();
    // Single-shot and restarted by each edit, so a save lands half a second after typing stops.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(500);
    connect(&m_saveTimer, &QTimer::timeout, this, &NotesView::saveCurrentNote);
    // The window closes on quit and SIGTERM alike; the last keystrokes go to disk first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &NotesView::saveCurrentNote);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("notesSplit"));
    split->setChildrenCollapsible(false);
    outer->addWidget(split);

    auto *sidebar = new QWidget(split);
    sidebar->setObjectName(QStringLiteral("notesSidebar"));
    sidebar->setMinimumWidth(t.px(200));
    sidebar->setMaximumWidth(t.px(300));
    buildSidebar(sidebar);
    split->addWidget(sidebar);

    m_editorArea = new QStackedWidget(split);
    m_editorArea->setObjectName(QStringLiteral("notesEditorArea"));
    m_editorArea->setMinimumWidth(t.px(400));
    // Page 0 is the no-selection view and page 1 the editor pane. refreshPane switches by these
    // indices, so this order matters.
    m_editorArea->addWidget(buildNoSelection(m_editorArea));
    m_editorArea->addWidget(buildEditorPane(m_editorArea));
    split->addWidget(m_editorArea);
    // Only the editor area grows when the splitter widens.
    split->setStretchFactor(1, 1);
    split->setSizes({t.px(250), t.px(800)});

    auto *newNote = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    // Ctrl+N acts only while focus is inside this view.
    newNote->setContext(Qt::WidgetWithChildrenShortcut);
    connect(newNote, &QShortcut::activated, this, &NotesView::createNewNote);
    // Nothing is selected yet, so this shows page 0 until showEvent loads the notes.
    refreshPane();
}

NotesView::~NotesView()
{
    // Writes text typed since the timer last fired.
    saveCurrentNote();
}

void NotesView::buildSidebar(QWidget *sidebar)
{
    const AppTheme &theme = m_appState.currentTheme();
    const CVDesignTokens &t = CVDesignTokens::shared();
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(sidebar);
    header->setFixedHeight(t.px(44));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(t.px(12), 0, t.px(12), 0);
    auto *title = new QLabel(tr("Notes"), header);
    title->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::semibold, false, t.zoom()));
    ThemeStyle::setTextColor(title, secondary);
    row->addWidget(title);
    row->addStretch(1);
    auto *add = iconButton(QStringLiteral("newNoteButton"), tr("New Note"), QStringLiteral("plus"), secondary, header);
    connect(add, &QToolButton::clicked, this, &NotesView::createNewNote);
    row->addWidget(add);
    column->addWidget(header);
    column->addWidget(ThemeStyle::divider(sidebar));

    // Page 0 is the empty state and page 1 the list; rebuildList picks between them.
    m_sidebarBody = new QStackedWidget(sidebar);
    auto *empty = new QWidget(m_sidebarBody);
    QVBoxLayout *emptyColumn = corvane::emptyColumn(empty, QStringLiteral("emptyNotesView"), 32, theme);
    auto *caption = new QLabel(tr("No notes yet"), empty);
    caption->setAlignment(Qt::AlignCenter);
    ThemeStyle::setTextColor(caption, secondary);
    emptyColumn->addWidget(caption);
    auto *create = new QPushButton(tr("Create Note"), empty);
    create->setObjectName(QStringLiteral("createNoteButton"));
    create->setAccessibleName(tr("Create Note"));
    create->setFlat(true);
    ThemeStyle::setTextColor(create, theme.accentColor.color());
    connect(create, &QPushButton::clicked, this, &NotesView::createNewNote);
    emptyColumn->addWidget(create, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_sidebarBody->addWidget(empty);

    m_list = new QListWidget(m_sidebarBody);
    m_list->setObjectName(QStringLiteral("notesList"));
    m_list->setAccessibleName(tr("Notes"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setWordWrap(false);
    m_sidebarBody->addWidget(m_list);
    column->addWidget(m_sidebarBody, 1);

    // Besides the text, the early return below also keeps the preview mode and preview scroll
    // position, which selectNote would reset.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QUuid id = item->data(kIdRole).toUuid();
        // A click on the selected row keeps the newer text in the editor.
        if (m_selectedNote && m_selectedNote->id == id)
            return;
        for (const Note &note : m_notes)
            if (note.id == id)
                return selectNote(note);
    });
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QListWidgetItem *item = m_list->itemAt(at);
        if (!item)
            return;
        const QUuid id = item->data(kIdRole).toUuid();
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("noteRowMenu"));
        QAction *remove = menu.addAction(SymbolIcon::icon(QStringLiteral("trash"), QColor(Qt::red)), tr("Delete"));
        // exec blocks until the menu closes. Any outcome other than choosing Delete leaves the
        // note alone.
        if (menu.exec(m_list->viewport()->mapToGlobal(at)) != remove)
            return;
        for (const Note &note : m_notes)
            if (note.id == id)
                return deleteNote(note);
    });
}

QWidget *NotesView::buildNoSelection(QWidget *parent)
{
    const AppTheme &theme = m_appState.currentTheme();
    const CVDesignTokens &t = CVDesignTokens::shared();
    auto *box = new QWidget(parent);
    QVBoxLayout *column = emptyColumn(box, QStringLiteral("noNoteSelectedView"), 48, theme);
    auto *title = new QLabel(tr("No Note Selected"), box);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(CVDesignTokens::systemFont(20, CVDesignTokens::Weight::bold, false, t.zoom()));
    column->addWidget(title);
    auto *subtitle = new QLabel(tr("Select a note from the sidebar or create a new one"), box);
    subtitle->setAlignment(Qt::AlignCenter);
    ThemeStyle::setTextColor(subtitle, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
    column->addWidget(subtitle);
    auto *create = new QPushButton(tr("Create New Note"), box);
    create->setObjectName(QStringLiteral("createNewNoteButton"));
    create->setAccessibleName(tr("Create New Note"));
    create->setDefault(true);
    connect(create, &QPushButton::clicked, this, &NotesView::createNewNote);
    column->addWidget(create, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

QWidget *NotesView::buildEditorPane(QWidget *parent)
{
    const AppTheme &theme = m_appState.currentTheme();
    const CVDesignTokens &t = CVDesignTokens::shared();
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    auto *pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("noteEditorPane"));
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(pane);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(t.px(12), t.px(8), t.px(12), t.px(8));
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("noteTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(CVDesignTokens::systemFont(13, CVDesignTokens::Weight::medium, false, t.zoom()));
    row->addWidget(m_title, 1);
    m_modified = new QLabel(header);
    m_modified->setObjectName(QStringLiteral("noteModified"));
    m_modified->setFont(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular, false, t.zoom()));
    ThemeStyle::setTextColor(m_modified, CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark));
    row->addWidget(m_modified);

    auto *exportButton = iconButton(QStringLiteral("exportNoteButton"), tr("Export note"),
                                    QStringLiteral("square.and.arrow.up"), secondary, header);
    // With InstantPopup, a click opens the menu instead of triggering the button.
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *exportMenu = new QMenu(exportButton);
    exportMenu->setObjectName(QStringLiteral("exportNoteMenu"));
    connect(exportMenu->addAction(tr("Export as Markdown (.md)")), &QAction::triggered, this,
            [this] { chooseExport(true); });
    connect(exportMenu->addAction(tr("Export as Plain Text (.txt)")), &QAction::triggered, this,
            [this] { chooseExport(false); });
    exportButton->setMenu(exportMenu);
    row->addWidget(exportButton);

    m_languageButton = new QToolButton(header);
    m_languageButton->setObjectName(QStringLiteral("languagePicker"));
    m_languageButton->setAccessibleName(tr("Editor syntax language"));
    m_languageButton->setToolTip(tr("Editor syntax language"));
    m_languageButton->setAutoRaise(true);
    m_languageButton->setPopupMode(QToolButton::InstantPopup);
    m_languageButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *languages = new QMenu(m_languageButton);
    languages->setObjectName(QStringLiteral("languageMenu"));
    for (const NoteSyntaxLanguage &language : NoteSyntaxLanguage::all()) {
        QAction *action = languages->addAction(language.displayName);
        action->setObjectName(QStringLiteral("language-") + language.id);
        const QString id = language.id;
        // The id is copied into the lambda because the loop variable is gone by the time the
        // action fires.
        connect(action, &QAction::triggered, this, [this, id] { changeLanguage(id); });
    }
    m_languageButton->setMenu(languages);
    row->addWidget(m_languageButton);

    m_editButton = iconButton(QStringLiteral("noteEditButton"), tr("Edit"), QStringLiteral("chevron.left.forwardslash.chevron.right"),
                              secondary, header);
    // Checked states come from refreshPane, not the click. A click on an already checked Edit
    // unchecks it, then setShowPreview calls refreshPane, which checks it again.
    m_editButton->setCheckable(true);
    connect(m_editButton, &QToolButton::clicked, this, [this] { setShowPreview(false); });
    row->addWidget(m_editButton);
    m_previewButton = iconButton(QStringLiteral("notePreviewButton"), tr("Preview"), QStringLiteral("eye"), secondary, header);
    m_previewButton->setCheckable(true);
    connect(m_previewButton, &QToolButton::clicked, this, [this] { setShowPreview(true); });
    row->addWidget(m_previewButton);
    column->addWidget(header);
    column->addWidget(ThemeStyle::divider(pane));

    m_body = new QStackedWidget(pane);
    m_editor = new MarkdownEditorView(theme, QStringLiteral("markdown"), m_body);
    m_preview = new MarkdownPreviewView(QString(), theme, 1.0, m_body);
    m_preview->setObjectName(QStringLiteral("notePreview"));
    m_body->addWidget(m_editor);
    m_body->addWidget(m_preview);
    column->addWidget(m_body, 1);
    // contentEdited fires only for user edits, so setContent in selectNote and refreshPane does
    // not restart the save timer.
    connect(m_editor, &CodeEditorView::contentEdited, this, &NotesView::onEdited);
    connect(m_preview, &MarkdownPreviewView::scrollFractionChanged, this,
            [this](double fraction) { m_scrollFraction = fraction; });
    connect(m_preview, &MarkdownPreviewView::navigateToNote, this, &NotesView::openNoteNamed);
    return pane;
}

void NotesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Reloads from NotesService on every show, then selects a note.
    loadNotes();
    const QString notice = NotesService::takeRecoveryNotice();
    if (!notice.isEmpty())
        ToastManager::shared().show(tr("Notes list rebuilt"), notice, ToastManager::Style::warning);
}

void NotesView::hideEvent(QHideEvent *event)
{
    // Saves before hiding so the pending text does not wait for the timer.
    saveCurrentNote();
    QWidget::hideEvent(event);
}

void NotesView::loadNotes()
{
    m_notes = NotesService::loadAll();
    QList<Note> display = m_notes;
    // stable_sort keeps load order among notes with equal times.
    std::stable_sort(display.begin(), display.end(),
                     [](const Note &a, const Note &b) { return a.modifiedAt > b.modifiedAt; });
    // The remembered selection wins, then the newest note. Only when there are no notes does this
    // clear state itself, since selectNote already rebuilds the list and pane.
    if (const auto wanted = m_appState.selectedNoteID()) {
        for (const Note &note : display)
            if (note.id == *wanted)
                return selectNote(note);
    }
    if (!display.isEmpty())
        return selectNote(display.first());
    m_selectedNote.reset();
    m_noteContent.clear();
    rebuildList();
    refreshPane();
}

void NotesView::selectNote(const Note &note)
{
    // The outgoing note is saved first because its live text is replaced next.
    saveCurrentNote();
    m_selectedNote = note;
    m_noteContent = note.content;
    m_noteLanguage = note.language;
    // Remembered so the next loadNotes selects the same note again.
    m_appState.setSelectedNoteID(note.id);
    // Each selection opens in the editor, scrolled to the top.
    m_showPreview = false;
    m_scrollFraction = 0;
    m_editor->setContent(m_noteContent);
    rebuildList();
    refreshPane();
}

void NotesView::saveCurrentNote()
{
    // Nothing is written without a selection or with text unchanged since the last save, so
    // repeated calls from the timer, hide and quit write at most once per change.
    if (!m_selectedNote || m_selectedNote->content == m_noteContent)
        return;
    Note copy = *m_selectedNote;
    copy.content = m_noteContent;
    // The new time moves the note to the top of the list on rebuild.
    copy.modifiedAt = QDateTime::currentDateTimeUtc();
    NotesService::save(copy);
    // The loaded copy is updated too, so selecting the note again reads the saved text.
    for (Note &note : m_notes) {
        if (note.id == copy.id) {
            note = copy;
            break;
        }
    }
    m_selectedNote = copy;
    rebuildList();
    refreshPane();
}

void NotesView::createNewNote()
{
    saveCurrentNote();
    const Note note = NotesService::createNote();
    m_notes.prepend(note);
    // selectNote's own save is a no-op here because the outgoing note was saved just above.
    selectNote(note);
    // A new note is for typing: the caret waits after its heading.
    if (m_editor->isVisibleTo(this)) {
        m_editor->moveCursor(QTextCursor::End);
        m_editor->setFocus(Qt::OtherFocusReason);
    }
}

void NotesView::deleteNote(const Note &note)
{
    NotesService::deleteNote(note);
    m_notes.removeIf([&](const Note &candidate) { return candidate.id == note.id; });
    if (m_selectedNote && m_selectedNote->id == note.id) {
        // The selection is cleared before selectNote so its save step does not write the deleted
        // note back.
        m_selectedNote.reset();
        m_noteContent.clear();
        m_appState.setSelectedNoteID(std::nullopt);
        // The next selection is the first note in m_notes, which is load order with created notes
        // in front, and need not be the top row.
        if (!m_notes.isEmpty())
            return selectNote(m_notes.first());
    }
    rebuildList();
    refreshPane();
}

void NotesView::changeLanguage(const QString &id)
{
    if (id == m_noteLanguage)
        return;
    // Pending text is saved first so that the note saved below carries it together with the new
    // language.
    saveCurrentNote();
    m_noteLanguage = id;
    // Only markdown has a preview, so any other language returns to the editor.
    if (id != u"markdown")
        m_showPreview = false;
    // Without a selection, only the live language changes.
    if (m_selectedNote) {
        Note copy = *m_selectedNote;
        copy.language = id;
        NotesService::save(copy);
        for (Note &note : m_notes) {
            if (note.id == copy.id) {
                note = copy;
                break;
            }
        }
        m_selectedNote = copy;
    }
    // The list is not rebuilt because its rows show no language and the note's time is unchanged.
    refreshPane();
}

bool NotesView::exportNote(const QString &path)
{
    // Returns false without a selected note or without a path.
    if (!m_selectedNote || path.isEmpty())
        return false;
    saveCurrentNote();
    // Writes the live text as UTF-8 and reports success exactly when writeAtomically returns a
    // value.
    return StateFile::writeAtomically(path, m_noteContent.toUtf8()).has_value();
}

void NotesView::chooseExport(bool markdown)
{
    if (!m_selectedNote)
        return;
    const QString title = m_selectedNote->title();
    saveCurrentNote();
    auto *dialog = new QFileDialog(this, tr("Export Note"));
    dialog->setObjectName(QStringLiteral("exportNoteDialog"));
    // The dialog deletes itself on close. open() does not block, so the export runs from
    // fileSelected.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(markdown ? tr("Markdown (*.md)") : tr("Plain text (*.txt)"));
    // The suffix is added when the chosen name has none.
    dialog->setDefaultSuffix(markdown ? QStringLiteral("md") : QStringLiteral("txt"));
    // The note's title is proposed as the file name.
    dialog->selectFile(title);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) { exportNote(path); });
    dialog->open();
}

void NotesView::setShowPreview(bool show)
{
    // Preview is allowed only for markdown; for any other language, a request to preview leaves
    // the editor showing.
    m_showPreview = show && m_noteLanguage == u"markdown";
    refreshPane();
}

void NotesView::onEdited(const QString &text)
{
    if (!m_selectedNote)
        return;
    m_noteContent = text;
    // Each edit restarts the timer, so steady typing postpones the save until a 500 ms pause.
    m_saveTimer.start();
}

void NotesView::openNoteNamed(const QString &name)
{
    // A wiki link names a note by its title.
    for (const Note &note : m_notes) {
        // When titles repeat case-insensitively, the first match in m_notes order wins; a link to
        // "Ideas" opens a note titled "ideas".
        if (note.title().compare(name, Qt::CaseInsensitive) == 0) {
            selectNote(note);
            return;
        }
    }
    ToastManager::shared().show(tr("No note named “%1”").arg(name), std::nullopt, ToastManager::Style::info);
}

void NotesView::rebuildList()
{
    QList<Note> display = m_notes;
    // Same newest-first order as loadNotes.
    std::stable_sort(display.begin(), display.end(),
                     [](const Note &a, const Note &b) { return a.modifiedAt > b.modifiedAt; });
    const AppTheme &theme = m_appState.currentTheme();
    QColor highlight = theme.accentColor.color();
    // The selected row is marked by a 10% accent background, not by the list's own selection.
    highlight.setAlphaF(0.10);
    const QColor iconColour = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    m_list->clear();
    for (const Note &note : display) {
        const QString preview = note.preview();
        auto *item = new QListWidgetItem(SymbolIcon::icon(QStringLiteral("doc.text"), iconColour),
                                         preview.isEmpty() ? note.title() : note.title() + u'\n' + preview, m_list);
        item->setData(kIdRole, note.id);
        item->setToolTip(note.title());
        if (m_selectedNote && m_selectedNote->id == note.id)
            item->setBackground(highlight);
    }
    // Shows the empty page only when there are no notes at all.
    m_sidebarBody->setCurrentIndex(m_notes.isEmpty() ? 0 : 1);
}

void NotesView::refreshPane()
{
    if (!m_selectedNote) {
        m_editorArea->setCurrentIndex(0);
        return;
    }
    m_editorArea->setCurrentIndex(1);
    m_title->setText(m_selectedNote->title());
    // Shows the last save time in local time, in the locale's short format.
    m_modified->setText(QLocale().toString(m_selectedNote->modifiedAt.toLocalTime(), QLocale::ShortFormat));
    m_languageButton->setText(NoteSyntaxLanguage::language(m_noteLanguage).displayName + QStringLiteral(" ▾"));
    const bool canPreview = m_noteLanguage == u"markdown";
    m_previewButton->setEnabled(canPreview);
    m_previewButton->setToolTip(canPreview ? tr("Preview") : tr("Markdown preview is unavailable with syntax highlighting"));
    m_editButton->setChecked(!m_showPreview);
    m_previewButton->setChecked(m_showPreview);
    if (m_showPreview) {
        // The current theme is applied again each time the preview is shown.
        m_preview->setTheme(m_appState.currentTheme());
        m_preview->setMarkdownText(m_noteContent);
        m_preview->setScrollFraction(m_scrollFraction);
        m_body->setCurrentWidget(m_preview);
    } else {
        // setContent runs only when the texts differ. During typing they are equal, so a refresh
        // leaves the editor's text untouched.
        if (m_editor->content() != m_noteContent)
            m_editor->setContent(m_noteContent);
        m_body->setCurrentWidget(m_editor);
    }
}

} // namespace corvane
