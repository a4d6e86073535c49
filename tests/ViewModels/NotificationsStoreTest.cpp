/*
 * Drives NotificationsStore against a shell script acting as gh, and against a
 * FakeNotificationServer on a private D-Bus session bus. initTestCase writes the gh script and a
 * shell script, then points PATH and SHELL at them. answer() and fail() then decide what the next
 * gh notifications read prints, and poll() calls refresh() and waits for refreshed. init() gives
 * each test fresh bus connections, an authorized DesktopNotifications and a signed-in GitHubAuth;
 * cleanup() removes the settings and the token again. The tests read their results from the
 * store's lists, the delivered identifiers, the shown texts and the calls log.
 */
#include <memory>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "Platform/AppNotifications.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubAuth.h"
#include "Services/KeychainService.h"
#include "ViewModels/NotificationsStore.h"
#include "support/PrivateSessionBus.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Builds one unread thread in the shape the store reads. The title is T plus the id, so id 6 gives
// T6, which the summary check relies on.
QJsonObject notification(const QString &id, const QString &reason = QStringLiteral("mention"),
                   const QString &updated = QStringLiteral("2024-05-01T10:00:00Z"))
{
    return QJsonObject{{"id", id},
                       {"unread", true},
                       {"reason", reason},
                       {"updated_at", updated},
                       {"subject", QJsonObject{{"title", QStringLiteral("T%1").arg(id)}, {"type", "PullRequest"}}},
                       {"repository", QJsonObject{{"full_name", "acme/widgets"}}}};
}

} // namespace

// The inbox store against a stub gh (through a stand-in login shell) and a stand-in
// notification service on a private session bus.
class NotificationsStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void primesThenAnnouncesOnlyNewThreads();
    void moreThanThreeMakeOneSummary();
    void filtersAndTheNotifySwitch();
    void aFailedReadKeepsTheListAndTheKnownThreads();
    void signedOutEmptiesTheList();
    void markingRead();
    void aPollFromBeforeAMarkDoesNotBringItBack();

private:
    void answer(const QJsonArray &threads);
    void fail();
    void poll(NotificationsStore &store);
    QStringList shownSummaries() const;

    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<DesktopNotifications> m_desktop;
    QString m_root;
    // Numbers the bus connections so their names (s1, c2, s3, ...) stay unique across all tests in
    // the run.
    int m_connections = 0;
};

void NotificationsStoreTest::initTestCase()
{
    m_bus = std::make_unique<PrivateSessionBus>();
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
    m_root = QDir::temp().filePath(QStringLiteral("inbox-stub"));
    // The gh script writes each call's arguments as one line to calls. It prints the threads file
    // for a notifications read and exits 0 for a --method write. Anything else exits 1, and so
    // does a notifications read when no threads file exists.
    writeScript(m_root + QStringLiteral("/bin/gh"), R"(#!/bin/sh
root=$(dirname "$0")/..
printf '%s ' "$@" >> "$root/calls"; echo >> "$root/calls"
[ "$2" = notifications ] && [ -f "$root/threads" ] && exec cat "$root/threads"
[ "$2" = --method ] && exit 0
exit 1
)");
    // This script drops its first argument and runs the rest through /bin/sh -c, so a command the
    // store sends through the login shell reaches the gh found on PATH.
    writeScript(m_root + QStringLiteral("/shell"), "#!/bin/sh\nshift\nexec /bin/sh -c \"$@\"\n");
    // The script folder goes first on PATH, so gh resolves to the script before any installed gh.
    qputenv("PATH", (m_root + QStringLiteral("/bin:") + qEnvironmentVariable("PATH")).toUtf8());
    qputenv("SHELL", (m_root + QStringLiteral("/shell")).toUtf8());
}

void NotificationsStoreTest::init()
{
    m_server = std::make_unique<FakeNotificationServer>(m_bus->connect(QStringLiteral("s%1").arg(++m_connections)),
                                                        QStringList{QStringLiteral("body")});
    QVERIFY(m_server->isRegistered());
    m_desktop = std::make_unique<DesktopNotifications>(m_bus->connect(QStringLiteral("c%1").arg(++m_connections)));
    // Authorization is learned asynchronously over the bus, so the test waits for it before any
    // delivery is counted.
    QTRY_VERIFY_WITH_TIMEOUT(m_desktop->isAuthorized(), 30000);
    // Clears the call log so that markingRead sees only the calls made during its own run.
    QFile::remove(m_root + QStringLiteral("/calls"));
    // Every test starts signed in; signedOutEmptiesTheList then leaves that state on its own.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_inbox")).has_value());
    GitHubAuth::shared().refresh();
    QTRY_VERIFY_WITH_TIMEOUT(GitHubAuth::shared().isSignedIn(), 30000);
}

