#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

#include "Models/AppModels.h"

class QSplitter;
class QVBoxLayout;

namespace corvane {

class AppState;
class InboxToolbarButton;
class KeybindingStore;
class KeyboardMonitor;
class MainMenus;
class FeedbackCoordinator;
class MainToolbar;
class RepoTabBar;
class SidebarView;
class ToastOverlay;
class WorkflowTerminalView;

// The main window: the sidebar and the section detail side by side, the bottom
// terminal panel, the toolbar and the menus, with the toasts above everything.
// It routes the selected section to the view that fills the detail and reacts
// to the app-wide notifications.
class ContentView : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1400, 900};
    static constexpr QSize kMinimumSize{1000, 600};
    static inline const QString kShowTerminalKey = QStringLiteral("showWorkflowTerminal");
    static inline const QString kTerminalHeightKey = QStringLiteral("terminalHeight");
    static constexpr double kDefaultTerminalHeight = 250;

    ContentView(AppState &appState, KeybindingStore &keybindings, QWidget *parent = nullptr);
    // With a key-binding store of its own, on the standard user defaults.
    explicit ContentView(AppState &appState, QWidget *parent = nullptr);
    ~ContentView() override;

    AppState &appState() const { return m_appState; }
    QWidget *detailArea() const { return m_detailArea; }
    // The view now filling the detail; made anew on every switch.
    QWidget *detailView() const { return m_detailView; }
    ToastOverlay *toastOverlay() const { return m_toastOverlay; }
    SidebarView *sidebar() const { return m_sidebar; }
    MainToolbar *toolbar() const { return m_toolbar; }
    InboxToolbarButton *inboxButton() const { return m_inboxButton; }
    MainMenus *menus() const { return m_menus; }
    FeedbackCoordinator *feedback() const { return m_feedback; }
    KeyboardMonitor *keyboardMonitor() const { return m_keyboardMonitor; }
    KeybindingStore &keybindings() const { return m_keybindings; }
    // The command palette and the cheat sheet while they are shown.
    QWidget *commandPalette() const;
    QWidget *cheatSheet() const;
    // The bottom terminal panel while it is shown.
    WorkflowTerminalView *bottomTerminal() const;
    bool showTerminal() const { return m_showTerminal; }
    double terminalHeight() const { return m_terminalHeight; }

    // Sizes the window to 1400 × 900 and centres it on its screen.
    void configureWindow();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyTheme();
    // The window's own parts; the detail view is left to applyTheme().
    void restyle();
    // Section views that follow the theme themselves, so a theme change keeps them.
    static bool restylesItself(SidebarSection section);
    void routeDetail();
    void rebuildDetail();
    QWidget *makeDetailView();
    QWidget *withRepoTabs(QWidget *content);
    void setShowTerminal(bool show);
    void onNotification(const QString &name, const QVariant &object);
    void setPaletteShown(bool shown);
    void setCheatSheetShown(bool shown);
    void updateChordTips();
    void addInboxAccessory();

    AppState &m_appState;
    std::unique_ptr<KeybindingStore> m_ownKeybindings;
    KeybindingStore &m_keybindings;
    KeyboardMonitor *m_keyboardMonitor = nullptr;
    QPointer<QWidget> m_paletteLayer;
    QPointer<QWidget> m_cheatSheetLayer;
    SidebarView *m_sidebar = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_detailColumn = nullptr;
    QWidget *m_detailArea = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QPointer<QWidget> m_detailView;
    QString m_detailKey; // what the detail shows now, so an unchanged selection keeps the view
    QPointer<WorkflowTerminalView> m_bottomTerminal;
    ToastOverlay *m_toastOverlay = nullptr;
    MainToolbar *m_toolbar = nullptr;
    InboxToolbarButton *m_inboxButton = nullptr;
    MainMenus *m_menus = nullptr;
    FeedbackCoordinator *m_feedback = nullptr;
    bool m_showTerminal = false;
    double m_terminalHeight = kDefaultTerminalHeight;
    bool m_configured = false;
};

} // namespace corvane
