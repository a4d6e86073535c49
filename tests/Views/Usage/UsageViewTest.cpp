/*
 * Checks the usage screen and its formatting helpers against transcript files written as JSON
 * lines into a temporary projects folder, which the view reads through
 * setProjectsDirectoryForTesting. Command-line tools are looked up only in the folders a
 * ToolFolders object names: an empty folder means no tool, and a shell script written there is
 * found as the tool. The formatting cases are table-driven. The view cases show a UsageView, wait
 * for its load signals, and read labels, stat cards and chart widgets by object name. init clears
 * the usage archive and the saved agent choice, and cleanup restores the hooks and waits for the
 * rebuild queue.
 */
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "Views/Usage/UsageCharts.h"
#include "Views/Usage/UsageFormat.h"
#include "Views/Usage/UsageView.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Builds one line per block of a single response, and all lines share the message id and
// requestId. The first tools.size() blocks carry a tool_use with the given id in place of text.
// Every block reports 1000 input, 500 cache read and 7 cache creation tokens, and output grows by
// 10 per block, so three blocks report 10, 20 and 30.
QByteArray response(const QString &timestamp, const QString &id, int blocks, const QStringList &tools = {},
                    const QString &session = QStringLiteral("s1"))
{
    QByteArray out;
    for (int i = 0; i < blocks; ++i) {
        QJsonArray content{QJsonObject{{"type", "text"}, {"text", "part"}}};
        if (i < tools.size())
            content = {QJsonObject{{"type", "tool_use"}, {"id", tools[i]}}};
        const QJsonObject message{{"id", id},
                                  {"model", "claude-opus-4-5-20251101"},
                                  {"content", content},
                                  {"usage", QJsonObject{{"input_tokens", 1000}, {"output_tokens", 10 * (i + 1)},
                                                        {"cache_read_input_tokens", 500},
                                                        {"cache_creation_input_tokens", 7}}}};
        out += QJsonDocument(QJsonObject{{"type", "assistant"}, {"timestamp", timestamp}, {"sessionId", session},
                                         {"requestId", QString("req_" + id)}, {"message", message}})
                   .toJson(QJsonDocument::Compact)
               + '\n';
    }
    return out;
}

// Creates the parent folders first. A failed open fails the test through QVERIFY, which returns
// only from this helper.
void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QString labelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

// Cards are found by the object name "statCard." plus their title; the two fallback texts tell a
// missing card from a missing label.
QString statText(QWidget *root, const QString &card, const QString &part)
{
    auto *frame = root->findChild<QWidget *>(QStringLiteral("statCard.") + card);
    return frame ? labelText(frame, part) : QStringLiteral("<no card>");
}

} // namespace

class UsageViewTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void formatTokens_data();
    void formatTokens();
    void barColor_data();
    void barColor();
    void shortDate_data();
    void shortDate();
    void emptyStatesAndTheSwitch();
    void cardsChartsAndTooltips();
    void costText_data();
    void costText();
    void overlappingLoads();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void UsageViewTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(m_dir->filePath("projects"));
    UsageView::setProjectsDirectoryForTesting(m_dir->filePath("projects"));
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                  + "/Corvane Lite/claude-usage-archive.json");
    // A saved agent choice would otherwise select a non-default agent when the view starts.
    UserDefaults::standard().remove(AppState::selectedUsageAgentKey);
}

void UsageViewTest::cleanup()
{
    UsageView::setProjectsDirectoryForTesting(std::nullopt);
    UsageView::setCostTimeoutForTesting(0);
    UsageView::rebuildQueue()->waitForDone();
}

void UsageViewTest::formatTokens_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    // Below 1000 the count is printed whole; from 1000 it takes K, M or B with one decimal. 999999
    // stays in K and rounds to "1000.0K", and negative counts are printed whole.
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1.0K";
    QTest::newRow("1500") << qint64(1500) << "1.5K";
    QTest::newRow("999999") << qint64(999999) << "1000.0K";
    QTest::newRow("1000000") << qint64(1000000) << "1.0M";
    QTest::newRow("1234567890") << qint64(1234567890) << "1.2B";
    QTest::newRow("negative") << qint64(-5000) << "-5000";
}

