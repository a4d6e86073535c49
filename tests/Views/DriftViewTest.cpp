/*
 * Tests DriftView's static helpers (score bands and fix prompts) through data tables. It also
 * tests how the view's summary and state messages depend on the DriftReport, running flag and
 * repository it is built with, and that its fix buttons hand drafts to AppState. The last test
 * runs real checks through CustomizeView on a thread pool held to one worker, to show that a check
 * for a repository that is no longer current does not replace the current report.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include "ViewModels/AppState.h"
#include "Views/Toolkit/CustomizeView.h"
#include "Views/DriftView.h"
#include "support/ClippedLabels.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
// Builds an issue with a fresh id, CLAUDE.md as the default file and the fixed message "message";
// only the severity, code and line vary between cases.
DriftIssue issue(DriftSeverity severity, DriftCode code, std::optional<int> line = std::nullopt,
                 const QString &file = "CLAUDE.md")
{
    return DriftIssue{QUuid::createUuid(), file, line, severity, code, "message"};
}

QString labelText(const QWidget &root, const char *name)
{
    const auto *label = root.findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

// Creates the parent folders and truncates the file, so rewriting a path replaces its contents.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
} // namespace

class DriftViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scoreBands_data();
    void scoreBands();
    void summary_data();
    void summary();
    void contentChoice();
    void fixPrompts_data();
    void fixPrompts();
    void fixHandsTheDraftToTheAgentSection();
    void hostDropsTheOldRepositorysCheck();

private:
    // One directory for the whole test object, shared by every test in the class.
    QTemporaryDir m_dir;
};

void DriftViewTest::scoreBands_data()
{
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("color");
    // The bands: exactly 100 is "Perfect", 90–99 is "Healthy" (both green), 70–89 is orange and
    // 0–69 is red.
    const QColor green(52, 199, 89), orange(255, 149, 0), red(255, 59, 48);
    QTest::newRow("100") << 100 << "Perfect" << green;
    QTest::newRow("99") << 99 << "Healthy" << green;
    QTest::newRow("90") << 90 << "Healthy" << green;
    QTest::newRow("89") << 89 << "Needs attention" << orange;
    QTest::newRow("70") << 70 << "Needs attention" << orange;
    QTest::newRow("69") << 69 << "Out of sync" << red;
    QTest::newRow("0") << 0 << "Out of sync" << red;
}

void DriftViewTest::scoreBands()
{
    QFETCH(int, score);
    QFETCH(QString, label);
    QFETCH(QColor, color);
    QCOMPARE(DriftView::scoreLabel(score), label);
    QCOMPARE(DriftView::scoreColor(score), color);
}

void DriftViewTest::summary_data()
{
    QTest::addColumn<QList<DriftIssue>>("issues");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("fileCount");
    QTest::addColumn<QString>("errors");   // "<none>": no chip
    QTest::addColumn<QString>("warnings");
    QTest::addColumn<QString>("noIssues");
    QTest::addColumn<int>("rows");

    const QList<DriftIssue> mixed{issue(DriftSeverity::error, DriftCode::missingPath, 3),
                                  issue(DriftSeverity::warning, DriftCode::staleFile),
                                  issue(DriftSeverity::warning, DriftCode::lineLimitExceeded)};
    // One row appears per issue, and the chip texts switch between singular and plural, as in "1
    // error" and "2 warnings".
    QTest::newRow("one error, two warnings") << mixed << QStringList{"CLAUDE.md"} << false << "1 file checked"
                                             << "1 error" << "2 warnings" << "<none>" << 3;
    QTest::newRow("warnings only") << mixed.mid(1) << QStringList{"a", "b"} << false << "2 files checked" << "<none>"
                                   << "2 warnings" << "<none>" << 2;
    // An info issue gets a row but neither chip, and "No issues found" stays hidden.
    QTest::newRow("info only") << QList<DriftIssue>{issue(DriftSeverity::info, DriftCode::staleFile)}
                               << QStringList{"a"} << false << "1 file checked" << "<none>" << "<none>" << "<none>" << 1;
    QTest::newRow("clean") << QList<DriftIssue>{} << QStringList{"a"} << false << "1 file checked" << "<none>"
                           << "<none>" << "No issues found" << 0;
    // While a check is running, an empty report does not claim that no issues were found.
    QTest::newRow("clean while checking") << QList<DriftIssue>{} << QStringList{"a"} << true << "1 file checked"
                                          << "<none>" << "<none>" << "<none>" << 0;
    // Before any file has been checked, the count reads "0 files checked".
    QTest::newRow("first check running") << QList<DriftIssue>{} << QStringList{} << true << "0 files checked"
                                         << "<none>" << "<none>" << "<none>" << 0;
}

void DriftViewTest::summary()
{
    QFETCH(QList<DriftIssue>, issues);
    QFETCH(QStringList, files);
    QFETCH(bool, running);
    QFETCH(QString, fileCount);
    QFETCH(QString, errors);
    QFETCH(QString, warnings);
    QFETCH(QString, noIssues);
    QFETCH(int, rows);
    AppState appState;
    appState.setCurrentRepoPath(m_dir.path());
    DriftReport report;
    report.issues = issues;
    report.checkedFiles = files;
    DriftView view(appState, report, running, {});
    QCOMPARE(labelText(view, "driftFileCount"), fileCount);
    QCOMPARE(labelText(view, "driftErrorChip"), errors);
    QCOMPARE(labelText(view, "driftWarningChip"), warnings);
    QCOMPARE(labelText(view, "driftNoIssues"), noIssues);
    QCOMPARE(view.findChildren<QWidget *>("driftIssueRow").size(), rows);
    // The re-check button is disabled while a check is running.
    QCOMPARE(view.findChild<QToolButton *>("driftRecheckButton")->isEnabled(), !running);
}

void DriftViewTest::contentChoice()
{
    AppState appState;
    DriftReport withIssues;
    withIssues.issues = {issue(DriftSeverity::error, DriftCode::missingPath)};
    withIssues.checkedFiles = {"CLAUDE.md"};
    // Without a repository the view ignores the report's issues and shows "No project open".
    DriftView noRepo(appState, withIssues, false, {});
    QCOMPARE(labelText(noRepo, "driftStateTitle"), QString("No project open"));
    QVERIFY(!noRepo.findChild<QWidget *>("driftIssueRow"));

    appState.setCurrentRepoPath(m_dir.path());
    // An empty report with a repository open shows "Nothing to check".
    DriftView nothing(appState, DriftReport::empty(), false, {});
    QCOMPARE(labelText(nothing, "driftStateTitle"), QString("Nothing to check"));
    nothing.resize(700, 500);
    nothing.show();
    QTRY_VERIFY2(test::clippedLabels(&nothing).isEmpty(), qPrintable(test::clippedLabels(&nothing).join(", ")));
    DriftView firstRun(appState, DriftReport::empty(), true, {});
    // A first run with an empty report still shows the "Perfect" score label.
    QCOMPARE(labelText(firstRun, "driftScoreLabel"), QString("Perfect"));
}

void DriftViewTest::fixPrompts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("line"); // 0: none
    QTest::addColumn<QString>("prompt");
    QTest::newRow("missing path with a line")
        << int(DriftCode::missingPath) << 12
        << "In `CLAUDE.md` line 12 there's a reference to a path that doesn't exist. Open the file, find the broken "
           "reference on line 12, and either remove it or fix the path.";
    QTest::newRow("missing path without a line")
        << int(DriftCode::missingPath) << 0
        << "In `CLAUDE.md` there's a reference to a path that doesn't exist. Open the file, find the broken "
           "reference, and either remove it or fix the path.";
    // The stale-file prompt ignores the line number it was given.
    QTest::newRow("stale, line ignored")
        << int(DriftCode::staleFile) << 4
        << "`CLAUDE.md` is stale and out of sync with the codebase. Review the current project structure and update "
           "the file to accurately reflect what actually exists.";
    QTest::newRow("too long")
        << int(DriftCode::lineLimitExceeded) << 0
        << "`CLAUDE.md` is too long. Condense it to under 80 lines while keeping the most important context for Claude.";
}

void DriftViewTest::fixPrompts()
{
    QFETCH(int, code);
    QFETCH(int, line);
    QFETCH(QString, prompt);
    // The data column uses 0 for "no line", mapped here to std::nullopt.
    QCOMPARE(DriftView::fixPrompt(issue(DriftSeverity::error, DriftCode(code), line ? std::optional(line) : std::nullopt)),
             prompt);
}

void DriftViewTest::fixHandsTheDraftToTheAgentSection()
{
    AppState appState;
    appState.setCurrentRepoPath(m_dir.path());
    // Starts in the customize section, so that the switch to chat is observable.
    appState.setSelectedSection(SidebarSection::customize);
    DriftReport report;
    report.issues = {issue(DriftSeverity::error, DriftCode::missingPath, 12),
                     issue(DriftSeverity::warning, DriftCode::staleFile)};
    report.checkedFiles = {"CLAUDE.md"};
    DriftView view(appState, report, false, {});
    const auto buttons = view.findChildren<QPushButton *>("driftFixButton");
    QCOMPARE(buttons.size(), 2);
    buttons.at(0)->click();
    QCOMPARE(appState.selectedSection(), SidebarSection::chat);
    QCOMPARE(appState.chatInputDraft(), DriftView::fixPrompt(report.issues.at(0)));
    QVERIFY(appState.pendingChatSend());
    // The second fix replaces the draft, and the pending send flag stays set.
    buttons.at(1)->click();
    QCOMPARE(appState.chatInputDraft(), DriftView::fixPrompt(report.issues.at(1)));
    QVERIFY(appState.pendingChatSend());
}

// The previous repository's check may finish last: its report must not replace the
// current one's.
void DriftViewTest::hostDropsTheOldRepositorysCheck()
{
    const QString stale = m_dir.path() + "/stale-repo";
    const QString current = m_dir.path() + "/current-repo";
    writeFile(stale + "/CLAUDE.md", "`gone/one.ts` `gone/two.ts`\n");
    writeFile(current + "/CLAUDE.md", "all fine\n");
    AppState appState;
    appState.setCurrentRepoPath(stale);
    CustomizeView host(appState);
    QSignalSpy finished(&host, &CustomizeView::driftCheckFinished);
    // One worker, held busy: both checks wait in order, so the old one finishes first.
    QThreadPool *pool = QThreadPool::globalInstance();
    // The pool is global, so its thread count is saved here and restored after the checks finish.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore hold;
    // This task blocks the only worker until release(), so both checks queue behind it in the
    // order they were started.
    pool->start([&hold] { hold.acquire(); });
    host.runDriftCheck();
    appState.setCurrentRepoPath(current); // starts the current repository's check
    QVERIFY(host.isDriftRunning());
    hold.release();
    // The first finished signal arrives; waitForDone then lets both tasks end, and processEvents
    // delivers any queued results before the signal is counted.
    QVERIFY(finished.wait());
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!host.isDriftRunning());
    // The stale repository's file names two absent paths, so an empty issue list and a single
    // finished signal show that only the current repository's report was kept.
    QVERIFY(host.driftReport().issues.isEmpty());
    QCOMPARE(host.driftReport().checkedFiles, QStringList{"CLAUDE.md"});
    QCOMPARE(labelText(*host.driftView(), "driftNoIssues"), QString("No issues found"));

    // The re-check button runs it again.
    host.driftView()->findChild<QToolButton *>("driftRecheckButton")->click();
    QVERIFY(host.isDriftRunning());
    QVERIFY(finished.wait());
}

CORVANE_TEST_MAIN(DriftViewTest)
#include "DriftViewTest.moc"
