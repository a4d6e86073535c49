/*
 * Drives the pull request detail screen end to end against a local HTTP server that answers the
 * GitHub REST routes, with a real temporary git repository whose origin points at that server and
 * a gh script on PATH that logs every call. initTestCase sets the API and web base URLs, writes
 * the scripts and registers the shared routes once. init gives each test a fresh repository,
 * keychain token and AppState, and cleanup removes the state and token again. Each test opens the
 * view through open(), waits for detail() to fill, and acts on named child widgets or view
 * methods. It then checks what the server received through lastRequest(), or what gh received
 * through ghCalls().
 */
#include <utility>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/FlatButton.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/PullRequests/PRDetailView.h"
#include "Views/PullRequests/PRFilesChangedView.h"
#include "Views/PullRequests/PRReviewThreadView.h"
#include "Views/PullRequests/PRTimelineView.h"
#include "support/FakeHttpServer.h"
#include "support/StubTool.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// The head sha in every pull request record. The check-runs route is keyed by it, and the merge,
// update-branch and embedded files review checks expect it echoed back.
const char *kHead = "0123456789abcdef0123456789abcdef01234567";

// Builds pull request 5 as the server returns it: open, not draft, head "feature" at kHead, base
// "main", one "bug" label. Only the title and mergeable_state vary, so tests pick the header text
// or the merge remedy (for example "behind" in updateBranchCountsOnly202) by setting the fields
// header() passes in.
QJsonObject pullRequest(const QString &title, const QString &mergeableState = QStringLiteral("clean"))
{
    return QJsonObject{{"number", 5},
                       {"title", title},
                       {"body", "The description"},
                       {"state", "open"},
                       {"draft", false},
                       {"mergeable", true},
                       {"mergeable_state", mergeableState},
                       {"user", QJsonObject{{"login", "me"}}},
                       {"created_at", "2026-01-01T10:00:00Z"},
                       {"head", QJsonObject{{"ref", "feature"}, {"sha", kHead}}},
                       {"base", QJsonObject{{"ref", "main"}}},
                       {"labels", QJsonArray{QJsonObject{{"name", "bug"}, {"color", "ff0000"}}}}};
}

// Any value that is not an array goes through toObject(), so a scalar serializes as an empty
// object.
QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson() : QJsonDocument(value.toObject()).toJson();
}

// A body that is not a JSON object, including the empty body of the default Request that
// lastRequest returns when nothing matched, yields an empty object, so value() lookups then give
// null.
QJsonObject bodyOf(const FakeHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// The detail screen over a real repository whose origin is a local stand-in server, with the
// real keychain and a stub gh behind a recording login shell.
class PRDetailViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls initTestCase once before all slots, and calls init and cleanup around each
    // remaining slot in turn.
    void initTestCase();
    void init();
    void cleanup();
    void loadsAndShowsTheConversation();
    void refreshFailureKeepsTheDetail();
    void theNewestStartedLoadWins();
    void labelsChangeThroughTheService();
    void commentsPostReplyEditAndDelete();
    void resolveGoesThroughGh();
    void mergeSendsTheHeadTheUserSaw();
    void updateBranchCountsOnly202();
    void closeKeepsAFailedComment();
    void autoMergeThroughGh();
    void editTitleAndDescription();
    void aThemeChangeRedrawsInPlace();

private:
    std::unique_ptr<PRDetailView> open();
    FakeHttpServer::Response header();
    FakeHttpServer::Request lastRequest(const QByteArray &method, const QString &path) const;
    QStringList ghCalls() const;

    // Created once and kept for the whole run. Routes registered on it outlive each test, so a
    // test that replaces a shared route has to register the original again, as
    // refreshFailureKeepsTheDetail does.
    FakeHttpServer *m_server = nullptr;
    // Replaced in init, which destroys the previous test's repository.
    std::unique_ptr<TempGitRepo> m_repo;
    // Owned here through a raw pointer: created in init, deleted in cleanup.
    AppState *m_state = nullptr;
    // Holds bin/gh, shell, graphql and the calls log. It is named by process id, so separate test
    // processes do not write into one another's log.
    QString m_root;
    // m_title and m_mergeableState are reset in init and read by header() on every GET of the pull
    // request, so a change affects the next load only.
    QString m_title = QStringLiteral("Speed up");
    QString m_mergeableState = QStringLiteral("clean");
    // Runs once, before the next header's answer is made.
    std::function<void()> m_beforeHeader;
};

