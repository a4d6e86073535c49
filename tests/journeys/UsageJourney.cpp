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

#include "Services/ClaudeCodeService.h"
#include "support/Journey.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// Usage: the agent has written its usage logs in the user's home; the user opens Usage and
// reads the messages, tool calls, sessions and tokens counted from them.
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
    const qsizetype blocks = std::max<qsizetype>(1, tools.size());
    for (qsizetype i = 0; i < blocks; ++i) {
        const QJsonArray content{i < tools.size() ? QJsonObject{{"type", "tool_use"}, {"id", tools[i]}}
                                                  : QJsonObject{{"type", "text"}, {"text", "done"}}};
        const QJsonObject message{{"id", id},
                                  {"model", "claude-sonnet-4-5-20250929"},
                                  {"content", content},
                                  {"usage", QJsonObject{{"input_tokens", 1000},
                                                        {"output_tokens", 10 * int(i + 1)},
                                                        {"cache_read_input_tokens", 500},
                                                        {"cache_creation_input_tokens", 0}}}};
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
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The texts of the labels on a statistics card, as the user reads them.
QStringList cardTexts(const Journey &j, const QString &card)
{
    QStringList texts;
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
    writeScript(bin + QStringLiteral("/claude"),
                "#!/bin/sh\n"
                "if [ \"$*\" = '-p /cost --output-format json' ]; then\n"
                "  printf '%s\\n' '{\"type\":\"result\",\"result\":\"Total cost: $0.42\"}'\n"
                "fi\nexit 0\n");
    qputenv("PATH", (bin + u':' + qEnvironmentVariable("PATH")).toUtf8());
    corvane::ClaudeCodeService::invalidatePathCaches();

    // Three replies in two sessions today, two tool calls among them.
    const QDateTime now = QDateTime::currentDateTime();
    const QString logs = QDir::homePath() + QStringLiteral("/.claude/projects/-home-user-ledger/");
    QVERIFY(writeFile(logs + QStringLiteral("first.jsonl"),
                      reply(now.addSecs(-600), QStringLiteral("m1"), QStringLiteral("s1"), {}) +
                          reply(now.addSecs(-540), QStringLiteral("m2"), QStringLiteral("s1"),
                                {QStringLiteral("t1"), QStringLiteral("t2")})));
    QVERIFY(writeFile(logs + QStringLiteral("second.jsonl"),
                      reply(now.addSecs(-60), QStringLiteral("m3"), QStringLiteral("s2"), {})));

    Journey j(QStringLiteral("usage"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("open Usage"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Usage")));

    j.step(QStringLiteral("the cards count the logs"));
    JOURNEY_TRY(j, cardTexts(j, QStringLiteral("MESSAGES")).contains(QStringLiteral("3")), 30000);
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("TOOL CALLS")).contains(QStringLiteral("2")));
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("TOOL CALLS")).contains(QStringLiteral("2 today")));
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("SESSIONS")).contains(QStringLiteral("2")));
    // Per reply 1000 in, its largest block out, 500 read from the cache.
    JOURNEY_VERIFY(j, cardTexts(j, QStringLiteral("TOTAL TOKENS")).contains(QStringLiteral("4.5K")));

    j.step(QStringLiteral("the agent's own cost shows"));
    JOURNEY_TRY(j, j.shows(QStringLiteral("Total cost: $0.42")), 30000);

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(UsageJourney)
#include "UsageJourney.moc"
