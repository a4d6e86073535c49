/*
 * Drives CreateTagSheet against real temporary repositories: it types or sets a tag name and
 * presses Save, Save and Push, or Return. It then checks the sheet's working state, the
 * saveFinished result, the toast, and the tags git reports locally and on the remote. A successful
 * save closes the sheet, while a failed one keeps it open with the name for another try.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ViewModels/GitViewModel.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Git/CreateTagSheet.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"
#include "../../ViewModels/GitViewModelTestSupport.h"

using namespace corvane;
using Style = ToastManager::Toast::Style;

class CreateTagSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Toasts are cleared before every test so toast checks see only that test's messages.
    void init() { test::clearToasts(); }
    void blankNamesSaveNothing();
    void savesOnTheGivenRefAndPushes_data();
    void savesOnTheGivenRefAndPushes();
    void aFailedSaveKeepsTheSheetOpen();
    void returnStartsNoSecondSave();

private:
    // Waits for the git service's background jobs so later git queries see their effect.
    void settle() { QVERIFY(test::drainPool(GitService::threadPool())); }
};

void CreateTagSheetTest::blankNamesSaveNothing()
{
    test::TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    auto vm = GitViewModel::create(repo.path());
    CreateTagSheet sheet(vm, QStringLiteral("main"), AppTheme::defaultLight());
    sheet.show();
    // A name of only spaces counts as blank: both buttons stay off and Return starts no save.
    QTest::keyClicks(sheet.nameField(), QStringLiteral("  "));
    QVERIFY(!sheet.saveButton()->isEnabled());
    QVERIFY(!sheet.saveAndPushButton()->isEnabled());
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    QVERIFY(!sheet.isWorking());
    settle();
    QVERIFY(repo.git({QStringLiteral("tag")}).isEmpty());
}

void CreateTagSheetTest::savesOnTheGivenRefAndPushes_data()
{
    QTest::addColumn<bool>("push");
    QTest::addColumn<bool>("fromCommit");
    QTest::newRow("branch, save") << false << false;
    QTest::newRow("commit, save and push") << true << true;
}

void CreateTagSheetTest::savesOnTheGivenRefAndPushes()
{
    QFETCH(bool, push);
    QFETCH(bool, fromCommit);
    test::RepoWithRemote repos;
    const QString first = repos.work.head();
    // "feature" is branched at the first commit and a second commit follows, so HEAD moves on and
    // the tag must land on the first commit whichever ref names it; the commit row names it by a
    // 7-character abbreviated hash.
    repos.work.git({QStringLiteral("branch"), QStringLiteral("feature")});
    repos.work.commitFiles({{QStringLiteral("b"), "2"}}, QStringLiteral("two"));
    const QString ref = fromCommit ? first.left(7) : QStringLiteral("feature");
    auto vm = GitViewModel::create(repos.work.path());
    settle();
    CreateTagSheet sheet(vm, ref, AppTheme::defaultLight());
    sheet.show();
    QSignalSpy finished(&sheet, &CreateTagSheet::saveFinished);
    QSignalSpy tagsChanged(vm.get(), &GitViewModel::richTagsChanged);
    // Surrounding spaces are expected to be trimmed, giving both the tag and the toast "v1".
    sheet.nameField()->setText(QStringLiteral("  v1  "));
    QTest::mouseClick(push ? sheet.saveAndPushButton() : sheet.saveButton(), Qt::LeftButton);
    // Until saveFinished arrives, the sheet reports working, disables Save and shows its loader.
    QVERIFY(sheet.isWorking());
    QVERIFY(!sheet.saveButton()->isEnabled());
    QVERIFY(sheet.loader()->isVisibleTo(&sheet));
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), true);
    CORVANE_EXPECT_TOAST(push ? QStringLiteral("Tag v1 created and pushed") : QStringLiteral("Tag v1 created"),
                         Style::success, std::nullopt);
    QVERIFY(!sheet.isVisible());
    QCOMPARE(repos.work.git({QStringLiteral("rev-parse"), QStringLiteral("v1^{commit}")}).trimmed(), first.toUtf8());
    // Lightweight: the tag names the commit itself.
    QCOMPARE(repos.work.git({QStringLiteral("cat-file"), QStringLiteral("-t"), QStringLiteral("v1")}).trimmed(),
             QByteArray("commit"));
    QCOMPARE(repos.remote.git({QStringLiteral("tag"), QStringLiteral("-l"), QStringLiteral("v1")}).trimmed(),
             push ? QByteArray("v1") : QByteArray());
    // The signal may have fired before the wait began, so a spy that is already non-empty also
    // passes.
    QVERIFY(tagsChanged.wait(30000) || !tagsChanged.isEmpty());
    QCOMPARE(vm->richTags().first().name, QStringLiteral("v1"));
}

void CreateTagSheetTest::aFailedSaveKeepsTheSheetOpen()
{
    test::RepoWithRemote repos;
    // A tag named "taken" already exists, so the save and push must fail before anything reaches
    // the remote.
    repos.work.git({QStringLiteral("tag"), QStringLiteral("taken")});
    auto vm = GitViewModel::create(repos.work.path());
    settle();
    CreateTagSheet sheet(vm, QStringLiteral("main"), AppTheme::defaultLight());
    sheet.show();
    QSignalSpy finished(&sheet, &CreateTagSheet::saveFinished);
    sheet.nameField()->setText(QStringLiteral("taken"));
    QTest::mouseClick(sheet.saveAndPushButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    QCOMPARE(finished.first().first().toBool(), false);
    QTRY_VERIFY(test::findToast(QStringLiteral("Create & push tag failed")).has_value());
    // The failure toast's subtitle carries git's message about the existing tag.
    QVERIFY(test::findToast(QStringLiteral("Create & push tag failed"))->subtitle->contains(QStringLiteral("exists")));
    QVERIFY(sheet.isVisible());
    QCOMPARE(sheet.nameField()->text(), QStringLiteral("taken"));
    QVERIFY(!sheet.isWorking());
    QVERIFY(sheet.saveButton()->isEnabled());
    QVERIFY(repos.remote.git({QStringLiteral("tag")}).isEmpty());
}

void CreateTagSheetTest::returnStartsNoSecondSave()
{
    test::TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    auto vm = GitViewModel::create(repo.path());
    settle();
    CreateTagSheet sheet(vm, QStringLiteral("main"), AppTheme::defaultLight());
    sheet.show();
    QSignalSpy finished(&sheet, &CreateTagSheet::saveFinished);
    sheet.nameField()->setText(QStringLiteral("once"));
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    QVERIFY(sheet.isWorking());
    // A second Return while the first save runs would fail on the existing tag.
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    QVERIFY(finished.wait(30000));
    settle();
    // Only the first save finished and created the tag; the second Return was ignored rather than
    // running and failing.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!test::findToast(QStringLiteral("Create tag failed")));
    QCOMPARE(repo.git({QStringLiteral("tag")}).trimmed(), QByteArray("once"));
}

CORVANE_TEST_MAIN(CreateTagSheetTest)
#include "CreateTagSheetTest.moc"
