/*
 * Tests how usage logs in JSON Lines form are counted into statistics, from single lines through a
 * cached archive that survives refreshes. Small helpers build assistant and user lines, write
 * files and set their times, and switch the process time zone so local days and hours can be
 * checked under more than one offset. Data-driven slots feed byte strings or day records to the
 * service's parsing, totals and stats functions. The refresh tests chain loadArchive, rebuild and
 * saveArchive against a temporary projects tree, so the cache key state carries from one call to
 * the next. cleanup resets the test hooks and the zone after each function.
 */
#include <time.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "Services/ClaudeUsageService.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;
using Service = ClaudeUsageService;
// Registers the day-record list type with the meta-type system so it can be used as a QTest data
// column.
Q_DECLARE_METATYPE(QList<corvane::ClaudeUsageService::DayRecord>)

namespace {

// Sets TZ and then calls tzset so the C library rereads the zone; without tzset, later local-time
// conversions could still use the old zone.
void setZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

// Fields of one assistant log line; brace initialisation fills them in declaration order, so a
// row's eighth value, when given, is the session.
struct Line
{
    QString timestamp;
    QString messageId;
    QString requestId;
    QString requestRef;
    qint64 input = 0;
    qint64 output = 0;
    QStringList toolIds;
    // An empty session leaves sessionId out of the line, which the session counts rely on.
    QString session = QStringLiteral("s1");
    QString model = QStringLiteral("claude-sonnet-4-5-20250929");
    // When false the message carries no usage object at all, so the line has no token counts.
    bool usage = true;
};

// Builds one compact assistant record ending in a newline, so several calls can be joined into a
// JSON Lines log.
QByteArray assistant(const Line &line)
{
    QJsonArray content;
    for (const QString &id : line.toolIds)
        content.append(QJsonObject{{"type", "tool_use"}, {"id", id}, {"name", "Bash"}});
    // The fallback text block "hi" is the text the bad-byte row replaces to corrupt a line.
    if (content.isEmpty())
        content.append(QJsonObject{{"type", "text"}, {"text", "hi"}});
    QJsonObject message{{"model", line.model}, {"content", content}, {"role", "assistant"}};
    if (!line.messageId.isEmpty())
        message.insert("id", line.messageId);
    // Cache read and creation counts are fixed at 10 and 1 on every line; only input and output
    // vary.
    if (line.usage)
        message.insert("usage", QJsonObject{{"input_tokens", line.input}, {"output_tokens", line.output},
                                            {"cache_read_input_tokens", 10}, {"cache_creation_input_tokens", 1}});
    QJsonObject object{{"type", "assistant"}, {"timestamp", line.timestamp}, {"message", message}};
    if (!line.session.isEmpty())
        object.insert("sessionId", line.session);
    // requestId and requestRef are added only when set, so rows can test each key alone or
    // neither.
    if (!line.requestId.isEmpty())
        object.insert("requestId", line.requestId);
    if (!line.requestRef.isEmpty())
        object.insert("requestRef", line.requestRef);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Builds a user record whose content is a plain string; the counting tests expect such lines to
// add nothing.
QByteArray userLine(const QString &timestamp, const QString &text)
{
    return QJsonDocument(QJsonObject{{"type", "user"}, {"timestamp", timestamp},
                                     {"message", QJsonObject{{"role", "user"}, {"content", text}}}})
               .toJson(QJsonDocument::Compact)
           + '\n';
}

// The statistics of one log as the archive would count it.
std::optional<ClaudeStats> statsOf(const Service::ParsedLog &log)
{
    // Wraps the parsed days, models and responses in a one-file archive under a fixed path, so a
    // single log is counted through the same totals-then-stats path a refresh uses.
    Service::Archive archive;
    archive.files.insert(QStringLiteral("/p/a.jsonl"),
                         Service::FileEntry{1, 1, log.days, log.models, log.responses});
    return Service::stats(Service::totals(archive));
}

// Renders hour counts as "h:count" in numeric order, e.g. counts for 23 and 0 give "0:1,23:1";
// walking h from 0 to 23 avoids the map's string order, which would put "10" before "9".
QString hoursText(const QMap<QString, qint64> &hours)
{
    QStringList parts;
    for (int h = 0; h < 24; ++h) {
        if (hours.contains(QString::number(h)))
            parts.append(QStringLiteral("%1:%2").arg(h).arg(hours[QString::number(h)]));
    }
    return parts.join(',');
}

// Creates the parent folders first; the default mode truncates, and callers pass Append to grow a
// log without rewriting it.
void write(const QString &path, const QByteArray &data, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(mode));
    QCOMPARE(file.write(data), data.size());
}

// Changes only the modification time, so a log can look touched while its size stays the same.
void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

class ClaudeUsageServiceTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test function, so a hook, chunk threshold or zone set by a failing row
    // cannot leak into the next test.
    void cleanup();
    void countsLines_data();
    void countsLines();
    void strictTimestamps_data();
    void strictTimestamps();
    void chunkedParseMatchesWhole();
    void parsesANewerCliLog();
    void statistics_data();
    void statistics();
    void refreshesIncrementally();
    void damagedArchiveIsSetAside_data();
    void damagedArchiveIsSetAside();
    void rowsAreReadWhenARefreshNeedsThem_data();
    void rowsAreReadWhenARefreshNeedsThem();
};

