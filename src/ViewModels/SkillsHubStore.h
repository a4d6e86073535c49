#pragma once

#include <functional>

#include <QMap>
#include <QObject>

#include "Models/SkillModels.h"

namespace corvane {

// The user's teams with their shared skills and members, as the team backend has them. One
// load reads the teams, then every team's skills and members at once, and replaces all three
// together; only the newest load is applied. Failures give empty lists, never a message.
class SkillsHubStore : public QObject
{
    Q_OBJECT
public:
    explicit SkillsHubStore(QObject *parent = nullptr);
    // The application's store: the one the application state owns.
    static SkillsHubStore *of(const QObject &appState)
    {
        return appState.findChild<SkillsHubStore *>(QString(), Qt::FindDirectChildrenOnly);
    }

    const QList<Team> &teams() const { return m_teams; }
    const QMap<QString, QList<Skill>> &teamSkills() const { return m_teamSkills; }
    const QMap<QString, QList<TeamMember>> &teamMembers() const { return m_teamMembers; }
    bool isLoading() const { return m_isLoading; }
    bool hasLoaded() const { return m_hasLoaded; }
    int teamSkillCount() const;

    // Does nothing without a GitHub sign-in or without a backend address.
    void load();
    void loadIfNeeded();
    // A team just created shows at once, with its owner as the only member.
    void addCreatedTeam(const Team &team, const TeamMember &owner);

    // Whether a GitHub token is there; the app asks its sign-in state, tests say.
    void setSignedInCheck(std::function<bool()> check) { m_signedIn = std::move(check); }

Q_SIGNALS:
    void changed();
    void loadingChanged(bool loading);
    void loadFinished();

private:
    void setLoading(bool loading);
    void apply(const QList<Team> &teams, const QMap<QString, QList<Skill>> &skills,
               const QMap<QString, QList<TeamMember>> &members);

    QList<Team> m_teams;
    QMap<QString, QList<Skill>> m_teamSkills;
    QMap<QString, QList<TeamMember>> m_teamMembers;
    bool m_isLoading = false;
    bool m_hasLoaded = false;
    quint64 m_generation = 0;
    std::function<bool()> m_signedIn;
};

} // namespace corvane
