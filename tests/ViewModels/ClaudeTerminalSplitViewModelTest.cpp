/*
 * Tests ClaudeTerminalSplitViewModel (Model): workspaces of terminal panes saved to a JSON file in
 * a temporary folder. Cases cover first start, restoring or setting aside a saved file, debounced
 * and immediate saves, pane and workspace edits, session reuse keyed by a signature string, and
 * build commands run as process groups. initTestCase installs the terminal factory and the default
 * agent id once; init deletes the file so each model starts empty. Many checks use isSavePending
 * to tell whether an action scheduled a save.
 */
#include <signal.h>
#include <sys/stat.h>
#include <atomic>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Models/AppTheme.h"
#include "Platform/StateFile.h"
#include "Platform/UserDefaults.h"
#include "Services/ClaudeSessionService.h"
#include "Services/WorkspacesPersistenceService.h"
#include "ViewModels/AgentTerminalSession.h"
#include "ViewModels/BuildRunState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "ViewModels/ToastManager.h"
#include "Views/TerminalSession.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using Model = ClaudeTerminalSplitViewModel;

namespace {

// Counts the writes the model makes, from whichever thread makes them.
struct WriteLog
{
    // Guards writes; both the persist callback and count() lock it.
    QMutex mutex;
    QList<QList<PersistedWorkspace>> writes;

    // Builds a callback in Model::Persist's shape that records each snapshot and ignores the
    // second argument, the active workspace id. It captures this, so the log must be alive
    // whenever the model may call it.
    Model::Persist persist()
    {
        return [this](const QList<PersistedWorkspace> &snapshot, const QUuid &) {
            QMutexLocker lock(&mutex);
            writes.append(snapshot);
        };
    }
    qsizetype count()
    {
        QMutexLocker lock(&mutex);
        return writes.size();
    }
};

// Workspace names in model order, used to check restored content and reordering.
QStringList names(const Model &model)
{
    QStringList result;
    for (const Model::Workspace &workspace : model.workspaces())
        result << workspace.name;
    return result;
}

} // namespace

class ClaudeTerminalSplitViewModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void freshStartWritesNothing();
    void newPanesStartInTheConnectedRepository_data();
    void newPanesStartInTheConnectedRepository();
    void restoresSavedFile_data();
    void restoresSavedFile();
    void unreadableFileIsSetAsideAndReported_data();
    void unreadableFileIsSetAsideAndReported();
    void debouncedSaveWritesTheLastState();
    void saveNowCancelsThePendingSave();
    void closePane_data();
    void closePane();
    void duplicateRestartAndMove();
    void focusAdjacent_data();
    void focusAdjacent();
    void liveWorkingDirIgnoresCase();
    void workspaceNamesAndClosing_data();
    void workspaceNamesAndClosing();
    void switchAdjacentWraps();
    void moveWorkspace_data();
    void moveWorkspace();
    void movePanesBetweenWorkspaces();
    void signature_data();
    void signature();
    void sessionIsReusedUntilTheSignatureChanges();
    void startInAnotherFolder();
    void folderSwitchCopiesTheTranscriptOffTheGuiThread();
    void sharedWorktreePeers();
    void axisOverrideIsStored();
    void exportFileName_data();
    void exportFileName();
    void exportFailureIsReported();
    void buildOutputIsOneStream();
    void closingStopsTheWholeBuild_data();
    void closingStopsTheWholeBuild();
    void stopEndsTheGroupAndReportsTheSignal_data();
    void stopEndsTheGroupAndReportsTheSignal();
    void lateCallbacksOfAnOlderRunAreDropped();
    void launchFailureIsReported();

private:
    // Every model in this fixture reads and writes this one file inside m_dir.
    QString filePath() const { return m_dir.filePath("workspaces.json"); }
    QTemporaryDir m_dir;
};

void ClaudeTerminalSplitViewModelTest::initTestCase()
{
    TerminalSession::installFactory();
    // New panes take their agent from this default, which freshStartWritesNothing checks by id.
    UserDefaults::standard().setValue("defaultAgentId", "claude");
}

void ClaudeTerminalSplitViewModelTest::init()
{
    // Without this, a model would restore what the previous test saved.
    QFile::remove(filePath());
}

// With no file, the model makes one workspace with one unstarted pane and no repository. Neither
// schedules a save, and no file appears.
void ClaudeTerminalSplitViewModelTest::freshStartWritesNothing()
{
    Model model(std::nullopt, nullptr, filePath());
    QCOMPARE(names(model), QStringList{"Workspace 1"});
    const QList<Model::Pane> panes = model.panes();
    QCOMPARE(panes.size(), 1);
    QVERIFY(!panes.first().repoPath);
    QVERIFY(!panes.first().started);
    QCOMPARE(panes.first().agent.id, QStringLiteral("claude"));
    QCOMPARE(model.activePaneId(), panes.first().id);
    QVERIFY(!model.isSavePending());
    QVERIFY(!QFile::exists(filePath()));
}

void ClaudeTerminalSplitViewModelTest::newPanesStartInTheConnectedRepository_data()
{
    QTest::addColumn<std::optional<QString>>("initialRepo");
    QTest::addColumn<std::optional<QString>>("repoWhenAdding"); // the repository connected meanwhile
    QTest::newRow("no repository") << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("repository from the start") << std::optional<QString>("/tmp") << std::optional<QString>("/tmp");
    QTest::newRow("connected after the model was made")
        << std::optional<QString>() << std::optional<QString>("/tmp");
    QTest::newRow("disconnected after the model was made")
        << std::optional<QString>("/tmp") << std::optional<QString>();
}

