/*
 * Checks how the presence HUD sorts agent records into workspace groups, what status text and
 * colours it gives each state, and how the list in the sidebar behaves. The grouping rows each run
 * a list of records through the static grouped() call with one fixed set of live panes,
 * pane-to-workspace links, workspace names and workspace order. The detail rows call the static
 * text and colour helpers directly. The sidebar test drives a real AppState: it registers agents
 * under pane ids, then clicks a row and checks that the matching pane, workspace and chat section
 * are brought forward.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "Services/PermissionHookService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "ViewModels/PresenceStore.h"
#include "Views/Presence/AgentPresenceHUD.h"
#include "Views/SidebarView.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Builds a minimal record with the agent kind fixed to "claude"; the grouping and text checks
// below only read the id, label and state.
AgentPresence record(const QString &id, const QString &label, PresenceState state)
{
    AgentPresence presence;
    presence.agentId = id;
    presence.label = label;
    presence.agentKind = "claude";
    presence.state = state;
    return presence;
}

// Presence ids here are lower-case UUID text without braces, so a pane's QUuid is turned into that
// form before it is registered or looked up.
QString lowerId(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

} // namespace

class AgentPresenceHUDTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void grouping_data();
    void grouping();
    void details_data();
    void details();
    void sidebarListShowsAndReveals();
};

void AgentPresenceHUDTest::grouping_data()
{
    // Records as "id:label:state"; the expected list as "group|ids" per group, ";" between groups.
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("waiting");
    QTest::addColumn<QString>("expected");
    QTest::newRow("labels by character code, one flat group")
        << QStringList{"p1:b:done", "p2:B:done", "p3:a:done"} << "" << "W1|p2,p3,p1";
    QTest::newRow("waiting first, also from a pending request")
        << QStringList{"p1:a:done", "p2:b:waiting", "p3:c:working"} << "p3" << "W1|p2,p3,p1";
    // The live pane is "p1", so this row only passes if id matching ignores letter case.
    QTest::newRow("a pane id in other letter case is live") << QStringList{"P1:a:done"} << "" << "W1|P1";
    QTest::newRow("no pane: not listed") << QStringList{"zz:a:done", "p1:b:done"} << "" << "W1|p1";
    // p6 is live but has no workspace entry, so it lands in "__other__" after the ordered
    // workspaces; W2 has no entry in workspaceNames and must fall back to the name "Workspace".
    QTest::newRow("workspace order, then other")
        << QStringList{"p4:x:done", "p5:y:done", "p1:z:done", "p6:w:done"} << "" << "W1|p1;W2|p4,p5;__other__|p6";
    // p7 belongs to W9, which is not in workspaceOrder, so it is left out instead of going to
    // "__other__".
    QTest::newRow("workspace out of the order: not listed") << QStringList{"p7:a:done", "p1:b:done"} << "" << "W1|p1";
}

void AgentPresenceHUDTest::grouping()
{
    QFETCH(QStringList, records);
    QFETCH(QString, waiting);
    QFETCH(QString, expected);
    AgentPresenceHUD::Inputs inputs;
    // The same pane setup serves every row; only the records and the optional waiting id change
    // between rows.
    inputs.livePaneIds = {"p1", "p2", "p3", "p4", "p5", "p6", "p7"};
    inputs.paneWorkspace = {{"p1", "W1"}, {"p2", "W1"}, {"p3", "W1"}, {"p4", "W2"}, {"p5", "W2"}, {"p7", "W9"}};
    inputs.workspaceNames = {{"W1", "One"}};
    inputs.workspaceOrder = {"W1", "W2"};
    if (!waiting.isEmpty())
        inputs.waitingAgentIds = {waiting};
    QList<AgentPresence> agents;
    for (const QString &text : records) {
        // Each record is "id:label:state", e.g. "p2:b:waiting"; the state text must parse, because
        // the optional is dereferenced without a check.
        const QStringList parts = text.split(':');
        agents.append(record(parts[0], parts[1], *presenceStateFromRawValue(parts[2])));
    }
    QStringList actual;
    // For the first row the labels "b", "B" and "a" come out as p2, p3, p1: upper-case "B" (66)
    // sorts before "a" (97) and "b" (98).
    for (const AgentPresenceHUD::HUDGroup &group : AgentPresenceHUD::grouped(agents, inputs)) {
        QStringList ids;
        for (const AgentPresence &agent : group.agents)
            ids.append(agent.agentId);
        actual.append(group.id + "|" + ids.join(','));
        // Only the fallback names are asserted; named workspaces such as W1 are compared by id
        // alone.
        if (group.id == "W2")
            QCOMPARE(group.name, "Workspace");
        if (group.id == "__other__")
            QCOMPARE(group.name, "Other");
    }
    QCOMPARE(actual.join(';'), expected);
}

void AgentPresenceHUDTest::details_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("text");
    QTest::newRow("running with a tool") << "working" << "Bash" << "running (Bash)";
    QTest::newRow("running") << "working" << "" << "running";
    QTest::newRow("waiting") << "waiting" << "" << "Waiting for response";
    QTest::newRow("done") << "done" << "" << "done";
    QTest::newRow("crashed") << "crashed" << "" << "crashed";
    QTest::newRow("ended") << "ended" << "" << "ended";
}

void AgentPresenceHUDTest::details()
{
    QFETCH(QString, state);
    QFETCH(QString, tool);
    QFETCH(QString, text);
    AgentPresence agent = record("a", "A", *presenceStateFromRawValue(state));
    if (!tool.isEmpty())
        agent.currentTool = tool;
    // detail() takes the state as a separate argument, so the text is checked against the record's
    // own state here.
    QCOMPARE(AgentPresenceHUD::detail(agent, agent.state), text);
    const QColor secondary(100, 100, 100);
    // A crashed agent: red dot, secondary text.
    if (state == "crashed") {
        // The text of a crashed row keeps the secondary colour, while its status dot must take
        // some other colour.
        QCOMPARE(AgentPresenceHUD::detailColor(agent.state, secondary), secondary);
        QVERIFY(AgentPresenceHUD::statusColor(agent.state, secondary) != secondary);
    }
}

void AgentPresenceHUDTest::sidebarListShowsAndReveals()
{
    AppState state;
    SidebarView sidebar(state);
    sidebar.resize(260, 700);
    sidebar.show();
    AgentPresenceHUD *list = sidebar.presenceList();
    QVERIFY(list);
    // Before the pane model exists nothing is listed, even with records.
    state.presenceStore()->apply(presenceEvent("someone", PresenceSignal::toolUse, QDateTime::currentDateTimeUtc()));
    QVERIFY(!list->hasAgents());
    // isVisibleTo(&sidebar) checks that the list is hidden inside the sidebar, whatever the window
    // state.
    QVERIFY(!list->isVisibleTo(&sidebar));

    ClaudeTerminalSplitViewModel *model = state.getClaudeTerminalSplitVM();
    const QUuid first = model->panes().first().id;
    // After addWorkspace the first pane of the pane list belongs to the new workspace, so "second"
    // is a pane in a different workspace from "first" and the HUD shows two groups.
    model->addWorkspace();
    const QUuid second = model->panes().first().id;
    state.presenceStore()->registerAgent(lowerId(first), "first", "claude", "", QDateTime::currentDateTimeUtc());
    state.presenceStore()->registerAgent(lowerId(second), "second", "codex", "", QDateTime::currentDateTimeUtc());
    // The list refreshes after registration instead of at once, so the check is polled.
    QTRY_VERIFY(list->hasAgents());
    QCOMPARE(list->groups().size(), 2);
    QVERIFY(list->isVisibleTo(&sidebar));
    // Group header labels are named with the workspace id in upper case, while rows use the
    // lower-case agent id.
    QVERIFY(list->findChild<QLabel *>("presenceGroup-" + model->workspaces().first().id.toString(QUuid::WithoutBraces).toUpper()));

    // A waiting agent reads so on its row.
    state.presenceStore()->apply(presenceEvent(lowerId(first), PresenceSignal::notification, QDateTime::currentDateTimeUtc()));
    QAbstractButton *row = nullptr;
    // Polled until the row exists and is shown, because the waiting state comes in through apply()
    // and the row is rebuilt afterwards.
    QTRY_VERIFY((row = list->findChild<QAbstractButton *>("presenceRow-" + lowerId(first))) && row->isVisible());
    QCOMPARE(row->accessibleName(), "first, Waiting for response");

    // A click reveals the pane in its workspace and shows the agents.
    state.setSelectedSection(SidebarSection::todos);
    // Registering the second workspace left it active, so the click below must switch the active
    // workspace back.
    QVERIFY(model->activeWorkspaceId() != model->workspaces().first().id);
    QTest::mouseClick(row, Qt::LeftButton);
    QTRY_COMPARE(model->activeWorkspaceId(), model->workspaces().first().id);
    QCOMPARE(model->activePaneId(), first);
    QCOMPARE(state.selectedSection(), SidebarSection::chat);
}

CORVANE_TEST_MAIN(AgentPresenceHUDTest)
#include "AgentPresenceHUDTest.moc"
