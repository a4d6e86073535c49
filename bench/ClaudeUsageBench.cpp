// The default agent's usage: parsing a large log history cold, refreshing it, and the result
// against a popular open-source usage reporter run over the same logs.
//
//   claudeusagebench [megabytes]        (default 1024; CORVANE_USAGE_BENCH_MB also sets it)
//   claudeusagebench --generate DIR [megabytes]   only writes the logs (DIR/claude/projects), for a profiler
//   claudeusagebench --rebuild PROJECTS ARCHIVE    one refresh, printing its ms and peak KiB
//
// CORVANE_USAGE_BENCH_BASELINE names the claudeusagebench of an older build: its refreshes run in
// the same rounds, alternating with ours, over the same logs (its own archive), as the baseline.
// CORVANE_USAGE_BENCH_ROUNDS sets the rounds (default 3); figures are medians.
//
// Generates the logs in a temporary folder: user lines with large tool results; responses as 1–4
// block lines sharing id, request id and usage; sub-agent logs; resumed sessions copying earlier
// responses; files from 1 KB to 300 MB.
#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QThread>
#include <QDateTime>

#include "BenchSupport.h"
#include "Platform/ProcessRunner.h"
#include "Services/ClaudeUsageService.h"

using namespace corvane;
using Service = ClaudeUsageService;

namespace {

// The four token kinds summed for one day. The defaulted == lets compare() flag a day when any
// field differs; a day missing from a map reads as all zeros.
struct DaySums
{
    qint64 input = 0, output = 0, cacheRead = 0, cacheCreation = 0;
    bool operator==(const DaySums &) const = default;
};
using Sums = QMap<QString, DaySums>;

// Everything written by one generate(): total bytes, number of log files, per-day sums counting
// each response once, and the path of every log, which main later picks from for grow().
struct Generated
{
    qint64 bytes = 0;
    int files = 0;
    Sums expected; // once per response
    QStringList logs;
};

class Generator
{
public:
    // Every random choice comes from m_random, so the same seed and the same order of calls yield
    // the same logs. requestRef picks the key under which the request id is written.
    Generator(const QString &root, bool requestRef, quint32 seed) : m_root(root), m_requestRef(requestRef), m_random(seed) {}

    // Writes one session log of about size bytes; some of its responses are remembered for
    // later resumed sessions to copy.
    void session(qint64 size, bool subagents)
    {
        // Sessions land in one of 30 project folders. One in eight main logs starts as a resumed
        // session.
        const QString project = QStringLiteral("-home-dev-project-%1").arg(m_random.bounded(30));
        const QString id = uuid();
        const QString path = m_root + QStringLiteral("/projects/") + project + QLatin1Char('/') + id + QStringLiteral(".jsonl");
        writeLog(path, id, size, m_random.bounded(8) == 0);
        // Sub-agent logs sit in a folder named after the session id, each sized size / 20 + 1 KiB.
        // For example, a 2 MiB session gets three logs of about 103 KiB.
        if (subagents) {
            for (int i = 0; i < 3; ++i)
                writeLog(m_root + QStringLiteral("/projects/") + project + QLatin1Char('/') + id
                             + QStringLiteral("/subagents/agent-%1.jsonl").arg(uuid().left(8)),
                         id, size / 20 + 1024, false);
        }
    }

    // A mutable reference, so generate() can move the result out instead of copying it.
    Generated &result() { return m_out; }

    // Appends a few responses to an existing log (a session that goes on).
    void grow(const QString &path)
    {
        // If the log cannot be opened, nothing is added. Otherwise five new exchanges are appended
        // under a fresh session id; bytes and expected sums grow, but files and logs do not, since
        // no new file is made.
        QFile file(path);
        if (!file.open(QIODevice::Append))
            return;
        QByteArray data;
        for (int i = 0; i < 5; ++i)
            data += exchange(uuid(), m_day);
        file.write(data);
        m_out.bytes += data.size();
    }

private:
    QString uuid()
    {
        // A 16-digit hexadecimal random value followed by a running counter. The counter keeps ids
        // unique even if two random values match.
        return QStringLiteral("%1-%2").arg(m_random.generate64(), 16, 16, QLatin1Char('0')).arg(m_counter++);
    }

