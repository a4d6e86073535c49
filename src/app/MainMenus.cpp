#include "app/MainMenus.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include "Models/AppModels.h"
#include "Platform/AppNotifications.h"
#include "ViewModels/AppState.h"

namespace corvane {

MainMenus::MainMenus(QMainWindow &window, AppState &appState) : QObject(&window), m_window(window), m_appState(appState)
{
    QMenuBar *bar = window.menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setAccessibleName(QStringLiteral("Menu bar"));

    m_file = bar->addMenu(QStringLiteral("&File"));
    m_file->setObjectName(QStringLiteral("menu.file"));
    QAction *quit = addAction(m_file, QStringLiteral("menu.quit"), QStringLiteral("Quit Corvane Lite"));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, &window, &QWidget::close);

    m_view = bar->addMenu(QStringLiteral("&View"));
    m_view->setObjectName(QStringLiteral("menu.view"));
    const SidebarSection sections[] = {SidebarSection::chat,  SidebarSection::sessions, SidebarSection::cockpit,
                                       SidebarSection::notes, SidebarSection::todos,    SidebarSection::files,
                                       SidebarSection::terminal, SidebarSection::customize};
    for (SidebarSection section : sections) {
        QAction *item = addAction(m_view, QStringLiteral("menu.section.") + key(section), label(section));
        connect(item, &QAction::triggered, this, [this, section] {
            m_appState.setSelectedGitSection(std::nullopt);
            m_appState.setSelectedSection(section);
        });
    }
    m_view->addSeparator();
    for (GitSection section : allGitSections()) {
        QAction *item = addAction(m_view, QStringLiteral("menu.git.") + key(section), label(section));
        connect(item, &QAction::triggered, this, [this, section] { m_appState.setSelectedGitSection(section); });
    }
    m_view->addSeparator();
    QAction *toggle = addAction(m_view, QStringLiteral("menu.toggleTerminal"), QStringLiteral("Toggle Terminal"));
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    connect(toggle, &QAction::triggered, this,
            [] { AppNotifications::instance().post(AppNotifications::toggleTerminal); });
    m_view->addSeparator();
    connect(addAction(m_view, QStringLiteral("menu.zoomIn"), QStringLiteral("Zoom In")), &QAction::triggered,
            &m_appState, &AppState::zoomIn);
    connect(addAction(m_view, QStringLiteral("menu.zoomOut"), QStringLiteral("Zoom Out")), &QAction::triggered,
            &m_appState, &AppState::zoomOut);
    connect(addAction(m_view, QStringLiteral("menu.zoomReset"), QStringLiteral("Actual Size")), &QAction::triggered,
            &m_appState, &AppState::resetZoom);
}

QAction *MainMenus::addAction(QMenu *menu, const QString &objectName, const QString &title)
{
    QAction *item = menu->addAction(title);
    item->setObjectName(objectName);
    return item;
}

QAction *MainMenus::action(const QString &objectName) const
{
    return m_window.menuBar()->findChild<QAction *>(objectName);
}

} // namespace corvane
