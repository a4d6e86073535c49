#pragma once

#include <optional>

#include <QAbstractButton>
#include <QMap>
#include <QList>
#include <QWidget>

#include "Models/AppModels.h"
#include "Models/AppTheme.h"
#include "Views/Components/HoverButton.h"

class QLabel;
class QVBoxLayout;

namespace corvane {

// Counts the Git poll computed; the list runs no Git command of its own.
struct SidebarBadges
{
    int changes = 0;
    int ahead = 0;
    int behind = 0;
    int worktrees = 0;
    int openPRs = 0;

    friend bool operator==(const SidebarBadges &, const SidebarBadges &) = default;
};

// One entry of the navigation list: icon, label and badge, or the icon alone
// when compact. Painted, so selection and hover backgrounds follow the theme.
class SidebarEntry : public HoverButton
{
    Q_OBJECT
public:
    enum class BadgeKind
    {
        none,
        changes,
        branches,
        pullRequests,
        worktrees
    };

    SidebarEntry(const QString &iconName, bool systemIcon, const QString &title, BadgeKind badge,
                 QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setCompact(bool compact);
    void setTheme(const AppTheme &theme);
    void setBadges(const SidebarBadges &badges);
    // The text of the wide badge ("" when none shows); what a screen reader announces with the title.
    QString badgeText() const;
    // The compact form's dot colour, when one shows.
    std::optional<QColor> compactDot() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshAccessibleName();

    QString m_iconName;
    bool m_systemIcon;
    BadgeKind m_badge;
    AppTheme m_theme = AppTheme::nord();
    SidebarBadges m_badges;
    bool m_selected = false;
    bool m_compact = false;
};

// The navigation list of the sidebar: the "Work", "Writing", "Git" and "Tools"
// categories, the Git sub-views with their badges, the repository chip in the
// Git header, and the settings entry. It holds the values it is given and
// reports every click; the sidebar wires it to the application state.
class SidebarSectionList : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarSectionList(QWidget *parent = nullptr);

    void setSelection(SidebarSection section, std::optional<GitSection> gitSection);
    void setBadges(const SidebarBadges &badges);
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // Re-reads the zoom-aware fonts and sizes after the interface zoom changed.
    void applyZoom();
    void setTheme(const AppTheme &theme);
    // The chip names the repository's last path component; none without a repository.
    void setCurrentRepoPath(const QString &path);
    void setUsageVisible(bool visible);
    // Where the presence list goes (wide mode only); empty until presence is built.
    QWidget *presenceSlot() const { return m_presenceSlot; }

    SidebarEntry *sectionEntry(SidebarSection section) const { return m_sectionEntries.value(section); }
    SidebarEntry *gitEntry(GitSection section) const { return m_gitEntries.value(section); }
    QAbstractButton *repoChip() const { return m_repoChip; }
    QAbstractButton *settingsEntry() const { return m_settings; }

Q_SIGNALS:
    void sectionClicked(corvane::SidebarSection section);
    void gitSectionClicked(corvane::GitSection section);
    void repoChipClicked();
    void settingsClicked();
    void branchesMenuRequested(const QPoint &globalPos);

private:
    SidebarEntry *addSection(QVBoxLayout *layout, SidebarSection section);
    QWidget *addHeader(QVBoxLayout *layout, const QString &title, QWidget *trailing = nullptr);
    void refreshSelection();
    void refreshChip();

    SidebarSection m_section = SidebarSection::chat;
    std::optional<GitSection> m_gitSection;
    QString m_repoPath;
    bool m_compact = false;
    AppTheme m_theme = AppTheme::nord();
    QMap<SidebarSection, SidebarEntry *> m_sectionEntries;
    QMap<GitSection, SidebarEntry *> m_gitEntries;
    QList<QWidget *> m_headers;
    QList<QLabel *> m_headerTitles;
    QAbstractButton *m_repoChip = nullptr;
    SidebarEntry *m_settings = nullptr;
    QWidget *m_presenceSlot = nullptr;
};

} // namespace corvane
