/*
 * Hosts the agent panes of the active workspace in one scrolled row under a workspace tab bar. The
 * panes sit side by side or stacked, depending on the view's shape or the model's axis override.
 * Model, theme and settings signals are merged into one queued sync(), which keeps pane views in a
 * map keyed by pane id. sync() creates views for new panes, hides views of other workspaces and
 * deletes views of closed panes, then lays the row out by hand. It also scrolls the active pane
 * into view and sends a pending chat draft once the active agent has reported its state. Restart
 * requests go through a single window-modal confirmation unless the user opted out.
 */
#include "Views/ClaudeTerminalSplitView.h"

#include <cmath>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWindow>

#include "Platform/Widgets/SlimScrollBarStyle.h"
#include "Models/PaneReveal.h"
#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "Services/BranchTracker.h"
#include "ViewModels/AgentTerminalSession.h"
#include "ViewModels/AppState.h"
#include "ViewModels/PresenceStore.h"
#include "Views/WorkspaceTabBar.h"

namespace corvane {

void PaneRowScrollArea::wheelEvent(QWheelEvent *event)
{
    // Trackpads report pixel deltas, while mouse wheels may report only angle deltas, so the angle
    // is the fallback.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    // Default scrolling applies when the row is not horizontal-only or the gesture is mainly
    // sideways; a tie between the two axes counts as vertical and is swallowed.
    if (!horizontalOnly || std::abs(delta.x()) > std::abs(delta.y())) {
        QScrollArea::wheelEvent(event);
        return;
    }
    event->accept(); // a vertical wheel never scrolls the sideways row
}

ClaudeTerminalSplitView::ClaudeTerminalSplitView(AppState &appState, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_model(appState.getClaudeTerminalSplitVM())
{
    setObjectName(QStringLiteral("claudeTerminalSplitView"));
    // The default dialogs live in m_dialogs and are handed to every pane view created in sync(). A
    // cancelled folder dialog returns an empty string, which becomes nullopt.
    m_dialogs.chooseFolder = [](QWidget *parentWidget, const QString &title) -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(parentWidget, title);
        return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    };
    // The save dialog starts in the home folder with the suggested file name and a plain-text
    // filter; cancelling gives nullopt.
    m_dialogs.saveFile = [](QWidget *parentWidget, const QString &title,
                            const QString &fileName) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(parentWidget, title, QDir::home().filePath(fileName),
                                                          QObject::tr("Plain text (*.txt)"));
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabBar = new WorkspaceTabBar(appState, *m_model, this);
    layout->addWidget(m_tabBar);

    m_scroll = new PaneRowScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("agentPaneRow"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area does not resize the row content; layoutPanes() sets its size and every
    // pane's geometry itself.
    m_scroll->setWidgetResizable(false);
    m_rowContent = new QWidget;
    m_rowContent->setObjectName(QStringLiteral("agentPaneRowContent"));
    m_scroll->setWidget(m_rowContent);
    // Transparent through the palette, not a style sheet: a sheet here would run every widget of
    // every pane (terminals included) through style-sheet polishing, the largest cost of a restore.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowContent->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    for (QScrollBar *bar : {m_scroll->horizontalScrollBar(), m_scroll->verticalScrollBar()}) {
        // Slim like the terminals' bars; the full bar's gradient groove across the whole row is
        // also the costliest thing a restore paints.
        bar->setStyle(SlimScrollBarStyle::shared());
        // Any scroll can move panes into or out of the viewport, so every scroll updates their
        // in-view flags.
        connect(bar, &QScrollBar::valueChanged, this, &ClaudeTerminalSplitView::updatePanesInView);
    }

    m_revealAnimation = new QVariantAnimation(this);
    m_revealAnimation->setDuration(220);
    m_revealAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Each frame's value is a scroll position on whichever axis is current when that frame
    // arrives.
    connect(m_revealAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        QScrollBar *bar = effectiveAxis() == PaneAxis::vertical ? m_scroll->verticalScrollBar()
                                                                : m_scroll->horizontalScrollBar();
        bar->setValue(qRound(value.toDouble()));
    });

    m_branchTracker = new BranchTracker(this);
    // Branch changes call sync() directly, without the queue.
    connect(m_branchTracker, &BranchTracker::branchesChanged, this, &ClaudeTerminalSplitView::sync);