void ClaudeTerminalSplitViewModelTest::newPanesStartInTheConnectedRepository()
{
    QFETCH(std::optional<QString>, initialRepo);
    QFETCH(std::optional<QString>, repoWhenAdding);
    Model model(initialRepo, nullptr, filePath());
    // A pane counts as started exactly when it has a repository, and only then does it get a
    // session id, kept in upper case.
    const auto check = [&](const Model::Pane &pane, const std::optional<QString> &repo) {
        QCOMPARE(pane.repoPath, repo);
        QCOMPARE(pane.started, repo.has_value());
        QCOMPARE(pane.sessionId.has_value(), repo.has_value());
        if (pane.sessionId)
            QCOMPARE(*pane.sessionId, pane.sessionId->toUpper());
    };
    // The workspace made on a first start takes the repository given to the constructor and
    // schedules no save.
    check(model.panes().first(), initialRepo); // the first workspace of a first start
    QVERIFY(!model.isSavePending());

    // Panes take the repository connected when each pane is made, not the one given at
    // construction.
    model.setCurrentRepoPath(repoWhenAdding);
    model.addPane();
    check(model.panes().last(), repoWhenAdding);
    model.addWorkspace();
    check(model.panes().first(), repoWhenAdding);
    // Closing the last pane of a workspace replaces it with a fresh one, which also takes the
    // current repository.
    model.closePane(model.activePaneId()); // the only pane: a new one takes its place
    check(model.panes().first(), repoWhenAdding);

    // A saved workspace comes back as it was, whatever is connected now.
    model.saveNow();
    // Two workspaces come back because addWorkspace added one; the first keeps its original
    // repository even with "/tmp" connected now.
    Model restored(std::optional<QString>("/tmp"), nullptr, filePath());
    QCOMPARE(restored.workspaces().size(), 2);
    QCOMPARE(restored.workspaces().first().panes.first().repoPath, initialRepo);
}

void ClaudeTerminalSplitViewModelTest::restoresSavedFile_data()
{
    QTest::addColumn<bool>("lowerCaseIds");
    QTest::newRow("upper-case ids") << false;
    QTest::newRow("lower-case ids") << true;
}

// Builds a file by hand with three workspaces: One has an agent pane with a tint and a worktree
// that doesn't exist, plus a default pane; Two holds a pane with a missing folder, an invalid tint
// and an unknown agent; Empty has no panes and a null active id.
void ClaudeTerminalSplitViewModelTest::restoresSavedFile()
{
    QFETCH(bool, lowerCaseIds);
    const QString repo = m_dir.path();
    const QUuid w1 = QUuid::createUuid(), w2 = QUuid::createUuid(), w3 = QUuid::createUuid();
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), gone = QUuid::createUuid();
    QList<PersistedWorkspace> saved = {
        {w1, "One", b,
         {{a, repo, "a", "#336699", "codex", "codex", "S1", true, "/no/such/worktree", true},
          {b, repo, "", std::nullopt, "claude", "claude", std::nullopt, true, repo, std::nullopt}}},
        {w2, "Two", QUuid::createUuid(),
         {{gone, "/no/such/folder", "lost", "#zzzzzz", "unknown-agent", "x", "S2", true, std::nullopt, true}}},
        {w3, "Empty", QUuid(), {}},
    };
    // w2 is written as the active workspace.
    QByteArray bytes = WorkspacesPersistenceService::encode(saved, w2);
    // encode writes ids in upper case; this row rewrites every id in lower case to check that
    // restoring matches ids without regard to case.
    if (lowerCaseIds) {
        for (const QUuid &id : {w1, w2, w3, a, b, gone})
            bytes.replace(id.toString(QUuid::WithoutBraces).toUpper().toLatin1(),
                          id.toString(QUuid::WithoutBraces).toLower().toLatin1());
    }
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    Model model(std::nullopt, nullptr, filePath());
    QCOMPARE(names(model), (QStringList{"One", "Two", "Empty"}));
    QCOMPARE(model.activeWorkspaceId(), w2);
    const Model::Workspace &one = model.workspaces()[0];
    QCOMPARE(one.activePaneId, b);
    QCOMPARE(one.panes[0].agent.id, QStringLiteral("codex"));
    QCOMPARE(WorkspacesPersistenceService::persistedHex(*one.panes[0].tint), QStringLiteral("#336699"));
    // A live working directory that no longer exists is dropped on restore.
    QVERIFY(!one.panes[0].liveWorkingDir); // the worktree is gone
    QVERIFY(one.panes[0].resumeOnNextLaunch);
    // One that exists (the temporary folder) is kept.
    QCOMPARE(one.panes[1].liveWorkingDir, repo);
    QVERIFY(!one.panes[1].hasRunInRepo);
    QVERIFY(!one.panes[1].resumeOnNextLaunch);

    // A pane whose folder is gone loses its repository and started state but keeps its name and
    // session id; the invalid tint is dropped and the unknown agent falls back to the default.
    const Model::Pane &lost = model.workspaces()[1].panes[0];
    QVERIFY(!lost.repoPath);
    QVERIFY(!lost.started);
    QCOMPARE(lost.name, QStringLiteral("lost"));
    QCOMPARE(lost.sessionId, QStringLiteral("S2"));
    QVERIFY(!lost.tint);
    QCOMPARE(lost.agent.id, QStringLiteral("claude"));
    // The restored active pane id is kept because that pane survives, though without its folder.
    QCOMPARE(model.workspaces()[1].activePaneId, gone);
    // A workspace with no panes gets a fresh pane, which becomes its active pane.
    QCOMPARE(model.workspaces()[2].panes.size(), 1);
    QCOMPARE(model.workspaces()[2].activePaneId, model.workspaces()[2].panes[0].id);

    // Written back in upper case, with the restored corrections.
    model.saveNow();
    QFile written(filePath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray back = written.readAll();
    QVERIFY(back.contains(w1.toString(QUuid::WithoutBraces).toUpper().toLatin1()));
    // The save rewrites the corrected state, so the missing folder no longer appears in the file.
    QVERIFY(!back.contains("/no/such/folder"));
}

