#pragma once

#include <optional>

#include <QTimer>
#include <QWidget>

#include "Models/MemoryFile.h"

class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;

namespace corvane {

class AppState;
class MarkdownEditorView;
class MarkdownPreviewView;

// The default agent's memory notes of the open repository: a list (MEMORY.md first), an editor
// or a rendered preview of the chosen file, "+" for new-memory.md and Delete in a row's menu.
// A file is written only after the user edits it: 0.5 s after the last change, and at once
// before another file opens, the list is read again, or the view goes. A file that is not
// UTF-8 opens read-only. File work runs off the GUI thread.
class MemoryView : public QWidget
{
    Q_OBJECT
public:
    explicit MemoryView(AppState &appState, QWidget *parent = nullptr);
    ~MemoryView() override;

    void setSaveDelay(int milliseconds) { m_saveTimer.setInterval(milliseconds); }
    const QList<MemoryFile> &files() const { return m_files; }
    std::optional<MemoryFile> selected() const { return m_selected; }
    QString content() const { return m_content; }
    bool isReadOnly() const { return m_readOnly; }
    bool showsPreview() const { return m_showPreview; }
    MarkdownEditorView *editor() const { return m_editor; }
    MarkdownPreviewView *preview() const { return m_preview; }
    QListWidget *list() const { return m_list; }

    void reload();
    void select(const MemoryFile &file);
    void addFile();
    void remove(const MemoryFile &file);
    void setShowPreview(bool preview);
    // Writes a pending edit now.
    void saveNow();

Q_SIGNALS:
    void filesLoaded();
    void fileOpened();
    void saved(const QString &path);
    // The memory folder changed here (a file made or removed), so counts elsewhere are stale.
    void filesChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyFiles(const QList<MemoryFile> &files, std::optional<MemoryFile> toSelect);
    void showSelection();
    void fillList();

    AppState &m_appState;
    QList<MemoryFile> m_files;
    std::optional<MemoryFile> m_selected;
    QString m_content;
    bool m_readOnly = false;
    bool m_showPreview = false;
    double m_scrollFraction = 0;
    // The file and text of an edit not yet written.
    std::optional<MemoryFile> m_pendingFile;
    QTimer m_saveTimer;
    quint64 m_listGeneration = 0;
    quint64 m_readGeneration = 0;

    QStackedWidget *m_root = nullptr;
    QListWidget *m_list = nullptr;
    QStackedWidget *m_sidebarBody = nullptr;
    QStackedWidget *m_editorColumn = nullptr;
    QLabel *m_fileName = nullptr;
    QLabel *m_notice = nullptr;
    QToolButton *m_editButton = nullptr;
    QToolButton *m_previewButton = nullptr;
    QStackedWidget *m_body = nullptr;
    MarkdownEditorView *m_editor = nullptr;
    MarkdownPreviewView *m_preview = nullptr;
};

} // namespace corvane
