#pragma once

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Views/AgentPaneView.h"

class QVariantAnimation;

namespace corvane {

class AppState;
class BranchTracker;
class WorkspaceTabBar;

// The row of agent panes: sideways it scrolls only on a sideways wheel (a
// vertical wheel belongs to the terminal under the pointer).
class PaneRowScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;
    bool horizontalOnly = true;

protected:
    void wheelEvent(QWheelEvent *event) override;
};

// The Agents section: the workspace tab bar over the active workspace's row
// of agent panes. The panes' sessions belong to the model, so this view can be
// rebuilt at any time without touching a running agent.
class ClaudeTerminalSplitView : public QWidget
{
    Q_OBJECT
public:
    using PaneAxis = ClaudeTerminalSplitViewModel::PaneAxis;
    static constexpr double kMinPaneWidth = 460;
    static constexpr double kMinPaneHeight = 220;
    static constexpr double kSpacing = 8;
    static constexpr double kPadding = 12;
    static inline const QString kSkipRestartConfirmKey = QStringLiteral("restartChatSkipConfirm");

    explicit ClaudeTerminalSplitView(AppState &appState, QWidget *parent = nullptr);
    ~ClaudeTerminalSplitView() override;

    ClaudeTerminalSplitViewModel &model() const { return *m_model; }
    WorkspaceTabBar *tabBar() const { return m_tabBar; }
    PaneRowScrollArea *paneRow() const { return m_scroll; }
    AgentPaneView *paneView(const QUuid &paneId) const { return m_paneViews.value(paneId); }
    PaneAxis effectiveAxis() const;
    // Replaces the folder and save panels (tests).
    void setDialogs(const AgentPaneView::Dialogs &dialogs) { m_dialogs = dialogs; }

    // Restarts the pane at once or, unless the user said not to ask, after a confirmation.
    void requestRestart(const QUuid &paneId);
    QString restartPaneName(const QUuid &paneId) const;
    QMessageBox *restartConfirmation() const { return m_restartConfirm; }
    // The folders of every pane of every workspace, for branch tracking.
    QSet<QString> trackedWorkingDirs() const;
    // A draft waiting to be sent (the drift view's fix request) goes to the active pane's
    // default agent once it runs and has reported its state; the draft and the request are
    // then cleared.
    void deliverPendingDraft();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void layoutPanes();
    void revealActivePane();
    void updatePanesInView();
    bool isPaneOnScreen(const QWidget *pane) const;

    AppState &m_appState;
    QPointer<ClaudeTerminalSplitViewModel> m_model;
    AgentPaneView::Dialogs m_dialogs;
    WorkspaceTabBar *m_tabBar = nullptr;
    PaneRowScrollArea *m_scroll = nullptr;
    QWidget *m_rowContent = nullptr;
    QHash<QUuid, AgentPaneView *> m_paneViews;
    QList<AgentPaneView *> m_shown;
    QUuid m_lastActivePane;
    QUuid m_lastActiveWorkspace;
    QPointer<QMessageBox> m_restartConfirm;
    QVariantAnimation *m_revealAnimation = nullptr;
    BranchTracker *m_branchTracker = nullptr;
    bool m_syncQueued = false;
};

} // namespace corvane
