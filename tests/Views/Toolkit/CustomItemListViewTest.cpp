/*
 * Checks that the item list decides a left click by the point where it lands in the viewport. A
 * click on the share button emits shareRequested only, and a click anywhere else in the row emits
 * itemActivated only. One global item is shown in the rows look and the pointer is parked outside
 * the window. The click then comes with no move before it, so the pointer's position cannot decide
 * the outcome.
 */
#include <QCursor>
#include <QSignalSpy>
#include <QTest>

#include "Views/Toolkit/CustomItemListView.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// A click is judged where it landed, not where the pointer happens to be: a click that comes
// without a pointer move (keyboard-driven or assistive tools) on the share button shares.
class CustomItemListViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clickIsJudgedWhereItLanded_data();
    void clickIsJudgedWhereItLanded();
};

void CustomItemListViewTest::clickIsJudgedWhereItLanded_data()
{
    QTest::addColumn<bool>("onShareButton");
    QTest::addColumn<bool>("shares");
    QTest::newRow("share button") << true << true;
    QTest::newRow("rest of the row") << false << false;
}

void CustomItemListViewTest::clickIsJudgedWhereItLanded()
{
    QFETCH(bool, onShareButton);
    QFETCH(bool, shares);
    CustomItemListView list(CustomItemListView::Look::rows, AppTheme(), QStringLiteral("skillsList"),
                            QStringLiteral("Skills"));
    CustomItem item;
    item.id = QStringLiteral("global-skill-notes");
    item.name = QStringLiteral("notes");
    item.description = QStringLiteral("Writes release notes");
    item.scope = CustomItem::Scope::global;
    item.url = QStringLiteral("/tmp/notes.skill");
    list.itemModel().setItems({item});
    list.setShareEnabled(true);
    list.resize(600, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    // The model mixes header rows with item rows. The loop keeps the last non-header row, which
    // with one item is that item's row, and leaves -1 if only headers exist.
    int row = -1;
    for (int i = 0; i < list.model()->rowCount(); ++i)
        if (!list.model()->index(i, 0).data(CustomItemListModel::IsHeaderRole).toBool())
            row = i;
    QVERIFY(row >= 0);
    const QRect rect = list.visualRect(list.model()->index(row, 0));
    const QRect share = CustomItemListView::shareButtonRect(rect);
    // The share point must lie inside the row, or the click would miss the item altogether.
    QVERIFY(rect.contains(share));
    // The other point sits 10 pixels in from the row's left edge at mid-height, which the test
    // takes to be clear of the share button.
    const QPoint at = onShareButton ? share.center() : QPoint(rect.left() + 10, rect.center().y());
    // The pointer is somewhere else altogether.
    QCursor::setPos(list.mapToGlobal(QPoint(-50, -50)));

    QSignalSpy shared(&list, &CustomItemListView::shareRequested);
    QSignalSpy opened(&list, &CustomItemListView::itemActivated);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    // Exactly one of the two signals fires, and only once.
    QCOMPARE(shared.count(), shares ? 1 : 0);
    QCOMPARE(opened.count(), shares ? 0 : 1);
}

CORVANE_TEST_MAIN(CustomItemListViewTest)
#include "CustomItemListViewTest.moc"
