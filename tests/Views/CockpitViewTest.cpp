/*
 * Tests the cockpit panel, which lists agents by repository from agent record files in each
 * repository's coordination directory and from requests pending in the permission broker. The
 * helpers write records whose updatedAt lies a chosen number of seconds in the past. Most tests
 * build an AppState, show a CockpitView on it, wait for its reloaded signal and then read the
 * grouped agents or find card widgets by object name. Other tests cover dropping a reload that
 * finished after a newer one, the text a card shows, and the Allow and Deny buttons answering the
 * hook socket.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include "Services/CoordinationServerService.h"
#include "Services/PermissionHookService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Views/CockpitAgentCard.h"
#include "Views/CockpitView.h"
#include "support/HookSocket.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::HookSocket;
using Request = PermissionHookService::PermissionRequest;

namespace {
// Gives an ISO UTC timestamp that many seconds before now; for example ago(290) and ago(310) put
// two records on either side of the freshness cutoff that whoGetsACard relies on.
QString ago(qint64 seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODate);
}

// Creates the parent folders first and truncates any earlier file. QJsonDocument takes either an
// array or an object, so the value is converted to whichever it holds. A failed open ends the
// helper through QVERIFY and fails the test.
void writeJson(const QString &path, const QJsonValue &value)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(value.isArray() ? QJsonDocument(value.toArray()).toJson() : QJsonDocument(value.toObject()).toJson());
}

// Writes agents/<id>.json under the repository's coordination directory, always with activity
// "working", so only the age decides whether a record counts as fresh.
void writeRecord(const QString &repo, const QString &id, const QString &label, qint64 secondsAgo)
{
    writeJson(CoordinationServerService::coordinationDirectory(repo) + "/agents/" + id + ".json",
              QJsonObject{{"agentId", id}, {"label", label}, {"activity", "working"}, {"updatedAt", ago(secondsAgo)}});
}

// findChildren searches recursively, so this counts every card in the view, however deeply it is
// nested.
QList<CockpitAgentCard *> liveCards(const QWidget &root)
{
    return root.findChildren<CockpitAgentCard *>();
}
} // namespace

class CockpitViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void emptyShowsThePlaceholder();
    void whoGetsACard();
    void staleReloadIsDropped();
    void cardContents();
    void chipTexts_data();
    void chipTexts();
    void permissionButtonsAnswer_data();
    void permissionButtonsAnswer();

private:
    // One temporary directory serves the whole test object, and each test uses its own repository
    // names beneath it, so records from one test do not show up in another.
    QTemporaryDir m_dir;
    QString repo(const QString &name)
    {
        const QString path = m_dir.path() + '/' + name;
        QDir().mkpath(path);
        return path;
    }
};

// Each test starts without the panes an earlier one saved.
void CockpitViewTest::init()
{
    // Lets any task still running in the global pool from the previous test finish before its
    // saved state is removed.
    QThreadPool::globalInstance()->waitForDone();
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  "/Corvane Lite/workspaces.json");
}

void CockpitViewTest::emptyShowsThePlaceholder()
{
    AppState appState;
    CockpitView view(appState);
    view.resize(900, 600);
    QSignalSpy reloaded(&view, &CockpitView::reloaded);
    view.show();
    // The reload may have been emitted during show(), so the count is checked before waiting for a
    // new emission.
    QVERIFY(reloaded.count() || reloaded.wait());
    QCOMPARE(view.findChild<QLabel *>("cockpitActiveCount")->text(), QString("0 active"));
    QVERIFY(view.findChild<QWidget *>("cockpitPlaceholder")->isVisible());
    QCOMPARE(view.findChild<QLabel *>("cockpitPlaceholderText")->text(), QString("No active agents yet"));
    // Sampling made the workspaces model.
    QVERIFY(appState.claudeTerminalSplitVM());
}

void CockpitViewTest::whoGetsACard()
{
    AppState appState;
    const QString current = repo("current");
    const QString other = repo("other");
    ClaudeTerminalSplitViewModel *model = appState.getClaudeTerminalSplitVM();
    // Opening a pane on the other repository keeps its agent listed however old its record is; the
    // loop then finds that pane's id.
    model->addPane(other);
    QUuid paneId;
    for (const auto &pane : model->workspaces().first().panes)
        if (pane.repoPath == other)
            paneId = pane.id;
    QVERIFY(!paneId.isNull());
    appState.setCurrentRepoPath(current);

    // With ages of 200, 290 and 310 seconds, only the first two are expected as cards, so the
    // cutoff lies between 290 and 310 seconds.
    writeRecord(current, "fresh", "Fresh", 200);
    writeRecord(current, "edge", "Edge", 290);
    writeRecord(current, "stale", "Stale", 310);
    // This record is 4000 seconds old, yet it gets a card because a request for its id is pending.
    writeRecord(current, "old-with-request", "Recorded label", 4000);
    // An old record whose pane is open (the file holds it in lower case) keeps its card;
    // the same id in the current repository is listed once, under the panes' repository.
    const QString paneAgent = ClaudeTerminalSplitViewModel::agentIdText(paneId).toLower();
    writeRecord(other, paneAgent, "Pane agent", 90000);
    writeRecord(current, paneAgent, "Duplicate", 10);

    HookSocket a, b, c;
    PermissionHookService *broker = appState.terminalPermissionBroker();
    // Request agent ids differ from the records on purpose: "zz-no-record" has no record at all,
    // and "FRESH" matches the "fresh" record only when case is ignored, so it adds no card of its
    // own.
    broker->enqueue(Request{"1", "zz-no-record", "Bash", {{"command", "ls"}}, "", a.theirs});
    broker->enqueue(Request{"2", "old-with-request", "Bash", {{"command", "ls"}}, "", b.theirs});
    broker->enqueue(Request{"3", "FRESH", "Bash", {{"command", "ls"}}, "", c.theirs});

    CockpitView view(appState);
    view.resize(1200, 900);
    QSignalSpy reloaded(&view, &CockpitView::reloaded);
    view.show();
    // The sockets stay open until the end of the test, so all three requests are still pending
    // when the first reload completes.
    QTRY_VERIFY_WITH_TIMEOUT(!reloaded.isEmpty(), 30000);

    QStringList groups;
    for (const auto &group : view.groupedAgents()) {
        QStringList labels;
        for (const CockpitAgent &agent : group.agents)
            labels << agent.label;
        groups << group.name + ": " + labels.join(", ");
    }
    // Other comes first because of its open pane, and the Duplicate record is not listed. Agents
    // listed through a request show "Agent " and the first six characters of their id instead of
    // the recorded label: "old-with-request" becomes "Agent old-wi" and "zz-no-record" becomes
    // "Agent zz-no-".
    QCOMPARE(groups, (QStringList{"other: Pane agent",
                                  "current: Fresh, Edge, Agent old-wi, Agent zz-no-"}));
    // Five agents: the pane agent, Fresh, Edge and the two request agents. Stale is left out, and
    // FRESH merges into Fresh.
    QCOMPARE(view.findChild<QLabel *>("cockpitActiveCount")->text(), QString("5 active"));
    QCOMPARE(liveCards(view).size(), 5);

    // The current repository changes: reloaded at once, not at the next tick.
    appState.setCurrentRepoPath(repo("third"));
    QVERIFY(reloaded.wait());
    QStringList names;
    for (const auto &group : view.groupedAgents())
        names << group.name;
    // "third" has no records, but it still gets a group for the requests that are still pending,
    // and "other" stays because its pane is open.
    QCOMPARE(names, (QStringList{"other", "third"}));
}

void CockpitViewTest::staleReloadIsDropped()
{
    AppState appState;
    const QString first = repo("first");
    const QString second = repo("second");
    writeRecord(first, "from-first", "First", 5);
    writeRecord(second, "from-second", "Second", 5);
    appState.setCurrentRepoPath(first);
    CockpitView view(appState);
    // A one-hour interval keeps the timer from starting a third read during the test.
    view.setRefreshInterval(std::chrono::hours(1));
    QSignalSpy reloaded(&view, &CockpitView::reloaded);
    // One worker, held busy: both reads wait in order, so the older one finishes first.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore hold;
    // This task takes the only worker until the release below, so both reads queue behind it.
    pool->start([&hold] { hold.acquire(); });
    view.reload();
    appState.setCurrentRepoPath(second); // not shown: no reload of its own
    // This second read is for the second repository. The first read, for the first repository,
    // finishes earlier but is older, so its result must be ignored.
    view.reload();
    hold.release();
    QVERIFY(reloaded.wait());
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    // Delivers any result the dropped read may still have queued, so the count checks every
    // finished read.
    QCoreApplication::processEvents();
    QCOMPARE(reloaded.count(), 1);
    QCOMPARE(view.agents().size(), 1);
    QCOMPARE(view.agents().first().id, QString("from-second"));
}

void CockpitViewTest::cardContents()
{
    CockpitAgent agent;
    agent.id = "abc";
    agent.label = "Worker";
    agent.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-30);
    for (int i = 0; i < 6; ++i)
        agent.claims << CockpitClaim{QString("src/dir/file%1.cpp").arg(i), {}, {}};
    for (int i = 0; i < 8; ++i)
        agent.recentTools << CockpitToolActivity{QString("Tool%1").arg(i), "summary", {}, false};
    agent.runningTools << CockpitToolActivity{"Running", "x", QDateTime::currentDateTimeUtc(), true};
    agent.lastHandoff = "# Worker done";
    const AppTheme theme;
    // The stat holds CPU 12.4 and memory 511.6, which are rounded to the "12%" and "512 MB"
    // checked below.
    CockpitAgentCard card(agent, ProcessStatsService::Stat{12.4, 511.6}, {}, nullptr, theme);
    card.resize(360, CockpitAgentCard::kHeight);
    QCOMPARE(card.findChild<QLabel *>("cockpitClaimsLabel")->text(), QString("Holding 6 files"));
    QStringList claimLines;
    for (const auto *line : card.findChildren<QLabel *>("cockpitClaimLine"))
        claimLines << line->text();
    QCOMPARE(claimLines, (QStringList{"• file0.cpp", "• file1.cpp", "• file2.cpp", "• file3.cpp"}));
    QStringList tools;
    for (const auto *name : card.findChildren<QLabel *>("cockpitToolName"))
        tools << name->text();
    QCOMPARE(tools, (QStringList{"Tool0", "Tool1", "Tool2", "Tool3", "Tool4"}));
    QCOMPARE(card.findChild<QLabel *>("cockpitCpuChipText")->text(), QString("12%"));
    QCOMPARE(card.findChild<QLabel *>("cockpitMemoryChipText")->text(), QString("512 MB"));
    QVERIFY(card.findChild<QLabel *>("cockpitAgentAge"));
    QCOMPARE(card.height(), CockpitAgentCard::kHeight);

    CockpitAgent one;
    one.id = "cardonly";
    one.label = "Agent cardon";
    one.claims << CockpitClaim{"a/b.txt", {}, {}};
    // This card has no stats, no update time and no running tools, so it has no CPU chip and no
    // age label, and it shows the no-activity text. Its one claim gives the singular "file".
    CockpitAgentCard small(one, std::nullopt, {}, nullptr, theme);
    QCOMPARE(small.findChild<QLabel *>("cockpitClaimsLabel")->text(), QString("Holding 1 file"));
    QCOMPARE(small.findChild<QLabel *>("cockpitAgentActivity")->text(), QString("No current activity"));
    QVERIFY(!small.findChild<QWidget *>("cockpitCpuChip"));
    QVERIFY(!small.findChild<QLabel *>("cockpitAgentAge"));
    // The colour depends on the id's bytes only.
    QCOMPARE(CockpitAgentCard::agentColor("ab"), CockpitAgentCard::agentColor("ba"));
}

void CockpitViewTest::chipTexts_data()
{
    QTest::addColumn<double>("cpu");
    QTest::addColumn<double>("mem");
    QTest::addColumn<QString>("cpuText");
    QTest::addColumn<QString>("memText");
    // CPU is rounded to a whole percent (0.2 gives 0), and memory to whole megabytes (511.6 gives
    // 512).
    QTest::newRow("rounded") << 0.2 << 511.6 << "0%" << "512 MB";
    // CPU above 100 is kept, because one process can use more than one core: 187.5 rounds up to
    // 188. Memory of 0.4 rounds down to 0 MB.
    QTest::newRow("over one core") << 187.5 << 0.4 << "188%" << "0 MB";
}

void CockpitViewTest::chipTexts()
{
    QFETCH(double, cpu);
    QFETCH(double, mem);
    QFETCH(QString, cpuText);
    QFETCH(QString, memText);
    QCOMPARE(CockpitAgentCard::cpuText(cpu), cpuText);
    QCOMPARE(CockpitAgentCard::memoryText(mem), memText);
}

void CockpitViewTest::permissionButtonsAnswer_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("Allow") << "cockpitAllowButton" << PermissionHookService::allowReply;
    QTest::newRow("Deny") << "cockpitDenyButton" << PermissionHookService::denyReply;
}

void CockpitViewTest::permissionButtonsAnswer()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, reply);
    AppState appState;
    appState.setCurrentRepoPath(repo("buttons"));
    writeRecord(appState.currentRepoPath(), "asker", "Asker", 5);
    appState.getClaudeTerminalSplitVM(); // starts the broker, as before any real request
    HookSocket socket;
    // The request's agent "ASKER" matches the "asker" record when case is ignored, so one card
    // holds both the record and the request.
    appState.terminalPermissionBroker()->enqueue(Request{"9", "ASKER", "Bash", {{"command", "rm -rf build"}}, "", socket.theirs});
    CockpitView view(appState);
    view.resize(900, 700);
    QSignalSpy reloaded(&view, &CockpitView::reloaded);
    view.show();
    QTRY_VERIFY_WITH_TIMEOUT(!reloaded.isEmpty(), 30000);
    const auto cards = liveCards(view);
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards.first()->accessibleName(), QString("Asker"));
    QCOMPARE(cards.first()->findChildren<QWidget *>("cockpitPermissionRow").size(), 1);
    // The row also offers an Always button; only Allow and Deny are clicked, one in each data row.
    QVERIFY(cards.first()->findChild<QPushButton *>("cockpitAlwaysButton"));
    cards.first()->findChild<QPushButton *>(button)->click();
    QCOMPARE(socket.answer(), reply + '\n'); // decided at once
    // The click removes the request from the broker's queue at once, while the row leaves the card
    // only after a later refresh, which is why the next check retries.
    QVERIFY(appState.terminalPermissionBroker()->pendingRequests().isEmpty());
    QTRY_COMPARE(liveCards(view).first()->findChildren<QWidget *>("cockpitPermissionRow").size(), 0);
}

CORVANE_TEST_MAIN(CockpitViewTest)
#include "CockpitViewTest.moc"
