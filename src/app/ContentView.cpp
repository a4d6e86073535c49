#include "app/ContentView.h"

#include <QVBoxLayout>

#include "Platform/AppNotifications.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Components/ToastOverlay.h"

namespace corvane {

ContentView::ContentView(AppState &appState, QWidget *parent) : QMainWindow(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Corvane Lite"));
    resize(kDefaultSize);
    setMinimumSize(kMinimumSize);

    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("contentRoot"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_detailArea = new QWidget(root);
    m_detailArea->setObjectName(QStringLiteral("detailArea"));
    layout->addWidget(m_detailArea);
    setCentralWidget(root);

    // Above every section view.
    m_toastOverlay = new ToastOverlay(m_appState.currentTheme(), ToastManager::shared(), root);

    connect(&m_appState, &AppState::currentThemeChanged, this, &ContentView::applyTheme);
    connect(&AppNotifications::instance(), &AppNotifications::posted, this,
            [this](const QString &name, const QVariant &object) {
                if (name == AppNotifications::themeChanged)
                    m_appState.applyThemeChangedNotification(object);
            });

    CVDesignTokens::shared().setZoom(m_appState.zoomLevel());
    connect(&m_appState, &AppState::zoomLevelChanged, &CVDesignTokens::shared(), &CVDesignTokens::setZoom);

    applyTheme();
}

void ContentView::applyTheme()
{
    const AppTheme &theme = m_appState.currentTheme();
    ThemeStyle::applyToApplication(theme);
    ThemeStyle::setThemedBarBackground(centralWidget(), theme);
    m_toastOverlay->setTheme(theme);
}

} // namespace corvane
