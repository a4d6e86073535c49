/*
 * Tests PluginsView against a plugin registry file written to disk before each load: the count
 * label, the empty state, the order of group headers and rows, a row's subtitle, and the reveal
 * button. The view loads asynchronously, so every check first waits for its reloaded signal. For
 * reveal, a fake object takes the file manager's service name on the session bus, so the view's
 * ShowItems call is recorded instead of opening a window. init makes any "no icon mapped" warning
 * fail the test.
 */
#include <QRegularExpression>
#include <QDBusConnection>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "Models/InstalledPlugin.h"
#include "ViewModels/AppState.h"
#include "Views/MCP/PluginsView.h"
#include "support/AccessibleNames.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

// The desktop's file manager on the session bus, recording what it was asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Collects the URIs of every call in turn, so the test can check the count after a second
    // click.
    QStringList shown;
public Q_SLOTS:
    // ExportAllSlots exports slots under their own names, so this one must be spelled exactly like
    // the D-Bus method.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

class PluginsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void emptyState();
    void groupsRowsAndReveal();
};

namespace {
// The spy is connected before the click so an emission during the click is not missed; returns
// false if reloaded does not come within 60 s.
bool reload(PluginsView &view)
{
    QSignalSpy reloaded(&view, &PluginsView::reloaded);
    view.findChild<QToolButton *>("pluginsRefresh")->click();
    return reloaded.wait(60000);
}
} // namespace

void PluginsViewTest::init()
{
    // Every symbol these screens draw is in the icon table.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^no icon mapped")));
}

void PluginsViewTest::emptyState()
{
    // With no registry file at all, the view must show a count of 0 and the empty state.
    QFile::remove(InstalledPlugin::registryPath());
    AppState state;
    PluginsView view(state);
    QSignalSpy reloaded(&view, &PluginsView::reloaded);
    view.show();
    QVERIFY(reloaded.wait(60000));
    QCOMPARE(view.findChild<QLabel *>("pluginsCount")->text(), QString("0"));
    QVERIFY(view.findChild<QWidget *>("pluginsEmptyState")->isVisible());
    // A plugin key with an empty install list still leaves the empty state showing after a reload.
    writeFile(InstalledPlugin::registryPath(), R"({"plugins": {"a@m": []}})");
    QVERIFY(reload(view));
    QVERIFY(view.findChild<QWidget *>("pluginsEmptyState")->isVisible());
    const QStringList unnamed = unnamedControls(&view);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

void PluginsViewTest::groupsRowsAndReveal()
{
    const QString folder = QDir::homePath() + "/.claude/plugins/cache/zed";
    QDir().mkpath(folder);
    // Four entries: marketplace names that differ only in case ("market" and "Market"), one key
    // with no '@', and only zed with an installPath, which is the folder made above.
    writeFile(InstalledPlugin::registryPath(), QString(R"({"plugins": {
        "zed@market": [{"version": "1.2", "scope": "user", "installPath": "%1"}],
        "Able@market": [{"scope": "project"}],
        "loose": [{"version": "3"}],
        "b@Market": [{}]}})")
                                                   .arg(folder)
                                                   .toUtf8());
    AppState state;
    PluginsView view(state);
    QSignalSpy reloaded(&view, &PluginsView::reloaded);
    view.resize(700, 600);
    view.show();
    QVERIFY(reloaded.wait(60000));
    QCOMPARE(view.findChild<QLabel *>("pluginsCount")->text(), QString("4"));
    QStringList order;
    for (QWidget *w : view.findChildren<QWidget *>()) {
        if (w->objectName().startsWith("pluginsGroup-") || w->objectName().startsWith("pluginRow-"))
            order << w->accessibleName();
    }
    // Expected order: the "Local" group holding "loose" comes first, then "Market" with b, then
    // "market" with Able before zed, so marketplaces differing only in case stay separate groups.
    QCOMPARE(order, (QStringList{"Local", "loose", "Market", "b", "market", "Able", "zed"}));
    QWidget *able = view.findChild<QWidget *>("pluginRow-Able@market");
    // Able has no version, so the subtitle shows a bare "v", then a middle dot and its scope.
    QCOMPARE(able->findChild<QLabel *>("pluginSubtitle")->text(), QString("v · project"));

    QDBusConnection bus = QDBusConnection::sessionBus();
    // The checks above have already run; only the reveal part needs a bus.
    if (!bus.isConnected())
        QSKIP("no session bus");
    FakeFileManager fake;
    // The object path is registered before the service name is claimed, so a call arriving as soon
    // as the name exists finds the fake.
    QVERIFY(bus.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService("org.freedesktop.FileManager1"));
    QWidget *zed = view.findChild<QWidget *>("pluginRow-zed@market");
    auto *reveal = zed->findChild<QToolButton *>("pluginReveal");
    // The reveal button stays hidden until the pointer enters the row.
    QVERIFY(!reveal->isVisible());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(zed, &enter);
    QTRY_VERIFY(reveal->isVisible()); // new rows show from the event loop
    reveal->click();
    // The D-Bus call is asynchronous, so the test polls for up to 30 s until it sees the folder's
    // file URL.
    QTRY_COMPARE_WITH_TIMEOUT(fake.shown, QStringList{QUrl::fromLocalFile(folder).toString()}, 30000);
    // No install path: nothing is asked.
    able->findChild<QToolButton *>("pluginReveal")->click();
    QCOMPARE(fake.shown.size(), 1);
    // Releases the name so other tests on the same bus can claim it.
    bus.unregisterService("org.freedesktop.FileManager1");
}

CORVANE_TEST_MAIN(PluginsViewTest)
#include "PluginsViewTest.moc"
