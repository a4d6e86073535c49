#pragma once

#include <QMainWindow>
#include <QPointer>


class QVBoxLayout;

namespace corvane {

class AppState;
class MainMenus;
class MainToolbar;
class ToastOverlay;
class WorkflowTerminalView;

// The main window: the agent workspaces in the detail, the bottom terminal
// panel, the toolbar and the menus, with the toasts above everything. It
// reacts to the app-wide notifications.
class ContentView : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1400, 900};
    static constexpr QSize kMinimumSize{1000, 600};
    static inline const QString kShowTerminalKey = QStringLiteral("showWorkflowTerminal");
    static inline const QString kTerminalHeightKey = QStringLiteral("terminalHeight");
    static constexpr double kDefaultTerminalHeight = 250;

    explicit ContentView(AppState &appState, QWidget *parent = nullptr);

    AppState &appState() const { return m_appState; }
    QWidget *detailArea() const { return m_detailArea; }
    // The view now filling the detail.
    QWidget *detailView() const { return m_detailView; }
    ToastOverlay *toastOverlay() const { return m_toastOverlay; }
    MainToolbar *toolbar() const { return m_toolbar; }
    MainMenus *menus() const { return m_menus; }
    // The bottom terminal panel while it is shown.
    WorkflowTerminalView *bottomTerminal() const;
    bool showTerminal() const { return m_showTerminal; }
    double terminalHeight() const { return m_terminalHeight; }

    // Sizes the window to 1400 × 900 and centres it on its screen.
    void configureWindow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyTheme();
    void setShowTerminal(bool show);
    void onNotification(const QString &name, const QVariant &object);

    AppState &m_appState;
    QWidget *m_detailColumn = nullptr;
    QWidget *m_detailArea = nullptr;
    QVBoxLayout *m_detailLayout = nullptr;
    QPointer<QWidget> m_detailView;
    QPointer<WorkflowTerminalView> m_bottomTerminal;
    ToastOverlay *m_toastOverlay = nullptr;
    MainToolbar *m_toolbar = nullptr;
    MainMenus *m_menus = nullptr;
    bool m_showTerminal = false;
    double m_terminalHeight = kDefaultTerminalHeight;
    bool m_configured = false;
};

} // namespace corvane
