/*
 * Tests the sheet that publishes a local repository to GitHub, using a fake HTTP server that
 * stands in for the API. initTestCase points GitHubService at the server once for the whole run.
 * init clears toasts and recorded requests, registers an organisations reply and saves a token
 * before each test, and cleanup deletes that token again. The tests cover the form's defaults and
 * organisation menu, the creation request and push made by publishing, and how ChangesView offers
 * the sheet only while the repository has no remote.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Git/BranchHeader.h"
#include "Views/Git/ChangesView.h"
#include "Views/Git/PublishPrompt.h"
#include "Views/Git/PublishRepositorySheet.h"
#include "support/FakeHttpServer.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"
#include "../../ViewModels/GitViewModelTestSupport.h"

using namespace corvane;
using corvane::test::FakeHttpServer;
using Style = ToastManager::Toast::Style;

class PublishRepositorySheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void formDefaultsAndOrganizations();
    void publishUnderAnOrganization();
    void promptAndHeaderOpenTheSheet();

private:
    // Fails the current test if GitService's pool cannot be drained, so the checks that follow see
    // finished background git work.
    void settle() { QVERIFY(test::drainPool(GitService::threadPool())); }

    // One server is shared by all tests; init clears its recorded requests, so each test sees only
    // its own calls.
    FakeHttpServer *m_server = nullptr;
};

void PublishRepositorySheetTest::initTestCase()
{
    m_server = new FakeHttpServer;
    // Every GitHubService request from here on goes to the fake server's base URL.
    GitHubService::setApiBaseUrl(m_server->baseUrl());
}

void PublishRepositorySheetTest::init()
{
    test::clearToasts();
    m_server->clearRequests();
    // The logins come back in the order globex, Acme, initech, which differs from the menu order
    // expected later, so the test shows that the sheet sorts them.
    m_server->on("GET", QStringLiteral("/user/orgs"),
                 FakeHttpServer::reply(200, R"([{"login":"globex"},{"login":"Acme"},{"login":"initech"}])"));
    // Requests must then carry "Bearer token-xyz", as checked after the organisations load and
    // again on the create call.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("token-xyz")).has_value());
}

void PublishRepositorySheetTest::cleanup()
{
    (void)KeychainService::shared().deleteGitHubToken();
}

void PublishRepositorySheetTest::formDefaultsAndOrganizations()
{
    QTemporaryDir parent;
    // The folder name contains a space, which the sheet keeps unchanged as the default repository
    // name.
    const QString folder = parent.path() + QStringLiteral("/my project");
    QVERIFY(QDir().mkpath(folder));
    test::TempGitRepo::runGit(folder, {QStringLiteral("init"), QStringLiteral("-q")});
    auto vm = GitViewModel::create(folder);
    PublishRepositorySheet sheet(vm, AppTheme::defaultLight());
    QSignalSpy loaded(&sheet, &PublishRepositorySheet::organizationsLoaded);
    sheet.show();
    QCOMPARE(sheet.nameField()->text(), QStringLiteral("my project"));
    // New repositories start private, and the note under the switch follows the switch each time
    // it is clicked.
    QVERIFY(sheet.privateSwitch()->isChecked());
    QCOMPARE(sheet.visibilityNote()->text(),
             QStringLiteral("Only you and collaborators you invite can see this repository."));
    sheet.privateSwitch()->click();
    QCOMPARE(sheet.visibilityNote()->text(), QStringLiteral("Anyone on the internet can see this repository."));
    // The organisations load asynchronously; the signal is awaited for up to 30 s.
    QVERIFY(loaded.wait(30000));
    QStringList entries;
    for (int i = 0; i < sheet.organizationMenu()->count(); ++i)
        entries << sheet.organizationMenu()->itemText(i);
    QCOMPARE(entries, (QStringList{"None (personal account)", "Acme", "globex", "initech"}));
    // Because init cleared the request log, the first recorded request is the organisations GET.
    QCOMPARE(m_server->requests().first().headers.value("authorization"), QByteArray("Bearer token-xyz"));

    // A blank name: Publish is off and Return does nothing.
    sheet.nameField()->setText(QStringLiteral("   "));
    QVERIFY(!sheet.publishButton()->isEnabled());
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    QVERIFY(!sheet.isPublishing());
    QVERIFY(sheet.isVisible());
}

void PublishRepositorySheetTest::publishUnderAnOrganization()
{
    // A second repository serves as the push target; its path is returned as the clone URL, so
    // publishing never leaves the machine.
    test::TempGitRepo remote(true);
    test::TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    // The fake server answers the organisation create call with 201 and that local path as
    // clone_url.
    m_server->on("POST", QStringLiteral("/orgs/globex/repos"),
                 FakeHttpServer::reply(201, QJsonDocument(QJsonObject{{"clone_url", remote.path()}}).toJson()));
    auto vm = GitViewModel::create(repo.path());
    settle();
    PublishRepositorySheet sheet(vm, AppTheme::defaultLight());
    // Shortens the pause before the sheet closes after success, so the finished signal comes
    // quickly.
    sheet.setCloseDelay(50);
    QSignalSpy loaded(&sheet, &PublishRepositorySheet::organizationsLoaded);
    sheet.show();
    // The menu must be filled before findData can locate the item whose data is the login
    // "globex".
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    // Both fields are padded: the request must carry the trimmed name "widget kit" and leave out a
    // description that is blank once trimmed.
    sheet.nameField()->setText(QStringLiteral("  widget kit  "));
    sheet.descriptionField()->setText(QStringLiteral("   "));
    sheet.organizationMenu()->setCurrentIndex(sheet.organizationMenu()->findData(QStringLiteral("globex")));
    QSignalSpy closed(&sheet, &QDialog::finished);
    // Unlike the blank-name case, Return in the name field starts publishing here.
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    // Publishing is already under way and the button turns off as soon as the key is handled.
    QVERIFY(sheet.isPublishing());
    QVERIFY(!sheet.publishButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), 30000);
    CORVANE_EXPECT_TOAST(QStringLiteral("Published to GitHub"), Style::success, std::nullopt);
    // The log also holds the organisations GET, so the loop keeps the last POST.
    FakeHttpServer::Request create;
    for (const auto &request : m_server->requests()) {
        if (request.method == "POST")
            create = request;
    }
    QCOMPARE(create.path, QStringLiteral("/orgs/globex/repos"));
    QCOMPARE(create.headers.value("authorization"), QByteArray("Bearer token-xyz"));
    const QJsonObject body = QJsonDocument::fromJson(create.body).object();
    QCOMPARE(body.value("name").toString(), QStringLiteral("widget kit"));
    QVERIFY(!body.contains("description"));
    // The privacy switch was never touched, so the default private setting is sent.
    QCOMPARE(body.value("private").toBool(), true);
    QCOMPARE(repo.git({QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")}).trimmed(),
             remote.path().toUtf8());
    // The remote's main must equal the local HEAD, which proves the branch was pushed to the
    // returned clone URL.
    QCOMPARE(remote.git({QStringLiteral("rev-parse"), QStringLiteral("main")}).trimmed(), repo.head().toUtf8());
}

// Opens the sheet once from the publish prompt and once from the header button, closing it by
// Cancel and then by reject. Each time the view's sheet pointer returns to null, which is polled.
void PublishRepositorySheetTest::promptAndHeaderOpenTheSheet()
{
    test::TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    AppState state;
    // ChangesView is built from this state, so the current path must name the repository before
    // the view exists.
    state.setCurrentRepoPath(repo.path());
    auto vm = GitViewModel::create(repo.path());
    // The view model is refreshed and drained first, so the view starts from a status that has no
    // remote.
    vm->refresh();
    settle();
    ChangesView view(state, vm);
    view.resize(1100, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Work begun after the view appears is drained as well before the prompt's visibility is
    // checked.
    settle();
    QVERIFY(view.publishPrompt()->isVisible());
    QVERIFY(view.header()->publishButton()->isVisible());
    QTest::mouseClick(view.publishPrompt(), Qt::LeftButton);
    QTRY_VERIFY(view.publishSheet() && view.publishSheet()->isVisible());
    view.publishSheet()->cancelButton()->click();
    QTRY_VERIFY(!view.publishSheet());
    QTest::mouseClick(view.header()->publishButton(), Qt::LeftButton);
    QTRY_VERIFY(view.publishSheet() && view.publishSheet()->isVisible());
    view.publishSheet()->reject();
    QTRY_VERIFY(!view.publishSheet());

    // With a remote the prompt and the Publish button go; the remote controls come.
    test::TempGitRepo remote(true);
    // The remote is added with plain git, so the view learns of it only through the refresh that
    // follows.
    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), remote.path()});
    vm->refresh();
    settle();
    QVERIFY(!view.publishPrompt()->isVisible());
    QVERIFY(!view.header()->publishButton()->isVisible());
    QVERIFY(view.header()->fetchButton()->isVisible());
}

CORVANE_TEST_MAIN(PublishRepositorySheetTest)
#include "PublishRepositorySheetTest.moc"
