/*
 * Builds the pieces that the create sheets share: labels, editors, toggle cells, a scope pair, the
 * header and error line, the sheet frame and its bottom action bar. A sheet first calls frame,
 * which sets up the dialog and returns the outer column and the scrolling form. It then adds its
 * sections to frame.sections. It calls actionBar last, which closes off the form and adds the
 * error line and buttons under it. Every close, Cancel and Escape path goes through
 * QDialog::reject, so a sheet that overrides reject decides alone whether it closes.
 */
#include "Views/Toolkit/CreateSheetParts.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane::CreateSheetParts {

// The parent is dereferenced for its palette, so it must not be null; the label takes the
// placeholder colour of the parent's palette at creation time.
QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(CVFont::smallSemibold());
    ThemeStyle::setTextColor(label, parent->palette().color(QPalette::PlaceholderText));
    return label;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(CVFont::caption());
    label->setWordWrap(true);
    ThemeStyle::setTextColor(label, parent->palette().color(QPalette::PlaceholderText));
    return label;
}

// The height is in design points and is scaled by px. Tab moves focus to the next field instead of
// inserting a tab character. A monospaced editor gets a 12-point system font at the current zoom.
QPlainTextEdit *textEditor(const QString &name, const QString &accessibleName, const QString &placeholder,
                           int height, bool monospaced, QWidget *parent)
{
    auto *editor = new QPlainTextEdit(parent);
    editor->setObjectName(name);
    editor->setAccessibleName(accessibleName);
    editor->setPlaceholderText(placeholder);
    editor->setFixedHeight(CVDesignTokens::shared().px(height));
    editor->setTabChangesFocus(true);
    if (monospaced)
        editor->setFont(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular, true,
                                                   CVDesignTokens::shared().zoom()));
    return editor;
}

// The minimum width of 130 points keeps cells of a grid aligned. The cell's icon and background
// follow its checked state.
QPushButton *toggleCell(const QString &name, const QString &text, const QString &symbol, const QColor &mark,
                        QWidget *parent)
{
    auto *cell = new QPushButton(text, parent);
    cell->setObjectName(name);
    cell->setAccessibleName(text);
    cell->setCheckable(true);
    cell->setFlat(true);
    cell->setMinimumWidth(CVDesignTokens::shared().px(130));
    // When on, the cell shows a filled check mark in `mark` over a 12% tint of it. When off, it
    // shows `symbol` in the placeholder colour over a faint grey.
    const auto paintMark = [cell, symbol, mark](bool on) {
        cell->setIcon(on ? SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), mark)
                         : SymbolIcon::icon(symbol, cell->palette().color(QPalette::PlaceholderText)));
        const QColor fill = on ? CVDesignTokens::withOpacity(mark, 0.12) : QColor(128, 128, 128, 16);
        ThemeStyle::setStyleSheet(cell, QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; "
                                                       "border-radius: 6px; background: %1; }")
                                            .arg(fill.name(QColor::HexArgb)));
    };
    // The cell itself is the context object, so the connection ends when the cell is destroyed.
    // The lambda's captured pointer is never used after that.
    QObject::connect(cell, &QPushButton::toggled, cell, paintMark);
    // toggled is not emitted for the initial unchecked state, so the off look is painted here
    // once.
    paintMark(false);
    return cell;
}

// Each button's id in the group is int(scope), which lets a caller turn checkedId back into a
// Scope. A QButtonGroup is exclusive by default, so checking one button unchecks the other. Object
// names join the prefix and the label, for example prefix "skill" with the label of
// Scope::project.
QButtonGroup *scopePicker(const QString &prefix, CustomItem::Scope initial, QWidget *parent, QVBoxLayout *into)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *group = new QButtonGroup(parent);
    for (CustomItem::Scope scope : {CustomItem::Scope::project, CustomItem::Scope::global}) {
        auto *button = new QPushButton(CustomItem::label(scope), parent);
        button->setObjectName(prefix + CustomItem::label(scope) + QStringLiteral("Scope"));
        button->setAccessibleName(CustomItem::label(scope));
        button->setCheckable(true);
        button->setChecked(scope == initial);
        group->addButton(button, int(scope));
        // A stretch factor of 1 on both buttons makes them share the row equally.
        row->addWidget(button, 1);
    }
    into->addLayout(row);
    return group;
}

