/*
 * Checks the dialog that creates a pull request, end to end. A temporary git repository has a
 * feature branch and an origin remote that points at a local fake HTTP server, which answers the
 * collaborator, label, create, reviewer and label-patch calls. The sheet also reads a keychain
 * token and finds a stub "claude" script through a PATH printed by a fake login shell. openSheet
 * connects the repository to a fresh AppState and waits for the sheet to finish loading. Each test
 * then drives the form widgets and checks either the requests the server received or the error the
 * sheet shows.
 */
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Platform/AppNotifications.h"
#include "Services/ClaudeCodeService.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "Views/PullRequests/CreatePRSheet.h"
#include "support/FakeHttpServer.h"
#include "support/StubTool.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

// The create sheet on a real repository whose origin names a local stand-in server; the title
// and description come from a stub agent tool.
class CreatePRSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void loadsTheBranchesAndLists();
    void generatesTitleAndDescription();
    void createsAndTellsTheApp();
    void aRefusedCreationKeepsTheForm();

private:
    // The optional list collects each text the sheet passes to its creation callback; nullptr
    // ignores them.
    std::unique_ptr<CreatePRSheet> openSheet(AppState &state, QStringList *created = nullptr);

    // Holds the fake login-shell script; it lives as long as the test case, because SHELL keeps
    // pointing at it.
    QTemporaryDir m_dir;
    FakeHttpServer *m_server = nullptr;
    std::unique_ptr<TempGitRepo> m_repo;
    std::unique_ptr<ToolFolders> m_tools;
};

void CreatePRSheetTest::initTestCase()
{
    // The server is created once and never deleted, so its address, and the routes registered in
    // initTestCase, hold for every test.
    m_server = new FakeHttpServer;
    GitHubService::setApiBaseUrl(m_server->baseUrl());
    GitHubService::setWebBaseUrl(m_server->baseUrl());
    // The agent tool is found through the login shell's PATH: the stub's folder only.
    const QString bin = QDir::homePath() + QStringLiteral("/.local/bin");
    // The fake shell prints a PATH wrapped in the __CVPATH__ and __CVEND__ markers, with
    // ~/.local/bin ahead of /usr/bin and /bin, so the stub below is the "claude" that gets found.
    qputenv("SHELL", QFile::encodeName(writeScript(m_dir.filePath(QStringLiteral("shell")),
                                                   "#!/bin/sh\nprintf '__CVPATH__" + bin.toUtf8() +
                                                       ":/usr/bin:/bin__CVEND__'\n")));
    m_tools = std::make_unique<ToolFolders>(QStringList{});
    writeScript(bin + QStringLiteral("/claude"),
                "#!/bin/sh\ncat > /dev/null\nprintf 'TITLE: Add the login page\\nDESCRIPTION:\\n- adds the form\\n'\n");
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/collaborators"),
                 FakeHttpServer::reply(200, R"([{"login":"zoe"},{"id":1},{"login":"adam"}])"));
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/labels"), FakeHttpServer::reply(200, R"([{"name":"bug"}])"));
}

void CreatePRSheetTest::init()
{
    // The tool path found through the login shell is cached, so it is cleared before every test.
    ClaudeCodeService::invalidatePathCaches();
    m_server->clearRequests();
    m_repo = std::make_unique<TempGitRepo>();
    m_repo->commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("initial"));
    // origin/main and origin/HEADER-fix both point at the first commit; only "main" is expected
    // among the base branches.
    m_repo->git({QStringLiteral("update-ref"), QStringLiteral("refs/remotes/origin/main"), QStringLiteral("HEAD")});
    m_repo->git({QStringLiteral("update-ref"), QStringLiteral("refs/remotes/origin/HEADER-fix"), QStringLiteral("HEAD")});
    // The branch name gives the default title: "feature/add-login_page" becomes "Add Login Page",
    // without the prefix, split on "-" and "_", each word capitalised.
    m_repo->git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature/add-login_page")});
    m_repo->commitFiles({{QStringLiteral("login.txt"), "form\n"}}, QStringLiteral("login"));
    m_repo->git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                 m_server->baseUrl().toString() + QStringLiteral("/acme/widgets.git")});
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_create")).has_value());
}

void CreatePRSheetTest::cleanup()
{
    (void)KeychainService::shared().deleteGitHubToken();
}

std::unique_ptr<CreatePRSheet> CreatePRSheetTest::openSheet(AppState &state, QStringList *created)
{
    state.connectRepo(m_repo->path());
    auto sheet = std::make_unique<CreatePRSheet>(state, [created](const QString &text) {
        if (created)
            created->append(text);
    });
    sheet->show();
    (void)QTest::qWaitFor([&] { return sheet->isLoaded(); }, 30000);
    return sheet;
}

