/*
 * Drives WorkHubView end to end against a local FakeHttpServer serving the tracker GraphQL route,
 * the gateway and the pull-request API, plus a temporary git repository holding branch
 * eng-1-branch. initTestCase points every endpoint at that server through UserDefaults and the
 * service setters, stores a pull-request token, registers pull-request replies and builds the
 * repository once. init runs before each test: it clears tracker credentials, resets the GraphQL
 * reply to two issues, and builds fresh AppState and AtlassianAuthService objects. Each test
 * stores the credentials it needs, calls show() to wait for the first refresh, and checks which
 * face the view chose: connect prompt, no results or table.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/AtlassianAuthService.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "Services/TrackerEndpoints.h"
#include "ViewModels/AppState.h"
#include "ViewModels/WorkHubStore.h"
#include "Views/WorkHub/WorkHubDetailView.h"
#include "Views/WorkHub/WorkHubTokensSheet.h"
#include "Views/WorkHub/WorkHubView.h"
#include "Views/WorkHub/WorkItemTableModel.h"
#include "support/AccessibleNames.h"
#include "support/FakeHttpServer.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;
using corvane::test::TempGitRepo;
using Key = KeychainService::KeychainKey;

namespace {

// Builds a GraphQL body with one started issue per identifier. Each issue's branch name is the
// lowercased identifier plus "-branch"; for example, "ENG-1" gives "eng-1-branch", which is the
// branch initTestCase creates.
QByteArray nodes(const QStringList &identifiers)
{
    QStringList parts;
    for (const QString &id : identifiers)
        parts.append(QStringLiteral("{\"id\":\"%1\",\"identifier\":\"%1\",\"title\":\"Work on %1\",\"url\":\"https://linear.example/%1\",\n"
"            \"branchName\":\"%2\",\"state\":{\"name\":\"Doing\",\"type\":\"started\"}}")
                         .arg(id, id.toLower() + QStringLiteral("-branch")));
    // A raw string keeps the JSON quotes unescaped; %1 receives the comma-joined nodes.
    return QStringLiteral(R"({"data":{"viewer":{"assignedIssues":{"nodes":[%1]}}}})").arg(parts.join(u',')).toUtf8();
}

} // namespace

class WorkHubViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void connectPromptWithoutCredentials();
    void errorShowsUnderNoResults();
    void tableShowsJoinedItems();
    void selectionSurvivesRefreshes();
    void otherTrackersErrorShowsAboveTheTable();
    void tokenSheetStoresTheKey();

private:
    std::unique_ptr<WorkHubView> show();
    void refresh(WorkHubView &view);
    void clearKeychain();

    // Lives for the whole test case, so routes registered in initTestCase stay active. init
    // re-registers only the GraphQL route.
    FakeHttpServer m_api;
    std::unique_ptr<TempGitRepo> m_repo;
    // Both are replaced in every init, so no test sees another's state.
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<AtlassianAuthService> m_atlassian;
};

void WorkHubViewTest::initTestCase()
{
    UserDefaults &defaults = UserDefaults::standard();
    // The GraphQL endpoint is the base URL plus /graphql. The gateway is the bare base URL, under
    // which the search path in otherTrackersErrorShowsAboveTheTable is served.
    defaults.setValue(TrackerEndpoints::kLinearKey, QString(m_api.baseUrl().toString() + QStringLiteral("/graphql")));
    defaults.setValue(TrackerEndpoints::kGatewayKey, m_api.baseUrl().toString());
    GitHubService::setApiBaseUrl(m_api.baseUrl());
    GitHubService::setWebBaseUrl(m_api.baseUrl());
    // Saved once and deleted only in cleanupTestCase, so every test runs with it; clearKeychain
    // does not touch it.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_view")).has_value());
    // Search returns #42 in acme/app. Its head ref eng-1-branch matches ENG-1's branch name, and
    // its review requests changes, which tableShowsJoinedItems expects to sort ENG-1 first.
    m_api.on("GET", QStringLiteral("/search/issues"), FakeHttpServer::reply(200, "{\"items\":[\n"
"        {\"number\":42,\"title\":\"Login\",\"html_url\":\"https://github.com/acme/app/pull/42\",\n"
"         \"repository_url\":\"https://api.github.com/repos/acme/app\",\"state\":\"open\"}]}"));
    m_api.on("GET", QStringLiteral("/repos/acme/app/pulls/42"),
             FakeHttpServer::reply(200, R"({"head":{"ref":"eng-1-branch"},"draft":false,"merged":false})"));
    m_api.on("GET", QStringLiteral("/repos/acme/app/pulls/42/reviews"),
             FakeHttpServer::reply(200, R"([{"state":"CHANGES_REQUESTED","user":{"login":"bob"}}])"));
    // Only eng-1-branch exists locally, so ENG-1 shows a branch while ENG-2 (eng-2-branch) shows
    // "—".
    m_repo = std::make_unique<TempGitRepo>();
    m_repo->commitFiles({{QStringLiteral("a"), "a\n"}}, QStringLiteral("a"));
    m_repo->git({QStringLiteral("branch"), QStringLiteral("eng-1-branch")});
}

// Every delete must return a value, so a keychain failure stops the test here rather than leaving
// old credentials behind.
void WorkHubViewTest::clearKeychain()
{
    for (Key key : {Key::linearApiKey, Key::jiraToken, Key::jiraEmail, Key::jiraHost, Key::atlassianAccessToken,
                    Key::atlassianCloudId, Key::atlassianExpiry})
        QVERIFY(KeychainService::shared().deleteItem(key).has_value());
}

// Some tests replace the GraphQL reply, so it is reset to two issues here before each test.
void WorkHubViewTest::init()
{
    clearKeychain();
    m_api.clearRequests();
    m_api.on("POST", QStringLiteral("/graphql"), FakeHttpServer::reply(200, nodes({QStringLiteral("ENG-1"), QStringLiteral("ENG-2")})));
    m_state = std::make_unique<AppState>();
    m_state->setCurrentRepoPath(m_repo->path());
    // Built after the keychain is cleared and awaited for up to 30 s unless already loaded, so the
    // view built later sees its settled state.
    m_atlassian = std::make_unique<AtlassianAuthService>();
    QSignalSpy loaded(m_atlassian.get(), &AtlassianAuthService::loaded);
    QVERIFY(m_atlassian->isLoaded() || loaded.wait(30000));
}

void WorkHubViewTest::cleanupTestCase()
{
    clearKeychain();
    (void)KeychainService::shared().deleteGitHubToken();
}

// The spy exists before show() so an early refreshFinished is not missed. The function also waits
// until the store knows whether credentials are stored.
std::unique_ptr<WorkHubView> WorkHubViewTest::show()
{
    auto view = std::make_unique<WorkHubView>(*m_state, *m_atlassian);
    view->resize(1200, 700);
    QSignalSpy finished(view->store(), &WorkHubStore::refreshFinished);
    view->show();
    // QVERIFY returns from the function it is in. Wrapping the checks in a void lambda lets show()
    // still return the view, while a failed check still fails the test.
    [&] {
        QVERIFY(view->store()->isPolling());
        QVERIFY(finished.wait(60000));
        QTRY_VERIFY_WITH_TIMEOUT(view->store()->hasStoredCredentials().has_value(), 30000);
    }();
    return view;
}

// Clicks the refresh button and waits up to 60 s for that refresh to finish.
void WorkHubViewTest::refresh(WorkHubView &view)
{
    QSignalSpy finished(view.store(), &WorkHubStore::refreshFinished);
    view.findChild<QAbstractButton *>(QStringLiteral("workHubRefresh"))->click();
    QVERIFY(finished.wait(60000));
}

// With no credentials the connect prompt shows. Sign-in is disabled with an explanation instead of
// failing later.
void WorkHubViewTest::connectPromptWithoutCredentials()
{
    auto view = show();
    QCOMPARE(view->face(), WorkHubView::Face::connectPrompt);
    QVERIFY(view->findChild<QWidget *>(QStringLiteral("workHubConnectPrompt"))->isVisible());
    // This build has no sign-in service: the button says so instead of failing later.
    auto *connect = view->findChild<QAbstractButton *>(QStringLiteral("workHubConnect"));
    QVERIFY(!connect->isEnabled());
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("workHubSignInError"))->text(),
             QStringLiteral("Atlassian sign-in is not set up in this build."));
    // The updated label is filled even on the prompt face.
    QVERIFY(view->findChild<QLabel *>(QStringLiteral("workHubUpdated"))->text().startsWith(QStringLiteral("Updated ")));
    QCOMPARE(test::unnamedControls(view.get()), QStringList());
}

// A stored key with a failing endpoint gives the no-results face. The error text is the tracker
// name, the HTTP status, then the reply body.
void WorkHubViewTest::errorShowsUnderNoResults()
{
    QVERIFY(KeychainService::shared().saveTrackerCredential(Key::linearApiKey, QStringLiteral("lin_key")).has_value());
    m_api.on("POST", QStringLiteral("/graphql"), FakeHttpServer::reply(500, "down"));
    auto view = show();
    QCOMPARE(view->face(), WorkHubView::Face::noResults);
    auto *error = view->findChild<QLabel *>(QStringLiteral("workHubEmptyError"));
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), QStringLiteral("Linear: HTTP 500: down"));
}

// Two issues give two rows under six headers; the first header is empty because that column holds
// the signal.
void WorkHubViewTest::tableShowsJoinedItems()
{
    QVERIFY(KeychainService::shared().saveTrackerCredential(Key::linearApiKey, QStringLiteral("lin_key")).has_value());
    auto view = show();
    QCOMPARE(view->face(), WorkHubView::Face::table);
    WorkItemTableModel *model = view->model();
    QCOMPARE(model->rowCount(), 2);
    QStringList headers;
    for (int c = 0; c < model->columnCount(); ++c)
        headers.append(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    QCOMPARE(headers, (QStringList{"", "Ticket", "Title", "Status", "Branch", "PR"}));
    // Changes requested sorts first; its branch is the repository's, its pull request #42.
    QCOMPARE(model->index(0, WorkItemTableModel::ticketColumn).data().toString(), QStringLiteral("ENG-1"));
    QCOMPARE(model->index(0, WorkItemTableModel::signalColumn).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Changes requested"));
    QCOMPARE(model->index(0, WorkItemTableModel::branchColumn).data().toString(), QStringLiteral("eng-1-branch"));
    QCOMPARE(model->index(0, WorkItemTableModel::prColumn).data().toString(), QStringLiteral("#42"));
    // Only checks that a value is present for the review-dot role, not what it is.
    QVERIFY(model->index(0, WorkItemTableModel::prColumn).data(WorkItemTableModel::kReviewDotRole).isValid());
    // ENG-2 has neither a local branch nor a pull request, so both columns show an em dash.
    QCOMPARE(model->index(1, WorkItemTableModel::branchColumn).data().toString(), QStringLiteral("—"));
    QCOMPARE(model->index(1, WorkItemTableModel::prColumn).data().toString(), QStringLiteral("—"));
    QVERIFY(!view->findChild<QLabel *>(QStringLiteral("workHubTableError"))->isVisible());
    // Nothing is selected yet, so the placeholder stands where the details would be.
    QVERIFY(view->findChild<QWidget *>(QStringLiteral("workHubPlaceholder"))->isVisible());
    QCOMPARE(test::unnamedControls(view.get()), QStringList());
}

// Selection is by item id, "linear:" plus the key, and outlives refreshes that drop the item and
// later bring it back.
void WorkHubViewTest::selectionSurvivesRefreshes()
{
    QVERIFY(KeychainService::shared().saveTrackerCredential(Key::linearApiKey, QStringLiteral("lin_key")).has_value());
    auto view = show();
    view->selectItem(QStringLiteral("linear:ENG-2"));
    QCOMPARE(view->selection(), std::optional(QStringLiteral("linear:ENG-2")));
    QVERIFY(view->detailView());
    QCOMPARE(view->detailView()->item().key, QStringLiteral("ENG-2"));

    // The item goes: the placeholder shows, the selection waits.
    m_api.on("POST", QStringLiteral("/graphql"), FakeHttpServer::reply(200, nodes({QStringLiteral("ENG-1")})));
    // With ENG-2 gone, the detail view is destroyed but the selected id is kept.
    refresh(*view);
    QVERIFY(!view->detailView());
    QCOMPARE(view->selection(), std::optional(QStringLiteral("linear:ENG-2")));
    // It comes back: so do its details, and its row is selected again.
    m_api.on("POST", QStringLiteral("/graphql"), FakeHttpServer::reply(200, nodes({QStringLiteral("ENG-2"), QStringLiteral("ENG-1")})));
    refresh(*view);
    QVERIFY(view->detailView());
    QCOMPARE(view->detailView()->item().key, QStringLiteral("ENG-2"));
    // The table's current index is moved back to ENG-2's row as well.
    const QModelIndex current = view->table()->selectionModel()->currentIndex();
    QCOMPARE(current.data(WorkItemTableModel::kIdRole).toString(), QStringLiteral("linear:ENG-2"));
    // An equal list leaves the model alone.
    QSignalSpy reset(view->model(), &QAbstractItemModel::modelReset);
    refresh(*view);
    QCOMPARE(reset.size(), 0);
}

// One tracker succeeds while the second tracker's search returns 503. The table still shows, with
// that error above it.
void WorkHubViewTest::otherTrackersErrorShowsAboveTheTable()
{
    KeychainService &keychain = KeychainService::shared();
    QVERIFY(keychain.saveTrackerCredential(Key::linearApiKey, QStringLiteral("lin_key")).has_value());
    QVERIFY(keychain.saveAtlassianCloudId(QStringLiteral("c1")).has_value());
    QVERIFY(keychain.saveAtlassianAccessToken(QStringLiteral("tok")).has_value());
    // An expiry 3600 s ahead keeps the stored access token unexpired for the whole test.
    QVERIFY(keychain.saveAtlassianExpiry(QString::number(QDateTime::currentSecsSinceEpoch() + 3600)).has_value());
    m_api.on("GET", QStringLiteral("/ex/jira/c1/rest/api/3/search/jql"), FakeHttpServer::reply(503, "maintenance"));
    auto view = show();
    QCOMPARE(view->face(), WorkHubView::Face::table);
    auto *error = view->findChild<QLabel *>(QStringLiteral("workHubTableError"));
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), QStringLiteral("Jira: HTTP 503: maintenance"));
}

// Without credentials the prompt offers the token sheet. The handler is connected before the click
// so the sheet pointer emitted during the click is caught.
void WorkHubViewTest::tokenSheetStoresTheKey()
{
    auto view = show();
    QCOMPARE(view->face(), WorkHubView::Face::connectPrompt);
    QDialog *opened = nullptr;
    connect(view.get(), &WorkHubView::tokensSheetOpened, this, [&opened](QDialog *sheet) { opened = sheet; });
    view->findChild<QAbstractButton *>(QStringLiteral("workHubAddToken"))->click();
    auto *sheet = qobject_cast<WorkHubTokensSheet *>(opened);
    QVERIFY(sheet);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->isLoaded(), 30000);
    QCOMPARE(test::unnamedControls(sheet), QStringList());
    QCOMPARE(sheet->linearKeyField()->echoMode(), QLineEdit::Password);
    // The surrounding spaces test that the key is stored trimmed.
    sheet->linearKeyField()->setText(QStringLiteral("  lin_typed  "));
    QSignalSpy refreshed(view->store(), &WorkHubStore::refreshFinished);
    sheet->saveButton()->click();
    QVERIFY(refreshed.wait(60000));
    QCOMPARE(KeychainService::shared().getLinearApiKey(), std::optional(QStringLiteral("lin_typed")));
    QVERIFY(!KeychainService::shared().getJiraToken()); // blank fields store nothing
    // The face switches only once the refresh triggered by saving has loaded issues with the new
    // key.
    QTRY_COMPARE_WITH_TIMEOUT(view->face(), WorkHubView::Face::table, 30000);
}

CORVANE_TEST_MAIN(WorkHubViewTest)
#include "WorkHubViewTest.moc"
