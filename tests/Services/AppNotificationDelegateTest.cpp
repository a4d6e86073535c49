/*
 * Tests AppNotificationDelegate, DesktopNotifications and WaitingAlert against a
 * FakeNotificationServer on a private D-Bus daemon started once in initTestCase(). The server and
 * the client each get their own bus connection, so calls really travel over the bus and results
 * are awaited by polling. The background tests cover escaping, sounds, click routing into AppState
 * and close handling. The last test activates a window, after which reminders become toasts
 * instead of notifications. ToastManager and UserDefaults are process-wide, so init() dismisses
 * leftover toasts and cleanup() clears the sound settings.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "Platform/UserDefaults.h"
#include "Services/AppNotificationDelegate.h"
#include "Services/NotificationSettings.h"
#include "Services/WaitingAlert.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ToastManager.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {
// Timeout in milliseconds for every polled check against the bus.
constexpr int kWait = 10000;
// Capabilities of a service that renders markup, for which the delegate must escape text.
const QStringList kMarkup{QStringLiteral("body"), QStringLiteral("actions"), QStringLiteral("body-markup")};
} // namespace

// Our desktop notifications against a notification service on a private bus: what is shown,
// and where a click leads.
class AppNotificationDelegateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void shownAsPlainText_data();
    void shownAsPlainText();
    void clickRouting_data();
    void clickRouting();
    void closedNotificationsAreForgotten();
    void withoutAServiceNothingIsShown();
    void waitingAlertInTheBackground_data();
    void waitingAlertInTheBackground();
    void chimesAreSpacedAndMutable();
    // Last: it makes the application active.
    void inFrontAReminderBecomesAToast();

private:
    std::unique_ptr<PrivateSessionBus> m_bus;
    int m_connections = 0;
    // Each call opens a new connection under a new name (c1, c2, …), so servers and clients within
    // one test are distinct bus peers.
    QDBusConnection connection() { return m_bus->connect(QStringLiteral("c%1").arg(++m_connections)); }
};

void AppNotificationDelegateTest::initTestCase()
{
    m_bus = std::make_unique<PrivateSessionBus>();
    // Without a running dbus-daemon no test here can work, so the whole case stops at this point.
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
}

void AppNotificationDelegateTest::init()
{
    // A copy of the list is iterated because dismiss() changes the live list.
    const QList<ToastManager::Toast> toasts = ToastManager::shared().activeToasts();
    for (const ToastManager::Toast &toast : toasts)
        ToastManager::shared().dismiss(toast.id);
}

void AppNotificationDelegateTest::cleanup()
{
    UserDefaults::standard().remove(NotificationSettings::soundsKey);
    UserDefaults::standard().remove(NotificationSettings::muteApprovalSoundsKey);
}

void AppNotificationDelegateTest::shownAsPlainText_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<bool>("sounds");
    QTest::addColumn<QString>("body");
    // A markup-capable service receives the body with &, < and > escaped, while a plain-text
    // service gets it unchanged; the summary is passed as is in both rows.
    QTest::newRow("markup service, sounds on") << kMarkup << true << "a &amp; &lt;b&gt;bold&lt;/b&gt;";
    QTest::newRow("plain service, sounds off") << QStringList{u"body"_qs} << false << "a & <b>bold</b>";
}

void AppNotificationDelegateTest::shownAsPlainText()
{
    QFETCH(QStringList, capabilities);
    QFETCH(bool, sounds);
    QFETCH(QString, body);
    UserDefaults::standard().setValue(NotificationSettings::soundsKey, sounds);
    FakeNotificationServer server(connection(), capabilities);
    QVERIFY(server.isRegistered());
    DesktopNotifications center(connection());
    QVERIFY(center.isAuthorized());
    AppNotificationDelegate delegate(center);
    // Delivered in the background, this goes out as a desktop notification under the given
    // identifier.
    delegate.deliver(QStringLiteral("presence-1"),
                     {QStringLiteral("<i>agent</i> — claude"), QStringLiteral("a & <b>bold</b>"), {}, {}});
    QTRY_COMPARE_WITH_TIMEOUT(center.deliveredIdentifiers(), QStringList{u"presence-1"_qs}, kWait);
    const FakeNotificationServer::Shown shown = server.shown().first();
    QCOMPARE(shown.summary, QStringLiteral("<i>agent</i> — claude"));
    QCOMPARE(shown.body, body);
    // A default action is attached so that a click on the body can be routed.
    QVERIFY(shown.actions.contains(QStringLiteral("default")));
    // In the background the poster's own sound stands: none was asked for.
    QCOMPARE(shown.hints.value(QStringLiteral("suppress-sound")).toBool(), true);
}

void AppNotificationDelegateTest::clickRouting_data()
{
    QTest::addColumn<QVariantMap>("userInfo");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("paneExists");
    QTest::addColumn<bool>("revealed");
    QTest::addColumn<SidebarSection>("section");
    // The UUID is handed over in lower case without braces; the focus callback must receive the
    // same UUID parsed back.
    const QUuid pane = QUuid::fromString(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_qs);
    const QString lower = pane.toString(QUuid::WithoutBraces).toLower();
    const QVariantMap agent{{u"agentId"_qs, lower}};
    QTest::newRow("agent notice, pane open") << agent << "default" << true << true << SidebarSection::chat;
    QTest::newRow("agent notice, pane closed") << agent << "default" << false << false << SidebarSection::files;
    QTest::newRow("dismissed") << agent << "other" << true << false << SidebarSection::files;
    QTest::newRow("not a UUID") << QVariantMap{{u"agentId"_qs, u"agent-7"_qs}} << "default" << true << false
                                << SidebarSection::files;
    QTest::newRow("no routing key") << QVariantMap() << "default" << true << false << SidebarSection::files;
    QTest::newRow("to-do wins over agent")
        << QVariantMap{{u"agentId"_qs, lower}, {u"todoId"_qs, u"0b0b0b0b-0000-4000-8000-000000000001"_qs}}
        << "default" << true << false << SidebarSection::todos;
}

void AppNotificationDelegateTest::clickRouting()
{
    QFETCH(QVariantMap, userInfo);
    QFETCH(QString, action);
    QFETCH(bool, paneExists);
    QFETCH(bool, revealed);
    QFETCH(SidebarSection, section);
    FakeNotificationServer server(connection(), kMarkup);
    DesktopNotifications center(connection());
    AppNotificationDelegate delegate(center);
    AppState state;
    // The files section with a git subsection is the starting point, so any change of section is
    // visible.
    delegate.setAppState(&state);
    state.setSelectedSection(SidebarSection::files);
    state.setSelectedGitSection(GitSection::history);
    QList<QUuid> reveals, focuses;
    // The first callback reveals the pane and reports whether it exists; focus is called only when
    // it returns true, so a closed pane is revealed but never focused.
    state.setAgentPaneRouting({[&](const QUuid &id) {
                                   reveals.append(id);
                                   return paneExists;
                               },
                               [&](const QUuid &id) { focuses.append(id); }});

    center.post(QStringLiteral("presence-2"), {QStringLiteral("t"), QStringLiteral("b"), userInfo, {}});
    QTRY_COMPARE_WITH_TIMEOUT(center.deliveredIdentifiers().size(), 1, kWait);
    QSignalSpy acted(&center, &DesktopNotifications::actionInvoked);
    // A click on an id this client never posted must not emit actionInvoked; the count of one
    // below proves it was ignored.
    server.click(99); // another application's notification
    server.click(server.shown().first().id, action);
    QTRY_VERIFY_WITH_TIMEOUT(!acted.isEmpty(), kWait);
    QCOMPARE(acted.count(), 1);
    QCOMPARE(acted.first().at(0).toString(), QStringLiteral("presence-2"));

    QCOMPARE(state.selectedSection(), section);
    // A git subsection stays selected only while the section stays files; switching section clears
    // it.
    QCOMPARE(state.selectedGitSection().has_value(), section == SidebarSection::files);
    QCOMPARE(focuses.size(), revealed ? 1 : 0);
    if (revealed)
        QCOMPARE(focuses.first(), QUuid::fromString(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_qs));
    if (section == SidebarSection::todos)
        QCOMPARE(state.pendingOpenTodoId(), QUuid::fromString(u"0b0b0b0b-0000-4000-8000-000000000001"_qs));
}

void AppNotificationDelegateTest::closedNotificationsAreForgotten()
{
    FakeNotificationServer server(connection(), kMarkup);
    DesktopNotifications center(connection());
    center.post(QStringLiteral("todo-1"), {QStringLiteral("t"), QString(), {}, {}});
    center.post(QStringLiteral("perm-2"), {QStringLiteral("t"), QString(), {}, {}});
    QTRY_COMPARE_WITH_TIMEOUT(center.deliveredIdentifiers().size(), 2, kWait);
    QSignalSpy closed(&center, &DesktopNotifications::closed);
    server.close(1);
    QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), kWait);
    QCOMPARE(closed.first().first().toString(), QStringLiteral("todo-1"));
    QCOMPARE(center.deliveredIdentifiers(), QStringList{u"perm-2"_qs});
}

void AppNotificationDelegateTest::withoutAServiceNothingIsShown()
{
    // No server is registered yet, so the center reports itself unauthorized and drops the post
    // instead of queueing it.
    DesktopNotifications center(connection());
    QVERIFY(!center.isAuthorized());
    center.post(QStringLiteral("presence-3"), {QStringLiteral("t"), QString(), {}, {}});
    QVERIFY(center.deliveredIdentifiers().isEmpty());
    // Registered afterwards, the service receives nothing from before.
    FakeNotificationServer server(connection(), kMarkup);
    // The center notices the service appearing on the bus and becomes authorized.
    QTRY_VERIFY_WITH_TIMEOUT(center.isAuthorized(), kWait);
    QVERIFY(server.shown().isEmpty());
}

void AppNotificationDelegateTest::inFrontAReminderBecomesAToast()
{
    QWindow window;
    window.show();
    window.requestActivate();
    // Activation is awaited because the delegate chooses between a toast and a notification by
    // application state.
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationActive, kWait);

    FakeNotificationServer server(connection(), kMarkup);
    DesktopNotifications center(connection());
    AppNotificationDelegate delegate(center);
    AppState state;
    delegate.setAppState(&state);
    const QUuid todo = QUuid::createUuid();
    delegate.deliver(QStringLiteral("todo-") + todo.toString(QUuid::WithoutBraces).toUpper(),
                     {QString(), QString(), {{u"todoId"_qs, todo.toString(QUuid::WithoutBraces)}}, {}});
    QTRY_COMPARE_WITH_TIMEOUT(ToastManager::shared().activeToasts().size(), 1, kWait);
    const ToastManager::Toast toast = ToastManager::shared().activeToasts().first();
    QCOMPARE(toast.title, QStringLiteral("Todo"));
    QCOMPARE(toast.subtitle, std::optional<QString>(u"Reminder"_qs));
    QCOMPARE(toast.style, ToastManager::Style::reminder);
    toast.onTap();
    QCOMPARE(state.selectedSection(), SidebarSection::todos);
    QCOMPARE(state.pendingOpenTodoId(), std::optional<QUuid>(todo));

    // Any other notification shows, with sound only while sounds are on; the waiting alert
    // posts nothing in front.
    UserDefaults::standard().setValue(NotificationSettings::soundsKey, true);
    delegate.deliver(QStringLiteral("inbox-1"), {QStringLiteral("PR"), QString(), {}, {}});
    WaitingAlert::fire(true, QStringLiteral("presence-9"), [] { return DesktopNotifications::Content{}; }, center);
    // Only inbox-1 is delivered: the reminder became a toast, and the waiting alert posted nothing
    // while the application was active.
    QTRY_COMPARE_WITH_TIMEOUT(center.deliveredIdentifiers(), QStringList{u"inbox-1"_qs}, kWait);
    QCOMPARE(server.shown().first().hints.value(QStringLiteral("sound-name")).toString(),
             NotificationSettings::bannerSound());
    window.close();
}

void AppNotificationDelegateTest::waitingAlertInTheBackground_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("sounds");
    QTest::addColumn<bool>("posted");
    QTest::addColumn<bool>("withSound");
    QTest::newRow("notifications with sound") << true << true << true << true;
    QTest::newRow("silent notification") << true << false << true << false;
    QTest::newRow("switched off: chime only") << false << true << false << false;
}

void AppNotificationDelegateTest::waitingAlertInTheBackground()
{
    QFETCH(bool, enabled);
    QFETCH(bool, sounds);
    QFETCH(bool, posted);
    QFETCH(bool, withSound);
    // Relies on inFrontAReminderBecomesAToast running later, since test slots run in declaration
    // order.
    QVERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);
    UserDefaults::standard().setValue(NotificationSettings::soundsKey, sounds);
    FakeNotificationServer server(connection(), kMarkup);
    DesktopNotifications center(connection());
    int made = 0;
    // The content factory is called only when a notification is actually posted, so made counts
    // posts.
    WaitingAlert::fire(enabled, QStringLiteral("perm-7"), [&made] {
        ++made;
        return DesktopNotifications::Content{QStringLiteral("Agent needs permission"),
                                             QStringLiteral("claude is waiting for your approval."),
                                             {},
                                             {}};
    }, center);
    QCOMPARE(made, posted ? 1 : 0);
    if (posted) {
        QTRY_COMPARE_WITH_TIMEOUT(center.deliveredIdentifiers(), QStringList{u"perm-7"_qs}, kWait);
        // The sound-name hint follows the sounds setting; with notifications switched off, nothing
        // is posted at all.
        QCOMPARE(server.shown().first().hints.contains(QStringLiteral("sound-name")), withSound);
    }
}

void AppNotificationDelegateTest::chimesAreSpacedAndMutable()
{
    UserDefaults::standard().setValue(NotificationSettings::muteApprovalSoundsKey, true);
    // With approval sounds muted, playChime reports that nothing played.
    QVERIFY(!WaitingAlert::playChime());
    UserDefaults::standard().setValue(NotificationSettings::muteApprovalSoundsKey, false);
    bool played = false; // once 2 s passed since the last chime
    // Retries until a chime plays; the short-circuit stops calling playChime after the first
    // success, so the check below runs right after it.
    QTRY_VERIFY_WITH_TIMEOUT(played || (played = WaitingAlert::playChime()), kWait);
    QVERIFY(!WaitingAlert::playChime()); // a second one right after is dropped
}

CORVANE_TEST_MAIN(AppNotificationDelegateTest)
#include "AppNotificationDelegateTest.moc"