void UsageViewTest::formatTokens()
{
    QFETCH(qint64, count);
    QTEST(UsageFormat::formatTokens(count), "text");
}

void UsageViewTest::barColor_data()
{
    const QColor accent(10, 20, 200);
    QColor faded = accent;
    faded.setAlphaF(0.6f);
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<QColor>("color");
    // 9 of 10 is orange, 8 of 10 uses the accent as it is, and 5 of 10 uses the accent at 0.6
    // alpha. With a zero max, a positive count is orange and zero is faded.
    QTest::newRow("9 of 10") << qint64(9) << qint64(10) << UsageFormat::kOrange;
    QTest::newRow("8 of 10") << qint64(8) << qint64(10) << accent;
    QTest::newRow("5 of 10") << qint64(5) << qint64(10) << faded;
    QTest::newRow("1 of 0") << qint64(1) << qint64(0) << UsageFormat::kOrange;
    QTest::newRow("0 of 0") << qint64(0) << qint64(0) << faded;
}

void UsageViewTest::barColor()
{
    QFETCH(qint64, count);
    QFETCH(qint64, max);
    QTEST(UsageFormat::barColor(count, max, QColor(10, 20, 200)), "color");
}

void UsageViewTest::shortDate_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("label");
    // A year-month-day string becomes day/month without leading zeros. Text that is not a date, or
    // that names a day which does not exist, is returned unchanged.
    QTest::newRow("7 March") << "2025-03-07" << "7/3";
    QTest::newRow("not a date") << "yesterday" << "yesterday";
    QTest::newRow("invalid day") << "2025-02-30" << "2025-02-30";
}

void UsageViewTest::shortDate()
{
    QFETCH(QString, day);
    QTEST(UsageFormat::shortDate(day), "label");
}

void UsageViewTest::emptyStatesAndTheSwitch()
{
    // The tool folder is empty, so no agent tool is found.
    ToolFolders folders({m_dir->filePath("nobin")});
    AppState appState;
    UsageView view(appState);
    QSignalSpy loaded(&view, &UsageView::statsLoaded);
    QSignalSpy limits(&view, &UsageView::rateLimitsLoaded);
    view.resize(1200, 900);
    view.show();
    // Loading starts when the view is shown, and the loader stays until statsLoaded and
    // rateLimitsLoaded have each fired once.
    QVERIFY(view.isLoading());
    QVERIFY(view.findChild<QWidget *>("usageLoader"));
    QTRY_COMPARE(loaded.count(), 1);
    QTRY_COMPARE(limits.count(), 1);
    QCOMPARE(labelText(&view, "emptyTitle"), "No Claude usage data found");
    QCOMPARE(labelText(&view, "emptySubtitle"), "Use Claude Code to start generating stats");

    // The second agent, its tool missing.
    QSignalSpy codexLoaded(&view, &UsageView::codexStatsLoaded);
    auto *codex = view.findChild<QAbstractButton *>("usageProvider.Codex");
    QVERIFY(codex);
    QCOMPARE(codex->accessibleName(), "Codex");
    QTest::mouseClick(codex, Qt::LeftButton);
    QTRY_COMPARE(appState.selectedUsageAgent(), AgentType::codex);
    // The choice is stored in the user defaults under the agent's name.
    QCOMPARE(UserDefaults::standard().string(AppState::selectedUsageAgentKey), std::optional<QString>("Codex"));
    QTRY_COMPARE(codexLoaded.count(), 1);
    QCOMPARE(labelText(&view, "emptyTitle"), "Codex not installed");

    // Choosing it again starts nothing.
    // A load would start within the click itself.
    QTest::mouseClick(view.findChild<QAbstractButton *>("usageProvider.Codex"), Qt::LeftButton);
    QVERIFY(!view.isLoading());
    QCOMPARE(codexLoaded.count(), 1);

    // Installed, without a database.
    writeScript(m_dir->filePath("nobin/codex"), "#!/bin/sh\necho 'Logged in using ChatGPT' >&2\n");
    ToolFolders installed({m_dir->filePath("nobin")});
    QTest::mouseClick(view.findChild<QAbstractButton *>("usageProvider.Claude"), Qt::LeftButton);
    QTRY_COMPARE(appState.selectedUsageAgent(), AgentType::claude);
    QTRY_VERIFY(!view.isLoading());
    // Switching through AppState rather than the button also starts a load, so the second agent's
    // load signal fires a second time.
    appState.setSelectedUsageAgent(AgentType::codex);
    QTRY_COMPARE(codexLoaded.count(), 2);
    QCOMPARE(labelText(&view, "emptyTitle"), "No Codex usage data found");
}

