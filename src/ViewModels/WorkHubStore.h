#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include "Models/GitModels.h"
#include "Models/WorkHubModels.h"
#include "Services/JiraService.h"
#include "Services/LinearService.h"

class QTimer;

namespace corvane {

// The state behind the work hub screen: on each refresh it fetches the user's tracker issues,
// open pull requests and the bound repository's local branches at once, joins them into sorted
// work items with their signals, and publishes them in one step. One store per shown screen.
// Main thread.
class WorkHubStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 60000;
    static constexpr int kStaleBranchDays = 7;

    explicit WorkHubStore(QObject *parent = nullptr);
    ~WorkHubStore() override;

    const QList<WorkItem> &items() const { return m_items; }
    bool isRefreshing() const { return m_isRefreshing; }
    std::optional<QDateTime> lastRefresh() const { return m_lastRefresh; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    // The cloud sign-in of the issue tracker could not be refreshed in the last refresh.
    bool jiraSignInExpired() const { return m_jiraSignInExpired; }
    // Whether an issue-tracker API token or a project-tracker key is stored; none until known.
    std::optional<bool> hasStoredCredentials() const { return m_hasStoredCredentials; }
    std::optional<QString> currentRepoPath() const { return m_currentRepoPath; }

    // Test seams.
    void setPollIntervalMs(int ms) { m_pollIntervalMs = ms; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    bool isPolling() const { return m_pollTimer != nullptr; }

    void bindToRepo(const std::optional<QString> &repoPath);
    void startPollingIfNeeded();
    void stopPolling();
    // Dropped while one runs.
    void refresh();
    // Looks again whether tracker keys are stored (after the token sheet wrote them).
    void checkStoredCredentials();
    // After keys were saved or a sign-in ended: a refresh with the new credentials, also when
    // one that began with the old ones still runs (its result is then dropped).
    void credentialsChanged();

    // ---- The joining steps (pure; the screen's and the tests' reference) ----
    static QList<WorkItem> assemble(const QList<JiraIssue> &jira, const QList<LinearIssue> &linear,
                                    const QList<PullRequestInfo> &prs, const QList<LocalBranchRef> &branches,
                                    const QDateTime &now);
    static std::optional<LocalBranchRef> matchBranch(const QString &key, const std::optional<QString> &hint,
                                                     const QList<LocalBranchRef> &branches);
    static std::optional<PullRequestInfo> matchPR(const QString &key, const std::optional<QString> &branch,
                                                  const QList<PullRequestInfo> &prs);
    static TicketStatusBucket jiraStatusBucket(const QString &category);
    static TicketStatusBucket linearStatusBucket(const QString &stateType);
    static QList<WorkItemSignal> computeSignals(const std::optional<LocalBranchRef> &branch,
                                                const std::optional<PullRequestInfo> &pr,
                                                TicketStatusBucket bucket, const QDateTime &now);
    static bool sortOrder(const WorkItem &a, const WorkItem &b);
    static QList<LocalBranchRef> localBranches(const QList<GitBranch> &branches);

Q_SIGNALS:
    void itemsChanged();
    void isRefreshingChanged();
    void lastRefreshChanged();
    void errorMessageChanged();
    void hasStoredCredentialsChanged();
    // After each refresh has applied its result (or was dropped for a repository change).
    void refreshFinished();

private:
    struct Gathered;
    void apply(const Gathered &gathered);
    void setIsRefreshing(bool value);
    void setErrorMessage(const std::optional<QString> &value);
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTimeUtc(); }

    QList<WorkItem> m_items;
    bool m_isRefreshing = false;
    std::optional<QDateTime> m_lastRefresh;
    std::optional<QString> m_errorMessage;
    bool m_jiraSignInExpired = false;
    std::optional<bool> m_hasStoredCredentials;
    QTimer *m_pollTimer = nullptr;
    std::optional<QString> m_currentRepoPath;
    int m_pollIntervalMs = kPollIntervalMs;
    std::function<QDateTime()> m_now;
    quint64 m_generation = 0;
    bool m_credentialsChangedMeanwhile = false;
};

} // namespace corvane
