#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "Services/ClaudeStats.h"

class QFile;
class QJsonObject;
class QJsonValue;
class QThreadPool;

namespace corvane {

// The default agent's usage from its session logs (~/.claude/projects, read only), kept in an
// archive of our own so that a refresh parses only new or changed logs and keeps the usage of
// deleted ones. Thread-safe and stateless; the dashboard runs it on a serial worker.
class ClaudeUsageService
{
public:
    ClaudeUsageService() = delete;

    struct ModelTokens
    {
        qint64 input = 0;
        qint64 output = 0;
        qint64 cacheRead = 0;
        qint64 cacheCreation = 0;
        void add(const ModelTokens &other);
        bool operator==(const ModelTokens &) const = default;
    };

    // One local calendar day of usage.
    struct DayRecord
    {
        QString date; // "yyyy-MM-dd"
        qint64 messages = 0;
        qint64 toolCalls = 0;
        QSet<QString> sessionIds;
        QMap<QString, ModelTokens> tokensByModel;
        QMap<QString, qint64> hourCounts; // "0" … "23"
        std::optional<QString> firstTimestamp;

        void merge(const DayRecord &other);
        bool operator==(const DayRecord &) const = default;
    };

    // One response of the model (all the block lines that share its identity), compact: the agent
    // writes one line per content block and copies earlier responses into resumed sessions' logs,
    // so responses are counted once across all logs by their key.
    struct ResponseRow
    {
        quint64 key = 0;
        qint32 julianDay = 0; // local day of its first line
        quint8 hour = 0;
        bool hasUsage = false;
        quint16 model = 0; // index into the file's models
        quint32 toolCalls = 0;
        ModelTokens tokens; // of its line with the most output tokens
        bool operator==(const ResponseRow &) const = default;
    };

    // What one log holds: the days of its lines without a message identity (counted per line),
    // plus, per day, the sessions and first timestamp of all its lines; and its responses.
    struct ParsedLog
    {
        QList<DayRecord> days;
        QStringList models;
        QList<ResponseRow> responses;
    };

    struct FileEntry
    {
        qint64 size = 0;
        double modified = 0; // seconds since 2001, exactly as computed from stat
        QList<DayRecord> days;
        QStringList models;
        QList<ResponseRow> responses;
        bool operator==(const FileEntry &) const = default;
    };

    struct Archive
    {
        qint64 version = 1;
        QMap<QString, FileEntry> files;
        QMap<QString, DayRecord> retired;
        QSet<quint64> retiredKeys; // responses already counted in retired
        // What a refresh that changes nothing needs no more of: the totals as saved with this
        // archive, and the response rows as read, still encoded (decodeRows fills the entries).
        std::optional<QMap<QString, DayRecord>> savedTotals;
        struct EncodedRows
        {
            QByteArray bytes;
            // Or where they lie in the archive file as it was opened (a save meanwhile replaces
            // the file, not what this handle reads).
            std::shared_ptr<QFile> file;
            qint64 offset = 0;
            qint64 size = 0;
            // The entries as read, whose days and models are not decoded yet either.
            std::shared_ptr<const QJsonObject> entries;
            bool pending() const { return !bytes.isEmpty() || file || entries; }
        };
        EncodedRows encodedRows;
        // The content; the two above only stand for it.
        bool operator==(const Archive &other) const
        {
            return version == other.version && files == other.files && retired == other.retired
                   && retiredKeys == other.retiredKeys;
        }
    };

    struct LoadedArchive
    {
        Archive archive;
        // Where a damaged archive was moved; empty when it was sound or missing.
        QString setAsidePath;
    };

    struct RebuildResult
    {
        std::optional<ClaudeStats> stats;
        Archive archive;
        int parsedFiles = 0;
        bool walkFailed = false;
        // Whether the archive differs from the one given (nothing to save otherwise).
        bool changed = false;
        // The archive's rows could not be decoded: its logs were parsed again, and those gone
        // since count only through the days already retired.
        bool rowsDamaged = false;
    };

    // Parsing (one log, read in blocks; a very large one in line-aligned chunks in parallel).
    static ParsedLog parse(const QString &path);
    static ParsedLog parseBytes(const QByteArray &bytes);

    // Strict RFC 3339 date-time ("2025-01-02T03:04:05.678Z", zone required, fraction
    // optional): milliseconds since 1970, or none.
    static std::optional<qint64> localDate(const QString &timestamp);
    static std::optional<QString> dayString(const QString &timestamp);
    static std::optional<QString> hourString(const QString &timestamp);

    // The archive.
    static QString projectsDirectory();
    static QString archivePath();
    static LoadedArchive loadArchive(const QString &path = archivePath());
    static bool saveArchive(const Archive &archive, const QString &path = archivePath());
    static QByteArray encodeArchive(const Archive &archive);
    // Lazily leaves the response rows encoded until decodeRows.
    static std::optional<Archive> decodeArchive(const QByteArray &data, bool lazily = false);
    // False when the rows cannot be decoded: every entry is then parsed again on the next rebuild.
    static bool decodeRows(Archive &archive);

    static RebuildResult rebuild(const QString &projectsDirectory, const Archive &archive);
    // A damaged archive file found on the way is moved aside first; setAsidePath tells where.
    static std::optional<ClaudeStats> loadStats(const QString &projectsDirectory, const Archive &archive,
                                                bool persist, const QString &archiveFile = archivePath(),
                                                QString *setAsidePath = nullptr);

    static QString archiveKey(const QString &path);
    static QString sessionKey(const QString &key);
    // The entries that count, one per file name (the larger copy; on equal sizes the greater
    // key), in archive-key order.
    static QList<QString> liveFiles(const QMap<QString, FileEntry> &files);
    // Decodes the rows of a copy when they are still encoded.
    static QMap<QString, DayRecord> totals(const Archive &archive);
    static std::optional<ClaudeStats> stats(const QMap<QString, DayRecord> &days);

    // Tests only: called for every folder and file the walk visits; true makes the walk treat
    // it as an error (skipping its contents), as when it cannot be read.
    using WalkErrorHook = std::function<bool(const QString &path)>;
    static void setWalkErrorHookForTesting(WalkErrorHook hook);
    // Tests and the benchmark: files above this size are parsed in chunks of about half of it.
    static void setChunkThresholdForTesting(qint64 bytes);

    // The pool that parses changed logs in parallel.
    static QThreadPool *parsePool();
};

} // namespace corvane
