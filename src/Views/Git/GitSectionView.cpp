/*
 * Routes the Git section. evaluate() works out which of five views to show from the sign-in
 * look-up, whether a repository is open and the current view model. It swaps the shown child only
 * when that outcome, or the model a screen was built for, changes. It runs on repository-path
 * changes, view-model changes and the look-up's answer. When a repository screen is replaced,
 * carry() stores History and Worktrees state in m_carried. handOver() applies that state to the
 * next screen built, and applies all of it only when the model is the same. restyleScreen and
 * rezoomScreen update the shown screen in place instead of rebuilding it.
 */
#include "Views/Git/GitSectionView.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Services/GitHubAuth.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Components/ZoomHooks.h"
#include "Views/Git/BranchesView.h"
#include "Views/Git/ChangesView.h"
#include "Views/Git/GitContentView.h"
#include "Views/Git/GitLoginRequiredView.h"
#include "Views/Git/HistoryView.h"
#include "Views/Git/StashesView.h"
#include "Views/Git/TagsView.h"
#include "Views/Git/WorktreesView.h"
#include "Views/PullRequests/PullRequestsView.h"
#include "Views/UnavailableSectionView.h"
#include "Platform/MainThread.h"

namespace corvane {

GitSectionView::GitSectionView(AppState &appState, GitSection section, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_section(section)
{
    setObjectName(QStringLiteral("gitSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&m_appState, &AppState::currentRepoPathChanged, this, &GitSectionView::evaluate);
    connect(&m_appState, &AppState::gitVMChanged, this, &GitSectionView::evaluate);
    // Each view waits for a look-up of its own: one it starts, answered at once when the
    // keychain's cache and the gh look-up already know.
    GitHubAuth &auth = GitHubAuth::shared();
    // The connection is made before refresh(), so an answer given at once inside refresh() still
    // reaches this view. In the shown code, m_authKnown only ever turns true.
    connect(&auth, &GitHubAuth::settled, this, [this] {
        m_authKnown = true;
        evaluate();
    });
    auth.refresh();
    evaluate();
}

bool GitSectionView::isAuthenticated() const
{
    // False before the look-up answers, even for an app that is in fact signed in.
    return m_authKnown && GitHubAuth::shared().isSignedIn();
}

void GitSectionView::evaluate()
{
    const std::shared_ptr<GitViewModel> gitVM = m_appState.gitVM();
    // The first true test decides. For example, with the look-up answered, the user signed in, a
    // repository open and no view model yet, the result is the loader.
    const Shown shown = !m_authKnown            ? Shown::checking
                        : !isAuthenticated()    ? Shown::login
                        : !m_appState.hasRepo() ? Shown::panel
                        : !gitVM                ? Shown::loader
                                                : Shown::screen;
    // Nothing changes when the outcome is the same, a screen is still built for the same model,
    // and a widget is present. m_current is a QPointer, so a child deleted elsewhere reads as null
    // and forces a rebuild.
    if (shown == m_shown && (shown != Shown::screen || m_builtFor.lock() == gitVM) && m_current)
        return;
    // Going from a screen to a screen for another model first tries an in-place reload. Only when
    // that fails does a rebuild follow.
    if (shown == Shown::screen && m_shown == Shown::screen && m_current && reloadInPlace(gitVM)) {
        m_builtFor = gitVM;
        return;
    }
    // A screen going away leaves what it keeps for the next one built (the loader may show
    // between the two while the new repository's model is made).
    if (m_current && m_shown == Shown::screen)
        m_carried = carry();
    m_shown = shown;
    m_builtFor = gitVM;
    // The old child is deleted later, not at once. evaluate can run while that child's own signal
    // is being delivered: the Open button leads to connectRepo, and the path change can reach
    // here.
    if (m_current) {
        m_layout->removeWidget(m_current);
        m_current->hide();
        m_current->deleteLater();
    }
    if (shown == Shown::checking) {
        m_current = new AnimationLoaderView;
        m_current->setObjectName(QStringLiteral("gitAuthChecking"));
    } else if (shown == Shown::login)
        m_current = new GitLoginRequiredView(m_appState.currentTheme());
    else if (shown == Shown::panel)
        m_current = noRepoView();
    else if (shown == Shown::loader)
        m_current = new AnimationLoaderView;
    else
        m_current = content(gitVM);
    // Records the zoom the new child is built at, so rezoomScreen can pass both the old and the
    // new value.
    m_zoom = CVDesignTokens::shared().zoom();
    // Carried state can wait through loader and panel stages and is applied only when a screen is
    // built. It counts as the same repository only when the carried weak pointer still resolves to
    // the very model now shown; an expired pointer counts as a different one.
    if (shown == Shown::screen && m_carried) {
        const std::shared_ptr<GitViewModel> previous = m_carried->builtFor.lock();
        handOver(*m_carried, previous && previous == gitVM);
        m_carried.reset();
    }
    m_current->setParent(this);
    m_layout->addWidget(m_current);
    m_current->show();
}

// History and Worktrees take another repository's model in the widgets already shown.
bool GitSectionView::reloadInPlace(const std::shared_ptr<GitViewModel> &gitVM)
{
    // findChild searches the whole subtree and returns the first match. False means the shown
    // screen has neither view and must be rebuilt.
    if (auto *history = m_current->findChild<HistoryView *>()) {
        history->setGitVM(gitVM);
        return true;
    }
    if (auto *worktrees = m_current->findChild<WorktreesView *>()) {
        worktrees->setGitVM(gitVM);
        return true;
    }
    return false;
}

bool GitSectionView::restyleScreen(const AppTheme &theme)
{
    if (m_shown != Shown::screen || !m_current)
        return false;
    ThemeHooks::restyle(m_current, theme);
    return true;
}

bool GitSectionView::rezoomScreen()
{
    if (m_shown != Shown::screen || !m_current)
        return false;
    // The tokens follow the app's zoom before anything is made at it.
    const double zoom = m_appState.zoomLevel();
    // The tokens take the new zoom first, so fonts rebuilt by the zoom hooks through zoomedFont
    // come out at the new size.
    CVDesignTokens::shared().setZoom(zoom);
    ZoomHooks::rezoom(m_current, m_zoom, zoom);
    m_zoom = zoom;
    return true;
}

// Runs only while m_current is set. When both views are present, the Worktrees search overwrites
// History's search.
GitSectionView::Carried GitSectionView::carry() const
{
    Carried c;
    c.builtFor = m_builtFor;
    if (auto *history = m_current->findChild<HistoryView *>()) {
        c.author = history->authorFilter();
        c.search = history->searchQuery();
        // Two rebuilds in a row (a theme, then a zoom step) meet a selection still loading.
        c.commit = history->commitToKeep();
    }
    if (auto *worktrees = m_current->findChild<WorktreesView *>()) {
        c.search = worktrees->searchText();
        c.expanded = worktrees->expandedWorktreeID();
    }
    return c;
}

// Across a repository change the history keeps its author filter and the worktree list its
// search; the same repository's screen built again keeps the search, the selected
// commit and the expanded row too.
void GitSectionView::handOver(const Carried &c, bool sameRepository)
{
    if (auto *history = m_current->findChild<HistoryView *>()) {
        if (c.author)
            history->setAuthorFilter(c.author);
        if (sameRepository) {
            history->setSearchQuery(c.search);
            if (c.commit)
                history->selectCommit(*c.commit);
        }
    }
    if (auto *worktrees = m_current->findChild<WorktreesView *>()) {
        // The carried search is written even when it is empty, so an empty carried value clears
        // the field.
        worktrees->setSearchText(c.search);
        if (sameRepository && c.expanded)
            worktrees->expandRow(*c.expanded);
    }
}

// Any value the switch does not list falls through to the unavailable-section screen. Pull
// requests take no view model.
QWidget *GitSectionView::content(const std::shared_ptr<GitViewModel> &gitVM)
{
    // One route per screen, each framed under the repository tab bar.
    const auto frame = [this](QWidget *screen) { return new GitContentView(m_appState, screen); };
    switch (m_section) {
    case GitSection::changes:
        return frame(new ChangesView(m_appState, gitVM));
    case GitSection::branches:
        return frame(new BranchesView(m_appState, gitVM));
    case GitSection::stashes:
        return frame(new StashesView(m_appState, gitVM));
    case GitSection::tags:
        return frame(new TagsView(m_appState, gitVM));
    case GitSection::history:
        return frame(new HistoryView(m_appState, gitVM));
    case GitSection::worktrees:
        return frame(new WorktreesView(m_appState, gitVM));
    case GitSection::pullRequests:
        return frame(new PullRequestsView(m_appState));
    }
    return frame(new UnavailableSectionView(label(m_section), m_appState.currentTheme()));
}

// Built with the theme current at this moment. The Open button is the default button and leads to
// the folder picker.
QWidget *GitSectionView::noRepoView()
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("gitNoRepo"));
    auto *column = new QVBoxLayout(panel);
    column->setSpacing(16);
    column->addStretch(1);
    auto *icon = new QLabel(panel);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("folder.badge.questionmark"), theme.mutedIcon()).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("No Repository Open"), panel);
    title->setFont(CVDesignTokens::zoomedFont(22, CVDesignTokens::Weight::bold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("Open a Git repository to use Git features"), panel);
    subtitle->setFont(CVDesignTokens::zoomedFont(15, CVDesignTokens::Weight::regular));
    subtitle->setAlignment(Qt::AlignCenter);
    QPalette pal = subtitle->palette();
    pal.setColor(QPalette::WindowText, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
    subtitle->setPalette(pal);
    column->addWidget(subtitle);
    column->addSpacing(8);
    auto *open = new QPushButton(QStringLiteral("Open Repository"), panel);
    open->setObjectName(QStringLiteral("gitOpenRepository"));
    open->setAccessibleName(open->text());
    open->setDefault(true);
    connect(open, &QPushButton::clicked, this, &GitSectionView::openFolderPicker);
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return panel;
}

void GitSectionView::openFolderPicker()
{
    // A cancelled dialog returns an empty path and changes nothing.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select a Git Repository"));
    if (!folder.isEmpty())
        m_appState.connectRepo(folder);
}

} // namespace corvane
