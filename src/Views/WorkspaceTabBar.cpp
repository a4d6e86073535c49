/*
 * Shows the split view model's workspaces as tabs in a horizontally scrolling strip, with a chip
 * counting the tabs scrolled out of view, a pane-axis toggle and a new-workspace button. rebuild
 * compares a structure key (workspace ids in order, whether closing is allowed, the id being
 * renamed) with the last one to choose between renaming labels in place, moving the existing tab
 * widgets, or recreating every tab. restyle then repaints from the theme, the active workspace,
 * the tab being dragged and any waiting agents. The bar filters its tabs' events: a left press
 * switches workspace, moving past the drag distance starts a QDrag, and entering another tab
 * during that drag asks the model to move the dragged workspace there. Overflow counts and focus
 * changes wait on zero-delay timers so the layout has placed the tabs first.
 */
#include "Views/WorkspaceTabBar.h"

#include <algorithm>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "Models/AppTheme.h"
#include "Services/PermissionHookService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/PresenceStore.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ConfirmationBox.h"
#include "Views/Components/LiteralText.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/TerminalChrome.h"

namespace corvane {

namespace {

// An empty stored name is shown as the translated "Workspace"; the model's name itself stays
// empty.
QString displayName(const QString &name)
{
    return name.isEmpty() ? QObject::tr("Workspace") : name;
}

// Tabs carry their id in the "workspaceId" property; a null object or any object without it yields
// a null QUuid, which eventFilter treats as "not a tab".
QUuid tabId(const QObject *object)
{
    return object ? object->property("workspaceId").toUuid() : QUuid();
}

} // namespace

WorkspaceTabBar::WorkspaceTabBar(AppState &appState, ClaudeTerminalSplitViewModel &model, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_model(model)
{
    setObjectName(QStringLiteral("workspaceTabBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("workspaceTabStrip"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    // The bar's own colour shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_strip = new QWidget(m_scroll);
    m_stripLayout = new QHBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(2, 2, 2, 2);
    m_stripLayout->setSpacing(6);
    // Every tab is inserted from index 1 onward, so this stretch stays at index 0 ahead of them.
    m_stripLayout->addStretch(1); // tabs that all fit sit at the trailing end
    m_scroll->setWidget(m_strip);
    m_strip->setAutoFillBackground(false); // setWidget turned it on
    // As high as an active tab: the strip never stretches its tabs.
    m_scroll->setFixedHeight(QFontMetrics(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium)).height() +
                             2 * 6 + 2 * 2 + 2);
    // Both scrolling and a change in scroll range can move tabs in or out of view, so either one
    // recounts the overflow chip.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, &WorkspaceTabBar::refreshOverflow);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &WorkspaceTabBar::refreshOverflow);
    row->addWidget(m_scroll, 1);

    m_overflow = new FlatButton(this);
    m_overflow->setObjectName(QStringLiteral("workspaceOverflowChip"));
    m_overflow->setAccessibleName(tr("Workspaces out of view"));
    m_overflow->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_overflow->setLayoutDirection(Qt::RightToLeft); // the chevron after the count
    m_overflow->setCursor(Qt::PointingHandCursor);
    connect(m_overflow, &QToolButton::clicked, this, &WorkspaceTabBar::showOverflowMenu);
    row->addWidget(m_overflow);

    // The "symbol" property this sets is what restyle reads; setPaneAxis swaps it for the stacked
    // icon.
    m_axisButton = TerminalChrome::iconButton(QStringLiteral("rectangle.split.2x1"), QString(),
                                              QStringLiteral("paneAxisButton"), this);
    m_axisButton->setFixedSize(24, 22);
    // The button passes the axis it last showed; the model decides the new one and reports it back
    // through setPaneAxis.
    connect(m_axisButton, &QToolButton::clicked, this, [this] { m_model.togglePaneAxis(m_paneAxis); });
    row->addWidget(m_axisButton);
    m_addButton = TerminalChrome::iconButton(QStringLiteral("plus"), tr("New workspace"),
                                             QStringLiteral("newWorkspaceButton"), this);
    m_addButton->setFixedSize(24, 22);
    connect(m_addButton, &QToolButton::clicked, this, [this] { m_model.addWorkspace(); });
    row->addWidget(m_addButton);

    connect(&m_model, &ClaudeTerminalSplitViewModel::workspacesChanged, this, &WorkspaceTabBar::rebuild);
    // rebuild runs first because scrollToActive looks the tab up in m_tabs, which a rebuild may
    // have replaced.
    connect(&m_model, &ClaudeTerminalSplitViewModel::activeWorkspaceIdChanged, this, [this] {
        rebuild();
        scrollToActive();
    });
    connect(&m_appState, &AppState::currentThemeChanged, this, &WorkspaceTabBar::restyle);
    // The waiting marks follow the presence store and the queued permission requests.
    connect(m_appState.presenceStore(), &PresenceStore::agentsChanged, this, &WorkspaceTabBar::restyle);
    connect(m_appState.terminalPermissionBroker(), &PermissionHookService::pendingRequestsChanged, this,
            &WorkspaceTabBar::restyle);
    rebuild();
    // The axis button's tooltip is still empty here, so this call does the full setup even if
    // m_paneAxis already holds horizontal.
    setPaneAxis(PaneAxis::horizontal);
}

void WorkspaceTabBar::setPaneAxis(PaneAxis axis)
{
    // Returns early only when the axis is unchanged and a tooltip exists; the empty tooltip is
    // what marks the first call.
    if (axis == m_paneAxis && !m_axisButton->toolTip().isEmpty())
        return;
    m_paneAxis = axis;
    const bool vertical = axis == PaneAxis::vertical;
    m_axisButton->setProperty("symbol",
                              vertical ? QStringLiteral("rectangle.split.1x2") : QStringLiteral("rectangle.split.2x1"));
    const QString help = vertical ? tr("Panes stacked — switch to side by side")
                                  : tr("Panes side by side — stack vertically");
    m_axisButton->setToolTip(help);
    m_axisButton->setAccessibleName(help);
    restyle();
}

void WorkspaceTabBar::rebuild()
{
    // The key is the ids in model order, then canCloseWorkspace as "0" or "1", then the renaming
    // id or an empty string; e.g. workspaces A and B, closing allowed, no rename gives [A, B, "1",
    // ""].
    QStringList key;
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_model.workspaces())
        key << workspace.id.toString();
    key << QString::number(m_model.canCloseWorkspace()) << (m_renamingId ? m_renamingId->toString() : QString());
    if (key == m_structure) {
        // Same tabs: names change in place, so an open name field keeps its text and focus.
        for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_model.workspaces()) {
            // The key matched, so every current id already has a tab here.
            QWidget *tab = m_tabs.value(workspace.id);
            tab->setAccessibleName(displayName(workspace.name));
            if (auto *name = tab->findChild<QLabel *>(QStringLiteral("workspaceTabName")))
                name->setText(displayName(workspace.name));
        }
        restyle();
        // Deferred so the strip has laid out the changed names before tabs are measured against
        // the viewport.
        QTimer::singleShot(0, this, &WorkspaceTabBar::refreshOverflow);
        return;
    }
    // Equal sorted keys mean the same members in a new order; e.g. [B, A, "1", ""] against [A, B,
    // "1", ""] is a pure reorder.
    QStringList sortedKey = key;
    QStringList sortedOld = m_structure;
    std::sort(sortedKey.begin(), sortedKey.end());
    std::sort(sortedOld.begin(), sortedOld.end());
    m_structure = key;
    if (sortedKey == sortedOld) {
        // A reorder moves the tabs it has: one of them may be the source of the drag under way.
        int position = 1;
        for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_model.workspaces()) {
            FilledPanel *tab = m_tabs.value(workspace.id);
            m_stripLayout->removeWidget(tab);
            m_stripLayout->insertWidget(position++, tab);
        }
        restyle();
        QTimer::singleShot(0, this, &WorkspaceTabBar::refreshOverflow);
        return;
    }
    // A dragged workspace that no longer exists would leave a stale id that dragEnteredTab could
    // still send to the model.
    if (m_draggingId && !key.contains(m_draggingId->toString()))
        m_draggingId.reset();
    // m_tabs is emptied here so the loop below fills it only with new tabs.
    QHash<QUuid, FilledPanel *> old = std::exchange(m_tabs, {});
    for (FilledPanel *tab : std::as_const(old)) {
        m_stripLayout->removeWidget(tab);
        tab->hide();
        tab->deleteLater(); // a tab's own button may be what asked for this
    }
    const bool canClose = m_model.canCloseWorkspace();
    int position = 1;
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_model.workspaces()) {
        auto *tab = new FilledPanel(m_strip);
        tab->setObjectName(QStringLiteral("workspaceTab"));
        tab->setAccessibleName(displayName(workspace.name));
        // This property lets eventFilter and the context menu map events on the tab back to its
        // workspace.
        tab->setProperty("workspaceId", workspace.id);
        // Needed so DragEnter and Drop reach eventFilter while another tab is dragged over this
        // one.
        tab->setAcceptDrops(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setContextMenuPolicy(Qt::CustomContextMenu);
        tab->installEventFilter(this);
        const QUuid id = workspace.id;
        connect(tab, &QWidget::customContextMenuRequested, this,
                [this, id, tab](const QPoint &pos) { showTabMenu(id, tab->mapToGlobal(pos)); });
        auto *layout = new QHBoxLayout(tab);
        layout->setSpacing(4);
        // The tab being renamed gets a line edit instead of the name label; m_renameField always
        // points at the newest one.
        if (m_renamingId == workspace.id) {
            m_renameField = new QLineEdit(workspace.name, tab);
            m_renameField->setObjectName(QStringLiteral("workspaceNameField"));
            m_renameField->setAccessibleName(tr("Workspace name"));
            m_renameField->setPlaceholderText(tr("Workspace"));
            m_renameField->setFrame(false);
            QPalette clear = m_renameField->palette();
            clear.setColor(QPalette::Base, Qt::transparent); // on the tab's own fill
            m_renameField->setPalette(clear);
            m_renameField->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium));
            // Each keystroke renames the workspace in the model at once; saving waits for
            // endRename.
            connect(m_renameField, &QLineEdit::textEdited, this,
                    [this, id](const QString &text) { m_model.renameWorkspace(id, text); });
            connect(m_renameField, &QLineEdit::editingFinished, this, &WorkspaceTabBar::endRename);
            layout->addWidget(m_renameField);
            QPointer<QLineEdit> field = m_renameField;
            // Focus is set once control returns to the event loop; the QPointer covers a rebuild
            // deleting the field before then.
            QTimer::singleShot(0, this, [field] {
                if (field)
                    field->setFocus(Qt::OtherFocusReason);
            });
        } else {
            auto *name = new QLabel(displayName(workspace.name), tab);
            name->setObjectName(QStringLiteral("workspaceTabName"));
            name->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium));
            layout->addWidget(name);
        }
        // Whether close buttons exist is part of the structure key, so a change in
        // canCloseWorkspace forces this full rebuild.
        if (canClose) {
            auto *close = TerminalChrome::iconButton(QStringLiteral("xmark"), tr("Close workspace"),
                                                     QStringLiteral("closeWorkspaceButton"), tab);
            connect(close, &QToolButton::clicked, this, [this, id] { requestClose(id); });
            layout->addWidget(close);
        }
        m_stripLayout->insertWidget(position++, tab);
        m_tabs.insert(workspace.id, tab);
    }
    restyle();
    QTimer::singleShot(0, this, &WorkspaceTabBar::refreshOverflow);
}

