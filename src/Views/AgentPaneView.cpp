/*
 * Builds and runs one agent pane of the split. A tab strip holds the editable name, the branch tab
 * and the drag handle above a card with the pane header and a stacked area. That area shows either
 * the folder chooser or the agent's terminal, with a worktree tag, an activity bar and a presence
 * install card added around it. The owner calls refresh with the pane's current record, which
 * picks chooser or terminal, restyles and updates the overlays; a started pane's terminal is only
 * made once setInView first reports the pane visible. Restyling and card painting skip work when a
 * key built from their inputs is unchanged, and the card is pieced together from a small cached
 * corner image. Dragging the handle turns the pointer's travel, divided by the pitch from
 * setRowGeometry, into a new index in the model.
 */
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
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/AppTheme.h"
#include "Services/ContextHookService.h"
#include "Services/CoordinationServerService.h"
#include "Services/PermissionHookService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/PresenceStore.h"
#include "Views/ClaudeTerminalView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/FlatButton.h"
#include "Views/Components/LiteralText.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/NewProjectSheet.h"
#include "Views/PaneActivityBar.h"
#include "Views/Presence/PanePresence.h"
#include "Views/PresenceInstallBanner.h"
#include "Views/SharedWorktreeTag.h"
#include "Views/ShiftEnterTerminalView.h"
#include "Views/TerminalChrome.h"
#include "Views/TerminalRepoSelectView.h"
#include "Views/TerminalPaneHeader.h"
#include "Views/TerminalSession.h"
#include "Services/GitService.h"
#include "ViewModels/ToastManager.h"
#include "Views/NewWorktreeSheet.h"

namespace corvane {

namespace {

// Corner radius of the painted card, also the rounding of its cached corner image.
constexpr int kCardRadius = 10;
// Passed to the terminal view as its padding.
constexpr int kTerminalPadding = 8;

} // namespace

// Each child needs its parent first: buildTabStrip makes the name field used below, and m_card
// exists before buildHeader parents the header to it.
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
    // Parented to the card but kept out of its layout; updateWorktreeTag anchors it to the
    // terminal.
    m_worktreeTag = new SharedWorktreeTag(m_card);

    // A click anywhere in the card makes the pane active; the click still reaches its target.
    m_pressWatcher = new TerminalChrome::PressWatcher(
        [this] {
            // Also ends a rename in progress, so a press elsewhere in the card leaves the name
            // field.
            m_model.focus(m_paneId);
            if (m_nameField->hasFocus())
                m_nameField->clearFocus();
        },
        this);
    // The chooser and the terminal get their own watchers when they are made.
    m_card->installEventFilter(m_pressWatcher);
    m_header->installEventFilter(m_pressWatcher);
    m_nameField->installEventFilter(m_pressWatcher);

    // The waiting border follows the presence store and the queued permission requests.
    const auto followWaiting = [this] {
        // Before the first refresh there is no pane to style, so changes are ignored until then.
        if (m_shownPane)
            restyle(*m_shownPane);
    };
    connect(m_appState.presenceStore(), &PresenceStore::agentsChanged, this, followWaiting);
    connect(m_appState.terminalPermissionBroker(), &PermissionHookService::pendingRequestsChanged, this,
            followWaiting);
}

bool AgentPaneView::isWaiting() const
{
    // Agent ids are the pane's uuid without braces.
    return m_appState.isAgentWaiting(m_paneId.toString(QUuid::WithoutBraces));
}