// When nothing usable is left, the file is kept aside as workspaces.json.corrupt-* and an error
// toast is shown. A partial loss instead gives a warning that counts what was left out, and the
// file stays in place.
void ClaudeTerminalSplitViewModelTest::unreadableFileIsSetAsideAndReported_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("setAside");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QStringList>("restored"); // workspace names
    // good carries every pane field; bad lacks the agent and started fields, so it can't be read
    // as a pane.
    const QByteArray good = R"({"id":"1b4e28ba-2fa1-11d2-883f-0016d3cca427","name":"","agentId":"claude",)"
                            R"("agentCommand":"claude","started":false})";
    const QByteArray bad = R"({"id":"2b4e28ba-2fa1-11d2-883f-0016d3cca427","name":""})";
    // Wraps workspace objects in the top-level object; its active workspace id matches none of the
    // workspaces built here.
    const auto root = [](const QByteArray &workspaces) -> QByteArray {
        return QByteArray(R"({"activeWorkspaceId":"5B4E28BA-2FA1-11D2-883F-0016D3CCA427","workspaces":[)") +
               workspaces + "]}";
    };
    const auto workspace = [](const QByteArray &name, const QByteArray &panes) -> QByteArray {
        // The active pane id is the good pane's id in upper case, while the pane itself is written
        // in lower case.
        return QByteArray(R"({"id":"6b4e28ba-2fa1-11d2-883f-0016d3cca427","name":")") + name +
               R"(","activePaneId":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","panes":[)" + panes + "]}";
    };
    const QString unreadable = QStringLiteral("Saved workspaces could not be read");
    QTest::newRow("not json") << QByteArray("{\"activeWorkspaceId\": 1") << true << unreadable
                              << QStringList{"Workspace 1"};
    QTest::newRow("no readable workspace") << root(R"({"name":"x"},{"id":3})") << true << unreadable
                                           << QStringList{"Workspace 1"};
    QTest::newRow("no readable pane") << root(workspace("W", bad + "," + bad)) << true << unreadable
                                      << QStringList{"Workspace 1"};
    // bad, good, bad: two panes are dropped, so the toast counts 2 and the workspace survives.
    QTest::newRow("two panes left out") << root(workspace("W", bad + "," + good + "," + bad)) << false
                                        << "2 panes could not be restored" << QStringList{"W"};
    // The first workspace has no id and is dropped, and its sibling loses one pane, giving a count
    // of one of each.
    QTest::newRow("a workspace and a pane left out")
        << root(R"({"name":"x"},)" + workspace("W", good + "," + bad)) << false
        << "1 workspace and 1 pane could not be restored" << QStringList{"W"};
}

void ClaudeTerminalSplitViewModelTest::unreadableFileIsSetAsideAndReported()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, setAside);
    QFETCH(QString, toast);
    QFETCH(QStringList, restored);
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();
    ToastManager &toasts = ToastManager::shared();
    // Taken before the model is made; toasts are listed newest first, so this tells whether a new
    // toast arrived.
    const QUuid newest = toasts.activeToasts().isEmpty() ? QUuid() : toasts.activeToasts().first().id;

    Model model(std::nullopt, nullptr, filePath());
    QCOMPARE(names(model), restored);
    // One toast says it all.
    QVERIFY(!toasts.activeToasts().isEmpty());
    // The toast that was newest before may only have moved to second place, so exactly one toast
    // was added.
    QVERIFY(toasts.activeToasts().size() < 2 || toasts.activeToasts().at(1).id == newest || newest.isNull());
    QVERIFY(toasts.activeToasts().first().id != newest);
    QCOMPARE(toasts.activeToasts().first().title, toast);
    QCOMPARE(toasts.activeToasts().first().style,
             setAside ? ToastManager::Style::error : ToastManager::Style::warning);
    toasts.dismiss(toasts.activeToasts().first().id); // later tests count toasts under the cap
    // The set-aside copy must still be there after a save rewrites workspaces.json.
    model.saveNow();
    const QStringList aside = QDir(m_dir.path()).entryList({"workspaces.json.corrupt-*"});
    QCOMPARE(aside.size(), setAside ? 1 : 0);
    if (!setAside)
        return;
    QFile kept(m_dir.filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The copy holds the original bytes unchanged.
    QCOMPARE(kept.readAll(), json);
    // Removed so the next row, which uses the same folder, counts only its own copy.
    QVERIFY(kept.remove());
}

// setPersist swaps file writing for the log. Four renames within the 100 ms delay collapse into
// one write that holds only the last name.
void ClaudeTerminalSplitViewModelTest::debouncedSaveWritesTheLastState()
{
    Model model(std::nullopt, nullptr, filePath());
    WriteLog log;
    model.setPersist(log.persist());
    model.setSaveDelay(100);
    model.renameWorkspace(model.activeWorkspaceId(), "a");
    model.renameWorkspace(model.activeWorkspaceId(), "ab");
    model.renameWorkspace(model.activeWorkspaceId(), "abc");
    model.renameWorkspace(model.activeWorkspaceId(), "last"); // each rename schedules again
    QTRY_COMPARE(log.count(), 1);
    QCOMPARE(log.writes.first().first().name, QStringLiteral("last"));
    QVERIFY(!model.isSavePending());
}

// saveNow writes at once and clears the pending save, and the file then loads back with both
// workspaces.
void ClaudeTerminalSplitViewModelTest::saveNowCancelsThePendingSave()
{
    Model model(std::nullopt, nullptr, filePath());
    model.setSaveDelay(50);
    model.addWorkspace();
    QVERIFY(model.isSavePending());
    model.saveNow();
    QVERIFY(!model.isSavePending());
    const auto loaded = WorkspacesPersistenceService::load(filePath());
    QCOMPARE(loaded.loaded.workspaces.size(), 2);
}

// Trace of the first row: after the adds, pane 2 was active before focus moved to pane 0, and that
// is the pane the row expects, not the neighbour at index 1.
void ClaudeTerminalSplitViewModelTest::closePane_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("expectedActive"); // index in the original row; -1: a fresh pane
    QTest::newRow("active first of three") << 3 << 0 << 0 << 2;
    QTest::newRow("inactive pane") << 3 << 1 << 2 << 1;
    QTest::newRow("active last") << 3 << 2 << 2 << 1;
    QTest::newRow("only pane") << 1 << 0 << 0 << -1;
}

