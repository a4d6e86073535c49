#pragma once

#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "Models/AppModels.h"
#include "Models/AppTheme.h"
#include "Models/GitModels.h"

class QVBoxLayout;

namespace corvane {

class AppState;
class GitViewModel;

// The Git section's router, first rule wins: a loader while GitHubAuth looks up whether the app
// is signed in (on a worker: the Secret Service and the gh tool may take their time), the
// sign-in screen while it is not, the no-repository panel while none is open, the loader while its view model is
// being made, else the chosen screen over the current view model, framed by GitContentView. A new view model
// reaches History and Worktrees in place (each reloads what it shows and keeps what it keeps); the
// other screens are built anew for it.
class GitSectionView : public QWidget
{
    Q_OBJECT
public:
    GitSectionView(AppState &appState, GitSection section, QWidget *parent = nullptr);

    GitSection section() const { return m_section; }
    QWidget *currentView() const { return m_current; }
    // Signed in as GitHubAuth says, once its look-up for this view has answered; false until then.
    bool isAuthenticated() const;
    // The look-up has answered (at once when the keychain's cache and the gh look-up knew).
    bool isAuthenticationKnown() const { return m_authKnown; }
    // The screen of the section for a view model.
    QWidget *content(const std::shared_ptr<GitViewModel> &gitVM);
    // Follows a theme change: the shown screen is restyled in place (scroll positions,
    // selections and typed text stay). False when no repository screen is shown.
    bool restyleScreen(const AppTheme &theme);
    // Follows a zoom step: the shown screen takes the app's zoom in place (scroll positions,
    // selections, filters and typed text stay). False when no repository screen is shown.
    bool rezoomScreen();

private:
    struct Carried
    {
        std::weak_ptr<GitViewModel> builtFor;
        std::optional<QString> author;
        QString search;
        std::optional<GitCommitLog> commit;
        std::optional<QString> expanded;
    };
    Carried carry() const;
    void handOver(const Carried &carried, bool sameRepository);

    void evaluate();
    bool reloadInPlace(const std::shared_ptr<GitViewModel> &gitVM);
    QWidget *noRepoView();
    void openFolderPicker();

    AppState &m_appState;
    GitSection m_section;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_current;
    bool m_authKnown = false;
    enum class Shown
    {
        none,
        checking,
        login,
        panel,
        loader,
        screen
    };
    Shown m_shown = Shown::none;
    std::weak_ptr<GitViewModel> m_builtFor;
    // The zoom the shown screen was made at or last taken to.
    double m_zoom = 1.0;
    std::optional<Carried> m_carried;
};

} // namespace corvane
