/*
 * Checks that PresenceLineDecoder reads event lines exactly as PresenceEventCodec::decodeJson
 * does, event for event and rejection for rejection. Lines shaped like the writers' output must be
 * accepted by scan itself. Odder lines go through decode, and whenever scan does produce an event,
 * that event must match the reader's. Random mutants of three seed lines all pass through one
 * reused decoder. Throughout, the static head (agent id, signal, milliseconds) must exist exactly
 * when scan yields an event, and must match it.
 */
#include <QRandomGenerator>
#include <QTest>

#include "Services/Presence/PresenceEventCodec.h"
#include "Services/Presence/PresenceLineDecoder.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class PresenceLineDecoderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writersLinesAreScanned_data();
    void writersLinesAreScanned();
    void decodesAsTheJsonReader_data();
    void decodesAsTheJsonReader();
    void mutatedLinesDecodeAsTheJsonReader();
};

namespace {

// Millisecond fraction and a Z zone, the form the writers emit; line() uses it unless a row passes
// its own timestamp.
const QByteArray kTs = "2025-03-01T14:07:09.512Z";

// The extra text goes in verbatim between the ts value and the closing brace, so it must start
// with a comma to stay valid JSON: line(R"(,"pid":-0)") ends in
// ..."ts":"2025-03-01T14:07:09.512Z","pid":-0}.
QByteArray line(const QByteArray &extra, const QByteArray &ts = kTs)
{
    return R"({"agentId":"a-1","signal":"ToolUse","ts":")" + ts + '"' + extra + '}';
}

// The head of a line is given exactly when the scan gives an event, and agrees with it.
bool headAgreesWithScan(const QByteArray &line)
{
    const std::optional<PresenceEvent> scanned = PresenceLineDecoder().scan(line);
    const std::optional<PresenceLineDecoder::Head> head = PresenceLineDecoder::head(line);
    // A head without a scanned event, or an event without a head, fails; both missing passes.
    if (!scanned || !head)
        return !scanned && !head;
    // The head holds the agent id as Latin-1 bytes and the time as milliseconds since the epoch,
    // so the scanned event is converted to those forms before comparing.
    return head->agentId == scanned->agentId.toLatin1() && head->signal == scanned->signal &&
           head->msecs == scanned->ts.toMSecsSinceEpoch();
}

} // namespace

// The lines our writers produce take the direct scan, and it reads them as the JSON reader does.
void PresenceLineDecoderTest::writersLinesAreScanned_data()
{
    QTest::addColumn<QByteArray>("line");
    // Every optional field is set, so the encoded row carries each key the codec writes.
    PresenceEvent full{"pane-7",
                       PresenceSignal::stop,
                       QDateTime::fromString(kTs, Qt::ISODateWithMs),
                       "Bash",
                       "t",
                       "b",
                       4321,
                       "/home/u/r",
                       "git worktree add ../x",
                       false,
                       true};
    QTest::newRow("encoded, every field") << PresenceEventCodec::encode(full).toUtf8();
    // Only the three required fields, as built by presenceEvent.
    QTest::newRow("encoded, none")
        << PresenceEventCodec::encode(presenceEvent("x", PresenceSignal::sessionEnd, full.ts)).toUtf8();
    // The hook scripts' key order, with the line feed the file holds.
    QTest::newRow("hook script") << QByteArray(R"({"agentId":"p","signal":"Notification","ts":")" + kTs +
                                               R"(","title":"Needs input","pid":-1,"idleNudge":true})" +
                                               "\n");
    // A null value and unknown keys of number, string and boolean type must all be stepped over by
    // the scan.
    QTest::newRow("null and unknown fields") << line(R"(,"tool":null,"x":12,"y":"z","z":false)");
    QTest::newRow("negative zero pid") << line(R"(,"pid":-0)");
    // 4294967297 is 2^32 + 1, so it does not fit in 32 bits.
    QTest::newRow("pid beyond 32 bits") << line(R"(,"pid":4294967297)");
    // 2024 is a leap year, and the timestamp is the last millisecond of its leap day.
    QTest::newRow("leap day") << line("", "2024-02-29T23:59:59.999Z");
    // 2000 is divisible by 400, so it is a leap year even though it is a century.
    QTest::newRow("leap day of a 400th year") << line("", "2000-02-29T12:00:00.000Z");
    // 2100 is a century not divisible by 400, so it has no February 29th and the day after
    // February 28th is March 1st.
    QTest::newRow("first of March, century") << line("", "2100-03-01T00:00:00.001Z");
    // Gives a negative millisecond count (-1), which the head must carry too.
    QTest::newRow("before the epoch") << line("", "1969-12-31T23:59:59.999Z");
    QTest::newRow("year one") << line("", "0001-01-01T00:00:00.000Z");
    QTest::newRow("last millisecond of 9999") << line("", "9999-12-31T23:59:59.999Z");
}

