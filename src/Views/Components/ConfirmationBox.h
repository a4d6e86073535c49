#pragma once

#include <functional>

#include <QString>

class QMessageBox;
class QWidget;

namespace corvane::ConfirmationBox {

// Opens a window-modal warning box named "<name>Confirmation" with the buttons
// "confirm<Name>Button" (confirmTitle, destructive) and "cancel<Name>Button" (the default and
// Escape). onAnswer learns whether the confirming button was clicked; the box then deletes
// itself.
QMessageBox *open(QWidget *parent, const QString &name, const QString &title, const QString &text,
                  const QString &confirmTitle, std::function<void(bool)> onAnswer);

} // namespace corvane::ConfirmationBox
