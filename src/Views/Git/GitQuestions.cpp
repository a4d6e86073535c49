/*
 * Turns three view-model alert flags into window-modal questions over the screen, asked one at a
 * time. Each flag change calls present, which builds the question for the first raised flag and
 * sends the clicked button to the matching view-model action. When a box finishes, present runs
 * again, so a flag raised in the meantime is asked next. m_question holds the open box and stops a
 * second one from opening.
 */
#include "Views/Git/GitQuestions.h"

#include <QMessageBox>
#include <QPushButton>

#include "ViewModels/GitViewModel.h"
#include "Views/Components/LiteralText.h"

namespace corvane {

// The screen is the parent, so this object is destroyed with it; the shared pointer keeps the view
// model alive as long as it is.
GitQuestions::GitQuestions(std::shared_ptr<GitViewModel> gitVM, QWidget *screen)
    : QObject(screen), m_gitVM(std::move(gitVM)), m_screen(screen)
{
    GitViewModel *vm = m_gitVM.get();
    // All three signals call present, which checks the flags itself. A signal for a flag turning
    // false therefore raises nothing new.
    connect(vm, &GitViewModel::showStashSwitchAlertChanged, this, &GitQuestions::present);
    connect(vm, &GitViewModel::showPopStashAlertChanged, this, &GitQuestions::present);
    connect(vm, &GitViewModel::showHardResetAlertChanged, this, &GitQuestions::present);
}

void GitQuestions::present()
{
    GitViewModel *vm = m_gitVM.get();
    // Only one question is open at a time. Flags raised while it is open are picked up by the
    // present call made after it finishes.
    if (m_question)
        return;
    const auto ask = [this](const QString &name, const QString &title, const QString &text) {
        auto *box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, m_screen);
        box->setObjectName(name);
        box->setAccessibleName(title);
        box->setWindowModality(Qt::WindowModal);
        return box;
    };
    const auto button = [](QMessageBox *box, const QString &text, QMessageBox::ButtonRole role, const QString &name) {
        QPushButton *added = box->addButton(text, role);
        added->setObjectName(name);
        added->setAccessibleName(text);
        return added;
    };
    // The answer is read from the clicked button. m_question is cleared before present runs again,
    // so the next question can open. The box is deleted later because it is the sender of the
    // signal being handled.
    const auto finish = [this](QMessageBox *box, std::function<void(QAbstractButton *)> answer) {
        connect(box, &QMessageBox::finished, this, [this, box, answer = std::move(answer)] {
            answer(box->clickedButton());
            m_question.clear();
            box->deleteLater();
            present();
        });
        m_question = box;
        // open() does not block, so present returns while the question is still showing.
        box->open();
    };

    // The order of these checks sets the priority: stash-and-switch first, then restore stash,
    // then hard reset.
    if (vm->showStashSwitchAlert()) {
        QMessageBox *box = ask(QStringLiteral("stashSwitchQuestion"), QStringLiteral("Uncommitted Changes"),
                               QStringLiteral("You have uncommitted changes. Stash them before checking out \"%1\"?")
                                   .arg(vm->pendingSwitchTarget().value_or(QString())));
        QPushButton *stash = button(box, literalText(QStringLiteral("Stash & Checkout")), QMessageBox::AcceptRole,
                                    QStringLiteral("stashAndCheckout"));
        button(box, QStringLiteral("Cancel"), QMessageBox::RejectRole, QStringLiteral("cancelSwitch"));
        // The flag is cleared once its question is built, so the same alert is not asked again
        // after this box closes.
        vm->setShowStashSwitchAlert(false);
        // Any answer other than Stash & Checkout, including closing the box, cancels the pending
        // switch.
        finish(box, [this, stash](QAbstractButton *clicked) {
            if (clicked == stash)
                m_gitVM->stashAndSwitch();
            else
                m_gitVM->cancelSwitch();
        });
    } else if (vm->showPopStashAlert()) {
        QMessageBox *box = ask(QStringLiteral("popStashQuestion"), QStringLiteral("Restore Changes?"),
                               QStringLiteral("You previously stashed changes on this branch. Restore them now?"));
        QPushButton *restore =
            button(box, QStringLiteral("Restore"), QMessageBox::AcceptRole, QStringLiteral("restoreStash"));
        QPushButton *discard = button(box, QStringLiteral("Discard"), QMessageBox::DestructiveRole,
                                      QStringLiteral("discardStashRecord"));
        button(box, QStringLiteral("Later"), QMessageBox::RejectRole, QStringLiteral("restoreLater"));
        vm->setShowPopStashAlert(false);
        // Later, or closing the box, makes no call and leaves the stash record as it is.
        finish(box, [this, restore, discard](QAbstractButton *clicked) {
            if (clicked == restore)
                m_gitVM->popBranchStash();
            else if (clicked == discard)
                m_gitVM->dismissPopStash();
        });
    } else if (vm->showHardResetAlert()) {
        QMessageBox *box =
            ask(QStringLiteral("hardResetQuestion"), QStringLiteral("Hard Reset?"),
                QStringLiteral("Reset %1 to %2 and discard all uncommitted changes? This cannot be undone.")
                    .arg(vm->currentBranch(), GitViewModel::shortHash(vm->pendingHardResetCommit().value_or(QString()))));
        box->setIcon(QMessageBox::Warning);
        QPushButton *reset =
            button(box, QStringLiteral("Reset"), QMessageBox::DestructiveRole, QStringLiteral("confirmHardReset"));
        QPushButton *cancel =
            button(box, QStringLiteral("Cancel"), QMessageBox::RejectRole, QStringLiteral("cancelHardReset"));
        // Cancel is both the default and the escape button, so neither Enter nor Escape resets.
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        // Any answer other than Reset, including closing the box, cancels the pending hard reset.
        finish(box, [this, reset](QAbstractButton *clicked) {
            if (clicked == reset)
                m_gitVM->confirmHardReset();
            else
                m_gitVM->cancelHardReset();
        });
    }
}

} // namespace corvane