void PRDetailViewTest::initTestCase()
{
    m_server = new FakeHttpServer;
    // Both base URLs point at the server, so REST calls and the origin remote set in init both
    // resolve locally.
    GitHubService::setApiBaseUrl(m_server->baseUrl());
    GitHubService::setWebBaseUrl(m_server->baseUrl());
    // The temporary root is keyed by this process's id.
    m_root = QDir::temp().filePath(QStringLiteral("pr-detail-stub-%1").arg(QCoreApplication::applicationPid()));
    // gh records its arguments, one per line, and answers GraphQL with the thread states. A call
    // is appended in one write: the view runs some gh calls side by side.
    writeScript(m_root + QStringLiteral("/bin/gh"),
                QByteArray("#!/bin/sh\nr=''\nfor a in \"$@\"; do r=\"$r$a\n\"; done\n"
                           "printf '%s---\\n' \"$r\" >> \"$(dirname \"$0\")/../calls\"\n"
                           "[ \"$1\" = api ] && exec cat \"$(dirname \"$0\")/../graphql\"\nexit 0\n"));
    // The shell drops its first argument and runs everything after it as one /bin/sh -c command.
    // Commands the app runs through $SHELL therefore find the gh on the prepended PATH.
    writeScript(m_root + QStringLiteral("/shell"), "#!/bin/sh\nshift\nexec /bin/sh -c \"$@\"\n");
    // The GraphQL answer holds one unresolved thread, PRRT_1, whose first comment has databaseId
    // 900. That id matches review comment 900 on /pulls/5/comments, the link resolveGoesThroughGh
    // depends on.
    QFile graphql(m_root + QStringLiteral("/graphql"));
    QVERIFY(graphql.open(QIODevice::WriteOnly));
    graphql.write(R"({"data":{"repository":{"pullRequest":{"reviewThreads":{"nodes":[
        {"id":"PRRT_1","isResolved":false,"isOutdated":false,"comments":{"nodes":[{"databaseId":900}]}}]}}}}})");
    graphql.close();
    // bin is put first on PATH so this gh is found before any installed one, and SHELL points at
    // the script above.
    qputenv("PATH", (m_root + QStringLiteral("/bin:") + qEnvironmentVariable("PATH")).toUtf8());
    qputenv("SHELL", (m_root + QStringLiteral("/shell")).toUtf8());

    const QString pr = QStringLiteral("/repos/acme/widgets/pulls/5");
    // The login "me" is also the pull request's author and the first comment's user.
    m_server->on("GET", QStringLiteral("/user"), FakeHttpServer::reply(200, R"({"login":"me"})"));
    // A lambda rather than a fixed reply, so each request re-reads m_title, m_mergeableState and
    // m_beforeHeader.
    m_server->on("GET", pr, [this](const FakeHttpServer::Request &) { return header(); });
    m_server->on("GET", QStringLiteral("/repos/acme/widgets"), FakeHttpServer::reply(200, R"({"allow_auto_merge":true})"));
    // Review 50 is APPROVED, which is what loadsAndShowsTheConversation expects to produce
    // prApprovedBanner.
    m_server->on("GET", pr + QStringLiteral("/reviews"),
                 FakeHttpServer::reply(200, R"([{"id":50,"state":"APPROVED","user":{"login":"rev"},"body":""}])"));
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/issues/5/comments"),
                 FakeHttpServer::reply(200, R"([{"id":11,"body":"First","user":{"login":"me"},"created_at":"2026-01-01T10:00:00Z"}])"));
    m_server->on("GET", pr + QStringLiteral("/commits"), FakeHttpServer::reply(200, "[]"));
    // One file whose patch adds one line to a one-line hunk, consistent with additions 1 and
    // deletions 0.
    m_server->on("GET", pr + QStringLiteral("/files"),
                 FakeHttpServer::reply(200, R"([{"filename":"a.c","status":"modified","additions":1,"deletions":0,"changes":1,
                     "patch":"@@ -1,1 +1,2 @@\n a\n+b"}])"));
    // Review comment 900 points at review 50 through pull_request_review_id, which is why its
    // thread is drawn under the review row and not as its own row.
    m_server->on("GET", pr + QStringLiteral("/comments"),
                 FakeHttpServer::reply(200, R"([{"id":900,"body":"Why?","path":"a.c","line":2,"created_at":"2026-01-01T10:00:00Z",
                     "pull_request_review_id":50,"user":{"login":"rev"}}])"));
    // Keyed by kHead, so check runs only answer for the head the record reports.
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/commits/%1/check-runs").arg(QLatin1String(kHead)),
                 FakeHttpServer::reply(200, R"({"check_runs":[{"id":1,"name":"build","status":"completed","conclusion":"success"}]})"));
    // The reviewer has a picture on the stand-in server; the commenter's address is no address.
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/issues/5/timeline"), [this](const FakeHttpServer::Request &r) {
        // Only page 1 has events and every later page is empty, which ends paging.
        // theNewestStartedLoadWins counts page-1 requests as completed loads.
        if (r.query.queryItemValue("page") != QLatin1String("1"))
            return FakeHttpServer::reply(200, "[]");
        // The three events become rows e-11, e-50 and e-60. %1 is replaced by the server's base
        // URL, so only the reviewer's avatar can be fetched.
        return FakeHttpServer::reply(200, QStringLiteral(R"([
            {"event":"commented","id":11,"body":"First","user":{"login":"me","avatar_url":"not an address"},"created_at":"2026-01-01T10:00:00Z","html_url":"https://x/11"},
            {"event":"reviewed","id":50,"state":"approved","user":{"login":"rev","avatar_url":"%1/avatars/rev"},"submitted_at":"2026-01-01T11:00:00Z"},
            {"event":"labeled","id":60,"label":{"name":"bug"},"actor":{"login":"me"},"created_at":"2026-01-01T12:00:00Z"}])")
                                               .arg(m_server->baseUrl().toString())
                                               .toUtf8());
    });
    // Answers with an 8x8 red PNG encoded in memory and marked image/png.
    m_server->on("GET", QStringLiteral("/avatars/rev"), [](const FakeHttpServer::Request &) {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        picture.save(&png, "PNG");
        FakeHttpServer::Response response = FakeHttpServer::reply(200, png.data());
        response.contentType = "image/png";
        return response;
    });
    // "docs" is not on the pull request, so it is the label the picker can add; "bug" shows as
    // already applied.
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/labels"),
                 FakeHttpServer::reply(200, R"([{"name":"bug","color":"ff0000"},{"name":"docs","color":"00ff00"}])"));
}

