/*
 * Drives the toolbar inbox button and its popover against the app's real stores, with a shell
 * script named gh on PATH answering every gh call and logging its arguments. initTestCase writes
 * that script and a login shell that runs its command line, then points PATH and SHELL at them.
 * Each test then picks signed-in or signed-out through a flag file, writes the threads the script
 * returns, polls the notifications store and opens the popover. listed and rowTitled read back
 * what the popover shows, and calls reports which gh commands ran. signIn must run before poll or
 * open, because it creates the AppState and button they use.
 */
#include <memory>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubAuth.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/NotificationsStore.h"
#include "ViewModels/SystemInboxStore.h"
#include "Views/Inbox/InboxPopover.h"
#include "Views/Inbox/InboxRow.h"
#include "Views/Inbox/InboxToolbarButton.h"
#include "support/RecordingBrowser.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Builds one thread in the shape the script returns for a notifications read, with the subject
// always typed PullRequest. An empty updated leaves out updated_at, so a test can show a row that
// has no date.
QJsonObject threadJson(const QString &id, const QString &repo, const QString &reason, const QString &title, bool unread,
                   const QString &updated, const QString &subjectUrl)
{
    QJsonObject object{{"id", id},
                       {"unread", unread},
                       {"reason", reason},
                       {"subject", QJsonObject{{"title", title}, {"type", "PullRequest"}, {"url", subjectUrl}}},
                       {"repository", QJsonObject{{"full_name", repo}}}};
    if (!updated.isEmpty())
        object.insert(QStringLiteral("updated_at"), updated);
    return object;
}

// What the popover's list shows from top to bottom: section headers, notes and row titles.
QStringList listed(InboxPopover *popover)
{
    QWidget *content = popover->findChild<QWidget *>(QStringLiteral("inboxListContent"));
    if (!content)
        return {};
    QList<std::pair<int, QString>> entries;
    // findChildren is recursive, so rows and the labels nested inside them all come back.
    // Visibility is judged relative to content rather than the screen.
    for (QWidget *w : content->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(content))
            continue;
        QString text;
        // Labels whose parent is a row are that row's own text and are skipped, so each row
        // appears once, as "row:" plus its title.
        if (auto *row = qobject_cast<InboxRow *>(w))
            text = QStringLiteral("row:") + row->title();
        else if (auto *label = qobject_cast<QLabel *>(w); label && !qobject_cast<InboxRow *>(label->parentWidget()))
            text = label->text();
        if (!text.isEmpty())
            entries.append({w->mapTo(content, QPoint(0, 0)).y(), text});
    }
    // The stable sort keeps discovery order for widgets whose top edges are equal.
    std::ranges::stable_sort(entries, {}, &std::pair<int, QString>::first);
    QStringList out;
    for (const auto &entry : entries)
        out.append(entry.second);
    return out;
}

// Returns the first row with exactly this title, or null when there is none; tests use the null to
// check that a row has gone.
InboxRow *rowTitled(InboxPopover *popover, const QString &title)
{
    for (InboxRow *row : popover->rows())
        if (row->title() == title)
            return row;
    return nullptr;
}

} // namespace

// The toolbar inbox over the real stores: a stub gh (through a stand-in login shell) holds the
// user's notification threads, the shipped release notes give the announcement.
class InboxViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void badgeText_data();
    void badgeText();
    void signedOutShowsOnlyTheNote();
    void groupsByRepositoryWithAnnouncementsFirst();
    void dotsAndAnnouncementsAndMarkAllRead();
    void openingAThreadClosesThePopover();
    void theButtonTogglesThePopover();

private:
    void answer(const QJsonArray &threads);
    void signIn(bool signedIn);
    void poll();
    void open();
    QStringList calls() const;

    // Holds bin/gh and shell, plus the calls, threads and signed-out files that the script reads
    // and writes.
    QString m_root;
    // Its opened list is cleared in init and compared in openingAThreadClosesThePopover.
    RecordingBrowser m_browser;
    std::unique_ptr<AppState> m_state;
    // Owns the button as a child widget, so resetting it also deletes m_button.
    std::unique_ptr<QWidget> m_host;
    InboxToolbarButton *m_button = nullptr;
};