void ClaudeTerminalSplitViewModelTest::closePane()
{
    QFETCH(int, count);
    QFETCH(int, active);
    QFETCH(int, closed);
    QFETCH(int, expectedActive);
    Model model(std::nullopt, nullptr, filePath());
    // The name lets the only-pane row tell a fresh replacement (empty name) from the original.
    model.renamePane(model.activePaneId(), "first");
    for (int i = 1; i < count; ++i)
        model.addPane();
    const QList<Model::Pane> before = model.panes();
    model.focus(before[active].id);
    model.closePane(before[closed].id);
    const QList<Model::Pane> after = model.panes();
    if (expectedActive < 0) {
        QCOMPARE(after.size(), 1);
        QVERIFY(after.first().id != before.first().id);
        QVERIFY(after.first().name.isEmpty());
        QCOMPARE(model.activePaneId(), after.first().id);
    } else {
        QCOMPARE(after.size(), count - 1);
        QCOMPARE(model.activePaneId(), before[expectedActive].id);
    }
    // Every case, including closing an inactive pane, schedules a save.
    QVERIFY(model.isSavePending());
}

// The duplicate is appended at the end (index 3) and becomes active. It keeps repository, tint,
// agent and started state but gets no name and no session id.
void ClaudeTerminalSplitViewModelTest::duplicateRestartAndMove()
{
    Model model(std::nullopt, nullptr, filePath());
    const QUuid first = model.activePaneId();
    model.start(first, m_dir.path());
    model.setTint(QColor(Qt::red), first);
    model.setAgent(CodingAgent::codex(), first);
    model.renamePane(first, "api");
    model.addPane();
    model.addPane();
    model.duplicatePane(first);
    QList<Model::Pane> row = model.panes();
    QCOMPARE(row.size(), 4);
    const Model::Pane &copy = row[3];
    QCOMPARE(model.activePaneId(), copy.id);
    QVERIFY(copy.name.isEmpty());
    QVERIFY(!copy.sessionId);
    QCOMPARE(copy.repoPath, row[0].repoPath);
    QCOMPARE(copy.tint, row[0].tint);
    QCOMPARE(copy.agent, CodingAgent::codex());
    QVERIFY(copy.started);

    const QString sessionBefore = *row[0].sessionId;
    model.restartTerminal(first);
    const QString sessionBetween = *model.panes()[0].sessionId;
    model.restartTerminal(first);
    const Model::Pane restarted = model.panes()[0];
    // Each restart raises restartToken by one from 0 and draws a new session id, keeping name and
    // repository.
    QCOMPARE(restarted.restartToken, 2);
    QVERIFY(sessionBefore != sessionBetween && sessionBetween != *restarted.sessionId);
    QCOMPARE(restarted.name, QStringLiteral("api"));
    QCOMPARE(restarted.repoPath, row[0].repoPath);

    model.saveNow();
    // Target indexes are clamped: 99 moves to the end, -5 to the front.
    model.movePane(first, 99);
    QCOMPARE(model.panes().last().id, first);
    model.movePane(first, -5);
    QCOMPARE(model.panes().first().id, first);
    model.saveNow();
    // Moving a pane to where it already is schedules no save.
    model.movePane(first, 0);
    QVERIFY(!model.isSavePending());
}

// Focus moves by delta and is clamped at the ends rather than wrapping. It returns true whenever
// there is more than one pane, even if focus stays put, and false for a single pane.
void ClaudeTerminalSplitViewModelTest::focusAdjacent_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("delta");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("expected");
    QTest::newRow("right") << 3 << 0 << 1 << true << 1;
    QTest::newRow("left") << 3 << 2 << -1 << true << 1;
    QTest::newRow("rightmost stays") << 3 << 2 << 1 << true << 2;
    QTest::newRow("clamped") << 3 << 1 << -5 << true << 0;
    QTest::newRow("single pane") << 1 << 0 << 1 << false << 0;
}

void ClaudeTerminalSplitViewModelTest::focusAdjacent()
{
    QFETCH(int, count);
    QFETCH(int, active);
    QFETCH(int, delta);
    QFETCH(bool, result);
    QFETCH(int, expected);
    Model model(std::nullopt, nullptr, filePath());
    for (int i = 1; i < count; ++i)
        model.addPane();
    const QList<Model::Pane> row = model.panes();
    model.focus(row[active].id);
    QCOMPARE(model.focusAdjacentPane(delta), result);
    QCOMPARE(model.activePaneId(), row[expected].id);
    // The pane that became active must also claim keyboard focus.
    QVERIFY(model.shouldClaimKeyboardFocus(row[expected].id));
}

// The pane lives in the inactive workspace, so the lookup by id text crosses workspaces; ids match
// in lower or upper case.
void ClaudeTerminalSplitViewModelTest::liveWorkingDirIgnoresCase()
{
    Model model(std::nullopt, nullptr, filePath());
    model.addWorkspace();
    const QUuid pane = model.activePaneId();
    model.switchWorkspace(model.workspaces().first().id);
    model.saveNow();
    model.setLiveWorkingDir(QStringLiteral("/wt"), pane.toString(QUuid::WithoutBraces).toLower());
    QCOMPARE(model.pane(pane)->liveWorkingDir, QStringLiteral("/wt"));
    // The effective working directory prefers the live directory over the repository.
    QCOMPARE(*model.pane(pane)->effectiveWorkingDir(), QStringLiteral("/wt"));
    QVERIFY(model.isSavePending());
    model.saveNow();
    model.setLiveWorkingDir(QStringLiteral("/wt"), pane.toString(QUuid::WithoutBraces).toUpper());
    // Setting the same directory again, whatever the id's case, schedules no save.
    QVERIFY(!model.isSavePending());
}

// Closing the active first workspace activates the next one; closing the active last activates the
// one before; closing an inactive one leaves the active one alone.
void ClaudeTerminalSplitViewModelTest::workspaceNamesAndClosing_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("closed");
    QTest::addColumn<QString>("expectedActive");
    QTest::newRow("active first") << 0 << 0 << "Workspace 2";
    QTest::newRow("active third") << 2 << 2 << "Workspace 2";
    QTest::newRow("inactive") << 0 << 1 << "Workspace 1";
}

