#include "Services/Presence/PresenceReconciler.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "Services/Presence/PresenceLineDecoder.h"
#include "ViewModels/PresenceStore.h"

namespace corvane::PresenceReconciler {

namespace {

// Calls take(line) for each complete, non-empty line of a tail, in order. consumed is the
// number of bytes up to and with the last line feed.
template <typename Take>
void forEachLine(const QByteArray &bytes, bool cutFirstLine, qint64 *consumed, Take &&take)
{
    qsizetype start = 0;
    // Cut in the raw bytes: the tail may begin inside a multi-byte character.
    if (cutFirstLine) {
        const qsizetype firstFeed = bytes.indexOf('\n');
        if (firstFeed >= 0)
            start = firstFeed + 1;
    }
    const qsizetype lastFeed = bytes.lastIndexOf('\n');
    const qsizetype end = lastFeed >= start ? lastFeed + 1 : start;
    if (consumed)
        *consumed = lastFeed >= 0 ? lastFeed + 1 : 0;
    qsizetype lineStart = start;
    while (lineStart < end) {
        qsizetype feed = bytes.indexOf('\n', lineStart);
        if (feed < 0 || feed >= end)
            feed = end;
        if (feed > lineStart)
            take(QByteArrayView(bytes).sliced(lineStart, feed - lineStart));
        lineStart = feed + 1;
    }
}

bool resetsRecord(PresenceSignal signal)
{
    return signal == PresenceSignal::userPromptSubmit || signal == PresenceSignal::stop;
}

} // namespace

// A tail's events without those that cannot change any record they are replayed onto.
// A prompt or a stop, once applied, sets every field an event sets; it is applied unless it
// is older than the record and no session end came before it (a session end is applied even
// when older, and moves the record's time back). So an agent's line before such an event
// and not newer than it (it sorts before it) is left out, except that one session end among
// those left out is kept. Lines newer than the event wait until a later one passes them.
// Which lines stay is settled from each line's agent, signal and time alone; only those
// that stay are decoded whole.
QList<PresenceEvent> decodeTailForReplay(const QByteArray &bytes, bool cutFirstLine, qint64 *consumed)
{
    struct Line
    {
        QByteArrayView text;
        qint64 msecs = 0;
        PresenceSignal signal = PresenceSignal::sessionStart;
        qsizetype decoded = -1; // a line outside the plain shape: its event in decodedEvents
    };
    struct Agent
    {
        QString id;
        std::optional<QByteArrayView> plainId; // the agent as a plain line spells it, once one did
        std::optional<Line> droppedEnd;
        std::multimap<qint64, Line> held; // by time; equal times in line order
        std::vector<Line> recent;         // since the last prompt or stop, in line order
    };
    QList<PresenceEvent> decodedEvents;
    QList<Agent> agents;
    QHash<QString, qsizetype> indexOf;
    qsizetype current = -1;
    PresenceLineDecoder decoder;
    const auto agentNamed = [&](const QString &id) -> qsizetype {
        // Most files hold one agent or a few: a look along the list costs less than a table
        // per file. Many agents get one.
        constexpr qsizetype kListed = 8;
        if (agents.size() <= kListed) {
            for (qsizetype i = 0; i < agents.size(); ++i) {
                if (agents[i].id == id)
                    return i;
            }
        } else {
            if (indexOf.isEmpty()) {
                for (qsizetype i = 0; i < agents.size(); ++i)
                    indexOf.insert(agents[i].id, i);
            }
            if (const auto found = indexOf.constFind(id); found != indexOf.cend())
                return *found;
        }
        agents.append(Agent{id, std::nullopt, std::nullopt, {}, {}});
        if (!indexOf.isEmpty())
            indexOf.insert(id, agents.size() - 1);
        return agents.size() - 1;
    };
    forEachLine(bytes, cutFirstLine, consumed, [&](QByteArrayView text) {
        Line line{text};
        if (const std::optional<PresenceLineDecoder::Head> head = PresenceLineDecoder::head(text)) {
            line.msecs = head->msecs;
            line.signal = head->signal;
            // A file usually holds one agent's lines: the same bytes as the last line's agent.
            if (current < 0 || !agents[current].plainId || *agents[current].plainId != head->agentId) {
                current = agentNamed(QString::fromLatin1(head->agentId));
                agents[current].plainId = head->agentId;
            }
        } else if (std::optional<PresenceEvent> event = decoder.decode(text)) {
            line.msecs = event->ts.toMSecsSinceEpoch();
            line.signal = event->signal;
            if (current < 0 || agents[current].id != event->agentId)
                current = agentNamed(event->agentId);
            line.decoded = decodedEvents.size();
            decodedEvents.append(std::move(*event));
        } else {
            return;
        }
        Agent &agent = agents[current];
        if (resetsRecord(line.signal)) {
            const qint64 time = line.msecs;
            for (const Line &earlier : std::as_const(agent.recent)) {
                if (earlier.msecs > time)
                    agent.held.emplace(earlier.msecs, earlier);
                else if (earlier.signal == PresenceSignal::sessionEnd)
                    agent.droppedEnd = earlier;
            }
            agent.recent.clear();
            const auto passed = agent.held.upper_bound(time);
            for (auto it = agent.held.begin(); it != passed; ++it) {
                if (it->second.signal == PresenceSignal::sessionEnd)
                    agent.droppedEnd = it->second;
            }
            agent.held.erase(agent.held.begin(), passed);
        }
        agent.recent.push_back(line);
    });
    QList<PresenceEvent> events;
    const auto take = [&](const Line &line) {
        if (line.decoded >= 0)
            events.append(std::move(decodedEvents[line.decoded]));
        else if (std::optional<PresenceEvent> event = decoder.scan(line.text))
            events.append(std::move(*event));
    };
    for (const Agent &agent : std::as_const(agents)) {
        if (agent.droppedEnd)
            take(*agent.droppedEnd);
        for (const auto &[time, line] : agent.held)
            take(line);
        for (const Line &line : agent.recent)
            take(line);
    }
    return events;
}

QList<PresenceEvent> decodeTail(const QByteArray &bytes, bool cutFirstLine, qint64 *consumed)
{
    QList<PresenceEvent> events;
    // Sized once: growing a list of events moves every one it holds.
    events.reserve(QByteArrayView(bytes).count('\n'));
    PresenceLineDecoder decoder;
    forEachLine(bytes, cutFirstLine, consumed, [&](QByteArrayView line) {
        if (std::optional<PresenceEvent> event = decoder.decode(line))
            events.append(std::move(*event));
    });
    return events;
}

QStringList presenceFiles(const QString &root)
{
    QStringList paths;
    const QDir rootDir(root);
    const QStringList repos = rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    for (const QString &repo : repos) {
        const QDir presence(rootDir.filePath(repo) + QStringLiteral("/presence"));
        const QStringList files = presence.entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
        for (const QString &name : files) {
            if (name.endsWith(QLatin1String(".jsonl")))
                paths.append(presence.filePath(name));
        }
    }
    return paths;
}

namespace {

// One file's tail decoded; offset is just past its last complete line. None when unreadable.
std::optional<QList<PresenceEvent>> readTail(const QString &path, qint64 maxBytes, quint64 *offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    const qint64 start = size > maxBytes ? size - maxBytes : 0;
    if (!file.seek(start))
        return std::nullopt;
    // One buffer per decoding thread: a fresh one per file faults in new pages every time.
    thread_local QByteArray bytes;
    bytes.resize(size - start);
    bytes.resize(std::max<qint64>(file.read(bytes.data(), bytes.size()), 0));
    qint64 consumed = 0;
    QList<PresenceEvent> events = decodeTailForReplay(bytes, start > 0, &consumed);
    *offset = quint64(start + consumed);
    return events;
}

// Its own threads: the shared pool may be busy with git at start-up.
QThreadPool *decodePool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        return created;
    }();
    return pool;
}

} // namespace

