#pragma once

#include <functional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "Services/CoordinationReader.h"

class QTimer;

namespace corvane {

// The tool calls of every repository some pane shows, read for all of its panes at once:
// one timer and at most one read in flight per repository, whatever the number of panes.
// A tick that finds a read still running asks for one more read after it, never more; a
// result is taken only from the newest read of a repository that is still watched.
// Main thread; the reads run on the thread pool.
class ToolActivityFeed : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using Reader = std::function<QList<CockpitAgent>(const QString &repoPath, const QDateTime &now)>;
    // Called with every read of the repository and the moment it was started.
    using Listener = std::function<void(const QList<CockpitAgent> &agents, const QDateTime &readAt)>;

    static constexpr int kIntervalMs = 2000;

    explicit ToolActivityFeed(QObject *parent = nullptr);
    ~ToolActivityFeed() override;

    // Starts watching the repository for one listener; it hears the last read at once when
    // there is one, and a fresh read is started. Answers the handle to unsubscribe with.
    int subscribe(const QString &repoPath, Listener listener);
    // The repository's timer stops with its last listener.
    void unsubscribe(int handle);

    void setInterval(int milliseconds) { m_interval = milliseconds; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setReader(Reader reader) { m_reader = std::move(reader); }
    QDateTime now() const { return m_clock(); }

    bool isWatching(const QString &repoPath) const { return m_repos.contains(repoPath); }
    qint64 readsStarted() const { return m_readsStarted; }

Q_SIGNALS:
    // After the listeners of a repository heard a read.
    void delivered(const QString &repoPath);

private:
    struct Repo
    {
        QTimer *timer = nullptr;
        QHash<int, Listener> listeners;
        quint64 generation = 0; // of the newest read started
        bool inFlight = false;
        bool pending = false;
        bool hasResult = false;
        QList<CockpitAgent> agents;
        QDateTime readAt;
    };

    void request(const QString &repoPath);
    void startRead(const QString &repoPath, Repo &repo);
    void finishRead(const QString &repoPath, quint64 generation, const QList<CockpitAgent> &agents,
                    const QDateTime &readAt);

    QHash<QString, Repo> m_repos;
    QHash<int, QString> m_handles; // handle → repository
    int m_nextHandle = 1;
    quint64 m_nextGeneration = 1;
    qint64 m_readsStarted = 0;
    int m_interval = kIntervalMs;
    Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    Reader m_reader = [](const QString &repoPath, const QDateTime &now) {
        return CoordinationReader::agents(repoPath, now);
    };
};

} // namespace corvane
