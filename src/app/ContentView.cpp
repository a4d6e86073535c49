#include "app/ContentView.h"

#include <QScreen>
#include <QVBoxLayout>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ToastManager.h"
#include "Views/ClaudeTerminalSplitView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Components/ToastOverlay.h"
#include "Views/MainToolbar.h"
#include "Views/WorkflowTerminalView.h"
#include "app/MainMenus.h"

namespace corvane {

ContentView::ContentView(AppState &appState, QWidget *parent) : QMainWindow(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Corvane Lite"));
    resize(kDefaultSize);
    setMinimumSize(kMinimumSize);

    UserDefaults &defaults = UserDefaults::standard();
    m_showTerminal = defaults.boolValue(kShowTerminalKey, false);
    m_terminalHeight = defaults.doubleValue(kTerminalHeightKey, kDefaultTerminalHeight);

    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("contentRoot"));
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    m_detailColumn = new QWidget(root);
    m_detailColumn->setObjectName(QStringLiteral("detailColumn"));
    auto *column = new QVBoxLayout(m_detailColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_detailArea = new QWidget(m_detailColumn);
    m_detailArea->setObjectName(QStringLiteral("detailArea"));
    m_detailLayout = new QVBoxLayout(m_detailArea);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailLayout->setSpacing(0);
    column->addWidget(m_detailArea, 1);
    rootLayout->addWidget(m_detailColumn);
    setCentralWidget(root);

    m_toolbar = new MainToolbar(this);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_menus = new MainMenus(*this, m_appState);

    // Above every section view.
    m_toastOverlay = new ToastOverlay(m_appState.currentTheme(), ToastManager::shared(), root);

    connect(&m_appState, &AppState::currentThemeChanged, this, &ContentView::applyTheme);
    connect(&m_appState, &AppState::currentRepoPathChanged, this, [this](const QString &path) {
        if (m_bottomTerminal)
            m_bottomTerminal->setActiveRepo(path);
    });
    connect(&AppNotifications::instance(), &AppNotifications::posted, this,
            [this](const QString &name, const QVariant &object) { onNotification(name, object); });

    CVDesignTokens::shared().setZoom(m_appState.zoomLevel());
    connect(&m_appState, &AppState::zoomLevelChanged, &CVDesignTokens::shared(), &CVDesignTokens::setZoom);
    connect(&m_appState, &AppState::zoomLevelChanged, this, [this](double zoom) {
        if (m_bottomTerminal)
            m_bottomTerminal->setZoom(zoom);
    });

    m_detailView = new ClaudeTerminalSplitView(m_appState, m_detailArea);
    m_detailLayout->addWidget(m_detailView);
    setShowTerminal(m_showTerminal);
    applyTheme();
}

WorkflowTerminalView *ContentView::bottomTerminal() const
{
    return m_bottomTerminal;
}

void ContentView::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_configured) {
        m_configured = true;
        configureWindow();
    }
}

void ContentView::configureWindow()
{
    resize(kDefaultSize);
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void ContentView::applyTheme()
{
    const AppTheme &theme = m_appState.currentTheme();
    ThemeStyle::applyToApplication(theme);
    ThemeStyle::setThemedBarBackground(centralWidget(), theme);
    m_toastOverlay->setTheme(theme);
    m_toolbar->setTheme(theme);
    if (m_bottomTerminal)
        m_bottomTerminal->setTheme(theme);
}

void ContentView::setShowTerminal(bool show)
{
    m_showTerminal = show;
    if (UserDefaults::standard().boolValue(kShowTerminalKey, false) != show)
        UserDefaults::standard().setValue(kShowTerminalKey, show);
    if (show && !m_bottomTerminal) {
        m_bottomTerminal = new WorkflowTerminalView(m_appState.currentRepoPath(), m_appState.currentTheme(),
                                                    m_terminalHeight, m_appState.zoomLevel(), [this] {
                                                        // The agent workspaces are what the detail shows.
                                                        return m_appState.agentDirectoryOffer(true);
                                                    },
                                                    m_detailColumn);
        m_bottomTerminal->setObjectName(QStringLiteral("bottomTerminal"));
        m_bottomTerminal->setFixedHeight(int(m_terminalHeight));
        connect(m_bottomTerminal, &WorkflowTerminalView::hideRequested, this, [this] { setShowTerminal(false); });
        connect(m_bottomTerminal, &WorkflowTerminalView::terminalHeightChanged, this, [this](double height) {
            m_terminalHeight = height;
            UserDefaults::standard().setValue(kTerminalHeightKey, height);
            if (m_bottomTerminal)
                m_bottomTerminal->setFixedHeight(int(height));
        });
        static_cast<QVBoxLayout *>(m_detailColumn->layout())->addWidget(m_bottomTerminal);
        m_bottomTerminal->show();
    } else if (!show && m_bottomTerminal) {
        // Later: the panel may be hiding itself from one of its own signals.
        m_detailColumn->layout()->removeWidget(m_bottomTerminal);
        m_bottomTerminal->hide();
        m_bottomTerminal->deleteLater();
        m_bottomTerminal = nullptr;
    }
}

void ContentView::onNotification(const QString &name, const QVariant &object)
{
    if (name == AppNotifications::toggleTerminal) {
        setShowTerminal(!m_showTerminal);
    } else if (name == AppNotifications::themeChanged) {
        m_appState.applyThemeChangedNotification(object);
    }
}

} // namespace corvane
