/*
 * Draws the header row above one terminal pane and turns its controls into calls on the split view
 * model or on the owner's callbacks. refresh stores the pane and its active flag, updates texts
 * and child widgets, then calls restyle, which rebuilds colours and icons only when a key made of
 * theme, active state, tint and agent changes. Each chip opens a popup menu or frame that deletes
 * itself when closed, and menu rows act queued, after the popup is gone. Folder and agent switches
 * that would interrupt work go through a single confirmation at a time, with the pending choice
 * held in an optional until the answer comes.
 */
#include "Views/TerminalPaneHeader.h"

#include <algorithm>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "Models/AppTheme.h"
#include "Services/PermissionHookService.h"
#include "ViewModels/PresenceStore.h"
#include "ViewModels/AppState.h"
#include "Views/ActivityChip.h"
#include "Views/BuildControls.h"
#include "Views/EditorPicker.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ConfirmationBox.h"
#include "Views/Components/FlatButton.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/PopupPlacement.h"
#include "Views/Presence/PanePresence.h"
#include "Views/TerminalChrome.h"

namespace corvane {

namespace {

// The colour tag's label: the pane's colour as an 18 pt disc under an 11 pt ring.
QIcon colorTagIcon(const std::optional<QColor> &tint, const QColor &ring, qreal ratio)
{
    // The pixmap is sized in device pixels, and setting the ratio keeps painting in points: at
    // ratio 2 it is 36×36 pixels.
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // nullopt leaves the disc out, so only the ring shows; this is the "No color" swatch.
    if (tint) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*tint);
        painter.drawEllipse(QRectF(0, 0, 18, 18));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 1));
    // A 10-point ring from (4,4), centred at 9 in the 18-point box; the 1-point pen widens it to
    // about 11.
    painter.drawEllipse(QRectF(3.5 + 0.5, 3.5 + 0.5, 10, 10));
    return QIcon(pixmap);
}

} // namespace

TerminalPaneHeader::TerminalPaneHeader(AppState &appState, ClaudeTerminalSplitViewModel &model, const QUuid &paneId,
                                       Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_model(model), m_paneId(paneId), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("paneHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);

    m_colorTag = TerminalChrome::plainIconButton(tr("Color-tag this terminal"), QStringLiteral("paneColorTag"), this);
    m_colorTag->setIconSize(QSize(18, 18));
    connect(m_colorTag, &QToolButton::clicked, this, [this] { openColorPicker(); });
    row->addWidget(m_colorTag);

    m_folderChip = TerminalChrome::plainIconButton(tr("Working folder / worktree"), QStringLiteral("paneFolderChip"), this);
    m_folderChip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_folderChip->setIconSize(QSize(11, 11));
    m_folderChip->setMaximumWidth(220);
    m_folderChip->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium));
    connect(m_folderChip, &QToolButton::clicked, this, [this] { openFolderMenu(); });
    row->addWidget(m_folderChip);
    // The agent's presence state sits beside the folder chip.
    row->addWidget(new PanePresenceLabel(appState, ClaudeTerminalSplitViewModel::presenceKey(paneId), this));
    // The stretch pushes the activity chip and every control after it to the right edge.
    row->addStretch(1);
    m_activityChip =
        new ActivityChip(*appState.presenceStore(), ClaudeTerminalSplitViewModel::presenceKey(paneId), this);
    row->addWidget(m_activityChip);

    m_build = new BuildControls(appState, model, paneId, this);
    row->addWidget(m_build);
    m_editor = new EditorPicker(this);
    row->addWidget(m_editor);

    m_agentChip = TerminalChrome::plainIconButton(tr("Coding agent"), QStringLiteral("paneAgentChip"), this);
    m_agentChip->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_agentChip->setIconSize(QSize(16, 16));
    connect(m_agentChip, &QToolButton::clicked, this, [this] { openAgentPicker(); });
    row->addWidget(m_agentChip);

    m_menuButton = TerminalChrome::plainIconButton(tr("Pane menu"), QStringLiteral("paneMenuButton"), this);
    m_menuButton->setIconSize(QSize(12, 12));
    connect(m_menuButton, &QToolButton::clicked, this, [this] { openPaneMenu(); });
    row->addWidget(m_menuButton);

    // Starts with the can-close wording; refresh replaces it with the model's actual answer.
    m_closeButton = TerminalChrome::plainIconButton(closeToolTip(true), QStringLiteral("paneCloseButton"), this);
    m_closeButton->setIconSize(QSize(10, 10));
    // Closing the only pane starts it afresh; the tooltip says which one happens.
    connect(m_closeButton, &QToolButton::clicked, this, [this] { m_model.closePane(m_paneId); });
    row->addWidget(m_closeButton);
}

