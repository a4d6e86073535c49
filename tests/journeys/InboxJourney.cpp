/*
 * Walks the toolbar inbox across two runs of the app. The first run clears the stored list of seen
 * release notes so every note counts as unread, then reads the badge through the inbox button's
 * accessible description and the popover by its accessible name. The window is stopped, gh sign-in
 * and canned gh answers are set, and the window is started again. The canned notifications come
 * from one fixed JSON list; before each action that marks threads read, the test swaps in a
 * reduced answer from unreadWithout, so the app's next fetch agrees with what it just changed.
 * Each step waits for the screen, then for the matching gh call.
 */
#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "Models/ReleaseNotes.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/SystemInboxStore.h"
#include "support/Journey.h"
#include "support/RecordingBrowser.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

// The toolbar's inbox. Signed out, after an update: it asks the user to sign in and lists the
// release notes not yet read; one opens the release notes and is read from then on. The user
// then signs in through the gh tool and starts the app again: GitHub's notifications are
// listed by repository; one marked read leaves the list and GitHub is told, an issue's opens
// its page in the browser, and "Mark all read" empties the inbox.
class InboxJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void inbox();
};

namespace {

// What the inbox button's badge says to a screen reader ("2 unread"; nothing when all is read).
QString badgeOf(const Journey &j)
{
    QAbstractButton *button = j.find<QAbstractButton>(QStringLiteral("Inbox"));
    // A text the badge never shows is returned without a button, so comparisons fail and failure
    // messages say why.
    return button ? button->accessibleDescription() : QStringLiteral("(no inbox button)");
}

QWidget *popover(const Journey &j)
{
    // Non-null only while the popover is open, which is how open and closed are told apart.
    return j.find(QStringLiteral("Inbox items"));
}

// Three unread threads, two in one repository and one in another, so the popover shows two
// repository groups; the ids match the PATCH answers set later.
const QByteArray kNotifications = R"([
  {"id": "1001", "unread": true, "reason": "review_requested", "updated_at": "2026-12-15T08:00:00Z",
   "subject": {"title": "Tighten the ledger rounding", "type": "PullRequest",
               "url": "https://api.github.com/repos/octo/ledger/pulls/12"},
   "repository": {"full_name": "octo/ledger"}},
  {"id": "1002", "unread": true, "reason": "mention", "updated_at": "2026-12-15T07:00:00Z",
   "subject": {"title": "Totals drift by a cent", "type": "Issue",
               "url": "https://api.github.com/repos/octo/ledger/issues/7"},
   "repository": {"full_name": "octo/ledger"}},
  {"id": "1003", "unread": true, "reason": "assign", "updated_at": "2026-12-14T07:00:00Z",
   "subject": {"title": "Release checklist", "type": "Issue",
               "url": "https://api.github.com/repos/octo/tools/issues/3"},
   "repository": {"full_name": "octo/tools"}}
])";

// What GitHub answers once the given threads are read: the unread ones only.
QByteArray unreadWithout(const QStringList &read)
{
    QJsonArray kept;
    // Keeps threads whose id is not in `read`; e.g. read {"1001"} keeps 1002 and 1003.
    for (const QJsonValue &thread : QJsonDocument::fromJson(kNotifications).array())
        if (!read.contains(thread.toObject().value(QStringLiteral("id")).toString()))
            kept.append(thread);
    return QJsonDocument(kept).toJson(QJsonDocument::Compact);
}

} // namespace

