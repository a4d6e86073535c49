/*
 * Tests the work hub's data model and the WorkHubStore functions that join Jira and Linear issues
 * with local git branches and pull requests into WorkItem rows. Small builders create issues,
 * branches and pull requests with just the fields a row varies. The tests go from the smallest
 * rules up to assemble: signal ranks, raw-value parsing, branch and pull-request matching, status
 * buckets, signal computation and sort order. The last test checks assemble against per-issue
 * calls to matchBranch and matchPR on random data. A fixed reference time is passed into every
 * call that judges age, so results don't depend on the clock.
 */
#include <QRandomGenerator>
#include <QTest>

#include "Models/KeyOccurrenceIndex.h"
#include "Models/WorkHubModels.h"
#include "ViewModels/WorkHubStore.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Fixed reference time handed to computeSignals and assemble, so age rules such as the seven-day
// staleness limit are judged against the same instant on every run.
const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

using Signals = QList<WorkItemSignal>;
using Decision = PullRequestInfo::ReviewDecision;

// Builds a bare WorkItem with just a signal list, an id and an optional update time, which is
// enough for the primary-signal, equality and sort tests.
WorkItem itemWith(const Signals &list, const QString &id = QStringLiteral("jira:1"),
                  std::optional<QDateTime> updated = std::nullopt)
{
    WorkItem item;
    item.id = id;
    item.signalList = list;
    item.updatedAt = updated;
    return item;
}

// Fills LocalBranchRef positionally: name, date, commits ahead, then zero and false for the two
// remaining fields.
LocalBranchRef branch(const QString &name, int ahead = 0, std::optional<QDateTime> date = std::nullopt)
{
    return {name, date, ahead, 0, false};
}

// Every pull request gets the same repository name, so rows differ only in number, head branch,
// title, review decision, draft flag and mergeable state.
PullRequestInfo pr(qint64 number, const QString &head, const QString &title = QStringLiteral("A change"),
                   Decision decision = Decision::none, bool draft = false,
                   std::optional<QString> mergeable = std::nullopt)
{
    PullRequestInfo info;
    info.number = number;
    info.headBranch = head;
    info.title = title;
    info.reviewDecision = decision;
    info.isDraft = draft;
    info.mergeableState = mergeable;
    info.repoFullName = QStringLiteral("owner/repo");
    return info;
}

// Summary, status name and URL are derived from the key so each issue is complete; only id, key,
// category and update time vary between rows.
JiraIssue jira(const QString &id, const QString &key, const QString &category = QStringLiteral("new"),
               std::optional<QDateTime> updated = std::nullopt)
{
    JiraIssue issue;
    issue.id = id;
    issue.key = key;
    issue.summary = QStringLiteral("Summary of ") + key;
    issue.statusName = QStringLiteral("To Do");
    issue.statusCategory = category;
    issue.updatedAt = updated;
    issue.url = QUrl(QStringLiteral("https://team.example/browse/") + key);
    return issue;
}

// The optional branchName is what assemble and matchBranch treat as the issue's branch hint.
LinearIssue linear(const QString &id, const QString &identifier, const QString &stateType = QStringLiteral("unstarted"),
                   std::optional<QString> branchName = std::nullopt)
{
    LinearIssue issue;
    issue.id = id;
    issue.identifier = identifier;
    issue.title = QStringLiteral("Linear ") + identifier;
    issue.stateName = QStringLiteral("Todo");
    issue.stateType = stateType;
    issue.url = QUrl(QStringLiteral("https://linear.example/issue/") + identifier);
    issue.branchName = branchName;
    return issue;
}

} // namespace

class WorkHubModelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void primarySignalDependsOnRankOnly_data();
    void primarySignalDependsOnRankOnly();
    void rawValuesAreExact();
    void equalityCoversSignalsAndReview();
    void branchMatching_data();
    void branchMatching();
    void pullRequestMatching_data();
    void pullRequestMatching();
    void statusBuckets_data();
    void statusBuckets();
    void signalRules_data();
    void signalRules();
    void sortIsStableByRankThenDate();
    void assembleJoinsBothTrackers();
    void assembleAgreesWithTheScansOnRandomData();
};

