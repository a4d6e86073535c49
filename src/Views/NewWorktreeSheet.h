#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

// Makes a worktree of a repository on a new branch; its errors show in the sheet.
class NewWorktreeSheet : public QDialog
{
    Q_OBJECT
public:
    NewWorktreeSheet(const QString &mainRoot, QWidget *parent);

    // Where a worktree of the branch goes by default: beside the repository.
    static QString defaultFolder(const QString &mainRoot, const QString &branch);
    // The folder typed in the sheet as an absolute path: a leading "~/" is the home folder, a
    // relative folder lies in the main root.
    static QString absoluteFolder(const QString &mainRoot, const QString &text);

Q_SIGNALS:
    void created(const QString &folder);

private:
    void create();

    QString m_mainRoot;
    QLineEdit *m_branch = nullptr;
    QLineEdit *m_folder = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_create = nullptr;
    bool m_folderEdited = false;
};

} // namespace corvane