void WorkspaceTabBar::restyle()
{
    const AppTheme &theme = m_appState.currentTheme();
    const QColor accent = theme.accentColor.color();
    const QColor text = theme.editorText.color();
    for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it) {
        const bool active = it.key() == m_model.activeWorkspaceId();
        FilledPanel *tab = it.value();
        // The tab under drag is dimmed to 0.4; e.g. an inactive dragged tab's name is drawn at 0.6
        // × 0.4 = 0.24 opacity.
        const double opacity = m_draggingId == it.key() ? 0.4 : 1.0;
        const QColor fill = CVDesignTokens::withOpacity(
            active ? CVDesignTokens::withOpacity(accent, 0.18) : CVDesignTokens::withOpacity(text, 0.08), opacity);
        const bool waiting = needsInput(it.key());
        // A waiting agent's border wins over the active accent border; a tab that is neither has a
        // transparent border.
        const QColor border = waiting  ? CVDesignTokens::cvWaiting()
                              : active ? CVDesignTokens::withOpacity(accent, 0.6)
                                       : QColor(Qt::transparent);
        const QColor nameColor = CVDesignTokens::withOpacity(text, (active ? 0.95 : 0.6) * opacity);
        // Active tabs get 16 by 6 margins against 12 by 4, so they are larger; the strip's fixed
        // height is sized for the active ones.
        tab->layout()->setContentsMargins(active ? 16 : 12, active ? 6 : 4, active ? 16 : 12, active ? 6 : 4);
        // A waiting tab's border is 2 points wide, otherwise 1; the corner radius also follows the
        // active state.
        tab->setFill(fill, active ? 12 : 10, border, waiting ? 2 : 1); // under half the height
        tab->setProperty("needsInput", waiting);
        // Only direct children that are the name label or rename field take the name colour; the
        // close button is styled just below.
        for (QWidget *text : tab->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<QLabel *>(text) || qobject_cast<QLineEdit *>(text))
                ThemeStyle::setTextColor(text, nameColor);
        }
        if (auto *close = tab->findChild<QToolButton *>(QStringLiteral("closeWorkspaceButton")))
            TerminalChrome::styleIconButton(close, QStringLiteral("xmark"), 8,
                                            CVDesignTokens::withOpacity(text, active ? 0.5 : 0.35), 1.0);
    }
    for (QToolButton *button : {m_axisButton, m_addButton})
        TerminalChrome::styleIconButton(button, button->property("symbol").toString(), 13, accent, 1.0);
    m_overflow->setLook({CVDesignTokens::withOpacity(text, 0.6), CVDesignTokens::withOpacity(text, 0.08), 10,
                         false, QMargins(8, 4, 8, 4), {}});
    // refreshOverflowMark copies the look set just above and only changes its border, so it has to
    // run after setLook.
    refreshOverflowMark();
    m_overflow->setIcon(SymbolIcon::icon(QStringLiteral("chevron.down"), CVDesignTokens::withOpacity(text, 0.6)));
}

