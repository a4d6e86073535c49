#include "Views/AgentPaneView.h"

#include <cmath>

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/AppTheme.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "Views/ClaudeTerminalView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/ShiftEnterTerminalView.h"
#include "Views/TerminalChrome.h"
#include "Views/TerminalRepoSelectView.h"
#include "Views/TerminalSession.h"

namespace corvane {

namespace {

constexpr int kCardRadius = 10;
constexpr int kTerminalPadding = 8;

QString paneIdText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

AgentPaneView::AgentPaneView(AppState &appState, ClaudeTerminalSplitViewModel &model, const QUuid &paneId,
                             const Dialogs &dialogs, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_model(model), m_paneId(paneId), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("agentPane"));
    setAccessibleName(tr("Agent pane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTabStrip();
    layout->addWidget(m_tabStrip);

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("agentPaneCard"));
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(1, 1, 1, 1);
    card->setSpacing(0);
    buildHeader();
    card->addWidget(m_header);
    m_content = new QStackedLayout;
    card->addLayout(m_content, 1);
    layout->addWidget(m_card, 1);

    TerminalRepoSelectView::Actions actions;
    actions.onPick = [this](const QString &path) { m_model.start(m_paneId, path); };
    actions.onOpen = [this] { chooseRepo(); };
    actions.onSkip = [this] { m_model.start(m_paneId, std::nullopt); };
    actions.onFocus = [this] { m_model.focus(m_paneId); };
    m_chooser = new TerminalRepoSelectView(appState.currentTheme(), std::move(actions), m_card);
    m_content->addWidget(m_chooser);

    // A click anywhere in the card makes the pane active; the click still reaches its target.
    auto *press = new TerminalChrome::PressWatcher(
        [this] {
            m_model.focus(m_paneId);
            if (m_nameField->hasFocus())
                m_nameField->clearFocus();
        },
        this);
    m_card->installEventFilter(press);
    m_header->installEventFilter(press);
    m_chooser->installEventFilter(press);
    m_nameField->installEventFilter(press);
}

AgentPaneView::~AgentPaneView() = default;

void AgentPaneView::buildTabStrip()
{
    m_tabStrip = new QWidget(this);
    m_tabStrip->setObjectName(QStringLiteral("paneTabStrip"));
    auto *row = new QHBoxLayout(m_tabStrip);
    row->setContentsMargins(6, 0, 0, 0);
    row->setSpacing(6);

    m_nameField = new QLineEdit(m_tabStrip);
    m_nameField->setObjectName(QStringLiteral("paneNameField"));
    m_nameField->setAccessibleName(tr("Pane name"));
    m_nameField->setPlaceholderText(tr("Name me"));
    m_nameField->setFrame(false);
    m_nameField->setMaximumWidth(160);
    m_nameField->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium));
    connect(m_nameField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_model.renamePane(m_paneId, text); });
    connect(m_nameField, &QLineEdit::returnPressed, m_nameField, &QLineEdit::clearFocus);
    row->addWidget(m_nameField);
    row->addStretch(1);
    m_branchTab = new QLabel(m_tabStrip);
    m_branchTab->setObjectName(QStringLiteral("paneBranchTab"));
    m_branchTab->setFont(CVDesignTokens::systemFont(9, CVDesignTokens::Weight::medium));
    m_branchTab->setMaximumWidth(140);
    m_branchTab->hide();
    row->addWidget(m_branchTab);

    m_dragHandle = new QToolButton(m_tabStrip);
    m_dragHandle->setObjectName(QStringLiteral("paneDragHandle"));
    m_dragHandle->setAccessibleName(tr("Move pane"));
    m_dragHandle->setToolTip(tr("Drag to reorder · right-click to send to another workspace"));
    m_dragHandle->setCursor(Qt::OpenHandCursor);
    m_dragHandle->setAutoRaise(true);
    m_dragHandle->setContextMenuPolicy(Qt::CustomContextMenu);
    m_dragHandle->installEventFilter(this);
    connect(m_dragHandle, &QToolButton::customContextMenuRequested, this,
            [this](const QPoint &pos) { showHandleMenu(m_dragHandle->mapToGlobal(pos)); });
    row->addWidget(m_dragHandle);
}

