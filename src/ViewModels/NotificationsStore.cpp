/*
 * Polls GitHub for the user's notification threads, keeps them newest first, filters them by
 * per-reason settings in user defaults and posts desktop banners for threads not seen before.
 * refresh waits for GitHubAuth to settle, then fetches; the answer goes through apply, which drops
 * threads the user marked read after the poll began, replaces the list and the set of known ids,
 * and announces newcomers. A generation counter lets only the newest poll's answer or cancellation
 * count, and a local change counter orders read marks against polls. The single-shot timer is
 * re-armed after each answer, and only once start has run.
 */
#include "ViewModels/NotificationsStore.h"

#include <algorithm>

#include "Platform/DesktopNotifications.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "Services/NotificationSettings.h"

namespace corvane {

QString NotificationsStore::reasonKey(GitHubNotificationReason reason)
{
    return reasonKeyPrefix + rawValue(reason);
}

bool NotificationsStore::isReasonEnabled(GitHubNotificationReason reason)
{
    // Threads of reason other ignore the settings and always show.
    if (reason == GitHubNotificationReason::other)
        return true;
    // An unset key reads as true, so every reason shows until the user turns it off.
    return UserDefaults::standard().boolValue(reasonKey(reason), true);
}

bool NotificationsStore::notifyOnNewEnabled()
{
    return UserDefaults::standard().boolValue(notifyOnNewKey, true);
}

// m_isAuthed starts from the current sign-in state so isAuthed means something before the first
// poll.
NotificationsStore::NotificationsStore(DesktopNotifications &desktop, QObject *parent)
    : QObject(parent), m_desktop(desktop), m_isAuthed(GitHubAuth::shared().isSignedIn())
{
    // A re-armed single shot: a slow poll never stacks up behind itself.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NotificationsStore::refresh);
}

QList<GitHubNotification> NotificationsStore::items() const
{
    QList<GitHubNotification> shown;
    // Filters on each call from the current settings, so a changed setting counts at the next
    // read.
    for (const GitHubNotification &item : m_allItems) {
        if (isReasonEnabled(item.reason))
            shown.append(item);
    }
    return shown;
}

int NotificationsStore::unreadCount() const
{
    const QList<GitHubNotification> shown = items();
    // Counts only threads that items shows.
    return int(std::count_if(shown.cbegin(), shown.cend(), [](const GitHubNotification &item) { return item.unread; }));
}

void NotificationsStore::start()
{
    if (m_started)
        return;
    // Set before refresh: rearm schedules the next poll only while m_started is true.
    m_started = true;
    refresh();
}

void NotificationsStore::refresh()
{
    GitHubAuth &auth = GitHubAuth::shared();
    if (!auth.isKnown()) {
        // The sign-in answer is still being looked up off the GUI thread: poll once it is known.
        connect(&auth, &GitHubAuth::settled, this, &NotificationsStore::refresh, Qt::SingleShotConnection);
        if (!auth.isRefreshing())
            auth.refresh();
        return;
    }
    // Raising the generation voids the answers and cancellations of every earlier poll.
    const quint64 generation = ++m_generation;
    const auto rearm = [this] {
        if (m_started)
            m_timer.start(m_intervalMs);
    };
    // A manual refresh drops any queued poll; the next one is scheduled when this answer arrives.
    m_timer.stop();
    setAuthed(GitHubAuth::shared().isSignedIn());
    // Signed out, the list empties and polling goes on, so a later sign-in is picked up.
    if (!m_isAuthed) {
        setAllItems({});
        Q_EMIT refreshed();
        rearm();
        return;
    }
    GitHubService::fetchNotifications().then(
        MainThread::anchor(),
        MainThread::guarded(this, [this, generation, rearm, startedAt = m_localChanges](
                                      const std::optional<QList<GitHubNotification>> &fetched) {
            if (generation != m_generation)
                return;
            // A failed read (no value) keeps the list and the known ids; only refreshed is emitted
            // and the timer re-armed.
            if (fetched)
                apply(*fetched, startedAt);
            Q_EMIT refreshed();
            rearm();
        }))
        .onCanceled(MainThread::anchor(), MainThread::guarded(this, [this, generation, rearm] {
                        // A dropped request must not end the polling.
                        if (generation != m_generation)
                            return;
                        // A cancelled request still re-arms, so polling continues.
                        Q_EMIT refreshed();
                        rearm();
                    }));
}

void NotificationsStore::apply(QList<GitHubNotification> fetched, quint64 localChangesAtStart)
{
    // A poll that began before the user marked threads read answers from before the marks: it
    // must not bring them back. Marks older than the poll are known to the service by now.
    if (m_allReadAt > localChangesAtStart)
        fetched.clear();
    // A thread marked read at count 6 is dropped from a poll begun at 4; marks at or below the
    // start count are then forgotten, since the service already knew them.
    fetched.removeIf([&](const GitHubNotification &thread) {
        return m_readHere.value(thread.id, 0) > localChangesAtStart;
    });
    m_readHere.removeIf([&](const auto &mark) { return mark.value() <= localChangesAtStart; });
    QList<GitHubNotification> fresh;
    // Fresh means absent from the previous answer's ids and of a reason that is shown.
    for (const GitHubNotification &thread : fetched) {
        if (!m_knownIDs.contains(thread.id) && isReasonEnabled(thread.reason))
            fresh.append(thread);
    }
    QList<GitHubNotification> sorted = fetched;
    // Threads without updatedAt sort after dated ones; the stable sort keeps fetched order among
    // equals.
    std::stable_sort(sorted.begin(), sorted.end(), [](const GitHubNotification &a, const GitHubNotification &b) {
        if (!a.updatedAt)
            return false;
        if (!b.updatedAt)
            return true;
        return *a.updatedAt > *b.updatedAt;
    });
    setAllItems(sorted);
    // m_primed is false until the first answer has been applied, so the first load announces
    // nothing.
    if (m_primed && notifyOnNewEnabled() && !fresh.isEmpty())
        notifyNew(fresh);
    // Known ids include hidden reasons, so switching a reason on later announces none of its
    // existing threads.
    m_knownIDs.clear();
    for (const GitHubNotification &thread : fetched)
        m_knownIDs.insert(thread.id);
    m_primed = true;
}

void NotificationsStore::notifyNew(const QList<GitHubNotification> &threads)
{
    // Without desktop permission nothing is posted, yet apply still records the ids, so they are
    // not announced later.
    if (!m_desktop.isAuthorized())
        return;
    const QString sound = NotificationSettings::bannerSound();
    // More than three new threads give one summary keyed by the first thread's id, e.g. five give
    // "5 new notifications".
    if (threads.size() > 3) {
        m_desktop.post(QStringLiteral("inbox-batch-") + threads.first().id,
                       {QStringLiteral("GitHub"), QStringLiteral("%1 new notifications").arg(threads.size()), {}, sound, {}});
        return;
    }
    for (const GitHubNotification &thread : threads) {
        // One banner per thread: the repository as heading, the reason label and title below.
        m_desktop.post(QStringLiteral("inbox-") + thread.id,
                       {thread.repoFullName, label(thread.reason) + u'\n' + thread.title, {}, sound, {}});
    }
}

void NotificationsStore::markRead(const GitHubNotification &notification)
{
    // The thread leaves the list at once; the service call's result is ignored, and the stamped
    // mark makes apply drop the thread from polls begun earlier.
    QList<GitHubNotification> remaining = m_allItems;
    remaining.removeIf([&](const GitHubNotification &item) { return item.id == notification.id; });
    m_readHere.insert(notification.id, ++m_localChanges);
    setAllItems(remaining);
    (void)GitHubService::markNotificationRead(notification.id);
}

void NotificationsStore::markAllRead()
{
    // Stamped like a single mark, so polls begun before this return nothing.
    m_allReadAt = ++m_localChanges;
    setAllItems({});
    (void)GitHubService::markAllNotificationsRead();
}

void NotificationsStore::setAuthed(bool authed)
{
    if (m_isAuthed == authed)
        return;
    m_isAuthed = authed;
    Q_EMIT isAuthedChanged();
}

void NotificationsStore::setAllItems(const QList<GitHubNotification> &items)
{
    // Besides ==, title and reason are compared, and order counts; itemsChanged fires only on a
    // difference, though the list is stored either way.
    const bool same = items.size() == m_allItems.size() &&
                      std::equal(items.cbegin(), items.cend(), m_allItems.cbegin(), [](const auto &a, const auto &b) {
                          return a == b && a.title == b.title && a.reason == b.reason;
                      });
    m_allItems = items;
    if (!same)
        Q_EMIT itemsChanged();
}

} // namespace corvane
