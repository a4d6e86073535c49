/*
 * Runs PullRequestsView and PullRequestRow against a FakeHttpServer that answers /user and the
 * acme/widgets pull list, while a scripted gh tool, reached through a scripted login shell, prints
 * one GraphQL answer for the badge queries. initTestCase sets the service base URLs, PATH and
 * SHELL once for the whole run; init makes a fresh repository whose origin names the server and
 * signs in by saving a token and refreshing GitHubAuth; cleanup deletes the token and waits until
 * signed out. Tests open the view through open(), which connects the repository before building
 * the view, and wait for isSettled and the ready auth state before reading rows. Covered are
 * listing with badges, search and author filters, the state filter with overlapping loads, lazily
 * built rows, error and sign-in screens, the detail screen, row badge rules, and theme and zoom
 * changes that keep the same widgets.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include "Platform/AppNotifications.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/LazyRowList.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Git/GitSectionView.h"
#include "Views/PullRequests/PRDetailView.h"
#include "Views/PullRequests/PullRequestRow.h"
#include "Views/PullRequests/PullRequestsView.h"
#include "support/FakeHttpServer.h"
#include "support/StubTool.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Builds REST-shaped JSON with head ref "b<number>" and base "main"; merged_at is added only when
// merged is true.
QJsonObject pullRequest(int number, const QString &title, const QString &login, bool draft = false,
                        const QString &state = QStringLiteral("open"), bool merged = false)
{
    QJsonObject pr{{"number", number},
                   {"title", title},
                   {"user", QJsonObject{{"login", login}}},
                   {"created_at", "2024-05-01T10:00:00Z"},
                   {"state", state},
                   {"draft", draft},
                   {"html_url", QStringLiteral("https://github.com/acme/widgets/pull/%1").arg(number)},
                   {"head", QJsonObject{{"ref", QStringLiteral("b%1").arg(number)}}},
                   {"base", QJsonObject{{"ref", "main"}}}};
    if (merged)
        pr.insert("merged_at", "2024-05-02T10:00:00Z");
    return pr;
}

// One GraphQL answer that serves the three badge queries: each reads its own member.
const char *kBadges = R"({"data":{"repository":{"pullRequests":{"nodes":[
  {"number":412,"reviewDecision":"APPROVED","comments":{"totalCount":1},
   "commits":{"nodes":[{"commit":{"statusCheckRollup":{"state":"failure"}}}]}},
  {"number":7,"reviewDecision":"APPROVED","comments":{"totalCount":0}}]}}}})";

} // namespace

// The pull-request screen over a real repository whose origin names a local stand-in server,
// with the real keychain and a stub gh behind a stand-in login shell.
class PullRequestsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void listsFiltersAndBadges();
    void stateFilterAndTheNewestLoadWins();
    void aLongListBuildsOnlyTheRowsInView();
    void errorsAndTheSignInGate();
    void requestsToOpenADetail();
    void rowBadges_data();
    void rowBadges();
    void aThemeChangeRestylesInPlace();
    void aZoomStepResizesInPlace();

private:
    std::unique_ptr<PullRequestsView> open(AppState &state);
    void serveList();

    // Shared by all tests; created once in initTestCase.
    FakeHttpServer *m_server = nullptr;
    // A fresh repository for each test.
    std::unique_ptr<TempGitRepo> m_repo;
    // Folder holding the gh script, the shell script and the GraphQL answer file.
    QString m_root;
};

void PullRequestsViewTest::initTestCase()
{
    // API and web base URLs both point at the server, so REST calls and the repository's origin
    // share one host.
    m_server = new FakeHttpServer;
    GitHubService::setApiBaseUrl(m_server->baseUrl());
    GitHubService::setWebBaseUrl(m_server->baseUrl());
    m_root = QDir::temp().filePath(QStringLiteral("pr-view-stub"));
    // The gh script prints the graphql file beside its bin folder when its first argument is
    // "api", and exits with 1 on any other call.
    writeScript(m_root + QStringLiteral("/bin/gh"),
                QByteArray("#!/bin/sh\n[ \"$1\" = api ] && exec cat \"$(dirname \"$0\")/../graphql\"\nexit 1\n"));
    // The shell script drops its first argument and runs the remaining words as a /bin/sh -c
    // command, so commands run through SHELL find the scripted gh first on PATH.
    writeScript(m_root + QStringLiteral("/shell"), "#!/bin/sh\nshift\nexec /bin/sh -c \"$@\"\n");
    QFile graphql(m_root + QStringLiteral("/graphql"));
    QVERIFY(graphql.open(QIODevice::WriteOnly));
    graphql.write(kBadges);
    graphql.close();
    // bin is put ahead of the existing PATH so this gh takes precedence.
    qputenv("PATH", (m_root + QStringLiteral("/bin:") + qEnvironmentVariable("PATH")).toUtf8());
    qputenv("SHELL", (m_root + QStringLiteral("/shell")).toUtf8());

    // The login is "Me" while PR 7's author is "me", which is what the Mine filter's
    // case-insensitive match relies on.
    m_server->on("GET", QStringLiteral("/user"), FakeHttpServer::reply(200, R"({"login":"Me"})"));
    serveList();
}

void PullRequestsViewTest::serveList()
{
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/pulls"), [](const FakeHttpServer::Request &request) {
        QJsonArray list;
        // A closed-state query gets only merged #3; any other query gets four open PRs: 412 and 10
        // by ada, 7 by me, and draft 9 by Bob.
        if (request.query.queryItemValue("state") == QLatin1String("closed"))
            list = {pullRequest(3, "Old work", "ada", false, "closed", true)};
        else
            list = {pullRequest(412, "Speed up the parser", "ada"), pullRequest(7, "Fix 12 crashes", "me"),
                    pullRequest(9, "Draft idea", "Bob", true), pullRequest(10, "More", "ada")};
        return FakeHttpServer::reply(200, QJsonDocument(list).toJson());
    });
}

void PullRequestsViewTest::init()
{
    m_server->clearRequests();
    m_repo = std::make_unique<TempGitRepo>();
    m_repo->commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("initial"));
    // The origin URL ends in /acme/widgets.git on the server, matching the
    // /repos/acme/widgets/pulls path served above.
    m_repo->git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                 m_server->baseUrl().toString() + QStringLiteral("/acme/widgets.git")});
    // Signing in means saving a token, refreshing, and waiting until GitHubAuth reports signed in.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_list")).has_value());
    GitHubAuth::shared().refresh();
    QTRY_VERIFY_WITH_TIMEOUT(GitHubAuth::shared().isSignedIn(), 30000);
}

void PullRequestsViewTest::cleanup()
{
    (void)KeychainService::shared().deleteGitHubToken();
    GitHubAuth::shared().refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!GitHubAuth::shared().isSignedIn(), 30000);
}

std::unique_ptr<PullRequestsView> PullRequestsViewTest::open(AppState &state)
{
    // The repository is connected before the view is built.
    state.connectRepo(m_repo->path());
    auto view = std::make_unique<PullRequestsView>(state);
    view->resize(900, 600);
    view->show();
    return view;
}

void PullRequestsViewTest::listsFiltersAndBadges()
{
    AppState state;
    auto view = open(state);
    QTRY_VERIFY_WITH_TIMEOUT(view->isSettled() && view->authState() == PullRequestsView::PRAuthState::ready, 30000);
    QCOMPARE(view->rows().size(), 4);
    // The first row is inside the content currently shown, not merely created.
    QCOMPARE(view->currentContent()->findChild<PullRequestRow *>(), view->rows().first());
    QCOMPARE(view->reviewDecisions().value(412), QStringLiteral("APPROVED"));
    // PR 7's count of zero is left out, so only 412 appears.
    QCOMPARE(view->commentCounts(), (QHash<qint64, qint64>{{412, 1}}));

    PullRequestRow *first = view->rows().first();
    QCOMPARE(first->trailingBadge()->text(), QStringLiteral("Approved"));
    QVERIFY(!first->commentItem()->isHidden());
    QCOMPARE(first->commentItem()->toolTip(), QStringLiteral("1 comment"));
    // The failure rollup in the GraphQL answer becomes the "CI: Failure" tooltip.
    QCOMPARE(first->checkDot()->toolTip(), QStringLiteral("CI: Failure"));
    PullRequestRow *draft = view->rows().at(2);
    QCOMPARE(draft->trailingBadge()->text(), QStringLiteral("Draft")); // never "Approved"
    // Row 1 is #7, whose badge answer has no commits, so its check dot stays hidden.
    QVERIFY(view->rows().at(1)->checkDot()->isHidden());

    // The search narrows by number, title or login without a reload.
    const int requests = int(m_server->requests().size());
    // " 12 " is matched after trimming: #412 by number and "Fix 12 crashes" by title, with no new
    // request.
    view->findChild<QLineEdit *>(QStringLiteral("prSearchField"))->setText(QStringLiteral(" 12 "));
    QList<qint64> numbers;
    for (PullRequestRow *row : view->rows())
        numbers.append(row->pullRequest().number);
    QCOMPARE(numbers, (QList<qint64>{412, 7}));
    QCOMPARE(m_server->requests().size(), requests);
    view->findChild<QLineEdit *>(QStringLiteral("prSearchField"))->clear();

    // Mine, once the account is known; its login matches ignoring case.
    QTRY_VERIFY_WITH_TIMEOUT(view->currentUserLogin().has_value(), 30000);
    // The user's own PRs are left out; ada has 2 (412 and 10) and Bob 1, in that order.
    QCOMPARE(view->otherAuthors(), (QList<QPair<QString, int>>{{"ada", 2}, {"Bob", 1}}));
    // Mine keeps only #7, by "me", matched against the login "Me".
    view->findChild<QPushButton *>(QStringLiteral("prMineToggle"))->click();
    QCOMPARE(view->rows().size(), 1);
    QCOMPARE(view->rows().first()->pullRequest().number, 7);
    // An author with no PRs switches the content to the empty view with a filter-specific
    // sentence.
    view->setAuthorFilter(PRAuthorFilter::byAuthor(QStringLiteral("nobody")));
    QCOMPARE(view->currentContent()->objectName(), QStringLiteral("prEmptyView"));
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("prEmptyText"))->text(), QStringLiteral("No open pull requests by nobody"));
    view->findChild<QPushButton *>(QStringLiteral("prClearFilter"))->click();
    QCOMPARE(view->rows().size(), 4);
}

void PullRequestsViewTest::aLongListBuildsOnlyTheRowsInView()
{
    // Serves 300 PRs for this test only; the scope guard puts the normal handler back even when a
    // failing check returns early.
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/pulls"), [](const FakeHttpServer::Request &) {
        QJsonArray list;
        for (int i = 1; i <= 300; ++i)
            list.append(pullRequest(i, QStringLiteral("Change %1").arg(i), QStringLiteral("ada")));
        return FakeHttpServer::reply(200, QJsonDocument(list).toJson());
    });
    const auto restore = qScopeGuard([this] { serveList(); });
    AppState state;
    auto view = open(state);
    QTRY_VERIFY_WITH_TIMEOUT(view->isSettled() && view->filteredPRs().size() == 300, 30000);
    // Fewer than 60 rows exist for a 600-pixel view, so rows are built only for what is in view.
    QVERIFY2(!view->rows().isEmpty() && view->rows().size() < 60, qPrintable(QString::number(view->rows().size())));
    QCOMPARE(view->rows().first()->pullRequest().number, 1);
    // The last row is there when scrolled to, with its badges.
    auto *list = view->findChild<LazyRowList *>(QStringLiteral("prList"));
    QVERIFY(list);
    // showRow is zero-based, so index 299 is PR #300.
    auto *last = qobject_cast<PullRequestRow *>(list->showRow(299));
    QVERIFY(last);
    QCOMPARE(last->pullRequest().number, 300);
    // A search keystroke shows the one match.
    view->findChild<QLineEdit *>(QStringLiteral("prSearchField"))->setText(QStringLiteral("Change 299"));
    QCOMPARE(view->rows().size(), 1);
    QCOMPARE(view->rows().first()->pullRequest().number, 299);
}

void PullRequestsViewTest::stateFilterAndTheNewestLoadWins()
{
    AppState state;
    auto view = open(state);
    QTRY_VERIFY_WITH_TIMEOUT(view->isSettled() && view->authState() == PullRequestsView::PRAuthState::ready, 30000);
    // Two loads in a row: whatever order the answers come in, the closed list stays.
    view->setPRFilter(QStringLiteral("open"));
    view->findChild<QPushButton *>(QStringLiteral("prFilter-closed"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(view->isSettled(), 30000);
    QCOMPARE(view->prFilter(), QStringLiteral("closed"));
    QCOMPARE(view->rows().size(), 1);
    PullRequestRow *merged = view->rows().first();
    QVERIFY(merged->stateBadge());
    QCOMPARE(merged->stateBadge()->text(), QStringLiteral("Merged"));
    // The last request asked for the closed state.
    QCOMPARE(m_server->requests().last().query.queryItemValue("state"), QStringLiteral("closed"));

    // A created pull request reloads the list.
    const qsizetype before = m_server->requests().size();
    // Posting pullRequestsChanged must trigger a new request and settle again.
    AppNotifications::instance().post(AppNotifications::pullRequestsChanged);
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requests().size() > before && view->isSettled(), 30000);
}

void PullRequestsViewTest::errorsAndTheSignInGate()
{
    {
        AppState state;
        // Inside this block the list answers 404; serveList afterwards restores the normal
        // handler.
        m_server->on("GET", QStringLiteral("/repos/acme/widgets/pulls"), FakeHttpServer::reply(404, "{}"));
        auto view = open(state);
        QTRY_VERIFY_WITH_TIMEOUT(view->isSettled() && view->loadError(), 30000);
        QCOMPARE(view->currentContent()->objectName(), QStringLiteral("prErrorView"));
        QVERIFY(view->loadError()->startsWith(QStringLiteral("GitHub returned 404")));
        // The origin that names no hosted repository: the sentence without a full stop.
        m_repo->git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"), QStringLiteral("/srv/x.git")});
        view->findChild<QPushButton *>(QStringLiteral("prRetry"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(view->loadError(),
                                  std::optional(QStringLiteral("Could not determine repository info \u2014 check your git remote")),
                                  30000);
    }
    serveList();

    (void)KeychainService::shared().deleteGitHubToken();
    GitHubAuth::shared().refresh();
    QTRY_VERIFY_WITH_TIMEOUT(GitHubAuth::shared().isKnown() && !GitHubAuth::shared().isSignedIn(), 30000);
    // The origin is pointed back at the server so the list can load after signing in.
    m_repo->git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
                 m_server->baseUrl().toString() + QStringLiteral("/acme/widgets.git")});
    AppState state;
    auto view = open(state);
    QTRY_COMPARE_WITH_TIMEOUT(view->authState(), PullRequestsView::PRAuthState::notLoggedIn, 30000);
    QCOMPARE(view->currentContent()->objectName(), QStringLiteral("prSignInGate"));
    // The filter bar is hidden while the sign-in gate shows.
    QVERIFY(view->findChild<QWidget *>(QStringLiteral("prFilters"))->isHidden());
    // After signing in again, Check again reloads the four PRs.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_list")).has_value());
    GitHubAuth::shared().refresh();
    QTRY_VERIFY_WITH_TIMEOUT(GitHubAuth::shared().isSignedIn(), 30000);
    view->findChild<QPushButton *>(QStringLiteral("prCheckAgain"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(view->isSettled() && view->rows().size() == 4, 30000);
}

void PullRequestsViewTest::requestsToOpenADetail()
{
    AppState state;
    auto view = open(state);
    QTRY_VERIFY_WITH_TIMEOUT(view->isSettled() && !view->rows().isEmpty(), 30000);
    // The pending number is consumed at once: it resets to nullopt and detail 7 is shown.
    state.setPendingOpenPRNumber(7);
    QCOMPARE(state.pendingOpenPRNumber(), std::nullopt);
    QCOMPARE(view->shownDetailNumber(), std::optional<qint64>(7));
    // Opened this way the header stays visible, unlike the row click further down, which hides it.
    QVERIFY(view->findChild<QWidget *>(QStringLiteral("prHeader"))->isVisible());
    // The request builds the pull request's screen, for this repository, titled from the list.
    QPointer<PRDetailView> screen = view->detailScreen();
    QVERIFY(screen && screen->isVisible());
    QCOMPARE(screen->prNumber(), 7);
    QCOMPARE(screen->repoPath(), m_repo->path());
    // Back is the screen's own button: the screen goes (after its click), the list returns.
    auto *back = screen->findChild<QPushButton *>(QStringLiteral("prDetailBack"));
    QVERIFY(back);
    // The screen is removed after its click has been handled, so the QPointer is waited on until
    // it becomes null.
    back->click();
    QTRY_VERIFY_WITH_TIMEOUT(view->isSettled() && !view->shownDetailNumber(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!screen, 30000);
    QCOMPARE(view->detailScreen(), nullptr);

    // A click opens the detail and hides the header; the same row again keeps its screen.
    QTest::mouseClick(view->rows().at(1), Qt::LeftButton, {}, QPoint(200, 10));
    QCOMPARE(view->shownDetailNumber(), std::optional<qint64>(7));
    QVERIFY(!view->findChild<QWidget *>(QStringLiteral("prHeader"))->isVisible());
    screen = view->detailScreen();
    QVERIFY(screen && screen->isVisible());
    // The title comes from the list's data for #7.
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("prDetailTitle"))->text(), QStringLiteral("Fix 12 crashes"));

    // Another repository: the open pull request was the old one's, so it closes.
    TempGitRepo other;
    other.commitFiles({{QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("initial"));
    // Connecting another repository closes the detail of the previous one.
    state.connectRepo(other.path());
    QTRY_VERIFY_WITH_TIMEOUT(!screen, 30000);
    QCOMPARE(view->shownDetailNumber(), std::nullopt);
}

void PullRequestsViewTest::rowBadges_data()
{
    // An empty trailing value means the trailing badge is hidden, an empty stateBadge means there
    // is none, and an invalid tint means the tint is not checked.
    QTest::addColumn<bool>("draft");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("merged");
    QTest::addColumn<QString>("decision");
    QTest::addColumn<QString>("trailing");
    QTest::addColumn<QString>("stateBadge");
    QTest::addColumn<QColor>("tint");
    // An approved draft shows Draft, never Approved, and no state badge.
    QTest::newRow("approved draft") << true << "open" << false << "APPROVED" << "Draft" << "" << QColor();
    QTest::newRow("merged and closed") << false << "closed" << true << "" << "" << "Merged" << QColor(175, 82, 222);
    QTest::newRow("closed draft") << true << "closed" << false << "" << "Draft" << "Closed" << QColor(255, 59, 48);
    // "CLOSED" in capitals does not count as closed, and CHANGES_REQUESTED shows no trailing
    // badge.
    QTest::newRow("CLOSED is not closed") << false << "CLOSED" << false << "CHANGES_REQUESTED" << "" << "" << QColor(52, 199, 89);
}

void PullRequestsViewTest::rowBadges()
{
    QFETCH(bool, draft);
    QFETCH(QString, state);
    QFETCH(bool, merged);
    QFETCH(QString, decision);
    QFETCH(QString, trailing);
    QFETCH(QString, stateBadge);
    QFETCH(QColor, tint);
    // fromJson can fail, so the result is checked before the row is built.
    const auto pr = GitHubPullRequest::fromJson(pullRequest(5, "T", "ada", draft, state, merged));
    QVERIFY(pr);
    PullRequestRow row(*pr, AppTheme());
    PullRequestRow::Badges badges;
    // An empty decision leaves reviewDecision unset rather than empty.
    if (!decision.isEmpty())
        badges.reviewDecision = decision;
    row.setBadges(badges);
    QCOMPARE(row.trailingBadge()->isHidden() ? QString() : row.trailingBadge()->text(), trailing);
    QCOMPARE(row.stateBadge() ? row.stateBadge()->text() : QString(), stateBadge);
    if (tint.isValid())
        QCOMPARE(row.iconTint(), tint);
    // These static helpers do not depend on the row: "expected" has a dot colour, "NEUTRAL" has
    // none, and 12 uses the plural, unlike "1 comment".
    QCOMPARE(PullRequestRow::checkDotColor(QStringLiteral("expected")), std::optional(QColor(255, 204, 0)));
    QCOMPARE(PullRequestRow::checkDotColor(QStringLiteral("NEUTRAL")), std::nullopt);
    QCOMPARE(PullRequestRow::commentTooltip(12), QStringLiteral("12 comments"));
}

// A theme change keeps the screen, its search and its shown pull requests; the rows are built
// again in the new colours (a kept row would show the old ones), the header follows too.
void PullRequestsViewTest::aThemeChangeRestylesInPlace()
{
    AppState state;
    auto view = open(state);
    QTRY_VERIFY_WITH_TIMEOUT(view->isSettled() && view->authState() == PullRequestsView::PRAuthState::ready, 30000);
    auto *search = view->findChild<QLineEdit *>(QStringLiteral("prSearchField"));
    search->setText(QStringLiteral(" 12 "));
    QCOMPARE(view->rows().size(), 2);
    const QPointer<PullRequestRow> before = view->rows().first();
    const AppTheme current = state.currentTheme();
    AppTheme next = current;
    // Takes the last theme in allThemes whose darkness differs from the current one; the next
    // check fails if there is none.
    for (const AppTheme &theme : AppTheme::allThemes())
        if (theme.isDark != current.isDark)
            next = theme;
    QVERIFY(next.isDark != current.isDark);
    state.setCurrentTheme(next);
    // Restyling is applied to the view directly after the theme is set in the state.
    ThemeHooks::restyle(view.get(), next);

    QCOMPARE(search->text(), QStringLiteral(" 12 "));
    QList<qint64> numbers;
    for (PullRequestRow *row : view->rows())
        numbers.append(row->pullRequest().number);
    QCOMPARE(numbers, (QList<qint64>{412, 7}));
    // The previously shown row is not among the new rows; a deleted row's null pointer is never
    // contained either.
    QVERIFY(!view->rows().contains(before.data()));
    QCOMPARE(view->rows().first()->trailingBadge()->text(), QStringLiteral("Approved"));
    // The search box's style sheet must contain the new theme's secondary surface colour in
    // HexArgb form.
    QVERIFY(view->findChild<QWidget *>(QStringLiteral("prSearchBox"))
                ->styleSheet()
                .contains(next.surfaceSecondary().name(QColor::HexArgb)));
}

// Shown in the Git section, the list follows a zoom step in the same widgets: the search and
// the rows stay, their text and height grow by the factor, and the step back restores them.
void PullRequestsViewTest::aZoomStepResizesInPlace()
{
    AppState state;
    state.connectRepo(m_repo->path());
    // The section may build its PullRequestsView later, so the view is waited for before it is
    // used.
    GitSectionView section(state, GitSection::pullRequests);
    section.resize(900, 600);
    section.show();
    QTRY_VERIFY_WITH_TIMEOUT(section.findChild<PullRequestsView *>(), 30000);
    PullRequestsView *view = section.findChild<PullRequestsView *>();
    QTRY_VERIFY_WITH_TIMEOUT(view->isSettled() && view->authState() == PullRequestsView::PRAuthState::ready, 30000);
    auto *search = view->findChild<QLineEdit *>(QStringLiteral("prSearchField"));
    search->setText(QStringLiteral(" 12 "));
    QCOMPARE(view->rows().size(), 2);
    // QPointers confirm the same screen and row survive each zoom step instead of being rebuilt.
    const QPointer<PullRequestsView> screen = view;
    const QPointer<PullRequestRow> row = view->rows().first();
    auto *list = view->findChild<LazyRowList *>(QStringLiteral("prList"));
    QVERIFY(list);
    const auto titlePx = [&] { return row->findChild<QLabel *>(QStringLiteral("prTitle"))->font().pixelSize(); };
    const int title = titlePx();
    const int searchPx = search->font().pixelSize();
    const int height = list->rowRect(0).height();
    QVERIFY(title > 0 && searchPx > 0 && height > 0);
    // Resets the shared design-token zoom to 1.0 even if a check fails, so later tests start
    // unzoomed.
    const auto cleanup = qScopeGuard([] { CVDesignTokens::shared().setZoom(1.0); });

    // Zooms to 1.5, then back to 1.0; a one-pixel tolerance absorbs rounding, e.g. a 13 px title
    // at 1.5 gives 19.5, so 19 or 20 passes.
    for (const double zoom : {1.5, 1.0}) {
        state.setZoomLevel(zoom);
        // rezoomScreen must report success for the same widgets to be kept.
        QVERIFY(section.rezoomScreen());
        QCOMPARE(section.findChild<PullRequestsView *>(), screen.data());
        QVERIFY(row);
        QCOMPARE(view->rows().first(), row.data());
        QCOMPARE(search->text(), QStringLiteral(" 12 "));
        QCOMPARE(view->rows().size(), 2);
        QVERIFY2(qAbs(titlePx() - title * zoom) <= 1, qPrintable(QString::number(titlePx())));
        QVERIFY(qAbs(search->font().pixelSize() - searchPx * zoom) <= 1);
        // At 1.0 the row height must return to exactly its starting value.
        if (zoom > 1)
            QVERIFY(list->rowRect(0).height() > height);
        else
            QCOMPARE(list->rowRect(0).height(), height);
        // The row widget's height tracks the list's rectangle for row 0.
        QCOMPARE(row->geometry().height(), list->rowRect(0).height());
    }
    QCOMPARE(titlePx(), title);
}

CORVANE_TEST_MAIN(PullRequestsViewTest)
#include "PullRequestsViewTest.moc"
