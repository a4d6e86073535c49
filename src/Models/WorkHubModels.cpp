/*
 * Maps the work-hub enums to and from their stored raw strings through constant tables handed to
 * EnumTable helpers. Each work-item signal takes its urgency rank, label and icon from one row of
 * the signal table, and primarySignal ranks a work item's signals with it. The qHash overloads
 * feed every field of a branch or work item into a running seed, so they can serve as keys in Qt
 * hash containers.
 */
#include "Models/WorkHubModels.h"

#include <QHashFunctions>

#include "Models/EnumTable.h"

namespace corvane {

namespace {

struct SourceRow
{
    TicketSource value;
    const char *raw;
};
constexpr SourceRow kSources[] = {{TicketSource::jira, "jira"}, {TicketSource::linear, "linear"}};

struct BucketRow
{
    TicketStatusBucket value;
    const char *raw;
};
constexpr BucketRow kBuckets[] = {
    {TicketStatusBucket::todo, "todo"},
    {TicketStatusBucket::inProgress, "inProgress"},
    {TicketStatusBucket::inReview, "inReview"},
    {TicketStatusBucket::done, "done"},
    {TicketStatusBucket::unknown, "unknown"},
};

struct SignalRow
{
    WorkItemSignal value;
    const char *raw;
    // Urgency read by urgencyRank: readyToMerge (0) is the most urgent, noBranch (5) the least,
    // independent of row order.
    int rank;
    const char *label;
    const char *image;
};
// Declaration order; the ranks say the urgency.
constexpr SignalRow kSignals[] = {
    {WorkItemSignal::readyToMerge, "readyToMerge", 0, "Ready to merge", "checkmark.seal.fill"},
    {WorkItemSignal::changesRequested, "changesRequested", 1, "Changes requested", "exclamationmark.bubble.fill"},
    {WorkItemSignal::staleBranch, "staleBranch", 3, "Stale branch", "clock.badge.exclamationmark"},
    {WorkItemSignal::noBranch, "noBranch", 5, "No branch", "circle.dashed"},
    {WorkItemSignal::aheadOfRemote, "aheadOfRemote", 2, "Unpushed commits", "arrow.up.circle.fill"},
    {WorkItemSignal::inProgress, "inProgress", 4, "In progress", "circle.dotted"},
};

struct DecisionRow
{
    PullRequestInfo::ReviewDecision value;
    const char *raw;
};
constexpr DecisionRow kDecisions[] = {
    {PullRequestInfo::ReviewDecision::approved, "approved"},
    {PullRequestInfo::ReviewDecision::changesRequested, "changesRequested"},
    {PullRequestInfo::ReviewDecision::reviewRequired, "reviewRequired"},
    {PullRequestInfo::ReviewDecision::none, "none"},
};

} // namespace

QString rawValue(TicketSource source) { return EnumTable::rawOf(kSources, source); }
QString rawValue(TicketStatusBucket bucket) { return EnumTable::rawOf(kBuckets, bucket); }
QString rawValue(WorkItemSignal signal) { return EnumTable::rawOf(kSignals, signal); }
QString rawValue(PullRequestInfo::ReviewDecision decision) { return EnumTable::rawOf(kDecisions, decision); }

std::optional<TicketSource> ticketSourceFromRaw(const QString &raw) { return EnumTable::valueOf(kSources, raw); }
std::optional<TicketStatusBucket> ticketStatusBucketFromRaw(const QString &raw)
{
    return EnumTable::valueOf(kBuckets, raw);
}
std::optional<WorkItemSignal> workItemSignalFromRaw(const QString &raw) { return EnumTable::valueOf(kSignals, raw); }
std::optional<PullRequestInfo::ReviewDecision> reviewDecisionFromRaw(const QString &raw)
{
    return EnumTable::valueOf(kDecisions, raw);
}
QList<WorkItemSignal> allWorkItemSignals() { return EnumTable::valuesOf(kSignals); }

// kSignals has a row for each of the six signals, so each one gets a rank, label and image.
int urgencyRank(WorkItemSignal signal) { return EnumTable::rowOf(kSignals, signal).rank; }
QString label(WorkItemSignal signal) { return QString::fromUtf8(EnumTable::rowOf(kSignals, signal).label); }
QString systemImage(WorkItemSignal signal) { return QLatin1String(EnumTable::rowOf(kSignals, signal).image); }

std::optional<WorkItemSignal> WorkItem::primarySignal() const
{
    std::optional<WorkItemSignal> best;
    // Strict < keeps the earlier of two equal ranks. Example: [inProgress 4, aheadOfRemote 2,
    // staleBranch 3] gives aheadOfRemote; an empty list gives none.
    for (const WorkItemSignal signal : signalList) {
        if (!best || urgencyRank(signal) < urgencyRank(*best))
            best = signal;
    }
    return best;
}

QString WorkItem::sourceLabel() const
{
    // With two sources, anything not linear reads as Jira.
    return source == TicketSource::linear ? QStringLiteral("Linear") : QStringLiteral("Jira");
}

namespace {
// An absent date contributes just the seed (0 at the call sites); a present one hashes its
// milliseconds since the epoch.
size_t hashDate(const std::optional<QDateTime> &date, size_t seed)
{
    return date ? ::qHash(date->toMSecsSinceEpoch(), seed) : seed;
}
} // namespace

size_t qHash(const LocalBranchRef &branch, size_t seed)
{
    return qHashMulti(seed, branch.name, hashDate(branch.lastCommitDate, 0), branch.ahead, branch.behind,
                      branch.isCurrent);
}

size_t qHash(const PullRequestInfo &pr, size_t seed)
{
    // The review decision hashes as its int value, and an absent mergeable state hashes like an
    // empty string.
    return qHashMulti(seed, pr.number, pr.title, pr.url, pr.repoFullName, pr.headBranch, pr.state, pr.isDraft,
                      pr.isMerged, int(pr.reviewDecision), pr.reviewsLoaded, pr.mergeableState.value_or(QString()));
}

size_t qHash(const WorkItem &item, size_t seed)
{
    // Optional strings hash as their value or an empty string. The optional branch, the pull
    // request and each signal are then chained with the running hash as the seed, so the order of
    // the signals changes the result.
    size_t h = qHashMulti(seed, item.id, int(item.source), item.key, item.title, item.statusLabel,
                          int(item.statusBucket), item.priority.value_or(QString()), item.ticketURL,
                          hashDate(item.updatedAt, 0), item.branchHint.value_or(QString()));
    if (item.branch)
        h = qHash(*item.branch, h);
    if (item.pullRequest)
        h = qHash(*item.pullRequest, h);
    for (const WorkItemSignal signal : item.signalList)
        h = qHashMulti(h, int(signal));
    return h;
}

} // namespace corvane
