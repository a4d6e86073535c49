#pragma once

#include <memory>

#include <QDialog>

#include "Models/AppTheme.h"

class QLineEdit;
class QPushButton;

namespace corvane {

class AnimationLoaderView;
class GitViewModel;

// A lightweight tag on one given ref (a branch or a commit), made by running git directly,
// optionally pushed to origin at once. Success closes the sheet and reloads the tags; a failure
// keeps it open with the typed name.
class CreateTagSheet : public QDialog
{
    Q_OBJECT
public:
    CreateTagSheet(std::shared_ptr<GitViewModel> gitVM, const QString &targetRef, const AppTheme &theme,
                   QWidget *parent = nullptr);

    QString targetRef() const { return m_targetRef; }
    bool isWorking() const { return m_working; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *saveAndPushButton() const { return m_saveAndPush; }
    AnimationLoaderView *loader() const { return m_loader; }

    void create(bool push);

Q_SIGNALS:
    // A save ended (after its toast), successful or not.
    void saveFinished(bool success);

private:
    void setWorking(bool working);
    void updateButtons();

    std::shared_ptr<GitViewModel> m_gitVM;
    QString m_targetRef;
    bool m_working = false;
    QLineEdit *m_name = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_saveAndPush = nullptr;
    AnimationLoaderView *m_loader = nullptr;
};

} // namespace corvane
