#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "Models/AppTheme.h"
#include "Views/SharedWorktreeTag.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using Peer = SharedWorktreeTag::Peer;

namespace {

// A tag over a terminal that fills its host.
struct Host
{
    QWidget window;
    QWidget terminal{&window};
    SharedWorktreeTag tag{&window};
    explicit Host(const QSize &size)
    {
        window.resize(size);
        terminal.setGeometry(QRect(QPoint(), size));
        tag.setAnchor(&terminal);
        window.show();
    }
};

} // namespace

class SharedWorktreeTagTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void texts_data();
    void texts();
    void dismissHoldsUntilThePeersChange();
    void longNameStaysOnOneLine();
};

void SharedWorktreeTagTest::texts_data()
{
    QTest::addColumn<QList<Peer>>("peers");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("key");
    // An empty list gives the bare label, the tooltip prefix alone, and an empty key.
    QTest::newRow("none") << QList<Peer>{} << "Same folder" << "Also active in: " << "";
    QTest::newRow("one") << QList<Peer>{{"A", "X"}} << "Same folder as A" << "Also active in: A · X" << "A";
    // The label names the first peer and counts the rest as "+1"; the tooltip joins each "name ·
    // second field" pair with ", ".
    QTest::newRow("two") << QList<Peer>{{"A", "X"}, {"B", "Y"}} << "Same folder as A +1"
                         << "Also active in: A · X, B · Y" << "A|B";
    // The key sorts the names and joins them with "|", while label and tooltip keep input order:
    // "c" leads the label, but the key is "a|b|c".
    QTest::newRow("three, key sorted") << QList<Peer>{{"c", "X"}, {"a", "X"}, {"b", "Y"}} << "Same folder as c +2"
                                       << "Also active in: c · X, a · X, b · Y" << "a|b|c";
}

void SharedWorktreeTagTest::texts()
{
    QFETCH(QList<Peer>, peers);
    QFETCH(QString, label);
    QFETCH(QString, tooltip);
    QFETCH(QString, key);
    QCOMPARE(SharedWorktreeTag::label(peers), label);
    QCOMPARE(SharedWorktreeTag::tooltip(peers), tooltip);
    QCOMPARE(SharedWorktreeTag::peerKey(peers), key);
}

void SharedWorktreeTagTest::dismissHoldsUntilThePeersChange()
{
    Host host(QSize(400, 300));
    SharedWorktreeTag &tag = host.tag;
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    AppTheme theme;
    theme.isDark = true;
    tag.setPeers({{"B", "X"}, {"A", "Y"}}, theme);
    QVERIFY(tag.isVisible());
    // The bottom-right corner sits kPadding inside the terminal's last pixel (399, 299); a
    // kPadding of 8 gives (391, 291).
    QCOMPARE(tag.geometry().bottomRight(), QPoint(399 - SharedWorktreeTag::kPadding, 299 - SharedWorktreeTag::kPadding));
    // A dark theme gives white text at alpha 140.
    QCOMPARE(tag.findChild<QLabel *>("sharedWorktreeLabel")->palette().color(QPalette::WindowText), QColor(255, 255, 255, 140));

    QTest::mouseClick(tag.findChild<QLabel *>("sharedWorktreeLabel"), Qt::LeftButton); // the label does nothing
    QVERIFY(!tag.isDismissed());
    QTest::mouseClick(tag.findChild<QToolButton *>("sharedWorktreeDismiss"), Qt::LeftButton);
    QVERIFY(tag.isDismissed());
    // A dismissed tag lets clicks pass through while it is still visible; QTRY waits for it to
    // hide.
    QVERIFY(tag.testAttribute(Qt::WA_TransparentForMouseEvents));
    QTRY_VERIFY(!tag.isVisible());
    // Reordered names give the same key "A|B", so the tag stays dismissed and hidden.
    tag.setPeers({{"A", "Y"}, {"B", "X"}}, theme); // the same names in another order
    QVERIFY(!tag.isVisible());
    theme.isDark = false;
    // A different key, "A", clears the dismissal and shows the tag again, now with black text for
    // the light theme.
    tag.setPeers({{"A", "Y"}}, theme); // one left
    QVERIFY(tag.isVisible());
    QVERIFY(!tag.isDismissed());
    QCOMPARE(tag.findChild<QLabel *>("sharedWorktreeLabel")->palette().color(QPalette::WindowText), QColor(0, 0, 0, 140));
    // The terminal moves to (10, 10) and becomes 300×200, so its last pixel is (309, 209) and the
    // tag sits kPadding inside that.
    host.terminal.setGeometry(10, 10, 300, 200); // the tag follows its terminal
    QTRY_COMPARE(tag.geometry().right(), 309 - SharedWorktreeTag::kPadding); // slid back in
    QCOMPARE(tag.geometry().bottom(), 209 - SharedWorktreeTag::kPadding);
    // An empty list hides the tag.
    tag.setPeers({}, theme);
    QVERIFY(!tag.isVisible());
}

void SharedWorktreeTagTest::longNameStaysOnOneLine()
{
    Host host(QSize(200, 100));
    SharedWorktreeTag &tag = host.tag;
    // An 80-character name in a 200-wide host tests the width limit.
    tag.setPeers({{QString(80, QLatin1Char('n')), "X"}}, AppTheme());
    auto *label = tag.findChild<QLabel *>("sharedWorktreeLabel");
    QVERIFY(!label->wordWrap());
    // The width is capped at the host width minus padding on both sides; with no wrap, the height
    // stays the single-line sizeHint height.
    QVERIFY(tag.width() <= 200 - 2 * SharedWorktreeTag::kPadding);
    QCOMPARE(tag.height(), tag.sizeHint().height());
}

CORVANE_TEST_MAIN(SharedWorktreeTagTest)
#include "SharedWorktreeTagTest.moc"