void AgentPaneView::buildHeader()
{
    m_header = new QWidget(m_card);
    m_header->setObjectName(QStringLiteral("paneHeader"));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(6);
    m_agentLabel = new QLabel(m_header);
    m_agentLabel->setObjectName(QStringLiteral("paneAgentLabel"));
    m_agentLabel->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::semibold));
    m_folderLabel = new QLabel(m_header);
    m_folderLabel->setObjectName(QStringLiteral("paneFolderLabel"));
    m_folderLabel->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::regular));
    row->addWidget(m_agentLabel);
    row->addWidget(m_folderLabel, 1);
    m_headerButtons = TerminalChrome::addHeaderButtons(
        row, m_header, this,
        {
            {"folder", tr("Choose folder"), "paneChooseFolderButton", [this] { chooseRepo(); }},
            {"pencil", tr("Rename pane"), "paneRenameButton", [this] { beginRename(); }},
            {"arrow.counterclockwise", tr("Restart chat"), "paneRestartButton",
             [this] { Q_EMIT restartRequested(m_paneId); }},
            {"square.and.arrow.up", tr("Export Session…"), "paneExportButton", [this] { exportSession(); }},
            {"doc.on.doc", tr("Duplicate pane"), "paneDuplicateButton", [this] { m_model.duplicatePane(m_paneId); }},
            {"xmark", tr("Close pane"), "paneCloseButton", [this] { m_model.closePane(m_paneId); }},
        });
}

void AgentPaneView::refresh(const Pane &pane, bool isActive, int paneCount, bool canMove)
{
    m_isActive = isActive;
    m_paneCount = paneCount;
    if (!m_nameField->hasFocus() && m_nameField->text() != pane.name)
        m_nameField->setText(pane.name);
    m_dragHandle->setVisible(canMove);
    m_agentLabel->setText(pane.agent.name);
    const std::optional<QString> folder = pane.effectiveWorkingDir();
    m_folderLabel->setText(folder ? QFileInfo(*folder).fileName() : (pane.started ? tr("no repository") : QString()));
    m_folderLabel->setToolTip(folder.value_or(QString()));
    if (auto *close = m_header->findChild<QToolButton *>(QStringLiteral("paneCloseButton")))
        close->setToolTip(m_model.canClose() ? tr("Close pane") : tr("Start fresh"));
    if (pane.started)
        showTerminal(pane);
    else
        showChooser();
    restyle(pane);
}

void AgentPaneView::showChooser()
{
    if (m_terminal) {
        m_content->removeWidget(m_terminal);
        delete m_terminal.data();
        m_terminalIdentity.clear();
    }
    m_content->setCurrentWidget(m_chooser);
}

void AgentPaneView::showTerminal(const Pane &pane)
{
    const AppTheme &theme = m_appState.currentTheme();
    const ClaudeModel model = claudeModelFromRawValue(UserDefaults::standard().stringValue(QStringLiteral("claudeModel")))
                                  .value_or(ClaudeModel::sonnet);
    // The injected context, coordination server and permission hooks are built
    // by their own subsystems; until then the agent launches without them.
    AgentTerminalSession *session =
        m_model.session(pane, model, ClaudeCodeMode::build, theme, {}, {}, {});
    auto *terminalSession = qobject_cast<TerminalSession *>(session);
    if (!terminalSession)
        return;
    const QString identity = paneIdText(pane.id) + QLatin1Char('|') + session->signature();
    if (identity != m_terminalIdentity || !m_terminal) {
        if (m_terminal) {
            m_content->removeWidget(m_terminal);
            delete m_terminal.data();
        }
        m_terminalIdentity = identity;
        m_terminal = new ClaudeTerminalView(terminalSession, m_appState.zoomLevel(),
                                            m_model.shouldClaimKeyboardFocus(pane.id), kTerminalPadding, m_card);
        m_terminal->setObjectName(QStringLiteral("paneTerminal"));
        m_terminal->terminal()->installEventFilter(new TerminalChrome::PressWatcher(
            [this] { m_model.focus(m_paneId); }, m_terminal));
        m_content->addWidget(m_terminal);
    } else {
        m_terminal->setZoom(m_appState.zoomLevel());
    }
    m_content->setCurrentWidget(m_terminal);
}