    QString timestamp()
    {
        // Spread over 60 days, moving forward as logs are written.
        m_clock += 1 + m_random.bounded(90);
        const qint64 base = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        const qint64 secs = base + (m_clock % (60 * 86400));
        m_day = secs;
        return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    }

    QByteArray exchange(const QString &session, qint64)
    {
        QByteArray out;
        const QString userTime = timestamp();
        // The tool result holds 500 to 12,499 characters.
        const int resultSize = 500 + int(m_random.bounded(12000));
        const QJsonObject user{{"type", "user"},
                               {"timestamp", userTime},
                               {"sessionId", session},
                               {"uuid", uuid()},
                               {"message", QJsonObject{{"role", "user"},
                                                       {"content", QJsonArray{QJsonObject{
                                                                       {"type", "tool_result"},
                                                                       {"tool_use_id", uuid()},
                                                                       {"content", QString(resultSize, QLatin1Char('r'))}}}}}}};
        out += QJsonDocument(user).toJson(QJsonDocument::Compact) + '\n';
        // One message id, one request id and one usage object are shared by every block line of
        // this response. The expected sums below add the usage once, so a reader that counts each
        // line would overcount; with three blocks, it would count three times.
        const QString messageId = QStringLiteral("msg_") + uuid();
        const QString request = QStringLiteral("req_") + uuid();
        const QString time = timestamp();
        const QJsonObject usage{{"input_tokens", qint64(m_random.bounded(5000))},
                                {"output_tokens", qint64(m_random.bounded(3000))},
                                {"cache_read_input_tokens", qint64(m_random.bounded(90000))},
                                {"cache_creation_input_tokens", qint64(m_random.bounded(8000))}};
        const int blocks = 1 + int(m_random.bounded(4));
        for (int b = 0; b < blocks; ++b) {
            // Only the last block can be a tool call, and it is one half the time; every other
            // block is text.
            const QJsonObject block = b + 1 == blocks && m_random.bounded(2)
                                          ? QJsonObject{{"type", "tool_use"}, {"id", uuid()}, {"name", "Bash"},
                                                        {"input", QJsonObject{{"command", "ls -la"}}}}
                                          : QJsonObject{{"type", "text"}, {"text", QString(200, QLatin1Char('t'))}};
            QJsonObject line{{"type", "assistant"},
                             {"timestamp", time},
                             {"sessionId", session},
                             {"uuid", uuid()},
                             {"message", QJsonObject{{"id", messageId},
                                                     {"type", "message"},
                                                     {"role", "assistant"},
                                                     {"model", m_random.bounded(3) ? "claude-sonnet-4-5-20250929" : "claude-opus-4-5-20251101"},
                                                     {"content", QJsonArray{block}},
                                                     {"usage", usage}}}};
            line.insert(m_requestRef ? "requestRef" : "requestId", request);
            out += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
        }
        // The expected day comes from the service's own day conversion of the response time, which
        // depends on the TZ set in main. A time that yields no day is filed under an empty string.
        const QString day = Service::dayString(time).value_or(QString());
        DaySums &sums = m_out.expected[day];
        sums.input += usage.value("input_tokens").toInteger();
        sums.output += usage.value("output_tokens").toInteger();
        sums.cacheRead += usage.value("cache_read_input_tokens").toInteger();
        sums.cacheCreation += usage.value("cache_creation_input_tokens").toInteger();
        // About one response in four is kept, up to 4,000, for resumed sessions to copy. Copies
        // repeat usage already counted once, so matching sums show the service does not count the
        // repeats.
        if (m_random.bounded(4) == 0 && m_copyable.size() < 4000)
            m_copyable.append(out);
        return out;
    }

