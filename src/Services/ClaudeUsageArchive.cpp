// The usage archive, the walk of the log folder and the incremental rebuild.
#include "Services/ClaudeUsageService.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstring>

#include <fts.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>
#include <QThreadPool>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include "Platform/ReferenceDate.h"
#include "Platform/StateFile.h"
#include "Services/ClaudeUsageParser.h"

namespace corvane {

using DayRecord = ClaudeUsageService::DayRecord;
using FileEntry = ClaudeUsageService::FileEntry;
using Archive = ClaudeUsageService::Archive;
using ResponseRow = ClaudeUsageService::ResponseRow;
using ParsedLog = ClaudeUsageService::ParsedLog;

namespace {

// Guards g_walkErrorHook, which tests set while walks may run on other threads; walk copies the
// hook under the lock and calls it without holding it.
QMutex g_hookLock;
ClaudeUsageService::WalkErrorHook g_walkErrorHook;
// Size in bytes above which parseFiles splits a file into chunks, 64 MiB unless a test sets it;
// atomic because parseFiles reads it on whatever thread runs a rebuild.
std::atomic<qint64> g_chunkThreshold{qint64(64) << 20};

// "modified" in one form, straight from stat, so an unchanged file compares equal exactly.
double modifiedSeconds(const struct stat &st)
{
    // Whole seconds shifted by ReferenceDate's offset plus the nanoseconds as a fraction. The same
    // stat always gives the same double, so an unchanged file's value equals the archived one
    // exactly.
    return double(st.st_mtim.tv_sec - ReferenceDate::kUnixOffsetSeconds) + double(st.st_mtim.tv_nsec) / 1e9;
}

struct WalkedFile
{
    QString path;
    qint64 size = 0;
    double modified = 0;
};

// Every .jsonl file under root (hidden names skipped, links not followed); false when any part
// of the walk failed.
bool walk(const QString &root, QList<WalkedFile> &files)
{
    // Copied under the lock so that a test replacing the hook mid-walk cannot change it under this
    // walk.
    ClaudeUsageService::WalkErrorHook hook;
    {
        QMutexLocker locker(&g_hookLock);
        hook = g_walkErrorHook;
    }
    QByteArray rootBytes = QFile::encodeName(root);
    char *roots[] = {rootBytes.data(), nullptr};
    // FTS_PHYSICAL reports symbolic links as links rather than following them; FTS_NOCHDIR keeps
    // the working directory, so fts_path stays usable as a full path.
    FTS *fts = fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    if (!fts)
        return false;
    bool ok = true;
    while (FTSENT *entry = fts_read(fts)) {
        switch (entry->fts_info) {
        // An unreadable directory, a failed read, a missing stat or a directory cycle marks the
        // walk as failed, but the walk goes on with the rest.
        case FTS_DNR:
        case FTS_ERR:
        case FTS_NS:
        case FTS_DC:
            ok = false;
            continue;
        // Directories are handled on their first visit; the post-order visit adds nothing.
        case FTS_DP:
            continue;
        default:
            break;
        }
        // Level 0 is the root itself, so a root whose own name starts with "." is still walked.
        const bool hidden = entry->fts_level > 0 && entry->fts_name[0] == '.';
        if (hidden) {
            // FTS_SKIP prunes a hidden directory so none of its contents are visited.
            if (entry->fts_info == FTS_D)
                fts_set(fts, entry, FTS_SKIP);
            continue;
        }
        // A hook returning true stands for an error at that path: the entry is skipped, a
        // directory with all its contents, and the walk reports failure.
        if (hook && hook(QFile::decodeName(entry->fts_path))) {
            ok = false;
            if (entry->fts_info == FTS_D)
                fts_set(fts, entry, FTS_SKIP);
            continue;
        }
        // Only regular files go on; symbolic links and other kinds are dropped here.
        if (entry->fts_info != FTS_F)
            continue;
        const qsizetype nameLength = qsizetype(entry->fts_namelen);
        // The name, in raw bytes, must be at least 6 bytes long and end in ".jsonl".
        if (nameLength < 6 || std::memcmp(entry->fts_name + nameLength - 6, ".jsonl", 6) != 0)
            continue;
        files.append({QFile::decodeName(entry->fts_path), qint64(entry->fts_statp->st_size),
                      modifiedSeconds(*entry->fts_statp)});
    }
    // fts_read returns null both at the end and on an error; it leaves errno at 0 only at the end.
    if (errno != 0)
        ok = false;
    fts_close(fts);
    return ok;
}

QJsonObject tokensJson(const ClaudeUsageService::ModelTokens &tokens)
{
    // The same four names tokensOf reads back.
    return {{QStringLiteral("input"), tokens.input},
            {QStringLiteral("output"), tokens.output},
            {QStringLiteral("cacheRead"), tokens.cacheRead},
            {QStringLiteral("cacheCreation"), tokens.cacheCreation}};
}

QJsonObject dayJson(const DayRecord &day)
{
    QJsonObject tokens;
    for (auto it = day.tokensByModel.cbegin(); it != day.tokensByModel.cend(); ++it)
        tokens.insert(it.key(), tokensJson(it.value()));
    QJsonObject hours;
    for (auto it = day.hourCounts.cbegin(); it != day.hourCounts.cend(); ++it)
        hours.insert(it.key(), it.value());
    // Sorted, so the same archive is always written as the same bytes.
    QStringList ids(day.sessionIds.cbegin(), day.sessionIds.cend());
    // Session ids live in a set with no fixed order; sorting makes the written array stable.
    ids.sort();
    const QJsonArray sessions = QJsonArray::fromStringList(ids);
    QJsonObject object{{QStringLiteral("date"), day.date},
                       {QStringLiteral("messages"), day.messages},
                       {QStringLiteral("toolCalls"), day.toolCalls},
                       {QStringLiteral("sessionIds"), sessions},
                       {QStringLiteral("tokensByModel"), tokens},
                       {QStringLiteral("hourCounts"), hours}};
    // Left out when absent; dayOf accepts a missing, null or string value.
    if (day.firstTimestamp)
        object.insert(QStringLiteral("firstTimestamp"), *day.firstTimestamp);
    return object;
}

bool integerOf(const QJsonValue &value, qint64 &out)
{
    // Only JSON numbers with no fractional part pass: 42 gives 42, 3.5 and "42" fail.
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (std::trunc(d) != d)
        return false;
    out = value.toInteger(qint64(d));
    return true;
}

bool tokensOf(const QJsonValue &value, ClaudeUsageService::ModelTokens &out)
{
    // Every one of the four fields must be present and integral, or the whole token record is
    // rejected.
    const QJsonObject object = value.toObject();
    return value.isObject() && integerOf(object.value(QLatin1StringView("input")), out.input)
           && integerOf(object.value(QLatin1StringView("output")), out.output)
           && integerOf(object.value(QLatin1StringView("cacheRead")), out.cacheRead)
           && integerOf(object.value(QLatin1StringView("cacheCreation")), out.cacheCreation);
}

std::optional<DayRecord> dayOf(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    DayRecord day;
    const QJsonValue date = object.value(QLatin1StringView("date"));
    const QJsonValue sessions = object.value(QLatin1StringView("sessionIds"));
    const QJsonValue tokens = object.value(QLatin1StringView("tokensByModel"));
    const QJsonValue hours = object.value(QLatin1StringView("hourCounts"));
    const QJsonValue first = object.value(QLatin1StringView("firstTimestamp"));
    // Each field must have its type; one bad field rejects the whole day rather than keeping a
    // partial one.
    if (!date.isString() || !integerOf(object.value(QLatin1StringView("messages")), day.messages)
        || !integerOf(object.value(QLatin1StringView("toolCalls")), day.toolCalls) || !sessions.isArray()
        || !tokens.isObject() || !hours.isObject() || !(first.isUndefined() || first.isNull() || first.isString()))
        return std::nullopt;
    day.date = date.toString();
    for (const QJsonValue id : sessions.toArray()) {
        if (!id.isString())
            return std::nullopt;
        day.sessionIds.insert(id.toString());
    }
    const QJsonObject tokenMap = tokens.toObject();
    for (auto it = tokenMap.begin(); it != tokenMap.end(); ++it) {
        // The map entry is created before it is filled; on failure the whole day is discarded, so
        // no half-filled entry survives.
        if (!tokensOf(it.value(), day.tokensByModel[it.key()]))
            return std::nullopt;
    }
    const QJsonObject hourMap = hours.toObject();
    for (auto it = hourMap.begin(); it != hourMap.end(); ++it) {
        if (!integerOf(it.value(), day.hourCounts[it.key()]))
            return std::nullopt;
    }
    if (first.isString())
        day.firstTimestamp = first.toString();
    return day;
}

// Response rows are stored packed (our own file; nothing else reads it): a large history
// holds hundreds of thousands of them.
constexpr int kRowBytes = 8 + 4 + 1 + 1 + 2 + 4 + 4 * 8;

// Each row takes kRowBytes = 52 bytes, little-endian: key at 0, Julian day at 8, hour at 12, usage
// flag at 13, model index at 14, tool calls at 16, then input, output, cache read and cache
// creation tokens at 20, 28, 36 and 44.
QByteArray packRows(const QList<ResponseRow> &rows)
{
    // Uninitialized is enough: the offsets above cover all 52 bytes of every row.
    QByteArray bytes(rows.size() * kRowBytes, Qt::Uninitialized);
    uchar *p = reinterpret_cast<uchar *>(bytes.data());
    for (const ResponseRow &row : rows) {
        qToLittleEndian<quint64>(row.key, p);
        qToLittleEndian<qint32>(row.julianDay, p + 8);
        p[12] = row.hour;
        p[13] = row.hasUsage ? 1 : 0;
        qToLittleEndian<quint16>(row.model, p + 14);
        qToLittleEndian<quint32>(row.toolCalls, p + 16);
        qToLittleEndian<qint64>(row.tokens.input, p + 20);
        qToLittleEndian<qint64>(row.tokens.output, p + 28);
        qToLittleEndian<qint64>(row.tokens.cacheRead, p + 36);
        qToLittleEndian<qint64>(row.tokens.cacheCreation, p + 44);
        p += kRowBytes;
    }
    return bytes.toBase64();
}

// Strict base64 whose decoded length is a multiple of 52; an empty string gives an empty list. One
// row with an hour above 23 or a model index outside the entry's model list rejects the whole
// list.
std::optional<QList<ResponseRow>> unpackRows(const QJsonValue &value, qsizetype modelCount)
{
    if (!value.isString())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() % kRowBytes != 0)
        return std::nullopt;
    const QByteArray &bytes = decoded.decoded;
    QList<ResponseRow> rows;
    rows.reserve(bytes.size() / kRowBytes);
    const uchar *p = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); i += kRowBytes, p += kRowBytes) {
        ResponseRow row;
        row.key = qFromLittleEndian<quint64>(p);
        row.julianDay = qFromLittleEndian<qint32>(p + 8);
        row.hour = p[12];
        row.hasUsage = p[13] != 0;
        row.model = qFromLittleEndian<quint16>(p + 14);
        row.toolCalls = qFromLittleEndian<quint32>(p + 16);
        row.tokens.input = qFromLittleEndian<qint64>(p + 20);
        row.tokens.output = qFromLittleEndian<qint64>(p + 28);
        row.tokens.cacheRead = qFromLittleEndian<qint64>(p + 36);
        row.tokens.cacheCreation = qFromLittleEndian<qint64>(p + 44);
        // The model index is used as a position in the entry's model list, so it must be below
        // modelCount.
        if (row.hour > 23 || row.model >= modelCount)
            return std::nullopt;
        rows.append(row);
    }
    return rows;
}

