#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Services/GitHubAuth.h"
#include "ViewModels/AppState.h"
#include "ViewModels/NotificationsStore.h"
#include "ViewModels/PRReviewWatcher.h"
#include "Views/Inbox/InboxToolbarButton.h"
#include "Views/MainToolbar.h"
#include "app/ContentView.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The inbox in the main window: one button at the trailing end of the toolbar, and the two
// pollers started when the window first shows.
class MainWindowInboxTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theButtonSitsAtTheEndOnce();
    void showingStartsThePollersOnce();
};

void MainWindowInboxTest::theButtonSitsAtTheEndOnce()
{
    AppState state;
    ContentView window(state);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<InboxToolbarButton *> buttons = window.findChildren<InboxToolbarButton *>();
    QCOMPARE(buttons.size(), 1);
    InboxToolbarButton *inbox = buttons.first();
    QCOMPARE(inbox, window.inboxButton());
    QCOMPARE(inbox->accessibleName(), QStringLiteral("Inbox"));
    QCOMPARE(inbox->toolTip(), QStringLiteral("Inbox"));
    QVERIFY(inbox->isVisible());
    // Right of every toolbar button.
    const int inboxLeft = inbox->mapTo(&window, QPoint(0, 0)).x();
    for (QToolButton *button : window.toolbar()->findChildren<QToolButton *>())
        if (button->isVisible())
            QVERIFY2(button->mapTo(&window, QPoint(button->width(), 0)).x() <= inboxLeft,
                     qPrintable(button->objectName()));
    // Shown again, the window keeps its one button.
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.findChildren<InboxToolbarButton *>().size(), 1);
}

void MainWindowInboxTest::showingStartsThePollersOnce()
{
    AppState state;
    ContentView window(state);
    QSignalSpy notifications(state.notificationsStore(), &NotificationsStore::refreshed);
    QSignalSpy reviews(state.prReviewWatcher(), &PRReviewWatcher::refreshed);
    // Nothing polls before the window shows.
    QVERIFY(!state.notificationsStore()->isStarted());
    QVERIFY(!state.prReviewWatcher()->isStarted());
    QCOMPARE(notifications.count(), 0);
    QCOMPARE(reviews.count(), 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(notifications.count() > 0 || notifications.wait(30000));
    QVERIFY(reviews.count() > 0 || reviews.wait(30000));
    // Hidden and shown again, no second poll loop starts (the next poll is a minute away).
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A signed-out poll answers at once, so a second start would already show here.
    QCoreApplication::processEvents();
    QCOMPARE(notifications.count(), 1);
    QCOMPARE(reviews.count(), 1);
}

CORVANE_TEST_MAIN(MainWindowInboxTest)
#include "MainWindowInboxTest.moc"
