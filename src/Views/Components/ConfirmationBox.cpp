/*
 * Builds and opens a window-modal warning box with a destructive confirm button and a Cancel
 * button, then reports the answer through a callback. Object names come from `name` with its first
 * letter capitalised, and the box deletes itself once it finishes.
 */
#include "Views/Components/ConfirmationBox.h"

#include <QMessageBox>
#include <QPushButton>

namespace corvane::ConfirmationBox {

QMessageBox *open(QWidget *parent, const QString &name, const QString &title, const QString &text,
                  const QString &confirmTitle, std::function<void(bool)> onAnswer)
{
    // For example, "delete" becomes "Delete", giving "confirmDeleteButton" and
    // "cancelDeleteButton".
    const QString capitalised = name.at(0).toUpper() + name.mid(1);
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    box->setObjectName(name + QStringLiteral("Confirmation"));
    box->setAccessibleName(title);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *confirmButton = box->addButton(confirmTitle, QMessageBox::DestructiveRole);
    confirmButton->setObjectName(QStringLiteral("confirm%1Button").arg(capitalised));
    confirmButton->setAccessibleName(confirmButton->text());
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancel%1Button").arg(capitalised));
    cancel->setAccessibleName(cancel->text());
    // Making Cancel both the default and the Escape button means Return, Escape or closing the box
    // all count as not confirmed.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // finished fires once for every way the box closes; only a click on the confirm button yields
    // true.
    QObject::connect(box, &QMessageBox::finished, box, [box, confirmButton, onAnswer = std::move(onAnswer)] {
        const bool confirmed = box->clickedButton() == confirmButton;
        // deleteLater defers the deletion, so the box is still alive while onAnswer runs.
        box->deleteLater();
        if (onAnswer)
            onAnswer(confirmed);
    });
    // open() returns at once; the answer arrives later through finished.
    box->open();
    return box;
}

} // namespace corvane::ConfirmationBox