QByteArray packKeys(const QSet<quint64> &keys)
{
    // Sorted so the same key set is always written as the same bytes.
    QList<quint64> sorted(keys.cbegin(), keys.cend());
    std::sort(sorted.begin(), sorted.end());
    QByteArray bytes(sorted.size() * 8, Qt::Uninitialized);
    for (qsizetype i = 0; i < sorted.size(); ++i)
        qToLittleEndian<quint64>(sorted[i], bytes.data() + i * 8);
    return bytes.toBase64();
}

} // namespace

QThreadPool *ClaudeUsageService::parsePool()
{
    // A function-local static is created once, even with concurrent first calls; it is never
    // deleted and runs at least two threads.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("ClaudeUsageParse"));
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return p;
    }();
    return pool;
}

void ClaudeUsageService::setWalkErrorHookForTesting(WalkErrorHook hook)
{
    QMutexLocker locker(&g_hookLock);
    g_walkErrorHook = std::move(hook);
}

void ClaudeUsageService::setChunkThresholdForTesting(qint64 bytes)
{
    // Zero or a negative size restores the 64 MiB default.
    g_chunkThreshold = bytes > 0 ? bytes : (qint64(64) << 20);
}

namespace usage {

// Gives one ParsedLog per path, in the same order. A file up to the threshold is one job read
// whole; a larger one is cut into steps of half the threshold, each cut moved to the next line
// start. Example: with 64 MiB, a 150 MiB file cuts near 32, 64, 96 and 128 MiB, giving five jobs,
// the last with end -1.
QList<ParsedLog> parseFiles(const QStringList &paths)
{
    struct Job
    {
        int file = 0;
        qint64 begin = 0;
        qint64 end = -1;
        bool last = false; // the file's last chunk
    };
    QList<Job> jobs;
    const qint64 threshold = g_chunkThreshold;
    for (int i = 0; i < paths.size(); ++i) {
        QFile file(paths[i]);
        // A file that cannot be opened counts as size 0 and becomes a single whole-file job.
        const qint64 size = file.open(QIODevice::ReadOnly) ? file.size() : 0;
        if (size <= threshold) {
            jobs.append({i, 0, -1, false});
            continue;
        }
        // At least 1, so a tiny test threshold still moves forward.
        const qint64 step = std::max<qint64>(threshold / 2, 1);
        qint64 begin = 0;
        while (begin < size) {
            // The final step runs to the file's end; any other cut comes from nextLineStart, so no
            // line is split between two jobs.
            const qint64 end = begin + step >= size ? size : nextLineStart(file, begin + step, size);
            // An end of -1 means read to the end of the file.
            jobs.append({i, begin, end == size ? -1 : end, false});
            begin = end;
        }
    }
    if (!jobs.isEmpty())
        jobs.last().last = true;
    // Jobs are appended file by file, so a job is its file's last one exactly when the next job
    // belongs to another file; the very last job was marked above.
    for (qsizetype i = 0; i + 1 < jobs.size(); ++i)
        jobs[i].last = jobs[i + 1].file != jobs[i].file;
    struct Chunk
    {
        Job job;
        bool ok = false;
        std::shared_ptr<ChunkParser> parser;
        ParsedLog log; // of a file read whole
    };
    // Chunks are joined in file order as they come, and each file's parser gives way to its
    // compact result as soon as its last chunk is in: only the chunks in flight are held.
    struct Joined
    {
        QList<ParsedLog> logs;
        std::shared_ptr<ChunkParser> current;
        bool ok = true;
    };
    // OrderedReduce calls the reducer in job order whatever order the workers finish in, which is
    // what makes appending each chunk to its predecessor correct.
    Joined joined = QtConcurrent::blockingMappedReduced<Joined>(
        ClaudeUsageService::parsePool(), jobs,
        [&paths](const Job &job) {
            Chunk chunk{job, false, std::make_shared<ChunkParser>(), {}};
            chunk.ok = parseRange(paths[job.file], job.begin, job.end, *chunk.parser);
            // Results wait for those before them: a whole file waits in its compact form.
            if (job.begin == 0 && job.last) {
                if (chunk.ok)
                    chunk.log = chunk.parser->result();
                chunk.parser.reset();
            }
            return chunk;
        },
        [](Joined &joined, const Chunk &chunk) {
            // No parser means a whole-file job whose result is already final.
            if (!chunk.parser) {
                joined.logs[chunk.job.file] = chunk.log;
                return;
            }
            // The first chunk of a split file starts the running parser; later chunks are appended
            // onto it in order.
            if (!joined.current) {
                joined.current = chunk.parser;
                joined.ok = chunk.ok;
            } else {
                joined.current->append(std::move(*chunk.parser));
                joined.ok = joined.ok && chunk.ok;
            }
            if (!chunk.job.last)
                return;
            // An unreadable file contributes nothing, as a whole.
            joined.logs[chunk.job.file] = joined.ok ? joined.current->result() : ParsedLog{};
            joined.current.reset();
        },
        Joined{QList<ParsedLog>(paths.size()), {}, true}, QtConcurrent::OrderedReduce);
    return std::move(joined.logs);
}

} // namespace usage