void InboxViewTest::initTestCase()
{
    m_root = QDir::temp().filePath(QStringLiteral("inbox-view-stub"));
    // For each call, the script appends its arguments as one line to calls. "auth token" fails
    // while signed-out exists and otherwise prints a token. A notifications read prints the
    // threads file, and only when that file exists. Any --method call succeeds silently, and
    // everything else exits 1.
    writeScript(m_root + QStringLiteral("/bin/gh"), R"(#!/bin/sh
root=$(dirname "$0")/..
printf '%s ' "$@" >> "$root/calls"; echo >> "$root/calls"
if [ "$1 $2" = "auth token" ]; then [ -f "$root/signed-out" ] && exit 1; echo gho_inbox_view; exit 0; fi
[ "$2" = notifications ] && [ -f "$root/threads" ] && exec cat "$root/threads"
[ "$2" = --method ] && exit 0
exit 1
)");
    // Drops its first argument, the shell's option, and runs the rest as one sh command line.
    writeScript(m_root + QStringLiteral("/shell"), "#!/bin/sh\nshift\nexec /bin/sh -c \"$@\"\n");
    // Putting bin first on PATH makes this script win over any installed gh.
    qputenv("PATH", (m_root + QStringLiteral("/bin:") + qEnvironmentVariable("PATH")).toUtf8());
    qputenv("SHELL", (m_root + QStringLiteral("/shell")).toUtf8());
}

void InboxViewTest::init()
{
    // Only the gh tool signs in here: no token stored by the device sign-in.
    (void)KeychainService::shared().deleteGitHubToken();
    // Each test starts with an empty call log and no threads file, so reads fail until answer
    // writes one.
    QFile::remove(m_root + QStringLiteral("/calls"));
    QFile::remove(m_root + QStringLiteral("/threads"));
    // Nothing seen yet: the shipped release shows as news.
    UserDefaults::standard().setValue(SystemInboxStore::seenKey, QStringList());
    m_browser.opened.clear();
}

void InboxViewTest::cleanup()
{
    // The button was built from *m_state, so it is destroyed before the state.
    m_host.reset();
    m_button = nullptr;
    m_state.reset();
    // Removes the seen list so that it does not carry over past the test run's last case.
    UserDefaults::standard().remove(SystemInboxStore::seenKey);
}

