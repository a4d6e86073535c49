#include "Views/Toolkit/CreateSheetParts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane::CreateSheetParts {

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

QPushButton *toggleCell(const QString &name, const QString &text, const QString &symbol, const QColor &mark,
                        QWidget *parent)
{
    auto *cell = new QPushButton(text, parent);
    cell->setObjectName(name);
    cell->setAccessibleName(text);
    cell->setCheckable(true);
    cell->setFlat(true);
    cell->setMinimumWidth(CVDesignTokens::shared().px(130));
    const auto paintMark = [cell, symbol, mark](bool on) {
        cell->setIcon(on ? SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), mark)
                         : SymbolIcon::icon(symbol, cell->palette().color(QPalette::PlaceholderText)));
        const QColor fill = on ? CVDesignTokens::withOpacity(mark, 0.12) : QColor(128, 128, 128, 16);
        ThemeStyle::setStyleSheet(cell, QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; "
                                                       "border-radius: 6px; background: %1; }")
                                            .arg(fill.name(QColor::HexArgb)));
    };
    QObject::connect(cell, &QPushButton::toggled, cell, paintMark);
    paintMark(false);
    return cell;
}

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
        row->addWidget(button, 1);
    }
    into->addLayout(row);
    return group;
}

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

} // namespace corvane::CreateSheetParts