void AgentPaneView::showNameTabMenu(const QPoint &globalPos)
{
    // The name tab offers one thing, and only while the agent waits; otherwise the field's own
    // editing menu.
    QMenu *menu = nullptr;
    if (isWaiting()) {
        menu = new QMenu(this);
        const QString agentId = m_paneId.toString(QUuid::WithoutBraces);
        QAction *clear = menu->addAction(tr("Clear Needs Input"), this, [this, agentId] {
            // m_shownPane is read when the action fires, so it clears with the repository of the
            // pane as last refreshed.
            m_appState.clearAgentWaiting(agentId, m_shownPane ? m_shownPane->repoPath : std::nullopt);
        });
        clear->setObjectName(QStringLiteral("clearNeedsInputAction"));
    } else {
        menu = m_nameField->createStandardContextMenu();
    }
    menu->setObjectName(QStringLiteral("paneNameTabMenu"));
    // Delete-on-close frees either menu once it closes, including the field's standard menu, which
    // the caller owns.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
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
    m_nameField->setTextMargins(8, 4, 8, 4);
    m_nameField->setMaximumWidth(160);
    m_nameField->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium));
    // textEdited fires only for the user's typing, so refresh's own setText does not send a rename
    // back to the model.
    connect(m_nameField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_model.renamePane(m_paneId, text); });
    // Return only leaves the field; the name was already sent with each keystroke.
    connect(m_nameField, &QLineEdit::returnPressed, m_nameField, &QLineEdit::clearFocus);
    m_nameField->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_nameField, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { showNameTabMenu(m_nameField->mapToGlobal(pos)); });
    row->addWidget(m_nameField);
    row->addStretch(1);
    m_branchTab = new FlatButton(m_tabStrip);
    m_branchTab->setObjectName(QStringLiteral("paneBranchTab"));
    m_branchTab->setAccessibleName(tr("Branch"));
    m_branchTab->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_branchTab->setCursor(Qt::PointingHandCursor);
    m_branchTab->setIconSize(QSize(9, 9));
    m_branchTab->setFont(CVDesignTokens::systemFont(9, CVDesignTokens::Weight::medium));
    m_branchTab->setMaximumWidth(140);
    // Hidden until setBranch receives a non-empty branch.
    m_branchTab->hide();
    connect(m_branchTab, &QToolButton::clicked, this, [this] {
        // The Git section's worktree list brings this folder into view.
        if (m_branchFolder.isEmpty())
            return;
        m_appState.setPendingWorktreeFocusPath(m_branchFolder);
        m_appState.setSelectedGitSection(GitSection::worktrees);
    });
    row->addWidget(m_branchTab);

    m_dragHandle = new FlatButton(m_tabStrip);
    m_dragHandle->setObjectName(QStringLiteral("paneDragHandle"));
    m_dragHandle->setAccessibleName(tr("Move pane"));
    m_dragHandle->setToolTip(tr("Drag to reorder · right-click to send to another workspace"));
    m_dragHandle->setCursor(Qt::OpenHandCursor);
    m_dragHandle->setAutoRaise(true);
    m_dragHandle->setContextMenuPolicy(Qt::CustomContextMenu);
    // Presses and moves on the handle reach eventFilter below, which turns them into a drag.
    m_dragHandle->installEventFilter(this);
    connect(m_dragHandle, &QToolButton::customContextMenuRequested, this,
            [this](const QPoint &pos) { showHandleMenu(m_dragHandle->mapToGlobal(pos)); });
    row->addWidget(m_dragHandle);
}

void AgentPaneView::buildHeader()
{
    TerminalPaneHeader::Callbacks callbacks;
    callbacks.onRename = [this] { beginRename(); };
    callbacks.onChooseRepo = [this] { chooseRepo(); };
    callbacks.onRestart = [this] { Q_EMIT restartRequested(m_paneId); };
    callbacks.onExport = [this] { exportSession(); };
    callbacks.onNewWorktree = [this] { createWorktree(); };
    // The callbacks route the header's buttons to this view's actions; a restart goes up as a
    // signal with the pane id.
    m_header = new TerminalPaneHeader(m_appState, m_model, m_paneId, std::move(callbacks), m_card);
}