    void writeLog(const QString &path, const QString &session, qint64 size, bool resumed)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        qint64 written = 0;
        QByteArray buffer;
        // A resumed log starts with up to 20 copied responses, or none if nothing has been kept
        // yet. Copied bytes count toward the size target.
        if (resumed) {
            // A resumed session starts with copies of earlier responses.
            for (int i = 0; i < 20 && !m_copyable.isEmpty(); ++i)
                buffer += m_copyable[m_random.bounded(int(m_copyable.size()))];
        }
        // Exchanges are added until the size is reached, so a log can overshoot it by at most one
        // exchange. The buffer is flushed once it passes 4 MiB, which bounds memory for the 300
        // MiB log.
        while (written + buffer.size() < size) {
            buffer += exchange(session, 0);
            if (buffer.size() > (4 << 20)) {
                file.write(buffer);
                written += buffer.size();
                buffer.clear();
            }
        }
        file.write(buffer);
        written += buffer.size();
        // Copied responses count in bytes, so the byte total is everything on disk.
        m_out.bytes += written;
        m_out.files += 1;
        m_out.logs.append(path);
    }

    QString m_root;
    bool m_requestRef;
    QRandomGenerator m_random;
    quint64 m_counter = 0;
    qint64 m_clock = 0;
    qint64 m_day = 0;
    QList<QByteArray> m_copyable;
    Generated m_out;
};

// The seed is fixed, so each call with the same size and key name rebuilds identical logs.
Generated generate(const QString &root, qint64 totalBytes, bool requestRef)
{
    Generator generator(root, requestRef, 47);
    qint64 left = totalBytes;
    // One very large log, a few large ones, many small.
    const QList<qint64> large = {std::min<qint64>(300ll << 20, totalBytes * 3 / 10), totalBytes / 10, totalBytes / 20,
                                 totalBytes / 25};
    for (const qint64 size : large) {
        generator.session(size, false);
        left -= size;
    }
    QRandomGenerator random(7);
    // Small sessions of 1 KiB to just over 4 MiB are written until the budget is spent, one in six
    // with sub-agents. Sub-agent bytes are not subtracted from `left`, so the total on disk
    // exceeds totalBytes.
    while (left > 0) {
        const qint64 size = 1024 + random.bounded(qint64(4) << 20);
        generator.session(size, random.bounded(6) == 0);
        left -= size;
    }
    return std::move(generator.result());
}

// Folds each day's per-model token counts into a single DaySums, keyed by the record's date
// string.
Sums sumsOf(const QMap<QString, Service::DayRecord> &days)
{
    Sums sums;
    for (const Service::DayRecord &day : days) {
        DaySums &s = sums[day.date];
        for (const auto &tokens : day.tokensByModel) {
            s.input += tokens.input;
            s.output += tokens.output;
            s.cacheRead += tokens.cacheRead;
            s.cacheCreation += tokens.cacheCreation;
        }
    }
    return sums;
}

// Checks the union of both sides' days, prints each day that differs with both sides' four sums,
// and returns the number of such days. A day present on one side only compares against zeros.
int compare(const char *what, const Sums &ours, const Sums &theirs)
{
    int differing = 0;
    QStringList days = ours.keys() + theirs.keys();
    days.removeDuplicates();
    for (const QString &day : days) {
        if (ours.value(day) == theirs.value(day))
            continue;
        ++differing;
        const DaySums a = ours.value(day), b = theirs.value(day);
        std::printf("  %s differs on %s: ours in %lld out %lld cr %lld cc %lld, theirs in %lld out %lld cr %lld cc %lld\n",
                    what, qPrintable(day), a.input, a.output, a.cacheRead, a.cacheCreation, b.input, b.output,
                    b.cacheRead, b.cacheCreation);
    }
    return differing;
}

// One rebuild: wall milliseconds and peak resident memory (VmHWM) in KiB, both reported by the
// child.
struct Run
{
    double ms = 0;
    qint64 peakKiB = 0;
};

// One rebuild in a child process (so its peak memory is its own), by our build or another.
Run childRebuild(const QString &projects, const QString &archive, const QString &program = {})
{
    // Without a program, this same binary runs in --rebuild mode. Its output must be exactly "ms
    // KiB"; a failed exit or any other output ends the benchmark through qFatal. A rebuild may
    // take up to 30 minutes.
    ProcessRunner::Options options;
    options.program = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    options.arguments = {QStringLiteral("--rebuild"), projects, archive};
    options.timeoutMs = 30 * 60 * 1000;
    const auto result = ProcessRunner::run(options);
    const QList<QByteArray> fields = result.standardOutput.trimmed().split(' ');
    if (!result.succeeded() || fields.size() != 2)
        qFatal("rebuild child failed: %s", result.standardError.constData());
    return {fields[0].toDouble(), fields[1].toLongLong()};
}