void PresenceLineDecoderTest::writersLinesAreScanned()
{
    QFETCH(QByteArray, line);
    // Every row here must be accepted by the reader; a rejection fails before the scan is tried.
    const std::optional<PresenceEvent> expected = PresenceEventCodec::decodeJson(line);
    QVERIFY(expected);
    PresenceLineDecoder decoder;
    // This calls scan and not decode, so a writer's line that falls back to the slower path fails
    // even though decode would give the right event.
    QCOMPARE(decoder.scan(line), expected);
    QCOMPARE(decoder.scan(line), expected); // again, with the shared text of the first
    // The static head needs no decoder instance and reads the same three fields on its own.
    const std::optional<PresenceLineDecoder::Head> head = PresenceLineDecoder::head(line);
    QVERIFY(head);
    QCOMPARE(head->agentId, expected->agentId.toLatin1());
    QCOMPARE(head->signal, expected->signal);
    QCOMPARE(head->msecs, expected->ts.toMSecsSinceEpoch());
}

// Lines outside the plain shape, or near its edges: the same event or the same rejection.
void PresenceLineDecoderTest::decodesAsTheJsonReader_data()
{
    // Each row either decodes or is rejected by the reader, and decode must give the same outcome
    // either way. The rows cover escapes, blanks, duplicate keys, number forms, nesting, broken
    // structure and timestamps just inside or outside the written form.
    QTest::addColumn<QByteArray>("line");
    const QList<std::pair<const char *, QByteArray>> rows = {
        {"escaped quote", line(R"(,"body":"say \"hi\"")")},
        {"escaped key", R"({"agent\u0049d":"a","signal":"Stop","ts":")" + kTs + "\"}"},
        {"escaped line feed", line(R"(,"cwd":"a\nb")")},
        {"non-ASCII", line(",\"cwd\":\"/home/j\xc3\xbcrgen\"")},
        {"invalid UTF-8", line(",\"cwd\":\"/x\xff\"")},
        {"raw tab in text", line(",\"tool\":\"a\tb\"")},
        {"blanks between tokens", R"({ "agentId" : "a", "signal":"Stop" ,"ts":")" + kTs + "\" }"},
        {"surrounding blanks", " \t" + line("") + " \r\v"},
        {"repeated agent", line(R"(,"agentId":"b")")},
        {"repeated tool", line(R"(,"tool":"a","tool":"b")")},
        {"repeated unknown", line(R"(,"x":1,"x":"y")")},
        {"pid fraction", line(R"(,"pid":1.5)")},
        {"pid exponent", line(R"(,"pid":1e3)")},
        {"pid leading zero", line(R"(,"pid":012)")},
        {"pid sixteen digits", line(R"(,"pid":1234567890123456)")},
        // Past what a 64-bit number holds: read without overflowing (the sanitizer run catches it).
        {"pid twenty digits", line(R"(,"pid":98765432109876543210,"x":-99999999999999999999)")},
        {"pid 32-bit edges", line(R"(,"pid":-2147483648,"q":true)")},
        {"pid past the edge", line(R"(,"pid":2147483648)")},
        {"pid text", line(R"(,"pid":"12")")},
        {"nested unknown", line(R"(,"x":{"y":[1,{"z":null}]})")},
        {"tool array", line(R"(,"tool":["Bash"])")},
        {"bool as text", line(R"(,"q":"true")")},
        {"truncated literal", line(R"(,"q":tru)")},
        {"trailing garbage", line("") + "x"},
        {"two objects", line("") + line("")},
        {"trailing comma", line(",")},
        {"no closing brace", line("").chopped(1)},
        {"empty object", "{}"},
        {"array", "[1]"},
        {"agent number", R"({"agentId":1,"signal":"Stop","ts":")" + kTs + "\"}"},
        {"unknown signal", R"({"agentId":"a","signal":"PreToolUse","ts":")" + kTs + "\"}"},
        {"no fraction", line("", "2025-03-01T14:07:09Z")},
        {"one fraction digit", line("", "2025-03-01T14:07:09.5Z")},
        {"six fraction digits", line("", "2025-03-01T14:07:09.123456Z")},
        {"offset zone", line("", "2025-03-01T14:07:09.512+02:00")},
        {"end of day", line("", "2025-03-01T24:00:00.000Z")},
        {"second 60", line("", "2025-03-01T14:07:60.000Z")},
        {"not a leap year", line("", "2023-02-29T00:00:00.000Z")},
        {"month 13", line("", "2025-13-01T00:00:00.000Z")},
        {"year zero", line("", "0000-01-01T00:00:00.000Z")},
        {"year one", line("", "0001-01-01T00:00:00.000Z")},
        {"lower-case zone", line("", "2025-03-01T14:07:09.512z")},
        {"space for T", line("", "2025-03-01 14:07:09.512Z")},
    };
    // The name is given as a C string, which QTest::newRow takes directly.
    for (const auto &[name, text] : rows)
        QTest::newRow(name) << text;
}

