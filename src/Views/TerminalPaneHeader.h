#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "Models/CodingAgent.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"

class QFrame;
class QMenu;
class QMessageBox;
class QDialog;
class QToolButton;
class QHBoxLayout;

namespace corvane {

class ActivityChip;
class AppState;
class BuildRunState;
class BuildControls;
class EditorPicker;
class FlatButton;

// The one-line bar on top of an agent pane: colour tag, folder chip, build
// controls, agent chip, pane menu and close. It keeps only what a popover or a
// confirmation needs; everything lasting goes through the workspaces model.
class TerminalPaneHeader : public QWidget
{
    Q_OBJECT
public:
    using Pane = ClaudeTerminalSplitViewModel::Pane;
    enum class RepoSwitch { openFolder, newWorktree };
    struct Callbacks
    {
        std::function<void()> onRename;
        std::function<void()> onChooseRepo;
        std::function<void()> onRestart;
        std::function<void()> onExport;
        std::function<void()> onNewWorktree;
    };

    TerminalPaneHeader(AppState &appState, ClaudeTerminalSplitViewModel &model, const QUuid &paneId,
                       Callbacks callbacks, QWidget *parent = nullptr);
    void refresh(const Pane &pane, bool isActive);

    // Asks first while the pane's agent is working.
    void requestRepoSwitch(RepoSwitch change);
    void performRepoSwitch(RepoSwitch change);
    // The agent picker's rows: a started pane asks before it changes to another agent.
    void chooseAgent(const CodingAgent &agent);
    void promptCustomAgent();

    // The popovers, opened below their controls; returned for callers that drive them.
    QMenu *openFolderMenu();
    QMenu *openAgentPicker();
    QMenu *openPaneMenu();
    QFrame *openColorPicker();

    // The pane's agent icon at 16 × 16: a template icon in `tone`, others in their accent.
    static QIcon menuAgentIcon(const CodingAgent &agent, const QColor &tone);
    // The close button's tooltip for the workspace as it is.
    static QString closeToolTip(bool canClose);

    BuildControls *buildControls() const { return m_build; }
    ActivityChip *activityChip() const { return m_activityChip; }

private:
    QMenu *newPopupMenu(const QString &objectName, const QString &accessibleName, int width);
    void addMenuRow(QMenu *menu, const QString &title, const QString &symbol, bool destructive,
                    const QString &objectName, std::function<void()> action);
    void showPopup(QWidget *popup, QWidget *anchor);
    void confirmRepoSwitch(RepoSwitch change);
    void confirmAgentSwitch(const CodingAgent &agent);
    void confirm(const QString &name, const QString &text, const QString &confirmTitle,
                 std::function<void(bool)> onAnswer);
    void restyle();
    void paintEvent(QPaintEvent *event) override;

    AppState &m_appState;
    ClaudeTerminalSplitViewModel &m_model;
    QUuid m_paneId;
    Callbacks m_callbacks;
    Pane m_pane;
    bool m_isActive = false;
    QString m_styleKey;
    QColor m_background;

    QToolButton *m_colorTag = nullptr;
    FlatButton *m_folderChip = nullptr;
    ActivityChip *m_activityChip = nullptr;
    BuildControls *m_build = nullptr;
    EditorPicker *m_editor = nullptr;
    QToolButton *m_agentChip = nullptr;
    QToolButton *m_menuButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    QPointer<QMessageBox> m_pendingConfirmation; // a folder or agent switch waiting for an answer
    std::optional<RepoSwitch> m_pendingRepoSwitch;
    std::optional<CodingAgent> m_pendingAgentSwitch;
};

} // namespace corvane