void PRDetailViewTest::init()
{
    // The request log and the gh call log are cleared, so lastRequest and ghCalls only see this
    // test's traffic.
    m_server->clearRequests();
    QFile::remove(m_root + QStringLiteral("/calls"));
    // These fields may have been changed by the previous test, and header() reads them on every
    // request.
    m_title = QStringLiteral("Speed up");
    m_beforeHeader = nullptr;
    m_mergeableState = QStringLiteral("clean");
    // A fresh repository with one commit and an origin under /acme/widgets.git on the server: the
    // same owner and name the routes use.
    m_repo = std::make_unique<TempGitRepo>();
    m_repo->commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("initial"));
    m_repo->git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                 m_server->baseUrl().toString() + QStringLiteral("/acme/widgets.git")});
    // The token goes into the real keychain. QVERIFY fails init if the save returns no value.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_detail")).has_value());
    m_state = new AppState;
    m_state->connectRepo(m_repo->path());
}

void PRDetailViewTest::cleanup()
{
    // Each test's view is a local unique_ptr and is destroyed when the slot returns, before this
    // state is deleted.
    delete m_state;
    m_state = nullptr;
    (void)KeychainService::shared().deleteGitHubToken();
}

// Opens pull request 5 with "Speed up" as its initial title and no parent.
std::unique_ptr<PRDetailView> PRDetailViewTest::open()
{
    auto view = std::make_unique<PRDetailView>(*m_state, m_repo->path(), 5, QStringLiteral("Speed up"), nullptr);
    // Shown at a fixed size because later checks rely on visibility and layout, such as isVisible
    // and scroll bar ranges.
    view->resize(900, 700);
    view->show();
    return view;
}

// The pull request's own record, as the stand-in server answers it.
FakeHttpServer::Response PRDetailViewTest::header()
{
    // std::exchange clears the hook before calling it, so it runs at most once. A header request
    // made while it runs, such as the refresh it queues, gets a plain answer instead of
    // re-entering it. The reply is built after the hook returns, so it uses whatever title the
    // hook left behind.
    if (m_beforeHeader)
        std::exchange(m_beforeHeader, nullptr)();
    return FakeHttpServer::reply(200, json(pullRequest(m_title, m_mergeableState)));
}

// Scans newest first and returns a default Request when nothing matches. Tests read its empty
// method as "not sent yet".
FakeHttpServer::Request PRDetailViewTest::lastRequest(const QByteArray &method, const QString &path) const
{
    const auto requests = m_server->requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it)
        if (it->method == method && it->path == path)
            return *it;
    return {};
}

