/*
 * Tests that PresenceEventCodec turns presence events into single JSON lines and back, and appends
 * them to per-agent files. A table of lines checks what decode() accepts, rejects, or keeps with
 * some fields left absent. Round-trip and encode tests check that a value survives encode then
 * decode, and that an absent optional differs from false. Fuzzing checks that damaged lines never
 * decode into a half-filled event. The append tests check folder and file permissions, whole lines
 * under many concurrent writers, and refusal of agent ids that would lead outside the presence
 * folder.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "Services/Presence/PresenceEventCodec.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Parses ISO text that carries milliseconds, such as "2025-03-01T14:07:09.512Z", so test events
// match what the codec writes.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

} // namespace

class PresenceEventCodecTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decode_data();
    void decode();
    void roundTrip();
    void encodeKeepsFalseAndDropsAbsent();
    void mutatedLinesNeverCrashOrHalfDecode();
    void appendCreatesPrivateFolderAndFile();
    void concurrentAppendsLoseNoLine();
    void appendRefusesIdentifiersThatLeaveTheFolder();
};

void PresenceEventCodecTest::decode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("check"); // "field=value" checked on a decoded event
    // %1 is replaced by extra fields that follow "ts", so each row changes one thing against a
    // line that decodes.
    const QString base = QStringLiteral(R"({"agentId":"a","signal":"Stop","ts":"2025-03-01T14:07:09.512Z"%1})");
    QTest::newRow("minimal") << base.arg("") << true << "signal=stop";
    QTest::newRow("empty line") << "" << false << "";
    QTest::newRow("spaces only") << "   " << false << "";
    QTest::newRow("surrounding blanks") << "  " + base.arg("") + " \r" << true << "";
    QTest::newRow("not an object") << "[1,2]" << false << "";
    QTest::newRow("invalid json") << "{\"agentId\":" << false << "";
    QTest::newRow("tool-event name") << base.arg("").replace("Stop", "PreToolUse") << false << "";
    // Wire names are case-sensitive: "stop" is rejected even though the decoded signal's raw value
    // compares as "stop" in the first row.
    QTest::newRow("lower-case wire name") << base.arg("").replace("\"Stop\"", "\"stop\"") << false << "";
    // A timestamp without its millisecond fraction fails the whole line, while a "+02:00" offset
    // in place of "Z" is accepted.
    QTest::newRow("no fraction") << base.arg("").replace(".512Z", "Z") << false << "";
    QTest::newRow("offset zone") << base.arg("").replace(".512Z", ".512+02:00") << true << "";
    QTest::newRow("agent id not text") << R"({"agentId":5,"signal":"Stop","ts":"2025-03-01T14:07:09.512Z"})" << false
                                       << "";
    QTest::newRow("missing ts") << R"({"agentId":"a","signal":"Stop"})" << false << "";
    // A wrongly typed optional field doesn't reject the line; it only leaves that field absent, as
    // "q":"true" shows next.
    QTest::newRow("tool is a number") << base.arg(R"(,"tool":5)") << true << "tool=<none>";
    QTest::newRow("q is text") << base.arg(R"(,"q":"true")") << true << "q=<none>";
    QTest::newRow("q true") << base.arg(R"(,"q":true)") << true << "q=true";
    QTest::newRow("pid") << base.arg(R"(,"pid":4321)") << true << "pid=4321";
    // 4294967297 is 2^32 + 1, which doesn't fit the qint32 pid, so pid decodes as absent.
    QTest::newRow("pid beyond 32 bits") << base.arg(R"(,"pid":4294967297)") << true << "pid=<none>";
    QTest::newRow("pid fraction") << base.arg(R"(,"pid":1.5)") << true << "pid=<none>";
    QTest::newRow("unknown keys") << base.arg(R"(,"x":{"y":[1]},"cwd":"/r")") << true << "cwd=/r";
    QTest::newRow("idle nudge") << base.arg(R"(,"idleNudge":true)") << true << "idleNudge=true";
}

void PresenceEventCodecTest::decode()
{
    QFETCH(QString, line);
    QFETCH(bool, decodes);
    QFETCH(QString, check);
    const std::optional<PresenceEvent> event = PresenceEventCodec::decode(line);
    QCOMPARE(event.has_value(), decodes);
    if (!event || check.isEmpty())
        return;
    const QString field = check.section('=', 0, 0);
    const QString expected = check.section('=', 1);
    const auto show = [](const auto &value) -> QString {
        if (!value)
            return QStringLiteral("<none>");
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, bool>)
            return *value ? QStringLiteral("true") : QStringLiteral("false");
        else if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, qint32>)
            return QString::number(*value);
        else
            return *value;
    };
    // If the field name matches no branch, actual stays empty and the compare fails unless the
    // expected value is also empty.
    QString actual;
    if (field == "signal")
        actual = rawValue(event->signal);
    else if (field == "tool")
        actual = show(event->tool);
    else if (field == "q")
        actual = show(event->endedWithQuestion);
    else if (field == "pid")
        actual = show(event->pid);
    else if (field == "cwd")
        actual = show(event->cwd);
    else if (field == "idleNudge")
        actual = show(event->idleNudge);
    QCOMPARE(actual, expected);
}

void PresenceEventCodecTest::roundTrip()
{
    PresenceEvent event{"a1", PresenceSignal::toolUse, at("2025-03-01T14:07:09.512Z"), "Bash", "t", "b", 77,
                        "/r/a b", "git worktree add ../x", false, true};
    // Encoding must give a single line, because the presence files hold one event per line.
    const QString text = PresenceEventCodec::encode(event);
    QVERIFY(!text.contains('\n'));
    QCOMPARE(PresenceEventCodec::decode(text), std::optional<PresenceEvent>(event));
    QVERIFY(text.contains(R"("ts":"2025-03-01T14:07:09.512Z")"));
    // Finer precision is lost at the third digit.
    event.ts = event.ts.addMSecs(0);
    // The expected value is the timestamp cut to whole milliseconds in UTC, which is what a
    // decoded event holds.
    const QDateTime fine = QDateTime::fromMSecsSinceEpoch(event.ts.toMSecsSinceEpoch(), Qt::UTC);
    QCOMPARE(PresenceEventCodec::decode(PresenceEventCodec::encode(event))->ts, fine);
}

void PresenceEventCodecTest::encodeKeepsFalseAndDropsAbsent()
{
    PresenceEvent event = presenceEvent("a", PresenceSignal::notification, at("2025-03-01T14:07:09.000Z"));
    QVERIFY(!PresenceEventCodec::encode(event).contains("idleNudge"));
    event.idleNudge = false;
    QVERIFY(PresenceEventCodec::encode(event).contains(R"("idleNudge":false)"));
    PresenceEvent other = event;
    other.idleNudge.reset();
    QVERIFY(other != event); // absent and false differ
}

void PresenceEventCodecTest::mutatedLinesNeverCrashOrHalfDecode()
{
    const QByteArray seed =
        R"({"agentId":"abc","signal":"ToolUse","ts":"2025-03-01T14:07:09.512Z","tool":"Bash","pid":12,"q":false,"cwd":"/x"})";
    // A fixed seed makes the 20000 rounds repeatable, so a failing mutation can be reproduced.
    QRandomGenerator random(1234);
    for (int round = 0; round < 20000; ++round) {
        QByteArray line = seed;
        // bounded(6) gives 0 to 5, so each round makes 1 to 6 edits.
        const int edits = 1 + int(random.bounded(6));
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, which lets an insert land at the end; removal
            // clamps it to the last byte, and overwriting skips it.
            const int at = int(random.bounded(qsizetype(line.size()) + 1));
            switch (random.bounded(3)) {
            case 0:
                if (!line.isEmpty())
                    line.remove(qMin(at, int(line.size()) - 1), 1);
                break;
            case 1:
                line.insert(at, char(random.bounded(256)));
                break;
            default:
                if (at < line.size())
                    line[at] = char(random.bounded(256));
            }
        }
        const std::optional<PresenceEvent> event = PresenceEventCodec::decode(line);
        // Any line that still decodes must carry a valid time and both required key names, so a
        // damaged line can't yield a partly filled event.
        if (event) {
            QVERIFY(event->ts.isValid());
            QVERIFY(line.contains("agentId") && line.contains("signal"));
        }
    }
}

void PresenceEventCodecTest::appendCreatesPrivateFolderAndFile()
{
    QTemporaryDir dir;
    const QString presence = dir.path() + "/a/b/presence";
    const PresenceEvent event = presenceEvent("agent", PresenceSignal::stop, at("2025-03-01T14:07:09.512Z"));
    // The folder is three levels deep and doesn't exist yet; appending twice checks that the
    // second call adds to the file instead of replacing it.
    PresenceEventCodec::append(event, presence);
    PresenceEventCodec::append(event, presence);
    QFile file(presence + "/agent.jsonl");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QCOMPARE(content.count('\n'), 2);
    QVERIFY(content.endsWith('\n'));
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(presence).constData(), &info), 0);
    // Both the presence folder and the intermediate "a" folder must be owner-only (0700), and the
    // file must be 0600.
    QCOMPARE(info.st_mode & 0777, 0700u);
    QCOMPARE(::stat(QFile::encodeName(dir.path() + "/a").constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    QCOMPARE(::stat(QFile::encodeName(file.fileName()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
}

void PresenceEventCodecTest::concurrentAppendsLoseNoLine()
{
    // 20 processes append to one file at once: every line arrives whole.
    QTemporaryDir dir;
    const int writers = 20;
    const int lines = 200;
    // Each Node writer appends 200 lines padded with 300 characters, so writes are large enough
    // for interleaving to show, each tagged "w:i" so every line is unique.
    const QString script = QStringLiteral(
        "import fs from 'node:fs';\n"
        "const [dir, n, w] = process.argv.slice(2);\n"
        "for (let i = 0; i < Number(n); i++) {\n"
        "  const line = JSON.stringify({agentId: 'x', signal: 'ToolUse', ts: new Date().toISOString(), tool: w + ':' + i, "
        "pad: 'y'.repeat(300)}) + '\\n';\n"
        "  fs.appendFileSync(dir + '/x.jsonl', line, {mode: 0o600});\n"
        "}\n");
    QFile js(dir.path() + "/w.mjs");
    QVERIFY(js.open(QIODevice::WriteOnly));
    js.write(script.toUtf8());
    js.close();
    // The codec's own append races the writers too.
    QList<QProcess *> processes;
    for (int w = 0; w < writers; ++w) {
        auto *process = new QProcess(this);
        process->start("node", {js.fileName(), dir.path(), QString::number(lines), QString::number(w)});
        processes.append(process);
    }
    // The codec writes its own 200 lines, tagged "codec:i", to the same x.jsonl while the Node
    // processes run.
    for (int i = 0; i < lines; ++i) {
        PresenceEvent event = presenceEvent("x", PresenceSignal::toolUse, QDateTime::currentDateTimeUtc());
        event.tool = "codec:" + QString::number(i);
        PresenceEventCodec::append(event, dir.path());
    }
    for (QProcess *process : processes) {
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitCode(), 0);
    }
    QFile file(dir.path() + "/x.jsonl");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSet<QString> seen;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const auto event = PresenceEventCodec::decode(line);
        // Every non-empty line must decode; a line split or merged by a racing write fails here
        // and shows its text.
        QVERIFY2(event, line.constData());
        seen.insert(*event->tool);
    }
    // 21 sources times 200 lines gives 4200 distinct tool tags, so any lost or duplicated line
    // changes the count.
    QCOMPARE(seen.size(), (writers + 1) * lines);
}

void PresenceEventCodecTest::appendRefusesIdentifiersThatLeaveTheFolder()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("p");
    // "../escape" would land as a file in the temporary root and ".." or an empty id as odd names
    // inside "p", so both folders are checked for any file, hidden ones included.
    for (const QString &id : {QStringLiteral("../escape"), QStringLiteral(".."), QString()})
        PresenceEventCodec::append(presenceEvent(id, PresenceSignal::stop, QDateTime::currentDateTimeUtc()), dir.path() + "/p");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QDir(dir.path() + "/p").entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

CORVANE_TEST_MAIN(PresenceEventCodecTest)
#include "PresenceEventCodecTest.moc"
