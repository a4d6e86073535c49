/*
 * Checks the activity bar shown over a terminal pane. A ToolActivityFeed reads on an interval of
 * 10, with a clock the test controls, using the real reader over a tool-activity JSONL file in a
 * temporary folder. The bar subscribes for its repository and shows the running and recently ended
 * calls of its agent. append writes hook lines; readAt moves the clock and waits for the matching
 * read, so the checks after it see that read. label and shouldShow are tested directly with data
 * rows. cleanup destroys the terminal and the feed, then waits for the global thread pool.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QAbstractButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "Models/AppTheme.h"
#include "ViewModels/ToolActivityFeed.h"
#include "Views/ActivityWidgets.h"
#include "Views/PaneActivityBar.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// The bar receives this id as written here, while append writes it lower-cased, so the bar's
// matching must ignore case.
const QString kAgent = QStringLiteral("3F2A0C1E-5B6D-4E7F-8A9B-0C1D2E3F4A5B"); // the pane's UUID text
// Every time in these tests is an offset in seconds from this UTC start, and the feed's clock
// starts here too.
const QDateTime kStart(QDate(2026, 3, 1), QTime(10, 0, 0), Qt::UTC);

QString at(qint64 seconds)
{
    return kStart.addSecs(seconds).toString(Qt::ISODate);
}

// A Read call with the given summary that is not running and has no end time. The label and
// visibility rows build on it.
CockpitToolActivity call(const QString &summary)
{
    return CockpitToolActivity{QStringLiteral("Read"), summary, std::nullopt, false};
}

} // namespace

class PaneActivityBarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void labels_data();
    void labels();
    void visibility_data();
    void visibility();
    void aCallFromStartToHiding();
    void anUnendedCallDropsAfterNinetySeconds();
    void countAndExpandedList();
    void readsOnlyWhileOnScreenAndWithARepository();

private:
    // Appends lines of the pane's agent (the hook writes ids in lower case).
    void append(const QString &tool, const QString &phase, qint64 seconds, const QString &summary = {});
    // Moves the clock and waits until a read of that moment reached the bar.
    void readAt(qint64 seconds);
    PaneActivityBar *makeBar(const QString &repoPath = QStringLiteral("/repo"));
    QString headline() const;

    // m_dir lives as long as the test object, so the folder persists across tests and init deletes
    // only the activity file.
    QTemporaryDir m_dir;
    QDateTime m_now;
    std::unique_ptr<ToolActivityFeed> m_feed;
    std::unique_ptr<QWidget> m_terminal;
    PaneActivityBar *m_bar = nullptr;
};

void PaneActivityBarTest::init()
{
    QFile::remove(m_dir.filePath("tool-activity.jsonl"));
    m_now = kStart;
    m_feed = std::make_unique<ToolActivityFeed>();
    m_feed->setInterval(10);
    // The clock returns m_now, which readAt advances, so the feed never sees real time.
    m_feed->setClock([this] { return m_now; });
    // The real reader over the fixture folder.
    const QString folder = m_dir.path();
    // The reader ignores the repository path it is given and always reads the fixture folder.
    m_feed->setReader([folder](const QString &, const QDateTime &now) {
        return CoordinationReader::agentsInFolder(folder, now);
    });
    m_terminal = std::make_unique<QWidget>();
    m_terminal->setObjectName("terminal");
    m_terminal->resize(700, 400);
}

void PaneActivityBarTest::cleanup()
{
    // The terminal goes first because it owns the bar that was given the feed; this way the bar is
    // gone before the feed is destroyed.
    m_terminal.reset();
    m_feed.reset();
    QThreadPool::globalInstance()->waitForDone();
}

void PaneActivityBarTest::append(const QString &tool, const QString &phase, qint64 seconds,
                                 const QString &summary)
{
    QFile file(m_dir.filePath("tool-activity.jsonl"));
    QVERIFY(file.open(QIODevice::Append));
    // Each line is one JSON object with id, tool, ISO time and summary, plus a phase only when one
    // is given. Summaries go in unescaped, so the ones used here contain no quotes.
    QString line = QStringLiteral(R"({"agentId":"%1","tool":"%2","ts":"%3","summary":"%4")")
                       .arg(kAgent.toLower(), tool, at(seconds), summary);
    if (!phase.isEmpty())
        line += QStringLiteral(R"(,"phase":"%1")").arg(phase);
    file.write((line + QStringLiteral("}\n")).toUtf8());
}

void PaneActivityBarTest::readAt(qint64 seconds)
{
    m_now = kStart.addSecs(seconds);
    const QDateTime wanted = m_now;
    bool seen = false;
    // wanted must match exactly, so an older read does not count. Unsubscribing before returning
    // keeps the callback, which holds seen by reference, from running after seen is gone.
    const int handle = m_feed->subscribe(
        QStringLiteral("/repo"), [&seen, wanted](const QList<CockpitAgent> &, const QDateTime &readAt) {
            seen = seen || readAt == wanted;
        });
    // The bar heard the same read first: it subscribed earlier.
    QTRY_VERIFY_WITH_TIMEOUT(seen, 30000);
    m_feed->unsubscribe(handle);
}

PaneActivityBar *PaneActivityBarTest::makeBar(const QString &repoPath)
{
    m_terminal->show();
    // The terminal is shown first; the bar is its child, and the terminal deletes it.
    m_bar = new PaneActivityBar(*m_feed, kAgent, repoPath, AppTheme(), m_terminal.get());
    return m_bar;
}

QString PaneActivityBarTest::headline() const
{
    return m_bar->findChild<QLabel *>("activityHeadline")->text();
}

void PaneActivityBarTest::labels_data()
{
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("label");
    // Paths reduce to their last part, with a trailing slash dropped and the whitespace around
    // them trimmed. Text is capped at 48 characters: sixty x's keep 48, and the long command is
    // cut mid-word right after its 48th character.
    const QString sixty = QString(60, QLatin1Char('x'));
    QTest::newRow("absolute path") << "/Users/me/app/src/main.cpp"
                                   << "main.cpp";
    QTest::newRow("folder with trailing slash") << "/Users/me/app/src/"
                                                << "src";
    QTest::newRow("path around spaces and line breaks") << "  src/app.ts\n"
                                                        << "app.ts";
    QTest::newRow("command with a space")
        << "ls -la /tmp && git status --short --branch --untracked-files=all"
        << "ls -la /tmp && git status --short --branch --unt";
    QTest::newRow("60 characters") << sixty << QString(48, QLatin1Char('x'));
    QTest::newRow("only white space") << " \n\t \n"
                                      << "";
    QTest::newRow("empty") << ""
                           << "";
    // 48 whole characters: an emoji is never cut in half.
    QTest::newRow("astral characters")
        << QString(47, QLatin1Char('a')) + QStringLiteral("\U0001F600\U0001F600")
        << QString(47, QLatin1Char('a')) + QStringLiteral("\U0001F600");
}

void PaneActivityBarTest::labels()
{
    QFETCH(QString, summary);
    QFETCH(QString, label);
    QCOMPARE(PaneActivityBar::label(call(summary)), label);
}

void PaneActivityBarTest::visibility_data()
{
    QTest::addColumn<QList<CockpitToolActivity>>("running");
    QTest::addColumn<QList<CockpitToolActivity>>("recent");
    QTest::addColumn<bool>("visible");
    // Builds one finished call whose timestamp lies the given number of seconds before kStart, or
    // that has no timestamp.
    const auto ended = [](std::optional<qint64> secondsAgo) {
        CockpitToolActivity done = call("x");
        if (secondsAgo)
            done.timestamp = kStart.addSecs(-*secondsAgo);
        return QList<CockpitToolActivity>{done};
    };
    CockpitToolActivity runs = call("y");
    runs.isRunning = true;
    QTest::newRow("nothing") << QList<CockpitToolActivity>{} << QList<CockpitToolActivity>{} << false;
    // An ended call shows for less than 12 s: at 11 s it is visible, at 12 s hidden. One without a
    // time never shows, while any running call shows even beside a stale ended one.
    QTest::newRow("running without time") << QList<CockpitToolActivity>{runs} << ended(600) << true;
    QTest::newRow("ended 11 s ago") << QList<CockpitToolActivity>{} << ended(11) << true;
    QTest::newRow("ended 12 s ago") << QList<CockpitToolActivity>{} << ended(12) << false;
    QTest::newRow("ended without time") << QList<CockpitToolActivity>{} << ended(std::nullopt) << false;
}

void PaneActivityBarTest::visibility()
{
    QFETCH(QList<CockpitToolActivity>, running);
    QFETCH(QList<CockpitToolActivity>, recent);
    QFETCH(bool, visible);
    QCOMPARE(PaneActivityBar::shouldShow(running, recent, kStart), visible);
}

void PaneActivityBarTest::aCallFromStartToHiding()
{
    // The start is at 0 and the read at 5, so the headline timer shows 5s.
    append("Read", "start", 0, "/Users/me/app/src/main.cpp");
    makeBar();
    readAt(5);
    QVERIFY(m_bar->isCardShown());
    QTRY_VERIFY_WITH_TIMEOUT(m_bar->isVisible(), 30000);
    QCOMPARE(m_bar->running().size(), 1);
    QCOMPARE(headline(), QStringLiteral("main.cpp"));
    QCOMPARE(m_bar->findChild<QStackedWidget *>("activityStateMark")->currentIndex(), 0); // the loader
    QCOMPARE(m_bar->findChild<QLabel *>("activityToolIcon")->property("symbol").toString(),
             QStringLiteral("doc.text"));
    auto *timer = m_bar->findChild<ActivityTimer *>("activityHeadlineTimer");
    QVERIFY(timer->isVisible());
    QCOMPARE(timer->text(), QStringLiteral("5s"));
    // Whole seconds, never minutes, counted on the timer's own second.
    m_now = kStart.addMSecs(75'900);
    QTRY_COMPARE_WITH_TIMEOUT(timer->text(), QStringLiteral("75s"), 30000);

    // After an end line at 80 and a read at 81, the call moves from running to recent, the mark
    // switches to the check, and the timer hides and stops.
    append("Read", "end", 80, "/Users/me/app/src/main.cpp");
    readAt(81);
    QCOMPARE(m_bar->running().size(), 0);
    QCOMPARE(m_bar->recent().size(), 1);
    QCOMPARE(headline(), QStringLiteral("main.cpp"));
    QCOMPARE(m_bar->findChild<QStackedWidget *>("activityStateMark")->currentIndex(), 1); // the check
    QVERIFY(!timer->isVisible());
    QVERIFY(!timer->isCounting());
    readAt(91); // 11 s after the end
    QVERIFY(m_bar->isCardShown());
    readAt(92); // 12 s after the end
    QVERIFY(!m_bar->isCardShown());
    QTRY_VERIFY_WITH_TIMEOUT(!m_bar->isVisible(), 30000);
}

void PaneActivityBarTest::anUnendedCallDropsAfterNinetySeconds()
{
    // Two overlapping Bash calls start at 0 and 10, and the end at 40 closes the one started at
    // 10.
    append("Bash", "start", 0, "npm test");
    append("Bash", "start", 10, "npm run lint");
    makeBar();
    readAt(30);
    // Two of the same tool at once: the newest start leads, an end closes the newest first.
    QCOMPARE(headline(), QStringLiteral("npm run lint"));
    append("Bash", "end", 40, "npm run lint");
    readAt(41);
    QCOMPARE(m_bar->running().size(), 1);
    QCOMPARE(headline(), QStringLiteral("npm test"));
    // The start at 0 never ends. At 89 s it still counts as running; at 90 s it is dropped. The
    // bar then hides because its only ended call is 90 - 40 = 50 s old, past the 12 s window.
    readAt(89);
    QVERIFY(m_bar->isCardShown());
    readAt(90);
    QVERIFY(m_bar->running().isEmpty());
    QVERIFY(!m_bar->isCardShown()); // the finished one ended 50 s ago
}

void PaneActivityBarTest::countAndExpandedList()
{
    // Eight Grep calls each start at 2i and end at 2i+1, then an unknown tool starts at 20. The
    // finished rows shown run from pattern 7 down to pattern 2.
    for (int i = 0; i < 8; ++i) {
        append("Grep", "start", i * 2, QStringLiteral("pattern %1").arg(i));
        append("Grep", "end", i * 2 + 1, QStringLiteral("pattern %1").arg(i));
    }
    append("mcp__github__create_issue", "start", 20, "");
    makeBar();
    readAt(21);
    // 1 running and the 6 finished the reader keeps.
    QCOMPARE(m_bar->findChild<QLabel *>("activityCount")->text(), QStringLiteral("7"));
    auto *chevron = m_bar->findChild<QLabel *>("activityChevron");
    QCOMPARE(chevron->property("symbol").toString(), QStringLiteral("chevron.down"));
    QVERIFY(!m_bar->findChild<QWidget *>("activityList")->isVisible());

    // Each click on the summary toggles the list and the chevron's symbol; the second click
    // collapses the list again.
    QTest::mouseClick(m_bar->findChild<QAbstractButton *>("activitySummary"), Qt::LeftButton);
    QVERIFY(m_bar->isExpanded());
    QCOMPARE(chevron->property("symbol").toString(), QStringLiteral("chevron.up"));
    const QList<QWidget *> rows = m_bar->findChild<QWidget *>("activityList")
                                      ->findChildren<QWidget *>("activityRow", Qt::FindDirectChildrenOnly);
    QCOMPARE(rows.size(), 7);
    // The running call first: an unknown tool in gray with its name as reported, a pulsing dot.
    QCOMPARE(rows.at(0)->findChild<QLabel *>("activityRowTool")->text(),
             QStringLiteral("mcp__github__create_issue"));
    QCOMPARE(rows.at(0)->findChild<QLabel *>("activityRowIcon")->property("symbol").toString(),
             QStringLiteral("gearshape"));
    QVERIFY(rows.at(0)->findChild<PulsingDot *>()->isPulsing());
    QCOMPARE(rows.at(0)->findChild<QLabel *>("activityRowLabel")->text(), QString());
    // Then the finished ones, newest end first.
    QCOMPARE(rows.at(1)->findChild<QLabel *>("activityRowLabel")->text(), QStringLiteral("pattern 7"));
    QCOMPARE(rows.at(6)->findChild<QLabel *>("activityRowLabel")->text(), QStringLiteral("pattern 2"));
    QVERIFY(rows.at(1)->findChild<QLabel *>("activityRowDone"));

    QTest::mouseClick(m_bar->findChild<QAbstractButton *>("activitySummary"), Qt::LeftButton);
    QVERIFY(!m_bar->isExpanded());
    QCOMPARE(chevron->property("symbol").toString(), QStringLiteral("chevron.down"));
}

void PaneActivityBarTest::readsOnlyWhileOnScreenAndWithARepository()
{
    append("Read", "start", 0, "a.txt");
    // With an empty repository path the bar never listens and the feed starts no read. That bar is
    // deleted by hand before a second one is made on the same terminal.
    makeBar(QString());
    QVERIFY(!m_bar->isListening());
    QCOMPARE(m_feed->readsStarted(), 0);
    delete m_bar;

    makeBar();
    QVERIFY(m_bar->isListening());
    readAt(1);
    QVERIFY(m_bar->isCardShown());
    // Off screen (another workspace): the bar leaves the feed and the repository's timer stops.
    m_terminal->hide();
    QVERIFY(!m_bar->isListening());
    QVERIFY(!m_feed->isWatching(QStringLiteral("/repo")));
    // Showing the terminal again makes the bar listen once more, and the next read reaches it.
    m_terminal->show();
    QVERIFY(m_bar->isListening());
    readAt(2);
    QVERIFY(m_bar->isCardShown());
}

CORVANE_TEST_MAIN(PaneActivityBarTest)
#include "PaneActivityBarTest.moc"