// Each record is one gh call with one argument per line, ended by "---". SkipEmptyParts drops the
// empty piece after the last separator. A missing log gives an empty list.
QStringList PRDetailViewTest::ghCalls() const
{
    QFile file(m_root + QStringLiteral("/calls"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("---\n"), Qt::SkipEmptyParts);
}

void PRDetailViewTest::loadsAndShowsTheConversation()
{
    auto view = open();
    // Loading is already true on return from open(), before the event loop has delivered any
    // reply.
    QVERIFY(view->isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(view->detail().has_value(), 30000);
    QCOMPARE(view->detail()->pr.title, QStringLiteral("Speed up"));
    // One row for each of the three page-1 timeline events.
    QCOMPARE(view->detail()->timeline.size(), 3);
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("prDetailTitle"))->text(), QStringLiteral("Speed up"));
    QVERIFY(view->findChild<QWidget *>(QStringLiteral("prApprovedBanner")));
    // The review's thread sits under its review, not as a row of its own.
    QStringList ids;
    for (const auto &row : view->timeline()->rows())
        ids.append(row.id);
    // Row ids are the event ids prefixed with "e-", in the server's order. The thread under review
    // 50 adds no row.
    QCOMPARE(ids, (QStringList{QStringLiteral("e-11"), QStringLiteral("e-50"), QStringLiteral("e-60")}));
    // The thread's object name carries the id of its first comment, 900.
    auto *thread = view->timeline()->findChild<PRReviewThreadView *>(QStringLiteral("prReviewThread|900"));
    QVERIFY(thread);
    QCOMPARE(thread->bubbles(), (QList<QPair<QString, bool>>{{QStringLiteral("Why?"), false}}));
    // The reviewer's picture replaces the review row's symbol; the commenter keeps the symbol.
    // The picture is fetched without the account's token.
    const auto badges = [&] {
        QList<bool> shows;
        for (QWidget *badge : view->timeline()->findChildren<QWidget *>(QStringLiteral("prRailBadge")))
            shows.append(badge->property("showsPicture").toBool());
        return shows;
    };
    // Waits until exactly one badge shows a picture. Badges appear in row order (comment, review,
    // label), so only the review's badge does, and "not an address" leaves the commenter on the
    // symbol.
    QTRY_COMPARE_WITH_TIMEOUT(badges().count(true), 1, 30000);
    QCOMPARE(badges().size(), 3);
    QVERIFY(!badges().at(0));
    QVERIFY(badges().at(1));
    const FakeHttpServer::Request avatar = lastRequest("GET", QStringLiteral("/avatars/rev"));
    QVERIFY(!avatar.method.isEmpty());
    // The avatar request reached the server with no authorization header recorded.
    QVERIFY(!avatar.headers.contains("authorization"));
    QCOMPARE(view->findChild<QPushButton *>(QStringLiteral("prMergeButton"))->text(), QStringLiteral("Squash and Merge"));
    // "Review" opens the files slot.
    view->findChild<QPushButton *>(QStringLiteral("prReviewButton"))->click();
    // Clicking Review switches to the files tab.
    QCOMPARE(view->tab(), PRDetailView::Tab::files);
    // The tab holds the review of the files at the head the screen loaded.
    PRFilesChangedView *review = view->filesReview();
    QVERIFY(review && review->isEmbedded());
    QTRY_VERIFY_WITH_TIMEOUT(review->isVisible(), 30000);
    // The embedded review is pinned to kHead, the head from the loaded record, and to this
    // repository.
    QCOMPARE(review->commitId(), QString::fromLatin1(kHead));
    QCOMPARE(review->repoPath(), m_repo->path());
    QCOMPARE(review->files().size(), 1);
    // A reload at the same head keeps that review.
    view->refreshDetail();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRefreshing(), 30000);
    QCOMPARE(view->filesReview(), review);
}

void PRDetailViewTest::refreshFailureKeepsTheDetail()
{
    auto view = open();
    QTRY_VERIFY_WITH_TIMEOUT(view->detail().has_value(), 30000);
    // The record route now fails with 500, so the refresh errors while the earlier detail stays in
    // place.
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/pulls/5"), FakeHttpServer::reply(500, "{}"));
    view->refreshDetail();
    QVERIFY(view->isRefreshing());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isRefreshing(), 30000);
    QVERIFY(view->detail().has_value());
    QCOMPARE(ToastManager::shared().activeToasts().first().title, QStringLiteral("Refresh failed"));
    // The shared route is registered again so later tests get header() answers.
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/pulls/5"),
                 [this](const FakeHttpServer::Request &) { return header(); });
}

