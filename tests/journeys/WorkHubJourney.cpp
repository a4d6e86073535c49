#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/KeychainService.h"
#include "Services/TrackerEndpoints.h"
#include "ViewModels/AppState.h"
#include "app/AppSession.h"
#include "support/FakeHttpServer.h"
#include "support/Journey.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

// Tickets Hub as a new user meets it: with no tracker it offers to connect; after a Linear key
// in the token sheet the table shows the assigned issue joined to the repository's branch and
// to the user's pull request; checking the branch out from the details says so and moves the
// repository there; leaving the screen and coming back starts a fresh fetch.
class WorkHubJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void workHub();
};

namespace {

const QByteArray kLinear = "{\"data\":{\"viewer\":{\"assignedIssues\":{\"nodes\":[{\"id\":\"l12\",\"identifier\":\"ENG-12\","
                           "\"title\":\"Login loses the password\",\"url\":\"https://linear.example/ENG-12\","
                           "\"state\":{\"name\":\"In Progress\",\"type\":\"started\"}}]}}}}";

// The text a table shows in a cell of its first row.
QString firstRowCell(const QAbstractItemView *table, int column)
{
    if (!table || table->model()->rowCount() == 0)
        return {};
    return table->model()->index(0, column).data().toString();
}

// The keyring outlives the journey's home: a new user has no tracker keys in it.
void forgetTrackerKeys()
{
    using Key = KeychainService::KeychainKey;
    for (Key key : {Key::jiraHost, Key::jiraEmail, Key::jiraToken, Key::linearApiKey, Key::atlassianAccessToken,
                    Key::atlassianRefreshToken, Key::atlassianCloudId, Key::atlassianSite, Key::atlassianExpiry})
        QVERIFY(KeychainService::shared().deleteItem(key).has_value());
}

// The section has no sidebar entry: the window shows it when the selected section is set.
void showTicketsHub(Journey &j)
{
    j.session().appState().setSelectedGitSection(std::nullopt);
    j.session().appState().setSelectedSection(SidebarSection::workHub);
}

} // namespace

void WorkHubJourney::workHub()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("README.md"), QByteArray("# app\n")}}, QStringLiteral("First"));
    repo.git({QStringLiteral("branch"), QStringLiteral("eng-12-login")});

    forgetTrackerKeys();
    FakeHttpServer linear;
    linear.on("POST", QStringLiteral("/graphql"), FakeHttpServer::reply(200, kLinear));

    Journey j(QStringLiteral("work hub"));
    const QString signIn = j.signInThroughStubGh();
    QVERIFY2(signIn.isEmpty(), qPrintable(signIn));
    j.github().on("GET", QStringLiteral("/search/issues"),
                  FakeHttpServer::reply(200, "{\"items\":[{\"number\":7,\"title\":\"Keep the password\","
                                             "\"html_url\":\"https://github.com/acme/app/pull/7\","
                                             "\"repository_url\":\"https://api.github.com/repos/acme/app\","
                                             "\"state\":\"open\"}]}"));
    j.github().on("GET", QStringLiteral("/repos/acme/app/pulls/7"),
                  FakeHttpServer::reply(200, R"({"head":{"ref":"eng-12-login"},"draft":false,"merged":false})"));
    j.github().on("GET", QStringLiteral("/repos/acme/app/pulls/7/reviews"), FakeHttpServer::reply(200, "[]"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));
    // Addresses are read on each request: the tracker is the stand-in from here on.
    UserDefaults::standard().setValue(TrackerEndpoints::kLinearKey,
                                      QString(linear.baseUrl().toString() + QStringLiteral("/graphql")));

    j.step(QStringLiteral("open the repository"));
    JOURNEY_VERIFY(j, j.openRepository(QStringLiteral("Changes"), repo.path()));
    JOURNEY_TRY(j, QFileInfo(j.session().appState().currentRepoPath()) == QFileInfo(repo.path()), 15000);

    j.step(QStringLiteral("Tickets Hub offers to connect"));
    showTicketsHub(j);
    JOURNEY_TRY(j, j.shows(QStringLiteral("Connect Jira or Linear to see your work")), 15000);
    // No sign-in service in this build: the button says so instead of opening a browser.
    JOURNEY_FIND(j, connectButton, QAbstractButton, QStringLiteral("Connect with Atlassian"));
    JOURNEY_VERIFY(j, !connectButton->isEnabled());
    JOURNEY_VERIFY(j, j.shows(QStringLiteral("Atlassian sign-in is not set up in this build.")));

    j.step(QStringLiteral("add a Linear key in the token sheet"));
    JOURNEY_FIND(j, addToken, QAbstractButton, QStringLiteral("Or add an API token"));
    j.click(addToken);
    JOURNEY_FIND(j, key, QLineEdit, QStringLiteral("Linear API key"));
    j.type(key, QStringLiteral("lin_journey_key"));
    JOURNEY_FIND(j, save, QAbstractButton, QStringLiteral("Save tokens"));
    JOURNEY_TRY(j, save->isEnabled(), 5000);
    j.click(save);
    JOURNEY_TRY(j, !j.find(QStringLiteral("Save tokens")), 15000);

    j.step(QStringLiteral("the table joins the issue, its branch and the pull request"));
    QAbstractItemView *table = nullptr;
    JOURNEY_TRY(j, (table = j.find<QAbstractItemView>(QStringLiteral("Tickets"))), 20000);
    JOURNEY_TRY(j, firstRowCell(table, 1) == QStringLiteral("ENG-12"), 20000);
    JOURNEY_TRY(j, firstRowCell(table, 4) == QStringLiteral("eng-12-login"), 20000);
    JOURNEY_TRY(j, firstRowCell(table, 5) == QStringLiteral("#7"), 20000);
    JOURNEY_VERIFY(j, !linear.requests().isEmpty());
    JOURNEY_VERIFY(j, linear.requests().last().headers.value("authorization") == QByteArray("lin_journey_key"));

    j.step(QStringLiteral("check the branch out from the details"));
    table->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(0, 2)).center());
    JOURNEY_FIND(j, checkout, QAbstractButton, QStringLiteral("Checkout eng-12-login"));
    j.click(checkout);
    JOURNEY_TRY(j, j.toasts().contains(QStringLiteral("Checked out eng-12-login")), 20000);
    JOURNEY_TRY(j, repo.git({QStringLiteral("branch"), QStringLiteral("--show-current")}).trimmed() ==
                       QByteArrayLiteral("eng-12-login"),
                15000);

    j.step(QStringLiteral("leaving and returning fetches afresh"));
    const qsizetype asked = linear.requests().size();
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Quick Note")));
    showTicketsHub(j);
    JOURNEY_TRY(j, linear.requests().size() > asked, 20000);
    JOURNEY_TRY(j, (table = j.find<QAbstractItemView>(QStringLiteral("Tickets"))) &&
                       firstRowCell(table, 1) == QStringLiteral("ENG-12"),
                20000);

    JOURNEY_CHECK_STALLS(j);
    forgetTrackerKeys();
}

CORVANE_TEST_MAIN(WorkHubJourney)
#include "WorkHubJourney.moc"