// Returns the ids of tabs whose frames reach past either side of the viewport, in model order.
QList<QUuid> WorkspaceTabBar::hiddenWorkspaces() const
{
    QList<QUuid> hidden;
    const QRect visible = m_scroll->viewport()->rect();
    // Nothing is counted while the viewport has no width yet, or when the model already lists
    // workspaces that rebuild has not made tabs for.
    if (visible.width() <= 0 || m_tabs.size() < m_model.workspaces().size())
        return hidden;
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_model.workspaces()) {
        const QWidget *tab = m_tabs.value(workspace.id);
        if (!tab)
            continue;
        // Mapping the tab's origin into the viewport gives its frame as currently scrolled.
        const QRect frame(tab->mapTo(m_scroll->viewport(), QPoint(0, 0)), tab->size());
        // A tab past either end by a point or less still counts as in view.
        if (frame.left() < visible.left() - 1 || frame.right() > visible.right() + 1)
            hidden.append(workspace.id);
    }
    return hidden;
}

void WorkspaceTabBar::refreshOverflow()
{
    const QList<QUuid> hidden = hiddenWorkspaces();
    m_overflow->setVisible(!hidden.isEmpty());
    if (hidden.isEmpty())
        return;
    // e.g. three tabs out of view show "+3".
    m_overflow->setText(QStringLiteral("+%1").arg(hidden.size()));
    m_overflow->setToolTip(hidden.size() == 1 ? tr("1 workspace out of view")
                                              : tr("%1 workspaces out of view").arg(hidden.size()));
    // Which tabs are hidden decides the waiting border, so it is recomputed with the count.
    refreshOverflowMark();
}