void PRDetailViewTest::theNewestStartedLoadWins()
{
    std::unique_ptr<PRDetailView> view;
    QStringList shownTitles;
    // The first load's header is held back (the event loop runs on meanwhile) until a refresh
    // started after it has shown its answer; then the first one answers with an older title.
    m_title = QStringLiteral("Old");
    // The first load's header request runs this hook inside the server handler. The hook sets
    // "New", queues a refresh and spins the event loop until that refresh shows "New"; the
    // refresh's header finds the hook already cleared. It then restores "Old", so the held first
    // load answers "Old" last, and the view must drop it.
    m_beforeHeader = [&] {
        m_title = QStringLiteral("New");
        QMetaObject::invokeMethod(view.get(), &PRDetailView::refreshDetail, Qt::QueuedConnection);
        (void)QTest::qWaitFor([&] { return view->detail() && view->detail()->pr.title == QLatin1String("New"); }, 30000);
        m_title = QStringLiteral("Old");
    };
    // Counts page-1 timeline requests, one for each load that reached its last request. A value of
    // 2 means both loads finished.
    const auto timelineLoads = [this] {
        int n = 0;
        for (const auto &r : m_server->requests())
            n += r.path.endsWith(QLatin1String("/issues/5/timeline")) && r.query.queryItemValue("page") == u"1";
        return n;
    };
    view = open();
    // Connected after open() but before any reply is delivered, so every title the view ever shows
    // is recorded.
    connect(view.get(), &PRDetailView::stateChanged, this, [&] {
        if (view->detail())
            shownTitles.append(view->detail()->pr.title);
    });
    QTRY_VERIFY_WITH_TIMEOUT(view->detail() && view->detail()->pr.title == QLatin1String("New"), 30000);
    // The held load goes on to its end (its timeline is its last request) ...
    QTRY_COMPARE_WITH_TIMEOUT(timelineLoads(), 2, 30000);
    QVERIFY(!view->isLoading());
    // ... and one more full round trip later its answer has long arrived: it was never shown.
    m_title = QStringLiteral("Newest");
    view->refreshDetail();
    QTRY_VERIFY_WITH_TIMEOUT(view->detail()->pr.title == QLatin1String("Newest") && !view->isRefreshing(), 30000);
    QVERIFY2(!shownTitles.contains(QStringLiteral("Old")), qPrintable(shownTitles.join(u',')));
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("prDetailTitle"))->text(), QStringLiteral("Newest"));
}

void PRDetailViewTest::labelsChangeThroughTheService()
{
    // Adding succeeds, but removing "bug" gets a 404.
    m_server->on("POST", QStringLiteral("/repos/acme/widgets/issues/5/labels"), FakeHttpServer::reply(200, "[]"));
    m_server->on("DELETE", QStringLiteral("/repos/acme/widgets/issues/5/labels/bug"), FakeHttpServer::reply(404, "{}"));
    auto view = open();
    QTRY_VERIFY_WITH_TIMEOUT(view->detail().has_value(), 30000);
    view->findChild<QPushButton *>(QStringLiteral("prAddTagsButton"))->click();
    // The picker's label list loads asynchronously, and rows are named prLabelRow- plus the label
    // name.
    QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QPushButton *>(QStringLiteral("prLabelRow-docs")), 30000);
    QVERIFY(view->findChild<QPushButton *>(QStringLiteral("prLabelRow-bug"))->isChecked());
    view->findChild<QPushButton *>(QStringLiteral("prLabelRow-docs"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy(), 30000);
    // The POST carries only the added name, {"labels":["docs"]}, and not the full set.
    QCOMPARE(bodyOf(lastRequest("POST", QStringLiteral("/repos/acme/widgets/issues/5/labels"))).value("labels").toArray(),
             QJsonArray{"docs"});
    // A refused removal says so and changes nothing.
    view->toggleLabel(PRLabel{QStringLiteral("bug"), QStringLiteral("ff0000")}, true);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy(), 30000);
    QCOMPARE(ToastManager::shared().activeToasts().first().title, QStringLiteral("Label update failed"));
    QCOMPARE(ToastManager::shared().activeToasts().first().subtitle, std::optional(QStringLiteral("bug")));
}