double timed(const std::function<void()> &work)
{
    // Uses nanoseconds for sub-millisecond precision; for example, 1,500,000 ns gives 1.5 ms.
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Reporter
{
    QString script; // empty: not installed
    QString why;
};

Reporter installReporter(const QString &prefix)
{
    // Installs a pinned reporter version into a throwaway prefix, with a 5-minute limit. Success
    // requires both a good exit and the entry script existing; otherwise `why` keeps the last 400
    // bytes of npm's error output.
    ProcessRunner::Options options;
    options.program = QStringLiteral("npm");
    options.arguments = {QStringLiteral("install"), QStringLiteral("--prefix"), prefix, QStringLiteral("--no-audit"),
                         QStringLiteral("--no-fund"), QStringLiteral("ccusage@18.0.11")};
    options.timeoutMs = 300000;
    options.newSession = true;
    const auto result = ProcessRunner::run(options);
    const QString script = prefix + QStringLiteral("/node_modules/ccusage/dist/index.js");
    if (!result.succeeded() || !QFile::exists(script))
        return {{}, QString::fromUtf8(result.standardError.right(400))};
    return {script, {}};
}

std::optional<Sums> runReporter(const Reporter &reporter, const QString &configDir, const QString &emptyHome,
                                double &ms)
{
    // The reporter gets the generated folder as its config directory and an empty HOME, so it
    // reads only these logs. The time includes starting node. On failure it returns nullopt, and
    // ms still holds the time spent. Each entry of its "daily" array becomes one day's sums.
    ProcessRunner::Options options;
    options.program = QStringLiteral("node");
    options.arguments = {reporter.script, QStringLiteral("daily"), QStringLiteral("--json"), QStringLiteral("--offline")};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CLAUDE_CONFIG_DIR"), configDir);
    environment.insert(QStringLiteral("HOME"), emptyHome);
    options.environment = environment;
    options.timeoutMs = 30 * 60 * 1000;
    options.captureStandardError = false;
    ProcessRunner::Result result;
    ms = timed([&] { result = ProcessRunner::run(options); });
    if (!result.succeeded())
        return std::nullopt;
    const QJsonArray daily = QJsonDocument::fromJson(result.standardOutput).object().value("daily").toArray();
    Sums sums;
    for (const QJsonValue value : daily) {
        const QJsonObject day = value.toObject();
        sums.insert(day.value("date").toString(), {day.value("inputTokens").toInteger(), day.value("outputTokens").toInteger(),
                                                   day.value("cacheReadTokens").toInteger(),
                                                   day.value("cacheCreationTokens").toInteger()});
    }
    return sums;
}

void line(const char *what, double value, const char *unit)
{
    // The load average is read when each line prints, so every figure carries the load at that
    // moment.
    std::printf("%-58s %10.1f %s   (load %s)\n", what, value, unit, qPrintable(bench::loadAverage()));
}

// The builds compared: ours, then the baseline when one is named; each keeps its own archive,
// since their formats may differ.
struct Side
{
    QString name;
    QString program; // empty: this binary
    QString archive;
    // Each figure is filled by one measure() call: cold, unchanged, grown and the cold run over a
    // tenth.
    Run cold, unchanged, grown, tenth;
};

// Rounds of one measurement, the sides alternating (each going first in turn); before runs ahead
// of every single refresh (removing or restoring an archive) and names its log folder and
// archive. Medians of time and of peak.
using Before = std::function<std::pair<QString, QString>(const Side &)>;
void measure(QList<Side> &sides, int rounds, Run Side::*figure, const Before &before)
{
    // The order alternates: in even rounds the sides run in list order, in odd rounds in reverse.
    // With two sides, round 1 gives i = 2 - 1 - 0 = 1, so the baseline goes first. Each side's
    // times and peaks are collected separately.
    QList<QList<double>> ms(sides.size()), kib(sides.size());
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype k = 0; k < sides.size(); ++k) {
            const qsizetype i = round % 2 ? sides.size() - 1 - k : k;
            // before() runs just ahead of each single child run, so every refresh starts from the
            // state it prepares.
            const auto [projects, archive] = before(sides[i]);
            const Run run = childRebuild(projects, archive, sides[i].program);
            ms[i].append(run.ms);
            kib[i].append(double(run.peakKiB));
        }
    }
    for (qsizetype i = 0; i < sides.size(); ++i)
        sides[i].*figure = {bench::median(ms[i]), qint64(bench::median(kib[i]))};
}