    const auto queueSync = [this] {
        // Several changes of one operation lead to one refresh.
        if (m_syncQueued)
            return;
        m_syncQueued = true;
        QTimer::singleShot(0, this, [this] {
            // The flag stays set until the zero-delay timer fires, so further signals before then
            // add nothing. It is cleared before sync() runs, so signals raised during sync() queue
            // a new pass.
            m_syncQueued = false;
            sync();
        });
    };
    connect(m_model, &ClaudeTerminalSplitViewModel::workspacesChanged, this, queueSync);
    connect(m_model, &ClaudeTerminalSplitViewModel::paneAxisOverrideChanged, this, queueSync);
    connect(m_model, &ClaudeTerminalSplitViewModel::activeWorkspaceIdChanged, this, [this, queueSync] {
        queueSync();
        // Agents whose panes just came into view answer their queued requests themselves.
        m_appState.settleVisiblePaneRequests();
    });
    connect(m_model, &ClaudeTerminalSplitViewModel::focusTerminalRequested, this, [this](const QUuid &paneId) {
        if (AgentPaneView *pane = m_paneViews.value(paneId))
            pane->focusTerminal();
    });
    connect(&appState, &AppState::currentThemeChanged, this, queueSync);
    connect(&appState, &AppState::zoomLevelChanged, this, queueSync);
    // The default agent's model and mode are part of its launch.
    connect(&appState, &AppState::claudeModelChanged, this, queueSync);
    connect(&appState, &AppState::claudeModeChanged, this, queueSync);
    // A draft is retried both when a send is requested and when any agent's presence changes,
    // since deliverPendingDraft() waits for the active agent's report.
    connect(&appState, &AppState::pendingChatSendChanged, this,
            &ClaudeTerminalSplitView::deliverPendingDraft);
    connect(appState.presenceStore(), &PresenceStore::agentsChanged, this,
            &ClaudeTerminalSplitView::deliverPendingDraft);
    connect(&AppNotifications::instance(), &AppNotifications::posted, this, [this](const QString &name) {
        // Notifications are ignored when there is no model.
        if (!m_model)
            return;
        // A new-chat notification adds a pane. A restart notification goes through the same
        // confirmation as a pane's own restart request, for the active pane.
        if (name == AppNotifications::newChatPane)
            m_model->addPane();
        else if (name == AppNotifications::restartChatPane)
            requestRestart(m_model->activePaneId());
    });
    // The first sync runs immediately, so pane views exist before the widget is first shown.
    sync();
}

ClaudeTerminalSplitView::~ClaudeTerminalSplitView() = default;

ClaudeTerminalSplitView::PaneAxis ClaudeTerminalSplitView::effectiveAxis() const
{
    // An override from the model wins. Otherwise a view taller than wide stacks panes vertically:
    // 800x1200 gives vertical, and a square view stays horizontal.
    if (const auto axis = m_model->paneAxisOverride())
        return *axis;
    return height() > width() ? PaneAxis::vertical : PaneAxis::horizontal;
}

