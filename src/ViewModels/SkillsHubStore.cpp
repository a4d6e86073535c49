/*
 * Loads the user's teams from the team backend, along with each team's skills and members, then
 * swaps all three collections in at once. load() chains sign-in, the team fetch and the per-team
 * fetches. A shared tally counts the per-team replies, and apply() runs when the last one arrives.
 * A generation counter bumped by each load() makes callbacks from an older load drop their
 * results.
 */
#include "ViewModels/SkillsHubStore.h"

#include <memory>

#include "Platform/MainThread.h"
#include "Services/FirebaseService.h"
#include "Services/GitHubAuth.h"

namespace corvane {

SkillsHubStore::SkillsHubStore(QObject *parent) : QObject(parent)
{
}

int SkillsHubStore::teamSkillCount() const
{
    int count = 0;
    // This sums the skill lists of every team held.
    for (const QList<Skill> &skills : m_teamSkills)
        count += int(skills.size());
    return count;
}

void SkillsHubStore::setLoading(bool loading)
{
    // The signal fires only on a real change of the flag.
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT loadingChanged(loading);
}

void SkillsHubStore::loadIfNeeded()
{
    // After one completed load this does nothing; call load() to reload.
    if (!m_hasLoaded && !m_isLoading)
        load();
}

void SkillsHubStore::load()
{
    // A check set through setSignedInCheck() takes precedence over the shared sign-in state.
    const bool signedIn = m_signedIn ? m_signedIn() : GitHubAuth::shared().isSignedIn();
    // It returns without touching the loading flag.
    if (!signedIn || !FirebaseService::isConfigured())
        return;
    const quint64 generation = ++m_generation;
    setLoading(true);
    FirebaseService::ensureSignedIn().then(MainThread::anchor(), MainThread::guarded(this, [this, generation] {
        // A newer load owns the loading flag, so a stale callback leaves it alone.
        if (generation != m_generation)
            return;
        const auto userId = FirebaseService::currentUserId();
        // Without a backend user the load ends with no data and hasLoaded() stays false, so a
        // later loadIfNeeded() tries again.
        if (!userId) {
            setLoading(false);
            return;
        }
        FirebaseService::fetchMyTeams(*userId).then(MainThread::anchor(), MainThread::guarded(this, [this, generation](const FirebaseResult<QList<Team>> &fetched) {
            if (generation != m_generation)
                return;
            // A failed team fetch reads as no teams, so empty data is applied.
            const QList<Team> teams = fetched.value_or(QList<Team>());
            QStringList ids;
            for (const Team &team : teams) {
                // Ids are deduplicated, so a team listed twice is fetched once; teams without an
                // id get no skills or members.
                if (team.id && !ids.contains(*team.id))
                    ids << *team.id;
            }
            struct Gather
            {
                QList<Team> teams;
                QMap<QString, QList<Skill>> skills;
                QMap<QString, QList<TeamMember>> members;
                int pending = 0;
            };
            auto gather = std::make_shared<Gather>();
            gather->teams = teams;
            // Each team sends two replies, skills and members: with three teams, the sixth reply
            // triggers apply().
            gather->pending = int(ids.size()) * 2;
            auto finishOne = [this, generation, gather] {
                // Only the last reply applies the data, and only if no newer load has started
                // meanwhile.
                if (--gather->pending > 0 || generation != m_generation)
                    return;
                apply(gather->teams, gather->skills, gather->members);
            };
            if (ids.isEmpty()) {
                apply(teams, {}, {});
                return;
            }
            for (const QString &id : ids) {
                FirebaseService::fetchTeamSkills(id).then(MainThread::anchor(), MainThread::guarded(this, [gather, id, finishOne](const FirebaseResult<QList<Skill>> &r) {
                    // A failed fetch stores an empty list for that team.
                    gather->skills.insert(id, r.value_or(QList<Skill>()));
                    finishOne();
                }));
                FirebaseService::fetchTeamMembers(id).then(MainThread::anchor(), MainThread::guarded(this, [gather, id, finishOne](const FirebaseResult<QList<TeamMember>> &r) {
                    gather->members.insert(id, r.value_or(QList<TeamMember>()));
                    finishOne();
                }));
            }
        }));
    }));
}

void SkillsHubStore::apply(const QList<Team> &teams, const QMap<QString, QList<Skill>> &skills,
                           const QMap<QString, QList<TeamMember>> &members)
{
    // Two memberships of one team list it once.
    QList<Team> unique;
    QSet<QString> seen;
    for (const Team &team : teams) {
        if (team.id) {
            // The first entry with a repeated id is kept; teams without an id are all kept.
            if (seen.contains(*team.id))
                continue;
            seen.insert(*team.id);
        }
        unique << team;
    }
    // The comparison happens before assigning, so changed() fires only on a difference, while
    // loadFinished() always fires.
    const bool differs = unique != m_teams || skills != m_teamSkills || members != m_teamMembers;
    m_teams = unique;
    m_teamSkills = skills;
    m_teamMembers = members;
    setLoading(false);
    m_hasLoaded = true;
    if (differs)
        Q_EMIT changed();
    Q_EMIT loadFinished();
}

void SkillsHubStore::addCreatedTeam(const Team &team, const TeamMember &owner)
{
    // The team shows at once without a reload; the next load() replaces it with the backend's
    // data.
    m_teams << team;
    m_teamMembers.insert(team.id.value_or(QString()), {owner});
    Q_EMIT changed();
}

} // namespace corvane