void AgentPaneView::setRowGeometry(double length, double spacing, PaneAxis axis)
{
    m_pitch = length + spacing;
    m_axis = axis;
}

void AgentPaneView::setBranch(const QString &branch)
{
    if (branch == m_branchTab->text() && m_branchTab->isVisibleTo(this) == !branch.isEmpty())
        return;
    m_branchTab->setText(branch);
    m_branchTab->setToolTip(branch);
    m_branchTab->setAccessibleName(branch);
    m_branchTab->setVisible(!branch.isEmpty());
}

void AgentPaneView::focusTerminal()
{
    if (m_terminal && m_terminal->terminal())
        m_terminal->terminal()->setFocus(Qt::OtherFocusReason);
}

void AgentPaneView::chooseRepo()
{
    m_model.focus(m_paneId);
    if (!m_dialogs.chooseFolder)
        return;
    if (const std::optional<QString> folder = m_dialogs.chooseFolder(this, tr("Select a folder for this terminal")))
        m_model.start(m_paneId, *folder);
}

void AgentPaneView::exportSession()
{
    // The text as it is now, before the panel opens.
    const std::optional<QString> text = m_model.exportText(m_paneId);
    if (!text || !m_dialogs.saveFile)
        return;
    if (const auto path = m_dialogs.saveFile(this, tr("Export Session"), m_model.exportFileName(m_paneId)))
        ClaudeTerminalSplitViewModel::writeExport(*path, *text);
}

void AgentPaneView::beginRename()
{
    m_nameField->setFocus(Qt::OtherFocusReason);
    m_nameField->selectAll();
}

void AgentPaneView::restyle(const Pane &pane)
{
    const AppTheme &theme = m_appState.currentTheme();
    // Style sheets are costly: restyle only when what they show changed.
    const QString key = QStringList{theme.name, QString::number(m_isActive), QString::number(m_paneCount >= 2),
                                    pane.tint ? pane.tint->name() : QString(), pane.agent.id,
                                    QString::number(m_appState.zoomLevel())}
                            .join(QLatin1Char('|'));
    if (key == m_styleKey)
        return;
    m_styleKey = key;
    const QColor text = theme.editorText.color();
    const QColor accent = theme.accentColor.color();
    m_tint = pane.tint;
    if (m_isActive && m_paneCount >= 2) {
        m_border = CVDesignTokens::withOpacity(accent, 0.7);
        m_borderWidth = 1;
    } else {
        m_border = theme.borderSubtle();
        m_borderWidth = 1;
    }
    QColor tabFill = pane.tint ? CVDesignTokens::withOpacity(*pane.tint, 0.85)
                               : (theme.isDark ? QColor(255, 255, 255, 26) : theme.surfaceSecondary());
    const QColor nameColor = CVDesignTokens::withOpacity(text, m_isActive ? 0.95 : 0.6);
    m_nameField->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none;"
                                              " border-top-left-radius: 7px; border-top-right-radius: 7px;"
                                              " padding: 4px 10px; }")
                                   .arg(nameColor.name(QColor::HexArgb), tabFill.name(QColor::HexArgb)));
    const QColor handleFill = theme.isDark ? QColor(255, 255, 255, 15) : theme.surfaceSecondary();
    TerminalChrome::styleIconButton(m_dragHandle, QStringLiteral("line.3.horizontal"), 12,
                                    CVDesignTokens::withOpacity(text, 0.5), m_appState.zoomLevel());
    m_dragHandle->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; padding: 2px 12px;"
                                               " border-top-left-radius: 7px; border-top-right-radius: 7px; }")
                                    .arg(handleFill.name(QColor::HexArgb)));
    m_agentLabel->setStyleSheet(QStringLiteral("color: %1;").arg(pane.agent.accent.isValid()
                                                                    ? pane.agent.accent.name()
                                                                    : TerminalChrome::primary(theme).name()));
    m_folderLabel->setStyleSheet(
        QStringLiteral("color: %1;").arg(TerminalChrome::secondary(theme).name(QColor::HexArgb)));
    for (QToolButton *button : m_headerButtons)
        TerminalChrome::styleIconButton(button, button->property("symbol").toString(), 12,
                                        TerminalChrome::secondary(theme), m_appState.zoomLevel());
    m_branchTab->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding: 4px 8px;"
                                              " border-top-left-radius: 7px; border-top-right-radius: 7px; }")
                                   .arg(CVDesignTokens::withOpacity(accent, m_isActive ? 0.95 : 0.6).name(QColor::HexArgb),
                                        CVDesignTokens::withOpacity(accent, 0.12).name(QColor::HexArgb)));
    m_chooser->setTheme(theme);
    update();
}