void ClaudeTerminalSplitViewModelTest::workspaceNamesAndClosing()
{
    QFETCH(int, active);
    QFETCH(int, closed);
    QFETCH(QString, expectedActive);
    Model model(std::nullopt, nullptr, filePath());
    // Closing the only workspace is refused.
    model.closeWorkspace(model.activeWorkspaceId()); // the last one stays
    QCOMPARE(model.workspaces().size(), 1);
    model.addWorkspace();
    model.addWorkspace();
    QCOMPARE(names(model), (QStringList{"Workspace 1", "Workspace 2", "Workspace 3"}));
    QCOMPARE(model.activeWorkspaceId(), model.workspaces().last().id);
    model.switchWorkspace(model.workspaces()[active].id);
    model.closeWorkspace(model.workspaces()[closed].id);
    QCOMPARE(model.activeWorkspace()->name, expectedActive);
    // In every row two workspaces remain, and the added one is named "Workspace 3" whichever was
    // closed.
    model.addWorkspace();
    QCOMPARE(model.workspaces().last().name, QStringLiteral("Workspace 3"));
}

// With one workspace there is nowhere to go and it returns false; with four, moving past either
// end wraps to the other.
void ClaudeTerminalSplitViewModelTest::switchAdjacentWraps()
{
    Model model(std::nullopt, nullptr, filePath());
    QVERIFY(!model.switchAdjacentWorkspace(1));
    for (int i = 0; i < 3; ++i)
        model.addWorkspace();
    QVERIFY(model.switchAdjacentWorkspace(1));
    QCOMPARE(model.activeWorkspaceId(), model.workspaces().first().id);
    QVERIFY(model.switchAdjacentWorkspace(-1));
    QCOMPARE(model.activeWorkspaceId(), model.workspaces().last().id);
}

// The moved workspace takes the target's index: ABCD with 0 onto 2 gives BCAD, and 3 onto 1 gives
// ADBC.
void ClaudeTerminalSplitViewModelTest::moveWorkspace_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("order");
    QTest::newRow("0 onto 2") << 0 << 2 << "BCAD";
    QTest::newRow("3 onto 1") << 3 << 1 << "ADBC";
    QTest::newRow("onto itself") << 1 << 1 << "ABCD";
}

void ClaudeTerminalSplitViewModelTest::moveWorkspace()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, order);
    Model model(std::nullopt, nullptr, filePath());
    for (int i = 0; i < 3; ++i)
        model.addWorkspace();
    for (int i = 0; i < 4; ++i)
        model.renameWorkspace(model.workspaces()[i].id, QString(QChar('A' + i)));
    const QUuid active = model.activeWorkspaceId();
    model.moveWorkspace(model.workspaces()[from].id, model.workspaces()[to].id);
    QCOMPARE(names(model).join(QString()), order);
    // Reordering keeps the same workspace active (D, added last).
    QCOMPARE(model.activeWorkspaceId(), active);
}

void ClaudeTerminalSplitViewModelTest::movePanesBetweenWorkspaces()
{
    Model model(std::nullopt, nullptr, filePath());
    const QUuid source = model.activeWorkspaceId();
    model.addPane();
    model.addPane();
    model.addWorkspace();
    const QUuid target = model.activeWorkspaceId();
    model.switchWorkspace(source);
    const QList<Model::Pane> row = model.panes();
    model.focus(row[1].id);

    // Moving a pane into its own workspace changes nothing.
    model.movePaneToWorkspace(row[1].id, source); // to itself: refused
    QCOMPARE(model.panes().size(), 3);
    // The source stays active, its focus falls back to row[0], and the moved pane goes to the end
    // of the target as its active pane.
    model.movePaneToWorkspace(row[1].id, target);
    QCOMPARE(model.activeWorkspaceId(), source);
    QCOMPARE(model.activePaneId(), row[0].id);
    QCOMPARE(model.workspaces()[1].panes.last().id, row[1].id);
    QCOMPARE(model.workspaces()[1].activePaneId, row[1].id);

    // The only pane of a workspace: it leaves a fresh pane behind.
    model.switchWorkspace(target);
    // Leaves the moved pane as the target's only pane.
    model.closePane(model.workspaces()[1].panes.first().id);
    QCOMPARE(model.panes().size(), 1);
    // Moving the only pane out leaves a fresh pane behind in the old workspace, and the new
    // workspace becomes active.
    model.movePaneToNewWorkspace(row[1].id);
    QCOMPARE(model.workspaces().size(), 3);
    QCOMPARE(model.activeWorkspace()->name, QStringLiteral("Workspace 3"));
    QCOMPARE(model.panes().first().id, row[1].id);
    QCOMPARE(model.workspaces()[1].panes.size(), 1);
    QVERIFY(model.workspaces()[1].panes.first().id != row[1].id);
}

// The signature joins repository, model, mode, agent id, command and restart token with '|'; for a
// non-default agent, model and mode become a single '-'.
void ClaudeTerminalSplitViewModelTest::signature_data()
{
    QTest::addColumn<QString>("repo");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<int>("token");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default agent") << "/Users/dev/app" << int(ClaudeCodeMode::build) << "claude" << 0
                                   << "/Users/dev/app|sonnet|build|claude|claude|0";
    QTest::newRow("plan, no folder") << "" << int(ClaudeCodeMode::plan) << "claude" << 3
                                     << "|sonnet|plan|claude|claude|3";
    QTest::newRow("other agent") << "/r" << int(ClaudeCodeMode::plan) << "codex" << 1 << "/r|-|codex|codex|1";
}

void ClaudeTerminalSplitViewModelTest::signature()
{
    QFETCH(QString, repo);
    QFETCH(int, mode);
    QFETCH(QString, agent);
    QFETCH(int, token);
    QFETCH(QString, expected);
    const CodingAgent coding = CodingAgent::resolve(agent, QString());
    QCOMPARE(Model::sessionSignature(repo, ClaudeModel::sonnet, ClaudeCodeMode(mode), coding, coding.command, token),
             expected);
}

