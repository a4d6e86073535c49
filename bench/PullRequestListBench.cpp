// The pull-request list against a local stand-in of the hosted-Git API that answers the list with
// 500 pull requests: from the request to the 500 rows shown, against the bare JSON parse of that
// reply (goal: within 3x); one search keystroke refiltered and painted (goal: under 16 ms); and
// the review watcher's poll over 50 open pull requests, against the same 101 requests made with
// the plain HTTP client at once.
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "BenchSupport.h"
#include "StandInApi.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/HttpClient.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/PRReviewWatcher.h"
#include "Views/PullRequests/PullRequestsView.h"

using namespace corvane;

namespace {

// Size of the list reply; the parse check and the shown-rows check both compare against it.
constexpr int kPullRequests = 500;
// Items in the search reply; the plain-client comparison sends the search plus a detail and a
// reviews request per item, 1 + 2 × 50 = 101 requests.
constexpr int kMine = 50;

// One repository object that pullRequestList embeds in both head and base of every entry, so its
// size counts twice per pull request, 1,000 times in the reply.
QJsonObject repoObject(const QString &base)
{
    QJsonObject repo{{"id", 4242}, {"name", "widgets"}, {"full_name", "acme/widgets"}, {"private", false},
                     {"owner", QJsonObject{{"login", "acme"}, {"id", 1}, {"type", "Organization"}}},
                     {"html_url", QString(base + "/acme/widgets")}, {"default_branch", "main"}};
    // The many address fields a real answer carries.
    for (const char *field : {"url", "forks_url", "keys_url", "teams_url", "hooks_url", "issue_events_url",
                              "events_url", "assignees_url", "branches_url", "tags_url", "blobs_url", "git_tags_url",
                              "git_refs_url", "trees_url", "statuses_url", "languages_url", "stargazers_url",
                              "contributors_url", "subscribers_url", "commits_url", "git_commits_url", "comments_url",
                              "contents_url", "compare_url", "merges_url", "archive_url", "downloads_url", "issues_url",
                              "pulls_url", "milestones_url", "labels_url", "releases_url", "deployments_url"})
        repo.insert(QLatin1String(field), QString(base + "/repos/acme/widgets/" + QLatin1String(field)));
    return repo;
}

// Entries cycle through the word lists by index modulo their sizes: for i = 10 the title is
// "Document cache layer (10)" (10 % 7 = 3, 10 % 8 = 2) and the author is "dana" (10 % 6 = 4).
QByteArray pullRequestList(const QString &base)
{
    // Static, so the lists are built once however often the reply is made.
    static const QStringList verbs{"Speed up", "Fix", "Refactor", "Document", "Test", "Remove", "Add"};
    static const QStringList things{"the parser", "login flow", "cache layer", "diff view", "release script",
                                    "settings pane", "network retry", "tab bar"};
    static const QStringList people{"ada", "bob", "me", "chen", "dana", "eve"};
    const QJsonObject repo = repoObject(base);
    QJsonArray list;
    for (int i = 0; i < kPullRequests; ++i) {
        // Numbers run 1000 to 1499 and never collide with the search reply's 2000 to 2049.
        const int number = 1000 + i;
        const QString title = QStringLiteral("%1 %2 (%3)").arg(verbs.at(i % verbs.size()), things.at(i % things.size())).arg(i);
        const QString login = people.at(i % people.size());
        // Every ninth entry is a draft, i = 0, 9, …, 495: 56 of 500; the body is repeated four
        // times to make each entry heavier.
        list.append(QJsonObject{
            {"number", number},
            {"title", title},
            {"state", "open"},
            {"draft", i % 9 == 0},
            {"body", QStringLiteral("Why: %1.\n\nWhat changed: a few files, tests added.\n").arg(title).repeated(4)},
            {"user", QJsonObject{{"login", login}, {"id", 10 + i % people.size()}, {"type", "User"},
                                 {"avatar_url", QString(base + "/avatars/" + login)}}},
            {"created_at", "2026-11-01T10:00:00Z"},
            {"updated_at", "2026-12-01T10:00:00Z"},
            {"html_url", QStringLiteral("%1/acme/widgets/pull/%2").arg(base).arg(number)},
            {"labels", QJsonArray{QJsonObject{{"name", "enhancement"}, {"color", "a2eeef"}}}},
            {"head", QJsonObject{{"ref", QStringLiteral("topic-%1").arg(i)}, {"sha", QString(40, u'a')}, {"repo", repo}}},
            {"base", QJsonObject{{"ref", "main"}, {"sha", QString(40, u'b')}, {"repo", repo}}}});
    }
    // Compact output keeps the reply free of indentation, so its byte size is what main prints in
    // MB.
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Builds the search reply; each item's pull_request url names a path that the detail and reviews
// patterns in main's route answer.
QByteArray mySearch(const QString &base)
{
    QJsonArray items;
    for (int i = 0; i < kMine; ++i)
        items.append(QJsonObject{{"number", 2000 + i},
                                 {"title", QStringLiteral("My change %1").arg(i)},
                                 {"state", "open"},
                                 {"html_url", QStringLiteral("%1/acme/widgets/pull/%2").arg(base).arg(2000 + i)},
                                 {"repository_url", QString(base + "/repos/acme/widgets")},
                                 {"user", QJsonObject{{"login", "me"}}},
                                 {"pull_request", QJsonObject{{"url", QStringLiteral("%1/repos/acme/widgets/pulls/%2").arg(base).arg(2000 + i)}}}});
    return QJsonDocument(QJsonObject{{"total_count", kMine}, {"items", items}}).toJson(QJsonDocument::Compact);
}

// Parent folders are made first; the owner-execute bit is needed for the scripts that PATH and
// SHELL point at to run.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Pumps events for at most 5 ms per pass so socket reads and view updates progress between checks;
// returns true as soon as done() holds, false once timeoutMs has passed.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Nanoseconds to fractional milliseconds: 2,500,000 ns gives 2.5.
double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs git synchronously inside repo through -C; its exit status is ignored.
void git(const QString &repo, const QStringList &arguments)
{
    QProcess::execute(QStringLiteral("git"), QStringList{QStringLiteral("-C"), repo} + arguments);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // The temporary home outlives every step below, since the scripts and the repository are
    // written inside it.
    bench::usePrivateOffscreenHome(home);
    // The hosted-Git token and the badge query come from a stand-in gh; a stand-in login shell
    // keeps this process's PATH, where it lives.
    const QString bin = home.filePath(QStringLiteral("bin"));
    // The script prints a token for "auth token", a reply with an empty nodes list for any "api"
    // call, and exits 1 for everything else.
    writeFile(bin + QStringLiteral("/gh"),
              "#!/bin/sh\n[ \"$1 $2\" = \"auth token\" ] && { echo gho_bench; exit 0; }\n"
              "[ \"$1\" = api ] && { echo '{\"data\":{\"repository\":{\"pullRequests\":{\"nodes\":[]}}}}'; exit 0; }\nexit 1\n",
              true);
    // The shell script drops its first argument and runs the rest through /bin/sh -c.
    writeFile(home.filePath(QStringLiteral("shell")), "#!/bin/sh\nshift\nexec /bin/sh -c \"$@\"\n", true);
    // Prepended, so this gh is found before any gh installed elsewhere on PATH.
    qputenv("PATH", (bin + QStringLiteral(":") + qEnvironmentVariable("PATH")).toUtf8());
    qputenv("SHELL", home.filePath(QStringLiteral("shell")).toUtf8());
    QApplication app(argc, argv);

    // Filled only after the server exists, because every URL inside both replies needs its port;
    // the route captures them by reference and so serves the filled bytes.
    QByteArray list;
    QByteArray search;
    // A path matching no rule falls through to a null QByteArray, which the server answers with
    // 404.
    bench::StandInApi api([&](const QString &path) -> QByteArray {
        if (path == QLatin1String("/repos/acme/widgets/pulls"))
            return list;
        if (path == QLatin1String("/user"))
            return R"({"login":"me"})";
        if (path == QLatin1String("/search/issues"))
            return search;
        // The $ anchor keeps reviews paths out of this rule, so they reach the next one.
        static const QRegularExpression detail(QStringLiteral("^/repos/acme/widgets/pulls/\\d+$"));
        if (detail.match(path).hasMatch())
            return R"({"head":{"ref":"topic"},"draft":false,"merged":false,"mergeable_state":"clean"})";
        static const QRegularExpression reviews(QStringLiteral("^/repos/acme/widgets/pulls/\\d+/reviews$"));
        if (reviews.match(path).hasMatch())
            return R"([{"state":"COMMENTED","user":{"login":"rev"}},{"state":"APPROVED","user":{"login":"rev"}}])";
        return {};
    });
    const QString base = api.baseUrl().toString();
    list = pullRequestList(base);
    search = mySearch(base);
    // Both API and web bases point at the local server, so no request leaves the machine.
    GitHubService::setApiBaseUrl(api.baseUrl());
    GitHubService::setWebBaseUrl(api.baseUrl());

    // A repository with one empty commit on main and an origin on the local server under
    // acme/widgets, the owner and name the routes answer.
    const QString repo = home.filePath(QStringLiteral("repo"));
    QDir().mkpath(repo);
    git(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    // Identity is passed with -c so the commit needs no user configuration in the private home.
    git(repo, {QStringLiteral("-c"), QStringLiteral("user.name=B"), QStringLiteral("-c"), QStringLiteral("user.email=b@e"),
               QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"),
               QStringLiteral("start")});
    git(repo, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), base + QStringLiteral("/acme/widgets.git")});

    GitHubAuth::shared().refresh();
    // Sign-in comes from running gh, so the event loop must turn until it is reported; 30 s is the
    // limit.
    if (!waitUntil([] { return GitHubAuth::shared().isSignedIn(); }, 30000)) {
        std::printf("the stand-in gh did not sign the app in\n");
        return 1;
    }

    // Reply size as decimal megabytes: 1,500,000 bytes prints 1.5.
    std::printf("Pull-request list: %d pull requests (%.1f MB reply), 900x700 view, offscreen\n", kPullRequests,
                double(list.size()) / 1e6);
    std::printf("load before: %s\n", qPrintable(bench::loadAverage()));

    AppState state;
    state.connectRepo(repo);
    PullRequestsView view(state);
    view.resize(900, 700);
    view.show();
    // The list is shown when the load has ended on the list page with the rows in view built.
    const auto listShown = [&] {
        return !view.isLoading() && view.filteredPRs().size() == kPullRequests &&
               view.currentContent()->objectName() == QLatin1String("prList") && !view.rows().isEmpty();
    };
    // The first load uses waitUntil's default 120 s; on failure the view's error, or "none", is
    // printed.
    if (!waitUntil(listShown)) {
        std::printf("the list never showed %d rows (error: %s)\n", kPullRequests,
                    qPrintable(view.loadError().value_or(QStringLiteral("none"))));
        return 1;
    }

    // 1. Request to list shown, against parsing the same reply.
    QList<double> loads;
    QList<double> parses;
    // Seven runs each time the bare parse and then a full reload, taking the median of each.
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer parse;
        parse.start();
        const QJsonArray parsed = QJsonDocument::fromJson(list).array();
        parses << msSince(parse);
        // A parse that loses entries would make the ratio meaningless, so the run stops.
        if (parsed.size() != kPullRequests)
            return 1;
        QElapsedTimer load;
        load.start();
        view.loadPullRequests();
        // The list is still shown from the last load, so the run first waits up to 1 s for loading
        // to start; it goes on only if loading was seen or the list is shown.
        if (!waitUntil([&] { return view.isLoading(); }, 1000) && !listShown())
            return 1;
        if (!waitUntil(listShown))
            return 1;
        loads << msSince(load);
    }
    // Medians absorb outliers; a 90 ms load against a 30 ms parse prints a ratio of 3.00, right at
    // the goal.
    const double loadMs = bench::median(loads);
    const double parseMs = bench::median(parses);
    std::printf("request to %d rows shown: %.1f ms; bare JSON parse of the reply: %.1f ms; ratio %.2f (goal <= 3.0)\n",
                kPullRequests, loadMs, parseMs, loadMs / parseMs);
    std::printf("load: %s\n", qPrintable(bench::loadAverage()));

