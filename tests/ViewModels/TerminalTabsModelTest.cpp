/*
 * Tests a model of terminal tabs. It starts with one active tab titled zsh and no cached session,
 * and addTab appends a tab and activates it. close returns true only once no tabs remain, telling
 * the caller to close the window. restartActive raises a per-tab restart token and emits one
 * signal per call.
 */
#include <QSignalSpy>
#include <QTest>

#include "ViewModels/TerminalTabsModel.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class TerminalTabsModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsWithOneActiveTab();
    void closingAnInactiveTabKeepsTheActiveOne();
    void closingTheActiveTabActivatesTheLast();
    void closingTheOnlyTabAsksToClose();
    void restartKeepsTheTabAndRaisesItsToken();
};

void TerminalTabsModelTest::startsWithOneActiveTab()
{
    TerminalTabsModel model;
    QCOMPARE(model.tabs().size(), 1);
    QCOMPARE(model.activeTabID(), model.tabs().front());
    QCOMPARE(model.title(model.activeTabID()), QStringLiteral("zsh"));
    QVERIFY(model.cachedSession(model.activeTabID()) == nullptr);
    model.addTab();
    QCOMPARE(model.tabs().size(), 2);
    QCOMPARE(model.activeTabID(), model.tabs().back());
}

void TerminalTabsModelTest::closingAnInactiveTabKeepsTheActiveOne()
{
    TerminalTabsModel model;
    const QUuid first = model.activeTabID();
    model.addTab();
    const QUuid second = model.activeTabID();
    model.addTab();
    const QUuid third = model.activeTabID();
    model.focus(second);
    // Tabs remain after closing an inactive tab, so close returns false and the focus stays on the
    // second tab.
    QVERIFY(!model.close(first));
    QCOMPARE(model.activeTabID(), second);
    QCOMPARE(model.tabs(), (QList<QUuid>{second, third}));
}

void TerminalTabsModelTest::closingTheActiveTabActivatesTheLast()
{
    TerminalTabsModel model;
    const QUuid first = model.activeTabID();
    model.addTab();
    model.addTab();
    const QUuid third = model.activeTabID();
    model.focus(first);
    // Closing the active first tab activates the last tab in the list, the third, not its
    // neighbour.
    QVERIFY(!model.close(first));
    QCOMPARE(model.activeTabID(), third);
}

void TerminalTabsModelTest::closingTheOnlyTabAsksToClose()
{
    TerminalTabsModel model;
    const QUuid only = model.activeTabID();
    // Closing an unknown id must not empty the list; the single tab survives.
    QVERIFY(!model.close(QUuid::createUuid()) || model.tabs().isEmpty());
    QCOMPARE(model.tabs().size(), 1);
    QVERIFY(model.close(only));
    QVERIFY(model.tabs().isEmpty());
    // Once the list is empty, activeTabID still holds the id of the closed tab, and closing again
    // still returns true.
    QCOMPARE(model.activeTabID(), only);
    QVERIFY(model.close(only)); // nothing left: still true
}

void TerminalTabsModelTest::restartKeepsTheTabAndRaisesItsToken()
{
    TerminalTabsModel model;
    model.addTab();
    const QList<QUuid> tabs = model.tabs();
    QSignalSpy spy(&model, &TerminalTabsModel::restartTokensChanged);
    // Each restart raises only the active tab's token and emits restartTokensChanged. A tab that
    // was never restarted reads 0 through value().
    model.restartActive();
    model.restartActive();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(model.tabs(), tabs);
    QCOMPARE(model.activeTabID(), tabs.back());
    QCOMPARE(model.restartTokens().value(tabs.back()), 2);
    QCOMPARE(model.restartTokens().value(tabs.front()), 0);
}

CORVANE_TEST_MAIN(TerminalTabsModelTest)
#include "TerminalTabsModelTest.moc"
