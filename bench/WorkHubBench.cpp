// The work hub's join: 2,000 issues of both trackers against 2,000 local branches and 50 pull
// requests, assembled, sorted and handed to the table's model, against a same-run baseline of
// lowercasing every name once plus a stable sort of 2,000 prebuilt items. Times are this
// thread's CPU time, the median of the runs. Then the hub's GitHub requests per refresh
// against a local stand-in API, without and with ETags: with them every request of a repeated
// refresh is answered 304 (which the service does not count against the rate limit) and
// nothing is decoded again.
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "StandInApi.h"
#include "ViewModels/WorkHubStore.h"
#include "Views/WorkHub/WorkItemTableModel.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

// Builds one fixed data set, times three pieces of work on it in each run, then counts the GitHub
// traffic of WorkHubStore::refresh. makeData runs once, and every run reuses its Data, so the
// baseline, assemble and the model update all see the same inputs and the same `now`. The second
// half points GitHubService at a StandInApi answered by routeGitHub and waits for GitHubAuth to
// sign in. It then calls refreshOnce several times, which diffs the API's and the service's
// counters around one refresh. The exit status is 0 only when the last repeated refresh was
// answered entirely by 304s and decoded nothing.
constexpr int kIssues = 2000;
constexpr int kBranches = 2000;
constexpr int kPullRequests = 50;
// Each timed figure is the median of these 15 runs.
constexpr int kRuns = 15;

struct Data
{
    QList<JiraIssue> jira;
    QList<LinearIssue> linear;
    QList<PullRequestInfo> prs;
    QList<LocalBranchRef> branches;
    // Taken once, so every assemble call in every run is given the same reference time.
    QDateTime now = QDateTime::currentDateTimeUtc();
};

Data makeData()
{
    Data d;
    // Runs kIssues / 2 = 1000 times and adds one issue to each list per pass, so there are 2000
    // issues in all, the count main later checks with items.size() != kIssues.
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
        // Every fourth issue names a branch. Issue 8 names user/eng-8-topic, and branch 4 carries
        // the same name (4 * 2 = 8).
        if (i % 4 == 0)
            lin.branchName = QStringLiteral("user/eng-%1-topic").arg(i);
        d.linear.append(lin);
    }
    // Odd i gives feature/PROJ-(3i)-work and even i gives user/eng-(2i)-topic. For example, i = 3
    // gives PROJ-9 and i = 4 gives eng-8. The dates step back 0 to 9 days.
    for (int i = 0; i < kBranches; ++i)
        d.branches.append({i % 2 ? QStringLiteral("feature/PROJ-%1-work").arg(i * 3) : QStringLiteral("user/eng-%1-topic").arg(i * 2),
                           d.now.addDays(-(i % 10)), i % 5 == 0 ? 1 : 0, 0, false});
    for (int i = 0; i < kPullRequests; ++i) {
        PullRequestInfo pr;
        pr.number = i + 1;
        // With i = 3 this is PROJ-21, which branch 7 (7 * 3) and the issue keyed PROJ-21 also
        // carry.
        pr.headBranch = QStringLiteral("feature/PROJ-%1-work").arg(i * 7);
        pr.title = QStringLiteral("Change %1").arg(i);
        pr.reviewDecision = i % 2 ? PullRequestInfo::ReviewDecision::approved : PullRequestInfo::ReviewDecision::none;
        pr.mergeableState = QStringLiteral("clean");
        d.prs.append(pr);
    }
    return d;
}

// The user's open pull requests: the search, then each one's own reply and reviews.
QByteArray routeGitHub(const QString &path)
{
    // The search lists all 50 pull requests. Each refresh then asks for each one's reply and its
    // reviews.
    if (path == QLatin1String("/search/issues")) {
        QJsonArray items;
        for (int i = 0; i < kPullRequests; ++i)
            items.append(QJsonObject{{"number", i + 1},
                                     {"title", QStringLiteral("Change %1").arg(i)},
                                     {"state", "open"},
                                     {"html_url", QStringLiteral("https://github.com/acme/app/pull/%1").arg(i + 1)},
                                     {"repository_url", "https://api.github.com/repos/acme/app"}});
        return QJsonDocument(QJsonObject{{"total_count", kPullRequests}, {"items", items}}).toJson(QJsonDocument::Compact);
    }
    // For example, "/repos/o/r/pulls/4" splits into five parts, and ".../pulls/4/reviews" into
    // six.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts); // repos acme app pulls N [reviews]
    // The head ref is built as (N - 1) * 7, the same formula makeData uses for pull request N - 1.
    // So N = 4 gives PROJ-21.
    if (parts.size() == 5 && parts[3] == QLatin1String("pulls"))
        return QStringLiteral(R"({"head":{"ref":"feature/PROJ-%1-work"},"draft":false,"merged":false,"mergeable_state":"clean"})")
            .arg((parts[4].toInt() - 1) * 7)
            .toUtf8();
    if (parts.size() == 6 && parts[5] == QLatin1String("reviews"))
        return R"([{"state":"COMMENTED","user":{"login":"rev"}},{"state":"APPROVED","user":{"login":"rev"}}])";
    // Any other path gets an empty body.
    return {};
}

struct RefreshCost
{
    int requests = 0;
    int notModified = 0;
    qint64 decoded = 0;
    double ms = 0;
    qsizetype items = 0;
};