void WorkHubModelsTest::primarySignalDependsOnRankOnly_data()
{
    QTest::addColumn<Signals>("list");
    QTest::addColumn<std::optional<WorkItemSignal>>("primary");
    // primarySignal picks by urgency rank regardless of list position; the stale-listed-first row
    // shows that position plays no part.
    QTest::newRow("changes before unpushed")
        << Signals{WorkItemSignal::changesRequested, WorkItemSignal::aheadOfRemote}
        << std::optional(WorkItemSignal::changesRequested);
    QTest::newRow("unpushed before stale") << Signals{WorkItemSignal::aheadOfRemote, WorkItemSignal::staleBranch}
                                           << std::optional(WorkItemSignal::aheadOfRemote);
    QTest::newRow("stale listed first still loses") << Signals{WorkItemSignal::staleBranch, WorkItemSignal::aheadOfRemote}
                                                    << std::optional(WorkItemSignal::aheadOfRemote);
    QTest::newRow("no branch after in progress") << Signals{WorkItemSignal::noBranch, WorkItemSignal::inProgress}
                                                 << std::optional(WorkItemSignal::inProgress);
    QTest::newRow("ready to merge wins") << Signals{WorkItemSignal::noBranch, WorkItemSignal::readyToMerge}
                                         << std::optional(WorkItemSignal::readyToMerge);
    // An empty signal list yields no primary signal.
    QTest::newRow("none") << Signals{} << std::optional<WorkItemSignal>();
}

void WorkHubModelsTest::primarySignalDependsOnRankOnly()
{
    QFETCH(Signals, list);
    QFETCH(std::optional<WorkItemSignal>, primary);
    QCOMPARE(itemWith(list).primarySignal(), primary);
}

void WorkHubModelsTest::rawValuesAreExact()
{
    // The raw-value parsers accept only the exact, case-sensitive spelling and return nullopt
    // otherwise, including for an empty string.
    QCOMPARE(ticketStatusBucketFromRaw(QStringLiteral("inProgress")), std::optional(TicketStatusBucket::inProgress));
    QCOMPARE(ticketStatusBucketFromRaw(QStringLiteral("InProgress")), std::nullopt);
    QCOMPARE(ticketSourceFromRaw(QStringLiteral("linear")), std::optional(TicketSource::linear));
    QCOMPARE(ticketSourceFromRaw(QStringLiteral("Linear")), std::nullopt);
    QCOMPARE(workItemSignalFromRaw(QStringLiteral("aheadOfRemote")), std::optional(WorkItemSignal::aheadOfRemote));
    QCOMPARE(reviewDecisionFromRaw(QStringLiteral("reviewRequired")), std::optional(Decision::reviewRequired));
    QCOMPARE(reviewDecisionFromRaw(QStringLiteral("")), std::nullopt);
    // Every signal must survive rawValue followed by workItemSignalFromRaw unchanged.
    for (const WorkItemSignal signal : allWorkItemSignals())
        QCOMPARE(workItemSignalFromRaw(rawValue(signal)), std::optional(signal));
    QCOMPARE(label(WorkItemSignal::aheadOfRemote), QStringLiteral("Unpushed commits"));
    QCOMPARE(urgencyRank(WorkItemSignal::aheadOfRemote), 2);
    WorkItem linearItem;
    linearItem.source = TicketSource::linear;
    QCOMPARE(linearItem.sourceLabel(), QStringLiteral("Linear"));
    // A default-constructed WorkItem counts as a Jira item.
    QCOMPARE(WorkItem().sourceLabel(), QStringLiteral("Jira"));
}

