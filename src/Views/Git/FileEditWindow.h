#pragma once

#include <optional>

#include <QByteArray>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Views/Files/CodeEditorView.h"

class QLabel;
class QMessageBox;
class QPushButton;

namespace corvane {

class AppState;

// The file the editor window was last asked to show, kept for the life of the process.
class FileEditWindowStore : public QObject
{
    Q_OBJECT
public:
    static FileEditWindowStore &shared();
    std::optional<QString> filePath() const { return m_filePath; }
    void show(const QString &filePath);

Q_SIGNALS:
    void filePathChanged();

private:
    FileEditWindowStore() = default;
    std::optional<QString> m_filePath;
};

// The editor of one file: loads it as UTF-8 once, marks unsaved edits, and saves atomically,
// through a link and keeping the mode, after checking nobody changed the file since it was read.
class FileEditor : public QWidget
{
    Q_OBJECT
public:
    enum class SaveResult
    {
        saved,
        cancelled,
        failed
    };

    FileEditor(const QString &filePath, const AppTheme &theme, QWidget *parent = nullptr);

    QString filePath() const { return m_filePath; }
    bool isLoaded() const { return m_loaded; }
    bool hasLoadError() const { return m_loadError; }
    bool isDirty() const;
    QPlainTextEdit *editor() const { return m_editor; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *editedLabel() const { return m_edited; }
    SaveResult save();
    // With unsaved edits: asks Save, Discard or Cancel. True when the editor may go.
    bool confirmClose();
    void setTheme(const AppTheme &theme);
    const AppTheme &theme() const { return m_theme; }

Q_SIGNALS:
    // A question is up (tests answer it).
    void questionShown(QMessageBox *box);
    // The file has been read (or found not to be text).
    void loadFinished();

private:
    void load();
    void refresh();
    int ask(QMessageBox &box);

    QString m_filePath;
    AppTheme m_theme;
    QByteArray m_savedBytes; // the file as last read or written
    QString m_savedText;
    bool m_loaded = false;
    bool m_loadError = false;
    CodeEditorView *m_editor = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_edited = nullptr;
    QLabel *m_icon = nullptr;
};

// The "file-editor" window.
class FileEditWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{900, 700};
    // Stores the file, then shows the one window and raises it.
    static FileEditWindow *open(AppState &appState, const QString &filePath);
    static FileEditWindow *instance();

    explicit FileEditWindow(AppState &appState, QWidget *parent = nullptr);
    FileEditor *editor() const { return m_editor; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showFile();

    AppState &m_appState;
    QPointer<FileEditor> m_editor;
    QWidget *m_placeholder = nullptr;
};

} // namespace corvane
