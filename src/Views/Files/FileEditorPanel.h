#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace corvane {

class AppState;
class FilePreviewView;
class MarkdownPreviewView;

// The right side of the file browser: the selected file's header (icon, name, unsaved mark,
// path, the markdown display switch, Save) over its content: rendered markdown, the file
// preview, or an offer to open the file in its default application. Choosing another file
// while edits are unsaved asks Save / Discard / Cancel; leaving saves them.
class FileEditorPanel : public QWidget
{
    Q_OBJECT
public:
    explicit FileEditorPanel(AppState &appState, QWidget *parent = nullptr);
    ~FileEditorPanel() override;

    bool showMarkdownPreview() const { return m_showMarkdownPreview; }
    void setShowMarkdownPreview(bool rendered);
    double scrollFraction() const { return m_scrollFraction; }
    QString shownFile() const { return m_file; }
    FilePreviewView *preview() const { return m_preview; }
    // Made with the first markdown file shown; none before.
    MarkdownPreviewView *markdownPreview() const { return m_markdown; }
    QString contentPage() const; // "none", "markdown", "preview", "unsupported"

    // Tests: the answer to the unsaved-edits question (Save, Discard, Cancel), instead of asking.
    enum class UnsavedAnswer { save, discard, cancel };
    void setUnsavedAnswer(std::optional<UnsavedAnswer> answer) { m_unsavedAnswer = answer; }

Q_SIGNALS:
    void contentPageChanged();

private:
    void onSelectionChanged();
    void showFile(const QString &path);
    void updateContentPage();
    MarkdownPreviewView *ensureMarkdownPreview();
    void updateHeader();
    UnsavedAnswer askAboutUnsavedEdits();

    AppState &m_appState;
    QString m_file;
    bool m_showMarkdownPreview = true;
    double m_scrollFraction = 0;
    bool m_canPreview = false;
    bool m_reverting = false;
    std::optional<UnsavedAnswer> m_unsavedAnswer;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_noFile = nullptr;
    QWidget *m_fileView = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_unsupported = nullptr;
    QLabel *m_unsupportedName = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_dirtyDot = nullptr;
    QLabel *m_path = nullptr;
    QWidget *m_switch = nullptr;
    QToolButton *m_renderedButton = nullptr;
    QToolButton *m_rawButton = nullptr;
    QToolButton *m_saveButton = nullptr;
    FilePreviewView *m_preview = nullptr;
    MarkdownPreviewView *m_markdown = nullptr;
};

} // namespace corvane
