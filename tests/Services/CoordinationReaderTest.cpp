#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include "Services/CoordinationReader.h"
#include "Services/CoordinationServerService.h"
#include "support/TestEnvironment.h"

using namespace corvane;

using Files = QMap<QString, QByteArray>;

namespace {
// A fixed UTC instant that every fixture timestamp is built from, so the ages printed by
// describe() come out the same on every run.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC);

// Gives the ISO text of the instant secondsAgo before kNow; a negative count gives a future time,
// so at(-30) is 30 s after kNow and shows up as age -30.
QString at(qint64 secondsAgo)
{
    return kNow.addSecs(-secondsAgo).toString(Qt::ISODate);
}

// Creates the parent folders first, because fixture names such as agents/a.json are nested paths;
// a failed QVERIFY here returns only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// QJsonDocument holds either an array or an object, so the value's kind picks the constructor; any
// other kind ends up as an empty object through toObject().
QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson() : QJsonDocument(value.toObject()).toJson();
}

// Builds one compact JSONL record ending in a line feed; an empty phase leaves the key out
// entirely, which is how the "Grep" record in the pairing row has no phase.
QByteArray toolLine(const QString &agent, const QString &tool, const QString &ts, const QString &phase,
                    const QString &summary = {})
{
    QJsonObject line{{"agentId", agent}, {"tool", tool}, {"ts", ts}, {"summary", summary}};
    if (!phase.isEmpty())
        line.insert("phase", phase);
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

// A compact text of a snapshot for comparisons.
QString describe(const QList<CockpitAgent> &agents)
{
    QStringList out;
    for (const CockpitAgent &a : agents) {
        QStringList claims;
        for (const CockpitClaim &c : a.claims)
            claims << c.filePath;
        QStringList recent;
        for (const CockpitToolActivity &t : a.recentTools)
            recent << t.tool + ":" + t.summary;
        QStringList running;
        for (const CockpitToolActivity &t : a.runningTools)
            running << t.tool;
        // Fields are id, label, activity or "-", age in seconds measured as
        // updatedAt->secsTo(kNow) or "-", claim paths, recent "tool:summary" pairs, running tool
        // names, and the last handoff or "-"; a future updatedAt gives a negative age.
        out << QString("%1|%2|%3|%4|claims=%5|recent=%6|running=%7|handoff=%8")
                   .arg(a.id, a.label, a.activity.value_or("-"),
                        a.updatedAt ? QString::number(a.updatedAt->secsTo(kNow)) : "-", claims.join(','),
                        recent.join(','), running.join(','), a.lastHandoff.value_or("-"));
    }
    return out.join('\n');
}
} // namespace

// Every data row gets its own subfolder through the m_folders counter, so files from one row never
// leak into the next while m_dir is shared by all tests.
class CoordinationReaderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void snapshots_data();
    void snapshots();
    void strictDates_data();
    void strictDates();
    void friendlySummary_data();
    void friendlySummary();
    void tailStartsAtAWholeLine_data();
    void tailStartsAtAWholeLine();
    void pruning();
    void activeAndLookup();
    void neverSeesHalfAFile();

private:
    QTemporaryDir m_dir;
    // Incremented before use by every test that needs a fresh path, giving f1, f2, … and tail1,
    // tail2, … under m_dir.
    int m_folders = 0;
};