void UsageViewTest::cardsChartsAndTooltips()
{
    ToolFolders folders({m_dir->filePath("nobin")});
    // Wednesday 12 March 2025; last week's Wednesday is the 5th.
    const QDateTime now(QDate(2025, 3, 12), QTime(15, 0));
    const auto at = [](int day, int hour) {
        return QDateTime(QDate(2025, 3, day), QTime(hour, 5)).toUTC().toString(Qt::ISODateWithMs);
    };
    // Responses m1 to m3 fall on the day before the clock's day, m4 on the clock's day and m5 a
    // week earlier. Only m4 is in session s2, and it carries the two tool uses. two.jsonl repeats
    // m1 and m5.
    write(m_dir->filePath("projects/-w/one.jsonl"),
          response(at(11, 9), "m1", 3) + response(at(11, 9), "m2", 2) + response(at(11, 14), "m3", 1)
              + response(at(12, 14), "m4", 3, {"t1", "t2"}, "s2") + response(at(5, 9), "m5", 2));
    // A resumed session's copy of two responses counts nothing more.
    write(m_dir->filePath("projects/-w/two.jsonl"), response(at(11, 9), "m1", 3) + response(at(5, 9), "m5", 2));

    AppState appState;
    UsageView view(appState);
    view.setClockForTesting([now] { return now; });
    QSignalSpy loaded(&view, &UsageView::statsLoaded);
    view.resize(1400, 1000);
    view.show();
    QTRY_COMPARE(loaded.count(), 1);
    QVERIFY(view.stats());
    // Five messages means one per distinct message id across both files, however many blocks each
    // has. This week's four against last week's one gives (4 - 1) / 1 = +300%.
    QCOMPARE(statText(&view, "MESSAGES", "statValue"), "5");
    QCOMPARE(statText(&view, "MESSAGES", "statSubtitle"), "+300% from last week");
    // Both tool uses are in m4, which falls today, and s2 is the only session active today.
    QCOMPARE(statText(&view, "TOOL CALLS", "statValue"), "2");
    QCOMPARE(statText(&view, "TOOL CALLS", "statSubtitle"), "2 today");
    QCOMPARE(statText(&view, "SESSIONS", "statValue"), "2");
    QCOMPARE(statText(&view, "SESSIONS", "statSubtitle"), "1 active today");
    // Per response 1000 input, the largest block's output, 500 cache read.
    QCOMPARE(statText(&view, "TOTAL TOKENS", "statValue"), "7.6K");

    auto *bars = view.findChild<DailyBarChart *>("dailyBars");
    QVERIFY(bars);
    // There is one bar per day with data, three in all. Day 1 has three messages against one each
    // for the others, and its bar is 140 high.
    QCOMPARE(bars->days().size(), 3);
    QCOMPARE(bars->days()[1].label, "11/3");
    QCOMPARE(bars->days()[1].toolTip, "2025-03-11: 3 messages, 0 tool calls, 1 sessions");
    QCOMPARE(bars->barHeight(1), 140.0);
    // Round trip: the centre of a column's rect maps back to that column.
    QCOMPARE(bars->columnAt(bars->columnRect(2).center()), 2);

    auto *heatmap = view.findChild<HourHeatmap *>("heatmapCells");
    QVERIFY(heatmap);
    // Three responses (m1, m2, m5) fall in hour 9, the busiest hour, which gets 0.8 opacity; an
    // hour with none gets 0.05.
    QCOMPARE(heatmap->toolTipFor(9), QString::fromUtf8("9:00 \u2014 3 sessions"));
    QCOMPARE(heatmap->fillOpacity(9), 0.8);
    QCOMPARE(heatmap->fillOpacity(3), 0.05);
    QCOMPARE(heatmap->hourAt(heatmap->cellRect(14).center()), 14);

    auto *shares = view.findChild<ShareBars *>("modelShares");
    QVERIFY(shares);
    // All responses use one model id, so a single row holds the whole share.
    QCOMPARE(shares->rows().size(), 1);
    QCOMPARE(shares->rows()[0].name, "Opus 4.5");
    QCOMPARE(shares->rows()[0].shareText, "100.0%");
}

