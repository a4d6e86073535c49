#pragma once

#include <functional>

#include <QDialog>

#include "Models/AppTheme.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace corvane {

class ElidedLabel;

// The sheet that makes a new project folder with an empty Git repository and
// hands the folder to its presenter (created); Cancel rejects the dialog.
class NewProjectSheet : public QDialog
{
    Q_OBJECT
public:
    NewProjectSheet(const AppTheme &theme, QWidget *parent = nullptr);

    QString projectName() const;
    void setProjectName(const QString &name);
    QString parentDirectory() const { return m_parentDirectory; }
    void setParentDirectory(const QString &folder);
    QString errorMessage() const { return m_errorMessage; }
    bool isCreating() const { return m_isCreating; }
    bool canCreate() const;
    // The folder dialog; tests replace it. Returns the chosen folder or "" when cancelled.
    void setFolderPicker(std::function<QString(QWidget *)> picker) { m_folderPicker = std::move(picker); }

    QLineEdit *nameField() const { return m_name; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *chooseButton() const { return m_choose; }
    QWidget *previewRow() const { return m_previewRow; }
    QString previewText() const;
    QLabel *errorLabel() const { return m_error; }

    void create();
    void pickParentDirectory();

Q_SIGNALS:
    void created(const QString &folder);

private:
    void refresh();

    QString m_parentDirectory;
    QString m_errorMessage;
    bool m_isCreating = false;
    std::function<QString(QWidget *)> m_folderPicker;

    QLineEdit *m_name = nullptr;
    ElidedLabel *m_location = nullptr;
    QPushButton *m_choose = nullptr;
    QWidget *m_previewRow = nullptr;
    ElidedLabel *m_preview = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_create = nullptr;
};

} // namespace corvane