void ClaudeTerminalSplitView::sync()
{
    if (!m_model)
        return;
    // panes holds the panes to show, while existing gathers pane ids from all workspaces, so a
    // view is deleted only once its pane has left every workspace.
    const QList<ClaudeTerminalSplitViewModel::Pane> panes = m_model->panes();
    QSet<QUuid> existing;
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_model->workspaces()) {
        for (const ClaudeTerminalSplitViewModel::Pane &pane : workspace.panes)
            existing.insert(pane.id);
    }
    // Views of closed panes go; those of panes in other workspaces wait, hidden.
    // Hiding moves focus, whose receivers may come back here: settle the map first.
    QList<AgentPaneView *> closed;
    for (auto it = m_paneViews.begin(); it != m_paneViews.end();) {
        if (!existing.contains(it.key())) {
            closed.append(it.value());
            it = m_paneViews.erase(it);
        } else {
            ++it;
        }
    }
    for (AgentPaneView *view : std::as_const(closed)) {
        view->hide();
        view->deleteLater();
    }
    // canMove is true with at least two panes here or at least two workspaces, and each view
    // receives it in refresh().
    const bool canMove = panes.size() >= 2 || m_model->workspaces().size() >= 2;
    const QUuid activePane = m_model->activePaneId();
    const QHash<QString, QString> branches = m_branchTracker->branches();
    QList<AgentPaneView *> shown;
    for (const ClaudeTerminalSplitViewModel::Pane &pane : panes) {
        AgentPaneView *view = m_paneViews.value(pane.id);
        if (!view) {
            view = new AgentPaneView(m_appState, *m_model, pane.id, m_dialogs, m_rowContent);
            connect(view, &AgentPaneView::restartRequested, this, &ClaudeTerminalSplitView::requestRestart);
            // The banner signal is queued, so a banner change raised while a view refreshes leads
            // to another sync() after the current one returns rather than inside it.
            connect(view, &AgentPaneView::presenceBannerChanged, this, &ClaudeTerminalSplitView::sync,
                    Qt::QueuedConnection);
            // The visibility probe holds a QPointer, so it answers false once the view is gone; it
            // is registered under the pane id without braces.
            QPointer<AgentPaneView> guarded = view;
            m_appState.registerPaneVisibilityProbe(pane.id.toString(QUuid::WithoutBraces), view,
                                                   [this, guarded] { return guarded && isPaneOnScreen(guarded); });
            m_paneViews.insert(pane.id, view);
        }
        const std::optional<QString> folder = pane.effectiveWorkingDir();
        // Panes without an effective working directory get an empty branch.
        view->setBranch(folder ? branches.value(*folder) : QString());
        view->refresh(pane, pane.id == activePane, int(panes.size()), canMove);
        shown.append(view);
    }
    // Views shown last time but not now belong to other workspaces and are hidden. Views of closed
    // panes are skipped, since they were taken out of the map and hidden above.
    for (AgentPaneView *view : std::as_const(m_shown)) {
        if (!shown.contains(view) && m_paneViews.values().contains(view))
            view->hide();
    }
    m_shown = shown;
    // The axis is pushed to the tab bar and the scroll area before layout, so wheel handling
    // matches the new arrangement.
    m_tabBar->setPaneAxis(effectiveAxis());
    m_scroll->horizontalOnly = effectiveAxis() == PaneAxis::horizontal;
    layoutPanes();
    // Branches are tracked for the working folders of all workspaces, not only the shown one.
    m_branchTracker->track(trackedWorkingDirs());

    const bool workspaceChanged = m_model->activeWorkspaceId() != m_lastActiveWorkspace;
    const bool paneChanged = activePane != m_lastActivePane;
    m_lastActiveWorkspace = m_model->activeWorkspaceId();
    m_lastActivePane = activePane;
    // Scrolling and draft delivery happen only when the active workspace or pane changed since the
    // last sync(), so ordinary refreshes leave the scroll position alone.
    if (workspaceChanged || paneChanged) {
        revealActivePane();
        deliverPendingDraft();
    }
}

void ClaudeTerminalSplitView::deliverPendingDraft()
{
    // Nothing happens unless a send is pending.
    if (!m_model || !m_appState.pendingChatSend())
        return;
    const QString draft = m_appState.chatInputDraft();
    // With an empty draft, the pending flag is simply cleared.
    if (!draft.isEmpty()) {
        // An agent just started may still be asking its own question (whether to trust the
        // folder, say), which the Return after the prompt must not answer: it takes the prompt
        // once it has reported its state.
        const QUuid paneId = m_model->activePaneId();
        const AgentTerminalSession *session = m_model->existingSession(paneId);
        const std::optional<AgentPresence> record =
            m_appState.presenceStore()->presence(ClaudeTerminalSplitViewModel::presenceKey(paneId));
        // A presence record counts only if it carries a signal and is no older than the session's
        // start, so a record left from before a restart does not count.
        const bool reported =
            session && record && record->lastSignal && record->updatedAt >= session->startedAt();
        // If the agent has not reported or submission fails, the draft and flag stay set, and the
        // next pendingChatSendChanged, agentsChanged or pane change tries again.
        if (!reported || !m_model->submitToActivePane(draft))
            return;
    }
    m_appState.setChatInputDraft(QString());
    m_appState.setPendingChatSend(false);
}

