/*
 * Shows the open repository's decision log: a header with a count badge, reveal and Add buttons,
 * then a notice line, then a body stack that switches between an empty-state panel and a
 * CodeEditorView on the model's file. DecisionLogModel holds the file, the content and the notice.
 * This view rebuilds the editor when the model's file changes or loads, pushes content changes
 * into the editor and sends editor edits back through edit(). refresh() brings every control in
 * line with the model. The add sheet is made once on demand and commits through the model.
 */
#include "Views/DecisionLogView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/FileManager.h"
#include "ViewModels/AppState.h"
#include "ViewModels/DecisionLogModel.h"
#include "Views/CockpitAgentCard.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/DecisionAddSheet.h"
#include "Views/Files/CodeEditorView.h"

namespace corvane {

namespace {

using W = CVDesignTokens::Weight;

QFont sizedFont(double points, W weight = W::regular)
{
    return CVDesignTokens::systemFont(points, weight, false, CVDesignTokens::shared().zoom());
}

int px(double value)
{
    return CVDesignTokens::shared().px(value);
}

// The filled variant puts white ink on the accent, and the other puts accent ink on a 12% accent
// fill; font 12 vs 11, icon 11 vs 10 and padding 8×14 vs 4×8 px follow the same switch.
QPushButton *addButton(const QString &text, const QString &name, bool filled, const QColor &accent,
                       QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(sizedFont(filled ? 12 : 11, W::medium));
    const QColor ink = filled ? QColor(Qt::white) : accent;
    button->setIcon(SymbolIcon::icon(QStringLiteral("plus"), ink));
    button->setIconSize(QSize(px(filled ? 11 : 10), px(filled ? 11 : 10)));
    const QColor fill = filled ? accent : CVDesignTokens::withOpacity(accent, 0.12);
    // Colours use HexArgb so the alpha of the translucent fill and of the 40% disabled text
    // survives in the style sheet.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px;"
                       " padding: %3px %4px; } QPushButton:disabled { color: %5; }")
            .arg(ink.name(), fill.name(QColor::HexArgb), QString::number(px(filled ? 8 : 4)),
                 QString::number(px(filled ? 14 : 8)),
                 CVDesignTokens::withOpacity(ink, 0.4).name(QColor::HexArgb)));
    return button;
}

} // namespace

DecisionLogView::DecisionLogView(AppState &appState, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_model(new DecisionLogModel(this))
{
    setObjectName(QStringLiteral("decisionLogView"));
    setAccessibleName(QStringLiteral("Decision Log"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // headerBar() and emptyState() set m_count, m_reveal, m_add and m_addFirst, which refresh()
    // dereferences, so both run before the model is loaded below.
    column->addWidget(headerBar());
    column->addWidget(ThemeStyle::divider(this));
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("decisionLogNotice"));
    m_notice->setWordWrap(true);
    m_notice->setFont(sizedFont(11));
    m_notice->setContentsMargins(px(12), px(6), px(12), px(6));
    m_notice->setStyleSheet(QStringLiteral("color: #ff9500;"));
    column->addWidget(m_notice);
    // The body starts with only the empty state; an editor is added once the model has a file.
    m_body = new QStackedLayout;
    m_empty = emptyState();
    m_body->addWidget(m_empty);
    column->addLayout(m_body, 1);

    // Both a new file and a finished load lead to rebuildEditor, which replaces or creates the
    // editor as needed.
    connect(m_model, &DecisionLogModel::fileURLChanged, this, &DecisionLogView::rebuildEditor);
    connect(m_model, &DecisionLogModel::loaded, this, &DecisionLogView::rebuildEditor);
    // Content changes are pushed into any open editor before refresh updates the count and the
    // other controls.
    connect(m_model, &DecisionLogModel::contentChanged, this, [this] {
        if (m_editor)
            m_editor->setContent(m_model->content());
        refresh();
    });
    connect(m_model, &DecisionLogModel::noticeChanged, this, &DecisionLogView::refresh);
    // Each repository change reloads the model for the new path.
    connect(&appState, &AppState::currentRepoPathChanged, this,
            [this] { m_model->load(m_appState.currentRepoPath()); });
    m_model->load(appState.currentRepoPath());
}

// The model, a child, writes a save still waiting as it goes.
DecisionLogView::~DecisionLogView() = default;

CodeEditorView *DecisionLogView::editor() const
{
    return m_editor;
}

DecisionAddSheet *DecisionLogView::addSheet() const
{
    return m_sheet;
}

QWidget *DecisionLogView::headerBar()
{
    const AppTheme &theme = m_appState.currentTheme();
    const QColor accent = theme.accentColor.color();
    const QColor secondary = CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("decisionLogHeader"));
    ThemeStyle::setThemedBarBackground(bar, theme);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(px(12), px(8), px(12), px(8));
    row->setSpacing(px(8));
    row->addWidget(CockpitAgentCard::symbolLabel(QStringLiteral("doc.richtext"), accent, 12, bar));
    row->addWidget(CockpitAgentCard::textLabel(
        QStringLiteral("Decision Log"), sizedFont(13, W::medium),
        CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark), bar));
    m_count = CockpitAgentCard::textLabel(QString(), sizedFont(10, W::medium), secondary, bar);
    m_count->setObjectName(QStringLiteral("decisionCountBadge"));
    m_count->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; padding: %3px %4px;")
                               .arg(theme.badgeBackground().name(QColor::HexArgb), QString::number(px(8)),
                                    QString::number(px(2)), QString::number(px(6))));
    row->addWidget(m_count);
    row->addStretch(1);
    m_reveal = new QToolButton(bar);
    m_reveal->setObjectName(QStringLiteral("decisionLogRevealButton"));
    m_reveal->setAccessibleName(QStringLiteral("Show in File Manager"));
    m_reveal->setToolTip(QStringLiteral("Show in File Manager"));
    m_reveal->setAutoRaise(true);
    m_reveal->setIcon(SymbolIcon::icon(QStringLiteral("folder"), secondary));
    m_reveal->setIconSize(QSize(px(11), px(11)));
    // Does nothing while the model has no file.
    connect(m_reveal, &QToolButton::clicked, this, [this] {
        if (const auto file = m_model->fileURL())
            FileManager::showItem(*file);
    });
    row->addWidget(m_reveal);
    m_add =
        addButton(QStringLiteral("Add Decision"), QStringLiteral("addDecisionButton"), false, accent, bar);
    connect(m_add, &QPushButton::clicked, this, &DecisionLogView::showAddSheet);
    row->addWidget(m_add);
    return bar;
}

