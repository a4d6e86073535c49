// A coordination folder that agents write while the app reads it: any agent record, claims
// file, hand-off panel and tool-activity log (the input, cut at NUL bytes into those files)
// reads without a crash into agents that keep the snapshot's limits.
#include <cstdlib>

#include <QDir>
#include <QFile>

#include "FuzzInput.h"
#include "Services/CoordinationReader.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = fuzz::scratchFolder() + QStringLiteral("/coordination");
    static const bool made = QDir().mkpath(folder + QStringLiteral("/agents")) &&
                             QDir().mkpath(folder + QStringLiteral("/panels"));
    if (!made)
        std::abort();
    const QList<QByteArray> parts = fuzz::bytes(data, size).split('\0');
    const QStringList files{QStringLiteral("/tool-activity.jsonl"), QStringLiteral("/agents/a.json"),
                            QStringLiteral("/claims.json"), QStringLiteral("/panels/panel-a.md"),
                            QStringLiteral("/agents/b.json")};
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (i < parts.size()) {
            if (!fuzz::placeFile(folder + files.at(i), parts.at(i)))
                std::abort();
        } else {
            QFile::remove(folder + files.at(i));
        }
    }
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    const QList<CockpitAgent> agents = CoordinationReader::agentsInFolder(folder, now);
    for (const CockpitAgent &agent : agents) {
        if (agent.recentTools.size() > 6)
            std::abort();
        if (agent.lastHandoff && (agent.lastHandoff->size() > 200 || agent.lastHandoff->contains(QLatin1Char('\n'))))
            std::abort();
        for (const CockpitToolActivity &tool : agent.runningTools)
            (void)tool.identity();
        (void)CoordinationReader::agent(agent.id, agents);
    }
    // The tail of a log cut anywhere starts at a whole line.
    if (const auto tail = CoordinationReader::tailString(folder + files.at(0), 64)) {
        const QByteArray whole = parts.value(0);
        if (whole.size() > 64 && !tail->isEmpty() && !whole.contains(QByteArray("\n" + tail->toUtf8())))
            std::abort();
    }
    (void)CoordinationReader::parseDate(fuzz::text(data, size));
    (void)CoordinationReader::friendlySummary(fuzz::text(data, size));
    return 0;
}