void PRDetailViewTest::commentsPostReplyEditAndDelete()
{
    // Posting returns id 77, editing 77 fails with 500, and deleting 11 succeeds with 204.
    m_server->on("POST", QStringLiteral("/repos/acme/widgets/issues/5/comments"),
                 FakeHttpServer::reply(201, R"({"id":77,"body":"Hello"})"));
    m_server->on("POST", QStringLiteral("/repos/acme/widgets/pulls/5/comments"), FakeHttpServer::reply(201, "{}"));
    m_server->on("PATCH", QStringLiteral("/repos/acme/widgets/issues/comments/77"), FakeHttpServer::reply(500, "{}"));
    m_server->on("DELETE", QStringLiteral("/repos/acme/widgets/issues/comments/11"), FakeHttpServer::reply(204, ""));
    auto view = open();
    QTRY_VERIFY_WITH_TIMEOUT(view->detail().has_value(), 30000);

    // Quote reply fills the composer; posting clears it and shows the comment with its real id.
    view->handleCommentAction({PRCommentAction::Kind::quoteReply, QStringLiteral("Line one\n\nTwo"), QStringLiteral("rev"), 0});
    // Each quoted line gets "> " and an empty line becomes ">" alone. A blank line and "@rev "
    // then follow. For example, "Line one\n\nTwo" from rev becomes "> Line one\n>\n> Two\n\n@rev
    // ".
    QCOMPARE(view->commentText(), QStringLiteral("> Line one\n>\n> Two\n\n@rev "));
    view->findChild<QPlainTextEdit *>(QStringLiteral("prCommentText"))->setPlainText(QStringLiteral("  Hello \n"));
    view->findChild<QPushButton *>(QStringLiteral("prCommentSend"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(view->commentText().isEmpty(), 30000);
    // The sent body is trimmed: "  Hello \n" goes out as "Hello".
    QCOMPARE(bodyOf(lastRequest("POST", QStringLiteral("/repos/acme/widgets/issues/5/comments"))).value("body").toString(),
             QStringLiteral("Hello"));
    // The stored comment takes its id, 77, from the 201 response.
    QCOMPARE(view->detail()->comments.last().id, 77);
    QTRY_VERIFY_WITH_TIMEOUT(view->timeline()->findChild<QWidget *>(QStringLiteral("prCommentMenu-77")), 30000);
    // It joins the end of the timeline, which keeps its review and events; the count follows.
    QCOMPARE(view->timeline()->rows().last().id, QStringLiteral("e-77"));
    QVERIFY(view->timeline()->findChild<QWidget *>(QStringLiteral("prReview-50")));
    QCOMPARE(view->findChild<QPushButton *>(QStringLiteral("prTabConversation"))->text(), QStringLiteral("Conversation  2"));

    // Editing the new comment addresses its real id; a refused edit keeps the editor open.
    view->handleCommentAction({PRCommentAction::Kind::edit, {}, {}, 77});
    // The edit draft is seeded from the comment's body, "Hello".
    QCOMPARE(view->timeline()->editingCommentId(), std::optional<qint64>(77));
    QCOMPARE(view->timeline()->editDraft(), QStringLiteral("Hello"));
    view->timeline()->findChild<QPlainTextEdit *>(QStringLiteral("prCommentEditor"))->setPlainText(QStringLiteral(" Hi "));
    view->timeline()->findChild<QPushButton *>(QStringLiteral("prCommentEditSave"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(ToastManager::shared().activeToasts().first().title, QStringLiteral("Edit failed"), 30000);
    // The edit is sent trimmed to "Hi" and addressed to id 77. After the 500, the editor still
    // holds 77.
    QCOMPARE(bodyOf(lastRequest("PATCH", QStringLiteral("/repos/acme/widgets/issues/comments/77"))).value("body").toString(),
             QStringLiteral("Hi"));
    QCOMPARE(view->timeline()->editingCommentId(), std::optional<qint64>(77));

    // A reply in a thread names the thread's first comment.
    auto *thread = view->timeline()->findChild<PRReviewThreadView *>(QStringLiteral("prReviewThread|900"));
    QVERIFY(thread);
    thread->replyField()->setPlainText(QStringLiteral("Because "));
    thread->sendButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!lastRequest("POST", QStringLiteral("/repos/acme/widgets/pulls/5/comments")).method.isEmpty(),
                             30000);
    const QJsonObject sent = bodyOf(lastRequest("POST", QStringLiteral("/repos/acme/widgets/pulls/5/comments")));
    // The reply's in_reply_to is 900, the thread's first comment, and "Because " is trimmed.
    QCOMPARE(sent.value("in_reply_to").toInteger(), 900);
    QCOMPARE(sent.value("body").toString(), QStringLiteral("Because"));

    // Deleting comment 11 is only checked for reaching its DELETE route.
    view->handleCommentAction({PRCommentAction::Kind::remove, {}, {}, 11});
    QTRY_VERIFY_WITH_TIMEOUT(!lastRequest("DELETE", QStringLiteral("/repos/acme/widgets/issues/comments/11")).method.isEmpty(),
                             30000);
}

void PRDetailViewTest::resolveGoesThroughGh()
{
    auto view = open();
    // resolveStates gains 900 once gh api has answered with the GraphQL file, which ties thread
    // PRRT_1 to comment 900.
    QTRY_VERIFY_WITH_TIMEOUT(view->resolveStates().contains(900) && view->detail(), 30000);
    PRReviewThreadView *thread = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((thread = view->timeline()->findChild<PRReviewThreadView *>(QStringLiteral("prReviewThread|900"))) &&
                                 thread->resolveButton()->isVisible(),
                             30000);
    // The log is cleared after loading so only calls from the click onward are searched. Calls are
    // joined, since arguments sit on separate lines.
    QFile::remove(m_root + QStringLiteral("/calls"));
    thread->resolveButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(ghCalls().join(QString()).contains(QStringLiteral("resolveReviewThread")), 30000);
    QVERIFY(ghCalls().join(QString()).contains(QStringLiteral("PRRT_1")));
}

void PRDetailViewTest::mergeSendsTheHeadTheUserSaw()
{
    int merges = 0;
    // The first merge is refused with 405 and the second succeeds; the counter lives on this
    // test's stack.
    m_server->on("PUT", QStringLiteral("/repos/acme/widgets/pulls/5/merge"), [&merges](const FakeHttpServer::Request &) {
        return ++merges == 1 ? FakeHttpServer::reply(405, R"({"message":"Pull Request is not mergeable"})")
                             : FakeHttpServer::reply(200, R"({"merged":true})");
    });
    auto view = open();
    QTRY_VERIFY_WITH_TIMEOUT(view->detail().has_value(), 30000);
    view->setSelectedMergeStrategy(MergeStrategy::rebase);
    view->performMerge();
    QTRY_VERIFY_WITH_TIMEOUT(view->mergeError().has_value(), 30000);
    const QJsonObject body = bodyOf(lastRequest("PUT", QStringLiteral("/repos/acme/widgets/pulls/5/merge")));
    // The body carries the chosen strategy and the head the user saw, kHead.
    QCOMPARE(body.value("merge_method").toString(), QStringLiteral("rebase"));
    QCOMPARE(body.value("sha").toString(), QString::fromLatin1(kHead));
    // The failure blocks the section, as a conflict.
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("prMergeBlockReason"))->text(),
             QStringLiteral("This branch has merge conflicts with the base branch."));
    // The button is disabled after the failure, so the retry calls performMerge directly.
    QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("prMergeButton"))->isEnabled());
    view->performMerge();
    QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QWidget *>(QStringLiteral("prMergeConfetti")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy(), 30000);
    QVERIFY(!view->mergeError());
}