void NotificationsStoreTest::cleanup()
{
    // The desktop client is released before the server it talks to.
    m_desktop.reset();
    m_server.reset();
    UserDefaults::standard().remove(NotificationsStore::notifyOnNewKey);
    // The comment reason is the only reason switch a test changes, so it is the only reason key
    // removed.
    UserDefaults::standard().remove(NotificationsStore::reasonKey(GitHubNotificationReason::comment));
    (void)KeychainService::shared().deleteGitHubToken();
}

void NotificationsStoreTest::answer(const QJsonArray &threads)
{
    QFile file(m_root + QStringLiteral("/threads"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(threads).toJson());
}

void NotificationsStoreTest::fail()
{
    QFile::remove(m_root + QStringLiteral("/threads"));
}

void NotificationsStoreTest::poll(NotificationsStore &store)
{
    QSignalSpy done(&store, &NotificationsStore::refreshed);
    store.refresh();
    // refreshed may already have fired inside refresh(), so a count of one is accepted before any
    // waiting.
    QVERIFY(done.count() == 1 || done.wait(30000));
}

QStringList NotificationsStoreTest::shownSummaries() const
{
    QStringList summaries;
    for (const auto &shown : m_server->shown())
        summaries.append(shown.summary + u'|' + shown.body);
    return summaries;
}

void NotificationsStoreTest::primesThenAnnouncesOnlyNewThreads()
{
    NotificationsStore store(*m_desktop);
    // The first poll only primes: five threads are listed and counted unread, yet none is
    // announced.
    answer({notification("1"), notification("2"), notification("3"), notification("4"), notification("5")});
    poll(store);
    QVERIFY(store.isPrimed());
    QCOMPARE(store.items().size(), 5);
    QCOMPARE(store.unreadCount(), 5);
    // Thread 1 is already known. Threads 6 and 7 are new, so exactly two deliveries, inbox-6 and
    // inbox-7, are expected. Thread 7 carries an unreadable date.
    answer({notification("1"), notification("6", "review_requested", "2024-06-01T10:00:00Z"), notification("7", "other", "bad date")});
    poll(store);
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop->deliveredIdentifiers().size(), 2, 30000);
    const QStringList delivered = m_desktop->deliveredIdentifiers();
    // Compared as sets because the two deliveries can arrive in either order.
    QCOMPARE(QSet<QString>(delivered.cbegin(), delivered.cend()), (QSet<QString>{"inbox-6", "inbox-7"}));
    QVERIFY(shownSummaries().contains(QStringLiteral("acme/widgets|Review requests\nT6")));
    // Newest first; a thread without a readable date last.
    QStringList order;
    for (const auto &item : store.allItems())
        order.append(item.id);
    // Thread 6 has the later date than thread 1, and thread 7, whose date cannot be read, sorts
    // last.
    QCOMPARE(order, (QStringList{"6", "1", "7"}));
}

void NotificationsStoreTest::moreThanThreeMakeOneSummary()
{
    NotificationsStore store(*m_desktop);
    // An empty answer still primes the store, so every thread in the next answer counts as new.
    answer({});
    poll(store);
    answer({notification("a"), notification("b"), notification("c"), notification("d")});
    poll(store);
    // Four new threads give a single delivery, named after the first id, with the count in its
    // summary.
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop->deliveredIdentifiers(), QStringList{QStringLiteral("inbox-batch-a")}, 30000);
    QCOMPARE(shownSummaries(), QStringList{QStringLiteral("GitHub|4 new notifications")});
    // Three at once are announced one by one.
    answer({notification("a"), notification("b"), notification("c"), notification("d"), notification("e"), notification("f"), notification("g")});
    poll(store);
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop->deliveredIdentifiers().size(), 4, 30000);
}

