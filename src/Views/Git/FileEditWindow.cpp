/*
 * Holds a single top-level window that edits one file as text, driven by the path held in
 * FileEditWindowStore. open() stores the path first and creates the window if needed, and the
 * store's signal makes showFile swap in a new FileEditor. Before dropping one with unsaved edits,
 * it asks whether to save. FileEditor reads the bytes on a worker thread and decodes them as
 * UTF-8, remembering both the bytes and the text. On save it compares the disk bytes with those it
 * remembered, then writes UTF-8 atomically.
 */
#include "Views/Git/FileEditWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "Platform/StateFile.h"
#include "ViewModels/AppState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Platform/MainThread.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/DiffWindow.h"
#include "Views/Keyboard/SaveTarget.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

QPointer<FileEditWindow> &theWindow()
{
    // The function-local static keeps one pointer for the process. It becomes null when the window
    // is deleted on close, so the next open() builds a fresh window.
    static QPointer<FileEditWindow> instance;
    return instance;
}

std::optional<QByteArray> readBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file gives nullopt. An empty file gives an empty array, which is a different
    // result.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

// ---- Store ----

FileEditWindowStore &FileEditWindowStore::shared()
{
    static FileEditWindowStore store;
    return store;
}

void FileEditWindowStore::show(const QString &filePath)
{
    // The signal is emitted even for the path already shown. showFile ignores that case.
    m_filePath = filePath;
    Q_EMIT filePathChanged();
}

// ---- Editor ----

