#pragma once

#include <optional>

#include <QWidget>

#include "Models/SkillModels.h"

class QVBoxLayout;
class QPushButton;

namespace corvane {

class SkillsHubStore;
class ActiveSkillsStore;

// The teams of the skills hub: a collapsible list of team cards, one open at a time, each
// listing its shared skills with "Get", and edit and delete for the skill's author or the
// team's owner. Without a backend address it says so and offers nothing.
class TeamSection : public QWidget
{
    Q_OBJECT
public:
    TeamSection(SkillsHubStore &store, ActiveSkillsStore *activeSkills, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();
    std::optional<QString> expandedTeamId() const { return m_expandedTeamId; }
    void toggleTeam(const QString &teamId);
    void rebuild();

    static QString countText(int count, const QString &noun);
    // Edit and delete: the skill's author or the team's owner.
    static bool canChange(const Skill &skill, const Team *team, const std::optional<QString> &userId);

Q_SIGNALS:
    void joinRequested();
    void createRequested();
    void settingsRequested(const corvane::Team &team);
    void editRequested(const corvane::Skill &skill, const QString &teamId);
    void deleteRequested(const corvane::Skill &skill);
    void getRequested(const corvane::Skill &skill);
    void reviewRequested(const corvane::Skill &skill);

private:
    QWidget *teamCard(const Team &team);
    QWidget *skillRow(const Skill &skill, const QString &teamId, const Team *team);

    SkillsHubStore &m_store;
    ActiveSkillsStore *m_activeSkills = nullptr;
    bool m_expanded = true;
    std::optional<QString> m_expandedTeamId;
    QVBoxLayout *m_content = nullptr;
    QPushButton *m_header = nullptr;
    QWidget *m_join = nullptr;
    QWidget *m_create = nullptr;
};

} // namespace corvane