// The context and both optional providers count each evaluation, showing when a new session is
// built.
void ClaudeTerminalSplitViewModelTest::sessionIsReusedUntilTheSignatureChanges()
{
    Model model(std::nullopt, nullptr, filePath());
    model.start(model.activePaneId(), m_dir.path());
    model.setAgent(CodingAgent::custom("my-agent"), model.activePaneId());
    int evaluated = 0;
    const auto context = [&] {
        ++evaluated;
        return QStringLiteral("ctx");
    };
    const auto none = [&]() -> std::optional<QString> {
        ++evaluated;
        return std::nullopt;
    };
    const AppTheme theme = AppTheme::nord();
    const auto ask = [&](ClaudeCodeMode mode) {
        return model.session(model.panes().first(), ClaudeModel::sonnet, mode, theme, context, none, none);
    };
    AgentTerminalSession *first = ask(ClaudeCodeMode::build);
    // Making the first session evaluates each of the three providers once.
    QCOMPARE(evaluated, 3);
    QCOMPARE(first->config().contextFileContent, QStringLiteral("ctx"));
    QCOMPARE(first->presenceAgentId, model.activePaneId().toString(QUuid::WithoutBraces).toLower());
    // The custom agent's signature ignores the mode, so the same session comes back and nothing is
    // evaluated again.
    QCOMPARE(ask(ClaudeCodeMode::plan), first); // the mode matters to the default agent only
    QCOMPARE(evaluated, 3);

    // The first launch marks the started pane as having run in its folder, and saves.
    QTRY_VERIFY(model.panes().first().hasRunInRepo);
    QVERIFY(model.isSavePending());

    // QPointer turns null once the replaced session is deleted, which the check further down waits
    // for.
    QPointer<AgentTerminalSession> old(first);
    model.restartTerminal(model.activePaneId());
    AgentTerminalSession *second = ask(ClaudeCodeMode::build);
    QVERIFY(second != first);
    QVERIFY(old->isTerminated());
    // The new session uses the session id drawn by the restart.
    QCOMPARE(second->config().sessionId, model.panes().first().sessionId);
    QTRY_VERIFY(old.isNull());

    model.setAgent(CodingAgent::claude(), model.activePaneId());
    AgentTerminalSession *claude = ask(ClaudeCodeMode::build);
    // The default agent's session is built without the context content, and for this agent a
    // change of mode does give a new session.
    QVERIFY(claude->config().contextFileContent.isEmpty());
    QVERIFY(ask(ClaudeCodeMode::plan) != claude);

    QVERIFY(model.workspaceHasRunningChats(model.activeWorkspaceId()));
    model.closePane(model.activePaneId());
    // Closing a pane drops its session, so its workspace no longer counts as having running chats.
    QVERIFY(!model.existingSession(model.activePaneId()));
    QVERIFY(!model.workspaceHasRunningChats(model.activeWorkspaceId()));
}

// start draws an upper-case session id. Restarting in the same folder keeps hasRunInRepo but
// clears the live directory; a different folder clears hasRunInRepo, keeps the session id and sets
// the new repository.
void ClaudeTerminalSplitViewModelTest::startInAnotherFolder()
{
    Model model(std::nullopt, nullptr, filePath());
    const QUuid id = model.activePaneId();
    model.start(id, QStringLiteral("/a"));
    const QString sessionId = *model.pane(id)->sessionId;
    QCOMPARE(sessionId, sessionId.toUpper());
    model.setLiveWorkingDir(QStringLiteral("/a-wt"), id.toString(QUuid::WithoutBraces));
    QVERIFY(model.pane(id)->liveWorkingDir);
    QList<Model::Pane> row = model.panes();
    row[0].hasRunInRepo = true;
    // setPanes writes the row back, the only way here to set hasRunInRepo directly.
    model.setPanes(row);

    model.start(id, QStringLiteral("/a"));
    QVERIFY(model.pane(id)->hasRunInRepo);
    QVERIFY(!model.pane(id)->liveWorkingDir);
    model.start(id, QStringLiteral("/b"));
    QVERIFY(!model.pane(id)->hasRunInRepo);
    QCOMPARE(model.pane(id)->sessionId, sessionId);
    QCOMPARE(model.pane(id)->repoPath, QStringLiteral("/b"));
    // Starting an unknown pane id leaves existing panes untouched.
    model.start(QUuid::createUuid(), QStringLiteral("/c"));
    QCOMPARE(model.pane(id)->repoPath, QStringLiteral("/b"));
}

void ClaudeTerminalSplitViewModelTest::folderSwitchCopiesTheTranscriptOffTheGuiThread()
{
    // The transcript is a FIFO here, so its copy waits until the test writes into it: before,
    // the switch copied on the GUI thread and never returned.
    Model model(std::nullopt, nullptr, filePath());
    const QUuid id = model.activePaneId();
    const QString from = m_dir.filePath("from");
    const QString to = m_dir.filePath("to");
    QVERIFY(QDir().mkpath(from) && QDir().mkpath(to));
    model.start(id, from);
    const QString sessionId = *model.pane(id)->sessionId;
    // The transcript path is the folder's project directory plus the session id and ".jsonl"; the
    // target path uses the same session id under the new folder.
    const QString source = ClaudeSessionService::projectDirectory(from) + '/' + sessionId + ".jsonl";
    const QString target = ClaudeSessionService::projectDirectory(to) + '/' + sessionId + ".jsonl";
    QVERIFY(QDir().mkpath(QFileInfo(source).path()));
    // A FIFO blocks its reader until something is written, so the copy can't finish before the
    // test writes.
    QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);

    model.start(id, to);
    QCOMPARE(model.pane(id)->repoPath, to);
    const auto none = []() -> std::optional<QString> { return std::nullopt; };
    AgentTerminalSession *session = model.session(*model.pane(id), ClaudeModel::sonnet, ClaudeCodeMode::build,
                                                  AppTheme::nord(), {}, none, none);
    QVERIFY(session->config().transcriptReady.isValid());
    session->startIfNeeded();
    // A zero pid means the process has not been launched while the transcript is still being
    // copied.
    QVERIFY(!session->pid()); // waits for the transcript

    QFile fifo(source);
    QVERIFY(fifo.open(QIODevice::WriteOnly)); // the copy has opened the other end
    fifo.write("{\"type\":\"user\"}\n");
    fifo.close();
    QTRY_VERIFY(session->config().transcriptReady.isFinished());
    QTRY_COMPARE(StateFile::read(target).data, QByteArray("{\"type\":\"user\"}\n"));
    // Closing the pane ends the session it started.
    model.closePane(id);
}

