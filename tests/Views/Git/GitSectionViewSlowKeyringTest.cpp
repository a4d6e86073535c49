#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Git/GitLoginRequiredView.h"
#include "Views/Git/GitSectionView.h"
#include "support/SecretServiceBus.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::SecretServiceBus;

namespace {
// The class of every screen the router puts up, in order.
class ScreenRecorder : public QObject
{
public:
    explicit ScreenRecorder(QWidget *router) { router->installEventFilter(this); }
    QStringList screens;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType())
                screens << QString::fromLatin1(child->metaObject()->className());
        }
        return false;
    }
};
} // namespace

// The process's session bus is one whose Secret Service takes as long as the test wants.
class GitSectionViewSlowKeyringTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void routerWaitsOffTheGuiThread();
    void signedInUserNeverSeesTheSignIn();

private:
    SecretServiceBus m_bus;
};

void GitSectionViewSlowKeyringTest::initTestCase()
{
    QVERIFY(m_bus.isValid());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
}

void GitSectionViewSlowKeyringTest::routerWaitsOffTheGuiThread()
{
    m_bus.setStart(SecretServiceBus::Start::hold);
    AppState state;
    GitSectionView view(state, GitSection::changes);
    view.show();
    QVERIFY(!view.isAuthenticationKnown());
    QCOMPARE(view.currentView()->objectName(), QStringLiteral("gitAuthChecking"));
    QVERIFY(qobject_cast<AnimationLoaderView *>(view.currentView()));

    // The keychain is being asked, and the event loop goes on meanwhile.
    QTimer tick;
    QSignalSpy ticks(&tick, &QTimer::timeout);
    tick.start(1);
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.starts() == 1 && ticks.size() >= 3, 30000);
    QCOMPARE(view.currentView()->objectName(), QStringLiteral("gitAuthChecking"));

    // The service never came: no token, so the sign-in screen.
    m_bus.release();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<GitLoginRequiredView *>(view.currentView()), 30000);
    QVERIFY(view.isAuthenticationKnown() && !view.isAuthenticated());

    // The next screen opened does not wait for the service again.
    GitSectionView history(state, GitSection::history);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<GitLoginRequiredView *>(history.currentView()), 30000);
    QCOMPARE(m_bus.starts(), 1);
}

void GitSectionViewSlowKeyringTest::signedInUserNeverSeesTheSignIn()
{
    m_bus.setStart(SecretServiceBus::Start::keyring);
    // Stored as by an earlier run; the application's store has not read it yet.
    KeychainService earlierRun;
    QVERIFY(earlierRun.saveGitHubToken(QStringLiteral("gho_slow")));
    KeychainService::shared().setUnreachableMemoryMs(60000); // forgets the failure above

    AppState state;
    GitSectionView view(state, GitSection::changes);
    ScreenRecorder recorder(&view);
    view.show();
    QCOMPARE(view.currentView()->objectName(), QStringLiteral("gitAuthChecking"));
    QTRY_COMPARE_WITH_TIMEOUT(view.currentView()->objectName(), QStringLiteral("gitNoRepo"), 30000);
    QVERIFY(view.isAuthenticated());
    QVERIFY2(!recorder.screens.contains(QStringLiteral("corvane::GitLoginRequiredView")),
             qPrintable(recorder.screens.join(u' ')));
    QVERIFY(earlierRun.deleteGitHubToken());
}

CORVANE_TEST_MAIN(GitSectionViewSlowKeyringTest)
#include "GitSectionViewSlowKeyringTest.moc"
