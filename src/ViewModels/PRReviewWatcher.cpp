/*
 * Polls the signed-in user's open pull requests and raises a desktop notification when one becomes
 * approved or gets changes requested. refresh() waits until the sign-in state is known, then
 * fetches the list and compares each review decision with the one remembered from the previous
 * poll. It posts the changes one at a time, asking for each reviewer's login first. finish()
 * re-arms the single-shot timer and emits refreshed(). A generation counter, bumped by each
 * refresh, makes the results of an overtaken poll do nothing.
 */
#include "ViewModels/PRReviewWatcher.h"

#include <memory>

#include <QUuid>

#include "Platform/DesktopNotifications.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "Services/NotificationSettings.h"

namespace corvane {

bool PRReviewWatcher::reviewNotificationsEnabled()
{
    // An absent setting counts as on.
    return UserDefaults::standard().boolValue(reviewNotificationsKey, true);
}

PRReviewWatcher::PRReviewWatcher(DesktopNotifications &desktop, QObject *parent) : QObject(parent), m_desktop(desktop)
{
    // The timer is single-shot, so only finish() schedules the next poll, after the current one
    // has ended, and the timer never starts a poll over a running one.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PRReviewWatcher::refresh);
}

void PRReviewWatcher::start()
{
    if (m_started)
        return;
    m_started = true;
    refresh();
}

void PRReviewWatcher::finish()
{
    // The timer is re-armed only after start(): a refresh() called earlier runs one poll without
    // beginning the periodic cycle.
    if (m_started)
        m_timer.start(m_intervalMs);
    Q_EMIT refreshed();
}

void PRReviewWatcher::refresh()
{
    GitHubAuth &auth = GitHubAuth::shared();
    if (!auth.isKnown()) {
        // The sign-in answer is still being looked up off the GUI thread: poll once it is known.
        connect(&auth, &GitHubAuth::settled, this, &PRReviewWatcher::refresh, Qt::SingleShotConnection);
        if (!auth.isRefreshing())
            auth.refresh();
        return;
    }
    // Bumping the generation makes every callback of an earlier poll still in flight return
    // without acting. Stopping the timer keeps it from firing a second poll over this one.
    const quint64 generation = ++m_generation;
    m_timer.stop();
    if (!GitHubAuth::shared().isSignedIn())
        return finish();
    GitHubService::fetchMyOpenPullRequests().then(
        MainThread::anchor(), MainThread::guarded(this, [this, generation](const QList<PullRequestInfo> &prs) {
            if (generation != m_generation)
                return;
            QList<PullRequestInfo> changed;
            for (const PullRequestInfo &pr : prs) {
                // An unknown decision is no news.
                if (!pr.reviewsLoaded)
                    continue;
                // This is the decision remembered from the previous poll, looked up by the pull
                // request's id.
                const auto previous = m_lastDecision.constFind(pr.id());
                const bool known = previous != m_lastDecision.cend();
                const bool decisive = pr.reviewDecision == PullRequestInfo::ReviewDecision::approved ||
                                      pr.reviewDecision == PullRequestInfo::ReviewDecision::changesRequested;
                // A notification needs a change into approved or changes requested, on a later
                // poll, for an already known pull request. For example, review required then
                // approved notifies; approved then review required only updates the map; a pull
                // request first seen as approved is recorded silently.
                if (m_primed && known && *previous != pr.reviewDecision && decisive)
                    changed.append(pr);
                m_lastDecision.insert(pr.id(), pr.reviewDecision);
            }
            // This is set after the first successful fetch, so that fetch only fills the map.
            m_primed = true;
            if (!reviewNotificationsEnabled() || changed.isEmpty())
                return finish();
            // One after the other, each naming its reviewer when the service can tell.
            auto queue = std::make_shared<QList<PullRequestInfo>>(changed);
            auto next = std::make_shared<std::function<void()>>();
            *next = [this, queue, next, generation] {
                // The chain stops when the queue is drained or a newer poll has begun, and
                // finish() then runs once for it.
                if (queue->isEmpty() || generation != m_generation) {
                    // Ends the chain: only locals are used once the closure is gone.
                    PRReviewWatcher *self = this;
                    const auto chain = next;
                    *chain = nullptr;
                    return self->finish();
                }
                const PullRequestInfo pr = queue->takeFirst();
                GitHubService::fetchLatestDecisiveReview(pr.repoFullName, pr.number)
                    .then(MainThread::anchor(),
                          MainThread::guarded(this, [this, pr, next](const std::optional<GitHubService::DecisiveReview> &review) {
                              // Without a decisive review the notification says Someone instead of
                              // a login.
                              notify(pr, review ? std::optional(review->login) : std::nullopt);
                              if (*next)
                                  (*next)();
                          }))
                    .onCanceled(MainThread::anchor(), MainThread::guarded(this, [pr, next] {
                                    // The reviewer could not be asked: still say what changed.
                                    if (*next)
                                        (*next)();
                                }));
            };
            (*next)();
        }))
        .onCanceled(MainThread::anchor(), MainThread::guarded(this, [this, generation] {
                        // A dropped request must not end the polling.
                        if (generation == m_generation)
                            finish();
                    }));
}

void PRReviewWatcher::notify(const PullRequestInfo &pr, const std::optional<QString> &reviewer)
{
    // Nothing is posted without the desktop's permission, but the chain still moves on to the next
    // pull request.
    if (!m_desktop.isAuthorized())
        return;
    const QString actor = reviewer ? u'@' + *reviewer : QStringLiteral("Someone");
    const QString title = actor + (pr.reviewDecision == PullRequestInfo::ReviewDecision::approved
                                       ? QStringLiteral(" approved your pull request")
                                       : QStringLiteral(" requested changes on your pull request"));
    // Each notification gets a fresh identifier built from a new UUID. Its body is the pull
    // request's title and number, e.g. "Fix login #42".
    m_desktop.post(QStringLiteral("review-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                   {title, pr.title + QStringLiteral(" #") + QString::number(pr.number), {}, NotificationSettings::bannerSound(), {}});
}

} // namespace corvane
