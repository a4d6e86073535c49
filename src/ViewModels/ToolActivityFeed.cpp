#include "ViewModels/ToolActivityFeed.h"

#include "Platform/MainThread.h"

#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace corvane {

ToolActivityFeed::ToolActivityFeed(QObject *parent) : QObject(parent) {}

ToolActivityFeed::~ToolActivityFeed() = default;

int ToolActivityFeed::subscribe(const QString &repoPath, Listener listener)
{
    const int handle = m_nextHandle++;
    m_handles.insert(handle, repoPath);
    Repo &repo = m_repos[repoPath];
    repo.listeners.insert(handle, listener);
    if (!repo.timer) {
        repo.timer = new QTimer(this);
        repo.timer->setInterval(m_interval);
        connect(repo.timer, &QTimer::timeout, this, [this, repoPath] { request(repoPath); });
        repo.timer->start();
    }
    if (repo.hasResult)
        listener(repo.agents, repo.readAt);
    request(repoPath);
    return handle;
}

void ToolActivityFeed::unsubscribe(int handle)
{
    const auto found = m_handles.constFind(handle);
    if (found == m_handles.cend())
        return;
    const QString repoPath = *found;
    m_handles.erase(found);
    const auto repo = m_repos.find(repoPath);
    if (repo == m_repos.end())
        return;
    repo->listeners.remove(handle);
    if (repo->listeners.isEmpty()) {
        // A read still running is dropped when it ends: its generation is no longer known.
        delete repo->timer;
        m_repos.erase(repo);
    }
}

void ToolActivityFeed::request(const QString &repoPath)
{
    const auto repo = m_repos.find(repoPath);
    if (repo == m_repos.end())
        return;
    if (repo->inFlight) {
        repo->pending = true;
        return;
    }
    startRead(repoPath, *repo);
}

void ToolActivityFeed::startRead(const QString &repoPath, Repo &repo)
{
    const quint64 generation = m_nextGeneration++;
    repo.generation = generation;
    repo.inFlight = true;
    repo.pending = false;
    ++m_readsStarted;
    const QDateTime readAt = m_clock();
    const Reader reader = m_reader;
    QPointer<ToolActivityFeed> self(this);
    // Delivered through the event loop even when the read ends at once, so that a listener
    // never hears a result inside its own subscribe call.
    (void)QtConcurrent::run([reader, repoPath, readAt] {
        return reader(repoPath, readAt);
    }).then([self, repoPath, generation, readAt](const QList<CockpitAgent> &agents) {
        // Posted to the anchor, not to the feed: this thread cannot know the feed still lives.
        QMetaObject::invokeMethod(
            MainThread::anchor(),
            [self, repoPath, generation, readAt, agents] {
                if (self)
                    self->finishRead(repoPath, generation, agents, readAt);
            },
            Qt::QueuedConnection);
    });
}

void ToolActivityFeed::finishRead(const QString &repoPath, quint64 generation,
                                  const QList<CockpitAgent> &agents, const QDateTime &readAt)
{
    const auto repo = m_repos.find(repoPath);
    if (repo == m_repos.end() || repo->generation != generation)
        return;
    repo->inFlight = false;
    repo->hasResult = true;
    repo->agents = agents;
    repo->readAt = readAt;
    // A listener may unsubscribe (and so change the table) while it hears the result.
    const QList<int> handles = repo->listeners.keys();
    for (const int handle : handles) {
        const auto current = m_repos.constFind(repoPath);
        if (current == m_repos.cend())
            break;
        const auto listener = current->listeners.constFind(handle);
        if (listener != current->listeners.cend()) {
            const Listener call = *listener;
            call(agents, readAt);
        }
    }
    Q_EMIT delivered(repoPath);
    const auto after = m_repos.find(repoPath);
    if (after != m_repos.end() && after->pending && !after->inFlight)
        startRead(repoPath, *after);
}

} // namespace corvane