void AgentPaneView::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = m_appState.currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, kCardRadius, kCardRadius);
    if (!theme.isDark)
        painter.fillPath(path, theme.chatPanelBackground.color());
    else
        painter.fillPath(path, CVDesignTokens::withOpacity(theme.editorBackground.color(), 0.6));
    if (m_tint)
        painter.fillPath(path, CVDesignTokens::withOpacity(*m_tint, 0.3));
    painter.setPen(QPen(m_border, m_borderWidth));
    painter.drawPath(path);
}

// ---- dragging and sending ----

bool AgentPaneView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_dragHandle)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            m_dragStart = mouse->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_dragStart && !m_dragStartIndex &&
            (mouse->globalPosition().toPoint() - *m_dragStart).manhattanLength() >= 3) {
            const QList<Pane> panes = m_model.panes();
            int index = 0;
            for (int i = 0; i < panes.size(); ++i) {
                if (panes[i].id == m_paneId)
                    index = i;
            }
            m_dragStartIndex = index;
            m_dragHandle->setCursor(Qt::ClosedHandCursor);
            m_model.focus(m_paneId);
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            finishDrag(mouse->globalPosition().toPoint());
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void AgentPaneView::finishDrag(const QPoint &globalPos)
{
    if (m_dragStart && m_dragStartIndex && m_pitch > 0) {
        const QPoint delta = globalPos - *m_dragStart;
        const double along = m_axis == PaneAxis::vertical ? delta.y() : delta.x();
        const int steps = int(std::round(along / m_pitch));
        m_model.movePane(m_paneId, *m_dragStartIndex + steps);
    }
    m_dragStart.reset();
    m_dragStartIndex.reset();
    m_dragHandle->setCursor(Qt::OpenHandCursor);
}

void AgentPaneView::showHandleMenu(const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sendPaneMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSection(tr("Send pane to workspace"));
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_model.workspaces()) {
        if (workspace.id == m_model.activeWorkspaceId())
            continue;
        const QUuid target = workspace.id;
        menu->addAction(workspace.name.isEmpty() ? tr("Untitled") : workspace.name, this,
                        [this, target] { m_model.movePaneToWorkspace(m_paneId, target); });
    }
    menu->addAction(tr("New workspace"), this, [this] { m_model.movePaneToNewWorkspace(m_paneId); });
    menu->popup(globalPos);
}

} // namespace corvane