// Pane a is the reference. b is started in another repository but working live in a's folder; c,
// in a second workspace, has no repository but the same live folder.
void ClaudeTerminalSplitViewModelTest::sharedWorktreePeers()
{
    Model model(std::nullopt, nullptr, filePath());
    const QUuid a = model.activePaneId();
    QVERIFY(model.sharedWorktreePeers(a).isEmpty()); // not started
    model.start(a, QStringLiteral("/r/app"));
    model.addPane();
    const QUuid b = model.activePaneId();
    model.start(b, QStringLiteral("/r/other"));
    model.setLiveWorkingDir(QStringLiteral("/r/app"), b.toString(QUuid::WithoutBraces));
    model.addWorkspace();
    const QUuid c = model.activePaneId();
    model.start(c, std::nullopt);
    model.setLiveWorkingDir(QStringLiteral("/r/app"), c.toString(QUuid::WithoutBraces));
    model.renameWorkspace(model.activeWorkspaceId(), "Second");

    const QList<Model::SharedWorktreePeer> peers = model.sharedWorktreePeers(a);
    // Peers are listed as display name and workspace name, a itself excluded: b shows its folder
    // name, and c, with no folder, shows "Terminal".
    QCOMPARE(peers, (QList<Model::SharedWorktreePeer>{{"other", "Workspace 1"}, {"Terminal", "Second"}}));
}

void ClaudeTerminalSplitViewModelTest::axisOverrideIsStored()
{
    Model model(std::nullopt, nullptr, filePath());
    model.setPaneAxisOverride(std::nullopt);
    QSignalSpy changed(&model, &Model::paneAxisOverrideChanged);
    // From no override, three cycles give horizontal, vertical, then horizontal again, each stored
    // and each emitting.
    model.cycleAxisOverride();
    QCOMPARE(model.paneAxisOverride(), Model::PaneAxis::horizontal);
    model.cycleAxisOverride();
    QCOMPARE(UserDefaults::standard().stringValue(Model::kPaneAxisKey), QStringLiteral("vertical"));
    model.cycleAxisOverride();
    QCOMPARE(model.paneAxisOverride(), Model::PaneAxis::horizontal);
    QCOMPARE(changed.size(), 3);
    // Toggling away from horizontal while the override is horizontal gives vertical.
    model.togglePaneAxis(Model::PaneAxis::horizontal);
    QCOMPARE(model.paneAxisOverride(), Model::PaneAxis::vertical);

    // A stored value that names no axis restores as no override, and the key is removed.
    UserDefaults::standard().setValue(Model::kPaneAxisKey, "diagonal");
    Model restored(std::nullopt, nullptr, filePath());
    QVERIFY(!restored.paneAxisOverride());
    QVERIFY(!UserDefaults::standard().contains(Model::kPaneAxisKey));
}

// '/' in a pane name becomes '-'; with no name, the folder's last component is used; with neither,
// "session.txt".
void ClaudeTerminalSplitViewModelTest::exportFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("named") << "api/server" << "/r/web" << "api-server.txt";
    QTest::newRow("folder") << "" << "/r/web" << "web.txt";
    QTest::newRow("nothing") << "" << "" << "session.txt";
}

void ClaudeTerminalSplitViewModelTest::exportFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    Model model(std::nullopt, nullptr, filePath());
    const QUuid id = model.activePaneId();
    if (!folder.isEmpty())
        model.start(id, folder);
    model.renamePane(id, name);
    QCOMPARE(model.exportFileName(id), expected);
    // Without a session there is no text, so exportText returns an empty optional.
    QVERIFY(!model.exportText(id)); // no session yet: nothing to export
}

// A successful write adds no toast; a failed one returns false and adds one error toast, shown
// first as the newest.
void ClaudeTerminalSplitViewModelTest::exportFailureIsReported()
{
    const qsizetype before = ToastManager::shared().activeToasts().size();
    QVERIFY(Model::writeExport(m_dir.filePath("out.txt"), QStringLiteral("é text")));
    QCOMPARE(ToastManager::shared().activeToasts().size(), before);
    QVERIFY(!Model::writeExport(QStringLiteral("/proc/no-such/out.txt"), QStringLiteral("text")));
    QCOMPARE(ToastManager::shared().activeToasts().size(), before + 1);
    QCOMPARE(ToastManager::shared().activeToasts().first().style, ToastManager::Style::error);
}