QString ClaudeUsageService::projectsDirectory()
{
    return QDir::homePath() + QStringLiteral("/.claude/projects");
}

QString ClaudeUsageService::archivePath()
{
    // Falls back to ~/.local/share when Qt reports no writable data location.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Corvane Lite/claude-usage-archive.json");
}

namespace {

// The archive is written with its response rows last and the offset where they start first, so
// that a refresh that changes nothing decodes only the small part before them.
constexpr QLatin1StringView kRowsAtPrefix("{\"rowsAt\":\"");
// Twenty zero-padded digits are more than the 19 any qint64 offset needs, so the head always has
// the same length, 11 + 20 + 2 = 33 bytes.
constexpr qsizetype kRowsAtDigits = 20;
// 13 bytes; the rows follow it as a JSON object keyed like "files".
constexpr QLatin1StringView kRowsKey(",\"responses\":");

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray jsonString(const QString &text)
{
    // Wrapping the text in a one-element array and dropping the brackets gives it in quoted,
    // JSON-escaped form, ready to paste into hand-built JSON: abc becomes "abc" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QJsonObject daysJson(const QMap<QString, DayRecord> &days)
{
    QJsonObject object;
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        object.insert(it.key(), dayJson(it.value()));
    return object;
}

std::optional<QMap<QString, DayRecord>> daysOf(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, DayRecord> days;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto record = dayOf(it.value());
        if (!record)
            return std::nullopt;
        days.insert(it.key(), std::move(*record));
    }
    return days;
}

// Fills the entries' rows from the "responses" object; an entry without rows there can only be
// parsed again (its size never matches).
bool applyRows(Archive &archive, const QJsonObject &responses)
{
    for (auto it = archive.files.begin(); it != archive.files.end(); ++it) {
        const QJsonValue value = responses.value(it.key());
        // Size -1 never equals a walked size, so rebuild treats the entry as changed and parses
        // the log again.
        if (value.isUndefined()) {
            it->size = -1;
            continue;
        }
        auto rows = unpackRows(value, it->models.size());
        // One malformed row list rejects all rows, not just that entry's.
        if (!rows)
            return false;
        it->responses = std::move(*rows);
    }
    return true;
}

constexpr qsizetype kHeadLength = kRowsAtPrefix.size() + kRowsAtDigits + 2;

QByteArrayView kRowsKeyBytes()
{
    return QByteArrayView(kRowsKey.data(), kRowsKey.size());
}

// Where the rows start, from the head of an archive file; 0 when it has no such head.
qint64 rowsOffset(QByteArrayView head)
{
    // The head must be exactly 33 bytes, start with the prefix, end in `",` and carry 20 digits.
    // Example: `{"rowsAt":"00000000000000001234",` gives 1234. Anything else gives 0, and callers
    // then parse the whole document the older way.
    if (head.size() != kHeadLength || !head.startsWith(QByteArrayView(kRowsAtPrefix.data(), kRowsAtPrefix.size()))
        || !head.endsWith("\","))
        return 0;
    qint64 offset = 0;
    for (const char c : head.sliced(kRowsAtPrefix.size(), kRowsAtDigits)) {
        if (c < '0' || c > '9')
            return 0;
        offset = offset * 10 + (c - '0');
    }
    // An offset inside the head itself cannot be where rows start, so it also counts as none.
    return offset > kHeadLength ? offset : 0;
}

// The "responses" object's text; none when it cannot be read.
std::optional<QByteArray> rowsText(const Archive::EncodedRows &rows)
{
    // Without a file the rows are in memory; empty bytes count as unreadable.
    if (!rows.file)
        return rows.bytes.isEmpty() ? std::nullopt : std::optional(rows.bytes);
    QByteArray text(rows.size, Qt::Uninitialized);
    // Seeks to the stored offset and demands exactly the stored size; a short read gives none.
    if (!rows.file->seek(rows.offset) || rows.file->read(text.data(), rows.size) != rows.size)
        return std::nullopt;
    return text;
}

// An entry's days and models, and its rows when it holds them (archives written before the rows
// moved to the end).
bool readDetails(const QJsonObject &object, FileEntry &entry)
{
    // Days and models are cleared first, so a second read replaces them instead of appending.
    const QJsonValue days = object.value(QLatin1StringView("days"));
    const QJsonValue models = object.value(QLatin1StringView("models"));
    if (!days.isArray() || !models.isArray())
        return false;
    entry.days.clear();
    entry.models.clear();
    for (const QJsonValue day : days.toArray()) {
        auto record = dayOf(day);
        if (!record)
            return false;
        entry.days.append(*record);
    }
    for (const QJsonValue model : models.toArray()) {
        if (!model.isString())
            return false;
        entry.models.append(model.toString());
    }
    const QJsonValue ownRows = object.value(QLatin1StringView("responses"));
    if (!ownRows.isUndefined()) {
        auto rowList = unpackRows(ownRows, entry.models.size());
        if (!rowList)
            return false;
        entry.responses = std::move(*rowList);
    }
    return true;
}

// The archive's JSON object; with split, the part before the rows (which come separately).
std::optional<Archive> decodeObject(const QByteArray &json, bool split)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    Archive archive;
    const QJsonValue files = root.value(QLatin1StringView("files"));
    const QJsonValue retired = root.value(QLatin1StringView("retired"));
    const QJsonValue retiredKeys = root.value(QLatin1StringView("retiredKeys"));
    const QJsonValue savedTotals = root.value(QLatin1StringView("totals"));
    const QJsonValue responses = root.value(QLatin1StringView("responses"));
    // The root needs an integer version, objects for "files" and "retired" and a string for
    // "retiredKeys", or the archive is rejected.
    if (!integerOf(root.value(QLatin1StringView("version")), archive.version) || !files.isObject()
        || !retired.isObject() || !retiredKeys.isString())
        return std::nullopt;
    const QJsonObject fileMap = files.toObject();
    bool allOwnRows = true;
    for (auto it = fileMap.begin(); it != fileMap.end(); ++it) {
        const QJsonObject object = it.value().toObject();
        FileEntry entry;
        const QJsonValue modified = object.value(QLatin1StringView("modified"));
        // Each entry needs an integer size and a numeric modified time; a non-object entry fails
        // the isObject check.
        if (!it.value().isObject() || !integerOf(object.value(QLatin1StringView("size")), entry.size)
            || !modified.isDouble())
            return std::nullopt;
        entry.modified = modified.toDouble();
        // Split, the days and models wait with the rows.
        if (!split && !readDetails(object, entry))
            return std::nullopt;
        // True only while every entry so far carried its own "responses" value, as the older
        // layout did.
        allOwnRows = allOwnRows && object.contains(QLatin1StringView("responses"));
        archive.files.insert(it.key(), entry);
    }
    auto retiredDays = daysOf(retired);
    if (!retiredDays)
        return std::nullopt;
    archive.retired = std::move(*retiredDays);
    const auto keys = QByteArray::fromBase64Encoding(retiredKeys.toString().toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    // Strict base64 of whole 8-byte keys, or the archive is rejected.
    if (!keys || keys.decoded.size() % 8 != 0)
        return std::nullopt;
    for (qsizetype i = 0; i < keys.decoded.size(); i += 8)
        archive.retiredKeys.insert(qFromLittleEndian<quint64>(keys.decoded.constData() + i));
    // Saved totals are optional; without them rebuild has no fast path and recomputes.
    if (!savedTotals.isUndefined()) {
        archive.savedTotals = daysOf(savedTotals);
        if (!archive.savedTotals)
            return std::nullopt;
    }
    if (split) {
        // The entry objects are kept, shared and read-only across copies of the archive, so
        // decodeRows can read each entry's days and models later.
        archive.encodedRows.entries = std::make_shared<const QJsonObject>(fileMap);
        return archive;
    }
    // A whole document needs either a root "responses" object or rows inside every entry; one
    // without both is rejected.
    if (responses.isObject()) {
        if (!applyRows(archive, responses.toObject()))
            return std::nullopt;
    } else if (!responses.isUndefined() || !allOwnRows) {
        return std::nullopt;
    }
    return archive;
}

} // namespace

