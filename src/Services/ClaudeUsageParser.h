#pragma once

// Internals of ClaudeUsageService shared by its parsing and archive halves.

#include <array>
#include <limits>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "Services/ClaudeUsageService.h"

class QFile;

namespace corvane::usage {

std::optional<qint64> parseRfc3339(const char *p, qsizetype n);
QString dayText(qint32 julianDay);

// Local day and hour of instants, one zone conversion per quarter hour.
class LocalClock
{
public:
    struct Slot
    {
        qint32 julianDay = 0;
        quint8 hour = 0;
    };
    Slot at(qint64 msecs);

private:
    qint64 m_quarter = std::numeric_limits<qint64>::min();
    Slot m_slot;
};

// Parses a stream of log bytes fed in any pieces; chunks of one file parsed apart are joined
// in file order with append.
class ChunkParser
{
public:
    void feed(const char *data, qsizetype size);
    void finish();
    void append(ChunkParser &&later);
    ClaudeUsageService::ParsedLog result();

private:
    struct Day
    {
        ClaudeUsageService::DayRecord record;
        std::array<qint64, 24> hours{};
    };
    void line(const char *p, qsizetype n);
    int modelIndexOf(const QString &model);
    Day &dayAt(qint32 julianDay, const QString &timestamp);
    void mergeInto(ClaudeUsageService::ResponseRow &earlier, const ClaudeUsageService::ResponseRow &later);

    QByteArray m_carry;
    LocalClock m_clock;
    QHash<qint32, Day> m_days;
    QStringList m_models;
    QHash<QString, int> m_modelIndex;
    // Rows count tool calls without an id as they come; those with one are counted once per
    // distinct id at the end, from these (response key, id hash) pairs: a set per response
    // would cost hundreds of bytes each.
    QList<ClaudeUsageService::ResponseRow> m_rows;
    QHash<quint64, qsizetype> m_index;
    std::vector<std::pair<quint64, quint64>> m_toolIds;
};

// Parses [begin, end) of a file (end < 0: to its end) in blocks; false when it cannot be read.
bool parseRange(const QString &path, qint64 begin, qint64 end, ChunkParser &parser);
qint64 nextLineStart(QFile &file, qint64 offset, qint64 size);

// Parses the files in parallel on the parse pool, large ones in chunks; an unreadable file
// gives an empty log.
QList<ClaudeUsageService::ParsedLog> parseFiles(const QStringList &paths);

} // namespace corvane::usage
