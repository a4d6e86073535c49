#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include "Models/GitHubModels.h"

namespace corvane {

// Which tracker a work item comes from.
enum class TicketSource
{
    jira,
    linear,
};

// A tracker's status reduced to five buckets.
enum class TicketStatusBucket
{
    todo,
    inProgress,
    inReview,
    done,
    unknown,
};

// One condition of a work item worth the user's attention.
enum class WorkItemSignal
{
    readyToMerge,
    changesRequested,
    staleBranch,
    noBranch,
    aheadOfRemote,
    inProgress,
};

QString rawValue(TicketSource source);
QString rawValue(TicketStatusBucket bucket);
QString rawValue(WorkItemSignal signal);
QString rawValue(PullRequestInfo::ReviewDecision decision);
// Only the exact raw text (letter case included) names a value.
std::optional<TicketSource> ticketSourceFromRaw(const QString &raw);
std::optional<TicketStatusBucket> ticketStatusBucketFromRaw(const QString &raw);
std::optional<WorkItemSignal> workItemSignalFromRaw(const QString &raw);
std::optional<PullRequestInfo::ReviewDecision> reviewDecisionFromRaw(const QString &raw);
QList<WorkItemSignal> allWorkItemSignals();

// Lower is more urgent.
int urgencyRank(WorkItemSignal signal);
QString label(WorkItemSignal signal);
// The symbol name of the signal's icon.
QString systemImage(WorkItemSignal signal);

// A local branch of the bound repository.
struct LocalBranchRef
{
    QString name;
    std::optional<QDateTime> lastCommitDate;
    int ahead = 0;
    int behind = 0;
    bool isCurrent = false;

    bool operator==(const LocalBranchRef &) const = default;
};

// One row of the work hub: a tracker issue with its branch, pull request and signals.
struct WorkItem
{
    QString id; // "jira:<id>" or "linear:<id>"
    TicketSource source = TicketSource::jira;
    QString key;
    QString title;
    QString statusLabel;
    TicketStatusBucket statusBucket = TicketStatusBucket::unknown;
    std::optional<QString> priority;
    QUrl ticketURL;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> branchHint;
    std::optional<LocalBranchRef> branch;
    std::optional<PullRequestInfo> pullRequest;
    QList<WorkItemSignal> signalList;

    // The most urgent signal; the earlier one wins a tie.
    std::optional<WorkItemSignal> primarySignal() const;
    QString sourceLabel() const;

    bool operator==(const WorkItem &) const = default;
};

size_t qHash(const LocalBranchRef &branch, size_t seed = 0);
size_t qHash(const PullRequestInfo &pr, size_t seed = 0);
size_t qHash(const WorkItem &item, size_t seed = 0);

} // namespace corvane