void CreatePRSheetTest::loadsTheBranchesAndLists()
{
    AppState state;
    auto sheet = openSheet(state);
    QVERIFY(sheet->isLoaded());
    QCOMPARE(sheet->currentBranch(), QStringLiteral("feature/add-login_page"));
    QCOMPARE(sheet->titleField()->text(), QStringLiteral("Add Login Page"));
    QCOMPARE(sheet->availableBranches(), QStringList{QStringLiteral("main")});
    QCOMPARE(sheet->baseBranch(), QStringLiteral("main"));
    QCOMPARE(sheet->availableCollaborators(), (QStringList{"adam", "zoe"}));
    QCOMPARE(sheet->availableLabels(), QStringList{QStringLiteral("bug")});

    // Picking zoe, then adam: the label lists both, sorted; picking zoe again leaves adam.
    QMenu *menu = sheet->reviewersMenu()->menu();
    const auto pick = [&](const QString &login) {
        // The menu entries are filled in when the menu is about to show, so that signal is emitted
        // before the actions are searched.
        Q_EMIT menu->aboutToShow();
        for (QAction *action : menu->actions())
            if (action->text() == login)
                action->trigger();
    };
    pick(QStringLiteral("zoe"));
    pick(QStringLiteral("adam"));
    // Selected reviewers are shown sorted, whatever order they were picked in; picking a selected
    // login again clears it.
    QCOMPARE(sheet->reviewersMenu()->text(), QStringLiteral("adam, zoe"));
    pick(QStringLiteral("zoe"));
    QCOMPARE(sheet->reviewersMenu()->text(), QStringLiteral("adam"));
    Q_EMIT sheet->labelsMenu()->menu()->aboutToShow();
    QCOMPARE(sheet->labelsMenu()->menu()->actions().size(), 1);

    // The Create button wants a visible title.
    sheet->titleField()->setText(QStringLiteral("  \t "));
    // A title of only spaces and tabs counts as empty, while " x " has visible text and enables
    // Create.
    QVERIFY(!sheet->createButton()->isEnabled());
    sheet->titleField()->setText(QStringLiteral(" x "));
    QVERIFY(sheet->createButton()->isEnabled());
}

void CreatePRSheetTest::generatesTitleAndDescription()
{
    AppState state;
    auto sheet = openSheet(state);
    sheet->generateButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->isGenerating(), 60000);
    QCOMPARE(sheet->error(), std::nullopt);
    QCOMPARE(sheet->titleField()->text(), QStringLiteral("Add the login page"));
    QCOMPARE(sheet->descriptionField()->toPlainText(), QStringLiteral("- adds the form"));

    // No changes against the base: the tool is not asked.
    m_repo->git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    AppState other;
    auto onMain = openSheet(other);
    onMain->generateButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!onMain->isGenerating(), 60000);
    QCOMPARE(onMain->error(), std::optional(QStringLiteral("No changes between main and main to summarise.")));
}

void CreatePRSheetTest::createsAndTellsTheApp()
{
    QJsonObject sent;
    m_server->on("POST", QStringLiteral("/repos/acme/widgets/pulls"), [&](const FakeHttpServer::Request &request) {
        sent = QJsonDocument::fromJson(request.body).object();
        // Creation answers with number 5, which the reviewer and label calls that follow use in
        // their paths.
        return FakeHttpServer::reply(201, R"({"number":5})");
    });
    m_server->on("POST", QStringLiteral("/repos/acme/widgets/pulls/5/requested_reviewers"),
                 FakeHttpServer::reply(422, R"({"message":"Reviews may only be requested from collaborators."})"));
    m_server->on("PATCH", QStringLiteral("/repos/acme/widgets/issues/5"), FakeHttpServer::reply(200, "{}"));
    AppState state;
    QStringList created;
    auto sheet = openSheet(state, &created);
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    QSignalSpy closed(sheet.get(), &QDialog::accepted);
    sheet->titleField()->setText(QStringLiteral("  Fix login  "));
    sheet->descriptionField()->setPlainText(QStringLiteral("\nbody\n"));
    sheet->draftToggle()->click();
    Q_EMIT sheet->reviewersMenu()->menu()->aboutToShow();
    // The first reviewer entry is "adam", since the list is sorted.
    sheet->reviewersMenu()->menu()->actions().first()->trigger();
    Q_EMIT sheet->labelsMenu()->menu()->aboutToShow();
    sheet->labelsMenu()->menu()->actions().first()->trigger();
    sheet->createButton()->click();
    QVERIFY(sheet->isCreating());
    QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, 30000);
    // The title is sent trimmed while the body keeps its surrounding newlines; the draft toggle
    // gives "draft": true.
    QCOMPARE(sent, (QJsonObject{{"title", "Fix login"}, {"body", "\nbody\n"}, {"head", "feature/add-login_page"},
                                {"base", "main"}, {"draft", true}}));
    QCOMPARE(created, QStringList{QStringLiteral("Fix login (\u26A0\uFE0F Failed to add reviewers)")});
    QVERIFY(std::any_of(posted.cbegin(), posted.cend(), [](const QList<QVariant> &args) {
        return args.first().toString() == AppNotifications::pullRequestsChanged;
    }));
    // Labels are set by a PATCH on issue 5, and it is the last request the server got.
    const auto patch = m_server->requests().last();
    QCOMPARE(patch.method, QByteArray("PATCH"));
    QCOMPARE(QJsonDocument::fromJson(patch.body).object(), (QJsonObject{{"labels", QJsonArray{"bug"}}}));
}

void CreatePRSheetTest::aRefusedCreationKeepsTheForm()
{
    m_server->on("POST", QStringLiteral("/repos/acme/widgets/pulls"),
                 FakeHttpServer::reply(422, R"({"message":"A pull request already exists for acme:feature."})"));
    AppState state;
    QStringList created;
    auto sheet = openSheet(state, &created);
    sheet->createButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->isCreating(), 30000);
    // For a 422 refusal the server's "message" is shown as the error, the sheet stays open with
    // the title untouched, and the callback is not called.
    QCOMPARE(sheet->error(), std::optional(QStringLiteral("A pull request already exists for acme:feature.")));
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->titleField()->text(), QStringLiteral("Add Login Page"));
    QVERIFY(created.isEmpty());
    m_server->on("POST", QStringLiteral("/repos/acme/widgets/pulls"), FakeHttpServer::reply(500, "oops"));
    sheet->createButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->isCreating(), 30000);
    // A reply that is not JSON falls back to a generic text carrying the HTTP status.
    QCOMPARE(sheet->error(), std::optional(QStringLiteral("Failed to create PR (status 500)")));
}

CORVANE_TEST_MAIN(CreatePRSheetTest)
#include "CreatePRSheetTest.moc"