void AgentPaneView::refresh(const Pane &pane, bool isActive, int paneCount, bool canMove)
{
    m_isActive = isActive;
    m_paneCount = paneCount;
    m_shownPane = pane;
    // A name being typed is never overwritten by the model's copy.
    if (!m_nameField->hasFocus() && m_nameField->text() != pane.name)
        m_nameField->setText(pane.name);
    m_dragHandle->setVisible(canMove);
    // Empty when the pane has no working folder, which makes the branch tab's click do nothing.
    m_branchFolder = pane.effectiveWorkingDir().value_or(QString());
    m_header->refresh(pane, isActive);
    // Cleared first so a pane that is now shown, or no longer started, drops a terminal left
    // waiting by an earlier refresh.
    m_deferredTerminal.reset();
    if (pane.started && m_wasInView)
        showTerminal(pane);
    else if (pane.started)
        m_deferredTerminal = pane; // its agent starts when the pane first comes into view
    else
        showChooser();
    // Restyling and overlays come after the content choice, since both ask whether the terminal is
    // the current widget.
    restyle(pane);
    updateOverlays(pane);
}

void AgentPaneView::updateOverlays(const Pane &pane)
{
    updateWorktreeTag();
    updateActivityBar(pane);
    // The presence install card sits between the header and the terminal of an agent that
    // could report its presence but has not been set up.
    const bool showsTerminal = m_terminal && m_content->currentWidget() == m_terminal;
    // Only over a visible terminal, and only when the banner state says this agent can be set up.
    const bool offered = showsTerminal && PresenceBannerState::isVisible(pane.agent);
    // The banner is rebuilt rather than updated when the agent changes; the check below then makes
    // a new one.
    if (m_presenceBanner && (!offered || m_presenceBanner->agent().id != pane.agent.id))
        delete m_presenceBanner.data();
    if (offered && !m_presenceBanner) {
        m_presenceBanner = new PresenceInstallBanner(pane.agent, m_appState.currentTheme(),
                                                     [this] { Q_EMIT presenceBannerChanged(); }, m_card);
        // Index 1 puts it right after the header, the first item of the card's layout.
        static_cast<QVBoxLayout *>(m_card->layout())->insertWidget(1, m_presenceBanner);
        m_presenceBanner->show();
    }
}

void AgentPaneView::updateActivityBar(const Pane &pane)
{
    // Only the default agent reports its tool calls; the bar lies over the terminal's top edge.
    const bool showsTerminal = m_terminal && m_content->currentWidget() == m_terminal;
    const bool wanted = showsTerminal && pane.agent.isClaude();
    const QString agentId = ClaudeTerminalSplitViewModel::agentIdText(pane.id);
    const QString repoPath = pane.repoPath.value_or(QString());
    // A new terminal view, agent id or repository means a new bar; otherwise the existing bar only
    // takes the theme.
    if (m_activityBar && (!wanted || m_activityBar->parentWidget() != m_terminal ||
                          m_activityBar->agentId() != agentId || m_activityBar->repoPath() != repoPath))
        delete m_activityBar.data();
    if (wanted && !m_activityBar)
        m_activityBar = new PaneActivityBar(*m_appState.toolActivityFeed(), agentId, repoPath,
                                            m_appState.currentTheme(), m_terminal);
    else if (m_activityBar)
        m_activityBar->setTheme(m_appState.currentTheme());
}

void AgentPaneView::updateWorktreeTag()
{
    // Over the terminal only: a pane still choosing its folder has no peers to warn about.
    const bool showsTerminal = m_terminal && m_content->currentWidget() == m_terminal;
    m_worktreeTag->setAnchor(m_terminal);
    // With no terminal shown the peer list is empty, so the tag has no peers to show.
    m_worktreeTag->setPeers(showsTerminal ? m_model.sharedWorktreePeers(m_paneId)
                                          : QList<ClaudeTerminalSplitViewModel::SharedWorktreePeer>{},
                            m_appState.currentTheme());
}

