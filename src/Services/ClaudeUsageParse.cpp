// Parsing of the default agent's session logs into per-day usage.
#include "Services/ClaudeUsageService.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "Platform/JsonFields.h"
#include "Services/ClaudeUsageParser.h"

namespace corvane {

using DayRecord = ClaudeUsageService::DayRecord;
using ModelTokens = ClaudeUsageService::ModelTokens;
using ResponseRow = ClaudeUsageService::ResponseRow;
using ParsedLog = ClaudeUsageService::ParsedLog;

void ModelTokens::add(const ModelTokens &other)
{
    input += other.input;
    output += other.output;
    cacheRead += other.cacheRead;
    cacheCreation += other.cacheCreation;
}

void DayRecord::merge(const DayRecord &other)
{
    messages += other.messages;
    toolCalls += other.toolCalls;
    sessionIds.unite(other.sessionIds);
    for (auto it = other.tokensByModel.cbegin(); it != other.tokensByModel.cend(); ++it)
        tokensByModel[it.key()].add(it.value());
    for (auto it = other.hourCounts.cbegin(); it != other.hourCounts.cend(); ++it)
        hourCounts[it.key()] += it.value();
    if (other.firstTimestamp && (!firstTimestamp || *other.firstTimestamp < *firstTimestamp))
        firstTimestamp = other.firstTimestamp;
}

namespace usage {

namespace {

// Parses exactly count ASCII digits starting at p into value, most significant first. It returns
// false at the first non-digit, and the caller must guarantee that count bytes are readable. For
// example, "0930" yields 930.
bool digits(const char *p, int count, int &value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

// A line must contain these exact bytes, with no spaces around the colon, to get past the
// prefilter in line(). sizeof minus one leaves out the terminating NUL.
constexpr char kMarker[] = "\"type\":\"assistant\"";

// FNV-1a: stable across runs and Qt versions, since the keys are stored.
quint64 fnv1a(const QByteArray &bytes)
{
    quint64 hash = 1469598103934665603ULL;
    for (const char c : bytes) {
        // The cast to quint8 makes bytes above 0x7F mix in as 128 to 255 rather than as
        // sign-extended negative values, so the hash does not depend on whether char is signed.
        hash ^= quint8(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

// Returns UTC milliseconds since the epoch, and only when the whole buffer is one timestamp. For
// example, midnight one day after the epoch with ".5" and "+01:00" gives days=1,
// seconds=86400-3600=82800 and a result of 82800500.
std::optional<qint64> parseRfc3339(const char *p, qsizetype n)
{
    // yyyy-MM-ddTHH:mm:ss[.f+](Z|±HH:mm)
    if (n < 20 || p[4] != '-' || p[7] != '-' || (p[10] != 'T' && p[10] != 't') || p[13] != ':' || p[16] != ':')
        return std::nullopt;
    int year, month, day, hour, minute, second;
    if (!digits(p, 4, year) || !digits(p + 5, 2, month) || !digits(p + 8, 2, day) || !digits(p + 11, 2, hour)
        || !digits(p + 14, 2, minute) || !digits(p + 17, 2, second))
        return std::nullopt;
    // The upper bound on the day is left to the QDate check below. A seconds value of 60 is
    // rejected.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    qsizetype i = 19;
    int millis = 0;
    if (i < n && p[i] == '.') {
        ++i;
        const qsizetype start = i;
        // Fraction digits are weighted 100, 10 and 1, and any further digits get weight 0. So
        // ".1239" gives 123 ms, truncated rather than rounded.
        int scale = 100;
        while (i < n && p[i] >= '0' && p[i] <= '9') {
            millis += (p[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        // A dot with no digits after it rejects the timestamp.
        if (i == start)
            return std::nullopt;
    }
    // A zone designator is required, so a timestamp without an offset or Z fails.
    if (i >= n)
        return std::nullopt;
    int offsetMinutes = 0;
    if (p[i] == 'Z' || p[i] == 'z') {
        ++i;
    } else if (p[i] == '+' || p[i] == '-') {
        int oh, om;
        // The test n - i != 6 makes the offset the exact end of the text, so nothing may trail it.
        if (n - i != 6 || p[i + 3] != ':' || !digits(p + i + 1, 2, oh) || !digits(p + i + 4, 2, om) || oh > 23
            || om > 59)
            return std::nullopt;
        offsetMinutes = (oh * 60 + om) * (p[i] == '-' ? -1 : 1);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    // Subtracting the offset turns the written wall time into UTC: "+02:00" removes 7200 seconds.
    // Days before the epoch come out negative.
    const qint64 seconds = days * 86400 + hour * 3600 + minute * 60 + second - qint64(offsetMinutes) * 60;
    return seconds * 1000 + millis;
}

// Zero-padded yyyy-MM-dd makes text order equal date order for four-digit years, which the
// ordering of stats() relies on.
QString dayText(qint32 julianDay)
{
    const QDate date = QDate::fromJulianDay(julianDay);
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

LocalClock::Slot LocalClock::at(qint64 msecs)
{
    // Zone offsets change on quarter hours, so one conversion serves a whole quarter.
    const qint64 quarter = msecs >= 0 ? msecs / 900000 : (msecs - 899999) / 900000;
    if (quarter == m_quarter)
        return m_slot;
    // The conversion uses the quarter's start, so every instant in that quarter gets the same
    // local day and hour.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(quarter * 900000, Qt::LocalTime);
    m_quarter = quarter;
    m_slot = {qint32(local.date().toJulianDay()), quint8(local.time().hour())};
    return m_slot;
}

namespace {

// An absent or null key succeeds and leaves out untouched. A non-number, a fraction, or a
// magnitude above 9e18 (inside the qint64 range) returns false, and the caller then drops the
// whole line.
bool readInteger(const QJsonObject &object, QLatin1StringView key, qint64 &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (std::trunc(d) != d || std::abs(d) > 9.0e18)
        return false;
    out = value.toInteger(qint64(d));
    return true;
}

} // namespace

// Splits the input at '\n' and passes each line to line(), without its line feed. A tail with no
// line feed waits in m_carry and is joined to the start of the next chunk, so a line split across
// chunks is parsed once, whole.
void ChunkParser::feed(const char *data, qsizetype size)
{
    const char *p = data;
    const char *end = data + size;
    while (p < end) {
        const char *newline = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = newline ? newline : end;
        // The rest of the chunk stays buffered; only a later feed() or finish() processes it.
        if (!newline) {
            m_carry.append(p, lineEnd - p);
            return;
        }
        if (!m_carry.isEmpty()) {
            m_carry.append(p, lineEnd - p);
            line(m_carry.constData(), m_carry.size());
            m_carry.clear();
        } else {
            line(p, lineEnd - p);
        }
        p = newline + 1;
    }
}

// Emits a last line that has no line feed. Clearing m_carry makes a repeated call do nothing.
void ChunkParser::finish()
{
    if (!m_carry.isEmpty())
        line(m_carry.constData(), m_carry.size());
    m_carry.clear();
}

void ChunkParser::line(const char *p, qsizetype n)
{
    // The cheap test on raw bytes first: most lines (user turns, tool results) are never decoded.
    if (n < qsizetype(sizeof kMarker - 1) || !memmem(p, size_t(n), kMarker, sizeof kMarker - 1))
        return;
    QJsonParseError error;
    // Invalid UTF-8 fails the decode: only this line is dropped.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(p, n), &error);
    // Lines that are malformed or are not objects are ignored silently.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject object = document.object();
    std::optional<QString> type, timestamp, sessionId, requestId, requestRef;
    // If any of these fields fails to read, the whole line is dropped.
    if (!readOptionalString(object, QLatin1StringView("type"), type)
        || !readOptionalString(object, QLatin1StringView("timestamp"), timestamp)
        || !readOptionalString(object, QLatin1StringView("sessionId"), sessionId)
        || !readOptionalString(object, QLatin1StringView("requestId"), requestId)
        || !readOptionalString(object, QLatin1StringView("requestRef"), requestRef))
        return;
    const QJsonValue messageValue = object.value(QLatin1StringView("message"));
    if (!messageValue.isUndefined() && !messageValue.isNull() && !messageValue.isObject())
        return;
    // When message is absent or null, toObject() yields an empty object, and every lookup below
    // finds nothing.
    const QJsonObject message = messageValue.toObject();
    std::optional<QString> model, messageId;
    if (!readOptionalString(message, QLatin1StringView("model"), model)
        || !readOptionalString(message, QLatin1StringView("id"), messageId))
        return;
    ModelTokens tokens;
    bool hasUsage = false;
    const QJsonValue usageValue = message.value(QLatin1StringView("usage"));
    if (!usageValue.isUndefined() && !usageValue.isNull()) {
        if (!usageValue.isObject())
            return;
        const QJsonObject usage = usageValue.toObject();
        if (!readInteger(usage, QLatin1StringView("input_tokens"), tokens.input)
            || !readInteger(usage, QLatin1StringView("output_tokens"), tokens.output)
            || !readInteger(usage, QLatin1StringView("cache_read_input_tokens"), tokens.cacheRead)
            || !readInteger(usage, QLatin1StringView("cache_creation_input_tokens"), tokens.cacheCreation))
            return;
        hasUsage = true;
    }
    std::vector<quint64> toolIds;
    quint32 toolsWithoutId = 0;
    const QJsonValue contentValue = message.value(QLatin1StringView("content"));
    if (!contentValue.isUndefined() && !contentValue.isNull()) {
        if (!contentValue.isArray())
            return;
        // A single non-object block, or a block type that fails to read, drops the whole line.
        // Only tool_use blocks count toward tool calls.
        for (const QJsonValue block : contentValue.toArray()) {
            if (!block.isObject())
                return;
            std::optional<QString> blockType, id;
            if (!readOptionalString(block.toObject(), QLatin1StringView("type"), blockType))
                return;
            if (blockType != QLatin1StringView("tool_use"))
                continue;
            // Ids are hashed so that the same tool_use repeated on several lines of one response
            // can be counted once in result(). A block whose id cannot be read is counted
            // directly, with no deduplication.
            if (readOptionalString(block.toObject(), QLatin1StringView("id"), id) && id)
                toolIds.push_back(fnv1a(id->toUtf8()));
            else
                ++toolsWithoutId;
        }
    }
    // The prefilter can match text inside content, so type is checked again here. Entries with the
    // model "<synthetic>" and lines whose timestamp is missing are dropped.
    if (type != QLatin1StringView("assistant") || !model || *model == QLatin1StringView("<synthetic>") || !timestamp)
        return;
    // toLatin1() turns characters outside Latin-1 into '?', which then fails the parse.
    const QByteArray stamp = timestamp->toLatin1();
    const auto msecs = parseRfc3339(stamp.constData(), stamp.size());
    if (!msecs)
        return;
    const LocalClock::Slot slot = m_clock.at(*msecs);
    // The model is registered in m_models on both paths below.
    const int modelIndex = modelIndexOf(*model);

    // On this path, messages and hours are counted on the line itself. On the keyed path they are
    // not counted here at all.
    if (!messageId) {
        // No identity: every line is one message.
        Day &day = dayAt(slot.julianDay, *timestamp);
        day.record.messages += 1;
        day.hours[slot.hour] += 1;
        day.record.toolCalls += qint64(toolIds.size()) + toolsWithoutId;
        if (sessionId)
            day.record.sessionIds.insert(*sessionId);
        if (hasUsage)
            day.record.tokensByModel[*model].add(tokens);
        return;
    }
    // The 0x1F separator keeps message id "ab" with request "c" apart from "a" with "bc". With
    // neither requestId nor requestRef, the key rests on the message id alone.
    QByteArray identity = messageId->toUtf8();
    identity.append('\x1f');
    if (requestId)
        identity.append(requestId->toUtf8());
    else if (requestRef)
        identity.append(requestRef->toUtf8());
    const quint64 key = fnv1a(identity);
    // The first line seen for a key fixes the row's day, hour and model. Later lines with that key
    // only refine its tokens and tool calls.
    auto found = m_index.constFind(key);
    if (found == m_index.constEnd()) {
        ResponseRow row;
        row.key = key;
        row.julianDay = slot.julianDay;
        row.hour = slot.hour;
        row.model = quint16(modelIndex);
        found = m_index.insert(key, m_rows.size());
        m_rows.append(row);
    }
    ResponseRow &row = m_rows[*found];
    // Among repeated lines of one response, the usage with the largest output_tokens wins; on a
    // tie the earlier one stays.
    if (hasUsage && (!row.hasUsage || tokens.output > row.tokens.output)) {
        row.hasUsage = true;
        row.tokens = tokens;
    }
    // These pairs are deduplicated only in result(), so a tool id repeated on several lines counts
    // once per response.
    for (const quint64 id : toolIds)
        m_toolIds.emplace_back(key, id);
    row.toolCalls += toolsWithoutId;
    // Session and firstTimestamp go to the row's first day, not to the day of this line.
    Day &day = dayAt(row.julianDay, *timestamp);
    if (sessionId)
        day.record.sessionIds.insert(*sessionId);
}

// Applies the same rule as line(): the higher output count wins. toolCalls are summed; at this
// stage they hold only the tool uses that had no id.
void ChunkParser::mergeInto(ResponseRow &earlier, const ResponseRow &later)
{
    if (later.hasUsage && (!earlier.hasUsage || later.tokens.output > earlier.tokens.output)) {
        earlier.hasUsage = true;
        earlier.tokens = later.tokens;
    }
    earlier.toolCalls += later.toolCalls;
}

// Interns model names in first-seen order. ResponseRow stores the index as quint16.
int ChunkParser::modelIndexOf(const QString &model)
{
    const auto it = m_modelIndex.constFind(model);
    if (it != m_modelIndex.constEnd())
        return *it;
    m_models.append(model);
    m_modelIndex.insert(model, int(m_models.size() - 1));
    return int(m_models.size() - 1);
}

// operator[] creates an empty day on first use. firstTimestamp keeps the smallest timestamp text,
// compared as strings and not as parsed instants.
ChunkParser::Day &ChunkParser::dayAt(qint32 julianDay, const QString &timestamp)
{
    Day &day = m_days[julianDay];
    if (!day.record.firstTimestamp || timestamp < *day.record.firstTimestamp)
        day.record.firstTimestamp = timestamp;
    return day;
}

// Folds in a parser that read a later range. It calls finish() on that parser first so its
// buffered tail counts. Model indices are remapped: the other parser's model 0 may be this
// parser's 2. Rows whose key already exists go through mergeInto, so the earlier row keeps its
// day, hour and model. The other parser is reset afterwards.
void ChunkParser::append(ChunkParser &&later)
{
    later.finish();
    QList<int> modelMap;
    for (const QString &model : std::as_const(later.m_models))
        modelMap.append(modelIndexOf(model));
    for (auto it = later.m_days.begin(); it != later.m_days.end(); ++it) {
        Day &day = m_days[it.key()];
        day.record.merge(it->record);
        for (int h = 0; h < 24; ++h)
            day.hours[h] += it->hours[h];
    }
    m_rows.reserve(m_rows.size() + later.m_rows.size());
    for (ResponseRow row : std::as_const(later.m_rows)) {
        row.model = quint16(modelMap.value(row.model));
        const auto found = m_index.constFind(row.key);
        if (found == m_index.constEnd()) {
            m_index.insert(row.key, m_rows.size());
            m_rows.append(row);
        } else {
            mergeInto(m_rows[*found], row);
        }
    }
    m_toolIds.insert(m_toolIds.end(), later.m_toolIds.cbegin(), later.m_toolIds.cend());
    later = ChunkParser();
}

// Sorting and unique collapse duplicate (key, id) pairs before each pair adds one tool call. Every
// key in m_toolIds was put into m_index when its pair was stored. Only non-zero hours appear,
// keyed "0" to "23". The parser is reset at the end, so a second call starts empty.
ParsedLog ChunkParser::result()
{
    finish();
    std::sort(m_toolIds.begin(), m_toolIds.end());
    m_toolIds.erase(std::unique(m_toolIds.begin(), m_toolIds.end()), m_toolIds.end());
    for (const auto &[key, id] : m_toolIds)
        m_rows[m_index.value(key)].toolCalls += 1;
    ParsedLog log;
    log.models = m_models;
    for (auto it = m_days.cbegin(); it != m_days.cend(); ++it) {
        DayRecord record = it->record;
        record.date = dayText(it.key());
        for (int h = 0; h < 24; ++h) {
            if (it->hours[h])
                record.hourCounts.insert(QString::number(h), it->hours[h]);
        }
        log.days.append(record);
    }
    // Exactly as long as needed: every file's rows stay until the archive is written.
    log.responses = QList<ResponseRow>(m_rows.cbegin(), m_rows.cend());
    *this = ChunkParser();
    return log;
}

// Reads [begin, end) in 1 MiB blocks; a negative end reads to end of file. It returns false when
// open, seek or read fails, and by then the parser may already hold some of the lines. finish()
// runs at the end, so the last line of the range is parsed even without a line feed.
bool parseRange(const QString &path, qint64 begin, qint64 end, ChunkParser &parser)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || (begin > 0 && !file.seek(begin)))
        return false;
    constexpr qint64 kBlock = qint64(1) << 20;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    qint64 position = begin;
    while (end < 0 || position < end) {
        const qint64 want = end < 0 ? kBlock : std::min(kBlock, end - position);
        const qint64 got = file.read(buffer.data(), want);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        parser.feed(buffer.constData(), got);
        position += got;
    }
    parser.finish();
    return true;
}

// Where the line that holds offset ends (just past its line feed), or size.
qint64 nextLineStart(QFile &file, qint64 offset, qint64 size)
{
    // If the seek or a read fails, the function answers size, which treats the rest of the file as
    // having no further line start. If the byte at offset is itself '\n', the answer is offset +
    // 1.
    if (!file.seek(offset))
        return size;
    QByteArray buffer(65536, Qt::Uninitialized);
    qint64 position = offset;
    while (position < size) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got <= 0)
            return size;
        const void *newline = std::memchr(buffer.constData(), '\n', size_t(got));
        if (newline)
            return position + (static_cast<const char *>(newline) - buffer.constData()) + 1;
        position += got;
    }
    return size;
}

} // namespace usage

// The whole buffer goes in as one chunk. result() flushes the final line even when it lacks a line
// feed.
ParsedLog ClaudeUsageService::parseBytes(const QByteArray &bytes)
{
    usage::ChunkParser parser;
    parser.feed(bytes.constData(), bytes.size());
    return parser.result();
}

ParsedLog ClaudeUsageService::parse(const QString &path)
{
    const auto logs = usage::parseFiles({path});
    // value(0) yields a default ParsedLog if no log came back.
    return logs.value(0);
}

// Returns epoch milliseconds in UTC, not a day, or nullopt when the text is not a complete
// timestamp.
std::optional<qint64> ClaudeUsageService::localDate(const QString &timestamp)
{
    const QByteArray bytes = timestamp.toLatin1();
    return usage::parseRfc3339(bytes.constData(), bytes.size());
}

std::optional<QString> ClaudeUsageService::dayString(const QString &timestamp)
{
    const auto msecs = localDate(timestamp);
    if (!msecs)
        return std::nullopt;
    // A fresh LocalClock is made for each call, so no conversion is cached between calls.
    usage::LocalClock clock;
    return usage::dayText(clock.at(*msecs).julianDay);
}

std::optional<QString> ClaudeUsageService::hourString(const QString &timestamp)
{
    const auto msecs = localDate(timestamp);
    if (!msecs)
        return std::nullopt;
    usage::LocalClock clock;
    // The hour has no padding, for example "7", which matches the hourCounts keys built in
    // result().
    return QString::number(clock.at(*msecs).hour);
}

// Returns nullopt for an empty map. dailyModelTokens is set to an empty list so it is present even
// when no day has tokens.
std::optional<ClaudeStats> ClaudeUsageService::stats(const QMap<QString, DayRecord> &days)
{
    if (days.isEmpty())
        return std::nullopt;
    ClaudeStats stats;
    stats.dailyModelTokens = QList<ClaudeStats::DailyModelTokens>();
    QSet<QString> sessions;
    // QMap iterates in key order: ascending day text.
    for (const DayRecord &record : days) {
        stats.totalMessages += record.messages;
        // Sessions are unioned across all days, so a session spanning two days counts once in
        // totalSessions but once in each day's activity entry.
        sessions.unite(record.sessionIds);
        for (auto it = record.hourCounts.cbegin(); it != record.hourCounts.cend(); ++it)
            stats.hourCounts[it.key()] += it.value();
        if (record.firstTimestamp && (!stats.firstSessionDate || *record.firstTimestamp < *stats.firstSessionDate))
            stats.firstSessionDate = record.firstTimestamp;
        stats.dailyActivity.append({record.date, record.messages, qint64(record.sessionIds.size()), record.toolCalls});
        QMap<QString, qint64> dayTokens;
        for (auto it = record.tokensByModel.cbegin(); it != record.tokensByModel.cend(); ++it) {
            // The per-day figure adds only input and output. The cache counters go only into the
            // per-model totals.
            dayTokens.insert(it.key(), it->input + it->output);
            ClaudeStats::ModelUsage &usage = stats.modelUsage[it.key()];
            usage.inputTokens += it->input;
            usage.outputTokens += it->output;
            usage.cacheReadInputTokens += it->cacheRead;
            usage.cacheCreationInputTokens += it->cacheCreation;
        }
        // Days with no token entries are left out of dailyModelTokens.
        if (!dayTokens.isEmpty())
            stats.dailyModelTokens->append({record.date, dayTokens});
    }
    // The last key is the greatest day text, which with dayText's format is the latest day.
    stats.lastComputedDate = days.lastKey();
    stats.totalSessions = sessions.size();
    return stats;
}

} // namespace corvane
