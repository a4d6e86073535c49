// The joining steps of the work hub store: matching, buckets, signals and the order.
#include <algorithm>

#include "Models/KeyOccurrenceIndex.h"
#include "ViewModels/WorkHubStore.h"

namespace corvane {

namespace {

// The matches of many keys at once: exact names by hash, containment by one pass over the
// branches and one over the pull requests.
class Matcher
{
public:
    // Holds the branch and pull request lists by reference, so they must outlive the matcher. It
    // records the first index for each exact branch name and head, and feeds the lowercased names,
    // heads and titles into indexes built over the same lowercased keys the lookups use.
    Matcher(const QList<QString> &lowerKeys, const QList<LocalBranchRef> &branches, const QList<PullRequestInfo> &prs)
        : m_branches(branches), m_prs(prs), m_branchIndex(lowerKeys), m_prIndex(lowerKeys)
    {
        for (int i = 0; i < branches.size(); ++i) {
            // For duplicate names the first branch wins, as in the linear scan of matchBranch.
            if (!m_branchByName.contains(branches.at(i).name))
                m_branchByName.insert(branches.at(i).name, i);
            m_branchIndex.addEntry(i, {branches.at(i).name.toLower()});
        }
        for (int i = 0; i < prs.size(); ++i) {
            if (!m_prByHead.contains(prs.at(i).headBranch))
                m_prByHead.insert(prs.at(i).headBranch, i);
            const QString head = prs.at(i).headBranch.toLower();
            const QString title = prs.at(i).title.toLower();
            m_prIndex.addEntry(i, {head, title});
        }
    }

    // A hint is matched exactly and case-sensitively first; otherwise the first branch the key
    // index reports for the key, if any.
    std::optional<LocalBranchRef> branch(const QString &lowerKey, const std::optional<QString> &hint) const
    {
        if (hint) {
            const auto exact = m_branchByName.constFind(*hint);
            if (exact != m_branchByName.cend())
                return m_branches.at(*exact);
        }
        const int first = m_branchIndex.firstEntry(lowerKey);
        return first >= 0 ? std::optional<LocalBranchRef>(m_branches.at(first)) : std::nullopt;
    }

