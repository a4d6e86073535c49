/*
 * Runs the work hub's refresh cycle. Each refresh starts four fetches at once: issue-tracker
 * issues, project-tracker issues, open pull requests and the bound repository's local branches.
 * The results collect in one shared Gathered record, and the last to arrive hands them to apply,
 * which joins them through assemble and publishes the items, the errors and the refresh time. A
 * generation number and the isRefreshing flag let only one refresh's result be applied at a time.
 * A result gathered for a repository that is no longer bound, or while credentials changed, is
 * dropped and the refresh starts over; polling repeats refresh on a timer.
 */
#include "ViewModels/WorkHubStore.h"

#include <memory>

#include <QPointer>
#include <QThread>
#include <QTimer>

#include "Platform/MainThread.h"
#include "Services/GitHubService.h"
#include "Services/GitService.h"
#include "Services/KeychainService.h"

namespace corvane {

// One refresh's partial results, shared by the four continuations through a shared_ptr so it
// outlives the refresh() call that made it; each optional is filled when its fetch returns.
struct WorkHubStore::Gathered
{
    std::optional<QString> repo; // the repository the branches were listed for
    std::optional<JiraResult> jira;
    std::optional<LinearResult> linear;
    std::optional<QList<PullRequestInfo>> prs;
    std::optional<QList<LocalBranchRef>> branches;
    // Counts down once per arrived result; four matches the four fetches started in refresh, so it
    // reaches zero only after all four have been stored.
    int pending = 4;
};

namespace {

// Git at low priority on its pool: the hub is never in a hurry.
QFuture<QList<LocalBranchRef>> loadLocalBranches(const std::optional<QString> &repo)
{
    // Without a bound repository no Git work is queued and the list is empty at once.
    if (!repo)
        return QtFuture::makeReadyFuture(QList<LocalBranchRef>());
    return GitService::async([repo = *repo] {
        QThread *thread = QThread::currentThread();
        const QThread::Priority before = thread->priority();
        // The priority is lowered only around the listing and set back afterwards, because the
        // pool thread goes on to other Git work.
        thread->setPriority(QThread::LowPriority);
        const auto listed = GitService::listBranches(repo);
        // A thread whose priority was never set reports InheritPriority, which setPriority does
        // not take, so such a thread goes back to Normal.
        thread->setPriority(before == QThread::InheritPriority ? QThread::NormalPriority : before);
        // A failed listing yields an empty list rather than an error, so branch trouble never
        // reaches the error message.
        return listed ? WorkHubStore::localBranches(*listed) : QList<LocalBranchRef>();
    });
}

QFuture<bool> probeStoredCredentials()
{
    return GitService::async([] {
        KeychainService &keychain = KeychainService::shared();
        // An empty stored value counts as absent; either of the two keys is enough for true.
        const auto present = [](const std::optional<QString> &value) { return value && !value->isEmpty(); };
        return present(keychain.getJiraToken()) || present(keychain.getLinearApiKey());
    });
}

} // namespace

WorkHubStore::WorkHubStore(QObject *parent) : QObject(parent) {}

WorkHubStore::~WorkHubStore() = default;

void WorkHubStore::bindToRepo(const std::optional<QString> &repoPath) { m_currentRepoPath = repoPath; }

void WorkHubStore::startPollingIfNeeded()
{
    // Calling it again while polling does nothing, so the timer and the first refresh are made
    // only once.
    if (m_pollTimer)
        return;
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(m_pollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &WorkHubStore::refresh);
    m_pollTimer->start();
    // The first refresh runs now rather than one interval later.
    refresh();
}

void WorkHubStore::stopPolling()
{
    if (!m_pollTimer)
        return;
    m_pollTimer->stop();
    // Deletion waits for the event loop, but the pointer is cleared at once, so isPolling turns
    // false and a later start builds a fresh timer.
    m_pollTimer->deleteLater();
    m_pollTimer = nullptr;
}

void WorkHubStore::checkStoredCredentials()
{
    probeStoredCredentials().then(MainThread::anchor(), MainThread::guarded(this, [this](bool present) {
        // Emits only on a change; the first answer always emits because the stored value starts
        // unknown.
        if (m_hasStoredCredentials == present)
            return;
        m_hasStoredCredentials = present;
        Q_EMIT hasStoredCredentialsChanged();
    }));
}

void WorkHubStore::credentialsChanged()
{
    checkStoredCredentials();
    // A running refresh cannot take the new keys, so it is marked; apply then discards its result
    // and starts another.
    if (m_isRefreshing)
        m_credentialsChangedMeanwhile = true;
    else
        refresh();
}

void WorkHubStore::refresh()
{
    // Reached from the timer, from credentialsChanged and directly; while one runs, further calls
    // are dropped, not queued.
    if (m_isRefreshing)
        return;
    setIsRefreshing(true);
    setErrorMessage(std::nullopt);
    checkStoredCredentials();
    // Each refresh takes a new number; a result is applied only if m_generation, read when the
    // last result arrives, still equals it.
    const quint64 generation = ++m_generation;
    auto gathered = std::make_shared<Gathered>();
    // The repository is captured now so apply can tell whether it changed while the fetches ran.
    gathered->repo = m_currentRepoPath;
    // Each result is kept on the main thread; the last one applies them all in one step.
    const auto arrived = [this, gathered, generation] {
        if (--gathered->pending == 0 && generation == m_generation)
            apply(*gathered);
    };
    JiraService::fetchAssignedIssues().then(MainThread::anchor(),
                                            MainThread::guarded(this, [gathered, arrived](JiraResult value) {
                                                gathered->jira = std::move(value);
                                                arrived();
                                            }));
    LinearService::fetchAssignedIssuesForWorkHub().then(
        MainThread::anchor(), MainThread::guarded(this, [gathered, arrived](LinearResult value) {
            gathered->linear = std::move(value);
            arrived();
        }));
    GitHubService::fetchMyOpenPullRequests().then(
        MainThread::anchor(), MainThread::guarded(this, [gathered, arrived](QList<PullRequestInfo> value) {
            gathered->prs = std::move(value);
            arrived();
        }));
    loadLocalBranches(gathered->repo)
        .then(MainThread::anchor(), MainThread::guarded(this, [gathered, arrived](QList<LocalBranchRef> value) {
                  gathered->branches = std::move(value);
                  arrived();
              }));
}

void WorkHubStore::apply(const Gathered &gathered)
{
    // Branches of a repository that is no longer bound would offer foreign checkouts; issues
    // fetched with the keys of before would hide what the new ones show until the next poll.
    if (gathered.repo != m_currentRepoPath || m_credentialsChangedMeanwhile) {
        // The flag is cleared before restarting so the new refresh, which already uses the new
        // keys, is applied normally.
        m_credentialsChangedMeanwhile = false;
        // Must come before refresh(), which returns at once while isRefreshing is still true.
        setIsRefreshing(false);
        Q_EMIT refreshFinished();
        refresh();
        return;
    }
    QStringList errors;
    QList<JiraIssue> jira;
    bool expired = false;
    // A successful result replaces the list; a missing-credentials failure adds no error, so an
    // unconfigured tracker just shows no issues.
    if (gathered.jira && *gathered.jira) {
        jira = **gathered.jira;
    } else if (gathered.jira && gathered.jira->error().kind != JiraError::Kind::missingCredentials) {
        errors.append(QStringLiteral("Jira: ") + gathered.jira->error().description());
        // Only a signInExpired failure sets the flag; success or any other failure clears it when
        // it is stored below.
        expired = gathered.jira->error().kind == JiraError::Kind::signInExpired;
    }
    QList<LinearIssue> linear;
    if (gathered.linear && *gathered.linear)
        linear = **gathered.linear;
    else if (gathered.linear && gathered.linear->error().kind != LinearWorkHubError::Kind::missingCredentials)
        errors.append(QStringLiteral("Linear: ") + gathered.linear->error().description());

    // Unset pull requests or branches count as empty lists.
    QList<WorkItem> items = assemble(jira, linear, gathered.prs.value_or(QList<PullRequestInfo>()),
                                     gathered.branches.value_or(QList<LocalBranchRef>()), now());
    m_jiraSignInExpired = expired;
    // itemsChanged fires only when the joined list differs, while lastRefreshChanged fires on
    // every applied refresh.
    if (items != m_items) {
        m_items = std::move(items);
        Q_EMIT itemsChanged();
    }
    m_lastRefresh = now();
    Q_EMIT lastRefreshChanged();
    // Several failures join into one line, e.g. "Jira: <error> · Linear: <error>"; no failures
    // clears the message.
    setErrorMessage(errors.isEmpty() ? std::nullopt : std::optional<QString>(errors.join(QStringLiteral(" · "))));
    setIsRefreshing(false);
    Q_EMIT refreshFinished();
}

void WorkHubStore::setIsRefreshing(bool value)
{
    if (m_isRefreshing == value)
        return;
    m_isRefreshing = value;
    Q_EMIT isRefreshingChanged();
}

void WorkHubStore::setErrorMessage(const std::optional<QString> &value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = value;
    Q_EMIT errorMessageChanged();
}

} // namespace corvane