void WorkHubModelsTest::equalityCoversSignalsAndReview()
{
    // Equality looks at the signal list and into the pull request down to its review decision, and
    // equal items must also hash alike.
    QVERIFY(itemWith({WorkItemSignal::noBranch}) != itemWith({WorkItemSignal::inProgress}));
    WorkItem a = itemWith({});
    a.pullRequest = pr(1, QStringLiteral("x"), QStringLiteral("t"), Decision::approved);
    WorkItem b = a;
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    // a != b can only hold if b's pull request is separate from a's, so changing the copy must
    // leave a untouched.
    b.pullRequest->reviewDecision = Decision::changesRequested;
    QVERIFY(a != b);
}

void WorkHubModelsTest::branchMatching_data()
{
    using Branches = QList<LocalBranchRef>;
    QTest::addColumn<Branches>("branches");
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<QString>>("hint");
    QTest::addColumn<std::optional<QString>>("expected");
    // The branch list stands in for git's order; matching keeps that order, so the first branch
    // containing the key wins.
    const Branches list = {branch(QStringLiteral("feature/ABC-123-login")), branch(QStringLiteral("abc-12-fix")),
                           branch(QStringLiteral("eng-7"))};
    // Key matching is case-blind containment, so ABC-12 also matches the ABC-123 branch because
    // that branch comes first.
    QTest::newRow("containment, first in git's order: 12 matches 123")
        << list << QStringLiteral("ABC-12") << std::optional<QString>() << std::optional(QStringLiteral("feature/ABC-123-login"));
    QTest::newRow("case-blind") << list << QStringLiteral("Eng-7") << std::optional<QString>()
                                << std::optional(QStringLiteral("eng-7"));
    // A hint that names a branch exactly beats earlier branches that merely contain the key.
    QTest::newRow("hint wins over an earlier containing branch")
        << list << QStringLiteral("ABC-12") << std::optional(QStringLiteral("abc-12-fix"))
        << std::optional(QStringLiteral("abc-12-fix"));
    // The hint ENG-7 names no branch exactly, so matching falls back to the key, which finds eng-7
    // case-blind.
    QTest::newRow("hint is case-sensitive, key falls back")
        << list << QStringLiteral("ENG-7") << std::optional(QStringLiteral("ENG-7")) << std::optional(QStringLiteral("eng-7"));
    QTest::newRow("no match") << list << QStringLiteral("XYZ-1") << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("no branches") << Branches{} << QStringLiteral("ABC-1") << std::optional<QString>()
                                 << std::optional<QString>();
}

void WorkHubModelsTest::branchMatching()
{
    QFETCH(QList<LocalBranchRef>, branches);
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, hint);
    QFETCH(std::optional<QString>, expected);
    // Only the matched branch's name is compared, with nullopt standing for no match.
    const auto matched = WorkHubStore::matchBranch(key, hint, branches);
    QCOMPARE(matched ? std::optional(matched->name) : std::nullopt, expected);
    // The one-pass join gives the same answer.
    LinearIssue issue = linear(QStringLiteral("1"), key, QStringLiteral("unstarted"), hint);
    // assemble is given just this one Linear issue and the row's branches, and the first item it
    // returns is checked.
    const auto items = WorkHubStore::assemble({}, {issue}, {}, branches, kNow);
    QCOMPARE(items.first().branch ? std::optional(items.first().branch->name) : std::nullopt, expected);
}

