#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include "Models/CustomItem.h"

class QAbstractButton;
class QDialog;
class QButtonGroup;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace corvane {

// Pieces the two create sheets share.
namespace CreateSheetParts {

QLabel *sectionLabel(const QString &text, QWidget *parent);
QLabel *caption(const QString &text, QWidget *parent);
QPlainTextEdit *textEditor(const QString &name, const QString &accessibleName, const QString &placeholder,
                           int height, bool monospaced, QWidget *parent);
// A checkable cell of a tools or skills grid, showing a check mark in `mark` when on.
QPushButton *toggleCell(const QString &name, const QString &text, const QString &symbol, const QColor &mark,
                        QWidget *parent);
// "Project" and "Global" as one exclusive pair; the group's ids are the scopes.
QButtonGroup *scopePicker(const QString &prefix, CustomItem::Scope initial, QWidget *parent, QVBoxLayout *into);
// The header row: symbol, title and a close button that is returned.
QAbstractButton *header(const QString &symbol, const QColor &accent, const QString &title, const QString &closeName,
                        QWidget *parent, QVBoxLayout *into);
// The red line under a form that says why a creation failed.
QLabel *errorLine(const QString &name, QWidget *parent);

// A sheet's frame: the header (its close button rejects the sheet) over a scrolling form.
struct Frame
{
    QVBoxLayout *column = nullptr;
    QWidget *form = nullptr;
    QVBoxLayout *sections = nullptr;
};
Frame frame(QDialog *sheet, const QString &prefix, const QString &symbol, const QColor &accent,
            const QString &title);
// Under the form: the error line and "Cancel" (rejects) beside the default button createText.
struct Actions
{
    QLabel *error = nullptr;
    QPushButton *create = nullptr;
};
Actions actionBar(QDialog *sheet, const Frame &frame, const QString &prefix, const QString &createText);

} // namespace CreateSheetParts
} // namespace corvane
