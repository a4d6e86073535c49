/*
 * Builds a fixed-size, window-modal dialog with a title row, four plain-text fields in a scroll
 * area, and Cancel and Add buttons. Add is enabled only while DecisionLog::isBlank says the title
 * is not blank. commit() passes entry() to the caller's callback and accepts only when that
 * returns true, so a failed hand-over leaves the sheet open with its texts. Cancel and the close
 * button reject, and the texts stay until clearFields() empties them. Each field resizes itself
 * between three and six lines whenever its block count changes.
 */
#include "Views/DecisionAddSheet.h"

#include <algorithm>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/AppTheme.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

// Reads the shared zoom at call time, so fonts take the zoom in force when the sheet is built.
QFont sizedFont(double points, W weight = W::regular)
{
    return CVDesignTokens::systemFont(points, weight, false, CVDesignTokens::shared().zoom());
}

// Grows with its text from three to six lines; longer text scrolls inside.
void fitLines(QPlainTextEdit *edit)
{
    // Height is set from whole lines of the field's own font plus the frame and document margin on
    // both sides.
    const int lineHeight = edit->fontMetrics().lineSpacing();
    const int frame = 2 * edit->frameWidth() + int(2 * edit->document()->documentMargin());
    // blockCount counts paragraphs, not wrapped lines: one or two paragraphs give 3 lines and nine
    // give 6; past six, the text scrolls inside the field.
    const int lines = std::clamp(edit->document()->blockCount(), 3, 6);
    // With line spacing 16, frame width 1 and document margin 4, the frame term is 2 + 8 = 10, so
    // three lines give 58 px and six give 106 px.
    edit->setFixedHeight(lines * lineHeight + frame);
}

} // namespace