// The close button is only created here and is returned unconnected; frame wires it to the
// dialog's reject.
QAbstractButton *header(const QString &symbol, const QColor &accent, const QString &title, const QString &closeName,
                        QWidget *parent, QVBoxLayout *into)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    auto *row = new QHBoxLayout;
    row->setContentsMargins(t.px(16), t.px(12), t.px(12), t.px(12));
    auto *icon = new QLabel(parent);
    icon->setPixmap(SymbolIcon::icon(symbol, accent).pixmap(t.px(16), t.px(16)));
    row->addWidget(icon);
    auto *label = new QLabel(title, parent);
    label->setFont(CVDesignTokens::systemFont(15, CVDesignTokens::Weight::semibold, false, t.zoom()));
    row->addWidget(label);
    row->addStretch(1);
    // Auto-raise keeps the button flat until it is hovered.
    auto *close = new QToolButton(parent);
    close->setObjectName(closeName);
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), parent->palette().color(QPalette::PlaceholderText)));
    row->addWidget(close);
    into->addLayout(row);
    into->addWidget(ThemeStyle::divider(parent));
    return close;
}

// The line starts hidden and is shown only when a creation fails. Its text can be selected, so an
// error message can be copied.
QLabel *errorLine(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(CVFont::small());
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ThemeStyle::setTextColor(label, QColor(255, 59, 48));
    label->hide();
    return label;
}

Frame frame(QDialog *sheet, const QString &prefix, const QString &symbol, const QColor &accent,
            const QString &title)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    sheet->setObjectName(prefix + QStringLiteral("Sheet"));
    sheet->setAccessibleName(title);
    sheet->setWindowTitle(title);
    // Window modality blocks input to the parent window chain only, not the whole application.
    sheet->setWindowModality(Qt::WindowModal);
    // The sheet's size is fixed at 500 by 620 design points, scaled by px, so long content scrolls
    // inside the form instead of growing the sheet.
    sheet->setFixedSize(t.px(500), t.px(620));
    Frame frame;
    frame.column = new QVBoxLayout(sheet);
    // The outer column has no margins or spacing, so the header, dividers and action bar reach the
    // sheet's edges; the padding lives in the sections layout.
    frame.column->setContentsMargins(0, 0, 0, 0);
    frame.column->setSpacing(0);
    QAbstractButton *close = header(symbol, accent, title, prefix + QStringLiteral("CloseButton"), sheet, frame.column);
    QObject::connect(close, &QAbstractButton::clicked, sheet, &QDialog::reject);
    auto *scroll = new QScrollArea(sheet);
    scroll->setObjectName(prefix + QStringLiteral("Form"));
    // widgetResizable lets the form take the scroll area's width, so wrapped captions fit without
    // a horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    frame.form = new QWidget(scroll);
    frame.sections = new QVBoxLayout(frame.form);
    frame.sections->setContentsMargins(t.px(20), t.px(16), t.px(20), t.px(16));
    frame.sections->setSpacing(t.px(6));
    scroll->setWidget(frame.form);
    frame.column->addWidget(scroll, 1);
    return frame;
}

// This must run after all sections are added. The stretch it appends pushes them to the top of the
// form, and the error line and button row go below the scroll area in the outer column.
Actions actionBar(QDialog *sheet, const Frame &frame, const QString &prefix, const QString &createText)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    frame.sections->addStretch(1);
    frame.column->addWidget(ThemeStyle::divider(sheet));
    Actions actions;
    actions.error = errorLine(prefix + QStringLiteral("Error"), sheet);
    actions.error->setContentsMargins(t.px(16), t.px(8), t.px(16), 0);
    frame.column->addWidget(actions.error);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(t.px(16), t.px(12), t.px(16), t.px(12));
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    cancel->setObjectName(prefix + QStringLiteral("CancelButton"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    // Cancel never becomes the default on focus, so Enter keeps going to the create button.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    row->addWidget(cancel);
    actions.create = new QPushButton(createText, sheet);
    actions.create->setObjectName(prefix + QStringLiteral("Button"));
    actions.create->setAccessibleName(createText);
    // As the default button, create is triggered by Enter from single-line fields while it is
    // enabled.
    actions.create->setDefault(true);
    row->addWidget(actions.create);
    frame.column->addLayout(row);
    return actions;
}

} // namespace corvane::CreateSheetParts