    // 2. One search keystroke: refilter, lay out and paint what is in view.
    QList<double> keystrokes;
    // Ten texts that narrow to "parse" and widen back to empty, so every round ends on the full
    // list; three rounds give 30 samples.
    const QStringList typed{QStringLiteral("p"), QStringLiteral("pa"), QStringLiteral("par"), QStringLiteral("pars"),
                            QStringLiteral("parse"), QStringLiteral("pars"), QStringLiteral("par"), QStringLiteral("pa"),
                            QStringLiteral("p"), QString()};
    for (int round = 0; round < 3; ++round) {
        for (const QString &text : typed) {
            QElapsedTimer key;
            key.start();
            view.setSearchText(text);
            // Delivers queued events, such as layout requests, that the new filter posted before
            // the paint is timed.
            QCoreApplication::sendPostedEvents();
            // repaint() paints at once instead of scheduling it, so the paint is inside the
            // measured time.
            view.repaint();
            keystrokes << msSince(key);
        }
    }
    std::printf("search keystroke (refilter, layout, paint): median %.2f ms, worst %.2f ms (goal < 16 ms)\n",
                bench::median(keystrokes), *std::max_element(keystrokes.begin(), keystrokes.end()));
    std::printf("load: %s\n", qPrintable(bench::loadAverage()));

