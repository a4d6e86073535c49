/*
 * Qt Test cases for TerminalPaneHeader, the header row of a terminal pane, and for
 * BuildConsoleSheet. init creates an AppState and a ClaudeTerminalSplitViewModel stored in a
 * temporary workspaces.json, and keeps the active pane's id. makeHeader builds the header over
 * that pane with callbacks that only count calls, marks the agent as working or done in the
 * presence store, then refreshes and shows it. Tests change the model, the pane's BuildRunState or
 * the presence store, then refresh or reopen menus and find widgets by object name. cleanup
 * destroys the header before the model and app state it is built over.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QKeySequence>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Services/CoordinationServerService.h"
#include "Services/Presence/PresenceEventCodec.h"
#include "Models/AppTheme.h"
#include "ViewModels/AppState.h"
#include "ViewModels/PresenceStore.h"
#include "ViewModels/BuildRunState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "ViewModels/PresenceStore.h"
#include "Views/BuildConsoleSheet.h"
#include "Views/ActivityChip.h"
#include "Views/BuildControls.h"
#include "Views/TerminalPaneHeader.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using Model = ClaudeTerminalSplitViewModel;

class TerminalPaneHeaderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before every test, so any shell the code starts reads /bin/sh from SHELL.
    void initTestCase() { qputenv("SHELL", "/bin/sh"); }
    void init();
    void cleanup();
    void itemsFollowThePane();
    void folderSwitchAsksOnlyWhileTheAgentWorks_data();
    void folderSwitchAsksOnlyWhileTheAgentWorks();
    void agentSwitchAsksOnceThePaneHasAChat_data();
    void agentSwitchAsksOnceThePaneHasAChat();
    void customAgentRunsTheTrimmedCommand_data();
    void customAgentRunsTheTrimmedCommand();
    void paneMenuRowsAndClose();
    void clearNeedsInput_data();
    void clearNeedsInput();
    void colourTagSetsAndClears();
    void activityChipFollowsThePromptAndTheStop();
    void consoleStatusLine_data();
    void consoleStatusLine();
    void consoleFollowsTheCappedOutput();
    void buildButtonOpensTheEditorWithTheDetectedCommand();

private:
    TerminalPaneHeader *makeHeader(bool started, bool isRunning);
    QList<QAction *> rows(QMenu *menu) const;

    QTemporaryDir m_dir;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<TerminalPaneHeader> m_header;
    QUuid m_paneId;
    // The callback counters; init zeroes them because the fixture object lives across all test
    // functions.
    int m_chooseRepoCalls = 0;
    int m_newWorktreeCalls = 0;
    int m_renameCalls = 0;
};

void TerminalPaneHeaderTest::init()
{
    m_appState = std::make_unique<AppState>();
    // The model keeps its workspaces in the test's temporary directory, so real saved workspaces
    // are untouched.
    m_model = std::make_unique<Model>(std::nullopt, nullptr, m_dir.filePath("workspaces.json"));
    m_paneId = m_model->activePaneId();
    m_chooseRepoCalls = m_newWorktreeCalls = m_renameCalls = 0;
}

void TerminalPaneHeaderTest::cleanup()
{
    // The header goes first because it was built over the model and the app state.
    m_header.reset();
    m_model.reset();
    m_appState.reset();
}

TerminalPaneHeader *TerminalPaneHeaderTest::makeHeader(bool started, bool isRunning)
{
    TerminalPaneHeader::Callbacks callbacks;
    callbacks.onChooseRepo = [this] { ++m_chooseRepoCalls; };
    callbacks.onNewWorktree = [this] { ++m_newWorktreeCalls; };
    callbacks.onRename = [this] { ++m_renameCalls; };
    m_header = std::make_unique<TerminalPaneHeader>(*m_appState, *m_model, m_paneId, callbacks);
    // A copy: started is changed only in what refresh is given, never in the model's own pane.
    Model::Pane pane = *m_model->pane(m_paneId);
    pane.started = started;
    // The header asks the presence store whether the agent works, by the id in any case.
    AgentPresence presence;
    // presenceKey gives the key the store files the record under, so isAgentWorking finds it.
    // Working sets the running case; done sets the idle one.
    presence.agentId = Model::presenceKey(m_paneId);
    presence.state = isRunning ? PresenceState::working : PresenceState::done;
    m_appState->presenceStore()->setAgents({{presence.agentId, presence}});
    m_header->refresh(pane, true);
    m_header->resize(600, 30);
    m_header->show();
    return m_header.get();
}

// Only visible, non-separator actions count, so sizes and orders ignore dividers and hidden rows.
QList<QAction *> TerminalPaneHeaderTest::rows(QMenu *menu) const
{
    QList<QAction *> result;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible())
            result << action;
    }
    return result;
}

void TerminalPaneHeaderTest::itemsFollowThePane()
{
    // A pane not yet started shows "Choose folder…", hides its build controls and has one
    // folder-menu row.
    TerminalPaneHeader *header = makeHeader(false, false);
    auto *folder = header->findChild<QToolButton *>("paneFolderChip");
    QCOMPARE(folder->text(), QStringLiteral("Choose folder…"));
    QVERIFY(!header->buildControls()->isVisibleTo(header));
    // The agent's state sits right after the folder chip.
    auto *row = qobject_cast<QHBoxLayout *>(header->layout());
    QCOMPARE(row->indexOf(header->findChild<QLabel *>("panePresenceState")), row->indexOf(folder) + 1);
    // The activity chip leads the trailing items and takes no room while the agent is idle.
    QCOMPARE(row->indexOf(header->activityChip()) + 1, row->indexOf(header->buildControls()));
    QVERIFY(!header->activityChip()->isVisible());
    QMenu *menu = header->openFolderMenu();
    QCOMPARE(menu->accessibleName(), QStringLiteral("Folder"));
    QCOMPARE(rows(menu).size(), 1);
    menu->close();
    // Alone in its workspace, closing starts afresh.
    auto *close = header->findChild<QToolButton *>("paneCloseButton");
    QCOMPARE(close->toolTip(), QStringLiteral("Close and start a fresh chat"));

    // Starting in my-app and adding a second pane changes three things. The folder chip keeps the
    // repository's name though the live folder moved elsewhere, the build controls appear, and
    // close now reads "Close terminal". The folder menu also grows to two rows.
    const QString repo = m_dir.filePath("my-app");
    QVERIFY(QDir().mkpath(repo));
    m_model->start(m_paneId, repo);
    m_model->addPane();
    m_model->setLiveWorkingDir(m_dir.filePath("elsewhere"), m_paneId.toString(QUuid::WithoutBraces));
    header->refresh(*m_model->pane(m_paneId), false);
    QCOMPARE(folder->text(), QStringLiteral("my-app")); // the repository, not the live folder
    QVERIFY(header->buildControls()->isVisibleTo(header));
    QCOMPARE(close->toolTip(), QStringLiteral("Close terminal"));
    menu = header->openFolderMenu();
    QCOMPARE(rows(menu).size(), 2);
    menu->close();

    // The result mark appears once a run has ended, not before nor during it.
    auto *result = header->findChild<QToolButton *>("paneBuildResultButton");
    QVERIFY(!result->isVisibleTo(header));
    BuildRunState *state = m_model->buildState(m_paneId);
    // The fields are set by hand, so changed is emitted by hand for the header to redraw. A
    // running state keeps the mark hidden, and an ended run with exit code 2 shows it.
    state->startedOnce = true;
    state->isRunning = true;
    Q_EMIT state->changed();
    QVERIFY(!result->isVisibleTo(header));
    state->isRunning = false;
    state->exitCode = 2;
    Q_EMIT state->changed();
    QVERIFY(result->isVisibleTo(header));
    QCOMPARE(result->toolTip(), QStringLiteral("Show build output"));

    // With two panes, closing removes this one and the other stays.
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(m_model->panes().size(), 1);
    QVERIFY(!m_model->pane(m_paneId));
}

void TerminalPaneHeaderTest::folderSwitchAsksOnlyWhileTheAgentWorks_data()
{
    QTest::addColumn<bool>("isRunning");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("expectedCalls");
    QTest::newRow("idle agent switches at once") << false << QString() << 1;
    QTest::newRow("working agent, switch anyway") << true << "confirmRepoSwitchButton" << 1;
    QTest::newRow("working agent, cancel") << true << "cancelRepoSwitchButton" << 0;
}

void TerminalPaneHeaderTest::folderSwitchAsksOnlyWhileTheAgentWorks()
{
    QFETCH(bool, isRunning);
    QFETCH(QString, answer);
    QFETCH(int, expectedCalls);
    TerminalPaneHeader *header = makeHeader(true, isRunning);
    QCOMPARE(m_appState->isAgentWorking(Model::agentIdText(m_paneId)), isRunning);
    // Each row runs both kinds of switch. While the agent works, a box asks first, and a second
    // request while it is open adds no second box. The counts per callback trace as follows: an
    // idle agent calls at once (1), "switch anyway" calls after the answer (1), and cancel never
    // calls (0).
    for (const auto change : {TerminalPaneHeader::RepoSwitch::openFolder, TerminalPaneHeader::RepoSwitch::newWorktree}) {
        header->requestRepoSwitch(change);
        auto *box = header->findChild<QMessageBox *>("repoSwitchConfirmation");
        QCOMPARE(box != nullptr, isRunning);
        if (box) {
            QCOMPARE(box->accessibleName(), QStringLiteral("Switch anyway"));
            QCOMPARE(box->text(), QStringLiteral("Agent is running. Switching the working folder restarts it and "
                                                 "interrupts the current turn. The conversation is kept."));
            header->requestRepoSwitch(change); // one question at a time
            QCOMPARE(header->findChildren<QMessageBox *>().size(), 1);
            box->findChild<QPushButton *>(answer)->click();
            // Polled, because the box need not be gone in the same instant its button is clicked.
            QTRY_VERIFY(!header->findChild<QMessageBox *>("repoSwitchConfirmation"));
        }
    }
    QCOMPARE(m_chooseRepoCalls, expectedCalls);
    QCOMPARE(m_newWorktreeCalls, expectedCalls);
}

void TerminalPaneHeaderTest::agentSwitchAsksOnceThePaneHasAChat_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("agentId");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expectedAgent");
    QTest::newRow("fresh pane") << false << "codex" << QString() << "codex";
    QTest::newRow("same agent") << true << "claude" << QString() << "claude";
    QTest::newRow("started, confirmed") << true << "codex" << "confirmAgentSwitchButton" << "codex";
    QTest::newRow("started, cancelled") << true << "codex" << "cancelAgentSwitchButton" << "claude";
}

void TerminalPaneHeaderTest::agentSwitchAsksOnceThePaneHasAChat()
{
    QFETCH(bool, started);
    QFETCH(QString, agentId);
    QFETCH(QString, answer);
    QFETCH(QString, expectedAgent);
    // The pane starts on the claude preset, which is why the "same agent" and cancelled rows
    // expect claude.
    m_model->setAgent(CodingAgent::resolve("claude", {}), m_paneId);
    TerminalPaneHeader *header = makeHeader(started, false);
    QMenu *picker = header->openAgentPicker();
    // Presets, then "Custom…"; the hidden preset is not offered; the current agent is checked.
    QCOMPARE(rows(picker).size(), CodingAgent::pickerPresets().size() + 1);
    QVERIFY(!picker->findChild<QAction *>("agentRow_gemini"));
    QVERIFY(picker->findChild<QAction *>("agentRow_claude")->isChecked());
    QVERIFY(!picker->findChild<QAction *>("agentRow_custom")->isChecked());
    picker->findChild<QAction *>("agentRow_" + agentId)->trigger();
    picker->close();
    // Only a started pane switching to a different agent asks. While the box is open the pane
    // keeps claude. A fresh pane picking codex switches with no box, and picking claude again asks
    // nothing.
    if (!answer.isEmpty()) {
        QTRY_VERIFY(header->findChild<QMessageBox *>("agentSwitchConfirmation"));
        auto *box = header->findChild<QMessageBox *>("agentSwitchConfirmation");
        QCOMPARE(box->text(), QStringLiteral("Switch agent? This ends the current chat in this pane."));
        QCOMPARE(m_model->pane(m_paneId)->agent.id, QStringLiteral("claude"));
        box->findChild<QPushButton *>(answer)->click();
    }
    QTRY_COMPARE(m_model->pane(m_paneId)->agent.id, expectedAgent);
    // Whatever the row, no message box is left once the choice has settled.
    QTRY_VERIFY(!header->findChild<QMessageBox *>());
}

void TerminalPaneHeaderTest::customAgentRunsTheTrimmedCommand_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expectedCommand");
    // The typed command is trimmed before use. Text that trims to nothing leaves the agent as it
    // was, and so does cancel.
    QTest::newRow("run") << "  aider --yes \n" << "customAgentRunButton" << "aider --yes";
    QTest::newRow("only spaces") << "   \n " << "customAgentRunButton" << QString();
    QTest::newRow("cancel") << "aider" << "customAgentCancelButton" << QString();
}

void TerminalPaneHeaderTest::customAgentRunsTheTrimmedCommand()
{
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QString, expectedCommand);
    TerminalPaneHeader *header = makeHeader(true, false); // a started pane: no confirmation for a custom command
    const QString before = m_model->pane(m_paneId)->agent.id;
    header->promptCustomAgent();
    auto *dialog = header->findChild<QDialog *>("customAgentDialog");
    QVERIFY(dialog);
    auto *field = dialog->findChild<QLineEdit *>("customAgentCommandField");
    QVERIFY(field->text().isEmpty());
    QCOMPARE(field->placeholderText(), QStringLiteral("e.g. aider"));
    field->setText(typed);
    dialog->findChild<QPushButton *>(button)->click();
    QVERIFY(!header->findChild<QMessageBox *>());
    const CodingAgent agent = m_model->pane(m_paneId)->agent;
    if (expectedCommand.isEmpty()) {
        QCOMPARE(agent.id, before);
        return;
    }
    QCOMPARE(agent.id, QStringLiteral("custom"));
    QCOMPARE(agent.command, expectedCommand);
    // Opened again, the field holds the running command.
    header->refresh(*m_model->pane(m_paneId), true);
    header->promptCustomAgent();
    // The first dialog may still be a child, so the last one found is the newly opened dialog.
    const auto dialogs = header->findChildren<QDialog *>("customAgentDialog");
    QCOMPARE(dialogs.last()->findChild<QLineEdit *>("customAgentCommandField")->text(), expectedCommand);
}

void TerminalPaneHeaderTest::paneMenuRowsAndClose()
{
    TerminalPaneHeader *header = makeHeader(false, false);
    QMenu *menu = header->openPaneMenu();
    QStringList titles;
    for (QAction *action : rows(menu))
        titles << action->text();
    // Six rows, in order, for a lone pane without a repository. The worktree row is disabled, and
    // Rename reaches the onRename callback.
    QCOMPARE(titles, (QStringList{"Rename", "Restart terminal", "Duplicate pane", "New worktree…", "Export session…",
                                  "Close and start fresh"}));
    QVERIFY(!menu->findChild<QAction *>("newWorktreeRow")->isEnabled()); // no repository
    menu->findChild<QAction *>("renameRow")->trigger();
    menu->close();
    QTRY_COMPARE(m_renameCalls, 1);

    // With a repository and a second pane, the worktree row is enabled, the last row becomes
    // "Close pane", and duplicating makes three panes.
    const QString repo = m_dir.filePath("repo");
    QVERIFY(QDir().mkpath(repo));
    m_model->start(m_paneId, repo);
    m_model->addPane();
    header->refresh(*m_model->pane(m_paneId), true);
    menu = header->openPaneMenu();
    QVERIFY(menu->findChild<QAction *>("newWorktreeRow")->isEnabled());
    QCOMPARE(rows(menu).constLast()->text(), QStringLiteral("Close pane"));
    menu->findChild<QAction *>("duplicateRow")->trigger();
    menu->close();
    QTRY_COMPARE(m_model->panes().size(), 3);
}

void TerminalPaneHeaderTest::clearNeedsInput_data()
{
    QTest::addColumn<bool>("withRepo");
    QTest::newRow("pane with a repository: the stop line is written") << true;
    QTest::newRow("pane without one: only the store changes") << false;
}

void TerminalPaneHeaderTest::activityChipFollowsThePromptAndTheStop()
{
    TerminalPaneHeader *header = makeHeader(true, false);
    ActivityChip *chip = header->activityChip();
    QVERIFY(!chip->isVisible());
    // The store keys the record by the lower-case id; the header's pane id is a QUuid.
    const QString agentId = Model::presenceKey(m_paneId);
    // The prompt is dated three seconds back, so the first time text is "3s".
    const QDateTime prompt = QDateTime::currentDateTimeUtc().addSecs(-3);
    m_appState->presenceStore()->apply(presenceEvent(agentId, PresenceSignal::userPromptSubmit, prompt));
    QVERIFY(chip->isVisible());
    QVERIFY(chip->isTicking());
    QCOMPARE(chip->activityText(), QStringLiteral("working"));
    // The time text must move past "3s" while still ending in seconds, which shows the chip keeps
    // updating while it ticks.
    QTRY_VERIFY_WITH_TIMEOUT(chip->timeText() != QStringLiteral("3s") && chip->timeText().endsWith('s'),
                             30000);
    // A stop after the prompt hides the chip and stops its clock.
    m_appState->presenceStore()->apply(presenceEvent(agentId, PresenceSignal::stop, prompt.addSecs(10)));
    QVERIFY(!chip->isVisible());
    QVERIFY(!chip->isTicking());
}

void TerminalPaneHeaderTest::clearNeedsInput()
{
    QFETCH(bool, withRepo);
    // Without a repository the pane is never started and the path goes unused; the log check then
    // expects no file.
    const QString repo = m_dir.filePath(withRepo ? "waiting-repo" : "unused");
    if (withRepo) {
        QVERIFY(QDir().mkpath(repo));
        m_model->start(m_paneId, repo);
    }
    TerminalPaneHeader *header = makeHeader(true, false);
    // Built by hand as the lower-case id without braces, the same form presenceKey gives.
    const QString agentId = m_paneId.toString(QUuid::WithoutBraces).toLower();
    QMenu *menu = header->openPaneMenu();
    QCOMPARE(rows(menu).constFirst()->text(), QStringLiteral("Rename")); // not waiting: no row
    menu->close();

    // A notification marks the agent as waiting for input. The menu then leads with "Clear needs
    // input" and its divider.
    m_appState->presenceStore()->apply(presenceEvent(agentId, PresenceSignal::notification, QDateTime::currentDateTimeUtc()));
    menu = header->openPaneMenu();
    QCOMPARE(rows(menu).constFirst()->text(), QStringLiteral("Clear needs input"));
    QVERIFY(menu->findChild<QAction *>("clearNeedsInputDivider")->isVisible());
    menu->findChild<QAction *>("clearNeedsInputRow")->trigger();
    menu->close();
    QTRY_VERIFY(!m_appState->isAgentWaiting(agentId));
    // Clearing leaves the agent done.
    QCOMPARE(m_appState->presenceStore()->presence(agentId)->state, PresenceState::done);
    const QString log = CoordinationServerService::coordinationDirectory(repo) + "/presence/" + agentId + ".jsonl";
    QCOMPARE(QFileInfo::exists(log), withRepo);
    if (withRepo) {
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // For a pane with a repository, a stop event is also written to the agent's presence log
        // in the coordination directory. The whole file must decode as that one stop event.
        const std::optional<PresenceEvent> line = PresenceEventCodec::decode(file.readAll());
        QVERIFY(line);
        QCOMPARE(line->signal, PresenceSignal::stop);
    }

    // The row follows the state while the menu stays open.
    menu = header->openPaneMenu();
    QVERIFY(!menu->findChild<QAction *>("clearNeedsInputRow")->isVisible());
    m_appState->presenceStore()->apply(presenceEvent(agentId, PresenceSignal::notification, QDateTime::currentDateTimeUtc()));
    QVERIFY(menu->findChild<QAction *>("clearNeedsInputRow")->isVisible());
    menu->close();
}

void TerminalPaneHeaderTest::colourTagSetsAndClears()
{
    // A pane with no tag starts with swatch 0 checked. Swatch 6 sets tintPalette().at(5), so
    // swatch n is palette index n − 1, and the picker closes after a pick.
    TerminalPaneHeader *header = makeHeader(false, false);
    QCOMPARE(header->findChild<QToolButton *>("paneColorTag")->toolTip(), QStringLiteral("Color-tag this terminal"));
    QFrame *picker = header->openColorPicker();
    QVERIFY(picker->findChild<QToolButton *>("tintSwatch0")->isChecked()); // no tag yet
    picker->findChild<QToolButton *>("tintSwatch6")->click();
    QCOMPARE(m_model->pane(m_paneId)->tint, Model::tintPalette().at(5));
    QTRY_VERIFY(!header->findChild<QFrame *>("paneColorPicker"));

    // After a refresh the picker checks the pane's swatch, and swatch 0 clears the tag to nullopt.
    header->refresh(*m_model->pane(m_paneId), true);
    picker = header->openColorPicker();
    QVERIFY(picker->findChild<QToolButton *>("tintSwatch6")->isChecked());
    picker->findChild<QToolButton *>("tintSwatch0")->click();
    QCOMPARE(m_model->pane(m_paneId)->tint, std::nullopt);
}

void TerminalPaneHeaderTest::consoleStatusLine_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("exitCode"); // -1000: none yet
    QTest::addColumn<QString>("expected");
    // Running gives "Running in app…" and no exit code gives the bare name. Exit 0 succeeds. Every
    // other code fails and is shown as is, including -1 when the build could not start and 15 when
    // it was stopped.
    QTest::newRow("running") << true << -1000 << "Running in app…";
    QTest::newRow("never run") << false << -1000 << "app";
    QTest::newRow("succeeded") << false << 0 << "Build succeeded (exit 0) · app";
    QTest::newRow("failed") << false << 2 << "Build failed (exit 2) · app";
    QTest::newRow("could not start") << false << -1 << "Build failed (exit -1) · app";
    QTest::newRow("stopped") << false << 15 << "Build failed (exit 15) · app";
}

void TerminalPaneHeaderTest::consoleFollowsTheCappedOutput()
{
    BuildRunState state;
    // The sheet is given the stack-held state, so it is deleted explicitly before state leaves
    // scope.
    QPointer<BuildConsoleSheet> sheet = new BuildConsoleSheet(&state, "app", AppTheme(), nullptr);
    sheet->show();
    // Well past the cap, in chunks shown frame by frame and in bursts between frames; an emoji
    // now and then so the cuts meet surrogate pairs.
    for (int chunk = 0; chunk < 200; ++chunk) {
        QString text;
        for (int line = 0; line < 200; ++line)
            text += QStringLiteral("chunk %1 line %2 %3\n").arg(chunk).arg(line).arg(line % 7 ? "" : "\U0001F600");
        state.appendOutput(text);
        if (chunk % 3 == 0)
            QTRY_COMPARE(sheet->outputView()->toPlainText().size(), state.output.size());
    }
    // Something was dropped, so the cap was passed, and the view must still end equal to the kept
    // text.
    QVERIFY(state.dropped() > 0);
    QTRY_COMPARE(sheet->outputView()->toPlainText(), state.output);
    // A flood between two frames: the newest text shows first, the older kept text follows above.
    state.resetOutput();
    QString flood;
    // 60,000 lines in one append are more than one frame shows.
    for (int line = 0; line < 60000; ++line)
        flood += QStringLiteral("flood line %1 \U0001F600\n").arg(line);
    state.appendOutput(flood);
    QTRY_VERIFY(sheet->outputView()->toPlainText().contains(QStringLiteral("flood line")));
    // The first frame holds a tail of the kept output that is shorter than all of it, and the view
    // then fills to the whole.
    QVERIFY(state.output.endsWith(sheet->outputView()->toPlainText()));
    QVERIFY(sheet->outputView()->toPlainText().size() < state.output.size());
    QTRY_COMPARE(sheet->outputView()->toPlainText(), state.output);
    state.resetOutput();
    // After a reset the view is replaced, not appended to, so only "again\n" remains.
    state.appendOutput("again\n");
    QTRY_COMPARE(sheet->outputView()->toPlainText(), QStringLiteral("again\n"));
    delete sheet.data();
}

void TerminalPaneHeaderTest::consoleStatusLine()
{
    QFETCH(bool, running);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    const std::optional<int32_t> code = exitCode == -1000 ? std::nullopt : std::optional<int32_t>(exitCode);
    QCOMPARE(BuildConsoleSheet::statusLine(running, code, "app"), expected);
}

void TerminalPaneHeaderTest::buildButtonOpensTheEditorWithTheDetectedCommand()
{
    const QString repo = m_dir.filePath("made");
    QVERIFY(QDir().mkpath(repo));
    QFile makefile(repo + "/Makefile");
    QVERIFY(makefile.open(QIODevice::WriteOnly));
    // A Makefile with all, build and dev targets, from which detection is expected to suggest
    // "make dev".
    makefile.write("all: build\nbuild:\n\techo building\ndev:\n\techo dev\n");
    makefile.close();
    m_model->start(m_paneId, repo);
    TerminalPaneHeader *header = makeHeader(true, false);
    header->refresh(*m_model->pane(m_paneId), true);
    auto *run = header->findChild<QToolButton *>("paneBuildRunButton");
    // With no saved command, the run button's tooltip asks for one, and clicking opens the editor
    // instead of running anything.
    QCOMPARE(run->toolTip(), QStringLiteral("Set a run command"));
    run->click();
    auto *editor = header->findChild<QFrame *>("buildCommandEditor");
    QVERIFY(editor);
    auto *field = editor->findChild<CommandTextField *>("buildCommandField");
    // Detection reads the worktree off the GUI thread: the editor is open before it ends.
    QCOMPARE(field->text(), QString());
    QSignalSpy detected(field, &CommandTextField::detectionFinished);
    // Detection ends asynchronously, so the field fills only after detectionFinished, within
    // twenty seconds. The hint shows and nothing has run.
    QVERIFY(detected.wait(20000));
    QCOMPARE(field->text(), QStringLiteral("make dev"));
    QVERIFY(editor->findChild<QWidget *>("buildCommandHint")->isVisibleTo(editor));
    QVERIFY(!m_model->buildState(m_paneId)->startedOnce); // nothing ran
    // Spaces alone disable Save & Run, but Save stays enabled.
    field->setText("   ");
    QVERIFY(!editor->findChild<QPushButton *>("buildCommandSaveRun")->isEnabled());
    // Drawn as written: no mnemonic underlines the "R".
    QVERIFY(QKeySequence::mnemonic(editor->findChild<QPushButton *>("buildCommandSaveRun")->text()).isEmpty());
    QVERIFY(editor->findChild<QPushButton *>("buildCommandSave")->isEnabled());
    field->clear();
    // Clearing the field hides the detection hint.
    QVERIFY(!editor->findChild<QWidget *>("buildCommandHint")->isVisibleTo(editor));
    field->setText("printf 'built\\n'");
    editor->findChild<QPushButton *>("buildCommandSaveRun")->click();
    // Save & Run stores the command, opens the build console and runs it in the worktree. The run
    // ends with output "built\n", exit 0, the run tooltip and the result mark.
    QCOMPARE(m_model->savedBuildCommand(m_paneId), QStringLiteral("printf 'built\\n'"));
    QVERIFY(header->findChild<BuildConsoleSheet *>("buildConsole"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->buildState(m_paneId)->isRunning, 20000);
    QCOMPARE(m_model->buildState(m_paneId)->output, QStringLiteral("built\n"));
    QCOMPARE(m_model->buildState(m_paneId)->exitCode, 0);
    QCOMPARE(run->toolTip(), QStringLiteral("Run build in this worktree"));
    QVERIFY(header->findChild<QToolButton *>("paneBuildResultButton")->isVisibleTo(header));
}

CORVANE_TEST_MAIN(TerminalPaneHeaderTest)
#include "TerminalPaneHeaderTest.moc"