void WorkHubModelsTest::pullRequestMatching_data()
{
    using PRs = QList<PullRequestInfo>;
    QTest::addColumn<PRs>("prs");
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<QString>>("branchName");
    QTest::addColumn<qint64>("expected");
    // Pull request 1 mentions the key only in its title, 2 only in its head branch, and 3 in
    // neither.
    const PRs list = {pr(1, QStringLiteral("main-fixes"), QStringLiteral("Fix ABC-5 crash")),
                      pr(2, QStringLiteral("abc-5-login")), pr(3, QStringLiteral("topic"))};
    // A branch name equal to a head branch wins outright, picking 3 even though 1 and 2 mention
    // the key.
    QTest::newRow("exact head branch first") << list << QStringLiteral("ABC-5") << std::optional(QStringLiteral("topic"))
                                             << qint64(3);
    // Without a branch name, the lower-case key still matches the title "Fix ABC-5 crash". List
    // order puts pull request 1 ahead of 2, whose head contains the key.
    QTest::newRow("title counts for the earlier pull request")
        << list << QStringLiteral("abc-5") << std::optional<QString>() << qint64(1);
    // A branch name that is no pull request's head matches nothing by itself, so the key decides
    // and picks 1 as above.
    QTest::newRow("branch not a head: key fallback") << list << QStringLiteral("ABC-5")
                                                     << std::optional(QStringLiteral("nope")) << qint64(1);
    QTest::newRow("none") << list << QStringLiteral("ZZZ-1") << std::optional<QString>() << qint64(0);
}

void WorkHubModelsTest::pullRequestMatching()
{
    QFETCH(QList<PullRequestInfo>, prs);
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, branchName);
    QFETCH(qint64, expected);
    const auto matched = WorkHubStore::matchPR(key, branchName, prs);
    // 0 stands for no match; these pull requests are numbered from 1.
    QCOMPARE(matched ? matched->number : 0, expected);
}

void WorkHubModelsTest::statusBuckets_data()
{
    QTest::addColumn<bool>("isJira");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TicketStatusBucket>("bucket");
    // Jira buckets accept the status category keys new, indeterminate and done as well as status
    // names in several spellings and cases.
    for (const char *text : {"new", "To Do", "todo", "BACKLOG"})
        QTest::addRow("jira %s", text) << true << QString::fromLatin1(text) << TicketStatusBucket::todo;
    for (const char *text : {"indeterminate", "In Progress"})
        QTest::addRow("jira %s", text) << true << QString::fromLatin1(text) << TicketStatusBucket::inProgress;
    for (const char *text : {"done", "Completed"})
        QTest::addRow("jira %s", text) << true << QString::fromLatin1(text) << TicketStatusBucket::done;
    // A status the mapping doesn't know, such as in review, gives unknown.
    QTest::newRow("jira review") << true << QStringLiteral("in review") << TicketStatusBucket::unknown;
    for (const char *text : {"backlog", "unstarted", "Triage"})
        QTest::addRow("linear %s", text) << false << QString::fromLatin1(text) << TicketStatusBucket::todo;
    QTest::newRow("linear started") << false << QStringLiteral("started") << TicketStatusBucket::inProgress;
    for (const char *text : {"completed", "canceled"})
        QTest::addRow("linear %s", text) << false << QString::fromLatin1(text) << TicketStatusBucket::done;
    // new is a Jira category, not a Linear state type, so here it is unknown.
    QTest::newRow("linear other") << false << QStringLiteral("new") << TicketStatusBucket::unknown;
}

void WorkHubModelsTest::statusBuckets()
{
    QFETCH(bool, isJira);
    QFETCH(QString, text);
    QFETCH(TicketStatusBucket, bucket);
    QCOMPARE(isJira ? WorkHubStore::jiraStatusBucket(text) : WorkHubStore::linearStatusBucket(text), bucket);
}

