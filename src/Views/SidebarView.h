#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "Models/AppModels.h"
#include "Models/AppTheme.h"
#include "Views/Components/HoverButton.h"
#include "Views/RepoMenuRow.h"
#include "Views/SidebarSectionList.h"

class QLabel;
class QFrame;

namespace corvane {

class AppState;

// The account card at the top of the sidebar: avatar with a status dot and, in
// wide mode, the account texts.
class SidebarAccountCard : public HoverButton
{
    Q_OBJECT
public:
    explicit SidebarAccountCard(QWidget *parent = nullptr);

    void setCompact(bool compact);
    void setTheme(const AppTheme &theme);
    bool isLoggedIn() const { return m_loggedIn; }
    QString titleText() const;
    QString subtitleText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppTheme m_theme = AppTheme::nord();
    bool m_compact = false;
    bool m_loggedIn = false;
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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTheme();
    void applyCompact();
    void refreshBadges();
    void refreshSelection();
    void showRepoMenu();
    void showBranchesMenu(const QPoint &globalPos);

    AppState &m_appState;
    SidebarAccountCard *m_card = nullptr;
    QFrame *m_divider = nullptr;
    SidebarSectionList *m_list = nullptr;
    QLabel *m_version = nullptr;
    SidebarBadges m_badges;
    QPointer<RepoMenuPopup> m_repoMenu;
};

} // namespace corvane
