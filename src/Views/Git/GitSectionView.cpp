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
#include "Views/Git/BranchesView.h"
#include "Views/Git/ChangesView.h"
#include "Views/Git/GitContentView.h"
#include "Views/Git/GitLoginRequiredView.h"
#include "Views/Git/HistoryView.h"
#include "Views/Git/StashesView.h"
#include "Views/Git/TagsView.h"
#include "Views/Git/WorktreesView.h"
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
    connect(&auth, &GitHubAuth::settled, this, [this] {
        m_authKnown = true;
        evaluate();
    });
    auth.refresh();
    evaluate();
}

bool GitSectionView::isAuthenticated() const
{
    return m_authKnown && GitHubAuth::shared().isSignedIn();
}

void GitSectionView::evaluate()
{
    const std::shared_ptr<GitViewModel> gitVM = m_appState.gitVM();
    const Shown shown = !m_authKnown            ? Shown::checking
                        : !isAuthenticated()    ? Shown::login
                        : !m_appState.hasRepo() ? Shown::panel
                        : !gitVM                ? Shown::loader
                                                : Shown::screen;
    if (shown == m_shown && (shown != Shown::screen || m_builtFor.lock() == gitVM) && m_current)
        return;
    m_shown = shown;
    m_builtFor = gitVM;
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
    m_current->setParent(this);
    m_layout->addWidget(m_current);
    m_current->show();
}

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
        break;
    }
    // A screen not built yet says so.
    return frame(new UnavailableSectionView(label(m_section), m_appState.currentTheme()));
}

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
    title->setFont(CVDesignTokens::systemFont(22, CVDesignTokens::Weight::bold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("Open a Git repository to use Git features"), panel);
    subtitle->setFont(CVDesignTokens::systemFont(15, CVDesignTokens::Weight::regular));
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
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select a Git Repository"));
    if (!folder.isEmpty())
        m_appState.connectRepo(folder);
}

} // namespace corvane
