/*
 * Keeps the set of active skill ids and, in UserDefaults, the accepted fingerprint of each team
 * skill, and builds from them the text injected into a new agent session. loadIfNeeded() fills the
 * set once. contextForInjection() then gathers the team skills that are active and unchanged since
 * acceptance, followed by the active local skills, and accepts a team skill the first time it sees
 * it.
 */
#include "ViewModels/ActiveSkillsStore.h"

#include <QCryptographicHash>

#include "Platform/UserDefaults.h"
#include "Services/ClaudeCustomizeService.h"

namespace corvane {

ActiveSkillsStore::ActiveSkillsStore(UserDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
}

void ActiveSkillsStore::loadIfNeeded()
{
    if (m_hasLoaded)
        return;
    m_hasLoaded = true;
    QSet<QString> ids;
    // Any entry that is not a string discards the whole list, leaving no skill active.
    if (const auto list = m_defaults.list(storageKey)) {
        for (const QVariant &value : *list) {
            if (value.metaType().id() != QMetaType::QString) {
                ids.clear();
                break;
            }
            ids.insert(value.toString());
        }
    }
    // The signal fires only when the set actually differs.
    if (ids != m_activeIds) {
        m_activeIds = ids;
        Q_EMIT activeIdsChanged();
    }
}

QString ActiveSkillsStore::fingerprint(const Skill &skill)
{
    // Example: name "ab" with description "c" hashes as "2:ab1:c", distinct from "a" with "bc" as
    // "1:a2:bc". The result is 64 hex characters.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Lengths first, so no two splits of the same characters hash alike.
    for (const QString *part : {&skill.name, &skill.description, &skill.instructions}) {
        const QByteArray bytes = part->toUtf8();
        hash.addData(QByteArray(QByteArray::number(bytes.size()) + ':'));
        hash.addData(bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Entries whose value is not a string are dropped.
QMap<QString, QString> ActiveSkillsStore::accepted() const
{
    QMap<QString, QString> result;
    if (const auto map = m_defaults.map(acceptedKey)) {
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            if (it.value().metaType().id() == QMetaType::QString)
                result.insert(it.key(), it.value().toString());
        }
    }
    return result;
}

// A skill without an id, or one never accepted, counts as unchanged.
bool ActiveSkillsStore::isChanged(const Skill &skill) const
{
    if (!skill.id)
        return false;
    const auto known = accepted();
    const auto it = known.constFind(*skill.id);
    return it != known.cend() && *it != fingerprint(skill);
}

void ActiveSkillsStore::accept(const Skill &skill)
{
    if (!skill.id)
        return;
    // The map is read, modified and written back whole, so other accepted entries are kept.
    QVariantMap map = m_defaults.map(acceptedKey).value_or(QVariantMap());
    map.insert(*skill.id, fingerprint(skill));
    m_defaults.setValue(acceptedKey, map);
    Q_EMIT acceptedChanged();
}

QString ActiveSkillsStore::skillBlock(const QString &name, const QString &description, const QString &body)
{
    // An empty description drops its line, so name "X" with body "b" gives "[Skill: X]\n\nb".
    QStringList lines{QStringLiteral("[Skill: ") + name + u']'};
    if (!description.isEmpty())
        lines << description;
    lines << QString() << body;
    return lines.join(u'\n');
}

QString ActiveSkillsStore::contextForInjection(const std::optional<QString> &repoPath,
                                               const QMap<QString, QList<Skill>> &teamSkills)
{
    // Returning here skips the local skill listing altogether.
    if (m_activeIds.isEmpty())
        return {};
    QStringList blocks;
    QMap<QString, QString> known;
    bool knownRead = false;
    for (const QList<Skill> &skills : teamSkills) {
        for (const Skill &skill : skills) {
            if (!isActive(skill))
                continue;
            // The accepted map is read at most once, and only when some team skill is active.
            // First-seen skills are added to this copy as well, so a repeat of the same skill in
            // another team's list is not accepted twice.
            if (!knownRead) {
                known = accepted();
                knownRead = true;
            }
            const QString print = fingerprint(skill);
            // isActive() has ensured an id, so *skill.id has a value.
            const auto it = known.constFind(*skill.id);
            if (it == known.cend()) {
                accept(skill);
                known.insert(*skill.id, print);
            } else if (*it != print) {
                // The key pairs id and fingerprint, so each changed version is announced once per
                // store lifetime, and a further edit is announced again.
                const QString key = *skill.id + u':' + print;
                if (!m_reported.contains(key)) {
                    m_reported.insert(key);
                    Q_EMIT changedSkillSkipped(skill.name);
                }
                continue;
            }
            blocks << skillBlock(skill.name, skill.description, skill.instructions);
        }
    }
    // Local skills go through no fingerprint check; an absent repository is passed as an empty
    // path.
    const QList<CustomItem> local =
        m_localSkills ? m_localSkills(repoPath.value_or(QString())) : ClaudeCustomizeService::listSkills(repoPath.value_or(QString()));
    for (const CustomItem &item : local) {
        if (m_activeIds.contains(item.id))
            blocks << skillBlock(item.name, item.description, item.content);
    }
    if (blocks.isEmpty())
        return {};
    return QStringLiteral("=== Active Skills ===\n\n") + blocks.join(QStringLiteral("\n\n")) +
           QStringLiteral("\n\n=== End Active Skills ===");
}

} // namespace corvane