void ClaudeUsageServiceTest::cleanup()
{
    Service::setWalkErrorHookForTesting({});
    // A threshold of 0 is passed here to leave the chunk size set by chunkedParseMatchesWhole
    // behind.
    Service::setChunkThresholdForTesting(0);
    setZone("UTC");
}

// Each row gives a zone, a log and the expected message count, distinct tool calls, summed output
// tokens, active days, hour text and sessions; a message count of 0 means no statistics at all.
void ClaudeUsageServiceTest::countsLines_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<qint64>("messages");
    QTest::addColumn<qint64>("toolCalls");
    QTest::addColumn<qint64>("output");
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<qint64>("sessions");

    // A whole-hour zone west of UTC and a half-hour zone east of it: timestamps are written
    // with the zone's own offset, so the local day and hour are those written.
    const QList<std::pair<QByteArray, QString>> zones = {{"America/Bogota", "-05:00"}, {"Asia/Kolkata", "+05:30"}};
    for (const auto &[zone, offset] : zones) {
        // Appends the zone's offset to a local wall time, so the written day and hour are the
        // expected local ones in that zone.
        const auto at = [&offset](const char *local) -> QString { return QString::fromLatin1(local) + offset; };
        const QString name = QString::fromLatin1(zone) + QLatin1Char(' ');
        // Three lines of one response: output rises 1, 7, 30 and the last value, 30, is counted
        // once; tool ids tu_1, tu_2, tu_2 give 2 distinct calls.
        QTest::newRow(qPrintable(QString(name + "response as three block lines, rising output")))
            << zone
            << QByteArray(assistant({at("2025-03-07T10:00:00.100"), "msg_1", "req_1", {}, 50, 1, {"tu_1"}})
                   + assistant({at("2025-03-07T10:00:01.200"), "msg_1", "req_1", {}, 50, 7, {"tu_2"}})
                   + assistant({at("2025-03-07T10:00:02.300"), "msg_1", "req_1", {}, 50, 30, {"tu_2"}}))
            << qint64(1) << qint64(2) << qint64(30) << QStringList{"2025-03-07"} << "10:1" << qint64(1);
        // Lines sharing msg_1 and ref_1 merge, taking 9 over 2, and msg_2 adds 4, so 2 messages
        // and 13 output tokens.
        QTest::newRow(qPrintable(QString(name + "requestRef stands for requestId")))
            << zone
            << QByteArray(assistant({at("2025-03-07T10:00:00"), "msg_1", {}, "ref_1", 5, 2})
                   + assistant({at("2025-03-07T10:00:01"), "msg_1", {}, "ref_1", 5, 9})
                   + assistant({at("2025-03-07T10:05:00"), "msg_2", {}, "ref_2", 5, 4}))
            << qint64(2) << qint64(0) << qint64(13) << QStringList{"2025-03-07"} << "10:2" << qint64(1);
        // With no request key, two lines of msg_1 still merge into one message whose output is the
        // later 3.
        QTest::newRow(qPrintable(QString(name + "message id alone")))
            << zone
            << QByteArray(assistant({at("2025-03-07T10:00:00"), "msg_1", {}, {}, 5, 2})
                   + assistant({at("2025-03-07T10:00:01"), "msg_1", {}, {}, 5, 3}))
            << qint64(1) << qint64(0) << qint64(3) << QStringList{"2025-03-07"} << "10:1" << qint64(1);
        // Without a message id, identical lines are not merged: 2 messages, 2 tool calls and 2 + 2
        // = 4 output tokens.
        QTest::newRow(qPrintable(QString(name + "lines without message id count each")))
            << zone
            << QByteArray(assistant({at("2025-03-07T10:00:00"), {}, {}, {}, 5, 2, {"a"}})
                   + assistant({at("2025-03-07T10:00:00"), {}, {}, {}, 5, 2, {"a"}}))
            << qint64(2) << qint64(2) << qint64(4) << QStringList{"2025-03-07"} << "10:2" << qint64(1);
        // The response starting at 23:59:59.900 stays on the 7th with hour 23 even though its
        // second line falls on the 8th; msg_2 adds hour 0 on the 8th, and sessions s1 and s2 make
        // 2.
        QTest::newRow(qPrintable(QString(name + "a response across midnight keeps its first line's day")))
            << zone
            << QByteArray(assistant({at("2025-03-07T23:59:59.900"), "msg_1", "req_1", {}, 5, 2, {}, "s1"})
                   + assistant({at("2025-03-08T00:00:00.100"), "msg_1", "req_1", {}, 5, 3, {}, "s2"})
                   + assistant({at("2025-03-08T00:10:00"), "msg_2", "req_2", {}, 5, 3, {}, "s2"}))
            << qint64(2) << qint64(0) << qint64(6) << QStringList{"2025-03-07", "2025-03-08"} << "0:1,23:1"
            << qint64(2);
        // An invalid UTF-8 byte in msg_9's text must drop that line, so its 100 output tokens are
        // absent while the later line still counts.
        QByteArray bad = assistant({at("2025-03-07T11:00:00"), "msg_9", "req_9", {}, 5, 100});
        bad.replace("\"hi\"", "\"h\xff\"");
        QTest::newRow(qPrintable(QString(name + "a bad byte drops only its line")))
            << zone << QByteArray(bad + assistant({at("2025-03-07T10:00:00"), "msg_1", "req_1", {}, 5, 2}))
            << qint64(1) << qint64(0) << qint64(2) << QStringList{"2025-03-07"} << "10:1" << qint64(1);
        // The second line is cut to 60 bytes with no newline, as in a log still being written;
        // only the first line counts.
        QTest::newRow(qPrintable(QString(name + "a cut last line")))
            << zone
            << QByteArray(assistant({at("2025-03-07T10:00:00"), "msg_1", "req_1", {}, 5, 2})
                   + assistant({at("2025-03-07T12:00:00"), "msg_2", "req_2", {}, 5, 2}).left(60))
            << qint64(1) << qint64(0) << qint64(2) << QStringList{"2025-03-07"} << "10:1" << qint64(1);
    }
    const QByteArray zone = "Asia/Kolkata";
    // Inserting a blank after the colon makes the line fail the raw byte check for the assistant
    // type, so it is skipped before any JSON parsing.
    QByteArray spaced = assistant({"2025-03-07T10:00:00Z", "m", "r", {}, 1, 1});
    spaced.replace("\"type\":\"assistant\"", "\"type\": \"assistant\"");
    QTest::newRow("a blank after the colon fails the raw test")
        << zone << spaced << qint64(0) << qint64(0) << qint64(0) << QStringList{} << "" << qint64(0);
    // The marker text sits inside a user message's content and must not turn the line into an
    // assistant record.
    QTest::newRow("the marker inside a user line")
        << zone << userLine("2025-03-07T10:00:00Z", R"(look: "type":"assistant")") << qint64(0) << qint64(0)
        << qint64(0) << QStringList{} << "" << qint64(0);
    // A "<synthetic>" model makes the line count toward no message, day, hour or token total.
    Line synthetic{"2025-03-07T10:00:00Z", "m", "r", {}, 1, 1, {"t"}};
    synthetic.model = "<synthetic>";
    QTest::newRow("synthetic model counts nowhere")
        << zone << assistant(synthetic) << qint64(0) << qint64(0) << qint64(0) << QStringList{} << "" << qint64(0);
    // The empty eighth value clears the session; 04:30Z is 10:00 in Kolkata, so the message lands
    // in hour 10 with its tool call but no tokens and no session.
    Line noUsage{"2025-03-07T04:30:00Z", "m", "r", {}, 1, 1, {"t"}, {}};
    noUsage.usage = false;
    QTest::newRow("no usage, no session: a message without tokens")
        << zone << assistant(noUsage) << qint64(1) << qint64(1) << qint64(0) << QStringList{"2025-03-07"} << "10:1"
        << qint64(0);
    // output_tokens written as a string instead of a number drops the whole line rather than
    // counting it as zero.
    QByteArray wrongType = assistant({"2025-03-07T10:00:00Z", "m", "r", {}, 1, 1});
    wrongType.replace("\"output_tokens\":1", "\"output_tokens\":\"1\"");
    QTest::newRow("a listed key of the wrong type drops the line")
        << zone << wrongType << qint64(0) << qint64(0) << qint64(0) << QStringList{} << "" << qint64(0);
}

