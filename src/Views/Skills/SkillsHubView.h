#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "Models/CustomItem.h"
#include "Models/SkillModels.h"

class QPushButton;

namespace corvane {

class AppState;
class CustomItemListPanel;
class SkillsHubStore;
class TeamSection;
class JoinTeamSheet;
class CreateTeamSheet;
class TeamAdminSheet;
class ShareToTeamSheet;
class TeamSkillEditSheet;

// The skills panel of the customisation hub: the local skills of the project and global scopes,
// searchable and filtered by chips with counts, "New Skill", the import of a text file, and the
// "Team" chip's section of the user's teams with their sheets. A click on a skill hands it to
// onSelect; onReload is called after the panel itself writes a skill file, so the host lists
// again.
class SkillsHubView : public QWidget
{
    Q_OBJECT
public:
    enum class SkillFilter
    {
        all,
        local,
        global,
        team
    };
    static QString label(SkillFilter filter);

    SkillsHubView(AppState &appState, const QList<CustomItem> &localItems,
                  std::function<void(const CustomItem &)> onSelect, std::function<void()> onCreate,
                  std::function<void()> onReload, QWidget *parent = nullptr);

    void setLocalItems(const QList<CustomItem> &localItems);
    CustomItemListPanel *localSkills() const { return m_local; }

    SkillFilter filter() const { return m_filter; }
    void setFilter(SkillFilter filter);
    int countFor(SkillFilter filter) const;
    QPushButton *chip(SkillFilter filter) const { return m_chips.at(int(filter)); }
    QPushButton *refreshButton() const { return m_refresh; }
    TeamSection *teamSection() const { return m_teams; }

    // The file panel's answer: the file goes into ~/.claude/skills as "<base name>.skill".
    void importFile(const QString &path);
    // A team skill as a local file in ~/.claude/skills.
    void saveSkillLocally(const Skill &skill);
    // Asked before a file with other bytes is replaced; tests answer it.
    void setReplaceQuestion(std::function<bool(const QString &fileName)> ask) { m_askReplace = std::move(ask); }

    void openShare(const CustomItem &item);
    // Made when first asked for: most openings of the panel never use them.
    JoinTeamSheet *joinSheet();
    CreateTeamSheet *createSheet();
    TeamAdminSheet *adminSheet() const;
    ShareToTeamSheet *shareSheet() const;
    TeamSkillEditSheet *editSheet() const;

Q_SIGNALS:
    // A write of the panel's own ended; `path` is empty when nothing was written.
    void skillFileWritten(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildChips();
    void updateChips();
    void writeSkillFile(const QString &path, const QByteArray &bytes, bool replace);
    void openTeamSettings(const Team &team);
    void openEditor(const Skill &skill, const QString &teamId, bool review);

    AppState &m_appState;
    SkillsHubStore &m_store;
    // The local items by scope, counted once per listing rather than on every chip update.
    int m_projectCount = 0;
    int m_globalCount = 0;
    SkillFilter m_filter = SkillFilter::all;
    CustomItemListPanel *m_local = nullptr;
    TeamSection *m_teams = nullptr;
    std::array<QPushButton *, 4> m_chips{};
    QPushButton *m_refresh = nullptr;
    std::function<void()> m_onReload;
    std::function<bool(const QString &)> m_askReplace;
    JoinTeamSheet *m_joinSheet = nullptr;
    CreateTeamSheet *m_createSheet = nullptr;
    QPointer<TeamAdminSheet> m_adminSheet;
    QPointer<ShareToTeamSheet> m_shareSheet;
    QPointer<TeamSkillEditSheet> m_editSheet;
};

} // namespace corvane
