#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "Models/TerminalNode.h"

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace corvane {

class AppState;
namespace TerminalChrome {
class ChipStrip;
}
class TerminalSplitModel;
class TerminalWorkspacesModel;
class ShellPaneWidget;

// The Terminal section: a header with split and restart buttons, the tab bar
// of shell workspaces, and the active workspace's split tree of login shells
// with draggable dividers. It owns no model: everything lives in the
// workspaces model of the application state, so leaving the section keeps
// every shell running.
class TerminalSectionView : public QWidget
{
    Q_OBJECT
public:
    TerminalSectionView(AppState &appState, int dividerThickness = 6, QWidget *parent = nullptr);
    ~TerminalSectionView() override;

    int dividerThickness() const { return m_dividerThickness; }
    // The translation a divider drag had reached at its previous step.
    double lastDragTranslation() const { return m_lastDragTranslation; }

    // The pane widget of a leaf while it is shown.
    QWidget *paneWidget(const QUuid &leafId) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class DividerHandle;

    TerminalWorkspacesModel *wsModel() const;
    TerminalSplitModel *model() const;

    void connectModels();
    void scheduleRebuild();
    void rebuildTree();
    void refreshHeader();
    void refreshTabBar();
    void refreshPanes();
    void restyle();
    QWidget *nodeView(const TerminalNode &node, QHash<QString, ShellPaneWidget *> &kept);
    QString paneIdentity(const QUuid &leafId) const;

    void dividerDragChanged(const QUuid &splitID, int index, double translation, double span, int count);
    void dividerDragEnded();

    AppState &m_appState;
    int m_dividerThickness;
    double m_lastDragTranslation = 0;

    QWidget *m_header = nullptr;
    QLabel *m_headerIcon = nullptr;
    QLabel *m_headerTitle = nullptr;
    QLabel *m_badge = nullptr;
    QList<QToolButton *> m_headerButtons;
    QWidget *m_tabBar = nullptr;
    TerminalChrome::ChipStrip *m_chips = nullptr;
    QToolButton *m_addWorkspaceButton = nullptr;
    QWidget *m_treeHost = nullptr;
    QVBoxLayout *m_treeLayout = nullptr;
    QPointer<QWidget> m_tree;
    QList<QWidget *> m_lines;

    // Pane widgets by leaf identity (leaf id and restart token), reused across rebuilds.
    QHash<QString, ShellPaneWidget *> m_panes;
    QPointer<TerminalSplitModel> m_connectedModel;
    bool m_rebuildPending = false;
};

} // namespace corvane
