/*
 * Stacks a RepoTabBar above the given content widget and keeps the bar matched to AppState's open
 * tabs and its current, loading and unresponsive repository paths. Tab clicks, tab closes and
 * chosen folders go back to AppState as switch, close and connect calls.
 */
#include "Views/Git/GitContentView.h"

#include <QVBoxLayout>

#include "ViewModels/AppState.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/RepoTabBar.h"

namespace corvane {

GitContentView::GitContentView(AppState &appState, QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("gitContent"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs = new RepoTabBar(this);
    ThemeHooks::bind(m_tabs, appState.currentTheme(), [tabs = m_tabs](const AppTheme &theme) { tabs->setTheme(theme); });
    // Each refresh pushes all four pieces of state, so any one change signal re-reads everything.
    // It runs once at the start so the bar is filled before the first signal. Connecting with
    // m_tabs as context drops these connections when the bar is destroyed.
    const auto refresh = [&appState, tabs = m_tabs] {
        tabs->setTabs(appState.openRepoTabs());
        tabs->setCurrentRepoPath(appState.currentRepoPath());
        tabs->setLoadingRepoPath(appState.loadingRepoPath());
        tabs->setUnresponsivePaths(appState.unresponsiveRepoPaths());
    };
    refresh();
    for (auto signal : {&AppState::openRepoTabsChanged, &AppState::loadingRepoPathChanged,
                        &AppState::unresponsiveRepoPathsChanged})
        connect(&appState, signal, m_tabs, refresh);
    connect(&appState, &AppState::currentRepoPathChanged, m_tabs, refresh);
    connect(m_tabs, &RepoTabBar::tabClicked, &appState, [&appState](const RecentRepo &tab) { appState.switchToRepoTab(tab); });
    connect(m_tabs, &RepoTabBar::closeClicked, &appState, [&appState](const RecentRepo &tab) { appState.closeRepoTab(tab); });
    connect(m_tabs, &RepoTabBar::folderChosen, &appState, [&appState](const QString &folder) { appState.connectRepo(folder); });
    layout->addWidget(m_tabs);
    // The content is reparented into this view, so it is destroyed along with it.
    content->setParent(this);
    layout->addWidget(content, 1);
}

} // namespace corvane