void NotificationsStoreTest::filtersAndTheNotifySwitch()
{
    // Set before the store exists, so the comment reason is filtered out from the first poll on.
    UserDefaults::standard().setValue(NotificationsStore::reasonKey(GitHubNotificationReason::comment), false);
    NotificationsStore store(*m_desktop);
    answer({});
    poll(store);
    answer({notification("1", "comment")});
    poll(store);
    // items() hides the filtered thread, while allItems() still holds it.
    QVERIFY(store.items().isEmpty());
    QCOMPARE(store.allItems().size(), 1);
    // Switched on later: listed, never announced.
    UserDefaults::standard().setValue(NotificationsStore::reasonKey(GitHubNotificationReason::comment), true);
    UserDefaults::standard().setValue(NotificationsStore::notifyOnNewKey, false);
    answer({notification("1", "comment"), notification("2")});
    // With notifyOnNew off, thread 2 is learned without an announcement. Thread 1 now shows in
    // items() because comment is allowed again.
    poll(store);
    QCOMPARE(store.items().size(), 2);
    UserDefaults::standard().setValue(NotificationsStore::notifyOnNewKey, true);
    // Turning the switch back on announces nothing by itself; only thread 3, which arrives
    // afterwards, is delivered.
    poll(store);
    answer({notification("1", "comment"), notification("2"), notification("3")});
    poll(store);
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop->deliveredIdentifiers(), QStringList{QStringLiteral("inbox-3")}, 30000);
}

void NotificationsStoreTest::aFailedReadKeepsTheListAndTheKnownThreads()
{
    NotificationsStore store(*m_desktop);
    answer({notification("1"), notification("2")});
    poll(store);
    fail();
    // With the threads file gone, gh exits 1; the list must keep its two threads.
    poll(store);
    QCOMPARE(store.allItems().size(), 2);
    answer({notification("1"), notification("2")});
    poll(store);
    // Threads 1 and 2 stay known across the failed read, so their return is not announced.
    QVERIFY(m_server->shown().isEmpty());
}

void NotificationsStoreTest::signedOutEmptiesTheList()
{
    NotificationsStore store(*m_desktop);
    answer({notification("1")});
    poll(store);
    QCOMPARE(store.allItems().size(), 1);
    (void)KeychainService::shared().deleteGitHubToken();
    GitHubAuth::shared().refresh();
    // Waits for a settled signed-out state, not for the moment before the auth state is known.
    QTRY_VERIFY_WITH_TIMEOUT(GitHubAuth::shared().isKnown() && !GitHubAuth::shared().isSignedIn(), 30000);
    QSignalSpy authed(&store, &NotificationsStore::isAuthedChanged);
    poll(store);
    QVERIFY(store.allItems().isEmpty());
    QVERIFY(!store.isAuthed());
    // isAuthedChanged fires exactly once, for the change to signed out.
    QCOMPARE(authed.count(), 1);
}

void NotificationsStoreTest::markingRead()
{
    NotificationsStore store(*m_desktop);
    answer({notification("1"), notification("2")});
    poll(store);
    store.markRead(store.allItems().first());
    // Marking a thread read drops it from the list at once, without waiting for the gh call to
    // finish.
    QCOMPARE(store.allItems().size(), 1);
    store.markAllRead();
    QVERIFY(store.allItems().isEmpty());
    const auto calls = [this] {
        QFile file(m_root + QStringLiteral("/calls"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Each logged call is one line of arguments, each followed by a space. These strings therefore
    // match the PATCH for thread 1 and the PUT that marks all threads read.
    QTRY_VERIFY_WITH_TIMEOUT(calls().contains("api --method PATCH notifications/threads/1 ") &&
                                 calls().contains("api --method PUT notifications -F read=true "),
                             30000);
}

void NotificationsStoreTest::aPollFromBeforeAMarkDoesNotBringItBack()
{
    NotificationsStore store(*m_desktop);
    answer({notification("1"), notification("2")});
    poll(store);
    // The answer of a poll reaches the store through the event loop: both marks come first.
    QSignalSpy done(&store, &NotificationsStore::refreshed);
    store.refresh();
    store.markRead(store.allItems().first());
    // This poll started before the mark but is answered after it, still listing threads 1 and 2;
    // the marked thread 1 must not come back.
    QVERIFY(done.wait(30000));
    QCOMPARE(store.allItems().size(), 1);
    QCOMPARE(store.allItems().first().id, QStringLiteral("2"));

    store.refresh();
    store.markAllRead();
    QVERIFY(done.wait(30000));
    // The same holds for markAllRead: the older answer still lists both threads, yet the list
    // stays empty.
    QVERIFY(store.allItems().isEmpty());

    // A poll that starts after the marks shows what the service answers.
    answer({notification("3")});
    poll(store);
    QCOMPARE(store.allItems().size(), 1);
    QCOMPARE(store.allItems().first().id, QStringLiteral("3"));
}

CORVANE_TEST_MAIN(NotificationsStoreTest)
#include "NotificationsStoreTest.moc"