FileEditor::FileEditor(const QString &filePath, const AppTheme &theme, QWidget *parent)
    : QWidget(parent), m_filePath(filePath), m_theme(theme)
{
    setObjectName(QStringLiteral("fileEditor"));
    auto *title = new QWidget;
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    m_icon = new QLabel(title);
    m_icon->setPixmap(SymbolIcon::icon(QStringLiteral("square.and.pencil"), theme.mutedIcon()).pixmap(14, 14));
    titleRow->addWidget(m_icon);
    auto *name = new QLabel(QFileInfo(filePath).fileName(), title);
    name->setTextFormat(Qt::PlainText);
    name->setFont(CVDesignTokens::zoomedFont(13, W::medium));
    titleRow->addWidget(name);
    m_edited = new QLabel(QStringLiteral("• Edited"), title);
    m_edited->setObjectName(QStringLiteral("fileEditorEdited"));
    m_edited->setFont(CVDesignTokens::zoomedFont(11, W::regular));
    titleRow->addWidget(m_edited);
    titleRow->addStretch(1);
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setObjectName(QStringLiteral("fileEditorSave"));
    m_save->setAccessibleName(QStringLiteral("Save"));
    m_save->setToolTip(QStringLiteral("Save (Ctrl+S)"));
    // The code editor: coloured, and the text written back exactly as read (CR LF, no-break
    // spaces and U+2028 kept).
    m_editor = new CodeEditorView(filePath, theme);
    m_editor->setObjectName(QStringLiteral("fileEditorText"));
    m_editor->setAccessibleName(QStringLiteral("File text"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DiffWindowChrome(title, m_save, m_editor, this));
    auto *shortcut = new QShortcut(QKeySequence::Save, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { save(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_editor, &CodeEditorView::contentEdited, this, &FileEditor::refresh);
    load();
}

// The file is read on a worker: a slow disk or a big file never holds up the window.
void FileEditor::load()
{
    // The editor stays read-only until the content arrives, so nothing typed before then can be
    // overwritten by setContent.
    m_editor->setReadOnly(true);
    QtConcurrent::run(QThreadPool::globalInstance(), [path = m_filePath] { return readBytes(path); })
        .then(MainThread::anchor(), MainThread::guarded(this, [this](std::optional<QByteArray> bytes) {
                  const auto text = bytes ? StateFile::decodeUtf8(*bytes) : std::nullopt;
                  // A failed read or non-UTF-8 bytes leave m_loaded false. isDirty then stays
                  // false, so save does nothing and closing never asks.
                  if (!text) {
                      m_loadError = true;
                      m_editor->highlighter()->setEnabled(false);
                      m_editor->setPlainText(QStringLiteral("Can't edit this file as text"));
                      m_editor->setEnabled(false);
                  } else {
                      // The raw bytes are kept so save can tell whether the file changed on disk
                      // since it was read.
                      m_savedBytes = *bytes;
                      m_savedText = *text;
                      m_editor->setContent(*text);
                      // The undo history is cleared, so the first undo cannot go back to the empty
                      // text from before loading.
                      m_editor->document()->clearUndoRedoStacks();
                      m_editor->setReadOnly(false);
                      m_loaded = true;
                  }
                  refresh();
                  Q_EMIT loadFinished();
              }));
    // This runs right away, while the read is still in flight, so the Edited mark and the Save
    // button start hidden and disabled.
    refresh();
}

void FileEditor::setTheme(const AppTheme &theme)
{
    m_theme = theme;
    m_editor->setTheme(theme);
    m_icon->setPixmap(SymbolIcon::icon(QStringLiteral("square.and.pencil"), theme.mutedIcon()).pixmap(14, 14));
}

bool FileEditor::isDirty() const
{
    // Dirtiness comes from comparing text, not from an edit flag. Editing and then undoing back to
    // the saved text counts as clean.
    return m_loaded && m_editor->content() != m_savedText;
}

void FileEditor::refresh()
{
    const bool dirty = isDirty();
    m_edited->setVisible(dirty);
    m_save->setEnabled(dirty);
}

int FileEditor::ask(QMessageBox &box)
{
    // Emitting the box before the modal exec lets a connected receiver see and answer it.
    Q_EMIT questionShown(&box);
    return box.exec();
}

FileEditor::SaveResult FileEditor::save()
{
    if (!isDirty())
        return SaveResult::cancelled;
    // Someone else wrote the file since it was read: overwrite only when the user says so.
    if (readBytes(m_filePath) != std::optional(m_savedBytes)) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("File Changed on Disk"),
                        QStringLiteral("“%1” was changed by another program since it was opened. Save your version "
                                       "over it?")
                            .arg(QFileInfo(m_filePath).fileName()),
                        QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("fileChangedQuestion"));
        QPushButton *overwrite = box.addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
        overwrite->setObjectName(QStringLiteral("overwrite"));
        ask(box);
        // Cancel, or closing the box, leaves the editor dirty and writes nothing.
        if (box.clickedButton() != overwrite)
            return SaveResult::cancelled;
    }
    const QString text = m_editor->content();
    const QByteArray bytes = text.toUtf8();
    // Through a link to its target, keeping the file's mode.
    if (!StateFile::writeAtomically(m_filePath, bytes)) {
        // If the write fails, the saved bytes and text stay as they were, so the editor is still
        // dirty and can be saved again.
        QApplication::beep();
        return SaveResult::failed;
    }
    m_savedBytes = bytes;
    m_savedText = text;
    refresh();
    return SaveResult::saved;
}

bool FileEditor::confirmClose()
{
    if (!isDirty())
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Unsaved Changes"),
                    QStringLiteral("Save the changes to “%1”?").arg(QFileInfo(m_filePath).fileName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("unsavedChangesQuestion"));
    box.setDefaultButton(QMessageBox::Save);
    switch (ask(box)) {
    case QMessageBox::Save:
        // A cancelled or failed save returns false, so the editor is kept with its edits.
        return save() == SaveResult::saved;
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

// ---- Window ----

FileEditWindow *FileEditWindow::instance()
{
    return theWindow();
}

FileEditWindow *FileEditWindow::open(AppState &appState, const QString &filePath)
{
    // Stored first: a new window opens this file, never the one asked for before.
    FileEditWindowStore::shared().show(filePath);
    // A window that was closed and deleted leaves the pointer null, so a new one is built with the
    // standard size.
    if (!theWindow()) {
        theWindow() = new FileEditWindow(appState);
        theWindow()->setAttribute(Qt::WA_DeleteOnClose);
        theWindow()->resize(kDefaultSize);
    }
    FileEditWindow *w = theWindow();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

FileEditWindow::FileEditWindow(AppState &appState, QWidget *parent) : QWidget(parent, Qt::Window), m_appState(appState)
{
    setObjectName(QStringLiteral("fileEditorWindow"));
    setWindowTitle(QStringLiteral("Edit File"));
    setMinimumSize(DiffWindowChrome::kMinimumSize);
    setPalette(ThemeStyle::palette(appState.currentTheme()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_placeholder = new QLabel(QStringLiteral("Open a file to edit it here"), this);
    m_placeholder->setObjectName(QStringLiteral("fileEditorPlaceholder"));
    static_cast<QLabel *>(m_placeholder)->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_placeholder);
    // Every later path change, from open() or from the rollback in showFile, reaches the window
    // through this signal.
    connect(&FileEditWindowStore::shared(), &FileEditWindowStore::filePathChanged, this, &FileEditWindow::showFile);
    // Restyled in place: a rebuild would lose the edits.
    connect(&appState, &AppState::currentThemeChanged, this, [this](const AppTheme &theme) {
        setPalette(ThemeStyle::palette(theme));
        if (m_editor)
            m_editor->setTheme(theme);
    });
    // File › Save and its chord reach the editor while this window is the active one.
    SaveTarget::install(this, [this] {
        if (m_editor)
            m_editor->save();
    });
    // The store already holds the path that open() set before constructing the window, so the
    // first file shows at once.
    showFile();
}

void FileEditWindow::showFile()
{
    const auto path = FileEditWindowStore::shared().filePath();
    if (!path || (m_editor && m_editor->filePath() == *path))
        return; // the same file keeps its editor and its edits
    if (m_editor) {
        if (!m_editor->confirmClose()) {
            // Setting the store back to the shown file keeps the store and the window in
            // agreement. The signal this emits re-enters showFile, which returns early because the
            // path matches.
            FileEditWindowStore::shared().show(m_editor->filePath());
            return;
        }
        m_editor->deleteLater();
    }
    m_placeholder->hide();
    // The new editor is added after the placeholder, which stays hidden from then on.
    m_editor = new FileEditor(*path, m_appState.currentTheme(), this);
    layout()->addWidget(m_editor);
    setWindowTitle(QFileInfo(*path).fileName());
}

void FileEditWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window and its edits. An accepted close deletes the window,
    // because open() set WA_DeleteOnClose.
    if (m_editor && !m_editor->confirmClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace corvane
