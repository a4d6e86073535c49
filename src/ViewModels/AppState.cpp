/*
 * Builds the application state's child stores and wiring, restores the saved choices in a fixed
 * order, and keeps zoom and theme in step with the user defaults. The constructor makes the inbox,
 * notification and dwell-tracking objects and connects the skills stores and the sign-in state.
 * loadSavedState then reads theme, zoom, repository and tabs, and only after those the agent
 * choices and the rule and skill stores. The setters announce only real changes, and the
 * shell-terminal model is made on first request.
 */
#include "ViewModels/AppState.h"

#include <algorithm>

#include "Models/UIZoom.h"
#include "Platform/DesktopNotifications.h"
#include "Services/AppNotificationDelegate.h"
#include "Services/GitHubAuth.h"
#include "Services/SectionDwellTracker.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/ActiveSkillsStore.h"
#include "ViewModels/FoundationRulesStore.h"
#include "ViewModels/NotificationsStore.h"
#include "ViewModels/PRReviewWatcher.h"
#include "ViewModels/SystemInboxStore.h"
#include "ViewModels/SkillsHubStore.h"
#include "ViewModels/ToastManager.h"
#include "ViewModels/GitViewModel.h"
#include "ViewModels/TerminalWorkspacesModel.h"

namespace corvane {

AppState::AppState(QObject *parent)
    : QObject(parent), m_notificationDelegate(new AppNotificationDelegate(DesktopNotifications::shared(), this)),
      m_notificationsStore(new NotificationsStore(DesktopNotifications::shared(), this)),
      m_systemInbox(new SystemInboxStore(UserDefaults::standard(), ReleaseNotes::all(), this)),
      m_prReviewWatcher(new PRReviewWatcher(DesktopNotifications::shared(), this)),
      m_sectionDwellTracker(new SectionDwellTracker({}, this))
{
    // The delegate was made in the initializer list without the state, so it is handed it here.
    m_notificationDelegate->setAppState(this);
    // The two skills stores are children of the application state, one each for its life.
    auto *skillsHub = new SkillsHubStore(this);
    auto *activeSkills = new ActiveSkillsStore(UserDefaults::standard(), this);
    // The lambda holds raw pointers; both stores are children of this object and are deleted with
    // it, along with the context function that uses them.
    setActiveSkillsContext([skillsHub, activeSkills](const std::optional<QString> &repoPath) {
        return activeSkills->contextForInjection(repoPath, skillsHub->teamSkills());
    });
    connect(activeSkills, &ActiveSkillsStore::changedSkillSkipped, this, [](const QString &name) {
        ToastManager::shared().show(QStringLiteral("Team skill \u201C%1\u201D changed \u2014 review it in Skills").arg(name),
                                    std::nullopt, ToastManager::Toast::Style::warning);
    });
    // The pull-request badge follows the one sign-in state.
    connect(&GitHubAuth::shared(), &GitHubAuth::changed, this, [this] {
        // Without a connected repository there is no pull-request count to refresh, so a sign-in
        // change is ignored.
        if (hasRepo())
            refreshOpenPRCount();
    });
}

void AppState::loadSavedState()
{
    restoreTheme();
    restoreZoomLevel();
    restoreRepository();
    loadOpenTabs();
    // The restored repository must appear among the restored tabs; when it is missing, a tab
    // stamped with the current UTC time is appended and the list is saved at once.
    if (hasRepo()) {
        const bool hasTab = std::ranges::any_of(
            m_openRepoTabs, [this](const RecentRepo &tab) { return tab.path == m_currentRepoPath; });
        if (!hasTab) {
            QList<RecentRepo> tabs = m_openRepoTabs;
            tabs.append({m_currentRepoPath, currentRepoName(), QDateTime::currentDateTimeUtc()});
            setOpenRepoTabs(tabs);
            saveOpenTabs();
        }
    }
    restoreAgentChoices();
    SkillsHubStore::of(*this)->loadIfNeeded();
    // Parented to the state, so the raw pointer in the context lambda stays valid for the state's
    // life.
    auto *foundationRules = new FoundationRulesStore(this);
    foundationRules->loadIfNeeded();
    m_foundationRulesContext = [foundationRules] { return foundationRules->contextForInjection(); };
    ActiveSkillsStore::of(*this)->loadIfNeeded();
}

void AppState::restoreTheme()
{
    if (const std::optional<QString> id = UserDefaults::standard().string(themeKey))
        setCurrentTheme(AppTheme::find(*id));
}

void AppState::restoreZoomLevel()
{
    // The flag keeps setZoomLevel from writing the just-loaded factor back; it is cleared
    // afterwards so later changes are saved.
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
    // Saved even when the value is unchanged, so repeating the current zoom still writes it.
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
    // Saves the id of the theme now held, which is the one already held when the new theme
    // compared equal.
    UserDefaults::standard().setValue(themeKey, m_currentTheme.id);
}

bool AppState::applyThemeChangedNotification(const QVariant &object)
{
    // Only a real text variant is accepted; a value that merely converts to text, such as a byte
    // array, returns false and leaves the theme unchanged.
    if (object.metaType().id() != QMetaType::QString)
        return false;
    setTheme(AppTheme::find(object.toString()));
    return true;
}

TerminalWorkspacesModel *AppState::getTerminalWorkspacesModel()
{
    // The model is created, and its change signal emitted, only on the first call; later calls
    // return the same child.
    if (!m_terminalWorkspacesModel) {
        m_terminalWorkspacesModel = new TerminalWorkspacesModel(this);
        Q_EMIT terminalWorkspacesModelChanged();
    }
    return m_terminalWorkspacesModel;
}

} // namespace corvane
