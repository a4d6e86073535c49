#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "Models/PresenceModels.h"

class QTimer;
class QThreadPool;

namespace corvane {

class PresenceStore;

// Polls every presence file under the coordination root once a second, reads only what was
// appended since the last poll (off the GUI thread, decoding there too) and applies the new
// events to the store on the GUI thread in file order. Main thread.
class PresenceWatcher : public QObject
{
    Q_OBJECT
public:
    // One file's new complete lines, read in the background.
    struct Chunk
    {
        QString path;
        quint64 expectedStart = 0; // the offset the read was asked to start from
        quint64 newOffset = 0;     // just past the last line feed read
        QList<PresenceEvent> events;
    };

    explicit PresenceWatcher(PresenceStore &store, QObject *parent = nullptr);
    ~PresenceWatcher() override;

    // Points the watcher at the root, drains at once and every interval after. Offsets given
    // here (where the replay stopped) move the stored ones of those files forward, never back.
    void watch(const QString &coordinationRoot, const QHash<QString, quint64> &startOffsets = {});
    // Ends the ticks; a read in flight still applies.
    void stop();
    // A drain now (or one follow-up after the one in flight); completion runs once no drain is
    // in flight or pending.
    void drainAllAsync(std::function<void()> completion = {});

    // Called once per drain that decoded at least one event.
    std::function<void()> onChange;
    // Called for every applied event that carries a working folder.
    std::function<void(const QString &agentId, const QString &cwd, const std::optional<QString> &cmd)>
        onAgentActivity;

    void setInterval(int milliseconds) { m_interval = milliseconds; }
    bool isWatching() const { return m_timer != nullptr; }
    std::optional<QString> root() const { return m_root; }
    const QHash<QString, quint64> &offsets() const { return m_offsets; }

    // Off the GUI thread; no field of any watcher is touched.
    static QList<Chunk> readAll(const QString &root, const QHash<QString, quint64> &offsets);
    static std::optional<Chunk> readChunk(const QString &path, quint64 start);

Q_SIGNALS:
    // After each drain's events were applied (for tests and measurements).
    void drained();

private:
    void startDrain();
    void finishDrain();
    void applyResult(const QList<Chunk> &chunks);

    PresenceStore &m_store;
    QHash<QString, quint64> m_offsets;
    QTimer *m_timer = nullptr;
    std::optional<QString> m_root;
    int m_interval = 1000;
    bool m_drainInFlight = false;
    bool m_drainPending = false;
    QList<std::function<void()>> m_drainCompletions;
    QThreadPool *m_pool = nullptr;
};

} // namespace corvane