// Finds the workspace by id and answers true if any of its panes has an agent waiting, looked up
// by the pane id without braces; an unknown id gives false.
bool WorkspaceTabBar::needsInput(const QUuid &workspaceId) const
{
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_model.workspaces()) {
        if (workspace.id != workspaceId)
            continue;
        for (const ClaudeTerminalSplitViewModel::Pane &pane : workspace.panes) {
            if (m_appState.isAgentWaiting(pane.id.toString(QUuid::WithoutBraces)))
                return true;
        }
    }
    return false;
}

void WorkspaceTabBar::refreshOverflowMark()
{
    bool waiting = false;
    for (const QUuid &id : hiddenWorkspaces())
        waiting = waiting || needsInput(id);
    // The border width is set to 2 every time; with no waiting workspace the border colour is an
    // invalid QColor.
    FlatButton::Look look = m_overflow->look();
    look.border = waiting ? CVDesignTokens::cvWaiting() : QColor();
    look.borderWidth = 2;
    m_overflow->setLook(look);
    m_overflow->setProperty("needsInput", waiting);
}

void WorkspaceTabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshOverflow();
}

void WorkspaceTabBar::scrollToActive()
{
    QWidget *tab = m_tabs.value(m_model.activeWorkspaceId());
    if (!tab)
        return;
    QPointer<QWidget> target = tab;
    // Deferred so a just-rebuilt tab has its place in the layout; the tab may be deleted by then,
    // hence the QPointer check.
    QTimer::singleShot(0, this, [this, target] {
        // The horizontal margin of half the viewport width scrolls the active tab towards the
        // middle rather than just to an edge.
        if (target)
            m_scroll->ensureWidgetVisible(target, m_scroll->viewport()->width() / 2, 0);
    });
}