void ClaudeTerminalSplitView::layoutPanes()
{
    const PaneAxis axis = effectiveAxis();
    const int count = int(m_shown.size());
    // maximumViewportSize() is the viewport without scrollbars; a bar's thickness is subtracted
    // below only when the content overflows.
    const QSize viewport = m_scroll->maximumViewportSize();
    if (axis == PaneAxis::horizontal) {
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        const double paneWidth = PaneReveal::paneLength(viewport.width(), count, kMinPaneWidth);
        // The content spans count panes, count - 1 spacings and padding at both ends. If
        // paneLength gives 400 for three panes, the row is 1200 plus two spacings plus two
        // paddings wide; with no panes it is just the padding.
        const double contentWidth = kSpacing * std::max(count - 1, 0) + paneWidth * count + 2 * kPadding;
        const bool scrolls = contentWidth > viewport.width();
        // When the row scrolls, the horizontal bar's height is taken from the panes' room so they
        // do not sit under it.
        const int height =
            viewport.height() - (scrolls ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0);
        m_rowContent->resize(qRound(contentWidth), std::max(height, 0));
        for (int i = 0; i < count; ++i) {
            AgentPaneView *pane = m_shown[i];
            pane->setRowGeometry(paneWidth, kSpacing, axis);
            // Pane i starts at padding + i * (paneWidth + spacing), and its height leaves padding
            // above and below, clamped at zero.
            pane->setGeometry(qRound(kPadding + i * (paneWidth + kSpacing)), int(kPadding), qRound(paneWidth),
                              std::max(height - 2 * int(kPadding), 0));
            pane->show();
        }
        updatePanesInView();
    } else {
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The vertical case mirrors the horizontal one, with width and height swapped.
        const double paneHeight = PaneReveal::paneLength(viewport.height(), count, kMinPaneHeight);
        const double contentHeight = kSpacing * std::max(count - 1, 0) + paneHeight * count + 2 * kPadding;
        const bool scrolls = contentHeight > viewport.height();
        const int width = viewport.width() - (scrolls ? m_scroll->verticalScrollBar()->sizeHint().width() : 0);
        m_rowContent->resize(std::max(width, 0), qRound(contentHeight));
        for (int i = 0; i < count; ++i) {
            AgentPaneView *pane = m_shown[i];
            pane->setRowGeometry(paneHeight, kSpacing, axis);
            pane->setGeometry(int(kPadding), qRound(kPadding + i * (paneHeight + kSpacing)),
                              std::max(width - 2 * int(kPadding), 0), qRound(paneHeight));
            pane->show();
        }
        updatePanesInView();
    }
}

void ClaudeTerminalSplitView::updatePanesInView()
{
    // The viewport's rectangle in row-content coordinates is the two scroll positions plus the
    // viewport size; a pane counts as in view on any overlap.
    const QRect visible(m_scroll->horizontalScrollBar()->value(), m_scroll->verticalScrollBar()->value(),
                        m_scroll->viewport()->width(), m_scroll->viewport()->height());
    for (AgentPaneView *pane : std::as_const(m_shown))
        pane->setInView(pane->geometry().intersects(visible));
}

void ClaudeTerminalSplitView::revealActivePane()
{
    const QList<ClaudeTerminalSplitViewModel::Pane> panes = m_model->panes();
    int index = -1;
    // index stays -1 when the active pane is not among the panes; then the length is 0 and -1 is
    // passed on to PaneReveal::origin.
    for (int i = 0; i < panes.size(); ++i) {
        if (panes[i].id == m_model->activePaneId())
            index = i;
    }
    const bool vertical = effectiveAxis() == PaneAxis::vertical;
    QScrollBar *bar = vertical ? m_scroll->verticalScrollBar() : m_scroll->horizontalScrollBar();
    const double visible = vertical ? m_scroll->viewport()->height() : m_scroll->viewport()->width();
    const double content = vertical ? m_rowContent->height() : m_rowContent->width();
    // m_shown was built in panes() order in sync(), so the index picks the matching view, measured
    // along the current axis.
    const double length = index >= 0 && index < m_shown.size()
                              ? (vertical ? m_shown[index]->height() : m_shown[index]->width())
                              : 0;
    const std::optional<double> target =
        PaneReveal::origin(index, length, kSpacing, kPadding, visible, content, bar->value());
    // No animation starts without a target, or when the bar is already within half a pixel of it.
    if (!target || std::abs(*target - bar->value()) < 0.5)
        return;
    // A running reveal is stopped and the new one starts from the bar's current value, so quick
    // switches do not jump.
    m_revealAnimation->stop();
    m_revealAnimation->setStartValue(double(bar->value()));
    m_revealAnimation->setEndValue(*target);
    m_revealAnimation->start();
}

bool ClaudeTerminalSplitView::isPaneOnScreen(const QWidget *pane) const
{
    const QWidget *window = pane->window();
    const QWindow *handle = window ? window->windowHandle() : nullptr;
    // A hidden pane, a window without a native handle, an unexposed window or a minimised one is
    // never on screen; neither is an empty pane.
    if (!pane->isVisible() || !handle || !handle->isExposed() || (window->windowState() & Qt::WindowMinimized))
        return false;
    const QRect bounds = pane->rect();
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return false;
    // At least half of the pane inside the window and inside the scrolled row.
    const QRect inWindow(pane->mapTo(window, QPoint(0, 0)), bounds.size());
    const QRect shownInWindow = inWindow.intersected(window->rect());
    // visibleRegion() is the part not clipped by parents such as the scroll viewport, which the
    // window rectangle alone would miss.
    const QRect shownInRow = pane->visibleRegion().boundingRect();
    const auto halfOf = [&](const QRect &part) {
        // Both sides must reach half: for a pane 600 wide, 300 visible pixels pass (600 >= 600)
        // and 299 fail.
        return part.width() * 2 >= bounds.width() && part.height() * 2 >= bounds.height();
    };
    return halfOf(shownInWindow) && halfOf(shownInRow);
}

