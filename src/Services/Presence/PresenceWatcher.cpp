/*
 * Follows the presence files as they grow, keeping for each file the byte offset just past its
 * last applied line feed. A drain copies the root and the offsets, reads and decodes every file on
 * the watcher's own one-thread pool, then applies the result on the main thread. A drain asked for
 * while one runs becomes a single follow-up, and completions run only after the last drain of such
 * a run. A chunk whose starting offset no longer matches the stored one is dropped.
 */
#include "Services/Presence/PresenceWatcher.h"

#include <algorithm>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "Services/Presence/PresenceReconciler.h"
#include "ViewModels/PresenceStore.h"
#include "Platform/MainThread.h"

namespace corvane {

PresenceWatcher::PresenceWatcher(PresenceStore &store, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_pool(new QThreadPool(this))
{
    // One thread, so a read never runs beside another read.
    m_pool->setMaxThreadCount(1);
}

PresenceWatcher::~PresenceWatcher()
{
    // Blocks until a read in flight ends, before the pool, a child of this object, is destroyed.
    m_pool->waitForDone();
}

void PresenceWatcher::watch(const QString &coordinationRoot, const QHash<QString, quint64> &startOffsets)
{
    m_root = coordinationRoot;
    // A file the watcher already read further keeps its own offset: those lines were applied.
    for (auto it = startOffsets.cbegin(); it != startOffsets.cend(); ++it) {
        // A file not yet known enters at 0, so the given offset wins; a stored 500 against a given
        // 300 stays 500.
        quint64 &offset = m_offsets[it.key()];
        offset = std::max(offset, it.value());
    }
    drainAllAsync();
    // Calling watch again replaces the timer.
    delete m_timer;
    m_timer = new QTimer(this);
    m_timer->setInterval(m_interval);
    connect(m_timer, &QTimer::timeout, this, [this] { drainAllAsync(); });
    m_timer->start();
}

void PresenceWatcher::stop()
{
    delete m_timer;
    m_timer = nullptr;
}

void PresenceWatcher::drainAllAsync(std::function<void()> completion)
{
    if (completion)
        m_drainCompletions.append(std::move(completion));
    // Any number of requests during a drain collapse into one follow-up.
    if (m_drainInFlight) {
        m_drainPending = true;
        return;
    }
    startDrain();
}

void PresenceWatcher::startDrain()
{
    // Without a root nothing is read, but the waiting completions still run.
    if (!m_root) {
        finishDrain();
        return;
    }
    m_drainInFlight = true;
    const QString root = *m_root;
    // Copies, so the background work touches no member.
    const QHash<QString, quint64> offsets = m_offsets;
    QtConcurrent::run(m_pool, [root, offsets] {
        return readAll(root, offsets);
    }).then(MainThread::anchor(), MainThread::guarded(this, [this](const QList<Chunk> &chunks) {
                applyResult(chunks);
            }));
}

void PresenceWatcher::finishDrain()
{
    const QList<std::function<void()>> completions = std::exchange(m_drainCompletions, {});
    for (const auto &completion : completions)
        completion();
}

void PresenceWatcher::applyResult(const QList<Chunk> &chunks)
{
    m_drainInFlight = false;
    QList<PresenceEvent> events;
    for (const Chunk &chunk : chunks) {
        // A replay moved this file's offset while the read ran: its lines were taken there.
        if (m_offsets.value(chunk.path, 0) != chunk.expectedStart)
            continue;
        m_offsets.insert(chunk.path, chunk.newOffset);
        events.append(chunk.events);
    }
    const bool any = !events.isEmpty();
    // In file order, announced once for the whole drain.
    m_store.apply(events);
    // The callback is copied before the calls, so the member can be reassigned during them without
    // destroying the function that is running.
    if (onAgentActivity) {
        const auto callback = onAgentActivity;
        for (const PresenceEvent &event : std::as_const(events)) {
            if (event.cwd && !event.cwd->isEmpty())
                callback(event.agentId, *event.cwd, event.cmd);
        }
    }
    if (any && onChange) {
        const auto callback = onChange;
        callback();
    }
    Q_EMIT drained();
    // Completions wait until the follow-up drain has been applied.
    if (m_drainPending) {
        m_drainPending = false;
        startDrain();
    } else {
        finishDrain();
    }
}

QList<PresenceWatcher::Chunk> PresenceWatcher::readAll(const QString &root, const QHash<QString, quint64> &offsets)
{
    QList<Chunk> chunks;
    for (const QString &path : PresenceReconciler::presenceFiles(root)) {
        if (std::optional<Chunk> chunk = readChunk(path, offsets.value(path, 0)))
            chunks.append(std::move(*chunk));
    }
    return chunks;
}

std::optional<PresenceWatcher::Chunk> PresenceWatcher::readChunk(const QString &path, quint64 start)
{
    // Most files have not changed since the last read: one stat tells so without opening them.
    struct stat status;
    // A stat whose size equals the stored offset means nothing was appended: 4096 against 4096
    // skips the file. A failed stat falls through to the open.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && quint64(status.st_size) == start)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt; // tried again next tick
    Chunk chunk;
    chunk.path = path;
    chunk.expectedStart = start;
    const quint64 size = quint64(std::max<qint64>(file.size(), 0));
    // With an offset of 900 and a size of 300, reading starts again at 0.
    quint64 from = size < start ? 0 : start; // truncated or replaced by a shorter file
    if (from == size) {
        chunk.newOffset = from;
        // Nothing to read: a chunk is returned only to move the offset back, as when the file is
        // now empty.
        return from == start ? std::nullopt : std::optional<Chunk>(chunk);
    }
    if (!file.seek(qint64(from)))
        return std::nullopt;
    const QByteArray bytes = file.read(qint64(size - from));
    qint64 consumed = 0;
    // Only complete lines: a line still being written waits for its line feed.
    chunk.events = PresenceReconciler::decodeTail(bytes, false, &consumed);
    chunk.newOffset = from + quint64(consumed);
    // No new line feed: the offset stays and there is nothing to report.
    if (chunk.newOffset == start)
        return std::nullopt;
    return chunk;
}

} // namespace corvane