    // 3. The review watcher's poll over 50 open pull requests, against the same requests at once.
    DesktopNotifications desktop(QDBusConnection(QStringLiteral("none")));
    PRReviewWatcher watcher(desktop);
    int polled = 0;
    // Counts refreshed signals; each run waits for the count to rise past its value just after
    // refresh().
    QObject::connect(&watcher, &PRReviewWatcher::refreshed, [&polled] { ++polled; });
    QList<double> polls;
    QList<double> bare;
    int requestsPerPoll = 0;
    for (int run = 0; run < 7; ++run) {
        // The server's request counter before and after one poll gives the requests that poll
        // made.
        const int before = api.requests;
        QElapsedTimer poll;
        poll.start();
        watcher.refresh();
        const int seen = polled;
        if (!waitUntil([&] { return polled > seen; }))
            return 1;
        polls << msSince(poll);
        requestsPerPoll = api.requests - before;

        // A new client each run; all 101 requests are sent before any is awaited, so they run at
        // the same time.
        HttpClient client(api.baseUrl());
        QElapsedTimer plain;
        plain.start();
        QList<QFuture<HttpResult<HttpResponse>>> replies{client.send("GET", QStringLiteral("search/issues"))};
        for (int i = 0; i < kMine; ++i) {
            replies << client.send("GET", QStringLiteral("repos/acme/widgets/pulls/%1").arg(2000 + i));
            replies << client.send("GET", QStringLiteral("repos/acme/widgets/pulls/%1/reviews").arg(2000 + i));
        }
        // Done only when every future has finished, success or error.
        if (!waitUntil([&] { return std::all_of(replies.begin(), replies.end(), [](const auto &f) { return f.isFinished(); }); }))
            return 1;
        bare << msSince(plain);
    }
    std::printf("watcher poll over %d open pull requests (%d requests): %.1f ms; the same requests with the plain "
                "client: %.1f ms; ratio %.2f\n",
                kMine, requestsPerPoll, bench::median(polls), bench::median(bare),
                bench::median(polls) / bench::median(bare));
    // The threshold is half the hardware threads: with 8 threads, a load above 4.
    std::printf("load after: %s (figures taken at a 1-minute load above %d, half the cores, are no evidence)\n",
                qPrintable(bench::loadAverage()), QThread::idealThreadCount() / 2);
    return 0;
}