QSet<QString> ClaudeTerminalSplitView::trackedWorkingDirs() const
{
    // The set removes duplicates when several panes share a folder.
    QSet<QString> folders;
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_model->workspaces()) {
        for (const ClaudeTerminalSplitViewModel::Pane &pane : workspace.panes) {
            if (const auto folder = pane.effectiveWorkingDir())
                folders.insert(*folder);
        }
    }
    return folders;
}

void ClaudeTerminalSplitView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The automatic axis depends on the aspect ratio, so a resize across a square shape can switch
    // the arrangement.
    m_tabBar->setPaneAxis(effectiveAxis());
    m_scroll->horizontalOnly = effectiveAxis() == PaneAxis::horizontal;
    layoutPanes();
}

void ClaudeTerminalSplitView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Layout is redone on show, once the viewport has its real size.
    layoutPanes();
}

// ---- restart ----

QString ClaudeTerminalSplitView::restartPaneName(const QUuid &paneId) const
{
    // The trimmed pane name comes first, then the repository folder's name; a pane with neither,
    // or an unknown id, reads as "this chat".
    for (const ClaudeTerminalSplitViewModel::Pane &pane : m_model->panes()) {
        if (pane.id != paneId)
            continue;
        const QString name = pane.name.trimmed();
        if (!name.isEmpty())
            return name;
        if (pane.repoPath)
            return QFileInfo(*pane.repoPath).fileName();
    }
    return tr("this chat");
}

void ClaudeTerminalSplitView::requestRestart(const QUuid &paneId)
{
    // While a confirmation is open, further requests are dropped, not queued.
    if (m_restartConfirm)
        return; // one confirmation at a time
    // Once the user has opted out, restarts happen at once without a dialog.
    if (UserDefaults::standard().boolValue(kSkipRestartConfirmKey)) {
        m_model->restartTerminal(paneId);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, tr("Restart %1?").arg(restartPaneName(paneId)),
                                tr("The agent starts a brand-new session. The current conversation is gone, "
                                   "not resumed."),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("restartChatConfirmation"));
    // The box is window-modal and opened with open(), so this call returns at once and the answer
    // arrives through finished.
    box->setWindowModality(Qt::WindowModal);
    // The text is replaced with a bold version whose pane name is HTML-escaped, so a name
    // containing markup shows as typed.
    box->setText(QStringLiteral("<b>%1</b>").arg(tr("Restart %1?").arg(restartPaneName(paneId).toHtmlEscaped())));
    box->setInformativeText(
        tr("The agent starts a brand-new session. The current conversation is gone, not resumed."));
    auto *dontAsk = new QCheckBox(tr("Don't ask again"), box);
    dontAsk->setObjectName(QStringLiteral("restartDontAskAgain"));
    dontAsk->setAccessibleName(dontAsk->text());
    box->setCheckBox(dontAsk);
    QPushButton *restart = box->addButton(tr("Restart"), QMessageBox::AcceptRole);
    restart->setObjectName(QStringLiteral("confirmRestartButton"));
    restart->setAccessibleName(restart->text());
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelRestartButton"));
    cancel->setAccessibleName(cancel->text());
    // Return confirms and Escape cancels.
    box->setDefaultButton(restart);
    box->setEscapeButton(cancel);
    m_restartConfirm = box;
    connect(box, &QMessageBox::finished, this, [this, box, restart, dontAsk, paneId] {
        // Only the Restart button confirms; closing the dialog any other way cancels. The opt-out
        // is saved only together with a confirmed restart.
        const bool confirmed = box->clickedButton() == restart;
        if (confirmed && dontAsk->isChecked())
            UserDefaults::standard().setValue(kSkipRestartConfirmKey, true);
        box->deleteLater();
        // The guard is cleared before restarting, so a later request can open a new confirmation.
        m_restartConfirm.clear();
        if (confirmed)
            m_model->restartTerminal(paneId);
    });
    box->open();
}

} // namespace corvane