void WorkHubModelsTest::signalRules_data()
{
    QTest::addColumn<std::optional<LocalBranchRef>>("branchRef");
    QTest::addColumn<std::optional<PullRequestInfo>>("pull");
    QTest::addColumn<TicketStatusBucket>("bucket");
    QTest::addColumn<Signals>("expected");
    using B = std::optional<LocalBranchRef>;
    using P = std::optional<PullRequestInfo>;
    // Builds an approved pull request on head h with the given draft flag and mergeable state. The
    // rows below show readyToMerge needs both not draft and a state of exactly "clean".
    const auto ready = [](bool draft, std::optional<QString> state) {
        return P(pr(1, QStringLiteral("h"), QStringLiteral("t"), Decision::approved, draft, state));
    };
    QTest::newRow("ready to merge") << B() << ready(false, QStringLiteral("clean")) << TicketStatusBucket::todo
                                    << Signals{WorkItemSignal::readyToMerge};
    QTest::newRow("draft is not ready") << B() << ready(true, QStringLiteral("clean")) << TicketStatusBucket::todo << Signals{};
    QTest::newRow("no mergeable state") << B() << ready(false, std::nullopt) << TicketStatusBucket::todo << Signals{};
    // The mergeable state comparison is case-sensitive, so "Clean" does not count.
    QTest::newRow("exactly clean") << B() << ready(false, QStringLiteral("Clean")) << TicketStatusBucket::todo << Signals{};
    // changesRequested comes from the review decision. noBranch is added because the ticket is in
    // progress with no local branch, whereas the to-do row at the end gets nothing.
    QTest::newRow("changes requested, no branch, in progress")
        << B() << P(pr(1, QStringLiteral("h"), QStringLiteral("t"), Decision::changesRequested))
        << TicketStatusBucket::inProgress << Signals{WorkItemSignal::changesRequested, WorkItemSignal::noBranch};
    // Staleness starts at seven days before the reference time; the next row, 6 days 23 hours old,
    // gets no signal.
    QTest::newRow("seven days is stale") << B(branch(QStringLiteral("b"), 0, kNow.addDays(-7))) << P()
                                         << TicketStatusBucket::todo << Signals{WorkItemSignal::staleBranch};
    QTest::newRow("6 d 23 h is not") << B(branch(QStringLiteral("b"), 0, kNow.addSecs(-(6 * 86400 + 23 * 3600))))
                                     << P() << TicketStatusBucket::todo << Signals{};
    // A branch that has a pull request is not marked stale, even at thirty days old.
    QTest::newRow("a pull request stops stale") << B(branch(QStringLiteral("b"), 0, kNow.addDays(-30)))
                                                << P(pr(1, QStringLiteral("b"))) << TicketStatusBucket::todo << Signals{};
    // Both signals can apply at once and come out in this order: unpushed first, then stale.
    QTest::newRow("unpushed then stale") << B(branch(QStringLiteral("b"), 2, kNow.addDays(-9))) << P()
                                         << TicketStatusBucket::inProgress
                                         << Signals{WorkItemSignal::aheadOfRemote, WorkItemSignal::staleBranch};
    // inProgress shows for an in-progress ticket whose fresh branch has nothing unpushed. One
    // commit ahead replaces it with aheadOfRemote instead of adding to it.
    QTest::newRow("in progress alone") << B(branch(QStringLiteral("b"), 0, kNow)) << P() << TicketStatusBucket::inProgress
                                       << Signals{WorkItemSignal::inProgress};
    QTest::newRow("one unpushed replaces in progress") << B(branch(QStringLiteral("b"), 1, kNow)) << P()
                                                       << TicketStatusBucket::inProgress
                                                       << Signals{WorkItemSignal::aheadOfRemote};
    QTest::newRow("in review without branch") << B() << P() << TicketStatusBucket::inReview
                                              << Signals{WorkItemSignal::noBranch};
    // A to-do ticket with no branch and no pull request gets no signal at all.
    QTest::newRow("to do without branch") << B() << P() << TicketStatusBucket::todo << Signals{};
}

void WorkHubModelsTest::signalRules()
{
    QFETCH(std::optional<LocalBranchRef>, branchRef);
    QFETCH(std::optional<PullRequestInfo>, pull);
    QFETCH(TicketStatusBucket, bucket);
    QFETCH(Signals, expected);
    QCOMPARE(WorkHubStore::computeSignals(branchRef, pull, bucket, kNow), expected);
}