// Takes the counters before the refresh and returns each one's growth, plus the wall time and the
// store's item count. If 120 s pass without refreshFinished, it returns the figures so far with no
// sign of the timeout.
RefreshCost refreshOnce(WorkHubStore &store, StandInApi &api)
{
    const int requests = api.requests;
    const int notModified = api.notModified;
    const qint64 decoded = GitHubService::decodedReplies();
    bool done = false;
    // `done` is a local captured by reference, which is why the connection is dropped again before
    // the function returns.
    QMetaObject::Connection finished = QObject::connect(&store, &WorkHubStore::refreshFinished, [&done] { done = true; });
    QElapsedTimer timer;
    timer.start();
    store.refresh();
    while (!done && timer.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(finished);
    return {api.requests - requests, api.notModified - notModified, GitHubService::decodedReplies() - decoded,
            double(timer.nsecsElapsed()) / 1e6, qsizetype(store.items().size())};
}

// Creates the parent directory, writes the text, then adds owner-execute to the existing
// permissions.
void writeExecutable(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateOffscreenHome(home);
    // A stand-in gh gives the GitHub token (no keyring here).
    writeExecutable(home.filePath(QStringLiteral("bin/gh")),
                    "#!/bin/sh\n[ \"$1 $2\" = \"auth token\" ] && { echo gho_bench; exit 0; }\nexit 1\n");
    // The written gh is put ahead of the inherited PATH, so a lookup of gh by name finds it first.
    qputenv("PATH", (home.filePath(QStringLiteral("bin")) + QStringLiteral(":") + qEnvironmentVariable("PATH")).toUtf8());
    QApplication app(argc, argv);
    const Data data = makeData();
    // The real assembled output. Only the baseline uses it, so its sort orders genuine WorkItems.
    const QList<WorkItem> prebuilt = WorkHubStore::assemble(data.jira, data.linear, data.prs, data.branches, data.now);

    QList<double> baseline;
    QList<double> join;
    QList<double> withModel;
    // Built once outside the loop and reused by every run.
    WorkItemTableModel model(true);
    for (int run = 0; run < kRuns; ++run) {
        double start = threadCpuMs();
        {
            QStringList lowered;
            // 1000 + 1000 + 2000 + 50 * 2 = 4100, exactly the strings the loops below append.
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
            // Reversed first, so stable_sort does not start from input that assemble already
            // sorted.
            std::reverse(items.begin(), items.end());
            std::stable_sort(items.begin(), items.end(), &WorkHubStore::sortOrder);
        }
        baseline.append(threadCpuMs() - start);

        start = threadCpuMs();
        const QList<WorkItem> items = WorkHubStore::assemble(data.jira, data.linear, data.prs, data.branches, data.now);
        join.append(threadCpuMs() - start);
        // Emptied before the clock starts, so each timed setItems fills an empty model rather than
        // replacing an equal list.
        model.setItems({});
        start = threadCpuMs();
        model.setItems(WorkHubStore::assemble(data.jira, data.linear, data.prs, data.branches, data.now));
        withModel.append(threadCpuMs() - start);
        // Checked after the timings. A wrong count ends the run with exit status 1 and no output.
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

    // The hub's GitHub requests per refresh, signed in through a stand-in gh's token.
    StandInApi api(&routeGitHub);
    GitHubService::setApiBaseUrl(api.baseUrl());
    GitHubAuth::shared().refresh();
    // Sign-in is polled for up to 30 s of wall time.
    const qint64 waitStart = QDateTime::currentMSecsSinceEpoch();
    while (!GitHubAuth::shared().isSignedIn() && QDateTime::currentMSecsSinceEpoch() - waitStart < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!GitHubAuth::shared().isSignedIn()) {
        std::printf("  the stand-in gh did not sign the app in\n");
        return 1;
    }
    WorkHubStore store;
    const auto report = [](const char *what, const RefreshCost &cost) {
        std::printf("  %-34s %3d requests, %3d answered 304, %3lld replies decoded, %.1f ms\n", what, cost.requests,
                    cost.notModified, static_cast<long long>(cost.decoded), cost.ms);
    };
    std::printf("GitHub requests per hub refresh (%d open pull requests, local stand-in API)\n", kPullRequests);
    // Two refreshes without ETags show whether a repeated refresh costs as much as the first.
    report("without ETags, first refresh:", refreshOnce(store, api));
    report("without ETags, next refresh:", refreshOnce(store, api));
    api.etags = true;
    // This first refresh with ETags still gets full replies, which gives the API tags to answer
    // with 304 from then on.
    report("with ETags, first refresh:", refreshOnce(store, api));
    QList<double> repeated;
    RefreshCost cost;
    for (int run = 0; run < 5; ++run) {
        cost = refreshOnce(store, api);
        repeated.append(cost.ms);
    }
    // Only the time is a median. The request, 304 and decode counts are those of the fifth
    // refresh.
    cost.ms = median(repeated);
    report("with ETags, next refreshes (median):", cost);
    std::printf("  counted against the rate limit per repeated refresh: %d (goal 0: every answer a 304)\n",
                cost.requests - cost.notModified);
    std::printf("  load average: %s (figures taken at a 1-minute load above 4 are no evidence)\n",
                qPrintable(loadAverage()));
    return cost.notModified == cost.requests && cost.decoded == 0 ? 0 : 1;
}