QString TerminalPaneHeader::closeToolTip(bool canClose)
{
    // false means the model restarts the pane instead of removing it.
    return canClose ? tr("Close terminal") : tr("Close and start a fresh chat");
}

void TerminalPaneHeader::refresh(const Pane &pane, bool isActive)
{
    // This copy is what restyle, the menus and the switch checks read later, not the model.
    m_pane = pane;
    m_isActive = isActive;
    // Only the last path component shows: "/work/app" becomes "app".
    m_folderChip->setText(pane.repoPath ? QFileInfo(*pane.repoPath).fileName() : tr("Choose folder…"));
    // Asked on every refresh, since the answer comes from the model rather than from the pane.
    m_closeButton->setToolTip(closeToolTip(m_model.canClose()));
    m_closeButton->setAccessibleName(m_closeButton->toolTip());
    m_agentChip->setAccessibleName(tr("Coding agent: %1").arg(pane.agent.name));
    m_build->refresh(pane, isActive);
    m_activityChip->setTheme(m_appState.currentTheme(), isActive);
    restyle();
    const QColor text = m_appState.currentTheme().editorText.color();
    // Same tone and fill formula as restyle (0.72 or 0.42, then 0.055), so the editor picker
    // matches the folder chip.
    m_editor->setFolder(pane.effectiveWorkingDir(), CVDesignTokens::withOpacity(text, isActive ? 0.72 : 0.42),
                        CVDesignTokens::withOpacity(text, 0.055), m_appState.currentTheme().accentColor.color());
}

void TerminalPaneHeader::restyle()
{
    const AppTheme &theme = m_appState.currentTheme();
    // Fields joined by '|'; QString::number(bool) gives "1" or "0". refresh calls restyle every
    // time, so an unchanged key skips rebuilding icons and looks.
    const QString key = QStringList{theme.name, QString::number(m_isActive), m_pane.tint ? m_pane.tint->name() : QString(),
                                    m_pane.agent.id, m_pane.agent.icon}
                            .join(QLatin1Char('|'));
    if (key == m_styleKey)
        return;
    m_styleKey = key;
    const QColor text = theme.editorText.color();
    const QColor tone = CVDesignTokens::withOpacity(text, m_isActive ? 0.72 : 0.42);
    const QColor fill = CVDesignTokens::withOpacity(text, 0.055);
    // Inactive panes get an invalid QColor, which paintEvent treats as "paint nothing".
    m_background = m_isActive ? CVDesignTokens::withOpacity(theme.accentColor.color(), 0.08) : QColor();
    m_folderChip->setLook({tone, fill, 9, false, QMargins(7, 3, 7, 3), {}});
    // Repaints so the new m_background shows.
    update();
    // The current device pixel ratio keeps the tag icon sharp.
    m_colorTag->setIcon(colorTagIcon(m_pane.tint, CVDesignTokens::withOpacity(text, 0.35), devicePixelRatioF()));
    m_folderChip->setIcon(SymbolIcon::icon(QStringLiteral("folder"), tone));
    m_agentChip->setIcon(menuAgentIcon(m_pane.agent, tone));
    m_menuButton->setIcon(SymbolIcon::icon(QStringLiteral("menu"), CVDesignTokens::withOpacity(text, m_isActive ? 0.6 : 0.4)));
    m_closeButton->setIcon(SymbolIcon::icon(QStringLiteral("xmark"), CVDesignTokens::withOpacity(text, 0.4)));
    m_build->setTone(tone, fill);
}

