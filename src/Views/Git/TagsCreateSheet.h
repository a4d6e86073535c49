#pragma once

#include <memory>
#include <optional>

#include <QDialog>

#include "Models/AppTheme.h"

class QLineEdit;
class QPushButton;

namespace corvane {

class GitViewModel;

// The tag screen's sheet: a name, an optional message (an annotated tag) and an optional commit
// or branch; creates through the view model and, for "Create & Push", pushes once the creation
// has succeeded. It closes at once; the outcome is the view model's toasts.
class TagsCreateSheet : public QDialog
{
    Q_OBJECT
public:
    TagsCreateSheet(std::shared_ptr<GitViewModel> gitVM, const AppTheme &theme, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *messageField() const { return m_message; }
    QLineEdit *targetField() const { return m_target; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *createAndPushButton() const { return m_createAndPush; }

    void create(bool push);

private:
    void updateButtons();

    std::shared_ptr<GitViewModel> m_gitVM;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_message = nullptr;
    QLineEdit *m_target = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_create = nullptr;
    QPushButton *m_createAndPush = nullptr;
};

} // namespace corvane