void InboxViewTest::answer(const QJsonArray &threads)
{
    // The file is closed when it goes out of scope, so the JSON is on disk before the next gh
    // read.
    QFile file(m_root + QStringLiteral("/threads"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(threads).toJson());
}

void InboxViewTest::signIn(bool signedIn)
{
    // Opening the flag file for writing creates it empty, and its mere presence is what signs the
    // script out.
    QFile flag(m_root + QStringLiteral("/signed-out"));
    if (signedIn)
        flag.remove();
    else
        QVERIFY(flag.open(QIODevice::WriteOnly));
    // Drops the cached gh token so that refresh asks the script again.
    GitHubAuth::forgetGhTokenForTesting();
    QSignalSpy settled(&GitHubAuth::shared(), &GitHubAuth::settled);
    GitHubAuth::shared().refresh();
    // settled may already have fired inside refresh, so the count is checked before waiting.
    QVERIFY(settled.count() > 0 || settled.wait(30000));
    QCOMPARE(GitHubAuth::shared().isSignedIn(), signedIn);

    // A fresh AppState and button are built only after the sign-in state has settled.
    m_state = std::make_unique<AppState>();
    m_host = std::make_unique<QWidget>();
    m_host->resize(600, 120);
    m_button = new InboxToolbarButton(*m_state, m_host.get());
    m_button->move(500, 10);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

void InboxViewTest::poll()
{
    // The spy exists before refresh, so an emit made during the call is still counted.
    QSignalSpy done(m_state->notificationsStore(), &NotificationsStore::refreshed);
    m_state->notificationsStore()->refresh();
    QVERIFY(done.count() > 0 || done.wait(30000));
}

// Opens the popover and waits for the read it asks for.
void InboxViewTest::open()
{
    // Clicking the button triggers a read, so the spy is attached before the click.
    QSignalSpy done(m_state->notificationsStore(), &NotificationsStore::refreshed);
    QTest::mouseClick(m_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_button->isPopoverShown(), 10000);
    QVERIFY(done.count() > 0 || done.wait(30000));
    QCoreApplication::processEvents(); // lets the popover apply what the read changed
}

QStringList InboxViewTest::calls() const
{
    // Each line is one gh invocation, each argument followed by a space; for example "api --method
    // PATCH notifications/threads/1 ". With no call made, the file is missing and the list is
    // empty.
    QFile file(m_root + QStringLiteral("/calls"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void InboxViewTest::badgeText_data()
{
    // Counts up to 99 print as they are, anything above prints "99+", and zero gives an empty
    // string.
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("badge");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("one") << 1 << QStringLiteral("1");
    QTest::newRow("99") << 99 << QStringLiteral("99");
    QTest::newRow("100") << 100 << QStringLiteral("99+");
    QTest::newRow("1234") << 1234 << QStringLiteral("99+");
}

void InboxViewTest::badgeText()
{
    QFETCH(int, total);
    QFETCH(QString, badge);
    QCOMPARE(InboxToolbarButton::badgeText(total), badge);
}

void InboxViewTest::signedOutShowsOnlyTheNote()
{
    UserDefaults::standard().remove(SystemInboxStore::seenKey);
    signIn(false);
    if (QTest::currentTestFailed())
        return;
    poll();
    QCOMPARE(m_button->badgeText(), QString());
    QCOMPARE(m_button->accessibleName(), QStringLiteral("Inbox"));
    open();
    InboxPopover *popover = m_button->popover();
    // Signed out, the note is the popover's only content, with no section headers and no rows.
    QCOMPARE(listed(popover), QStringList{QStringLiteral("Sign in to GitHub to see your notifications")});
    QVERIFY(!popover->findChild<QPushButton *>(QStringLiteral("inboxMarkAllRead"))->isVisible());
    // The popover keeps its fixed kSize even when it holds a single line.
    QCOMPARE(popover->size(), InboxPopover::kSize);
    // Signed out, nothing is asked of the service.
    QVERIFY(!calls().join(u'\n').contains(QStringLiteral("api notifications")));
}

void InboxViewTest::groupsByRepositoryWithAnnouncementsFirst()
{
    signIn(true);
    if (QTest::currentTestFailed())
        return;
    // Thread 3 is read, has no date and is in acme/a; thread 2 is unread in acme/b; thread 1 is
    // unread, untitled, a review request and in acme/a.
    answer({threadJson("3", "acme/a", "comment", "Old A", false, QString(), "https://api.github.com/repos/acme/a/pulls/3"),
            threadJson("2", "acme/b", "mention", "Fix B", true, "2024-05-02T10:00:00Z",
                   "https://api.github.com/repos/acme/b/pulls/2"),
            threadJson("1", "acme/a", "review_requested", "", true, "2024-05-03T10:00:00Z",
                   "https://api.github.com/repos/acme/a/pulls/1")});
    poll();
    // Two unread threads and the release not yet seen.
    QCOMPARE(m_state->systemInbox()->unreadCount(), 1);
    // The badge is 3: the two unread threads plus the one unseen announcement.
    QCOMPARE(m_button->badgeText(), QStringLiteral("3"));
    QCOMPARE(m_button->accessibleDescription(), QStringLiteral("3 unread"));

    open();
    InboxPopover *popover = m_button->popover();
    const QString release = m_state->systemInbox()->announcements().first().title;
    // The announcements section comes first, then one header per repository. The untitled thread
    // is listed under its reason, "Review requests", and appears above the read "Old A" within
    // acme/a.
    QCOMPARE(listed(popover), (QStringList{QStringLiteral("Corvane"), QStringLiteral("row:") + release,
                                           QStringLiteral("acme/a"), QStringLiteral("row:Review requests"),
                                           QStringLiteral("row:Old A"), QStringLiteral("acme/b"),
                                           QStringLiteral("row:Fix B")}));
    QVERIFY(popover->findChild<QPushButton *>(QStringLiteral("inboxMarkAllRead"))->isVisible());
    // A read thread has no dot; one without a date shows only its reason.
    InboxRow *old = rowTitled(popover, QStringLiteral("Old A"));
    QVERIFY(old && !old->dot());
    QCOMPARE(old->accessibleDescription(), QStringLiteral("Comments"));
    const auto texts = [](InboxRow *row) {
        QStringList out;
        for (QLabel *label : row->findChildren<QLabel *>())
            out.append(label->text());
        return out;
    };
    // The middle dot joins the reason to a date, so a row without a date has none.
    QVERIFY(!texts(old).join(u'|').contains(QStringLiteral("\u00b7")));
    InboxRow *untitled = rowTitled(popover, QStringLiteral("Review requests"));
    QVERIFY(untitled && untitled->dot());
    QVERIFY(texts(untitled).join(u'|').contains(QStringLiteral("\u00b7 ")));
    QCOMPARE(untitled->dot()->toolTip(), QStringLiteral("Mark as read"));
}

void InboxViewTest::dotsAndAnnouncementsAndMarkAllRead()
{
    signIn(true);
    if (QTest::currentTestFailed())
        return;
    // Two unread threads in the same repository, so that one can be marked read on its own.
    answer({threadJson("1", "acme/a", "mention", "First", true, "2024-05-03T10:00:00Z",
                   "https://api.github.com/repos/acme/a/pulls/1"),
            threadJson("2", "acme/a", "mention", "Second", true, "2024-05-02T10:00:00Z",
                   "https://api.github.com/repos/acme/a/pulls/2")});
    poll();
    open();
    InboxPopover *popover = m_button->popover();

    // The dot marks the thread read; the popover stays open.
    InboxRow *first = rowTitled(popover, QStringLiteral("First"));
    QVERIFY(first && first->dot());
    QTest::mouseClick(first->dot(), Qt::LeftButton);
    // The row leaves the list first; the PATCH for thread 1 then shows up in the log.
    QTRY_VERIFY_WITH_TIMEOUT(!rowTitled(popover, QStringLiteral("First")), 10000);
    QVERIFY(m_button->isPopoverShown());
    QTRY_VERIFY_WITH_TIMEOUT(calls().contains(QStringLiteral("api --method PATCH notifications/threads/1 ")), 30000);
    // The badge is 2: "Second" plus the still-unseen announcement.
    QCOMPARE(m_button->badgeText(), QStringLiteral("2"));

    // An announcement shows the release notes and closes the popover.
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    InboxRow *release = rowTitled(popover, m_state->systemInbox()->announcements().first().title);
    QVERIFY(release);
    QTest::mouseClick(release, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    QTRY_VERIFY_WITH_TIMEOUT(!m_button->isPopoverShown(), 10000);
    QCOMPARE(posted.count(), 1);
    QCOMPARE(posted.first().first().toString(), AppNotifications::showReleaseNotes);
    QCOMPARE(m_state->systemInbox()->unreadCount(), 0);
    // Once the announcement has been seen, only "Second" is counted.
    QCOMPARE(m_button->badgeText(), QStringLiteral("1"));

    // "Mark all read" empties the list; the popover stays open and says so.
    QFile::remove(m_root + QStringLiteral("/threads"));
    open();
    popover = m_button->popover();
    QVERIFY(rowTitled(popover, QStringLiteral("Second")));
    QTest::mouseClick(popover->findChild<QPushButton *>(QStringLiteral("inboxMarkAllRead")), Qt::LeftButton);
    // After "Mark all read", the list shows only the caught-up note and nothing brings "Second"
    // back.
    QTRY_COMPARE_WITH_TIMEOUT(listed(popover), QStringList{QStringLiteral("You're all caught up on GitHub")}, 10000);
    QVERIFY(m_button->isPopoverShown());
    QCOMPARE(m_button->badgeText(), QString());
    QVERIFY(!popover->findChild<QPushButton *>(QStringLiteral("inboxMarkAllRead"))->isVisible());
    // A single PUT marks everything read.
    QTRY_VERIFY_WITH_TIMEOUT(calls().contains(QStringLiteral("api --method PUT notifications -F read=true ")), 30000);
}

void InboxViewTest::openingAThreadClosesThePopover()
{
    UserDefaults::standard().remove(SystemInboxStore::seenKey);
    signIn(true);
    if (QTest::currentTestFailed())
        return;
    // The subject URL is the API form for pull 12 of acme/b; the expected browser URL is the web
    // page for that same pull.
    answer({threadJson("7", "acme/b", "review_requested", "Fix B", true, "2024-05-02T10:00:00Z",
                   "https://api.github.com/repos/acme/b/pulls/12")});
    poll();
    open();
    InboxRow *row = rowTitled(m_button->popover(), QStringLiteral("Fix B"));
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    QTRY_VERIFY_WITH_TIMEOUT(!m_button->isPopoverShown(), 10000);
    // No local clone of acme/b: its page opens in the browser, and the thread is marked read.
    QTRY_COMPARE_WITH_TIMEOUT(m_browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://github.com/acme/b/pull/12"))},
                              30000);
    // The store is already empty once the browser has opened, even before the PATCH appears in the
    // log.
    QVERIFY(m_state->notificationsStore()->items().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(calls().contains(QStringLiteral("api --method PATCH notifications/threads/7 ")), 30000);
}

void InboxViewTest::theButtonTogglesThePopover()
{
    UserDefaults::standard().remove(SystemInboxStore::seenKey);
    signIn(true);
    if (QTest::currentTestFailed())
        return;
    // An empty array makes the script print [], so the read succeeds with no threads.
    answer({});
    poll();
    // The filter matches reads only: PATCH and PUT lines have --method between "api" and
    // "notifications".
    const qsizetype readsBefore = calls().filter(QStringLiteral("api notifications")).size();
    open();
    // Opening asks for exactly one fresh read.
    QCOMPARE(calls().filter(QStringLiteral("api notifications")).size(), readsBefore + 1);
    QCOMPARE(listed(m_button->popover()), QStringList{QStringLiteral("You're all caught up on GitHub")});
    QPointer<InboxPopover> first = m_button->popover();
    // A second click on the button closes it and opens nothing new.
    QTest::mouseClick(m_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_button->isPopoverShown(), 10000);
    // Events are processed and the check is made again, so a popover reopened after the close
    // would fail the test.
    QCoreApplication::processEvents();
    QVERIFY(!m_button->isPopoverShown());
    QCOMPARE(calls().filter(QStringLiteral("api notifications")).size(), readsBefore + 1);
    // The third opens a fresh one.
    open();
    // The third click either builds a new popover or the first one has been deleted, leaving the
    // QPointer null.
    QVERIFY(m_button->popover() != first.data() || !first);
}

CORVANE_TEST_MAIN(InboxViewTest)
#include "InboxViewTest.moc"