void TerminalPaneHeader::paintEvent(QPaintEvent *)
{
    if (!m_background.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

QIcon TerminalPaneHeader::menuAgentIcon(const CodingAgent &agent, const QColor &tone)
{
    // Any icon name SymbolIcon does not know falls back to the terminal symbol.
    const QString name = SymbolIcon::contains(agent.icon) ? agent.icon : QStringLiteral("terminal");
    const bool template_ = agent.isTemplateIcon || name == QLatin1String("terminal");
    // Template icons and the fallback take the header tone; other agents use their own accent when
    // it is valid.
    return SymbolIcon::icon(name, template_ || !agent.accent.isValid() ? tone : agent.accent);
}

// ---- popovers ----

void TerminalPaneHeader::showPopup(QWidget *popup, QWidget *anchor)
{
    if (auto *menu = qobject_cast<QMenu *>(popup)) {
        // Sizing first makes the menu's real size available when belowAnchor computes the
        // position.
        menu->adjustSize();
        menu->popup(PopupPlacement::belowAnchor(menu, anchor));
    } else {
        PopupPlacement::showBelow(popup, anchor);
    }
}

QMenu *TerminalPaneHeader::newPopupMenu(const QString &objectName, const QString &accessibleName, int width)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(objectName);
    menu->setAccessibleName(accessibleName);
    // Every open builds a fresh menu that is freed on close; connections that use the menu as
    // context end with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(width);
    menu->setMaximumWidth(width);
    return menu;
}

void TerminalPaneHeader::addMenuRow(QMenu *menu, const QString &title, const QString &symbol, bool destructive,
                                    const QString &objectName, std::function<void()> action)
{
    const AppTheme &theme = m_appState.currentTheme();
    // Destructive rows use a fixed red, the others the editor text colour, both at 90% opacity.
    const QColor color = CVDesignTokens::withOpacity(destructive ? QColor(0xFF, 0x3B, 0x30) : theme.editorText.color(), 0.9);
    QAction *row = menu->addAction(SymbolIcon::icon(symbol, color), title);
    row->setObjectName(objectName);
    // The menu closes first: rows that open a dialog must not open it over the popup.
    connect(row, &QAction::triggered, this, [action = std::move(action)] {
        // An empty action makes the row do nothing.
        if (action)
            action();
    }, Qt::QueuedConnection);
}

QMenu *TerminalPaneHeader::openFolderMenu()
{
    QMenu *menu = newPopupMenu(QStringLiteral("paneFolderMenu"), tr("Folder"), 190);
    addMenuRow(menu, tr("Open Folder…"), QStringLiteral("folder"), false, QStringLiteral("openFolderRow"),
               [this] { requestRepoSwitch(RepoSwitch::openFolder); });
    // New Worktree is offered only when the pane has a repository.
    if (m_pane.repoPath)
        addMenuRow(menu, tr("New Worktree…"), QStringLiteral("folder.badge.plus"), false,
                   QStringLiteral("newWorktreeRow"), [this] { requestRepoSwitch(RepoSwitch::newWorktree); });
    showPopup(menu, m_folderChip);
    return menu;
}

QMenu *TerminalPaneHeader::openAgentPicker()
{
    QMenu *menu = newPopupMenu(QStringLiteral("paneAgentPicker"), tr("Agent"), 184);
    const QColor tone = CVDesignTokens::withOpacity(m_appState.currentTheme().editorText.color(), m_isActive ? 0.72 : 0.42);
    for (const CodingAgent &agent : CodingAgent::pickerPresets()) {
        QAction *row = menu->addAction(menuAgentIcon(agent, tone), agent.name);
        row->setObjectName(QStringLiteral("agentRow_") + agent.id);
        row->setCheckable(true);
        // The row matching the pane's current agent id is checked.
        row->setChecked(agent.id == m_pane.agent.id);
        // agent is captured by value because the loop variable does not outlive the loop; queued
        // like the other rows.
        connect(row, &QAction::triggered, this, [this, agent] { chooseAgent(agent); }, Qt::QueuedConnection);
    }
    menu->addSeparator();
    QAction *custom = menu->addAction(SymbolIcon::icon(QStringLiteral("terminal"), tone), tr("Custom…"));
    custom->setObjectName(QStringLiteral("agentRow_custom"));
    connect(custom, &QAction::triggered, this, [this] { promptCustomAgent(); }, Qt::QueuedConnection);
    showPopup(menu, m_agentChip);
    return menu;
}

QMenu *TerminalPaneHeader::openPaneMenu()
{
    QMenu *menu = newPopupMenu(QStringLiteral("panePopupMenu"), tr("Pane actions"), 196);
    // Wraps a copy of an optional callback as it is now; an empty one does nothing.
    const auto call = [](const std::function<void()> &callback) {
        return [callback] {
            if (callback)
                callback();
        };
    };
    // Shown while the agent waits; it follows the waiting state while the menu is open.
    const QString agentId = m_paneId.toString(QUuid::WithoutBraces);
    // agentId is the pane id without braces; the clear also receives the pane's repository path.
    addMenuRow(menu, tr("Clear needs input"), QStringLiteral("bell.slash"), false, QStringLiteral("clearNeedsInputRow"),
               [this, agentId] { m_appState.clearAgentWaiting(agentId, m_pane.repoPath); });
    // The row addMenuRow just appended.
    QAction *clearRow = menu->actions().constLast();
    QAction *clearDivider = menu->addSeparator();
    clearDivider->setObjectName(QStringLiteral("clearNeedsInputDivider"));
    const auto followWaiting = [this, agentId, clearRow, clearDivider] {
        const bool waiting = m_appState.isAgentWaiting(agentId);
        clearRow->setVisible(waiting);
        clearDivider->setVisible(waiting);
    };
    // Applied once now, then again on each signal; with the menu as context, both connections end
    // when it is deleted.
    followWaiting();
    connect(m_appState.presenceStore(), &PresenceStore::agentsChanged, menu, followWaiting);
    connect(m_appState.terminalPermissionBroker(), &PermissionHookService::pendingRequestsChanged, menu, followWaiting);
    addMenuRow(menu, tr("Rename"), QStringLiteral("pencil"), false, QStringLiteral("renameRow"), call(m_callbacks.onRename));
    addMenuRow(menu, tr("Restart terminal"), QStringLiteral("arrow.counterclockwise"), false,
               QStringLiteral("restartRow"), call(m_callbacks.onRestart));
    addMenuRow(menu, tr("Duplicate pane"), QStringLiteral("plus.square.on.square"), false,
               QStringLiteral("duplicateRow"), [this] { m_model.duplicatePane(m_paneId); });
    addMenuRow(menu, tr("New worktree…"), QStringLiteral("folder.badge.plus"), false, QStringLiteral("newWorktreeRow"),
               [this] { requestRepoSwitch(RepoSwitch::newWorktree); });
    // Here the row stays but is disabled without a repository, whereas the folder menu leaves it
    // out.
    menu->actions().constLast()->setEnabled(m_pane.repoPath.has_value());
    addMenuRow(menu, tr("Export session…"), QStringLiteral("square.and.arrow.up"), false, QStringLiteral("exportRow"),
               call(m_callbacks.onExport));
    menu->addSeparator();
    // The label is chosen when the menu opens; both wordings call closePane.
    addMenuRow(menu, m_model.canClose() ? tr("Close pane") : tr("Close and start fresh"), QStringLiteral("xmark"), true,
               QStringLiteral("closeRow"), [this] { m_model.closePane(m_paneId); });
    showPopup(menu, m_menuButton);
    return menu;
}

QFrame *TerminalPaneHeader::openColorPicker()
{
    // Qt::Popup closes on an outside click, and WA_DeleteOnClose then frees it.
    auto *popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("paneColorPicker"));
    popup->setAccessibleName(tr("Terminal color"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(popup);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *heading = new QLabel(tr("Terminal color"), popup);
    heading->setFont(CVDesignTokens::systemFont(11, CVDesignTokens::Weight::semibold));
    column->addWidget(heading);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    column->addLayout(grid);
    const QColor ring = CVDesignTokens::withOpacity(m_appState.currentTheme().editorText.color(), 0.35);
    // Swatch 0 is "No color" (nullopt), so palette colour k sits at index k + 1 and is titled
    // "Color k+1".
    QList<std::optional<QColor>> swatches{std::nullopt};
    for (const QColor &color : ClaudeTerminalSplitViewModel::tintPalette())
        swatches << color;
    for (int i = 0; i < swatches.size(); ++i) {
        const std::optional<QColor> color = swatches[i];
        auto *swatch = TerminalChrome::plainIconButton(color ? tr("Color %1").arg(i) : tr("No color"),
                                                       QStringLiteral("tintSwatch%1").arg(i), popup);
        swatch->setIconSize(QSize(18, 18));
        swatch->setFixedSize(22, 22);
        swatch->setCheckable(true);
        // Two nullopts compare equal, so an untinted pane has "No color" checked.
        swatch->setChecked(color == m_pane.tint);
        // The current swatch's ring is drawn in the accent colour instead of the plain ring.
        swatch->setIcon(colorTagIcon(color, color == m_pane.tint ? m_appState.currentTheme().accentColor.color() : ring,
                                     devicePixelRatioF()));
        connect(swatch, &QToolButton::clicked, this, [this, popup, color] {
            m_model.setTint(color, m_paneId);
            popup->close();
        });
        // Four swatches a row: index 5 lands in row 1, column 1.
        grid->addWidget(swatch, i / 4, i % 4);
    }
    showPopup(popup, m_colorTag);
    return popup;
}

// ---- switching ----

void TerminalPaneHeader::requestRepoSwitch(RepoSwitch change)
{
    // While a confirmation is open, new requests are dropped instead of stacking more boxes.
    if (m_pendingConfirmation)
        return;
    // Only an agent that is working needs the confirmation; otherwise the switch happens at once.
    if (m_appState.isAgentWorking(ClaudeTerminalSplitViewModel::presenceKey(m_paneId)))
        confirmRepoSwitch(change);
    else
        performRepoSwitch(change);
}

void TerminalPaneHeader::performRepoSwitch(RepoSwitch change)
{
    // openFolder maps to onChooseRepo and newWorktree to onNewWorktree; an empty callback does
    // nothing.
    const auto &callback = change == RepoSwitch::openFolder ? m_callbacks.onChooseRepo : m_callbacks.onNewWorktree;
    if (callback)
        callback();
}

void TerminalPaneHeader::confirmRepoSwitch(RepoSwitch change)
{
    // Held in a member until the answer; the answer handler takes it out.
    m_pendingRepoSwitch = change;
    confirm(QStringLiteral("repoSwitch"),
            tr("Agent is running. Switching the working folder restarts it and interrupts the current turn. "
               "The conversation is kept."),
            tr("Switch anyway"), [this](bool confirmed) {
                // exchange empties the slot before acting, so it is clear whatever the answer.
                const std::optional<RepoSwitch> waiting = std::exchange(m_pendingRepoSwitch, std::nullopt);
                if (confirmed && waiting)
                    performRepoSwitch(*waiting);
            });
}

void TerminalPaneHeader::confirm(const QString &name, const QString &text, const QString &confirmTitle,
                                 std::function<void(bool)> onAnswer)
{
    // A non-empty m_pendingConfirmation blocks requestRepoSwitch and chooseAgent until the box
    // answers.
    m_pendingConfirmation = ConfirmationBox::open(this, name, confirmTitle, text, confirmTitle,
                                                  [this, onAnswer = std::move(onAnswer)](bool confirmed) {
                                                      // Cleared before onAnswer runs, so the answer itself
                                                      // may start another confirmation.
                                                      m_pendingConfirmation.clear();
                                                      onAnswer(confirmed);
                                                  });
}

void TerminalPaneHeader::chooseAgent(const CodingAgent &agent)
{
    if (m_pendingConfirmation)
        return;
    // Only a started pane switching to a different agent asks first; picking the current agent, or
    // any agent before start, applies directly.
    if (m_pane.started && agent.id != m_pane.agent.id)
        confirmAgentSwitch(agent);
    else
        m_model.setAgent(agent, m_paneId);
}

void TerminalPaneHeader::confirmAgentSwitch(const CodingAgent &agent)
{
    m_pendingAgentSwitch = agent;
    confirm(QStringLiteral("agentSwitch"), tr("Switch agent? This ends the current chat in this pane."),
            tr("Switch agent"), [this](bool confirmed) {
                const std::optional<CodingAgent> waiting = std::exchange(m_pendingAgentSwitch, std::nullopt);
                if (confirmed && waiting)
                    m_model.setAgent(*waiting, m_paneId);
            });
}

void TerminalPaneHeader::promptCustomAgent()
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("customAgentDialog"));
    dialog->setWindowTitle(tr("Custom Agent"));
    dialog->setAccessibleName(tr("Custom Agent"));
    // WindowModal blocks only this window, and open() returns at once; the result arrives through
    // the accepted signal.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("<b>%1</b>").arg(tr("Custom Agent")), dialog);
    column->addWidget(title);
    column->addWidget(new QLabel(tr("Enter the command to run in this terminal."), dialog));
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("customAgentCommandField"));
    field->setAccessibleName(tr("Agent command"));
    field->setPlaceholderText(tr("e.g. aider"));
    field->setFixedWidth(240);
    // Opening again on a custom agent shows its current command.
    if (m_pane.agent.id == QLatin1String("custom"))
        field->setText(m_pane.agent.command);
    column->addWidget(field);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *run = buttons->addButton(tr("Run"), QDialogButtonBox::AcceptRole);
    run->setObjectName(QStringLiteral("customAgentRunButton"));
    run->setAccessibleName(run->text());
    run->setDefault(true);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("customAgentCancelButton"));
    cancel->setAccessibleName(cancel->text());
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    const QUuid paneId = m_paneId;
    connect(dialog, &QDialog::accepted, this, [this, field, paneId] {
        // A custom command replaces the agent directly, without the switch confirmation.
        const QString command = field->text().trimmed();
        // A blank or whitespace-only command changes nothing: "  " trims to empty.
        if (!command.isEmpty())
            m_model.setAgent(CodingAgent::custom(command), paneId);
    });
    dialog->open();
}

} // namespace corvane