void UsageViewTest::costText_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<bool>("hint");
    // Each script runs only when called with exactly "-p /cost --output-format json" and exits 9
    // otherwise. A JSON result field is shown verbatim, spaces and newline included. Plain output
    // is joined with stderr and trimmed at both ends. No output, or a run past the timeout, leaves
    // the text empty and shows the terminal hint.
    QTest::newRow("JSON result kept as it is") << QByteArray(R"(printf '%s\n' '{"type":"result","result":"  Total cost: $0.12\n"}')")
                                               << "  Total cost: $0.12\n" << false;
    QTest::newRow("plain text trimmed, stderr included") << QByteArray("echo; echo ' Total: $3 '; echo oops >&2")
                                                         << "Total: $3 \noops" << false;
    QTest::newRow("empty") << QByteArray("exit 1") << "" << true;
    QTest::newRow("hanging keeps the old text") << QByteArray("exec sleep 30") << "" << true;
}

void UsageViewTest::costText()
{
    QFETCH(QByteArray, script);
    writeScript(m_dir->filePath("bin/claude"),
                "#!/bin/sh\n[ \"$*\" = '-p /cost --output-format json' ] || exit 9\n" + script + "\n");
    ToolFolders folders({m_dir->filePath("bin")});
    // 1.5 seconds cuts the hanging script short, well within the 10-second wait below.
    UsageView::setCostTimeoutForTesting(1500);
    // The limits card stands below the statistics.
    write(m_dir->filePath("projects/-w/one.jsonl"), response("2025-03-11T09:00:00Z", "m1", 2));
    AppState appState;
    UsageView view(appState);
    QSignalSpy limits(&view, &UsageView::rateLimitsLoaded);
    view.show();
    QVERIFY(view.isLoadingLimits());
    QTRY_COMPARE_WITH_TIMEOUT(limits.count(), 1, 10000);
    QTRY_VERIFY(!view.isLoading());
    QVERIFY(!view.isLoadingLimits());
    QFETCH(QString, cost);
    QCOMPARE(view.costInfo(), cost.replace("\\n", "\n"));
    QFETCH(bool, hint);
    auto *open = view.findChild<QAbstractButton *>("openTerminal");
    // The open-terminal button exists only for the hint rows, and clicking it posts toggleTerminal
    // once. In the other rows the costInfo label shows the same text as costInfo().
    QCOMPARE(open != nullptr, hint);
    if (open) {
        QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(posted.count(), 1);
        QCOMPARE(posted.first().first().toString(), AppNotifications::toggleTerminal);
    } else {
        QCOMPARE(labelText(&view, "costInfo"), view.costInfo());
    }
}

void UsageViewTest::overlappingLoads()
{
    ToolFolders folders({m_dir->filePath("nobin")});
    write(m_dir->filePath("projects/-w/one.jsonl"), response("2025-03-11T09:00:00Z", "m1", 2));
    AppState appState;
    UsageView view(appState);
    QSignalSpy loaded(&view, &UsageView::statsLoaded);
    view.show();
    // Showing the view starts one load, and these two calls come while it runs. Each load ends in
    // its own statsLoaded, three in all.
    view.loadStats();
    view.loadStats();
    QVERIFY(view.isLoading());
    QTRY_COMPARE(loaded.count(), 3);
    QVERIFY(!view.isLoading());
    QVERIFY(view.stats());
    // The two blocks of one response count as a single message.
    QCOMPARE(view.stats()->totalMessages, 1);
    QVERIFY(view.findChild<QWidget *>("claudeUsageContent"));
}

CORVANE_TEST_MAIN(UsageViewTest)
#include "UsageViewTest.moc"