void PresenceLineDecoderTest::decodesAsTheJsonReader()
{
    QFETCH(QByteArray, line);
    // For rejected rows this is nullopt, and decode must then be nullopt too.
    const std::optional<PresenceEvent> expected = PresenceEventCodec::decodeJson(line);
    PresenceLineDecoder decoder;
    QCOMPARE(decoder.decode(line), expected);
    // Scan may decline a line and leave it to decode; the only requirement is that any event it
    // does give equals the reader's.
    if (const std::optional<PresenceEvent> scanned = PresenceLineDecoder().scan(line))
        QCOMPARE(scanned, expected);
    QVERIFY(headAgreesWithScan(line));
}

void PresenceLineDecoderTest::mutatedLinesDecodeAsTheJsonReader()
{
    // Between them the seeds carry an escaped quote, a negative pid, null, both booleans and a
    // leap-day time, so mutations reach each kind of token.
    const QList<QByteArray> seeds = {
        R"({"agentId":"abc","signal":"ToolUse","ts":"2025-03-01T14:07:09.512Z","tool":"Bash","pid":12,"q":false,"cwd":"/x"})",
        R"({"agentId":"p","signal":"Notification","ts":"2024-02-29T23:59:59.999Z","title":"T","idleNudge":true,"x":null})",
        R"({"agentId":"s","signal":"Stop","ts":"2025-12-31T00:00:00.000Z","body":"a\"b","pid":-7,"cmd":"c"})",
    };
    // One decoder for every line, as a replay uses it: text shared from an earlier line must
    // never show up in a later one.
    PresenceLineDecoder decoder;
    // A fixed seed makes every run draw the same mutants, so a failure repeats.
    QRandomGenerator random(4321);
    // JSON punctuation, digits, literal letters, escape and timestamp characters.
    const QByteArray alphabet = R"({}[]":,.-+0123456789eEtrufalsn\ Zz:T)";
    for (int round = 0; round < 30000; ++round) {
        // The rounds cycle through the seeds in turn: round 4 uses seed 4 % 3 = 1.
        QByteArray text = seeds[round % seeds.size()];
        // From 0 to 4 edits, so some rounds check an unchanged seed.
        const int edits = int(random.bounded(5));
        for (int e = 0; e < edits; ++e) {
            const int at = int(random.bounded(qsizetype(text.size())));
            // Mostly JSON's own characters, so that many mutants stay well-formed.
            const char c =
                random.bounded(4) ? alphabet[random.bounded(alphabet.size())] : char(random.bounded(256));
            // Delete, insert or overwrite one byte, chosen with equal weight.
            switch (random.bounded(3)) {
            case 0:
                text.remove(at, 1);
                break;
            case 1:
                text.insert(at, c);
                break;
            default:
                text[at] = c;
            }
        }
        const std::optional<PresenceEvent> expected = PresenceEventCodec::decodeJson(text);
        const std::optional<PresenceEvent> actual = decoder.decode(text);
        // The failing mutant is percent-encoded, leaving only JSON punctuation unescaped, so
        // control and high bytes show in the message.
        if (actual != expected || !headAgreesWithScan(text))
            QFAIL(qPrintable(QStringLiteral("decoded differently: ") +
                             QString::fromLatin1(text.toPercentEncoding(" {}[]\":,."))));
    }
}

CORVANE_TEST_MAIN(PresenceLineDecoderTest)
#include "PresenceLineDecoderTest.moc"