namespace {

// Writes the archive: the part before the rows built in memory (it is small), the rows straight
// into the device, a slice at a time, since a long history holds hundreds of thousands.
bool writeArchive(const Archive &archive, QIODevice &device)
{
    // Uses the saved totals when present, otherwise computes them from the archive now.
    const QMap<QString, DayRecord> savedTotals = archive.savedTotals ? *archive.savedTotals
                                                                     : ClaudeUsageService::totals(archive);
    // The offset digits start as zeros and are filled in once the head's length is known.
    QByteArray head = kRowsAtPrefix.toString().toLatin1() + QByteArray(kRowsAtDigits, '0') + "\",\"version\":"
                      + QByteArray::number(archive.version) + ",\"files\":{";
    QList<QByteArray> keys;
    keys.reserve(archive.files.size());
    for (auto it = archive.files.cbegin(); it != archive.files.cend(); ++it) {
        QJsonArray days;
        for (const DayRecord &day : it->days)
            days.append(dayJson(day));
        // Keys are kept already escaped for the rows part, which walks archive.files in the same
        // order, so keys[index] matches each entry.
        keys.append(jsonString(it.key()));
        if (it != archive.files.cbegin())
            head += ',';
        head += keys.last() + ':'
                + compact({{QStringLiteral("size"), it->size},
                           {QStringLiteral("modified"), it->modified},
                           {QStringLiteral("days"), days},
                           {QStringLiteral("models"), QJsonArray::fromStringList(it->models)}});
    }
    head += "},\"retired\":" + compact(daysJson(archive.retired)) + ",\"retiredKeys\":\""
            + packKeys(archive.retiredKeys) + "\",\"totals\":" + compact(daysJson(savedTotals));
    // The head's length at this point is where `,"responses":` will start. It is written
    // right-aligned over the zeros, so the head keeps its length and the offset stays true.
    // Example: a 5000-byte head gets digits "00000000000000005000".
    const QByteArray rowsAt = QByteArray::number(head.size());
    head.replace(kRowsAtPrefix.size() + kRowsAtDigits - rowsAt.size(), rowsAt.size(), rowsAt);
    // The file ends as `...,"responses":{"key":"rows",...}}`; the final brace closes the root
    // object.
    head += kRowsKey.toString().toLatin1() + '{';
    bool ok = device.write(head) == head.size();
    head.clear();
    // A slice of whole base64 groups, so that slices join without padding.
    constexpr qsizetype kSlice = 3 * 1024;
    qsizetype index = 0;
    for (auto it = archive.files.cbegin(); it != archive.files.cend() && ok; ++it, ++index) {
        // A comma separates entries after the first; each entry opens its quoted base64 string.
        QByteArray text = (index ? "," : "") + keys[index] + ":\"";
        const QList<ResponseRow> &rows = it->responses;
        for (qsizetype from = 0; from < rows.size() && ok; from += kSlice) {
            text += packRows(rows.sliced(from, std::min(kSlice, rows.size() - from)));
            ok = device.write(text) == text.size();
            text.clear();
        }
        text += '"';
        ok = ok && device.write(text) == text.size();
    }
    // Closes the responses object and then the root.
    return ok && device.write("}}", 2) == 2;
}

} // namespace

