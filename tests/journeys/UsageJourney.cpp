/*
 * Drives the app's Usage section against files the test writes into the home folder: a stub agent
 * script on PATH that answers one cost query, session logs in JSON lines, and a state database for
 * the second agent built with the sqlite3 command. The Journey then opens the window and reads the
 * labels of named statistics cards through cardTexts, before and after a log is deleted and
 * Refresh is pressed. Order matters: files and caches are set before start, and the choice of the
 * second agent made before the stop is what the restarted window must still show.
 */
#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include "Platform/ProcessRunner.h"
#include "Services/ClaudeCodeService.h"
#include "Services/CodexService.h"
#include "app/ContentView.h"
#include "support/Journey.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// Usage: the agent has written its usage logs in the user's home; the user opens Usage and
// reads the messages, tool calls, sessions and tokens counted from them. A log deleted since
// keeps its count after a refresh. The second agent's threads, tokens and providers show when
// the user switches to it, and the choice is still there after a restart.
class UsageJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void usage();
};

namespace {

// One reply of the agent as its session log holds it: a line per content block.
QByteArray reply(const QDateTime &at, const QString &id, const QString &session, const QStringList &tools)
{
    QByteArray out;
    // A reply with no tool calls still yields one line, a text block; with tools {t1, t2} it
    // yields two lines, one tool_use block each.
    const qsizetype blocks = std::max<qsizetype>(1, tools.size());
    for (qsizetype i = 0; i < blocks; ++i) {
        // Block i is a tool call while i is below the tool count, otherwise the closing text
        // block.
        const QJsonArray content{i < tools.size() ? QJsonObject{{"type", "tool_use"}, {"id", tools[i]}}
                                                  : QJsonObject{{"type", "text"}, {"text", "done"}}};
        // The lines of one reply repeat its id with growing output tokens, 10 for the first block
        // and 20 for the second, while input and cache figures stay the same.
        const QJsonObject message{{"id", id},
                                  {"model", "claude-sonnet-4-5-20250929"},
                                  {"content", content},
                                  {"usage", QJsonObject{{"input_tokens", 1000},
                                                        {"output_tokens", 10 * int(i + 1)},
                                                        {"cache_read_input_tokens", 500},
                                                        {"cache_creation_input_tokens", 0}}}};
        // Timestamps are written in UTC with milliseconds, and the request id is the message id
        // prefixed with req_, so the lines of one reply share both.
        out += QJsonDocument(QJsonObject{{"type", "assistant"},
                                         {"timestamp", at.toUTC().toString(Qt::ISODateWithMs)},
                                         {"sessionId", session},
                                         {"requestId", QString(QStringLiteral("req_") + id)},
                                         {"message", message}})
                   .toJson(QJsonDocument::Compact) +
               '\n';
    }
    return out;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // Creates the parent folders first; the result of mkpath is not checked, and a failure there
    // shows up as open failing.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The texts of the labels on a statistics card, as the user reads them.
QStringList cardTexts(const Journey &j, const QString &card)
{
    QStringList texts;
    // An absent card gives an empty list, so the checks below fail rather than crash, and a
    // JOURNEY_TRY keeps asking.
    if (QWidget *frame = j.find(card))
        for (QLabel *label : j.visible<QLabel>(frame))
            texts << label->text();
    return texts;
}

} // namespace

void UsageJourney::usage()
{
    // The agent is installed where the app looks for it; asked for its cost, it answers.
    const QString bin = QDir::homePath() + QStringLiteral("/.local/bin");
    // The stub prints its JSON answer only for exactly these arguments; any other call prints
    // nothing and still exits 0.
    writeScript(bin + QStringLiteral("/claude"),
                "#!/bin/sh\n"
                "if [ \"$*\" = '-p /cost --output-format json' ]; then\n"
                "  printf '%s\\n' '{\"type\":\"result\",\"result\":\"Total cost: $0.42\"}'\n"
                "fi\nexit 0\n");
    // Prepended so the stub is found before any other agent on the PATH.
    qputenv("PATH", (bin + u':' + qEnvironmentVariable("PATH")).toUtf8());
    // Drops remembered lookups so the service searches the PATH just changed.
    corvane::ClaudeCodeService::invalidatePathCaches();

    // Three replies in two sessions today, two tool calls among them.
    const QDateTime now = QDateTime::currentDateTime();
    const QString logs = QDir::homePath() + QStringLiteral("/.claude/projects/-home-user-ledger/");
    // first.jsonl holds m1 (no tools) and m2 (tools t1 and t2) in session s1; second.jsonl holds
    // m3 in s2: three messages, two tool calls, two sessions.
    QVERIFY(writeFile(logs + QStringLiteral("first.jsonl"),
                      reply(now.addSecs(-600), QStringLiteral("m1"), QStringLiteral("s1"), {}) +
                          reply(now.addSecs(-540), QStringLiteral("m2"), QStringLiteral("s1"),
                                {QStringLiteral("t1"), QStringLiteral("t2")})));
    QVERIFY(writeFile(logs + QStringLiteral("second.jsonl"),
                      reply(now.addSecs(-60), QStringLiteral("m3"), QStringLiteral("s2"), {})));

    // The second agent: installed, signed in, three threads in its state database.
    writeScript(bin + QStringLiteral("/codex"), "#!/bin/sh\n[ \"$*\" = 'login status' ] && echo 'Logged in using an API key'\nexit 0\n");
    // As for the first agent, state cached from before the stub existed is dropped.
    corvane::CodexService::invalidateCache();
    const qint64 nowSecs = now.toSecsSinceEpoch();
    const QString state = QDir::homePath() + QStringLiteral("/.codex/state_5.sqlite");
    QVERIFY(QDir().mkpath(QFileInfo(state).path()));
    corvane::ProcessRunner::Options sqlite;
    sqlite.program = QStringLiteral("/usr/bin/sqlite3");
    // -init /dev/null keeps sqlite3 from reading a user init file. Threads a and b are stamped two
    // minutes ago and c three days ago, giving 3 threads, 2 active today, 1750 tokens, and
    // providers openai with 2 threads and azure with 1.
    sqlite.arguments = {QStringLiteral("-init"), QStringLiteral("/dev/null"), state,
                        QStringLiteral("CREATE TABLE threads (id TEXT, tokens_used INTEGER, created_at INTEGER, "
                                       "updated_at INTEGER, model TEXT, model_provider TEXT);"
                                       "INSERT INTO threads VALUES ('a', 1000, %1, %1, 'gpt-5', 'openai');"
                                       "INSERT INTO threads VALUES ('b', 500, %1, %1, 'gpt-5', 'openai');"
                                       "INSERT INTO threads VALUES ('c', 250, %2, %2, 'o3', 'azure');")
                            .arg(nowSecs - 120)
                            .arg(nowSecs - 3 * 86400)};
    const corvane::ProcessRunner::Result made = corvane::ProcessRunner::run(sqlite);
    // On failure the message is sqlite3's error output.
    QVERIFY2(made.succeeded(), made.standardError.constData());

    Journey j(QStringLiteral("usage"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("open Usage"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Usage")));

    j.step(QStringLiteral("the cards count the logs"));
    // JOURNEY_TRY gives the card up to 30000 ms to show 3; the checks after it read the cards at
    // once.
    JOURNEY_TRY(j, cardTexts(j, QStringLiteral("MESSAGES")).contains(QStringLiteral("3")), 30000);
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("TOOL CALLS")).contains(QStringLiteral("2")));
    // Both tool calls sit in m2, written nine minutes ago, so both count as today.
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("TOOL CALLS")).contains(QStringLiteral("2 today")));
    // Sessions s1 and s2. The tokens check below: m1 1000+10+500 = 1510, m2 1000+20+500 = 1520
    // counting its larger block, m3 1510, total 4540, shown as 4.5K.
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("SESSIONS")).contains(QStringLiteral("2")));
    // Per reply 1000 in, its largest block out, 500 read from the cache.
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("TOTAL TOKENS")).contains(QStringLiteral("4.5K")));

    j.step(QStringLiteral("the agent's own cost shows"));
    // This text only comes from the stub's cost answer, so it also proves the PATH set above was
    // used.
    JOURNEY_TRY(j, j.shows(QStringLiteral("Total cost: $0.42")), 30000);

    j.step(QStringLiteral("a deleted log keeps its usage after a refresh"));
    // Removing first.jsonl takes m1, m2 and both tool calls off the disk.
    QVERIFY(QFile::remove(logs + QStringLiteral("first.jsonl")));
    // A new reply tells the refreshed count from the one shown before.
    QVERIFY(writeFile(logs + QStringLiteral("third.jsonl"),
                      reply(now.addSecs(-30), QStringLiteral("m4"), QStringLiteral("s3"), {})));
    JOURNEY_FIND(j, refresh, QAbstractButton, QStringLiteral("Refresh"));
    j.click(refresh);
    // 4 is the three shown before plus m4, which proves the refresh ran and that m1 and m2 were
    // kept from the deleted file.
    JOURNEY_TRY(j, cardTexts(j, QStringLiteral("MESSAGES")).contains(QStringLiteral("4")), 30000);
    // Still 2, though the only log with tool calls is gone.
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("TOOL CALLS")).contains(QStringLiteral("2")));
    // s1 from the deleted log, s2, and the new s3.
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("SESSIONS")).contains(QStringLiteral("3")));

    j.step(QStringLiteral("switch to the second agent"));
    JOURNEY_FIND(j, codex, QAbstractButton, QStringLiteral("Codex"));
    j.click(codex);
    JOURNEY_TRY(j, cardTexts(j, QStringLiteral("THREADS")).contains(QStringLiteral("3")), 30000);
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("THREADS")).contains(QStringLiteral("2 active today")));
    // 1000 + 500 + 250 = 1750 tokens, shown as 1.8K.
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("TOKENS")).contains(QStringLiteral("1.8K")));
    // openai and azure.
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("MODELS")).contains(QStringLiteral("2 providers seen")));
    QStringList providers;
    // Collects provider name and thread count labels in widget order, so the comparison below also
    // fixes the order of the rows and the capitalized names.
    for (QLabel *label : j.visible<QLabel>(j.window().findChild<QWidget *>(QStringLiteral("codexProviders"))))
        if (label->objectName() == QStringLiteral("providerName") || label->objectName() == QStringLiteral("providerThreads"))
            providers << label->text();
    JOURNEY_VERIFY(j, providers == (QStringList{QStringLiteral("Openai"), QStringLiteral("2 threads"),
                                                QStringLiteral("Azure"), QStringLiteral("1 thread")}));

    j.step(QStringLiteral("restart: the second agent is still the one shown"));
    j.stop();
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed again"))));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Usage")));
    // The THREADS card belongs to the second agent's view, so seeing 3 there already shows the
    // restored choice before the button is checked.
    JOURNEY_TRY(j, cardTexts(j, QStringLiteral("THREADS")).contains(QStringLiteral("3")), 30000);
    JOURNEY_FIND(j, codexAgain, QAbstractButton, QStringLiteral("Codex"));
    JOURNEY_VERIFY(j, codexAgain->isChecked());

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(UsageJourney)
#include "UsageJourney.moc"
