/*
 * Drives the sign-in sheet's device-code flow against a fake login service whose HTTP server each
 * test scripts, with a URL opener hooked in so no browser starts. A typical test builds a sheet,
 * presses login, waits for the code view, and then sets the token endpoint to return a token or an
 * error. It then checks what the sheet shows, emits and stores. The fixture is built once and
 * reset before each test, and cleanup destroys the sheet and deletes any stored token, so tests do
 * not see one another's results.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Models/AppTheme.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "Views/SidebarLoginSheet.h"
#include "support/FakeDeviceLogin.h"
#include "support/Settle.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;

// The device-flow sheet against a local server standing in for the hosted-Git web host.
class SidebarLoginSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void signsInAndCompletesOnce();
    void cancelReturnsToThePromptAndStoresNothing();
    void closingTheSheetEndsTheFlow();
    void failuresShowTheClientsMessage_data();
    void failuresShowTheClientsMessage();
    void onlyWebPagesAreOpened_data();
    void onlyWebPagesAreOpened();

private:
    SidebarLoginSheet *makeSheet();

    // Built once in initTestCase and reset in init before each test.
    std::unique_ptr<test::FakeDeviceLogin> m_login;
    // Points into the server owned by m_login; it is not owned here.
    FakeHttpServer *m_server = nullptr;
    // The sheet under test, destroyed in cleanup.
    std::unique_ptr<SidebarLoginSheet> m_sheet;
    // Every URL the sheet asked to open, in order.
    QList<QUrl> m_opened;
};

void SidebarLoginSheetTest::initTestCase()
{
    m_login = std::make_unique<test::FakeDeviceLogin>();
    m_server = &m_login->server();
}

void SidebarLoginSheetTest::init()
{
    m_login->reset();
    m_opened.clear();
}

void SidebarLoginSheetTest::cleanup()
{
    // The token delete below discards its result, because most tests never store a token.
    m_sheet.reset();
    (void)KeychainService::shared().deleteGitHubToken();
}

SidebarLoginSheet *SidebarLoginSheetTest::makeSheet()
{
    // The opener records URLs instead of launching a browser. The returned raw pointer stays valid
    // until cleanup resets m_sheet.
    m_sheet = std::make_unique<SidebarLoginSheet>(AppTheme::nord());
    m_sheet->setUrlOpener([this](const QUrl &url) { m_opened.append(url); });
    m_sheet->show();
    return m_sheet.get();
}

void SidebarLoginSheetTest::signsInAndCompletesOnce()
{
    SidebarLoginSheet *sheet = makeSheet();
    QSignalSpy completed(sheet, &SidebarLoginSheet::completed);
    QVERIFY(!sheet->isCodeViewShown());
    sheet->loginButton()->click();
    // The device code comes back asynchronously from the fake server, so QTRY waits for the code
    // view.
    QTRY_VERIFY(sheet->isCodeViewShown());
    QCOMPARE(sheet->userCodeLabel()->text(),
             QLatin1String(test::FakeDeviceLogin::kUserCode)); // exactly as received
    // The verification page is opened once, without a press, when the code appears; the Open
    // button opens it a second time.
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://github.com/login/device"))});
    sheet->openButton()->click();
    QCOMPARE(m_opened.size(), 2);
    // Overwriting the clipboard first proves that Copy wrote the code, rather than older text
    // remaining.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    sheet->copyButton()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QLatin1String(test::FakeDeviceLogin::kUserCode));

    // The token endpoint now answers with a token, which the running poll picks up.
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"),
                 FakeHttpServer::reply(200, R"({"access_token":"gho_abc"})"));
    QTRY_COMPARE(completed.count(), 1);
    QVERIFY(sheet->isCodeViewShown()); // until the presenter closes it
    // The keychain holds the token exactly as the server sent it.
    QCOMPARE(KeychainService::shared().getGitHubToken(), std::optional(QStringLiteral("gho_abc")));
    QTRY_VERIFY(!sheet->isPolling());
    // With polling stopped and queued events processed, the count is still one, so the sheet does
    // not complete twice.
    test::drainPostedEvents();
    QCOMPARE(completed.count(), 1);
}

void SidebarLoginSheetTest::cancelReturnsToThePromptAndStoresNothing()
{
    SidebarLoginSheet *sheet = makeSheet();
    sheet->loginButton()->click();
    QTRY_VERIFY(sheet->isCodeViewShown());
    // Cancel returns to the prompt at once, with no error text.
    sheet->cancelButton()->click();
    QVERIFY(!sheet->isCodeViewShown());
    QVERIFY(!sheet->loginError());
    QVERIFY(sheet->errorLabel()->isHidden());
    // A token the server would hand out now is never fetched.
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"), FakeHttpServer::reply(200, R"({"access_token":"t"})"));
    // The poll ends (a request already under way answers first) and stores nothing.
    QTRY_VERIFY(!sheet->isPolling());
    test::drainPostedEvents();
    // isAuthenticated staying false shows that no token reached storage.
    QVERIFY(!GitHubService::isAuthenticated());
}

void SidebarLoginSheetTest::closingTheSheetEndsTheFlow()
{
    SidebarLoginSheet *sheet = makeSheet();
    QSignalSpy completed(sheet, &SidebarLoginSheet::completed);
    sheet->loginButton()->click();
    QTRY_VERIFY(sheet->isCodeViewShown());
    // reject() closes the dialog; like Cancel, it must stop the flow.
    sheet->reject();
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"), FakeHttpServer::reply(200, R"({"access_token":"t"})"));
    QTRY_VERIFY(!sheet->isPolling());
    test::drainPostedEvents();
    // No completed signal, even though the server offered a token after the close.
    QCOMPARE(completed.count(), 0);
    QVERIFY(!GitHubService::isAuthenticated());
}

void SidebarLoginSheetTest::failuresShowTheClientsMessage_data()
{
    QTest::addColumn<QByteArray>("tokenAnswer");
    QTest::addColumn<QString>("message");
    // Each server error code has its own message, shown in full in the error label.
    QTest::newRow("expired") << QByteArray(R"({"error":"expired_token"})")
                             << "GitHub login failed: Code expired. Please try again.";
    QTest::newRow("denied") << QByteArray(R"({"error":"access_denied"})") << "GitHub login failed: Authorization denied.";
}

void SidebarLoginSheetTest::failuresShowTheClientsMessage()
{
    QFETCH(QByteArray, tokenAnswer);
    QFETCH(QString, message);
    // The token endpoint is scripted before the sheet exists, so the first poll already gets the
    // error.
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"), FakeHttpServer::reply(200, tokenAnswer));
    SidebarLoginSheet *sheet = makeSheet();
    sheet->loginButton()->click();
    QTRY_COMPARE(sheet->errorLabel()->text(), message);
    // isVisibleTo checks the label's visibility within the sheet.
    QVERIFY(sheet->errorLabel()->isVisibleTo(sheet));
    QVERIFY(!sheet->isCodeViewShown());
    // A new press clears the text and starts again.
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"),
                 FakeHttpServer::reply(200, R"({"error":"authorization_pending"})"));
    sheet->loginButton()->click();
    // The error label hides on the press itself, before any reply; with authorization_pending as
    // the answer, the second try reaches the code view.
    QVERIFY(!sheet->errorLabel()->isVisibleTo(sheet));
    QTRY_VERIFY(sheet->isCodeViewShown());
}

void SidebarLoginSheetTest::onlyWebPagesAreOpened_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://github.com/login/device" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("program") << "/usr/bin/xterm" << false;
    QTest::newRow("not a URL") << "http://" << false;
}

void SidebarLoginSheetTest::onlyWebPagesAreOpened()
{
    QFETCH(QString, uri);
    QFETCH(bool, opened);
    // The device-code reply carries the row's address as the page the sheet should open.
    m_server->on("POST", QStringLiteral("/login/device/code"),
                 FakeHttpServer::reply(200, test::FakeDeviceLogin::deviceCode(uri)));
    SidebarLoginSheet *sheet = makeSheet();
    sheet->loginButton()->click();
    if (!opened) {
        // An address that is not a web page ends the sign-in before any code is shown.
        QTRY_VERIFY(sheet->errorLabel()->isVisible());
        QVERIFY(!sheet->isCodeViewShown());
        QVERIFY(m_opened.isEmpty());
        return;
    }
    QTRY_VERIFY(sheet->isCodeViewShown());
    sheet->openButton()->click();
    // Two opens: the one made when the code appeared, plus the Open press.
    QCOMPARE(m_opened.size(), 2);
}

CORVANE_TEST_MAIN(SidebarLoginSheetTest)
#include "SidebarLoginSheetTest.moc"
