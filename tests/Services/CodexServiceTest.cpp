/*
 * Checks how the service reads usage statistics from a SQLite state database, picks the newest
 * state database in a folder, and reads the login-status command. The databases are built by
 * sending SQL to /usr/bin/sqlite3 through ProcessRunner, with times stored as epoch seconds. The
 * login tests place a shell script named codex in a folder given to ToolFolders and shorten the
 * status timeout for the duration of each call.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/ProcessRunner.h"
#include "Services/CodexService.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Runs SQL through the real sqlite3 tool.
void sql(const QString &database, const QString &statements)
{
    // Passing -init /dev/null makes sqlite3 read no rc file, so the setup runs without the options
    // written in initTestCase.
    ProcessRunner::Options options;
    options.program = QStringLiteral("/usr/bin/sqlite3");
    options.arguments = {QStringLiteral("-init"), QStringLiteral("/dev/null"), database, statements};
    const auto result = ProcessRunner::run(options);
    QVERIFY2(result.succeeded(), result.standardError.constData());
}

// Holds the only columns the tests fill: a thread id, its token count, created and updated times
// in epoch seconds, and model and provider names.
const char *kSchema = "CREATE TABLE threads (id TEXT, tokens_used INTEGER, created_at INTEGER, updated_at INTEGER, "
                      "model TEXT, model_provider TEXT);";

} // namespace

class CodexServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsUsage();
    void emptyOrMissingTable_data();
    void emptyOrMissingTable();
    void waitsForALockedDatabase();
    void picksTheNewestDatabase();
    void loginStatus_data();
    void loginStatus();
};

// Writes header and column output modes into the sqlite3 rc file in the home folder. Any read that
// loaded this file would get its output in a different shape, so the usage tests fail if the rc
// file is picked up.
void CodexServiceTest::initTestCase()
{
    // A user's own settings must not reach our output.
    QFile rc(QDir::homePath() + QStringLiteral("/.sqliterc"));
    QVERIFY(rc.open(QIODevice::WriteOnly));
    rc.write(".headers on\n.mode column\n");
}

// Worked totals: 100 + 50 + 25 = 175 tokens. "Today" goes by updated_at, so b and c count with all
// 75 of their tokens although they were created the day before. An empty or NULL model is grouped
// as "Default" (50 + 25), an empty provider as "unknown". The first session uses the oldest
// created_at and the last uses the newest updated_at, both in UTC. The database is in WAL mode, so
// the rows are read from a write-ahead log database.
void CodexServiceTest::readsUsage()
{
    QTemporaryDir dir;
    const QString db = dir.filePath("state_5.sqlite");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 yesterday = now - 86400;
    const qint64 old = QDateTime(QDate(2025, 1, 2), QTime(12, 0)).toSecsSinceEpoch();
    sql(db, QStringLiteral("PRAGMA journal_mode=WAL; %1 "
                           "INSERT INTO threads VALUES ('a', 100, %2, %2, 'gpt-5', 'openai');"
                           "INSERT INTO threads VALUES ('b', 50, %3, %4, '', 'openai');"
                           "INSERT INTO threads VALUES ('c', 25, %3, %4, NULL, '');")
                .arg(QLatin1String(kSchema))
                .arg(old)
                .arg(yesterday)
                .arg(now));
    const auto stats = CodexService::readUsageStats(db);
    QVERIFY(stats);
    QCOMPARE(stats->totalThreads, 3);
    QCOMPARE(stats->totalTokens, 175);
    // Created yesterday, updated today: today's, with all their tokens.
    QCOMPARE(stats->threadsToday, 2);
    QCOMPARE(stats->tokensToday, 75);
    QCOMPARE(stats->firstSessionDate, std::optional(QDateTime::fromSecsSinceEpoch(old, Qt::UTC)));
    QCOMPARE(stats->lastSessionDate, std::optional(QDateTime::fromSecsSinceEpoch(now, Qt::UTC)));
    QCOMPARE(stats->dailyActivity.size(), 2);
    QCOMPARE(stats->dailyActivity.first(), (CodexService::UsageStats::DailyActivity{"2025-01-02", 1, 100}));
    QCOMPARE(stats->dailyActivity.last().date, QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE(stats->modelUsage, (QMap<QString, qint64>{{"gpt-5", 100}, {"Default", 75}}));
    QCOMPARE(stats->providerUsage, (QMap<QString, qint64>{{"openai", 2}, {"unknown", 1}}));
}

void CodexServiceTest::emptyOrMissingTable_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("exists");
    QTest::newRow("empty table") << QString::fromLatin1(kSchema) << true;
    QTest::newRow("no table") << QStringLiteral("CREATE TABLE other (x);") << false;
}

// A table with no rows gives a default UsageStats, while a database without a threads table gives
// nullopt.
void CodexServiceTest::emptyOrMissingTable()
{
    QFETCH(QString, setup);
    QTemporaryDir dir;
    const QString db = dir.filePath("state_1.sqlite");
    sql(db, setup);
    const auto stats = CodexService::readUsageStats(db);
    QTEST(stats.has_value(), "exists");
    if (stats) {
        QCOMPARE(*stats, CodexService::UsageStats{});
    }
}

void CodexServiceTest::waitsForALockedDatabase()
{
    QTemporaryDir dir;
    const QString db = dir.filePath("state_5.sqlite");
    sql(db, QStringLiteral("%1 INSERT INTO threads VALUES ('a', 100, 1, 1, 'gpt-5', 'openai');").arg(QLatin1String(kSchema)));
    // The agent writing: an exclusive transaction held for a moment.
    QProcess writer;
    writer.start(QStringLiteral("/usr/bin/sqlite3"), {QStringLiteral("-init"), QStringLiteral("/dev/null"), db});
    QVERIFY(writer.waitForStarted());
    const QString marker = dir.filePath("locked");
    writer.write(QStringLiteral("BEGIN EXCLUSIVE;\nINSERT INTO threads VALUES ('b', 1, 1, 1, 'x', 'y');\n"
                                ".shell touch '%1' && sleep 0.8\nCOMMIT;\n.quit\n")
                     .arg(marker)
                     .toUtf8());
    // Once the marker exists the lock is held, so the read below begins during the transaction.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    const auto stats = CodexService::readUsageStats(db);
    QVERIFY(writer.waitForFinished(10000));
    QVERIFY(stats);
    // At least one thread is required because the read may finish before or after the commit. Row
    // b has model "x", so the gpt-5 total of 100 is the same either way.
    QVERIFY(stats->totalThreads >= 1);
    QCOMPARE(stats->modelUsage.value("gpt-5"), 100);
}

// The newest file is chosen by modification time, not by the number in its name: state_9 is older
// than state_2 by 60 seconds. The -wal file, the name without an underscore and the hidden name
// are each 600 seconds newer, so they would be chosen if they matched the pattern. A folder that
// does not exist gives nullopt.
void CodexServiceTest::picksTheNewestDatabase()
{
    QTemporaryDir dir;
    const QString older = dir.filePath("state_9.sqlite");
    const QString newer = dir.filePath("state_2.sqlite");
    sql(older, QString::fromLatin1(kSchema));
    sql(newer, QString::fromLatin1(kSchema));
    for (const char *name : {"state_2.sqlite-wal", "state9.sqlite", ".state_3.sqlite"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    // The file is opened first because QFile::setFileTime works only on an open file.
    const auto touch = [](const QString &path, const QDateTime &when) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    };
    touch(older, base);
    touch(newer, base.addSecs(60));
    touch(dir.filePath("state_2.sqlite-wal"), base.addSecs(600));
    touch(dir.filePath("state9.sqlite"), base.addSecs(600));
    touch(dir.filePath(".state_3.sqlite"), base.addSecs(600));
    QCOMPARE(CodexService::latestStateDatabasePath(dir.path()), std::optional(newer));
    QCOMPARE(CodexService::latestStateDatabasePath(dir.filePath("missing")), std::nullopt);
}

// Rows pin the rules. Leading and trailing spaces are dropped from the label, and the text may
// come on either stream. "not logged in" in any case means signed out even with exit 0. Silence
// with exit 0 means signed in with no label, and a non-zero exit with no text means signed out. A
// script that outlives the 1500 ms timeout also means signed out.
void CodexServiceTest::loginStatus_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("label");
    QTest::newRow("signed out on stderr, exit 1") << QByteArray("echo 'Not logged in' >&2; exit 1") << false
                                                  << "Not logged in";
    QTest::newRow("signed in on stderr, exit 0") << QByteArray("echo '  Logged in using ChatGPT ' >&2") << true
                                                 << "Logged in using ChatGPT";
    QTest::newRow("signed in on stdout") << QByteArray("echo 'Logged in using an API key'") << true
                                         << "Logged in using an API key";
    QTest::newRow("NOT LOGGED in any case, exit 0") << QByteArray("echo 'NOT LOGGED IN'") << false << "NOT LOGGED IN";
    QTest::newRow("silent, exit 0") << QByteArray("exit 0") << true << "";
    QTest::newRow("failing without text") << QByteArray("exit 3") << false << "";
    QTest::newRow("hanging") << QByteArray("exec sleep 30") << false << "";
}

void CodexServiceTest::loginStatus()
{
    QFETCH(QByteArray, script);
    QTemporaryDir dir;
    // The script exits 9 unless its first two arguments are "login status", so calling any other
    // subcommand shows up as a wrong result.
    writeScript(dir.filePath("bin/codex"), "#!/bin/sh\n[ \"$1 $2\" = 'login status' ] || exit 9\n" + script + "\n");
    ToolFolders folders({dir.filePath("bin")});
    CodexService::setStatusTimeoutForTesting(1500);
    const CodexService::AuthStatus status = CodexService::checkAuthStatus().result();
    // Set back to 0 straight after the call, so later tests do not inherit the 1500 ms limit.
    CodexService::setStatusTimeoutForTesting(0);
    QTEST(status.loggedIn, "loggedIn");
    QTEST(status.accountLabel.value_or(QString()), "label");
}

CORVANE_TEST_MAIN(CodexServiceTest)
#include "CodexServiceTest.moc"