void PRDetailViewTest::updateBranchCountsOnly202()
{
    // "behind" in the record is what makes the remedy offer an update from the base ref "main".
    m_mergeableState = QStringLiteral("behind");
    int status = 200;
    m_server->on("PUT", QStringLiteral("/repos/acme/widgets/pulls/5/update-branch"),
                 [&status](const FakeHttpServer::Request &) { return FakeHttpServer::reply(status, "{}"); });
    auto view = open();
    QTRY_VERIFY_WITH_TIMEOUT(view->detail().has_value(), 30000);
    auto *remedy = view->findChild<QPushButton *>(QStringLiteral("prMergeRemedy"));
    QCOMPARE(remedy->text(), QStringLiteral("Update branch from main"));
    remedy->click();
    // A 200 still counts as a failure; only 202 is accepted.
    QTRY_COMPARE_WITH_TIMEOUT(view->mergeError(), std::optional(QStringLiteral("Failed to update branch")), 30000);
    // The request pins expected_head_sha to kHead.
    QCOMPARE(bodyOf(lastRequest("PUT", QStringLiteral("/repos/acme/widgets/pulls/5/update-branch"))).value("expected_head_sha").toString(),
             QString::fromLatin1(kHead));
    // status is captured by reference, so the next request sees 202.
    status = 202;
    view->performUpdateBranch();
    QTRY_VERIFY_WITH_TIMEOUT(!view->mergeError(), 30000);
}

void PRDetailViewTest::closeKeepsAFailedComment()
{
    // Closing succeeds but the closing comment fails with 500.
    m_server->on("POST", QStringLiteral("/repos/acme/widgets/issues/5/comments"), FakeHttpServer::reply(500, "{}"));
    m_server->on("PATCH", QStringLiteral("/repos/acme/widgets/pulls/5"), FakeHttpServer::reply(200, "{}"));
    auto view = open();
    QTRY_VERIFY_WITH_TIMEOUT(view->detail().has_value(), 30000);
    // The close is still sent, and the unposted comment returns to the composer trimmed, so the
    // text is not lost.
    view->performClose(QStringLiteral("  Superseded by #6 "));
    QTRY_VERIFY_WITH_TIMEOUT(!lastRequest("PATCH", QStringLiteral("/repos/acme/widgets/pulls/5")).method.isEmpty(), 30000);
    QCOMPARE(bodyOf(lastRequest("PATCH", QStringLiteral("/repos/acme/widgets/pulls/5"))).value("state").toString(),
             QStringLiteral("closed"));
    QCOMPARE(view->commentText(), QStringLiteral("Superseded by #6"));
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy(), 30000);
    QStringList titles;
    for (const auto &toast : ToastManager::shared().activeToasts())
        titles.append(toast.title);
    QVERIFY(titles.contains(QStringLiteral("Comment not posted")));
    QVERIFY(titles.contains(QStringLiteral("Pull request closed")));
}