QByteArray ClaudeUsageService::encodeArchive(const Archive &archive)
{
    // Pending rows are decoded on a copy first, so the caller's archive is untouched; if decoding
    // fails, the copy's entries carry size -1 and no details or rows, and that is what is encoded.
    if (archive.encodedRows.pending()) {
        Archive decoded = archive;
        decodeRows(decoded);
        return encodeArchive(decoded);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeArchive(archive, buffer);
    return buffer.data();
}

bool ClaudeUsageService::decodeRows(Archive &archive)
{
    if (!archive.encodedRows.pending())
        return true;
    // The rows text is read before encodedRows is cleared, since it comes from that record; after
    // the clear, pending() is false whatever happens next.
    const std::optional<QByteArray> text = rowsText(archive.encodedRows);
    const std::shared_ptr<const QJsonObject> entries = std::move(archive.encodedRows.entries);
    archive.encodedRows = {};
    bool ok = true;
    // Each entry's days and models come from the entry objects kept by decodeObject; a missing
    // object gives an empty one and fails readDetails.
    for (auto it = archive.files.begin(); it != archive.files.end() && entries && ok; ++it)
        ok = readDetails(entries->value(it.key()).toObject(), *it);
    QJsonParseError error;
    const QJsonDocument document = ok && text ? QJsonDocument::fromJson(*text, &error) : QJsonDocument();
    if (ok && text && error.error == QJsonParseError::NoError && document.isObject()
        && applyRows(archive, document.object()))
        return true;
    // On any failure every entry loses its details and gets size -1, so the next rebuild parses
    // every log again; retired days and keys are kept.
    for (FileEntry &entry : archive.files) {
        entry.size = -1;
        entry.days.clear();
        entry.models.clear();
        entry.responses.clear();
    }
    return false;
}

std::optional<Archive> ClaudeUsageService::decodeArchive(const QByteArray &data, bool lazily)
{
    // The split form needs a valid head, `,"responses":` exactly at the offset, and a final brace;
    // the part before the rows plus "}" then forms a complete JSON object.
    const qint64 rowsAt = rowsOffset(QByteArrayView(data).first(std::min<qsizetype>(data.size(), kHeadLength)));
    if (rowsAt > 0 && rowsAt + kRowsKey.size() < data.size() && data.endsWith('}')
        && QByteArrayView(data).sliced(rowsAt, kRowsKey.size()) == kRowsKeyBytes()) {
        auto archive = decodeObject(data.left(rowsAt) + '}', true);
        if (!archive)
            return std::nullopt;
        // Starts after `,"responses":` and stops before the root's closing brace, leaving just the
        // `{...}` rows object.
        archive->encodedRows.bytes = data.mid(rowsAt + kRowsKey.size(), data.size() - rowsAt - kRowsKey.size() - 1);
        if (!lazily && !decodeRows(*archive))
            return std::nullopt;
        return archive;
    }
    // No usable head: the whole document is parsed the older way.
    return decodeObject(data, false);
}

ClaudeUsageService::LoadedArchive ClaudeUsageService::loadArchive(const QString &path)
{
    LoadedArchive loaded;
    // Only the part before the rows is read now: a refresh that changes nothing needs no more.
    auto file = std::make_shared<QFile>(path);
    // Only the 33-byte head, the part before the rows, the 13-byte key and the last byte are read
    // here.
    if (file->open(QIODevice::ReadOnly)) {
        const qint64 size = file->size();
        const qint64 rowsAt = rowsOffset(file->read(kHeadLength));
        QByteArray head(rowsAt, Qt::Uninitialized);
        char last = 0;
        if (rowsAt > 0 && rowsAt + kRowsKey.size() < size && file->seek(0)
            && file->read(head.data(), rowsAt) == rowsAt && file->read(kRowsKey.size()) == kRowsKeyBytes()
            && file->seek(size - 1) && file->getChar(&last) && last == '}') {
            if (auto archive = decodeObject(head + '}', true)) {
                loaded.archive = std::move(*archive);
                // The open file stays held through the shared pointer, so decodeRows can read the
                // rows later from the offset and size set next.
                loaded.archive.encodedRows.file = file;
                loaded.archive.encodedRows.offset = rowsAt + kRowsKey.size();
                loaded.archive.encodedRows.size = size - rowsAt - kRowsKey.size() - 1;
                return loaded;
            }
        }
    }
    // Closes the file before StateFile::read reads it whole.
    file.reset();
    const StateFile::ReadResult read = StateFile::read(path);
    // No archive yet: an empty one, with nothing set aside.
    if (read.status == StateFile::ReadStatus::Missing)
        return loaded;
    if (read.status == StateFile::ReadStatus::Ok) {
        if (auto archive = decodeArchive(read.data, true)) {
            loaded.archive = std::move(*archive);
            return loaded;
        }
    }
    // Its retired days are the only record of deleted logs: keep the bytes before a save
    // replaces them.
    loaded.setAsidePath = StateFile::setAside(path);
    return loaded;
}

bool ClaudeUsageService::saveArchive(const Archive &archive, const QString &path)
{
    if (archive.encodedRows.pending()) {
        Archive decoded = archive;
        decodeRows(decoded);
        return saveArchive(decoded, path);
    }
    // True only when writeAtomically reports success.
    return StateFile::writeAtomically(path, [&archive](QIODevice &device) { return writeArchive(archive, device); })
        .has_value();
}

QString ClaudeUsageService::archiveKey(const QString &path)
{
    // Links in the folder are resolved, while the file name is kept as given; when the folder does
    // not exist the cleaned absolute path is used instead.
    const QFileInfo info(path);
    const QString folder = info.absoluteDir().canonicalPath();
    if (folder.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return folder + QLatin1Char('/') + info.fileName();
}

QString ClaudeUsageService::sessionKey(const QString &key)
{
    // The text after the last slash; a key without a slash is returned whole, since lastIndexOf
    // gives -1.
    return key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
}

// Logs with the same file name in several folders count once: the largest wins, a tie goes to the
// later key. Example: /a/x.jsonl at 10 bytes and /b/x.jsonl at 10 bytes keep /b; with /a at 20
// bytes, /a is kept.
QList<QString> ClaudeUsageService::liveFiles(const QMap<QString, FileEntry> &files)
{
    QHash<QString, QString> best; // file name → key
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString name = sessionKey(it.key());
        const auto found = best.constFind(name);
        if (found == best.constEnd()) {
            best.insert(name, it.key());
            continue;
        }
        const FileEntry &kept = files[*found];
        // Keys come in ascending order, so on equal sizes the later (greater) key wins.
        if (it->size >= kept.size)
            best[name] = it.key();
    }
    // Sorted, so callers add logs in ascending key order.
    QList<QString> keys(best.cbegin(), best.cend());
    std::sort(keys.begin(), keys.end());
    return keys;
}

namespace {

// Sums log entries into day records, each response once: skipped when a key set given holds it
// or when an earlier entry counted it.
class DayTotals
{
public:
    // Starts from the given days; totals passes the retired ones.
    explicit DayTotals(QMap<QString, DayRecord> days = {}) : m_days(std::move(days)) {}

    void add(const FileEntry &entry, const QSet<quint64> &skip, const QSet<quint64> &alsoSkip = {})
    {
        // An entry's own day records are merged as they are, without the key check that the
        // response rows get.
        for (const DayRecord &day : entry.days) {
            DayRecord &target = m_days[day.date];
            target.date = day.date;
            target.merge(day);
        }
        // Rows are counted once across all add calls, by key.
        for (const ResponseRow &row : entry.responses) {
            if (skip.contains(row.key) || alsoSkip.contains(row.key) || m_counted.contains(row.key))
                continue;
            m_counted.insert(row.key);
            // Caches each Julian day's date text so it is formatted once per day, not once per
            // row.
            auto text = m_dayTexts.constFind(row.julianDay);
            if (text == m_dayTexts.constEnd())
                text = m_dayTexts.insert(row.julianDay, usage::dayText(row.julianDay));
            DayRecord &target = m_days[*text];
            target.date = *text;
            target.messages += 1;
            target.toolCalls += row.toolCalls;
            // Hours gather in fixed arrays and become text keys only in result.
            m_hours[*text][row.hour] += 1;
            if (row.hasUsage)
                target.tokensByModel[entry.models.value(row.model)].add(row.tokens);
        }
    }

    const QSet<quint64> &counted() const { return m_counted; }

    // Writes hours "0" to "23" into each day, only those with a nonzero count, then clears the
    // arrays so a second call adds nothing twice.
    QMap<QString, DayRecord> result()
    {
        for (auto it = m_hours.cbegin(); it != m_hours.cend(); ++it) {
            DayRecord &target = m_days[it.key()];
            for (int h = 0; h < 24; ++h) {
                if (it.value()[h])
                    target.hourCounts[QString::number(h)] += it.value()[h];
            }
        }
        m_hours.clear();
        // A day that only holds sessions of responses counted elsewhere has no usage of its own.
        for (auto it = m_days.begin(); it != m_days.end();) {
            // A day left with no messages and no tokens, such as one that only gained session ids,
            // is dropped.
            if (it->messages == 0 && it->tokensByModel.isEmpty())
                it = m_days.erase(it);
            else
                ++it;
        }
        return m_days;
    }

private:
    QMap<QString, DayRecord> m_days;
    QHash<QString, std::array<qint64, 24>> m_hours;
    QHash<qint32, QString> m_dayTexts;
    // Keys of every row counted by any add call; rebuild adds them to the retired keys.
    QSet<quint64> m_counted;
};

} // namespace

QMap<QString, DayRecord> ClaudeUsageService::totals(const Archive &archive)
{
    // Decodes pending rows on a copy; the caller's archive keeps its encoded form.
    if (archive.encodedRows.pending()) {
        Archive decoded = archive;
        decodeRows(decoded);
        return totals(decoded);
    }
    DayTotals totals(archive.retired);
    // The first live log in key order that holds a response counts it; retired responses are
    // already in the retired days.
    for (const QString &key : liveFiles(archive.files))
        totals.add(archive.files[key], archive.retiredKeys);
    return totals.result();
}

// Walks the log folder, keys each log, and when nothing is new, changed or gone returns the saved
// totals untouched. Otherwise it decodes the rows, parses changed logs in parallel, replaces their
// entries, retires the usage of logs that vanished, and stores fresh totals.
ClaudeUsageService::RebuildResult ClaudeUsageService::rebuild(const QString &projectsDirectory,
                                                              const Archive &archive)
{
    RebuildResult result;
    result.archive = archive;
    Archive &updated = result.archive;
    QList<WalkedFile> walked;
    // A failed walk still updates from what it found, but below it removes nothing, since a log it
    // did not see may merely be unreadable.
    result.walkFailed = !walk(projectsDirectory, walked);

    // One canonical folder per walked folder: the walk never follows links, so only the
    // root's own path may hold them.
    const QString rootCanonical = QFileInfo(projectsDirectory).canonicalFilePath();
    QSet<QString> seen;
    QStringList keys;
    keys.reserve(walked.size());
    for (const WalkedFile &file : std::as_const(walked)) {
        keys.append(rootCanonical.isEmpty()
                        ? archiveKey(file.path)
                        : QString(rootCanonical + QDir::cleanPath(file.path.mid(projectsDirectory.size()))));
        seen.insert(keys.last());
    }
    // A log is changed when its key is unknown or its size or time differs; an entry with size -1
    // always differs.
    const auto isChanged = [&](qsizetype i) {
        const auto found = updated.files.constFind(keys[i]);
        return found == updated.files.constEnd() || found->size != walked[i].size
               || found->modified != walked[i].modified;
    };
    // A refresh that finds no log new, changed or gone takes the saved totals and leaves the
    // rows encoded.
    bool anyChanged = false;
    // Stops at the first change found.
    for (qsizetype i = 0; i < walked.size() && !anyChanged; ++i)
        anyChanged = isChanged(i);
    // An archived log no longer seen counts as a change only after a successful walk.
    for (auto it = updated.files.cbegin(); it != updated.files.cend() && !anyChanged && !result.walkFailed; ++it)
        anyChanged = !seen.contains(it.key());
    // The fast path needs saved totals; the rows stay encoded and nothing is rewritten.
    if (!anyChanged && updated.savedTotals) {
        result.stats = stats(*updated.savedTotals);
        return result;
    }
    // After a decoding failure every entry has size -1, so every walked log is parsed below.
    result.rowsDamaged = !decodeRows(updated);
    // Cleared because entries are about to change.
    updated.savedTotals.reset();
    QStringList changedPaths;
    QList<WalkedFile> changed;
    for (qsizetype i = 0; i < walked.size(); ++i) {
        if (!isChanged(i))
            continue;
        // The path field holds the key here; the real path goes to changedPaths at the same index.
        changed.append({keys[i], walked[i].size, walked[i].modified});
        changedPaths.append(walked[i].path);
    }
    // logs[i] belongs to changed[i], since parseFiles keeps the order of its paths.
    const QList<ParsedLog> logs = usage::parseFiles(changedPaths);
    for (qsizetype i = 0; i < changed.size(); ++i) {
        FileEntry entry{changed[i].size, changed[i].modified, logs[i].days, logs[i].models, logs[i].responses};
        updated.files.insert(changed[i].path, entry);
    }
    result.parsedFiles = int(changed.size());
    result.changed = !changed.isEmpty();

    if (!result.walkFailed) {
        // File names of every log seen, to tell a moved or copied log from a gone one.
        QSet<QString> seenNames;
        for (const QString &key : std::as_const(seen))
            seenNames.insert(sessionKey(key));
        QStringList gone;
        for (auto it = updated.files.cbegin(); it != updated.files.cend(); ++it) {
            if (!seen.contains(it.key()))
                gone.append(it.key());
        }
        QMap<QString, FileEntry> vanished;
        // take removes each vanished entry from the live files.
        for (const QString &key : std::as_const(gone))
            vanished.insert(key, updated.files.take(key));
        if (!vanished.isEmpty())
            result.changed = true;
        // Response keys held by the live logs that totals will count.
        QSet<quint64> held;
        for (const QString &key : liveFiles(updated.files)) {
            for (const ResponseRow &row : updated.files[key].responses)
                held.insert(row.key);
        }
        for (auto it = vanished.cbegin(); it != vanished.cend(); ++it) {
            // Another copy of the same session's log is still there: it carries the usage.
            if (seenNames.contains(sessionKey(it.key())))
                continue;
            // Only what no live log holds moves; its keys stay so that a copy found later
            // is not counted again.
            DayTotals moved;
            // Counts only rows neither retired already nor held by a live log; their keys join
            // retiredKeys and their days are merged into the retired days.
            moved.add(it.value(), updated.retiredKeys, held);
            updated.retiredKeys.unite(moved.counted());
            for (const DayRecord &day : moved.result()) {
                DayRecord &target = updated.retired[day.date];
                target.date = day.date;
                target.merge(day);
            }
        }
    }
    // Totals are recomputed and kept in the archive so the next unchanged refresh can take them.
    updated.savedTotals = totals(updated);
    result.stats = stats(*updated.savedTotals);
    return result;
}

std::optional<ClaudeStats> ClaudeUsageService::loadStats(const QString &projectsDirectory,
                                                         const Archive &archive, bool persist,
                                                         const QString &archiveFile, QString *setAsidePath)
{
    RebuildResult result = rebuild(projectsDirectory, archive);
    // The rows are read only when needed: damage found there keeps the file's bytes as damage
    // found when loading does.
    if (persist && result.rowsDamaged) {
        const QString kept = StateFile::setAside(archiveFile);
        if (setAsidePath)
            *setAsidePath = kept;
    }
    // An unchanged archive is left as it is on disk (it holds the same content).
    if (persist && (result.changed || !QFile::exists(archiveFile)))
        saveArchive(result.archive, archiveFile);
    return result.stats;
}

} // namespace corvane
