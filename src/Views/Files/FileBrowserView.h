#pragma once

#include <optional>

#include <QStringList>
#include <QWidget>

#include "Views/Files/FileTreeModel.h"

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

namespace corvane {

class AppState;
class FileEditorPanel;

// The files section: the repository's files as a tree with a filter on the left, the selected
// file's editor on the right; without a repository, an offer to open one.
class FileBrowserView : public QWidget
{
    Q_OBJECT
public:
    explicit FileBrowserView(AppState &appState, QWidget *parent = nullptr);

    FileTreeModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    FileEditorPanel *editorPanel() const { return m_editor; }
    QString countText() const;
    // The delete question's text for a file.
    static QString deleteQuestion(const QString &path);
    // Moves the file to the Trash (asking first unless told the answer); an error toast when
    // that fails.
    void deleteFile(const QString &path);

    // Tests: the answers of the dialogs, instead of asking.
    void setDeleteAnswer(std::optional<bool> answer) { m_deleteAnswer = answer; }
    void setFolderPickerAnswer(std::optional<QString> folder) { m_pickerAnswer = std::move(folder); }
    void openFolderPicker();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reloadTree();
    void showTree(FileTree tree, const QString &root);
    void applyFilter();
    void updateLayout();
    void showContextMenu(const QPoint &position);

    AppState &m_appState;
    FileTreeModel *m_model = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_noRepo = nullptr;
    QWidget *m_browser = nullptr;
    QLineEdit *m_filter = nullptr;
    QToolButton *m_clearFilter = nullptr;
    QLabel *m_repoName = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_hiddenButton = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QWidget *m_emptyFiles = nullptr;
    QListView *m_list = nullptr;
    FileEditorPanel *m_editor = nullptr;
    qsizetype m_lastFileCount = -1;
    quint64 m_treeGeneration = 0;
    std::optional<bool> m_hiddenIconShown;
    static constexpr qsizetype kTreeOnWorkerFiles = 5000;
    std::optional<bool> m_deleteAnswer;
    std::optional<QString> m_pickerAnswer;
    QWidget *m_saveWindow = nullptr;
    QStringList m_matches; // the files the filter lets through, all without one
};

} // namespace corvane