void InboxJourney::inbox()
{
    // Updated from an earlier version: the release notes it ships with are not read yet.
    const QList<ReleaseNote> &notes = ReleaseNotes::all();
    QVERIFY(!notes.isEmpty());
    // An empty seen list marks every shipped note unread, as after an update.
    UserDefaults::standard().setValue(SystemInboxStore::seenKey, QVariantList{});
    // The first note is taken as the newest; its row reads the app's name followed by that
    // version.
    const QString newest = QStringLiteral("Corvane Hub ") + notes.first().version;

    Journey j(QStringLiteral("inbox"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("signed out: the inbox asks to sign in and lists the unread release notes"));
    // One badge count per unread note, e.g. 3 notes give "3 unread".
    JOURNEY_TRY(j, badgeOf(j) == QStringLiteral("%1 unread").arg(notes.size()), 10000);
    JOURNEY_FIND(j, button, QAbstractButton, QStringLiteral("Inbox"));
    j.click(button);
    JOURNEY_TRY(j, j.shows(QStringLiteral("Sign in to GitHub to see your notifications")), 10000);
    JOURNEY_FIND(j, announcement, QWidget, newest);

    j.step(QStringLiteral("the announcement opens the release notes, read"));
    j.click(announcement);
    // Opening an announcement closes the popover.
    JOURNEY_TRY(j, !popover(j), 5000);
    JOURNEY_TRY(j, j.shows(QStringLiteral("Corvane Hub Release Notes")), 10000);
    // One note is now read; with a single note the badge text becomes empty.
    JOURNEY_TRY(j, badgeOf(j) == (notes.size() > 1 ? QStringLiteral("%1 unread").arg(notes.size() - 1) : QString()),
                5000);
    // Read once, read for good.
    JOURNEY_VERIFY(j, UserDefaults::standard().list(SystemInboxStore::seenKey).value_or(QVariantList{})
                          .contains(notes.first().version));
    JOURNEY_FIND(j, gotIt, QAbstractButton, QStringLiteral("Got it"));
    j.click(gotIt);
    JOURNEY_TRY(j, !j.shows(QStringLiteral("Corvane Hub Release Notes")), 5000);

    j.step(QStringLiteral("with every note read, the inbox lists none"));
    // The same button toggles the popover open and, below, closed.
    j.click(button);
    JOURNEY_TRY(j, popover(j), 5000);
    // No row carries the app-name prefix once every note is read.
    JOURNEY_VERIFY(j, j.findByPrefix(QStringLiteral("Corvane Hub ")).isEmpty());
    j.click(button);
    JOURNEY_TRY(j, !popover(j), 5000);
    // Checked before stopping, since stopping ends this run of the window.
    JOURNEY_CHECK_STALLS(j);

    j.step(QStringLiteral("the user signs in through gh and starts the app again"));
    // Sign-in and the gh answers are in place before the next start, so the new run finds them
    // from launch.
    j.stop();
    const QString signIn = j.signInThroughStubGh();
    QVERIFY2(signIn.isEmpty(), qPrintable(signIn));
    // Answers are keyed by the gh arguments; the PATCH calls answer with an empty body.
    j.answerGh(QStringLiteral("api notifications"), kNotifications);
    j.answerGh(QStringLiteral("api --method PATCH notifications/threads/1001"), "");
    j.answerGh(QStringLiteral("api --method PATCH notifications/threads/1002"), "");
    RecordingBrowser browser;
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed again"))));

    j.step(QStringLiteral("signed in: GitHub's notifications, by repository"));
    // On timeout the message lists every gh call, showing whether notifications were fetched at
    // all.
    if (!j.waitFor([&] { return badgeOf(j) == QStringLiteral("3 unread"); }, 15000))
        QFAIL(qPrintable(j.failure(QStringLiteral("the badge reads \"%1\"; gh was called with: %2")
                                       .arg(badgeOf(j), j.ghCalls().join(QStringLiteral(" | "))))));
    JOURNEY_FIND(j, again, QAbstractButton, QStringLiteral("Inbox"));
    j.click(again);
    // Both repository names must appear inside the popover as group headings.
    JOURNEY_TRY(j, popover(j) && j.find(QStringLiteral("octo/ledger"), popover(j)) &&
                       j.find(QStringLiteral("octo/tools"), popover(j)),
                15000);
    JOURNEY_VERIFY(j, !j.shows(QStringLiteral("Sign in to GitHub to see your notifications")));
    JOURNEY_FIND(j, review, QWidget, QStringLiteral("Tighten the ledger rounding"));
    JOURNEY_FIND(j, issue, QWidget, QStringLiteral("Totals drift by a cent"));

    j.step(QStringLiteral("a notification marked read leaves the list, and GitHub is told"));
    // The dot is looked up inside the review's own row, not anywhere in the window.
    QAbstractButton *dot = j.find<QAbstractButton>(QStringLiteral("Mark as read"), review);
    JOURNEY_VERIFY(j, dot);
    // From now on GitHub lists the thread as read, as it does once told.
    j.answerGh(QStringLiteral("api notifications"), unreadWithout({QStringLiteral("1001")}));
    j.click(dot);
    // The row leaves the list and the badge drops from 3 to 2 before the PATCH call is awaited
    // separately.
    JOURNEY_TRY(j, !j.find(QStringLiteral("Tighten the ledger rounding")), 5000);
    JOURNEY_TRY(j, badgeOf(j) == QStringLiteral("2 unread"), 5000);
    JOURNEY_TRY(j, j.ghCalls().contains(QStringLiteral("api --method PATCH notifications/threads/1001")), 15000);

    j.step(QStringLiteral("the issue's notification opens its page"));
    // The issue row is looked up again instead of reusing the pointer found before the review row
    // left.
    JOURNEY_TRY(j, (issue = j.find(QStringLiteral("Totals drift by a cent"))), 5000);
    // Set before the click, so the fetch that follows reading 1002 lists only 1003.
    j.answerGh(QStringLiteral("api notifications"), unreadWithout({QStringLiteral("1001"), QStringLiteral("1002")}));
    j.click(issue);
    JOURNEY_TRY(j, !popover(j), 5000);
    JOURNEY_TRY(j, browser.opened.size() == 1, 10000);
    // The page path is the API URL's path without its leading "/repos" segment.
    JOURNEY_VERIFY(j, browser.opened.first().path() == QStringLiteral("/octo/ledger/issues/7"));
    JOURNEY_TRY(j, j.ghCalls().contains(QStringLiteral("api --method PATCH notifications/threads/1002")), 15000);
    // Two of three threads read leaves 1.
    if (!j.waitFor([&] { return badgeOf(j) == QStringLiteral("1 unread"); }, 5000))
        QFAIL(qPrintable(j.failure(QStringLiteral("the badge reads \"%1\"; gh was called with: %2")
                                       .arg(badgeOf(j), j.ghCalls().join(QStringLiteral(" | "))))));

    j.step(QStringLiteral("mark all read empties the inbox, and GitHub is told"));
    // The popover closed when the issue opened, so it is opened again.
    j.click(again);
    JOURNEY_TRY(j, popover(j) && j.find(QStringLiteral("Release checklist"), popover(j)), 15000);
    JOURNEY_FIND(j, markAll, QAbstractButton, QStringLiteral("Mark all read"));
    // An empty list from now on, so any later fetch agrees the inbox is empty.
    j.answerGh(QStringLiteral("api notifications"), "[]");
    j.click(markAll);
    JOURNEY_TRY(j, badgeOf(j).isEmpty(), 5000);
    JOURNEY_TRY(j, j.shows(QStringLiteral("You're all caught up on GitHub")), 5000);
    // Marking all read is one PUT call, not a PATCH per thread.
    JOURNEY_TRY(j, j.ghCalls().contains(QStringLiteral("api --method PUT notifications -F read=true")), 15000);

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(InboxJourney)
#include "InboxJourney.moc"