QWidget *DecisionLogView::emptyState()
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("decisionLogEmptyState"));
    auto *column = new QVBoxLayout(box);
    column->setSpacing(px(16));
    column->addStretch(1);
    column->addWidget(
        CockpitAgentCard::symbolLabel(QStringLiteral("doc.richtext"), theme.mutedIcon(), 36, box), 0,
        Qt::AlignHCenter);
    column->addWidget(CockpitAgentCard::textLabel(
                          QStringLiteral("No decision log yet"), sizedFont(14, W::medium),
                          CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark), box),
                      0, Qt::AlignHCenter);
    auto *hint = CockpitAgentCard::textLabel(
        QStringLiteral(
            "Track architectural choices and their rationale.\nDecisions are never deleted \u2014 mark them "
            "as Superseded instead."),
        sizedFont(12), CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark), box);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    // A fixed size: a wrapped label centred by the layout is otherwise given too little height.
    hint->setFixedWidth(px(320));
    // The height is what the label needs to wrap its text at the fixed 320 px width.
    hint->setFixedHeight(hint->heightForWidth(hint->width()));
    column->addWidget(hint, 0, Qt::AlignHCenter);
    m_addFirst = addButton(QStringLiteral("Add First Decision"), QStringLiteral("addFirstDecisionButton"),
                           true, theme.accentColor.color(), box);
    connect(m_addFirst, &QPushButton::clicked, this, &DecisionLogView::showAddSheet);
    column->addWidget(m_addFirst, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

void DecisionLogView::rebuildEditor()
{
    const std::optional<QString> file = m_model->fileURL();
    // The current editor is dropped when the model has no file or names a different one.
    if (m_editor && (!file || m_editor->fileURL() != *file)) {
        m_body->removeWidget(m_editor);
        m_editor->deleteLater();
    }
    // A new editor is made only when there is a file and no editor; it starts with the model's
    // content and the scroll fraction kept from any earlier editor.
    if (file && !m_editor) {
        m_editor = new CodeEditorView(*file, m_appState.currentTheme(), 1.0, this);
        m_editor->setContent(m_model->content());
        m_editor->setScrollFraction(m_scrollFraction);
        // The fraction is stored on every scroll so that the next editor, for the next log, opens
        // at the same place.
        connect(m_editor, &CodeEditorView::scrollFractionChanged, this,
                [this](double f) { m_scrollFraction = f; });
        // Edits typed in the editor go to the model, which handles saving.
        connect(m_editor, &CodeEditorView::contentEdited, m_model, &DecisionLogModel::edit);
        m_body->addWidget(m_editor);
    }
    refresh();
}

void DecisionLogView::refresh()
{
    const bool hasRepo = !m_appState.currentRepoPath().isEmpty();
    const bool open = m_model->fileURL().has_value();
    const bool readOnly = m_model->isReadOnly();
    const int count = m_model->decisionCount();
    m_count->setText(QString::number(count));
    // The badge hides when there are no decisions.
    m_count->setVisible(count >= 1);
    m_reveal->setVisible(open);
    // Adding needs an open repository and a writable log, while the empty-state button below shows
    // whenever a repository is open.
    m_add->setEnabled(hasRepo && !readOnly);
    m_addFirst->setVisible(hasRepo);
    m_notice->setText(m_model->notice());
    // The notice line takes no space while the model's notice is empty.
    m_notice->setVisible(!m_model->notice().isEmpty());
    if (m_editor)
        m_editor->setReadOnly(readOnly);
    // The editor is shown only when the model has a file and an editor exists; otherwise the empty
    // state is shown.
    m_body->setCurrentWidget(open && m_editor ? static_cast<QWidget *>(m_editor) : m_empty);
}

void DecisionLogView::showAddSheet()
{
    // The sheet is made once and reused, and its callback returns the model's commitDecision
    // result, so the sheet closes only when that succeeds.
    if (!m_sheet) {
        m_sheet = new DecisionAddSheet(
            m_appState.currentTheme(),
            [this](const DecisionLog::Entry &entry) { return m_model->commitDecision(entry); }, this);
    }
    m_sheet->clearFields();
    // open() shows the sheet window-modal and returns at once; the sheet reports its result
    // through its own accept or reject.
    m_sheet->open();
}

} // namespace corvane