void AgentPaneView::setInView(bool inView)
{
    // Only the first report of being in view counts; later calls, and any false, do nothing.
    if (!inView || m_wasInView)
        return;
    m_wasInView = true;
    // exchange empties the deferred pane so its terminal is made only once.
    if (const std::optional<Pane> pane = std::exchange(m_deferredTerminal, std::nullopt)) {
        showTerminal(*pane);
        updateOverlays(*pane);
    }
}

void AgentPaneView::showChooser()
{
    // Made on first need: most panes run an agent and never show it.
    if (!m_chooser) {
        TerminalRepoSelectView::Actions actions;
        // A pick is added to the recent folders, then starts the pane's agent in that folder.
        const auto pick = [this](const QString &path) {
            m_appState.rememberRecentRepo(path);
            m_model.start(m_paneId, path);
        };
        actions.onPick = pick;
        // "Open…": a folder from the panel is a pick like a recent one, and joins the recents.
        actions.onOpen = [this, pick] {
            m_model.focus(m_paneId);
            if (!m_dialogs.chooseFolder)
                return;
            // The folder dialog runs its own event loop, during which this view may be deleted;
            // the pick only goes ahead if the view still exists.
            QPointer<AgentPaneView> self(this);
            const std::optional<QString> folder = m_dialogs.chooseFolder(this, tr("Select a Git Repository"));
            if (folder && self)
                pick(*folder);
        };
        actions.onCreateRepo = [this] { createRepo(); };
        // Skipping starts the agent with no folder.
        actions.onSkip = [this] { m_model.start(m_paneId, std::nullopt); };
        actions.onFocus = [this] { m_model.focus(m_paneId); };
        m_chooser = new TerminalRepoSelectView(m_appState.currentTheme(), std::move(actions), m_card);
        m_chooser->installEventFilter(m_pressWatcher);
        m_content->addWidget(m_chooser);
    }
    m_chooser->setTheme(m_appState.currentTheme());
    // Recents are reloaded on every show, not only when the chooser is first built.
    m_chooser->setRecents(m_appState.allRecentRepos());
    if (m_terminal) {
        // The terminal view is removed and deleted and its identity cleared, so the next
        // showTerminal builds a new one.
        m_content->removeWidget(m_terminal);
        delete m_terminal.data();
        m_terminalIdentity.clear();
    }
    m_content->setCurrentWidget(m_chooser);
}