void CoordinationReaderTest::snapshots_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("expected");

    // A folder that was never created yields no agents, so the expected text is empty.
    QTest::newRow("missing folder") << Files{} << QString();
    // Record a is dated 10 s ago; record c carries a +01:00 offset, so its time lies 61 minutes
    // before kNow, giving 3660 s. Record b's fractional-second time is rejected, so b has no date,
    // and its empty activity prints as "-". The expected text also shows that an empty label stays
    // empty, a missing label falls back to the id, bad.json and d.txt produce nothing, and dated
    // agents come first, newest first, with undated ones last.
    QTest::newRow("record: label, activity, strict dates")
        << Files{
               {"agents/a.json", json(QJsonObject{{"agentId", "a"}, {"label", "A"}, {"activity", "parsing"}, {"updatedAt", at(10)}})},
               {"agents/b.json", json(QJsonObject{{"agentId", "b"}, {"label", ""}, {"activity", ""}, {"updatedAt", "2026-03-01T11:59:00.000Z"}})},
               {"agents/c.json", json(QJsonObject{{"agentId", "c"}, {"updatedAt", "2026-03-01T11:59:00+01:00"}})},
               {"agents/bad.json", "{not json"},
               {"agents/d.txt", json(QJsonObject{{"agentId", "d"}})}}
        << QString("a|A|parsing|10|claims=|recent=|running=|handoff=-\n"
                   "c|c|-|3660|claims=|recent=|running=|handoff=-\n"
                   "b||-|-|claims=|recent=|running=|handoff=-");
    // Claims with no agent record still produce an agent named by panelId. Its label is the
    // panelRole of the last element that has one ("Second"), its age is that of the newest claim
    // (5), and its claims are ordered newest, older, then undated. The element with a numeric
    // filePath yields nothing, not even an agent q.
    QTest::newRow("claims only: role of the last element, newest first, undated last")
        << Files{
               {"claims.json", json(QJsonArray{
                                   QJsonObject{{"filePath", "old"}, {"panelId", "p"}, {"panelRole", "First"}, {"updatedAt", at(100)}},
                                   QJsonObject{{"filePath", "undated"}, {"panelId", "p"}},
                                   QJsonObject{{"filePath", "new"}, {"panelId", "p"}, {"panelRole", "Second"}, {"updatedAt", at(5)}},
                                   QJsonObject{{"filePath", 3}, {"panelId", "q"}}})}}
        << QString("p|Second|-|5|claims=new,old,undated|recent=|running=|handoff=-");
    // A single non-object element discards the whole file, so not even agent p appears.
    QTest::newRow("claims.json with a non-object element gives no claims")
        << Files{{"claims.json", R"([{"filePath":"x","panelId":"p"}, 5])"}} << QString();
    // The file name panel-h.md gives id h and the fallback label "Agent h". Line feeds in the
    // handoff become spaces, so the blank line leaves two spaces before "Files" and the trailing
    // line feed disappears. notes.md lacks the panel- prefix and is skipped.
    QTest::newRow("handoff panel as one line")
        << Files{{"panels/panel-h.md", "# Helper\nFixed the build\n\nFiles: a, b\n"},
                                     {"panels/notes.md", "# ignored"}}
        << QString("h|Agent h|-|-|claims=|recent=|running=|handoff=# Helper Fixed the build  Files: a, b");
    // Counts down so the file runs from oldest to newest: T8 at 80 s ago first, T1 at 10 s ago
    // last, all with phase "end".
    QByteArray eight;
    for (int i = 8; i >= 1; --i)
        eight += toolLine("abcdef123456", QString("T%1").arg(i), at(i * 10), "end", QString("s%1").arg(i));
    // Only six entries are kept, newest first, yet the agent's age (10) comes from the newest of
    // all eight; the label uses the first six characters of the id.
    QTest::newRow("eight finished: six newest, date from all")
        << Files{{"tool-activity.jsonl", eight}}
        << QString("abcdef123456|Agent abcdef|-|10|claims=|recent=T1:s1,T2:s2,T3:s3,T4:s4,T5:s5,T6:s6|running=|handoff=-");
    // A log longer than the tail whose cut lands inside a two-byte character.
    QByteArray cut;
    QString pad;
    // Each 'ä' takes two bytes in UTF-8, so the Old line alone is far longer than the tail. Adding
    // the one-byte pad "x" shifts the cut by one byte, and one of the two candidates puts the cut
    // inside a character.
    for (const QString &candidate : {QString(), QString("x")}) {
        pad = candidate;
        cut = toolLine("z", "Old", at(5), "end", QString(200000, QChar(0x00e4))) +
              toolLine("z", "New", at(1), "end", pad);
        // A UTF-8 continuation byte has the bit pattern 10xxxxxx; masking with 0xC0 and comparing
        // to 0x80 tests whether the byte at the cut is one.
        if ((quint8(cut.at(cut.size() - CoordinationReader::kToolTailBytes)) & 0xC0) == 0x80)
            break;
    }
    // Only the whole New line survives the tail; the partial Old line before it is dropped instead
    // of making the whole tail unreadable.
    QTest::newRow("tail cut inside a character")
        << Files{{"tool-activity.jsonl", cut}}
        << QString("z|Agent z|-|1|claims=|recent=New:%1|running=|handoff=-").arg(pad);
    // The end at 30 s closes one of the two Bash starts, so one Bash is still running. Read's
    // start at 100 s is outside the 90-s window, and Grep without a phase counts as finished. The
    // garbage line and the undated Edit are skipped. Write's start 30 s in the future counts as
    // running and sets the age to -30. Recent entries are listed newest first: Grep at 20 s, then
    // the Bash end at 30 s.
    QTest::newRow("start/end pairing and the 90-s window")
        << Files{{"tool-activity.jsonl",
                                      toolLine("r", "Bash", at(50), "start") + toolLine("r", "Bash", at(40), "start") +
                                          toolLine("r", "Bash", at(30), "end") + toolLine("r", "Read", at(100), "start") +
                                          toolLine("r", "Grep", at(20), "") + "garbage line\n" +
                                          toolLine("r", "Edit", "yesterday", "start") +
                                          toolLine("r", "Write", at(-30), "start")}}
        << QString("r|Agent r|-|-30|claims=|recent=Grep:,Bash:|running=Write,Bash|handoff=-");
}