void ClaudeTerminalSplitViewModelTest::buildOutputIsOneStream()
{
    qputenv("SHELL", "/bin/sh");
    Model model(std::nullopt, nullptr, filePath());
    const QUuid id = model.activePaneId();
    model.start(id, m_dir.path());
    // With no saved command, runBuild does nothing and startedOnce stays false.
    model.runBuild(id); // nothing saved: nothing runs
    QVERIFY(!model.buildState(id)->startedOnce);
    // "é" split across two writes, and a failing exit.
    model.setBuildCommand("  printf 'caf\\303'; sleep 0.2; printf '\\251!\\n'; exit 3\n", id);
    // The saved command is trimmed of leading spaces and the trailing newline.
    QCOMPARE(model.savedBuildCommand(id), QStringLiteral("printf 'caf\\303'; sleep 0.2; printf '\\251!\\n'; exit 3"));
    model.runBuild(id);
    BuildRunState *state = model.buildState(id);
    QVERIFY(state->isRunning);
    // This second call must not start a second run; the output would otherwise show the text
    // twice.
    model.runBuild(id); // a second run waits for the first
    QTRY_VERIFY_WITH_TIMEOUT(!state->isRunning, 20000);
    QCOMPARE(state->output, QStringLiteral("café!\n"));
    QCOMPARE(state->exitCode, 3);
    QVERIFY(!state->process);

    state->appendOutput(QString(450'000, QLatin1Char('x')));
    // Past the limit, appendOutput trims the output down to kOutputKept.
    QCOMPARE(state->output.size(), BuildRunState::kOutputKept);
}

void ClaudeTerminalSplitViewModelTest::closingStopsTheWholeBuild_data()
{
    QTest::addColumn<bool>("closeWorkspace");
    QTest::newRow("pane") << false;
    QTest::newRow("workspace") << true;
}

// The command puts a sleep in the background, writes its pid, and waits. Closing must end that
// grandchild too, not only the shell.
void ClaudeTerminalSplitViewModelTest::closingStopsTheWholeBuild()
{
    QFETCH(bool, closeWorkspace);
    qputenv("SHELL", "/bin/sh");
    Model model(std::nullopt, nullptr, filePath());
    model.addWorkspace();
    model.addPane();
    const QUuid id = model.activePaneId();
    model.start(id, m_dir.path());
    // The file name carries the row's flag, so the two rows don't read each other's pid.
    const QString pidFile = m_dir.filePath(QStringLiteral("grandchild-%1").arg(closeWorkspace));
    model.setBuildCommand(QStringLiteral("sleep 60 & echo $! > '%1'; wait").arg(pidFile), id);
    model.runBuild(id);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 20000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 grandchild = file.readAll().trimmed().toLongLong();
    QVERIFY(grandchild > 0 && !test::processIsGone(grandchild));

    if (closeWorkspace)
        model.closeWorkspace(model.activeWorkspaceId());
    else
        model.closePane(id);
    QTRY_VERIFY_WITH_TIMEOUT(test::processIsGone(grandchild), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!model.buildState(id)->isRunning, 20000);
}

// The exit code reports the ending signal: 15 (SIGTERM) when the request ends the build, 9
// (SIGKILL) when TERM is ignored. The quit rows destroy the model instead of calling stopBuild.
void ClaudeTerminalSplitViewModelTest::stopEndsTheGroupAndReportsTheSignal_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("expectedExit");
    QTest::addColumn<bool>("quit");
    QTest::newRow("stop") << QString() << 15 << false;
    // What ignores the request is killed after the grace time.
    QTest::newRow("stop, TERM ignored") << "trap '' TERM; " << 9 << false;
    QTest::newRow("quit") << QString() << 15 << true;
    QTest::newRow("quit, TERM ignored") << "trap '' TERM; " << 9 << true;
}

void ClaudeTerminalSplitViewModelTest::stopEndsTheGroupAndReportsTheSignal()
{
    QFETCH(QString, prefix);
    QFETCH(int, expectedExit);
    QFETCH(bool, quit);
    qputenv("SHELL", "/bin/sh");
    auto model = std::make_unique<Model>(std::nullopt, nullptr, filePath());
    const QUuid id = model->activePaneId();
    model->start(id, m_dir.path());
    const QString pidFile = m_dir.filePath(QStringLiteral("stopped-%1").arg(QTest::currentDataTag()));
    // The nested sh adds a grandchild sleep, so the check covers the whole group, not only the
    // direct child.
    model->setBuildCommand(prefix + QStringLiteral("sh -c 'sleep 1000 & wait' & echo $! > '%1'; wait").arg(pidFile), id);
    model->runBuild(id);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 20000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 child = file.readAll().trimmed().toLongLong();
    BuildRunState *state = model->buildState(id);
    // The build's process is the group leader, so its pid is the group id used with kill below.
    const pid_t group = pid_t(state->process->processId());
    if (quit) {
        // Destroying the model must stop a running build just as stopBuild does.
        model.reset();
    } else {
        model->stopBuild(id);
        QTRY_VERIFY_WITH_TIMEOUT(!state->isRunning, 20000);
        QCOMPARE(state->exitCode, expectedExit);
    }
    QTRY_VERIFY_WITH_TIMEOUT(test::processIsGone(child), 20000);
    // kill with a negative id and signal 0 only probes the group, failing once no member is left.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(-group, 0) != 0, 20000); // nothing of the group is left
}

// Clearing isRunning lets a second runBuild start while the first process is still alive. The old
// run's output "old" and exit code 4 must not reach the shared state.
void ClaudeTerminalSplitViewModelTest::lateCallbacksOfAnOlderRunAreDropped()
{
    qputenv("SHELL", "/bin/sh");
    Model model(std::nullopt, nullptr, filePath());
    const QUuid id = model.activePaneId();
    model.start(id, m_dir.path());
    model.setBuildCommand(QStringLiteral("sleep 0.5; echo old; exit 4"), id);
    model.runBuild(id);
    BuildRunState *state = model.buildState(id);
    QPointer<QProcess> old = state->process;
    // The old run is taken as over before its process has ended; a new run starts.
    state->isRunning = false;
    model.setBuildCommand(QStringLiteral("echo new"), id);
    model.runBuild(id);
    // The wait lasts until the old QProcess is deleted, so any late callbacks from it have had
    // their chance to arrive.
    QTRY_VERIFY_WITH_TIMEOUT(!state->isRunning && !old, 20000);
    QCOMPARE(state->output, QStringLiteral("new\n"));
    QCOMPARE(state->exitCode, 0);
}

void ClaudeTerminalSplitViewModelTest::launchFailureIsReported()
{
    qputenv("SHELL", "/bin/sh");
    Model model(std::nullopt, nullptr, filePath());
    const QUuid id = model.activePaneId();
    const QString gone = m_dir.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(gone));
    model.start(id, gone);
    model.setBuildCommand(QStringLiteral("echo never"), id);
    // The folder is removed after start, so launching in it fails.
    QVERIFY(QDir(gone).removeRecursively());
    model.runBuild(id);
    BuildRunState *state = model.buildState(id);
    QTRY_VERIFY_WITH_TIMEOUT(!state->isRunning, 20000);
    // A launch failure ends the run with exit code -1 and a "Failed to start: " message as the
    // output.
    QCOMPARE(state->exitCode, -1);
    QVERIFY2(state->output.startsWith(QStringLiteral("Failed to start: ")), qPrintable(state->output));
}

CORVANE_TEST_MAIN(ClaudeTerminalSplitViewModelTest)
#include "ClaudeTerminalSplitViewModelTest.moc"