void ClaudeUsageServiceTest::countsLines()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, log);
    setZone(zone);
    const auto stats = statsOf(Service::parseBytes(log));
    QFETCH(qint64, messages);
    // A row expecting no messages also expects stats to be empty, not present with zero counts.
    if (messages == 0) {
        QVERIFY(!stats);
        return;
    }
    QVERIFY(stats);
    QCOMPARE(stats->totalMessages, messages);
    qint64 toolCalls = 0;
    QStringList days;
    for (const auto &day : stats->dailyActivity) {
        toolCalls += day.toolCallCount;
        days.append(day.date);
    }
    QTEST(toolCalls, "toolCalls");
    QTEST(days, "days");
    QTEST(hoursText(stats->hourCounts), "hours");
    QTEST(stats->totalSessions, "sessions");
    qint64 output = 0;
    for (const auto &usage : stats->modelUsage)
        output += usage.outputTokens;
    QTEST(output, "output");
}

// Expected day and hour are read in Kolkata (+05:30); empty strings mean the text must be refused.
void ClaudeUsageServiceTest::strictTimestamps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("hour");
    // 18:40:00.123Z plus 5:30 is 00:10:00.123 on the 8th, so the day moves forward and the hour is
    // 0.
    QTest::newRow("fraction") << "2025-03-07T18:40:00.123Z" << "2025-03-08" << "0";
    // 18:29:59Z plus 5:30 is 23:59:59 on the 7th, one second short of the next day.
    QTest::newRow("no fraction") << "2025-03-07T18:29:59Z" << "2025-03-07" << "23";
    // An explicit +05:30 equals the zone's own offset, so the written day and hour stand
    // unchanged.
    QTest::newRow("offset") << "2025-03-07T00:10:00+05:30" << "2025-03-07" << "0";
    // The rows from here on are refused: each lacks a zone, the T, the offset colon or a fraction
    // digit, or names a day that does not exist.
    QTest::newRow("no zone") << "2025-03-07T18:40:00" << "" << "";
    QTest::newRow("bare date") << "2025-03-07" << "" << "";
    QTest::newRow("space for T") << "2025-03-07 18:40:00Z" << "" << "";
    QTest::newRow("offset without colon") << "2025-03-07T18:40:00+0530" << "" << "";
    QTest::newRow("day out of range") << "2025-02-30T18:40:00Z" << "" << "";
    QTest::newRow("empty fraction") << "2025-03-07T18:40:00.Z" << "" << "";
}

