// The work hub's join: 2,000 issues of both trackers against 2,000 local branches and 50 pull
// requests, assembled, sorted and handed to the table's model, against a same-run baseline of
// lowercasing every name once plus a stable sort of 2,000 prebuilt items. Times are this
// thread's CPU time, the median of the runs.
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "ViewModels/WorkHubStore.h"
#include "Views/WorkHub/WorkItemTableModel.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int kIssues = 2000;
constexpr int kBranches = 2000;
constexpr int kPullRequests = 50;
constexpr int kRuns = 15;

struct Data
{
    QList<JiraIssue> jira;
    QList<LinearIssue> linear;
    QList<PullRequestInfo> prs;
    QList<LocalBranchRef> branches;
    QDateTime now = QDateTime::currentDateTimeUtc();
};

Data makeData()
{
    Data d;
    for (int i = 0; i < kIssues / 2; ++i) {
        JiraIssue issue;
        issue.id = QString::number(i);
        issue.key = QStringLiteral("PROJ-%1").arg(i);
        issue.summary = QStringLiteral("Issue number %1 with a title").arg(i);
        issue.statusCategory = i % 3 ? QStringLiteral("indeterminate") : QStringLiteral("new");
        issue.updatedAt = d.now.addSecs(-i * 60);
        issue.url = QUrl(QStringLiteral("https://team.example/browse/") + issue.key);
        d.jira.append(issue);
        LinearIssue lin;
        lin.id = QString::number(i);
        lin.identifier = QStringLiteral("ENG-%1").arg(i);
        lin.title = QStringLiteral("Linear issue %1").arg(i);
        lin.stateType = QStringLiteral("started");
        lin.url = QUrl(QStringLiteral("https://linear.example/") + lin.identifier);
        if (i % 4 == 0)
            lin.branchName = QStringLiteral("user/eng-%1-topic").arg(i);
        d.linear.append(lin);
    }
    for (int i = 0; i < kBranches; ++i)
        d.branches.append({i % 2 ? QStringLiteral("feature/PROJ-%1-work").arg(i * 3) : QStringLiteral("user/eng-%1-topic").arg(i * 2),
                           d.now.addDays(-(i % 10)), i % 5 == 0 ? 1 : 0, 0, false});
    for (int i = 0; i < kPullRequests; ++i) {
        PullRequestInfo pr;
        pr.number = i + 1;
        pr.headBranch = QStringLiteral("feature/PROJ-%1-work").arg(i * 7);
        pr.title = QStringLiteral("Change %1").arg(i);
        pr.reviewDecision = i % 2 ? PullRequestInfo::ReviewDecision::approved : PullRequestInfo::ReviewDecision::none;
        pr.mergeableState = QStringLiteral("clean");
        d.prs.append(pr);
    }
    return d;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    const Data data = makeData();
    const QList<WorkItem> prebuilt = WorkHubStore::assemble(data.jira, data.linear, data.prs, data.branches, data.now);

    QList<double> baseline;
    QList<double> join;
    QList<double> withModel;
    WorkItemTableModel model(true);
    for (int run = 0; run < kRuns; ++run) {
        double start = threadCpuMs();
        {
            QStringList lowered;
            lowered.reserve(kIssues + kBranches + kPullRequests * 2);
            for (const JiraIssue &issue : data.jira)
                lowered.append(issue.key.toLower());
            for (const LinearIssue &issue : data.linear)
                lowered.append(issue.identifier.toLower());
            for (const LocalBranchRef &branch : data.branches)
                lowered.append(branch.name.toLower());
            for (const PullRequestInfo &pr : data.prs) {
                lowered.append(pr.headBranch.toLower());
                lowered.append(pr.title.toLower());
            }
            QList<WorkItem> items = prebuilt;
            std::reverse(items.begin(), items.end());
            std::stable_sort(items.begin(), items.end(), &WorkHubStore::sortOrder);
        }
        baseline.append(threadCpuMs() - start);

        start = threadCpuMs();
        const QList<WorkItem> items = WorkHubStore::assemble(data.jira, data.linear, data.prs, data.branches, data.now);
        join.append(threadCpuMs() - start);
        model.setItems({});
        start = threadCpuMs();
        model.setItems(WorkHubStore::assemble(data.jira, data.linear, data.prs, data.branches, data.now));
        withModel.append(threadCpuMs() - start);
        if (items.size() != kIssues)
            return 1;
    }
    const double base = median(baseline);
    const double joined = median(join);
    std::printf("WorkHubBench: join of %d issues, %d branches, %d pull requests\n", kIssues, kBranches, kPullRequests);
    std::printf("  baseline (lowercase + stable sort): %.2f ms\n", base);
    std::printf("  assemble + sort:                    %.2f ms  (%.2fx baseline, goal within 5x)\n", joined,
                base > 0 ? joined / base : 0.0);
    std::printf("  with the table model update:        %.2f ms  (goal under 16 ms)\n", median(withModel));
    std::printf("  load average: %s\n", qPrintable(loadAverage()));
    return 0;
}