void WorkspaceTabBar::showOverflowMenu()
{
    // WA_DeleteOnClose frees the menu once it is dismissed, so nothing else has to own it.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("workspaceOverflowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(200);
    // The outer loop keeps the hidden ids' model order; the inner one only looks up each name.
    for (const QUuid &id : hiddenWorkspaces()) {
        for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_model.workspaces()) {
            if (workspace.id != id)
                continue;
            // Choosing a row switches workspace; the resulting activeWorkspaceIdChanged rebuilds
            // and scrolls that tab into view.
            QAction *row = menu->addAction(literalText(displayName(workspace.name)), this, [this, id] { m_model.switchWorkspace(id); });
            // A dot before every name, filled only where an agent waits, so names stay aligned.
            QPixmap dot(12, 12);
            dot.fill(Qt::transparent);
            if (needsInput(id)) {
                QPainter painter(&dot);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(CVDesignTokens::cvWaiting());
                // A 6-point dot centred in the 12-point pixmap.
                painter.drawEllipse(QRectF(3, 3, 6, 6));
            }
            row->setIcon(QIcon(dot));
            row->setProperty("needsInput", needsInput(id));
        }
    }
    // Pops up just under the chip's bottom-left corner.
    menu->popup(m_overflow->mapToGlobal(QPoint(0, m_overflow->height())));
}

// ---- renaming and closing ----

void WorkspaceTabBar::beginRename(const QUuid &workspaceId)
{
    // The new renaming id changes the structure key, so rebuild recreates the tabs with a name
    // field on this one.
    m_renamingId = workspaceId;
    rebuild();
}

void WorkspaceTabBar::endRename()
{
    // editingFinished can arrive more than once for one edit; only the first one still finds a
    // renaming id.
    if (!m_renamingId)
        return;
    m_renamingId.reset();
    // One save at the end, since textEdited already renamed the workspace on every keystroke.
    m_model.scheduleSave();
    QTimer::singleShot(0, this, &WorkspaceTabBar::rebuild); // not from inside the field's own signal
}

void WorkspaceTabBar::requestClose(const QUuid &workspaceId)
{
    if (!m_model.canCloseWorkspace())
        return;
    // The callback takes the id with exchange, so only the first answer can close anything and a
    // later one finds nothing.
    m_pendingCloseId = workspaceId;
    // Only one confirmation is kept open; an earlier box is deleted and its pending id has already
    // been replaced above.
    if (m_confirm)
        m_confirm->deleteLater();
    const QString question = tr("Close this workspace? Its running chats will be stopped.");
    m_confirm = ConfirmationBox::open(this, QStringLiteral("closeWorkspace"), question, question,
                                      tr("Close workspace"), [this](bool confirmed) {
                                          const std::optional<QUuid> pending =
                                              std::exchange(m_pendingCloseId, std::nullopt);
                                          if (confirmed && pending)
                                              m_model.closeWorkspace(*pending);
                                      });
}

// Confirmation is asked only when the workspace has running chats; otherwise it closes straight
// away.
void WorkspaceTabBar::closeFromMenu(const QUuid &workspaceId)
{
    if (!m_model.canCloseWorkspace())
        return;
    if (m_model.workspaceHasRunningChats(workspaceId))
        requestClose(workspaceId);
    else
        m_model.closeWorkspace(workspaceId);
}