void AgentPaneView::showTerminal(const Pane &pane)
{
    const AppTheme &theme = m_appState.currentTheme();
    const std::optional<QString> repoPath = pane.repoPath;
    // Context goes to the default agent and to any agent that names a context file; others get an
    // empty string.
    const bool takesContext = pane.agent.isClaude() || pane.agent.contextFileName.has_value();
    AppState &appState = m_appState;
    // Kept as a function so the session asks for the context when it needs it, not now.
    const auto injectionContext = [&appState, repoPath, takesContext] {
        return takesContext ? appState.terminalInjectionContext(repoPath) : QString();
    };
    // Only a light theme is passed on; a dark one leaves the setting unset.
    const std::optional<QString> colorTheme =
        theme.isDark ? std::nullopt : std::optional<QString>(QStringLiteral("light"));
    const auto settingsJSON = [pane, colorTheme]() -> std::optional<QString> {
        if (!pane.agent.isClaude())
            return std::nullopt;
        return ContextHookService::combinedSettingsJSON(ClaudeTerminalSplitViewModel::agentIdText(pane.id),
                                                        PermissionHookService::hookedTools(),
                                                        pane.repoPath.value_or(QString()), colorTheme);
    };
    const auto mcpConfigJSON = [pane]() -> std::optional<QString> {
        if (!pane.agent.isClaude())
            return std::nullopt;
        const QString agentId = ClaudeTerminalSplitViewModel::agentIdText(pane.id);
        const QString folder = pane.repoPath ? QFileInfo(*pane.repoPath).fileName() : QString();
        // e.g. repository /work/app and an agent id starting "3f2a" give "app · 3f2a"; with no
        // repository the label is "Terminal · 3f2a".
        const QString label = (folder.isEmpty() ? QStringLiteral("Terminal") : folder) + QStringLiteral(" · ") +
                              agentId.left(4);
        return CoordinationServerService::mcpConfigJSON(pane.repoPath.value_or(QString()), agentId, label);
    };
    AgentTerminalSession *session = m_model.session(pane, m_appState.claudeModel(), m_appState.claudeMode(), theme,
                                                    injectionContext, mcpConfigJSON, settingsJSON);
    auto *terminalSession = qobject_cast<TerminalSession *>(session);
    // A session of any other kind leaves the content as it was.
    if (!terminalSession)
        return;
    // The view is rebuilt only when the agent id or the session's signature changes; the same
    // session on a later refresh keeps its view.
    const QString identity = ClaudeTerminalSplitViewModel::agentIdText(pane.id) + QLatin1Char('|') + session->signature();
    if (identity != m_terminalIdentity || !m_terminal) {
        if (m_terminal) {
            m_content->removeWidget(m_terminal);
            delete m_terminal.data();
        }
        m_terminalIdentity = identity;
        m_presenceKey = PanePresence::registrationKey(pane);
        // A new view also attaches the pane's presence, and the key is stored so later refreshes
        // can tell when it changes.
        PanePresence::attach(m_appState, *session, pane);
        m_terminal = new ClaudeTerminalView(terminalSession, m_appState.zoomLevel(),
                                            m_model.shouldClaimKeyboardFocus(pane.id), kTerminalPadding, m_card);
        m_terminal->setObjectName(QStringLiteral("paneTerminal"));
        // The terminal's own press watcher only makes the pane active.
        m_terminal->terminal()->installEventFilter(new TerminalChrome::PressWatcher(
            [this] { m_model.focus(m_paneId); }, m_terminal));
        m_content->addWidget(m_terminal);
    } else {
        // An existing view only follows the zoom level and registers presence again if its key
        // moved.
        m_terminal->setZoom(m_appState.zoomLevel());
        if (const QString key = PanePresence::registrationKey(pane); key != m_presenceKey) {
            m_presenceKey = key;
            PanePresence::registerPane(m_appState, pane);
        }
    }
    m_content->setCurrentWidget(m_terminal);
}

void AgentPaneView::setRowGeometry(double length, double spacing, PaneAxis axis)
{
    // e.g. 300-pixel panes with 8 pixels between them give a pitch of 308, the travel finishDrag
    // counts as one position.
    m_pitch = length + spacing;
    m_axis = axis;
}

void AgentPaneView::setBranch(const QString &branch)
{
    // Nothing changes when the branch is the same and the tab's visibility already matches it.
    if (branch == m_branchTab->property("branch").toString() && m_branchTab->isVisibleTo(this) == !branch.isEmpty())
        return;
    m_branchTab->setProperty("branch", branch);
    const QFontMetrics metrics(m_branchTab->font());
    // The 140 maximum width less 16, 9 and 4 leaves 111 pixels for the text before it is cut with
    // an ellipsis.
    m_branchTab->setText(metrics.elidedText(branch, Qt::ElideRight, 140 - 16 - 9 - 4));
    const QString help = tr("Show \u2018%1\u2019 in Worktrees").arg(branch);
    m_branchTab->setToolTip(help);
    m_branchTab->setAccessibleName(help);
    m_branchTab->setVisible(!branch.isEmpty());
}

void AgentPaneView::focusTerminal()
{
    // Does nothing before a terminal exists.
    if (m_terminal && m_terminal->terminal())
        m_terminal->terminal()->setFocus(Qt::OtherFocusReason);
}