void ClaudeUsageServiceTest::strictTimestamps()
{
    setZone("Asia/Kolkata");
    QFETCH(QString, text);
    QFETCH(QString, day);
    QFETCH(QString, hour);
    QCOMPARE(Service::dayString(text).value_or(QString()), day);
    QCOMPARE(Service::hourString(text).value_or(QString()), hour);
}

void ClaudeUsageServiceTest::chunkedParseMatchesWhole()
{
    QByteArray log;
    // 60 pairs of a 300-character user line and an assistant line; every three assistant lines
    // share msg_N, so i / 3 gives 20 responses, each with its own output i.
    for (int i = 0; i < 60; ++i) {
        const QString id = QStringLiteral("msg_%1").arg(i / 3);
        log += userLine(QStringLiteral("2025-03-07T10:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0')),
                        QString(300, QLatin1Char('x')));
        log += assistant({QStringLiteral("2025-03-07T10:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0')), id, "r" + id, {},
                          5, i, {QStringLiteral("tool_%1").arg(i % 4)}});
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("big.jsonl");
    write(path, log);
    const auto whole = Service::parseBytes(log);
    Service::setChunkThresholdForTesting(700); // dozens of chunks, responses split across them
    const auto chunked = Service::parse(path);
    // The chunked file parse must give the same responses and days as parsing the whole buffer in
    // memory, even where a response's lines fall into different chunks.
    QCOMPARE(chunked.responses, whole.responses);
    QCOMPARE(chunked.days, whole.days);
    QCOMPARE(chunked.responses.size(), 20);
}

// Written as the 2.1.328 CLI writes: one line per content block, a requestRef and no requestId;
// then a line with a bad byte and a cut last line.
void ClaudeUsageServiceTest::parsesANewerCliLog()
{
    // The expected figures come from the fixture file, which is not built in this test.
    const auto log = Service::parse(QStringLiteral(CORVANE_FIXTURES_DIR "/usage/requestref-session.jsonl"));
    const auto stats = statsOf(log);
    QVERIFY(stats);
    QCOMPARE(stats->totalMessages, 2);
    QCOMPARE(stats->dailyActivity.first().toolCallCount, 2);
    const auto usage = stats->modelUsage.value("claude-opus-4-5-20251101");
    // Output is 87 + 20 over the two messages after their block lines merge; input and cache reads
    // are checked the same way.
    QCOMPARE(usage.outputTokens, 87 + 20);
    QCOMPARE(usage.inputTokens, 24);
    QCOMPARE(usage.cacheReadInputTokens, 30000);
    // The first session date keeps the raw timestamp text, fraction and Z included.
    QCOMPARE(stats->firstSessionDate, std::optional<QString>("2025-03-07T10:00:00.100Z"));
}

void ClaudeUsageServiceTest::statistics_data()
{
    // Each row gives day records, whether stats should exist, the expected activity and token
    // days, the session count and the first session text.
    QTest::addColumn<QList<Service::DayRecord>>("days");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QStringList>("activityDays");
    QTest::addColumn<QStringList>("tokenDays");
    QTest::addColumn<qint64>("sessions");
    QTest::addColumn<QString>("first");

    Service::DayRecord tenth{"2025-03-10", 2, 1, {"a", "b"}, {{"m", {1, 2, 0, 0}}}, {{"9", 2}}, "2025-03-10T09:00:00Z"};
    // The ninth has no model tokens, so it appears in activity but not among token days; its
    // session "a" is also on the tenth.
    Service::DayRecord ninth{"2025-03-09", 1, 0, {"a"}, {}, {{"9", 1}}, "2025-03-09T09:30:00.5+01:00"};
    // Token counts here are zero except in the third and fourth places, and no first timestamp is
    // given, so the expected first session is empty.
    Service::DayRecord cacheOnly{"2025-03-11", 1, 0, {"c"}, {{"m", {0, 0, 40, 3}}}, {{"1", 1}}, std::nullopt};
    QTest::newRow("empty") << QList<Service::DayRecord>{} << false << QStringList{} << QStringList{} << qint64(0)
                           << "";
    // Days are added tenth first but must come out in date order; sessions a and b, with a on both
    // days, count 2.
    QTest::newRow("ninth before tenth; sessions counted once; a day without tokens")
        << QList{tenth, ninth} << true << QStringList{"2025-03-09", "2025-03-10"} << QStringList{"2025-03-10"}
        << qint64(2) << "2025-03-09T09:30:00.5+01:00";
    QTest::newRow("cache-only model listed with 0")
        << QList{cacheOnly} << true << QStringList{"2025-03-11"} << QStringList{"2025-03-11"} << qint64(1) << "";
}

void ClaudeUsageServiceTest::statistics()
{
    QFETCH(QList<Service::DayRecord>, days);
    QMap<QString, Service::DayRecord> map;
    for (const auto &day : days)
        map.insert(day.date, day);
    // Builds stats straight from a date-keyed map of day records, without any log parsing.
    const auto stats = Service::stats(map);
    QTEST(stats.has_value(), "exists");
    if (!stats)
        return;
    QStringList activity, tokenDays;
    for (const auto &day : stats->dailyActivity)
        activity.append(day.date);
    // Every day listed in the token breakdown must include model "m", even when its counts are
    // zero.
    QVERIFY(stats->dailyModelTokens);
    for (const auto &day : *stats->dailyModelTokens) {
        tokenDays.append(day.date);
        QVERIFY(day.tokensByModel.contains("m"));
    }
    QTEST(activity, "activityDays");
    QTEST(tokenDays, "tokenDays");
    QTEST(stats->totalSessions, "sessions");
    QTEST(stats->firstSessionDate.value_or(QString()), "first");
    // The stats report version 3, the last computed date equals the last activity day, and no
    // longest session is given.
    QCOMPARE(stats->version, 3);
    QCOMPARE(stats->lastComputedDate, std::optional(activity.last()));
    QVERIFY(!stats->longestSession);
}

// Each step below calls refresh, so the archive saved by one step is the input to the next.
void ClaudeUsageServiceTest::refreshesIncrementally()
{
    setZone("Asia/Kolkata");
    QTemporaryDir dir;
    const QString root = dir.filePath("projects");
    const QString archiveFile = dir.filePath("support/claude-usage-archive.json");
    const QString a = root + "/-work-app/aaaa.jsonl";
    const QString b = root + "/-work-app/bbbb.jsonl";
    // Log a holds m1 as two lines with output 1 then 5 and tools t1, t2, plus m2 with 5; log b
    // holds m3 with 5 in session s2.
    write(a, assistant({"2025-03-07T10:00:00Z", "m1", "r1", {}, 10, 1, {"t1"}}) + assistant({"2025-03-07T10:00:01Z", "m1", "r1", {}, 10, 5, {"t2"}})
                 + assistant({"2025-03-07T11:00:00Z", "m2", "r2", {}, 10, 5}));
    write(b, assistant({"2025-03-08T10:00:00Z", "m3", "r3", {}, 10, 5, {}, "s2"}));
    // Ignored: a hidden folder, a capitalised extension.
    write(root + "/.hidden/cccc.jsonl", assistant({"2025-03-08T10:00:00Z", "mh", "rh", {}, 10, 5}));
    write(root + "/-work-app/dddd.JSONL", assistant({"2025-03-08T10:00:00Z", "md", "rd", {}, 10, 5}));

    // What one refresh reports: logs parsed, messages, summed output, whether the walk failed, and
    // the archive it made.
    struct Refresh
    {
        int parsed = 0;
        qint64 messages = 0;
        qint64 output = 0;
        bool walkFailed = false;
        Service::Archive archive;
    };
    // Loads the saved archive, rebuilds from the projects tree and saves the result, in the same
    // order each time.
    const auto refresh = [&] {
        auto loaded = Service::loadArchive(archiveFile);
        auto result = Service::rebuild(root, loaded.archive);
        Service::saveArchive(result.archive, archiveFile);
        Refresh r{result.parsedFiles, result.stats ? result.stats->totalMessages : 0, 0, result.walkFailed,
                  result.archive};
        if (result.stats) {
            for (const auto &usage : result.stats->modelUsage)
                r.output += usage.outputTokens;
        }
        return r;
    };

    Refresh first = refresh();
    // Only a and b count, so 2 parsed, 3 messages and 5 + 5 + 5 = 15 output; the hidden folder and
    // the upper-case extension add nothing.
    QCOMPARE(first.parsed, 2);
    QCOMPARE(first.messages, 3);
    QCOMPARE(first.output, 15);
    QVERIFY(!first.walkFailed);
    QCOMPARE(first.archive.version, 1);
    QFile file(archiveFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();

    // With no log changed, nothing is parsed and the saved file's bytes stay identical.
    Refresh unchanged = refresh();
    QCOMPARE(unchanged.parsed, 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
    file.close();

    // Grow one log; touch the other without changing its size.
    write(a, assistant({"2025-03-07T12:00:00Z", "m4", "r4", {}, 10, 7}), QIODevice::WriteOnly | QIODevice::Append);
    setModified(b, QDateTime::currentDateTime().addSecs(-3600));
    // a grew and b's time changed, so both are parsed again; m4 adds 1 message and 7 tokens, 15 +
    // 7 = 22.
    Refresh grown = refresh();
    QCOMPARE(grown.parsed, 2);
    QCOMPARE(grown.messages, 4);
    QCOMPARE(grown.output, 22);

    // A resumed session copies earlier responses into a new log: only its own one counts.
    const QString c = root + "/-work-app/cccc.jsonl";
    QFile::copy(a, c);
    write(c, assistant({"2025-03-09T10:00:00Z", "m5", "r5", {}, 10, 1, {}, "s3"}), QIODevice::WriteOnly | QIODevice::Append);
    // Only the new file c is parsed; its copies of m1, m2 and m4 are already known, so m5 alone
    // adds 1 message and 1 token.
    Refresh copied = refresh();
    QCOMPARE(copied.parsed, 1);
    QCOMPARE(copied.messages, 5);
    QCOMPARE(copied.output, 23);

    // Deleting a log whose responses another log holds, then that one too: totals stay.
    QVERIFY(QFile::remove(a));
    // Removing a changes nothing, because c still holds the same responses.
    QCOMPARE(refresh().messages, 5);
    QVERIFY(QFile::remove(c));
    Refresh deleted = refresh();
    QCOMPARE(deleted.messages, 5);
    QCOMPARE(deleted.output, 23);
    // With both a and c gone, only b keeps a file entry and the usage of the deleted logs moves
    // into retired, so the totals stay 5 and 23.
    QCOMPARE(deleted.archive.files.size(), 1);
    QVERIFY(!deleted.archive.retired.isEmpty());

    // The same copy reappearing is not counted a second time.
    write(root + "/-other/eeee.jsonl", assistant({"2025-03-07T12:00:00Z", "m4", "r4", {}, 10, 7}));
    // m4 with r4 was retired with a and c, so a new file repeating it is not counted again.
    QCOMPARE(refresh().messages, 5);

    // Moving a log to another project folder neither loses nor doubles it, and retires nothing.
    const QString moved = root + "/-other/bbbb.jsonl";
    QVERIFY(QFile::rename(b, moved));
    Refresh afterMove = refresh();
    QCOMPARE(afterMove.messages, 5);
    // A moved log keeps its responses, so nothing new is retired.
    QCOMPARE(afterMove.archive.retired, deleted.archive.retired);

    // A walk error keeps a deleted log's entry and usage until a walk without errors.
    QVERIFY(QFile::remove(moved));
    // The hook makes the walk report an error for any path ending in /-other, the folder that held
    // the moved log.
    Service::setWalkErrorHookForTesting([](const QString &path) { return path.endsWith("/-other"); });
    Refresh failed = refresh();
    QVERIFY(failed.walkFailed);
    QCOMPARE(failed.messages, 5);
    // The entry is keyed under the canonical root path, so a symbolic link in the temporary
    // folder's path does not change the key.
    QVERIFY(failed.archive.files.contains(QFileInfo(root).canonicalFilePath() + "/-other/bbbb.jsonl"));
    Service::setWalkErrorHookForTesting({});
    Refresh recovered = refresh();
    QVERIFY(!recovered.walkFailed);
    // After a clean walk the deleted log's usage is retired, not lost: still 5 messages and 23
    // tokens.
    QCOMPARE(recovered.messages, 5);
    QCOMPARE(recovered.output, 23);
}

// Each row is archive text that must be set aside: cut-off JSON, a missing retired map, or a
// retired day whose date is a number.
void ClaudeUsageServiceTest::damagedArchiveIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("{\"version\":1,");
    QTest::newRow("no retired") << QByteArray(R"({"version":1,"files":{},"retiredKeys":""})");
    QTest::newRow("a day of the wrong shape")
        << QByteArray(R"({"version":1,"files":{},"retired":{"2025-01-01":{"date":1}},"retiredKeys":""})");
}

// A damaged archive is moved aside with its bytes intact, the original path is freed and an empty
// archive is returned.
void ClaudeUsageServiceTest::damagedArchiveIsSetAside()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("claude-usage-archive.json");
    write(path, content);
    const auto loaded = Service::loadArchive(path);
    QVERIFY(!loaded.setAsidePath.isEmpty());
    QVERIFY(!QFile::exists(path));
    QFile kept(loaded.setAsidePath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
    QCOMPARE(loaded.archive, Service::Archive{});

    // A sound archive of another version is used as read and written back with it.
    Service::Archive archive;
    archive.version = 2;
    archive.retired.insert("2025-01-01", {"2025-01-01", 3, 1, {"s"}, {{"m", {1, 2, 3, 4}}}, {{"5", 3}}, "2025-01-01T05:00:00Z"});
    // A sound archive of a different version, with retired days and keys, must round-trip through
    // save and load unchanged, version included.
    archive.retiredKeys = {42, 7};
    QVERIFY(Service::saveArchive(archive, path));
    const auto reread = Service::loadArchive(path);
    QVERIFY(reread.setAsidePath.isEmpty());
    QCOMPARE(reread.archive, archive);
}

using Alter = std::function<QByteArray(const QByteArray &)>;
// Registers the alteration function type so it can be a QTest data column.
Q_DECLARE_METATYPE(Alter)

void ClaudeUsageServiceTest::rowsAreReadWhenARefreshNeedsThem_data()
{
    QTest::addColumn<Alter>("alter");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("as written") << Alter([](const QByteArray &data) { return data; }) << false;
    // One base64 letter of the rows turned into a character base64 never holds; the part
    // before the rows stays sound.
    QTest::newRow("rows damaged") << Alter([](const QByteArray &data) {
        QByteArray damaged = data;
        // Two bytes before the file's last quote lies inside the encoded rows, which the archive
        // writes at its end, so only the rows are harmed.
        damaged[damaged.lastIndexOf('"') - 2] = '!';
        return damaged;
    }) << true;
    // Written before the rows moved to the end: each entry holds its own, no saved totals.
    QTest::newRow("rows in each entry") << Alter([](const QByteArray &data) {
        // Moves each file's rows from the top-level responses object into that file's entry and
        // drops the saved totals and the rows offset.
        QJsonObject root = QJsonDocument::fromJson(data).object();
        const QJsonObject rows = root.take("responses").toObject();
        QJsonObject files = root.value("files").toObject();
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            QJsonObject entry = files.value(it.key()).toObject();
            entry.insert("responses", it.value());
            files.insert(it.key(), entry);
        }
        root.insert("files", files);
        root.remove("totals");
        root.remove("rowsAt");
        return QJsonDocument(root).toJson(QJsonDocument::Compact);
    }) << false;
}

void ClaudeUsageServiceTest::rowsAreReadWhenARefreshNeedsThem()
{
    // The archive is first written by loadStats, then altered on disk, then refreshed twice to see
    // when its rows are read.
    QFETCH(Alter, alter);
    QFETCH(bool, damaged);
    QTemporaryDir dir;
    const QString root = dir.filePath("projects");
    const QString archiveFile = dir.filePath("claude-usage-archive.json");
    const QString a = root + "/-work-app/aaaa.jsonl";
    const QString b = root + "/-work-app/bbbb.jsonl";
    // A response as three block lines with two tool calls, and a copy of it in a resumed log.
    const QByteArray response = assistant({"2025-03-07T10:00:00Z", "m1", "r1", {}, 10, 1, {"t1"}})
                                + assistant({"2025-03-07T10:00:01Z", "m1", "r1", {}, 10, 5, {"t2"}})
                                + assistant({"2025-03-07T10:00:02Z", "m1", "r1", {}, 10, 5});
    write(a, response + assistant({"2025-03-07T11:00:00Z", "m2", "r2", {}, 20, 7}));
    write(b, response + assistant({"2025-03-08T09:00:00Z", "m3", "r3", {}, 30, 9, {"t3"}, "s2"}));

    struct Seen
    {
        qint64 messages = 0, toolCalls = 0, output = 0;
        bool operator==(const Seen &) const = default;
    };
    // No statistics at all shows as all zeros.
    const auto seen = [](const std::optional<ClaudeStats> &stats) {
        Seen s;
        if (!stats)
            return s;
        s.messages = stats->totalMessages;
        for (const auto &day : stats->dailyActivity)
            s.toolCalls += day.toolCallCount;
        for (const auto &usage : stats->modelUsage)
            s.output += usage.outputTokens;
        return s;
    };
    // a has m1 with output 5 and tools t1, t2, plus m2 with 7; b repeats m1 and adds m3 with 9 and
    // t3; the shared m1 counts once, so 3 messages, 3 tool calls and 5 + 7 + 9 = 21.
    const Seen expected{3, 3, 5 + 7 + 9};
    QString aside;
    QCOMPARE(seen(Service::loadStats(root, Service::loadArchive(archiveFile).archive, true, archiveFile, &aside)),
             expected);
    QFile file(archiveFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray altered = alter(file.readAll());
    file.close();
    write(archiveFile, altered);

    // Nothing changed: the saved totals stand, and the file is left as it is.
    auto loaded = Service::loadArchive(archiveFile);
    QVERIFY(loaded.setAsidePath.isEmpty());
    auto result = Service::rebuild(root, loaded.archive);
    // No log changed, so nothing is parsed and the totals come from the archive without decoding
    // the rows.
    QCOMPARE(result.parsedFiles, 0);
    QVERIFY(!result.changed);
    QCOMPARE(seen(result.stats), expected);

    // A touched log needs the rows: damaged ones are set aside and every log is parsed again.
    setModified(a, QDateTime::currentDateTime().addSecs(-60));
    loaded = Service::loadArchive(archiveFile);
    result = Service::rebuild(root, loaded.archive);
    QCOMPARE(result.rowsDamaged, damaged);
    // Undamaged rows let only the touched log be parsed; damaged rows force both logs to be parsed
    // again, and the totals match either way.
    QCOMPARE(result.parsedFiles, damaged ? 2 : 1);
    QCOMPARE(seen(result.stats), expected);
    QCOMPARE(seen(Service::loadStats(root, loaded.archive, true, archiveFile, &aside)), expected);
    // loadStats reports a set-aside path only when the rows were damaged, and that file keeps the
    // altered bytes.
    QCOMPARE(!aside.isEmpty(), damaged);
    if (damaged) {
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), altered);
    }

    // What was saved then reads back whole: the same archive as the refresh made.
    auto reread = Service::loadArchive(archiveFile);
    QVERIFY(reread.setAsidePath.isEmpty());
    // The rows must decode after reading back, and the archive must equal the one the refresh
    // produced.
    QVERIFY(Service::decodeRows(reread.archive));
    QCOMPARE(reread.archive, result.archive);
    QCOMPARE(seen(Service::stats(Service::totals(reread.archive))), expected);
}

// Expands to the test program's entry point, which runs the slots of this class.
CORVANE_TEST_MAIN(ClaudeUsageServiceTest)
#include "ClaudeUsageServiceTest.moc"