void WorkHubModelsTest::sortIsStableByRankThenDate()
{
    // a and g have no signals, b to e share noBranch, and f is readyToMerge. a and d are dated at
    // the reference time, c a day earlier, and b, e and g are undated.
    QList<WorkItem> items = {
        itemWith({}, QStringLiteral("a"), kNow),
        itemWith({WorkItemSignal::noBranch}, QStringLiteral("b")),
        itemWith({WorkItemSignal::noBranch}, QStringLiteral("c"), kNow.addDays(-1)),
        itemWith({WorkItemSignal::noBranch}, QStringLiteral("d"), kNow),
        itemWith({WorkItemSignal::noBranch}, QStringLiteral("e")),
        itemWith({WorkItemSignal::readyToMerge}, QStringLiteral("f")),
        itemWith({}, QStringLiteral("g")),
    };
    // stable_sort keeps input order wherever sortOrder puts neither item first.
    std::stable_sort(items.begin(), items.end(), &WorkHubStore::sortOrder);
    QStringList ids;
    for (const WorkItem &item : items)
        ids.append(item.id);
    // readyToMerge leads and signal-less items come last. Among equal signals, newer dates come
    // first and undated items follow in input order: d, c, then b before e, and a before g.
    QCOMPARE(ids, (QStringList{"f", "d", "c", "b", "e", "a", "g"}));
}

void WorkHubModelsTest::assembleJoinsBothTrackers()
{
    // ABC-1-work is one commit ahead, and eng-9-x is the head of pull request 7, which is
    // approved, not a draft and clean.
    const QList<LocalBranchRef> branches = {branch(QStringLiteral("ABC-1-work"), 1, kNow), branch(QStringLiteral("eng-9-x"))};
    const QList<PullRequestInfo> prs = {pr(7, QStringLiteral("eng-9-x"), QStringLiteral("t"), Decision::approved, false,
                                           QStringLiteral("clean")),
                                        pr(8, QStringLiteral("suggested/ENG-10"))};
    // Arguments go Jira issues, Linear issues, pull requests, branches, then the reference time.
    const auto items = WorkHubStore::assemble(
        {jira(QStringLiteral("100"), QStringLiteral("ABC-1"), QStringLiteral("indeterminate"), kNow.addDays(-2)),
         jira(QStringLiteral("101"), QStringLiteral("ABC-2"))},
        {linear(QStringLiteral("u1"), QStringLiteral("ENG-9"), QStringLiteral("started")),
         linear(QStringLiteral("u2"), QStringLiteral("ENG-10"), QStringLiteral("unstarted"),
                QStringLiteral("suggested/ENG-10"))},
        prs, branches, kNow);
    // Each of the four issues becomes one item; pull requests and branches add no items of their
    // own.
    QCOMPARE(items.size(), 4);
    // Ready to merge first, unpushed second, then the rest in assembled order (Jira before Linear).
    QCOMPARE(items.at(0).id, QStringLiteral("linear:u1"));
    QCOMPARE(items.at(0).pullRequest->number, 7);
    // jira:100 has the indeterminate category, which buckets as inProgress, and its branch is one
    // commit ahead.
    QCOMPARE(items.at(1).id, QStringLiteral("jira:100"));
    QCOMPARE(items.at(1).branch->name, QStringLiteral("ABC-1-work"));
    QCOMPARE(items.at(1).statusBucket, TicketStatusBucket::inProgress);
    QCOMPARE(items.at(2).id, QStringLiteral("jira:101"));
    // Only Linear issues carry a branch hint, so this Jira item has none.
    QVERIFY(!items.at(2).branchHint);
    QCOMPARE(items.at(3).id, QStringLiteral("linear:u2"));
    // No local branch, yet the suggested name finds its pull request.
    QVERIFY(!items.at(3).branch);
    // The hint stays on the item even when no local branch matches it.
    QCOMPARE(items.at(3).branchHint, std::optional(QStringLiteral("suggested/ENG-10")));
    QCOMPARE(items.at(3).pullRequest->number, 8);
}

