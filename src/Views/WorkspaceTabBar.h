#pragma once

#include <optional>

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Views/Components/FlatButton.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace corvane {

class AppState;

// The strip across the top of the Agents section: one tab per workspace
// (switch, rename, reorder by dragging, close), an overflow chip for tabs out
// of view, the pane-row direction and a new workspace. Holds no workspace data.
class WorkspaceTabBar : public QWidget
{
    Q_OBJECT
public:
    using PaneAxis = ClaudeTerminalSplitViewModel::PaneAxis;
    static inline const QString kMimeType = QStringLiteral("application/x-corvane-workspace-id");

    WorkspaceTabBar(AppState &appState, ClaudeTerminalSplitViewModel &model, QWidget *parent = nullptr);

    void setPaneAxis(PaneAxis axis);
    PaneAxis paneAxis() const { return m_paneAxis; }
    // The workspaces whose tabs are not fully in view, in model order.
    QList<QUuid> hiddenWorkspaces() const;
    QWidget *tab(const QUuid &workspaceId) const { return m_tabs.value(workspaceId); }
    std::optional<QUuid> draggingId() const { return m_draggingId; }
    std::optional<QUuid> pendingCloseId() const { return m_pendingCloseId; }
    QMessageBox *closeConfirmation() const { return m_confirm; }

    void beginRename(const QUuid &workspaceId);
    void endRename();
    // The close button's request: always asks first.
    void requestClose(const QUuid &workspaceId);
    // The context menu's "Close Workspace": asks only when chats run there.
    void closeFromMenu(const QUuid &workspaceId);
    // The start and end of a tab drag (the end clears the dragged id wherever it ends).
    void beginTabDrag(const QUuid &workspaceId);
    void endTabDrag();
    // A drag entering a tab: the dragged workspace moves to its place.
    void dragEnteredTab(const QUuid &targetId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void restyle();
    void refreshOverflow();
    void refreshOverflowMark();
    // At least one of the workspace's agents waits for the user.
    bool needsInput(const QUuid &workspaceId) const;
    void scrollToActive();
    void showTabMenu(const QUuid &workspaceId, const QPoint &globalPos);
    void showOverflowMenu();
    void startDrag(const QUuid &workspaceId);

    AppState &m_appState;
    ClaudeTerminalSplitViewModel &m_model;
    PaneAxis m_paneAxis = PaneAxis::horizontal;
    std::optional<QUuid> m_renamingId;
    std::optional<QUuid> m_pendingCloseId;
    std::optional<QUuid> m_draggingId;
    std::optional<QPoint> m_pressPos;
    QPointer<QMessageBox> m_confirm;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_stripLayout = nullptr;
    QHash<QUuid, FilledPanel *> m_tabs;
    QStringList m_structure; // the tabs as last built
    QPointer<QLineEdit> m_renameField;
    FlatButton *m_overflow = nullptr;
    QToolButton *m_axisButton = nullptr;
    QToolButton *m_addButton = nullptr;
};

} // namespace corvane
