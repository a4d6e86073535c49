#pragma once

#include <memory>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

namespace corvane {

// Keeps the checked-out branch of a set of folders current without polling: each folder's Git
// directory is watched, and a burst of changes there leads to one branch read 0.25 s after the
// last one. Lives on the main thread; branch reads run one at a time on a queue of its own.
class BranchTracker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QHash<QString, QString> branches READ branches NOTIFY branchesChanged)

public:
    static constexpr int kQuietPeriodMs = 250;

    explicit BranchTracker(QObject *parent = nullptr);
    ~BranchTracker() override;

    // Makes the tracked set equal to paths; folders tracked before keep their watcher and entry.
    void track(const QSet<QString> &paths);
    // Folder → branch, for every tracked folder whose branch is known (none when detached,
    // outside a repository, or when the last read failed).
    QHash<QString, QString> branches() const { return m_branches; }

    // The absolute Git directory of a folder (a linked worktree's own), or none.
    static std::optional<QString> gitDirectory(const QString &path);

Q_SIGNALS:
    void branchesChanged();

private:
    class HeadWatcher;

    void refresh(const QString &path);
    void setBranch(const QString &path, const std::optional<QString> &branch);

    QHash<QString, QString> m_branches;
    QHash<QString, std::shared_ptr<HeadWatcher>> m_watchers;
    QThreadPool m_gitQueue;
};

} // namespace corvane