void WorkspaceTabBar::showTabMenu(const QUuid &workspaceId, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("workspaceTabMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Rename"), this, [this, workspaceId] { beginRename(workspaceId); });
    if (needsInput(workspaceId)) {
        // Clears every waiting agent in the workspace's panes, passing each pane's repository path
        // along.
        QAction *clear = menu->addAction(tr("Clear Needs Input"), this, [this, workspaceId] {
            for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_model.workspaces()) {
                if (workspace.id != workspaceId)
                    continue;
                for (const ClaudeTerminalSplitViewModel::Pane &pane : workspace.panes) {
                    const QString agentId = pane.id.toString(QUuid::WithoutBraces);
                    if (m_appState.isAgentWaiting(agentId))
                        m_appState.clearAgentWaiting(agentId, pane.repoPath);
                }
            }
        });
        clear->setObjectName(QStringLiteral("clearNeedsInputAction"));
    }
    if (m_model.canCloseWorkspace())
        menu->addAction(tr("Close Workspace"), this, [this, workspaceId] { closeFromMenu(workspaceId); });
    menu->popup(globalPos);
}

// ---- clicking and dragging tabs ----

void WorkspaceTabBar::beginTabDrag(const QUuid &workspaceId)
{
    m_draggingId = workspaceId;
    restyle();
}

void WorkspaceTabBar::endTabDrag()
{
    // Cleared however the drag ended, so a later drag from elsewhere cannot
    // reorder tabs with a stale id.
    m_draggingId.reset();
    restyle();
}

// Each entry over another tab moves the dragged workspace there; the model change reaches
// rebuild's reorder branch, which moves widgets without deleting the drag source.
void WorkspaceTabBar::dragEnteredTab(const QUuid &targetId)
{
    // Entering the source tab itself, or any tab when no drag of ours is under way, does nothing.
    if (m_draggingId && *m_draggingId != targetId)
        m_model.moveWorkspace(*m_draggingId, targetId);
}

void WorkspaceTabBar::startDrag(const QUuid &workspaceId)
{
    QWidget *tab = m_tabs.value(workspaceId);
    if (!tab)
        return;
    // The source tab is dimmed before exec starts its nested event loop.
    beginTabDrag(workspaceId);
    // The bar owns the drag, not the tab: a close from the context of the drop may still take a tab.
    QPointer<WorkspaceTabBar> self(this);
    // The guard ends the drag when this method returns, whether the drag dropped or was cancelled;
    // the QPointer covers the bar being destroyed during exec.
    const auto end = qScopeGuard([self] {
        if (self)
            self->endTabDrag();
    });
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    // The payload is the id without braces under kMimeType, plus the same id upper-cased as plain
    // text.
    mime->setData(kMimeType, workspaceId.toByteArray(QUuid::WithoutBraces));
    mime->setText(workspaceId.toString(QUuid::WithoutBraces).toUpper());
    drag->setMimeData(mime);
    drag->setPixmap(tab->grab());
    // exec blocks until drop or cancel; the reordering itself happens meanwhile through DragEnter
    // on the other tabs.
    drag->exec(Qt::MoveAction);
}

bool WorkspaceTabBar::eventFilter(QObject *watched, QEvent *event)
{
    // Events on anything without a workspace id pass through unchanged.
    const QUuid id = tabId(watched);
    if (id.isNull())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A left press switches workspace at once and remembers where it happened, for the
            // drag threshold below.
            m_pressPos = mouse->position().toPoint();
            m_model.switchWorkspace(id);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A drag starts once the held left button has moved the platform's start distance; e.g.
        // with 10, moving 6 right and 4 down gives a Manhattan length of 10 and starts it.
        if (m_pressPos && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - *m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared first so move events after the drag cannot start a second one.
            m_pressPos.reset();
            startDrag(id);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        // Any release ends the chance of a drag from that press.
        m_pressPos.reset();
        break;
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        drag->acceptProposedAction(); // text from elsewhere is accepted and changes nothing
        dragEnteredTab(id);
        return true;
    }
    case QEvent::Drop:
        // The drop is accepted but does nothing more: the order already changed on each DragEnter.
        static_cast<QDropEvent *>(event)->acceptProposedAction();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane
