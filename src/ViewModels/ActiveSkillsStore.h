#pragma once

#include <functional>
#include <optional>

#include <QMap>
#include <QObject>
#include <QSet>

#include "Models/CustomItem.h"
#include "Models/SkillModels.h"

namespace corvane {

class UserDefaults;

// The skills named in "activeSkills.ids" (read once at start; nothing here writes it), and the
// block of their texts that ends a new agent session's standing context. A team skill reaches
// agents only in the version first injected: that version's fingerprint is kept under
// "activeSkills.accepted", and a later edit by a teammate is left out until the user accepts it.
class ActiveSkillsStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("activeSkills.ids");
    static inline const QString acceptedKey = QStringLiteral("activeSkills.accepted");

    explicit ActiveSkillsStore(UserDefaults &defaults, QObject *parent = nullptr);
    // The application's store: the one the application state owns.
    static ActiveSkillsStore *of(const QObject &appState)
    {
        return appState.findChild<ActiveSkillsStore *>(QString(), Qt::FindDirectChildrenOnly);
    }

    const QSet<QString> &activeIds() const { return m_activeIds; }
    bool hasLoaded() const { return m_hasLoaded; }
    void loadIfNeeded();

    // The active-skills block: team skills (each team's list in order), then the local skill files
    // of the repository and the home folder; empty when nothing matches. Lists no folder when no
    // skill is active.
    QString contextForInjection(const std::optional<QString> &repoPath,
                                const QMap<QString, QList<Skill>> &teamSkills);

    // A team skill whose text differs from the version accepted for it.
    bool isChanged(const Skill &skill) const;
    bool isActive(const Skill &skill) const { return skill.id && m_activeIds.contains(*skill.id); }
    // Takes this version as the one agents get.
    void accept(const Skill &skill);
    static QString fingerprint(const Skill &skill);

    static QString skillBlock(const QString &name, const QString &description, const QString &body);

    // Where local skills come from; tests count the listings.
    void setLocalSkillsSource(std::function<QList<CustomItem>(const QString &repoPath)> source)
    {
        m_localSkills = std::move(source);
    }

Q_SIGNALS:
    void activeIdsChanged();
    void acceptedChanged();
    // A team skill was left out because it changed since it was accepted (once per version).
    void changedSkillSkipped(const QString &name);

private:
    QMap<QString, QString> accepted() const;

    UserDefaults &m_defaults;
    QSet<QString> m_activeIds;
    bool m_hasLoaded = false;
    QSet<QString> m_reported; // "<id>:<fingerprint>" already announced
    std::function<QList<CustomItem>(const QString &)> m_localSkills;
};

} // namespace corvane