void AgentPaneView::chooseRepo()
{
    // Focus comes first, so the pane is active even when the dialog is missing or cancelled.
    m_model.focus(m_paneId);
    if (!m_dialogs.chooseFolder)
        return;
    if (const std::optional<QString> folder = m_dialogs.chooseFolder(this, tr("Select a folder for this terminal")))
        m_model.start(m_paneId, *folder);
}

void AgentPaneView::createRepo()
{
    // While a sheet is still recorded, a second one is not opened.
    if (m_newProjectSheet)
        return;
    auto *sheet = new NewProjectSheet(m_appState.currentTheme(), window());
    sheet->setObjectName(QStringLiteral("paneNewProjectSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_newProjectSheet = sheet;
    connect(sheet, &NewProjectSheet::created, this, [this, sheet](const QString &folder) {
        // The folder joins the app's repositories before the pane starts in it; accept then closes
        // the sheet, which deletes itself on close.
        m_appState.connectRepo(folder);
        m_model.start(m_paneId, folder);
        sheet->accept();
    });
    sheet->open();
}

void AgentPaneView::createWorktree()
{
    const std::optional<Pane> pane = m_model.pane(m_paneId);
    const std::optional<QString> mainRoot =
        pane && pane->repoPath ? GitService::findMainRepoRoot(*pane->repoPath) : std::nullopt;
    // A pane without a folder, or whose folder has no main repository root, gets an error toast
    // and no sheet.
    if (!mainRoot) {
        ToastManager::shared().show(tr("Not a Git repository"),
                                    tr("Worktrees need a folder inside a Git repository."),
                                    ToastManager::Style::error);
        return;
    }
    if (m_newWorktreeSheet)
        return;
    auto *sheet = new NewWorktreeSheet(*mainRoot, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_newWorktreeSheet = sheet;
    connect(sheet, &NewWorktreeSheet::created, this,
            [this](const QString &folder) { m_model.followWorktree(folder, m_paneId); });
    sheet->open();
}

void AgentPaneView::exportSession()
{
    // The text as it is now, before the panel opens.
    const std::optional<QString> text = m_model.exportText(m_paneId);
    // Nothing is written without text or a save dialog, and nothing when the dialog is cancelled.
    if (!text || !m_dialogs.saveFile)
        return;
    if (const auto path = m_dialogs.saveFile(this, tr("Export Session"), m_model.exportFileName(m_paneId)))
        ClaudeTerminalSplitViewModel::writeExport(*path, *text);
}

void AgentPaneView::beginRename()
{
    m_nameField->setFocus(Qt::OtherFocusReason);
    // Selecting all lets typing replace the whole name.
    m_nameField->selectAll();
}

void AgentPaneView::restyle(const Pane &pane)
{
    const AppTheme &theme = m_appState.currentTheme();
    // Restyle only when what it shows changed.
    const bool waiting = isWaiting();
    // The key holds everything the look depends on: theme, active, two or more panes, waiting,
    // tint, agent and zoom. A presence change that leaves the waiting state as it was restyles
    // nothing.
    const QString key = QStringList{theme.name, QString::number(m_isActive), QString::number(m_paneCount >= 2),
                                    QString::number(waiting),
                                    pane.tint ? pane.tint->name() : QString(), pane.agent.id,
                                    QString::number(m_appState.zoomLevel())}
                            .join(QLatin1Char('|'));
    if (key == m_styleKey)
        return;
    m_styleKey = key;
    const QColor text = theme.editorText.color();
    const QColor accent = theme.accentColor.color();
    m_tint = pane.tint;
    if (waiting) {
        // Even on the active pane: the agent needs the user.
        m_border = CVDesignTokens::cvWaiting();
        m_borderWidth = 2;
    } else if (m_isActive && m_paneCount >= 2) {
        m_border = CVDesignTokens::withOpacity(accent, 0.7);
        m_borderWidth = 1;
    } else {
        m_border = theme.borderSubtle();
        m_borderWidth = 1;
    }
    // A tinted pane's tab uses the tint at 0.85; otherwise white at alpha 26 on dark themes or the
    // secondary surface on light ones.
    QColor tabFill = pane.tint ? CVDesignTokens::withOpacity(*pane.tint, 0.85)
                               : (theme.isDark ? QColor(255, 255, 255, 26) : theme.surfaceSecondary());
    const QColor nameColor = CVDesignTokens::withOpacity(text, m_isActive ? 0.95 : 0.6);
    // The name field sits on a tab this view paints; its own background stays clear.
    m_nameFill = tabFill;
    QPalette field = m_nameField->palette();
    field.setColor(QPalette::Text, nameColor);
    field.setColor(QPalette::Base, Qt::transparent);
    m_nameField->setPalette(field);
    const QColor handleFill = theme.isDark ? QColor(255, 255, 255, 15) : theme.surfaceSecondary();
    TerminalChrome::styleIconButton(m_dragHandle, QStringLiteral("line.3.horizontal"), 12,
                                    CVDesignTokens::withOpacity(text, 0.5), m_appState.zoomLevel());
    m_dragHandle->setLook({{}, handleFill, 7, true, QMargins(12, 2, 12, 2), {}, 1});
    const QColor branchTone = CVDesignTokens::withOpacity(accent, m_isActive ? 0.95 : 0.6);
    m_branchTab->setIcon(SymbolIcon::icon(QStringLiteral("branch"), branchTone));
    m_branchTab->setLook(
        {branchTone, CVDesignTokens::withOpacity(accent, 0.12), 7, true, QMargins(8, 4, 8, 4), {}, 1});
    if (m_chooser)
        m_chooser->setTheme(theme);
    // Repaints so paintEvent picks up the new border, tint and name fill.
    update();
}

void AgentPaneView::paintEvent(QPaintEvent *)
{
    // The name tab is painted here, under the transparent field, at the field's own position and
    // size.
    if (m_nameField->isVisible()) {
        QPainter tab(this);
        paintRoundedFill(tab, QRectF(QRect(m_nameField->mapTo(this, QPoint()), m_nameField->size())),
                         m_nameFill, 7, true);
    }
    // The card's fill: on dark themes only a tint; on light ones the panel colour under it.
    const AppTheme &theme = m_appState.currentTheme();
    QList<QColor> fills;
    if (!theme.isDark)
        fills << theme.chatPanelBackground.color();
    // The tint goes on top at 0.3, so on light themes it shades the panel colour beneath it.
    if (m_tint)
        fills << CVDesignTokens::withOpacity(*m_tint, 0.3);

    // Antialiased rounded shapes over a whole pane are costly to rasterise on every repaint
    // (a workspace switch repaints every pane): a small card holding the corners is drawn
    // once per look, and the pane is pieced together from it with plain fills.
    const int edge = kCardRadius + int(std::ceil(m_borderWidth)) + 1;
    // e.g. a 1-pixel border gives edge 10 + 1 + 1 = 12 and side 25; a 2-pixel one gives 13 and 27.
    // The odd side leaves one middle row and column to stretch.
    const int side = 2 * edge + 1;
    const qreal ratio = devicePixelRatioF();
    // The device pixel ratio is part of the key, so on a screen with another ratio the image is
    // drawn again at that resolution.
    QStringList key{QString::number(ratio), m_border.name(QColor::HexArgb), QString::number(m_borderWidth)};
    for (const QColor &fill : std::as_const(fills))
        key << fill.name(QColor::HexArgb);
    const QString cacheKey = key.join(QLatin1Char('|'));
    if (cacheKey != m_cardCacheKey) {
        m_cardCacheKey = cacheKey;
        // Sized in device pixels and tagged with the ratio, matching the source rectangles scaled
        // by the same ratio below.
        m_cardCache = QPixmap(QSize(side, side) * ratio);
        m_cardCache.setDevicePixelRatio(ratio);
        m_cardCache.fill(Qt::transparent);
        QPainter cache(&m_cardCache);
        cache.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
        for (const QColor &fill : std::as_const(fills))
            cache.fillPath(path, fill);
        cache.setPen(QPen(m_border, m_borderWidth));
        cache.drawPath(path);
    }
    const QRect card = m_card->geometry();
    // A card smaller than the image in either direction paints nothing of its own.
    if (card.width() < side || card.height() < side)
        return;
    QPainter painter(this);
    const auto piece = [&](const QRect &target, const QRect &source) {
        painter.drawPixmap(QRectF(target), m_cardCache,
                           QRectF(QPointF(source.topLeft()) * ratio, QSizeF(source.size()) * ratio));
    };
    const int l = card.left(), t = card.top(), w = card.width(), h = card.height();
    const int midW = w - 2 * edge, midH = h - 2 * edge;
    // Corners copy whole edge × edge squares; the right and bottom ones start at edge + 1, past
    // the middle column or row.
    piece({l, t, edge, edge}, {0, 0, edge, edge});
    piece({l + w - edge, t, edge, edge}, {edge + 1, 0, edge, edge});
    piece({l, t + h - edge, edge, edge}, {0, edge + 1, edge, edge});
    piece({l + w - edge, t + h - edge, edge, edge}, {edge + 1, edge + 1, edge, edge});
    // Sides stretch the single middle column or row; e.g. with edge 12 and a 400-pixel-wide card,
    // column 12 becomes a 376-pixel top strip.
    piece({l + edge, t, midW, edge}, {edge, 0, 1, edge});
    piece({l + edge, t + h - edge, midW, edge}, {edge, edge + 1, 1, edge});
    piece({l, t + edge, edge, midH}, {0, edge, edge, 1});
    piece({l + w - edge, t + edge, edge, midH}, {edge + 1, edge, edge, 1});
    // The centre holds no border, so plain fills in the same order as in the image complete it.
    for (const QColor &fill : std::as_const(fills))
        painter.fillRect(QRect(l + edge, t + edge, midW, midH), fill);
}

// ---- dragging and sending ----

bool AgentPaneView::eventFilter(QObject *watched, QEvent *event)
{
    // Only the drag handle is handled here, and every event is passed on afterwards, so the handle
    // still receives its own clicks.
    if (watched != m_dragHandle)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A left press only records where it began; the drag has not started yet.
        if (mouse->button() == Qt::LeftButton)
            m_dragStart = mouse->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A drag starts once the pointer is 3 pixels (Manhattan) from the press, and only once per
        // press.
        if (m_dragStart && !m_dragStartIndex &&
            (mouse->globalPosition().toPoint() - *m_dragStart).manhattanLength() >= 3) {
            const QList<Pane> panes = m_model.panes();
            int index = 0;
            // Finds the pane's current index; an id missing from the list leaves 0.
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
    // A press that never passed the threshold, or a zero pitch, moves nothing, but the drag state
    // is reset either way.
    if (m_dragStart && m_dragStartIndex && m_pitch > 0) {
        const QPoint delta = globalPos - *m_dragStart;
        const double along = m_axis == PaneAxis::vertical ? delta.y() : delta.x();
        // e.g. a pitch of 308 and 470 pixels of travel give round(1.53) = 2, so a pane at index 1
        // is asked to move to 3; the model receives that index as it is.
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
        // The active workspace is left out, since the pane is already there.
        if (workspace.id == m_model.activeWorkspaceId())
            continue;
        const QUuid target = workspace.id;
        // A workspace without a name is listed as "Untitled".
        menu->addAction(literalText(workspace.name.isEmpty() ? tr("Untitled") : workspace.name), this,
                        [this, target] { m_model.movePaneToWorkspace(m_paneId, target); });
    }
    menu->addAction(tr("New workspace"), this, [this] { m_model.movePaneToNewWorkspace(m_paneId); });
    menu->popup(globalPos);
}

} // namespace corvane
