#include "Services/Presence/PresenceReconciler.h"

#include <algorithm>

#include <QDir>
#include <QFile>

#include "Services/Presence/PresenceEventCodec.h"
#include "ViewModels/PresenceStore.h"

namespace corvane::PresenceReconciler {

QList<PresenceEvent> decodeTail(const QByteArray &bytes, bool cutFirstLine, qint64 *consumed)
{
    QList<PresenceEvent> events;
    qsizetype start = 0;
    // Cut in the raw bytes: the tail may begin inside a multi-byte character.
    if (cutFirstLine) {
        const qsizetype firstFeed = bytes.indexOf('\n');
        if (firstFeed >= 0)
            start = firstFeed + 1;
    }
    const qsizetype lastFeed = bytes.lastIndexOf('\n');
    const qsizetype end = lastFeed >= start ? lastFeed + 1 : start;
    qsizetype lineStart = start;
    while (lineStart < end) {
        qsizetype feed = bytes.indexOf('\n', lineStart);
        if (feed < 0 || feed >= end)
            feed = end;
        if (feed > lineStart) {
            if (auto event = PresenceEventCodec::decode(bytes.mid(lineStart, feed - lineStart)))
                events.append(std::move(*event));
        }
        lineStart = feed + 1;
    }
    if (consumed)
        *consumed = lastFeed >= 0 ? lastFeed + 1 : 0;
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

Tails readTails(const QString &root, qint64 maxBytes)
{
    Tails tails;
    for (const QString &path : presenceFiles(root)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const qint64 size = file.size();
        const qint64 start = size > maxBytes ? size - maxBytes : 0;
        if (!file.seek(start))
            continue;
        const QByteArray bytes = file.read(size - start);
        qint64 consumed = 0;
        tails.events.append(decodeTail(bytes, start > 0, &consumed));
        tails.offsets.insert(path, quint64(start + consumed));
    }
    return tails;
}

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

void reconcile(PresenceStore &store, const QList<PresenceEvent> &tail,
               const std::optional<QSet<QString>> &currentAgentIds, const QDateTime &now)
{
    store.apply(inTimeOrder(tail));
    if (!currentAgentIds)
        return;
    const PresenceStore::Agents agents = store.agents();
    for (const AgentPresence &record : agents) {
        if (currentAgentIds->contains(record.agentId) || record.state == PresenceState::ended)
            continue;
        store.apply(LivenessSignal{record.agentId, false, false}, now);
    }
}

} // namespace corvane::PresenceReconciler
