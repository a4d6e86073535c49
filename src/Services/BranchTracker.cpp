#include "Services/BranchTracker.h"

#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "Services/GitService.h"
#include "Platform/MainThread.h"

namespace corvane {

// Watches one folder's Git directory (not HEAD itself: git replaces HEAD by renaming a lock
// file over it, which changes the directory's entries) and calls onChange once per burst.
class BranchTracker::HeadWatcher : public QObject
{
public:
    HeadWatcher(const QString &path, std::function<void()> onChange)
        : m_path(path), m_onChange(std::move(onChange))
    {
        m_debounce.setSingleShot(true);
        m_debounce.setInterval(kQuietPeriodMs);
        connect(&m_debounce, &QTimer::timeout, this, [this] {
            if (!m_stopped)
                m_onChange();
        });
    }
    ~HeadWatcher() override { stop(); }

    void start()
    {
        const QString path = m_path;
        GitService::async([path] { return gitDirectory(path); })
            .then(MainThread::anchor(),
                  MainThread::guarded(this, [this](const std::optional<QString> &directory) {
                      if (m_stopped)
                          return;
                      if (directory) {
                          m_source = std::make_unique<QFileSystemWatcher>();
                          if (m_source->addPath(*directory)) {
                              connect(m_source.get(), &QFileSystemWatcher::directoryChanged, this,
                                      [this] { scheduleNotify(); });
                          } else {
                              m_source.reset();
                          }
                      }
                      // First read, watched or not: it gives the folder its first entry.
                      m_onChange();
                  }));
    }

    void stop()
    {
        m_stopped = true;
        m_debounce.stop();
        m_source.reset();
    }

private:
    // Every event postpones the read until the directory has been quiet for the whole period.
    void scheduleNotify()
    {
        if (!m_stopped)
            m_debounce.start();
    }

    QString m_path;
    std::function<void()> m_onChange;
    std::unique_ptr<QFileSystemWatcher> m_source;
    QTimer m_debounce;
    bool m_stopped = false;
};

BranchTracker::BranchTracker(QObject *parent) : QObject(parent)
{
    m_gitQueue.setObjectName(QStringLiteral("branch-tracker-git"));
    m_gitQueue.setMaxThreadCount(1);
}

BranchTracker::~BranchTracker()
{
    for (const auto &watcher : std::as_const(m_watchers))
        watcher->stop();
    m_watchers.clear();
    m_gitQueue.clear();
    m_gitQueue.waitForDone();
}

void BranchTracker::track(const QSet<QString> &paths)
{
    // A receiver of branchesChanged may call track again: settle both maps first, emit last,
    // and never hold an iterator or a key reference across the emission.
    QList<std::shared_ptr<HeadWatcher>> dropped;
    bool changed = false;
    for (auto it = m_watchers.begin(); it != m_watchers.end();) {
        if (paths.contains(it.key())) {
            ++it;
            continue;
        }
        changed = m_branches.remove(it.key()) > 0 || changed;
        dropped.append(it.value());
        it = m_watchers.erase(it);
    }
    for (const auto &watcher : std::as_const(dropped))
        watcher->stop();
    QList<std::shared_ptr<HeadWatcher>> added;
    for (const QString &path : paths) {
        if (m_watchers.contains(path))
            continue;
        QPointer<BranchTracker> self(this);
        auto watcher = std::make_shared<HeadWatcher>(path, [self, path] {
            if (self)
                self->refresh(path);
        });
        m_watchers.insert(path, watcher);
        added.append(watcher);
    }
    for (const auto &watcher : std::as_const(added))
        watcher->start();
    if (changed)
        Q_EMIT branchesChanged();
}

std::optional<QString> BranchTracker::gitDirectory(const QString &path)
{
    const auto result =
        GitService::run({QStringLiteral("rev-parse"), QStringLiteral("--absolute-git-dir")}, path);
    if (!result)
        return std::nullopt;
    const QString directory = result->trimmed();
    return directory.isEmpty() ? std::nullopt : std::optional<QString>(directory);
}

void BranchTracker::refresh(const QString &path)
{
    QtConcurrent::run(&m_gitQueue, [path] { return GitService::currentBranch(path); })
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, path](const std::optional<QString> &branch) {
                  // A folder dropped while its read ran gets no entry.
                  if (m_watchers.contains(path))
                      setBranch(path, branch);
              }));
}

void BranchTracker::setBranch(const QString &path, const std::optional<QString> &branch)
{
    if (branch && !branch->isEmpty()) {
        if (m_branches.value(path) == *branch && m_branches.contains(path))
            return;
        m_branches.insert(path, *branch);
    } else if (!m_branches.remove(path)) {
        return;
    }
    Q_EMIT branchesChanged();
}

} // namespace corvane
