#pragma once

#include <functional>

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Views/ClaudeTerminalView.h"

class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;

namespace corvane {

class AppState;
class TerminalRepoSelectView;

// One agent pane of the active workspace: a tab strip (name, drag handle)
// above a rounded card holding the pane's header and either its agent's
// terminal or, before the pane has a place to run, the folder chooser.
class AgentPaneView : public QWidget
{
    Q_OBJECT
public:
    using Pane = ClaudeTerminalSplitViewModel::Pane;
    using PaneAxis = ClaudeTerminalSplitViewModel::PaneAxis;
    // The panels that ask the user for a folder or for a file to save; none when
    // cancelled. Tests replace them.
    struct Dialogs
    {
        std::function<std::optional<QString>(QWidget *parent, const QString &title)> chooseFolder;
        std::function<std::optional<QString>(QWidget *parent, const QString &title, const QString &fileName)>
            saveFile;
    };

    AgentPaneView(AppState &appState, ClaudeTerminalSplitViewModel &model, const QUuid &paneId,
                  const Dialogs &dialogs, QWidget *parent = nullptr);
    ~AgentPaneView() override;

    QUuid paneId() const { return m_paneId; }
    // Re-reads the pane; asks the model for its session when it is started.
    void refresh(const Pane &pane, bool isActive, int paneCount, bool canMove);
    // The pitch of the row, for dragging: pane length plus spacing, and the axis.
    void setRowGeometry(double length, double spacing, PaneAxis axis);
    // The branch checked out in the pane's working folder; empty hides the tab.
    void setBranch(const QString &branch);
    void focusTerminal();
    void chooseRepo();
    // Saves the pane's terminal text to a file the user names.
    void exportSession();
    void beginRename();

    ClaudeTerminalView *terminalContainer() const { return m_terminal; }

Q_SIGNALS:
    void restartRequested(const QUuid &paneId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildTabStrip();
    void buildHeader();
    void showTerminal(const Pane &pane);
    void showChooser();
    void restyle(const Pane &pane);
    void showHandleMenu(const QPoint &globalPos);
    void finishDrag(const QPoint &globalPos);

    AppState &m_appState;
    ClaudeTerminalSplitViewModel &m_model;
    QUuid m_paneId;
    const Dialogs &m_dialogs; // the section view's, which outlives its panes
    bool m_isActive = false;
    int m_paneCount = 1;
    std::optional<QColor> m_tint;
    QColor m_border;
    double m_borderWidth = 1;

    double m_pitch = 0;
    PaneAxis m_axis = PaneAxis::horizontal;
    std::optional<QPoint> m_dragStart;
    std::optional<int> m_dragStartIndex;

    QWidget *m_tabStrip = nullptr;
    QLineEdit *m_nameField = nullptr;
    QToolButton *m_dragHandle = nullptr;
    QLabel *m_branchTab = nullptr;
    QString m_styleKey; // the inputs of the last restyle
    QWidget *m_card = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_agentLabel = nullptr;
    QLabel *m_folderLabel = nullptr;
    QList<QToolButton *> m_headerButtons;
    QStackedLayout *m_content = nullptr;
    TerminalRepoSelectView *m_chooser = nullptr;
    QPointer<ClaudeTerminalView> m_terminal;
    QString m_terminalIdentity;
};

} // namespace corvane