void PRDetailViewTest::autoMergeThroughGh()
{
    auto view = open();
    QTRY_VERIFY_WITH_TIMEOUT(view->detail().has_value(), 30000);
    QFile::remove(m_root + QStringLiteral("/calls"));
    bool done = false;
    // The subject contains shell syntax. The test requires it to reach gh as one unchanged
    // argument, even though gh runs behind the /bin/sh -c script.
    view->performEnableAutoMerge(QStringLiteral("Subject; $(rm -rf x)"), QStringLiteral("Body"), [&done](bool ok) { done = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QStringList args;
    // The last logged call starting with "pr merge" is split into arguments. Empty arguments would
    // be dropped by SkipEmptyParts.
    for (const QString &call : ghCalls())
        if (call.startsWith(QStringLiteral("pr\nmerge\n")))
            args = call.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(args.mid(0, 3), (QStringList{QStringLiteral("pr"), QStringLiteral("merge"), QStringLiteral("5")}));
    QVERIFY(args.contains(QStringLiteral("--squash")));
    QCOMPARE(args.at(args.indexOf(QStringLiteral("--subject")) + 1), QStringLiteral("Subject; $(rm -rf x)"));
}

void PRDetailViewTest::editTitleAndDescription()
{
    m_server->on("PATCH", QStringLiteral("/repos/acme/widgets/pulls/5"), FakeHttpServer::reply(200, "{}"));
    auto view = open();
    QTRY_VERIFY_WITH_TIMEOUT(view->detail().has_value(), 30000);
    QPushButton *edit = nullptr;
    // The edit button only appears once the header has been built.
    QTRY_VERIFY_WITH_TIMEOUT((edit = view->findChild<QPushButton *>(QStringLiteral("prEditButton"))), 30000);
    edit->click();
    view->findChild<QLineEdit *>(QStringLiteral("prEditTitle"))->setText(QStringLiteral("  Faster parser "));
    view->findChild<QPushButton *>(QStringLiteral("prEditSave"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!lastRequest("PATCH", QStringLiteral("/repos/acme/widgets/pulls/5")).method.isEmpty(), 30000);
    const QJsonObject sent = bodyOf(lastRequest("PATCH", QStringLiteral("/repos/acme/widgets/pulls/5")));
    // The title is trimmed. The description was not touched, so no "body" key is sent.
    QCOMPARE(sent.value("title").toString(), QStringLiteral("Faster parser"));
    QVERIFY(!sent.contains("body"));
    // The title editor is removed once the save succeeds.
    QTRY_VERIFY_WITH_TIMEOUT(!view->findChild<QLineEdit *>(QStringLiteral("prEditTitle")), 30000);
}

// The open conversation takes the new theme's colours where it stands: same tab, same scroll
// position, the comment being typed kept.
void PRDetailViewTest::aThemeChangeRedrawsInPlace()
{
    auto view = open();
    // A 300-pixel height makes the conversation scroll past 40, which the restore check needs.
    view->resize(900, 300);
    QTRY_VERIFY_WITH_TIMEOUT(view->detail().has_value(), 30000);
    auto *comment = view->findChild<QPlainTextEdit *>(QStringLiteral("prCommentText"));
    comment->setPlainText(QStringLiteral("half a thought"));
    auto *scroll = view->findChild<QScrollArea *>(QStringLiteral("prConversationScroll"));
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 40);
    scroll->verticalScrollBar()->setValue(40);
    const auto cardColour = [&view] {
        return view->findChild<QWidget *>(QStringLiteral("prTimelineCard"))->palette().color(QPalette::Window);
    };
    const AppTheme current = m_state->currentTheme();
    AppTheme next = current;
    // Picks the last theme whose darkness differs from the current one. If none exists, next stays
    // equal to current and the next check fails.
    for (const AppTheme &theme : AppTheme::allThemes())
        if (theme.isDark != current.isDark)
            next = theme;
    // The two surfaces must differ, or the colour comparison below would pass without a redraw.
    QVERIFY(next.surfacePrimary() != current.surfacePrimary());
    QCOMPARE(cardColour(), current.surfacePrimary());

    // The app state is switched first, then the view is restyled explicitly with the same theme.
    m_state->setCurrentTheme(next);
    ThemeHooks::restyle(view.get(), next);
    QTRY_COMPARE(cardColour(), next.surfacePrimary()); // the old cards go at the next turn of the loop
    QCOMPARE(view->findChild<QPlainTextEdit *>(QStringLiteral("prCommentText"))->toPlainText(),
             QStringLiteral("half a thought"));
    QTRY_COMPARE(scroll->verticalScrollBar()->value(), 40); // once the rebuilt column is tall enough again
    // The rebuilt timeline keeps the same three rows.
    QCOMPARE(view->timeline()->rows().size(), 3);
}

CORVANE_TEST_MAIN(PRDetailViewTest)
#include "PRDetailViewTest.moc"
