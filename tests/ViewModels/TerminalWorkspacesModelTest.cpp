/*
 * Tests a list of workspaces, where each workspace holds an id and its own TerminalSplitModel, and
 * exactly one workspace is active. add appends a workspace and activates it. Closing the active
 * workspace activates the one before it, or the new first when index 0 closes. Closing the only
 * workspace replaces it with a fresh one and disposes of the old model through a deferred delete.
 * Switching with a step never wraps around, and unknown ids are ignored by both close and
 * switchTo.
 */
#include <QSignalSpy>
#include <QTest>

#include "ViewModels/TerminalSplitModel.h"
#include "ViewModels/TerminalWorkspacesModel.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class TerminalWorkspacesModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsWithOneActiveWorkspace();
    void closingActivatesTheOneBefore_data();
    void closingActivatesTheOneBefore();
    void closingTheOnlyWorkspaceReplacesIt();
    void closingUnknownOrInactive();
    void switchingDoesNotWrap();
    void activeFallsBackToTheFirst();
};

void TerminalWorkspacesModelTest::startsWithOneActiveWorkspace()
{
    TerminalWorkspacesModel model;
    QCOMPARE(model.workspaces().size(), 1);
    QCOMPARE(model.activeID(), model.workspaces().front().id);
    // active() returns the split model pointer that belongs to the active workspace.
    QCOMPARE(model.active(), model.workspaces().front().model);
    QVERIFY(!model.canClose());
    // A new workspace's split model starts with a single pane.
    QCOMPARE(model.active()->root().leafIDs().size(), 1);
    model.add();
    QCOMPARE(model.workspaces().size(), 2);
    QCOMPARE(model.activeID(), model.workspaces().back().id);
    QVERIFY(model.canClose());
}

void TerminalWorkspacesModelTest::closingActivatesTheOneBefore_data()
{
    // There are three workspaces. Closing index 0 has no predecessor, so the workspace originally
    // at index 1 takes over.
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("expected"); // index in the original list
    QTest::newRow("index 2 → 1") << 2 << 1;
    QTest::newRow("index 0 → the new first") << 0 << 1;
    QTest::newRow("index 1 → 0") << 1 << 0;
}

void TerminalWorkspacesModelTest::closingActivatesTheOneBefore()
{
    QFETCH(int, closed);
    QFETCH(int, expected);
    TerminalWorkspacesModel model;
    model.add();
    model.add();
    const QList<TerminalWorkspacesModel::Workspace> before = model.workspaces();
    // The test switches to the workspace first so the close under test is a close of the active
    // one.
    model.switchTo(before.at(closed).id);
    model.close(before.at(closed).id);
    QCOMPARE(model.workspaces().size(), 2);
    QCOMPARE(model.activeID(), before.at(expected).id);
}

void TerminalWorkspacesModelTest::closingTheOnlyWorkspaceReplacesIt()
{
    TerminalWorkspacesModel model;
    const QUuid only = model.activeID();
    // QPointer turns null when the model object is destroyed, which lets the test watch the
    // deletion happen.
    QPointer<TerminalSplitModel> oldModel = model.active();
    model.close(only);
    QCOMPARE(model.workspaces().size(), 1);
    QVERIFY(model.activeID() != only);
    QVERIFY(model.active() != oldModel.data());
    // The old model still exists after close. Delivering the pending DeferredDelete events here is
    // what destroys it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(oldModel.isNull());
}

void TerminalWorkspacesModelTest::closingUnknownOrInactive()
{
    TerminalWorkspacesModel model;
    model.add();
    const QUuid first = model.workspaces().front().id;
    const QUuid second = model.activeID();
    QSignalSpy spy(&model, &TerminalWorkspacesModel::workspacesChanged);
    // An unknown id emits no workspacesChanged.
    model.close(QUuid::createUuid());
    QCOMPARE(spy.count(), 0);
    // Closing the inactive first workspace leaves the active second workspace in place.
    model.close(first);
    QCOMPARE(model.activeID(), second);
    QCOMPARE(model.workspaces().size(), 1);
}

void TerminalWorkspacesModelTest::switchingDoesNotWrap()
{
    TerminalWorkspacesModel model;
    model.add();
    model.add();
    const auto ws = model.workspaces();
    QSignalSpy spy(&model, &TerminalWorkspacesModel::activeIDChanged);
    // Three workspaces exist and the third is active, so a step of +1 moves nothing and emits no
    // activeIDChanged.
    model.switchAdjacent(1); // already last
    QCOMPARE(spy.count(), 0);
    model.switchAdjacent(-1);
    QCOMPARE(model.activeID(), ws.at(1).id);
    model.switchTo(ws.at(0).id);
    model.switchAdjacent(-1);
    QCOMPARE(model.activeID(), ws.at(0).id);
    // switchTo with an id that matches no workspace leaves the active one unchanged.
    model.switchTo(QUuid::createUuid());
    QCOMPARE(model.activeID(), ws.at(0).id);
}

void TerminalWorkspacesModelTest::activeFallsBackToTheFirst()
{
    // activeID can only name a workspace through the public operations; the
    // fallback guards a stale id, so check that every operation keeps it valid.
    TerminalWorkspacesModel model;
    model.add();
    // The active workspace is at index 1, so closing it activates index 0, the only workspace
    // left.
    model.close(model.activeID());
    bool found = false;
    for (const auto &w : model.workspaces())
        found = found || w.id == model.activeID();
    QVERIFY(found);
    QCOMPARE(model.active(), model.workspaces().front().model);
}

CORVANE_TEST_MAIN(TerminalWorkspacesModelTest)
#include "TerminalWorkspacesModelTest.moc"
