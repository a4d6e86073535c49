#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Connects the folder and waits until the new model is in place.
bool connectAndWait(AppState &state, const QString &folder)
{
    QSignalSpy changed(&state, &AppState::gitVMChanged);
    state.connectRepo(folder);
    return changed.wait(30000);
}

} // namespace

// The application state's hold on the repository model: connecting, replacing, disconnecting.
class AppStateRepositoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectingUsesTheTopLevelAndStartsTheTimer();
    void anotherRepositoryReplacesTheModel();
    void aFolderOutsideAnyRepositoryIsUsedAsItIs();
    void disconnectStopsAndClears();
    void launchRestoresTheLastRepository();
};

void AppStateRepositoryTest::connectingUsesTheTopLevelAndStartsTheTimer()
{
    TempGitRepo repo;
    repo.writeFile(QStringLiteral("sub/dir/file"), "x");
    AppState state;
    QVERIFY(connectAndWait(state, repo.path() + QStringLiteral("/sub/dir")));
    QVERIFY(state.gitVM());
    QCOMPARE(state.gitVM()->repoURL(), repo.path());
    QVERIFY(state.gitVM()->isAutoRefreshing());
}

void AppStateRepositoryTest::anotherRepositoryReplacesTheModel()
{
    TempGitRepo first;
    TempGitRepo second;
    AppState state;
    QSignalSpy changed(&state, &AppState::gitVMChanged);
    state.connectRepo(first.path());
    QVERIFY(changed.wait(30000));
    const std::shared_ptr<GitViewModel> old = state.gitVM();
    state.connectRepo(second.path());
    QVERIFY(changed.wait(30000));
    QCOMPARE(state.gitVM()->repoURL(), second.path());
    QVERIFY(!old->isAutoRefreshing());
    QVERIFY(state.gitVM()->isAutoRefreshing());

    // Of two quick connections, the later one wins.
    changed.clear();
    state.connectRepo(first.path());
    state.connectRepo(second.path());
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 30000);
    QVERIFY(test::drainPool(GitService::threadPool()));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(state.gitVM()->repoURL(), second.path());
}

void AppStateRepositoryTest::aFolderOutsideAnyRepositoryIsUsedAsItIs()
{
    QTemporaryDir plain;
    AppState state;
    QVERIFY(connectAndWait(state, plain.path()));
    QCOMPARE(state.gitVM()->repoURL(), plain.path());
}

void AppStateRepositoryTest::disconnectStopsAndClears()
{
    TempGitRepo repo;
    AppState state;
    QVERIFY(connectAndWait(state, repo.path()));
    const std::shared_ptr<GitViewModel> model = state.gitVM();
    state.disconnectRepo();
    QVERIFY(!state.gitVM());
    QVERIFY(!model->isAutoRefreshing());
    // A connection still finding its top level is dropped by a disconnection.
    state.connectRepo(repo.path());
    state.disconnectRepo();
    QVERIFY(test::drainPool(GitService::threadPool()));
    QVERIFY(!state.gitVM());
}

void AppStateRepositoryTest::launchRestoresTheLastRepository()
{
    TempGitRepo repo;
    UserDefaults::standard().setValue(AppState::lastRepoKey, repo.path());
    AppState state;
    QSignalSpy changed(&state, &AppState::gitVMChanged);
    state.loadSavedState();
    QVERIFY(changed.wait(30000));
    QCOMPARE(state.gitVM()->repoURL(), repo.path());

    UserDefaults::standard().setValue(AppState::lastRepoKey, QString(repo.path() + QStringLiteral("/gone")));
    AppState other;
    other.loadSavedState();
    QVERIFY(test::drainPool(GitService::threadPool()));
    QVERIFY(!other.gitVM());
}

CORVANE_TEST_MAIN(AppStateRepositoryTest)
#include "AppStateRepositoryTest.moc"