// Puts a copy of from at to, replacing it.
void copyOver(const QString &from, const QString &to)
{
    // The target is removed first, because QFile::copy does not overwrite an existing file.
    QFile::remove(to);
    QFile::copy(from, to);
}

} // namespace

int main(int argc, char **argv)
{
    // Child mode: only this path runs, timing archive loading plus one stats refresh that writes
    // the archive, then printing the two fields childRebuild parses.
    if (argc == 4 && QByteArray(argv[1]) == "--rebuild") {
        QCoreApplication app(argc, argv);
        const QString projects = QString::fromLocal8Bit(argv[2]);
        const QString archive = QString::fromLocal8Bit(argv[3]);
        double ms = timed([&] {
            auto loaded = Service::loadArchive(archive);
            Service::loadStats(projects, loaded.archive, true, archive);
        });
        std::printf("%.1f %lld\n", ms, bench::statusKiB("VmHWM:"));
        return 0;
    }
    QTemporaryDir home;
    bench::usePrivateOffscreenHome(home);
    // The time zone is fixed before anything reads the time, so timestamps fall on the same days
    // on every machine. Child processes started later inherit it.
    qputenv("TZ", "Europe/Berlin");
    QCoreApplication app(argc, argv);
    const bool generateOnly = argc >= 3 && QByteArray(argv[1]) == "--generate";
    // The environment value is taken first and a positional argument overrides it; zero, negative
    // or unparsable values fall back to 1024. For example, "--generate DIR 64" gives 64 MB.
    qint64 megabytes = qEnvironmentVariableIntValue("CORVANE_USAGE_BENCH_MB");
    if (argc > (generateOnly ? 3 : 1))
        megabytes = QByteArray(argv[generateOnly ? 3 : 1]).toLongLong();
    if (megabytes <= 0)
        megabytes = 1024;
    if (generateOnly) {
        const Generated logs = generate(QString::fromLocal8Bit(argv[2]) + QStringLiteral("/claude"), megabytes << 20, false);
        std::printf("%d logs, %.1f MB\n", logs.files, double(logs.bytes) / (1 << 20));
        return 0;
    }
    // An unset or zero variable gives 3 rounds; a negative one is raised to 1.
    const int rounds = std::max(1, qEnvironmentVariableIntValue("CORVANE_USAGE_BENCH_ROUNDS") ?: 3);
    const QString baseline = qEnvironmentVariable("CORVANE_USAGE_BENCH_BASELINE");
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("claude"));
    const QString projects = root + QStringLiteral("/projects");
    const QString archive = dir.filePath(QStringLiteral("archive.json"));
    std::printf("generating %lld MB of logs ...\n", megabytes);
    Generated logs = generate(root, megabytes << 20, false);
    std::printf("%d logs, %.1f MB; %d cores\n", logs.files, double(logs.bytes) / (1 << 20), QThread::idealThreadCount());

    // A floor for reading every log byte once. The folder is passed as $1 rather than pasted into
    // the script, so its characters need no quoting.
    const double wc = timed([&] {
        ProcessRunner::Options options;
        options.program = QStringLiteral("/bin/sh");
        options.arguments = {QStringLiteral("-c"), QStringLiteral("find \"$1\" -name '*.jsonl' -print0 | xargs -0 cat | wc -l"),
                             QStringLiteral("sh"), projects};
        options.timeoutMs = 30 * 60 * 1000;
        ProcessRunner::run(options);
    });
    line("wc -l over all logs", wc, "ms");

    // Ours runs this binary against the main archive. The baseline, when set, keeps a separate
    // archive file.
    QList<Side> sides{{QStringLiteral("ours"), {}, archive, {}, {}, {}, {}}};
    if (!baseline.isEmpty())
        sides.append({QStringLiteral("baseline"), baseline, dir.filePath(QStringLiteral("baseline-archive.json")), {}, {}, {}, {}});
    // Cold: the archive is deleted before every run, so each one parses all logs.
    measure(sides, rounds, &Side::cold, [&](const Side &side) {
        QFile::remove(side.archive);
        return std::pair(projects, side.archive);
    });
    // Unchanged: each run reuses the archive the previous run left, and the logs are not touched.
    measure(sides, rounds, &Side::unchanged, [&](const Side &side) { return std::pair(projects, side.archive); });
    // The archive after the unchanged runs is saved, so every grown round can restart from it.
    for (const Side &side : std::as_const(sides))
        copyOver(side.archive, side.archive + QStringLiteral(".before"));
    // A different seed from generate's gives new ids. Ten existing logs are grown, picked at i * 7
    // modulo the log count (with 200 logs: 0, 7, ..., 63), and five 64 KiB sessions are added.
    Generator more(root, false, 99);
    for (int i = 0; i < 10; ++i)
        more.grow(logs.logs[i * 7 % logs.logs.size()]);
    for (int i = 0; i < 5; ++i)
        more.session(64 << 10, false);
    measure(sides, rounds, &Side::grown, [&](const Side &side) {
        // Restoring the saved archive each round makes every round see the same ten grown and five
        // new logs as changes.
        copyOver(side.archive + QStringLiteral(".before"), side.archive);
        return std::pair(projects, side.archive);
    });

    // Peak memory against a cold run over a tenth of the logs.
    QTemporaryDir tenthDir;
    // A fresh folder at a tenth of the size, with the same seed. Each round deletes its archive,
    // so it is a cold run too.
    generate(tenthDir.filePath(QStringLiteral("claude")), (megabytes << 20) / 10, false);
    const QString tenthProjects = tenthDir.filePath(QStringLiteral("claude/projects"));
    measure(sides, rounds, &Side::tenth, [&](const Side &side) {
        const QString tenthArchive = side.archive + QStringLiteral(".tenth");
        QFile::remove(tenthArchive);
        return std::pair(tenthProjects, tenthArchive);
    });
    for (const Side &side : std::as_const(sides)) {
        std::printf("%s (medians of %d rounds):\n", qPrintable(side.name), rounds);
        line("  cold rebuild (no archive)", side.cold.ms, "ms");
        line("  refresh, nothing changed", side.unchanged.ms, "ms");
        line("  refresh after growing 10 logs and adding 5", side.grown.ms, "ms");
        line("  peak RSS, cold", double(side.cold.peakKiB), "KiB");
        line("  peak RSS, cold over a tenth of the logs", double(side.tenth.peakKiB), "KiB");
    }
    // Every ratio below uses ours, the first side.
    const Run cold = sides[0].cold, unchanged = sides[0].unchanged, grown = sides[0].grown, tenth = sides[0].tenth;

    int failures = 0;
    // Our per-day sums against the generator's once-per-response sums.
    auto loaded = Service::loadArchive(archive);
    // After the loop the main archive is the one the last grown round wrote, so it covers the
    // original logs plus the additions. The expected sums are therefore the generator's plus those
    // of `more`.
    Sums ours = sumsOf(Service::totals(loaded.archive));
    Sums expected = logs.expected;
    for (auto it = more.result().expected.cbegin(); it != more.result().expected.cend(); ++it) {
        DaySums &e = expected[it.key()];
        e.input += it->input;
        e.output += it->output;
        e.cacheRead += it->cacheRead;
        e.cacheCreation += it->cacheCreation;
    }
    failures += compare("once-per-response sums", ours, expected);

    QTemporaryDir npm;
    QTemporaryDir emptyHome;
    const Reporter reporter = installReporter(npm.path());
    double reporterMs = 0;
    // An install failure is only reported and does not count as a failure; a reporter that
    // installs but fails to run does count.
    if (reporter.script.isEmpty()) {
        std::printf("the reporter could not be installed with npm: %s\n", qPrintable(reporter.why));
    } else if (const auto theirs = runReporter(reporter, root, emptyHome.path(), reporterMs)) {
        line("reporter daily --json --offline", reporterMs, "ms");
        failures += compare("reporter daily totals", ours, *theirs);
    } else {
        std::printf("the reporter failed to run\n");
        ++failures;
    }

    // Logs as the newer CLI writes them: requestRef, no requestId.
    QTemporaryDir refDir;
    const QString refRoot = refDir.filePath(QStringLiteral("claude"));
    // Logs with request ids under requestRef: a tenth of the size, but at least 8 MiB. They get
    // one cold rebuild with no archive present, and our sums must match the generator's.
    Generated refLogs = generate(refRoot, std::max<qint64>((megabytes << 20) / 10, 8 << 20), true);
    const QString refArchive = refDir.filePath(QStringLiteral("archive.json"));
    childRebuild(refRoot + QStringLiteral("/projects"), refArchive);
    Sums refOurs = sumsOf(Service::totals(Service::loadArchive(refArchive).archive));
    failures += compare("requestRef logs, once-per-response sums", refOurs, refLogs.expected);
    if (!reporter.script.isEmpty()) {
        double ms = 0;
        // Here only total input tokens are shown as a ratio; a mismatch with the reporter is not
        // counted as a failure.
        if (const auto theirs = runReporter(reporter, refRoot, emptyHome.path(), ms)) {
            qint64 oursInput = 0, theirInput = 0;
            for (const DaySums &d : refOurs)
                oursInput += d.input;
            for (const DaySums &d : *theirs)
                theirInput += d.input;
            std::printf("requestRef logs: input tokens ours %lld, reporter %lld (%.2fx)\n", oursInput, theirInput,
                        oursInput ? double(theirInput) / double(oursInput) : 0.0);
        }
    }

    // With no reporter time, the speed-up prints as 0.
    std::printf("\ncold vs wc -l: %.2fx of its time; cold vs reporter: %.1fx faster (goal: at least 5x)\n",
                cold.ms / wc, reporterMs > 0 ? reporterMs / cold.ms : 0.0);
    std::printf("nothing changed: %.1f%% of cold (goal: under 5%%); grown: %.1f%% of cold\n",
                100.0 * unchanged.ms / cold.ms, 100.0 * grown.ms / cold.ms);
    // The divisor is at least 1, so a peak that could not be read (-1) or is zero cannot divide by
    // zero.
    std::printf("peak RSS %lld KiB vs %lld KiB over a tenth: %.2fx (goal: under 1.5x)\n", cold.peakKiB, tenth.peakKiB,
                double(cold.peakKiB) / double(std::max<qint64>(1, tenth.peakKiB)));
    // sliced(1) skips ours, so this prints only for the baseline, when one is named.
    for (const Side &side : std::as_const(sides).sliced(1)) {
        std::printf("%s: nothing changed %.1f%% of its cold, grown %.1f%%, peak RSS %.2fx its tenth; "
                    "ours/its time: cold %.2f, nothing changed %.2f, grown %.2f; ours/its peak RSS %.2f\n",
                    qPrintable(side.name), 100.0 * side.unchanged.ms / side.cold.ms, 100.0 * side.grown.ms / side.cold.ms,
                    double(side.cold.peakKiB) / double(std::max<qint64>(1, side.tenth.peakKiB)), cold.ms / side.cold.ms,
                    unchanged.ms / side.unchanged.ms, grown.ms / side.grown.ms,
                    double(cold.peakKiB) / double(std::max<qint64>(1, side.cold.peakKiB)));
    }
    // The threshold is half the core count; for example, 8 cores gives 4.
    std::printf("load average %s on %d cores: ratios taken above %d are no evidence\n", qPrintable(bench::loadAverage()),
                QThread::idealThreadCount(), QThread::idealThreadCount() / 2);
    if (failures)
        std::printf("%d days differ\n", failures);
    // The exit code is 1 when any day differed or the reporter failed to run.
    return failures ? 1 : 0;
}
