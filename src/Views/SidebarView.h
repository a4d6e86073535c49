#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QMenu>
#include <QWidget>

#include "Models/AppModels.h"
#include "Models/AppTheme.h"
#include "Models/GitHubModels.h"
#include "Views/Components/HoverButton.h"
#include "Views/RepoMenuRow.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Views/SidebarLoginSheet.h"
#include "Views/SidebarSectionList.h"

class QLabel;
class QFrame;


namespace corvane {

class AppState;
class AgentPresenceHUD;


// The account card at the top of the sidebar: avatar with a status dot and, in
// wide mode, the account texts (the signed-in user, or the sign-in prompt).
class SidebarAccountCard : public HoverButton
{
    Q_OBJECT
public:
    explicit SidebarAccountCard(QWidget *parent = nullptr);

    void setCompact(bool compact);
    void setTheme(const AppTheme &theme);
    // The sign-in state and the last profile load: a user, or none (signed out, or the load
    // failed: the card then still says it is signed in).
    void setProfile(bool signedIn, const std::optional<GitHubUser> &user, const QPixmap &avatar);
    bool isLoggedIn() const { return m_signedIn; }
    QString titleText() const;
    // Empty when signed in without both a name and a login.
    QString subtitleText() const;
    bool hasAvatarImage() const { return !m_avatar.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshTexts();

    AppTheme m_theme = AppTheme::nord();
    bool m_compact = false;
    bool m_signedIn = false;
    std::optional<GitHubUser> m_user;
    QPixmap m_avatar;
};

// The sidebar: account card, divider, the scrolling navigation list and the
// version badge at its foot. Turns compact (icons only) below 180 points of
// width at the current zoom.
class SidebarView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kCompactWidth = 180;

    explicit SidebarView(AppState &appState, QWidget *parent = nullptr);

    // Compact when the width, laid out at the zoom, is under 180 points.
    static bool isCompactWidth(double width, double zoom);

    SidebarSectionList *sectionList() const { return m_list; }
    SidebarAccountCard *accountCard() const { return m_card; }
    QLabel *versionLabel() const { return m_version; }
    bool isCompact() const { return m_list->isCompact(); }
    RepoMenuPopup *repoMenu() const { return m_repoMenu; }
    // The badges now shown: the counts of the Git poll.
    SidebarBadges badges() const { return m_badges; }
    // The sign-in sheet while it is open.
    SidebarLoginSheet *loginSheet() const { return m_loginSheet; }
    // The signed-in card's menu while it is open.

    // Loads the signed-in user and avatar, or shows the sign-in prompt when GitHubAuth says
    // the app is signed out. A load that a newer one overtook is dropped.
    void fetchGitHubProfile();

    // The agent presence list (SidebarViewPresence.cpp).
    struct PresenceGroupingInfo
    {
        QHash<QString, QString> paneWorkspace; // lower-case pane id → workspace id
        QHash<QString, QString> workspaceNames;
        QStringList workspaceOrder;
    };
    static PresenceGroupingInfo presenceGroupingInfo(const QList<ClaudeTerminalSplitViewModel::Workspace> &workspaces);
    AgentPresenceHUD *presenceList() const { return m_presenceList; }

Q_SIGNALS:
    // A profile load has been applied to the card.
    void profileLoaded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyTheme();
    void applyCompact();
    void refreshBadges();
    void refreshSelection();
    void showRepoMenu();
    void showBranchesMenu(const QPoint &globalPos);
    void installPresenceList();
    void refreshPresenceList();
    void selectPresenceAgent(const QString &agentId);
    void accountCardClicked();

    AppState &m_appState;
    SidebarAccountCard *m_card = nullptr;
    QFrame *m_divider = nullptr;
    SidebarSectionList *m_list = nullptr;
    QLabel *m_version = nullptr;
    SidebarBadges m_badges;
    QPointer<RepoMenuPopup> m_repoMenu;
    AgentPresenceHUD *m_presenceList = nullptr;
    QPointer<SidebarLoginSheet> m_loginSheet;
    quint64 m_profileLoad = 0;
    bool m_profileWanted = false;
};

} // namespace corvane
