#pragma once

#include <QTimer>
#include <QWidget>

#include "Models/Note.h"

class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;

namespace corvane {

class AppState;
class MarkdownEditorView;
class MarkdownPreviewView;

// The notes section: the list of notes beside the selected note's editor or preview. Edits are
// saved 0.5 s after the last keystroke, at once on a switch, on leaving and at quit.
class NotesView : public QWidget
{
    Q_OBJECT
public:
    explicit NotesView(AppState &appState, QWidget *parent = nullptr);
    ~NotesView() override;

    const QList<Note> &notes() const { return m_notes; }
    std::optional<Note> selectedNote() const { return m_selectedNote; }
    QString noteContent() const { return m_noteContent; }
    QString noteLanguage() const { return m_noteLanguage; }
    bool showsPreview() const { return m_showPreview; }
    QTimer &saveTimer() { return m_saveTimer; }
    MarkdownEditorView *editor() const { return m_editor; }
    MarkdownPreviewView *preview() const { return m_preview; }

    void loadNotes();
    void selectNote(const Note &note);
    void saveCurrentNote();
    void createNewNote();
    void deleteNote(const Note &note);
    void changeLanguage(const QString &id);
    // Writes the note's text to path as UTF-8; answers whether it was written.
    bool exportNote(const QString &path);
    void setShowPreview(bool show);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildSidebar(QWidget *sidebar);
    QWidget *buildEditorPane(QWidget *parent);
    QWidget *buildNoSelection(QWidget *parent);
    void rebuildList();
    void refreshPane();
    void onEdited(const QString &text);
    void chooseExport(bool markdown);
    void openNoteNamed(const QString &name);

    AppState &m_appState;
    QList<Note> m_notes;
    std::optional<Note> m_selectedNote;
    QString m_noteContent;
    QString m_noteLanguage = QStringLiteral("markdown");
    bool m_showPreview = false;
    double m_scrollFraction = 0;
    QTimer m_saveTimer;

    QStackedWidget *m_sidebarBody = nullptr;
    QListWidget *m_list = nullptr;
    QStackedWidget *m_editorArea = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_modified = nullptr;
    QToolButton *m_languageButton = nullptr;
    QToolButton *m_editButton = nullptr;
    QToolButton *m_previewButton = nullptr;
    QStackedWidget *m_body = nullptr;
    MarkdownEditorView *m_editor = nullptr;
    MarkdownPreviewView *m_preview = nullptr;
};

} // namespace corvane