void CoordinationReaderTest::snapshots()
{
    QFETCH(Files, files);
    QFETCH(QString, expected);
    // The row "missing folder" writes no files, so its folder is never created.
    const QString folder = m_dir.path() + QString("/f%1").arg(++m_folders);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(folder + '/' + it.key(), it.value());
    QCOMPARE(describe(CoordinationReader::agentsInFolder(folder, kNow)), expected);
}

// Only whole-second ISO times with Z or a ±hh:mm offset are accepted, and the result is converted
// to UTC. For example, 12:00:05+01:30 becomes 10:30:05Z, and 23:00:00-02:00 rolls over to
// 01:00:00Z on the next day. Fractions, a missing zone, month 13, letters and a space in place of
// T are all refused.
void CoordinationReaderTest::strictDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("utc"); // empty: absent
    QTest::newRow("Z") << "2026-03-01T12:00:05Z" << "2026-03-01T12:00:05Z";
    QTest::newRow("offset") << "2026-03-01T12:00:05+01:30" << "2026-03-01T10:30:05Z";
    QTest::newRow("negative offset") << "2026-03-01T23:00:00-02:00" << "2026-03-02T01:00:00Z";
    QTest::newRow("fractions") << "2026-03-01T12:00:05.123Z" << "";
    QTest::newRow("no zone") << "2026-03-01T12:00:05" << "";
    QTest::newRow("month 13") << "2026-13-01T12:00:05Z" << "";
    QTest::newRow("letters") << "2026-03-0xT12:00:05Z" << "";
    QTest::newRow("space for T") << "2026-03-01 12:00:05Z" << "";
}

void CoordinationReaderTest::strictDates()
{
    QFETCH(QString, text);
    QFETCH(QString, utc);
    const auto date = CoordinationReader::parseDate(text);
    // An absent result is compared as an empty string, matching the rows that expect rejection.
    QCOMPARE(date ? date->toString(Qt::ISODate) : QString(), utc);
}

