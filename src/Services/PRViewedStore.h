#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace corvane {

class UserDefaults;

// Names one set of viewed files: a repository, a pull request and the head commit reviewed.
struct PRViewedKey
{
    QString repoPath;
    qint64 prNumber = 0;
    QString commitId;

    QString storageKey() const { return repoPath + u'|' + QString::number(prNumber) + u'|' + commitId; }
    // The trailing separator keeps pull request 12 from matching 123.
    QString prScope() const { return repoPath + u'|' + QString::number(prNumber) + u'|'; }
};

// Which changed files the user marked as viewed, kept in the user defaults under
// "prViewedFiles". Marking at a new head commit drops the marks of the pull request's other
// commits. An entry that is not a list of texts is skipped; the others stay. Main thread.
class PRViewedStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("prViewedFiles");

    static PRViewedStore &shared();
    explicit PRViewedStore(UserDefaults &defaults, QObject *parent = nullptr);

    bool isViewed(const QString &path, const PRViewedKey &key) const;
    void setViewed(bool viewed, const QString &path, const PRViewedKey &key);

Q_SIGNALS:
    void changed();

private:
    UserDefaults &m_defaults;
    QHash<QString, QStringList> m_byPR;
};

} // namespace corvane
