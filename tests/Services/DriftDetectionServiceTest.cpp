/*
 * Checks DriftDetectionService::check, which scans a repository's context files, reports
 * backquoted paths that do not exist, overlong or stale files and files it will not read, and
 * scores the result. Each data row builds its own repository folder under one shared temporary
 * folder. Special contents turn into a symbolic link or a FIFO. The row then compares the checked
 * file list, a one-line-per-issue text and the score. Separate tests cover the staleness
 * thresholds against a given current time, the path heuristic alone and the score formula.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Services/DriftDetectionService.h"
#include "support/TestEnvironment.h"

using namespace corvane;

using Files = QMap<QString, QByteArray>;

namespace {
// Creates the parent folders first and truncates, so a row can place a file at any depth. On
// failure QVERIFY returns only from this helper.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// lines(3, false) gives line1 to line3 with two breaks, and lines(3, true) adds a third break
// after line3.
QByteArray lines(int count, bool finalLineFeed)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += "line" + QByteArray::number(i) + (i < count || finalLineFeed ? "\n" : "");
    return text;
}

// Turns each issue into "file|line|severity|message", with "-" for an issue without a line, and
// joins them with line feeds so a whole report compares as one string.
QString describe(const DriftReport &report)
{
    QStringList out;
    for (const DriftIssue &issue : report.issues)
        out << QString("%1|%2|%3|%4").arg(issue.file, issue.line ? QString::number(*issue.line) : "-",
                                          rawValue(issue.severity), issue.message);
    return out.join('\n');
}
} // namespace

class DriftDetectionServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reports_data();
    void reports();
    void staleness_data();
    void staleness();
    void looksLikePath_data();
    void looksLikePath();
    void score();

private:
    // One folder serves the whole test object. m_repos numbers a fresh subfolder per row, so rows
    // never see each other's files.
    QTemporaryDir m_dir;
    int m_repos = 0;
};

void DriftDetectionServiceTest::reports_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("issues");
    QTest::addColumn<int>("score");

    QTest::newRow("no context files") << Files{{"README.md", "x"}} << QStringList{} << QString() << 100;
    // The checked order is .claude/CLAUDE.md, then CLAUDE.md, then the .md files of
    // .claude/context, sorted and with the extension matched in any case. c.txt is no context
    // file, and bad.md, which is not valid UTF-8, is left out without any issue.
    QTest::newRow("order of files, capital extension, bad UTF-8 left out")
        << Files{{"CLAUDE.md", "ok"}, {".claude/CLAUDE.md", "ok"}, {".claude/context/b.md", "ok"},
                 {".claude/context/A.MD", "ok"}, {".claude/context/c.txt", "ok"}, {".claude/context/bad.md", "\xff\xfe"}}
        << QStringList{".claude/CLAUDE.md", "CLAUDE.md", ".claude/context/A.MD", ".claude/context/b.md"} << QString()
        << 100;
    QTest::newRow("missing, present, fenced and skipped claims")
        << Files{{"CLAUDE.md", "See `src/app.ts` and `README.md`.\n"
                               "```\n`gone/in/fence.ts`\n```\n"
                               "Run `npm run build`, open `https://x.y/z`, set `A=b`, `.env`, `/usr/local/x`,\n"
                               "`docs/Example.md`, `deep.txt`, `hidden.txt`, `toodeep.txt`, `src/utils/`\n"
                               "   ```\n`after/indented.ts`\n"},
                 {"README.md", "x"}, {"a/b/c/deep.txt", "x"}, {"node_modules/hidden.txt", "x"},
                 {"a/b/c/d/toodeep.txt", "x"}}
        << QStringList{"CLAUDE.md"}
        << QString("CLAUDE.md|1|error|Referenced path does not exist: src/app.ts\n"
                   "CLAUDE.md|6|error|Referenced path does not exist: hidden.txt\n"
                   "CLAUDE.md|6|error|Referenced path does not exist: toodeep.txt\n"
                   "CLAUDE.md|6|error|Referenced path does not exist: src/utils/\n"
                   "CLAUDE.md|8|error|Referenced path does not exist: after/indented.ts")
        << 50;
    QTest::newRow("CRLF counts one break per line")
        << Files{{"CLAUDE.md", "one\r\ntwo\r\nthree `gone.md`\r\n"}} << QStringList{"CLAUDE.md"}
        << QString("CLAUDE.md|3|error|Referenced path does not exist: gone.md") << 90;
    // One line over 80 gives a warning with no line number, costing 3 points, so 97.
    QTest::newRow("81 lines") << Files{{"CLAUDE.md", lines(81, false)}} << QStringList{"CLAUDE.md"}
                              << QString("CLAUDE.md|-|warning|CLAUDE.md is 81 lines \u2014 keep context files under 80 for best accuracy")
                              << 97;
    // A final line feed counts as starting one more line, so 80 lines ending in a break are
    // reported as 81.
    QTest::newRow("80 lines and a final line feed")
        << Files{{"CLAUDE.md", lines(80, true)}} << QStringList{"CLAUDE.md"}
        << QString("CLAUDE.md|-|warning|CLAUDE.md is 81 lines \u2014 keep context files under 80 for best accuracy")
        << 97;
    QTest::newRow("80 lines") << Files{{"CLAUDE.md", lines(80, false)}} << QStringList{"CLAUDE.md"} << QString() << 100;
    // "@link:target" makes a link, "@fifo" a FIFO: the check neither crashes nor blocks on them.
    QTest::newRow("links to /dev/zero and outside, a FIFO: noted, not read")
        << Files{{"CLAUDE.md", "@link:/dev/zero"}, {".claude/CLAUDE.md", "@link:/etc/passwd"},
                 {".claude/context/pipe.md", "@fifo"}, {".claude/context/ok.md", "fine"}}
        << QStringList{".claude/context/ok.md"}
        << QString(".claude/CLAUDE.md|-|warning|.claude/CLAUDE.md was not read: it links outside the repository.\n"
                   "CLAUDE.md|-|warning|CLAUDE.md was not read: it links outside the repository.\n"
                   ".claude/context/pipe.md|-|warning|.claude/context/pipe.md was not read: it is not a regular file.")
        << 91;
    // Each CRLF pair counts as one break, so this file stays at 80 lines.
    QTest::newRow("80 CRLF lines without a final break")
        << Files{{"CLAUDE.md", lines(80, false).replace("\n", "\r\n")}} << QStringList{"CLAUDE.md"} << QString() << 100;
}

void DriftDetectionServiceTest::reports()
{
    QFETCH(Files, files);
    QFETCH(QStringList, checked);
    QFETCH(QString, issues);
    QFETCH(int, score);
    const QString repo = m_dir.path() + QString("/repo%1").arg(++m_repos);
    QDir().mkpath(repo);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = repo + '/' + it.key();
        QDir().mkpath(QFileInfo(path).path());
        // "@link:" is six characters long, so mid(6) is the link target.
        if (it.value().startsWith("@link:"))
            QVERIFY(QFile::link(QString::fromUtf8(it.value().mid(6)), path));
        else if (it.value() == "@fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            writeFile(path, it.value());
    }
    const DriftReport report = DriftDetectionService::check(repo);
    QCOMPARE(report.checkedFiles, checked);
    QCOMPARE(describe(report), issues);
    QCOMPARE(report.score, score);
}

void DriftDetectionServiceTest::staleness_data()
{
    QTest::addColumn<double>("daysAgo");
    QTest::addColumn<QString>("issues");
    // The thresholds are 30 and 90 days, and reported ages are whole days: 30.5 reports 30, and
    // 90.5 reports 90 as an error. A time after now reports nothing.
    QTest::newRow("29.9 days") << 29.9 << QString();
    QTest::newRow("30.5 days") << 30.5 << QString("CLAUDE.md|-|warning|CLAUDE.md hasn't been updated in 30 days");
    QTest::newRow("90.5 days") << 90.5
                               << QString("CLAUDE.md|-|error|CLAUDE.md hasn't been updated in 90 days \u2014 may be out of date");
    QTest::newRow("in the future") << -3.0 << QString();
}

void DriftDetectionServiceTest::staleness()
{
    QFETCH(double, daysAgo);
    QFETCH(QString, issues);
    const QString repo = m_dir.path() + QString("/stale%1").arg(++m_repos);
    writeFile(repo + "/CLAUDE.md", "fresh text\n");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The same now is passed to check, so the age does not depend on when the test runs. touch is
    // given whole seconds since the epoch.
    const QDateTime modified = now.addMSecs(-qint64(daysAgo * 86400.0 * 1000.0));
    QCOMPARE(QProcess::execute("touch", {"-d", "@" + QString::number(modified.toSecsSinceEpoch()), repo + "/CLAUDE.md"}), 0);
    QCOMPARE(describe(DriftDetectionService::check(repo, now)), issues);
}

void DriftDetectionServiceTest::looksLikePath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("path");
    // A bare name with an extension, or a path with a slash, is a path. A lone dot file, spaces, a
    // scheme, '=' or '*' rule the text out, letters outside ASCII are allowed, and empty text is
    // no path.
    QTest::newRow("file name") << "README.md" << true;
    QTest::newRow("folder") << "docs/setup" << true;
    QTest::newRow("dot file alone") << ".env" << false;
    QTest::newRow("dot folder path") << ".claude/settings.json" << true;
    QTest::newRow("command") << "npm run build" << false;
    QTest::newRow("url") << "http://x/y" << false;
    QTest::newRow("assignment") << "a/b=c" << false;
    QTest::newRow("glob") << "src/*.ts" << false;
    QTest::newRow("non-ASCII letters") << "src/grüße.md" << true;
    QTest::newRow("empty") << "" << false;
}

void DriftDetectionServiceTest::looksLikePath()
{
    QFETCH(QString, text);
    QFETCH(bool, path);
    QCOMPARE(DriftDetectionService::looksLikePath(text), path);
}

// The score seen here is 100, less 10 per error and 3 per warning, and never below 0. Two errors
// and one warning give 100 - 20 - 3 = 77, and 11 errors would reach -10 and give 0.
void DriftDetectionServiceTest::score()
{
    // Builds issues with fresh ids and no line, pairing missingPath with error and staleFile with
    // warning.
    const auto issues = [](int errors, int warnings) {
        QList<DriftIssue> list;
        for (int i = 0; i < errors; ++i)
            list << DriftIssue{QUuid::createUuid(), "f", std::nullopt, DriftSeverity::error, DriftCode::missingPath, {}};
        for (int i = 0; i < warnings; ++i)
            list << DriftIssue{QUuid::createUuid(), "f", std::nullopt, DriftSeverity::warning, DriftCode::staleFile, {}};
        return list;
    };
    QCOMPARE(DriftDetectionService::computeScore(issues(2, 1)), 77);
    QCOMPARE(DriftDetectionService::computeScore(issues(11, 0)), 0);
}

CORVANE_TEST_MAIN(DriftDetectionServiceTest)
#include "DriftDetectionServiceTest.moc"