// When the raw tool input parses as a JSON object with a usable listed key, its value comes back
// with surrounding spaces trimmed and inner whitespace collapsed, so " List\nfiles " becomes "List
// files". The first row shows that description is taken over command. Plain text, truncated JSON
// and an object that yields no usable key come back byte for byte, surrounding spaces included.
void CoordinationReaderTest::friendlySummary_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first listed key wins") << R"( {"command":"ls","description":" List\nfiles "} )" << "List files";
    QTest::newRow("plain text untouched") << "  git status  " << "  git status  ";
    QTest::newRow("cut JSON untouched") << R"({"description":"cut of)" << R"({"description":"cut of)";
    QTest::newRow("no listed key") << R"({"other":"x","command":"  "})" << R"({"other":"x","command":"  "})";
}

void CoordinationReaderTest::friendlySummary()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(CoordinationReader::friendlySummary(raw), expected);
}

// tailString reads at most the last maxBytes and drops a partial first line. "xä\nlast\n" is 9
// bytes, so a limit of 7 starts at the second byte of "ä"; everything up to the first line feed is
// dropped, leaving "last\n". A limit larger than the file returns it whole, and bytes that are not
// UTF-8 give no result.
void CoordinationReaderTest::tailStartsAtAWholeLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QVariant>("expected"); // invalid: none

    QTest::newRow("whole file") << QByteArray("ä\nb\n") << qint64(100) << QVariant(QString("ä\nb\n"));
    // The cut lands inside "ä" (two bytes): the partial line is dropped, not the whole tail.
    QTest::newRow("cut inside a character") << QByteArray("xä\nlast\n") << qint64(7) << QVariant(QString("last\n"));
    QTest::newRow("not UTF-8 at all") << QByteArray("ok\n\xff\xfe\n") << qint64(100) << QVariant();
}

void CoordinationReaderTest::tailStartsAtAWholeLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, maxBytes);
    QFETCH(QVariant, expected);
    const QString path = m_dir.path() + QString("/tail%1").arg(++m_folders);
    writeFile(path, bytes);
    const auto tail = CoordinationReader::tailString(path, maxBytes);
    // Presence is compared first, so the dereference below only runs when both sides agree that
    // there is a tail.
    QCOMPARE(tail.has_value(), expected.isValid());
    if (tail)
        QCOMPARE(*tail, expected.toString());

}

// The files go into the real coordination folder of a temporary repo, dated against the wall
// clock, because pruneStaleAgents takes the repo and not a folder.
void CoordinationReaderTest::pruning()
{
    const QString repo = m_dir.path() + "/prune-repo/";
    QDir().mkpath(repo);
    const QString agents = CoordinationServerService::coordinationDirectory(repo) + "/agents";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString eightDays = now.addDays(-8).toString(Qt::ISODate);
    writeFile(agents + "/gone.json", json(QJsonObject{{"agentId", "gone"}, {"updatedAt", eightDays}}));
    writeFile(agents + "/open.json", json(QJsonObject{{"agentId", "OPEN"}, {"updatedAt", eightDays}}));
    writeFile(agents + "/undated.json", json(QJsonObject{{"agentId", "undated"}, {"updatedAt", "long ago"}}));
    writeFile(agents + "/recent.json", json(QJsonObject{{"agentId", "recent"}, {"updatedAt", now.addDays(-6).toString(Qt::ISODate)}}));
    writeFile(CoordinationServerService::coordinationDirectory(repo) + "/claims.json",
              json(QJsonArray{QJsonObject{{"filePath", "x"}, {"panelId", "gone"}}}));

    // 604800 s is seven days. Only gone.json (8 days old) is removed, so the count is 1. OPEN
    // survives because it is in the active set, compared without regard to case ("open"). The
    // undated record and the 6-day-old record stay.
    QCOMPARE(CoordinationReader::pruneStaleAgents(repo, {"open"}, now, 604800), 1);
    // entryList sorts by name by default, so the order of the expected list is fixed.
    QCOMPARE(QDir(agents).entryList(QDir::Files), (QStringList{"open.json", "recent.json", "undated.json"}));
    // Claims are not touched: the agent stays known through them.
    QVERIFY(CoordinationReader::agent("GONE", CoordinationReader::agents(repo, now)));
}