    // The given branch name is matched exactly against pull request heads first, then the key
    // index covering heads and titles is used.
    std::optional<PullRequestInfo> pr(const QString &lowerKey, const std::optional<QString> &branch) const
    {
        if (branch) {
            const auto exact = m_prByHead.constFind(*branch);
            if (exact != m_prByHead.cend())
                return m_prs.at(*exact);
        }
        const int first = m_prIndex.firstEntry(lowerKey);
        return first >= 0 ? std::optional<PullRequestInfo>(m_prs.at(first)) : std::nullopt;
    }

private:
    const QList<LocalBranchRef> &m_branches;
    const QList<PullRequestInfo> &m_prs;
    QHash<QString, int> m_branchByName;
    QHash<QString, int> m_prByHead;
    KeyOccurrenceIndex m_branchIndex;
    KeyOccurrenceIndex m_prIndex;
};

// 99 for an item with no primary signal; otherwise the signal's urgency rank.
int rank(const WorkItem &item)
{
    const auto primary = item.primarySignal();
    return primary ? urgencyRank(*primary) : 99;
}

} // namespace

// Keys are lowercased Jira keys followed by Linear identifiers, and k walks the same order: with 2
// Jira and 1 Linear issue, keys 0 and 1 belong to Jira and key 2 to Linear.
QList<WorkItem> WorkHubStore::assemble(const QList<JiraIssue> &jira, const QList<LinearIssue> &linear,
                                       const QList<PullRequestInfo> &prs, const QList<LocalBranchRef> &branches,
                                       const QDateTime &now)
{
    QList<QString> keys;
    keys.reserve(jira.size() + linear.size());
    for (const JiraIssue &issue : jira)
        keys.append(issue.key.toLower());
    for (const LinearIssue &issue : linear)
        keys.append(issue.identifier.toLower());
    const Matcher matcher(keys, branches, prs);

    QList<WorkItem> items;
    items.reserve(keys.size());
    qsizetype k = 0;
    for (const JiraIssue &issue : jira) {
        const QString &lowerKey = keys.at(k++);
        WorkItem item;
        // The source prefix keeps ids from the two trackers apart when their raw ids are equal.
        item.id = QStringLiteral("jira:") + issue.id;
        item.source = TicketSource::jira;
        item.key = issue.key;
        item.title = issue.summary;
        item.statusLabel = issue.statusName;
        item.statusBucket = jiraStatusBucket(issue.statusCategory);
        item.priority = issue.priorityName;
        item.ticketURL = issue.url;
        item.updatedAt = issue.updatedAt;
        // Jira issues carry no branch hint, so only the key finds their branch.
        item.branch = matcher.branch(lowerKey, std::nullopt);
        item.pullRequest =
            matcher.pr(lowerKey, item.branch ? std::optional<QString>(item.branch->name) : std::nullopt);
        item.signalList = computeSignals(item.branch, item.pullRequest, item.statusBucket, now);
        items.append(std::move(item));
    }
    for (const LinearIssue &issue : linear) {
        const QString &lowerKey = keys.at(k++);
        WorkItem item;
        item.id = QStringLiteral("linear:") + issue.id;
        item.source = TicketSource::linear;
        item.key = issue.identifier;
        item.title = issue.title;
        item.statusLabel = issue.stateName;
        item.statusBucket = linearStatusBucket(issue.stateType);
        item.priority = issue.priorityLabel;
        item.ticketURL = issue.url;
        item.updatedAt = issue.updatedAt;
        // The suggested branch is kept even when no local branch matches it.
        item.branchHint = issue.branchName;
        item.branch = matcher.branch(lowerKey, issue.branchName);
        // A suggested branch without a local one still finds its pull request.
        item.pullRequest = matcher.pr(lowerKey, item.branch ? std::optional<QString>(item.branch->name)
                                                            : issue.branchName);
        item.signalList = computeSignals(item.branch, item.pullRequest, item.statusBucket, now);
        items.append(std::move(item));
    }
    // The stable sort keeps items with equal rank and date in input order: Jira first, then
    // Linear.
    std::stable_sort(items.begin(), items.end(), &WorkHubStore::sortOrder);
    return items;
}

// Scans instead of indexing: an exact hint match first, then the first branch whose lowercased
// name contains the key.
std::optional<LocalBranchRef> WorkHubStore::matchBranch(const QString &key, const std::optional<QString> &hint,
                                                        const QList<LocalBranchRef> &branches)
{
    if (hint) {
        for (const LocalBranchRef &branch : branches) {
            if (branch.name == *hint)
                return branch;
        }
    }
    const QString lowerKey = key.toLower();
    // An empty key would be contained in every name, so it matches nothing instead.
    if (lowerKey.isEmpty())
        return std::nullopt;
    for (const LocalBranchRef &branch : branches) {
        if (branch.name.toLower().contains(lowerKey))
            return branch;
    }
    return std::nullopt;
}

// Same scan for pull requests: an exact head match with the branch first, then the first whose
// head or title contains the key.
std::optional<PullRequestInfo> WorkHubStore::matchPR(const QString &key, const std::optional<QString> &branch,
                                                     const QList<PullRequestInfo> &prs)
{
    if (branch) {
        for (const PullRequestInfo &pr : prs) {
            if (pr.headBranch == *branch)
                return pr;
        }
    }
    // An empty key returns nullopt for the same reason as in matchBranch.
    const QString lowerKey = key.toLower();
    if (lowerKey.isEmpty())
        return std::nullopt;
    for (const PullRequestInfo &pr : prs) {
        if (pr.headBranch.toLower().contains(lowerKey) || pr.title.toLower().contains(lowerKey))
            return pr;
    }
    return std::nullopt;
}

TicketStatusBucket WorkHubStore::jiraStatusBucket(const QString &category)
{
    const QString text = category.toLower();
    // Comparisons are made on the lowercased category; any other text falls to unknown.
    if (text == u"new" || text == u"to do" || text == u"todo" || text == u"backlog")
        return TicketStatusBucket::todo;
    if (text == u"indeterminate" || text == u"in progress")
        return TicketStatusBucket::inProgress;
    if (text == u"done" || text == u"completed")
        return TicketStatusBucket::done;
    return TicketStatusBucket::unknown;
}

TicketStatusBucket WorkHubStore::linearStatusBucket(const QString &stateType)
{
    const QString text = stateType.toLower();
    if (text == u"backlog" || text == u"unstarted" || text == u"triage")
        return TicketStatusBucket::todo;
    if (text == u"started")
        return TicketStatusBucket::inProgress;
    // Canceled issues count as done, like completed ones.
    if (text == u"completed" || text == u"canceled")
        return TicketStatusBucket::done;
    return TicketStatusBucket::unknown;
}

QList<WorkItemSignal> WorkHubStore::computeSignals(const std::optional<LocalBranchRef> &branch,
                                                   const std::optional<PullRequestInfo> &pr,
                                                   TicketStatusBucket bucket, const QDateTime &now)
{
    QList<WorkItemSignal> result;
    if (pr) {
        using Decision = PullRequestInfo::ReviewDecision;
        // Ready to merge needs approval, a non-draft state and a clean mergeable state together.
        if (pr->reviewDecision == Decision::approved && !pr->isDraft && pr->mergeableState == QStringLiteral("clean"))
            result.append(WorkItemSignal::readyToMerge);
        if (pr->reviewDecision == Decision::changesRequested)
            result.append(WorkItemSignal::changesRequested);
    }
    if (branch) {
        if (branch->ahead >= 1)
            result.append(WorkItemSignal::aheadOfRemote);
        // Staleness is only judged for a branch without a pull request.
        if (branch->lastCommitDate && !pr) {
            // Whole days, truncated, so 13.9 days counts as 13; a commit date after now gives zero
            // or fewer days.
            const qint64 days = branch->lastCommitDate->msecsTo(now) / 1000 / 86400; // truncated toward zero
            if (days >= kStaleBranchDays)
                result.append(WorkItemSignal::staleBranch);
        }
    } else if (bucket == TicketStatusBucket::inProgress || bucket == TicketStatusBucket::inReview) {
        result.append(WorkItemSignal::noBranch);
    }
    // inProgress is added only when no other signal applies.
    if (result.isEmpty() && bucket == TicketStatusBucket::inProgress)
        result.append(WorkItemSignal::inProgress);
    return result;
}

bool WorkHubStore::sortOrder(const WorkItem &a, const WorkItem &b)
{
    const int rankA = rank(a);
    const int rankB = rank(b);
    if (rankA != rankB)
        return rankA < rankB;
    // Newer updates sort first, and dated items come before undated ones; two undated items
    // compare equal.
    if (a.updatedAt && b.updatedAt)
        return *a.updatedAt > *b.updatedAt;
    return a.updatedAt.has_value() && !b.updatedAt.has_value();
}

QList<LocalBranchRef> WorkHubStore::localBranches(const QList<GitBranch> &branches)
{
    QList<LocalBranchRef> result;
    for (const GitBranch &branch : branches) {
        // Remote branches are dropped; local ones keep name, commit date, ahead, behind and
        // current flag.
        if (!branch.isRemote)
            result.append({branch.name, branch.lastCommitDate, branch.ahead, branch.behind, branch.isCurrent});
    }
    return result;
}

} // namespace corvane