QList<PresenceEvent> inTimeOrder(QList<PresenceEvent> events)
{
    const auto earlier = [](const PresenceEvent &a, const PresenceEvent &b) { return a.ts < b.ts; };
    if (std::is_sorted(events.cbegin(), events.cend(), earlier))
        return events; // sorted off the GUI thread already: no copy, no second sort
    // Stable: equal times keep the listed order.
    std::stable_sort(events.begin(), events.end(),
                     [](const PresenceEvent &a, const PresenceEvent &b) { return a.ts < b.ts; });
    return events;
}

namespace {

void endAgentsWithoutPanes(PresenceStore::Agents &agents, const std::optional<QSet<QString>> &currentAgentIds,
                           const QDateTime &now)
{
    if (!currentAgentIds)
        return;
    const QStringList ids = agents.keys();
    for (const QString &id : ids) {
        if (!currentAgentIds->contains(id))
            PresenceStore::applyTo(agents, LivenessSignal{id, false, false}, now);
    }
}

} // namespace

Replay replay(const QString &root, const PresenceStore::Agents &start, qint64 maxBytes)
{
    struct FileTail
    {
        QString path;
        quint64 offset = 0;
        std::optional<QList<PresenceEvent>> events;
    };
    // Decoding dominates and the files are independent: they are decoded side by side.
    QList<FileTail> files =
        QtConcurrent::blockingMapped<QList<FileTail>>(decodePool(), presenceFiles(root), [maxBytes](const QString &path) {
            FileTail tail{path, 0, std::nullopt};
            tail.events = readTail(path, maxBytes, &tail.offset);
            return tail;
        });
    Replay result;
    for (FileTail &file : files) {
        std::optional<QList<PresenceEvent>> &events = file.events;
        if (!events)
            continue;
        result.offsets.insert(file.path, file.offset);
        if (events->isEmpty())
            continue;
        // Usually a file holds one agent's lines: they become its group as they are.
        const QString first = events->constFirst().agentId;
        const bool oneAgent = std::all_of(events->cbegin(), events->cend(),
                                          [&first](const PresenceEvent &event) { return event.agentId == first; });
        if (oneAgent && !result.eventsByAgent.contains(first)) {
            result.eventsByAgent.insert(first, std::move(*events));
            continue;
        }
        // Listing order, then line order, within each agent: the order ties keep.
        QList<PresenceEvent> *group = nullptr;
        for (PresenceEvent &event : *events) {
            if (!group || group->constFirst().agentId != event.agentId)
                group = &result.eventsByAgent[event.agentId];
            group->append(std::move(event));
        }
    }
    result.start = start;
    result.agents = start;
    for (auto it = result.eventsByAgent.begin(); it != result.eventsByAgent.end(); ++it) {
        *it = inTimeOrder(std::move(*it));
        for (const PresenceEvent &event : std::as_const(*it))
            PresenceStore::applyTo(result.agents, event);
    }
    return result;
}

void install(PresenceStore &store, const Replay &replay, const std::optional<QSet<QString>> &currentAgentIds,
             const QDateTime &now)
{
    PresenceStore::Agents agents = replay.agents;
    const PresenceStore::Agents &current = store.agents();
    if (current != replay.start) {
        for (auto it = current.cbegin(); it != current.cend(); ++it) {
            const auto before = replay.start.constFind(it.key());
            if (before != replay.start.cend() && *before == *it)
                continue;
            agents.insert(it.key(), *it);
            for (const PresenceEvent &event : replay.eventsByAgent.value(it.key()))
                PresenceStore::applyTo(agents, event);
        }
    }
    endAgentsWithoutPanes(agents, currentAgentIds, now);
    store.setAgents(agents);
}

void reconcile(PresenceStore &store, const QList<PresenceEvent> &tail,
               const std::optional<QSet<QString>> &currentAgentIds, const QDateTime &now)
{
    PresenceStore::Agents agents = store.agents();
    for (const PresenceEvent &event : inTimeOrder(tail))
        PresenceStore::applyTo(agents, event);
    endAgentsWithoutPanes(agents, currentAgentIds, now);
    store.setAgents(agents);
}

} // namespace corvane::PresenceReconciler