void WorkHubModelsTest::assembleAgreesWithTheScansOnRandomData()
{
    // The one-pass join must give what a scan per issue gives, overlapping keys included.
    QRandomGenerator random(7);
    // Keys use three letters and the numbers 1 to 39, so many repeat and some contain others, such
    // as KA-1 inside KA-12.
    const auto key = [&random] {
        return QStringLiteral("K%1-%2").arg(QChar(u'A' + random.bounded(3))).arg(random.bounded(1, 40));
    };
    // The fixed seed makes the random data the same on every run, so a failure reproduces.
    QList<JiraIssue> jiraIssues;
    QList<LinearIssue> linearIssues;
    for (int i = 0; i < 60; ++i)
        jiraIssues.append(jira(QString::number(i), key()));
    // About a third of the Linear issues get a lower-case hint built from another random key, so a
    // hint may or may not name an existing branch.
    for (int i = 0; i < 60; ++i)
        linearIssues.append(linear(QString::number(i), key(), QStringLiteral("started"),
                                   random.bounded(3) == 0 ? std::optional(QStringLiteral("br-") + key().toLower())
                                                          : std::nullopt));
    QList<LocalBranchRef> branches;
    // Half the branch names are lower-cased, which exercises the case-blind key match.
    for (int i = 0; i < 80; ++i)
        branches.append(branch(QStringLiteral("br-") + (random.bounded(2) ? key().toLower() : key())));
    QList<PullRequestInfo> prs;
    for (int i = 0; i < 30; ++i)
        prs.append(pr(i + 1, QStringLiteral("br-") + key(), QStringLiteral("About ") + key()));
    // Items are indexed by id so each issue's item can be compared with its own per-issue scans.
    const auto items = WorkHubStore::assemble(jiraIssues, linearIssues, prs, branches, kNow);
    QHash<QString, WorkItem> byId;
    for (const WorkItem &item : items)
        byId.insert(item.id, item);
    for (const JiraIssue &issue : jiraIssues) {
        const WorkItem &item = byId.value(QStringLiteral("jira:") + issue.id);
        // Jira issues supply no hint, so matchBranch gets nullopt. The pull request is then
        // matched using the found branch's name, if any.
        const auto b = WorkHubStore::matchBranch(issue.key, std::nullopt, branches);
        QCOMPARE(item.branch, b);
        QCOMPARE(item.pullRequest, WorkHubStore::matchPR(issue.key, b ? std::optional(b->name) : std::nullopt, prs));
    }
    for (const LinearIssue &issue : linearIssues) {
        const WorkItem &item = byId.value(QStringLiteral("linear:") + issue.id);
        const auto b = WorkHubStore::matchBranch(issue.identifier, issue.branchName, branches);
        QCOMPARE(item.branch, b);
        QCOMPARE(item.pullRequest,
                 WorkHubStore::matchPR(issue.identifier, b ? std::optional(b->name) : issue.branchName, prs));
    }
    // The automaton alone, on keys that are suffixes and prefixes of each other.
    KeyOccurrenceIndex index({QStringLiteral("he"), QStringLiteral("she"), QStringLiteral("his"), QStringLiteral("hers")});
    // ushers contains she, he and hers, with one key ending inside another, while this contains
    // only his. Each key must be found in the entry that holds it.
    index.addEntry(0, {QStringLiteral("ushers")});
    index.addEntry(1, {QStringLiteral("this")});
    QCOMPARE(index.firstEntry(QStringLiteral("she")), 0);
    QCOMPARE(index.firstEntry(QStringLiteral("he")), 0);
    QCOMPARE(index.firstEntry(QStringLiteral("hers")), 0);
    QCOMPARE(index.firstEntry(QStringLiteral("his")), 1);
}

CORVANE_TEST_MAIN(WorkHubModelsTest)
#include "WorkHubModelsTest.moc"
