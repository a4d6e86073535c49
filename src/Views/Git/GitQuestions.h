#pragma once

#include <memory>

#include <QObject>
#include <QMessageBox>
#include <QPointer>

class QWidget;

namespace corvane {

class GitViewModel;

// Presents the questions the view model raises by its flags, one at a time, window-modal over
// the screen: stash before a checkout, restore an automatic stash after one, and confirm a hard
// reset. Each answer goes back to the view model.
class GitQuestions : public QObject
{
    Q_OBJECT
public:
    GitQuestions(std::shared_ptr<GitViewModel> gitVM, QWidget *screen);

    // The question on screen, if any.
    QMessageBox *current() const { return m_question; }
    // Shows the next raised question unless one is open.
    void present();

private:
    std::shared_ptr<GitViewModel> m_gitVM;
    QWidget *m_screen;
    QPointer<QMessageBox> m_question;
};

} // namespace corvane