// isActive is true for an id in the active set whatever its date; otherwise updatedAt must lie
// less than the window before now. With a 300-s window, 299 s counts as active and 300 s does not.
// A future time counts as active, and no date at all counts as inactive.
void CoordinationReaderTest::activeAndLookup()
{
    CockpitAgent agent;
    agent.id = "ab-cd";
    QVERIFY(CoordinationReader::isActive(agent, {"ab-cd"}, kNow, 300));
    QVERIFY(!CoordinationReader::isActive(agent, {}, kNow, 300));
    agent.updatedAt = kNow.addSecs(-299);
    QVERIFY(CoordinationReader::isActive(agent, {}, kNow, 300));
    agent.updatedAt = kNow.addSecs(-300);
    QVERIFY(!CoordinationReader::isActive(agent, {}, kNow, 300));
    agent.updatedAt = kNow.addSecs(60);
    QVERIFY(CoordinationReader::isActive(agent, {}, kNow, 300));
    // The lookup ignores case but needs the whole id: "AB-CD" finds "ab-cd", while the prefix "ab"
    // finds nothing.
    QCOMPARE(CoordinationReader::agent("AB-CD", {agent})->id, QString("ab-cd"));
    QVERIFY(!CoordinationReader::agent("ab", {agent}));
}

// A server rewriting claims.json while the reader reads: every snapshot holds a
// whole claim list, never a torn one.
void CoordinationReaderTest::neverSeesHalfAFile()
{
    // The server is the node script that the service ships; the test needs node on the PATH.
    const auto script = CoordinationServerService::serverScriptURL();
    QVERIFY(script);
    const QString folder = m_dir.path() + "/busy";
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CV_COORD_DIR", folder);
    env.insert("CV_AGENT_ID", "writer");
    env.insert("CV_REPO", "/srv/repo");
    server.setProcessEnvironment(env);
    server.start("node", {*script});
    QVERIFY(server.waitForStarted());
    constexpr int kClaims = 300;
    // All 300 claim_file calls are queued before stdin closes, so the server handles them back to
    // back and each one rewrites claims.json with one more entry.
    for (int i = 0; i < kClaims; ++i) {
        const QJsonObject call{{"jsonrpc", "2.0"}, {"id", i}, {"method", "tools/call"},
                               {"params", QJsonObject{{"name", "claim_file"}, {"arguments", QJsonObject{{"path", QString("f%1").arg(i)}}}}}};
        server.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
    }
    server.closeWriteChannel();
    int lastCount = 0;
    bool sawTorn = false;
    // Reads keep going while the server runs and until all claims have been seen; only the writer
    // agent exists, so the first agent holds every claim.
    while (server.state() != QProcess::NotRunning || lastCount < kClaims) {
        const auto agents = CoordinationReader::agentsInFolder(folder);
        const int count = agents.isEmpty() ? 0 : int(agents.first().claims.size());
        if (count < lastCount)
            sawTorn = true; // an unreadable file would read as no claims at all
        lastCount = std::max(lastCount, count);
        // Once the server has exited, a read that still shows fewer than 300 claims ends the loop
        // instead of spinning forever, and the final QCOMPARE then fails.
        if (server.state() == QProcess::NotRunning && count < kClaims)
            break;
        // Serves as a pause of up to 5 ms between reads that ends early when the server exits.
        server.waitForFinished(5);
    }
    QVERIFY(!sawTorn);
    QCOMPARE(lastCount, kClaims);
}

CORVANE_TEST_MAIN(CoordinationReaderTest)
#include "CoordinationReaderTest.moc"
