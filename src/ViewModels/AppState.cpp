#include "ViewModels/AppState.h"

#include <QFileInfo>

#include "Models/UIZoom.h"
#include "Platform/UserDefaults.h"
#include "Services/GitService.h"
#include "ViewModels/GitViewModel.h"
#include "ViewModels/TerminalWorkspacesModel.h"

namespace corvane {

AppState::AppState(QObject *parent) : QObject(parent) {}

void AppState::loadSavedState()
{
    restoreTheme();
    restoreZoomLevel();
    restoreRepository();
}

void AppState::restoreRepository()
{
    const std::optional<QString> path = UserDefaults::standard().string(lastRepoKey);
    if (path && !path->isEmpty() && QFileInfo::exists(*path))
        connectRepo(*path);
}

void AppState::connectRepo(const QString &folder)
{
    const quint64 generation = ++m_repoGeneration;
    GitService::async([folder] {
        return GitService::topLevel(folder).value_or(folder);
    }).then(this, [this, generation](const QString &repo) {
        if (generation != m_repoGeneration)
            return;
        auto model = GitViewModel::create(repo);
        model->startAutoRefresh();
        setGitVM(std::move(model));
    });
}

void AppState::disconnectRepo()
{
    ++m_repoGeneration;
    setGitVM(nullptr);
}

void AppState::setGitVM(std::shared_ptr<GitViewModel> model)
{
    if (m_gitVM == model)
        return;
    // The old model's running actions still finish; only its status timer stops.
    if (m_gitVM)
        m_gitVM->stopAutoRefresh();
    m_gitVM = std::move(model);
    Q_EMIT gitVMChanged();
}

void AppState::restoreTheme()
{
    if (const std::optional<QString> id = UserDefaults::standard().string(themeKey))
        setCurrentTheme(AppTheme::find(*id));
}

void AppState::restoreZoomLevel()
{
    m_isLoadingZoomLevel = true;
    setZoomLevel(UIZoom::load(UserDefaults::standard()));
    m_isLoadingZoomLevel = false;
}

void AppState::setZoomLevel(double zoomLevel)
{
    if (m_zoomLevel != zoomLevel) {
        m_zoomLevel = zoomLevel;
        Q_EMIT zoomLevelChanged(m_zoomLevel);
    }
    if (!m_isLoadingZoomLevel)
        UIZoom::save(m_zoomLevel, UserDefaults::standard());
}

void AppState::zoomIn()
{
    setZoomLevel(UIZoom::stepUp(m_zoomLevel));
}

void AppState::zoomOut()
{
    setZoomLevel(UIZoom::stepDown(m_zoomLevel));
}

void AppState::resetZoom()
{
    setZoomLevel(UIZoom::kDefault);
}

void AppState::setCurrentTheme(const AppTheme &theme)
{
    if (m_currentTheme == theme)
        return;
    m_currentTheme = theme;
    Q_EMIT currentThemeChanged(m_currentTheme);
}

void AppState::setTheme(const AppTheme &theme)
{
    setCurrentTheme(theme);
    UserDefaults::standard().setValue(themeKey, m_currentTheme.id);
}

bool AppState::applyThemeChangedNotification(const QVariant &object)
{
    if (object.metaType().id() != QMetaType::QString)
        return false;
    setTheme(AppTheme::find(object.toString()));
    return true;
}

void AppState::setCurrentRepoPath(const QString &path)
{
    if (m_currentRepoPath == path)
        return;
    m_currentRepoPath = path;
    Q_EMIT currentRepoPathChanged(m_currentRepoPath);
}

TerminalWorkspacesModel *AppState::getTerminalWorkspacesModel()
{
    if (!m_terminalWorkspacesModel) {
        m_terminalWorkspacesModel = new TerminalWorkspacesModel(this);
        Q_EMIT terminalWorkspacesModelChanged();
    }
    return m_terminalWorkspacesModel;
}

} // namespace corvane