DecisionAddSheet::DecisionAddSheet(const AppTheme &theme, Commit commit, QWidget *parent)
    : QDialog(parent), m_commit(std::move(commit))
{
    setObjectName(QStringLiteral("decisionAddSheet"));
    setAccessibleName(QStringLiteral("New Decision"));
    setWindowTitle(QStringLiteral("New Decision"));
    // Window modality blocks input only to the parent's window, not to the whole application.
    setWindowModality(Qt::WindowModal);
    // The 480 by 420 size goes through px, so the sheet scales with the design tokens.
    setFixedSize(CVDesignTokens::shared().px(kSize.width()), CVDesignTokens::shared().px(kSize.height()));
    const auto px = [](double v) { return CVDesignTokens::shared().px(v); };
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    const QColor tertiary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(px(20), px(16), px(20), px(12));
    auto *heading = new QLabel(QStringLiteral("New Decision"), this);
    heading->setFont(sizedFont(14, W::semibold));
    titleRow->addWidget(heading);
    titleRow->addStretch(1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("decisionSheetCloseButton"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    m_close->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), tertiary));
    m_close->setIconSize(QSize(px(16), px(16)));
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);
    column->addWidget(ThemeStyle::divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("decisionSheetFields"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // An always-on scrollbar keeps the fields the same width whether or not the growing fields
    // overflow the area.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *fields = new QWidget(scroll);
    auto *fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(px(20), px(16), px(20), px(16));
    fieldColumn->setSpacing(px(16));
    // Each call stacks a secondary-coloured caption over a new field; the caption becomes the
    // field's buddy, so its mnemonic focuses the field.
    const auto addField = [&](const QString &label, const QString &placeholder, const QString &name) {
        auto *box = new QVBoxLayout;
        box->setSpacing(px(6));
        auto *caption = new QLabel(label, fields);
        caption->setFont(sizedFont(11, W::semibold));
        QPalette colours = caption->palette();
        colours.setColor(QPalette::WindowText, secondary);
        caption->setPalette(colours);
        box->addWidget(caption);
        QPlainTextEdit *edit = field(fields, label, placeholder, name);
        caption->setBuddy(edit);
        box->addWidget(edit);
        fieldColumn->addLayout(box);
        return edit;
    };
    m_title =
        addField(QStringLiteral("Title"), QStringLiteral("e.g. Use SwiftUI instead of AppKit for new views"),
                 QStringLiteral("decisionTitleField"));
    m_decision = addField(QStringLiteral("Decision"),
                          QStringLiteral("e.g. All new views are written in SwiftUI from now on."),
                          QStringLiteral("decisionDecisionField"));
    m_rationale = addField(
        QStringLiteral("Rationale"),
        QStringLiteral("Faster iteration, better declarative patterns, aligns with Apple's direction."),
        QStringLiteral("decisionRationaleField"));
    m_alternatives = addField(QStringLiteral("Alternatives considered"),
                              QStringLiteral("AppKit (too verbose), Catalyst (poor native feel)"),
                              QStringLiteral("decisionAlternativesField"));
    fieldColumn->addStretch(1);
    scroll->setWidget(fields);
    column->addWidget(scroll, 1);
    column->addWidget(ThemeStyle::divider(this));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(px(20), px(12), px(20), px(12));
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("decisionCancelButton"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    // Without auto-default, Cancel cannot become the default button when it takes focus, so Return
    // outside a field still goes to Add.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_add = new QPushButton(QStringLiteral("Add"), this);
    m_add->setObjectName(QStringLiteral("decisionAddButton"));
    m_add->setAccessibleName(QStringLiteral("Add"));
    m_add->setDefault(true);
    m_add->setToolTip(QStringLiteral("Add (Ctrl+Return)"));
    connect(m_add, &QPushButton::clicked, this, &DecisionAddSheet::commit);
    buttons->addWidget(m_add);
    column->addLayout(buttons);

    // Return makes a line break inside a field, so the fields' own chord adds.
    auto *submit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // The shortcut fires whatever state the Add button is in; commit() checks that the button is
    // enabled.
    connect(submit, &QShortcut::activated, this, &DecisionAddSheet::commit);
    // The button state follows each edit of the title only; the other three fields never affect
    // it.
    connect(m_title, &QPlainTextEdit::textChanged, this,
            [this] { m_add->setEnabled(!DecisionLog::isBlank(m_title->toPlainText())); });
    // Starts disabled because the title starts empty and no textChanged has fired yet.
    m_add->setEnabled(false);
    // std::exchange returns the old previous and stores next in it, so the loop chains title →
    // decision → rationale → alternatives → Cancel → Add in five calls.
    QWidget *previous = m_title;
    for (QWidget *next : {static_cast<QWidget *>(m_decision), static_cast<QWidget *>(m_rationale),
                          static_cast<QWidget *>(m_alternatives), static_cast<QWidget *>(m_cancel),
                          static_cast<QWidget *>(m_add)})
        setTabOrder(std::exchange(previous, next), next);
}

QPlainTextEdit *DecisionAddSheet::field(QWidget *parent, const QString &label, const QString &placeholder,
                                        const QString &name)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(placeholder);
    edit->setFont(sizedFont(12));
    // Tab moves focus instead of typing a tab, which the tab order above relies on.
    edit->setTabChangesFocus(true);
    // Sizes the field once now; the connection below re-sizes it when paragraphs are added or
    // removed, and it is tied to the edit so it ends with the field.
    fitLines(edit);
    connect(edit->document(), &QTextDocument::blockCountChanged, edit, [edit] { fitLines(edit); });
    return edit;
}

void DecisionAddSheet::clearFields()
{
    for (QPlainTextEdit *edit : {m_title, m_decision, m_rationale, m_alternatives})
        edit->clear();
    // Clearing the title emits textChanged, so Add is disabled again before focus returns to the
    // title.
    m_title->setFocus();
}

DecisionLog::Entry DecisionAddSheet::entry() const
{
    // The texts are taken exactly as typed, with no trimming; only the title's blankness is
    // checked, and that happens elsewhere.
    return {m_title->toPlainText(), m_decision->toPlainText(), m_rationale->toPlainText(),
            m_alternatives->toPlainText()};
}

void DecisionAddSheet::commit()
{
    // This guard lets the Ctrl+Return shortcut do nothing while the title is blank.
    if (!m_add->isEnabled())
        return;
    // With no callback, or one that returns false, the sheet stays open and keeps its texts.
    if (m_commit && m_commit(entry()))
        accept();
}

} // namespace corvane
