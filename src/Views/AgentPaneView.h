#pragma once

#include <functional>

#include <QPixmap>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Views/ClaudeTerminalView.h"
#include "Views/NewProjectSheet.h"
#include "Views/PaneActivityBar.h"
#include "Views/PresenceInstallBanner.h"

class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;

namespace corvane {

class FlatButton;
class AppState;
class TerminalRepoSelectView;
class TerminalPaneHeader;
class NewWorktreeSheet;
class SharedWorktreeTag;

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
    // The card's border as last styled: waiting, active or plain.
    QColor cardBorder() const { return m_border; }
    double cardBorderWidth() const { return m_borderWidth; }
    // Re-reads the pane; asks the model for its session when it is started and has been in view.
    void refresh(const Pane &pane, bool isActive, int paneCount, bool canMove);
    // Whether the pane lies in the visible part of its row. A restored pane scrolled out of
    // sight builds its terminal and starts its agent only once it has been seen.
    void setInView(bool inView);
    // The pitch of the row, for dragging: pane length plus spacing, and the axis.
    void setRowGeometry(double length, double spacing, PaneAxis axis);
    // The branch checked out in the pane's working folder; empty hides the tab.
    void setBranch(const QString &branch);
    void focusTerminal();
    void chooseRepo();
    // The new-project sheet for this pane: the new repository becomes the current one and
    // the pane starts in it.
    void createRepo();
    NewProjectSheet *newProjectSheet() const { return m_newProjectSheet; }
    // Saves the pane's terminal text to a file the user names.
    void exportSession();
    void beginRename();
    // The new-worktree sheet for the pane's repository; the worktree becomes its live folder.
    void createWorktree();
    TerminalPaneHeader *header() const { return m_header; }
    SharedWorktreeTag *worktreeTag() const { return m_worktreeTag; }
    PresenceInstallBanner *presenceBanner() const { return m_presenceBanner; }
    PaneActivityBar *activityBar() const { return m_activityBar; }

    ClaudeTerminalView *terminalContainer() const { return m_terminal; }

Q_SIGNALS:
    void restartRequested(const QUuid &paneId);
    // The presence install card was dismissed: every pane evaluates its card again.
    void presenceBannerChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildTabStrip();
    void buildHeader();
    void showTerminal(const Pane &pane);
    void showChooser();
    void restyle(const Pane &pane);
    void updateWorktreeTag();
    void updateActivityBar(const Pane &pane);
    void updateOverlays(const Pane &pane);
    void showHandleMenu(const QPoint &globalPos);
    void showNameTabMenu(const QPoint &globalPos);
    bool isWaiting() const;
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
    QPixmap m_cardCache; // the card's fill and border as last drawn
    QString m_cardCacheKey;

    double m_pitch = 0;
    PaneAxis m_axis = PaneAxis::horizontal;
    std::optional<QPoint> m_dragStart;
    std::optional<int> m_dragStartIndex;

    QWidget *m_tabStrip = nullptr;
    QLineEdit *m_nameField = nullptr;
    FlatButton *m_dragHandle = nullptr;
    FlatButton *m_branchTab = nullptr;
    QColor m_nameFill;
    QString m_branchFolder; // the folder whose branch the tab shows
    QString m_styleKey; // the inputs of the last restyle
    QWidget *m_card = nullptr;
    TerminalPaneHeader *m_header = nullptr;
    QPointer<NewWorktreeSheet> m_newWorktreeSheet;
    QStackedLayout *m_content = nullptr;
    SharedWorktreeTag *m_worktreeTag = nullptr;
    QPointer<PresenceInstallBanner> m_presenceBanner;
    QPointer<PaneActivityBar> m_activityBar;
    TerminalRepoSelectView *m_chooser = nullptr; // made when first shown
    QObject *m_pressWatcher = nullptr;
    QPointer<ClaudeTerminalView> m_terminal;
    QPointer<NewProjectSheet> m_newProjectSheet;
    QString m_terminalIdentity;
    bool m_wasInView = false;
    std::optional<Pane> m_deferredTerminal;
    std::optional<Pane> m_shownPane; // as last refreshed
    QString m_presenceKey;           // name and folder the pane was last registered with
};

} // namespace corvane
