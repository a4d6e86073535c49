/*
 * Tests AppState::createNewProject directly and then through the NewProjectSheet dialog.
 * createNewProject returns either the new folder's path or an error text, which the tests check
 * with has_value and error. Direct calls check these cases: a folder with a .git directory, reuse
 * of an existing folder, missing parents, names that must be refused before anything is made, and
 * git failures. The sheet tests cover several cases: the path preview, name trimming, disabling
 * the create button while creation runs, showing errors and clearing them on the next attempt, the
 * default location, an injected folder picker, and cancel.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ViewModels/AppState.h"
#include "Views/NewProjectSheet.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class NewProjectSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void createsAFolderWithARepository();
    void badNamesAreRefusedBeforeAnythingIsMade_data();
    void badNamesAreRefusedBeforeAnythingIsMade();
    void failedGitInitIsReported();
    void sheetCreatesAndReports();
    void blankNameCannotCreate();
    void locationPickerAndCancel();
};

void NewProjectSheetTest::createsAFolderWithARepository()
{
    QTemporaryDir parent;
    const auto folder = AppState::createNewProject(QStringLiteral("alpha"), parent.path());
    QVERIFY2(folder.has_value(), qPrintable(folder.error()));
    QCOMPARE(*folder, parent.filePath(QStringLiteral("alpha")));
    QVERIFY(QFileInfo(*folder + QStringLiteral("/.git")).isDir());
    // An existing folder is fine: git runs inside it again.
    QVERIFY(AppState::createNewProject(QStringLiteral("alpha"), parent.path()).has_value());
    // Missing parents are made.
    const auto nested = AppState::createNewProject(QStringLiteral("beta"), parent.filePath(QStringLiteral("x/y")));
    // The nested case makes both missing folders x and y before running git.
    QVERIFY(nested.has_value());
    QVERIFY(QFileInfo(*nested + QStringLiteral("/.git")).isDir());
}

void NewProjectSheetTest::badNamesAreRefusedBeforeAnythingIsMade_data()
{
    QTest::addColumn<QString>("name");
    // Each row is a name that is not one plain folder name: the current folder, its parent, a
    // separator, an escape upwards and an embedded NUL.
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("escape") << "../outside";
    QTest::newRow("nul") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
}

void NewProjectSheetTest::badNamesAreRefusedBeforeAnythingIsMade()
{
    QFETCH(QString, name);
    QTemporaryDir root;
    const QString parent = root.filePath(QStringLiteral("location"));
    QVERIFY(QDir().mkpath(parent));
    const auto result = AppState::createNewProject(name, parent);
    QVERIFY(!result.has_value());
    QVERIFY(!result.error().isEmpty());
    // Hidden entries are counted too, so a stray .git or dot folder would fail this check.
    QVERIFY(QDir(parent).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    QVERIFY(!QFileInfo(parent + QStringLiteral("/.git")).exists());
    // Checks one level up catch ".." and "../outside" reaching outside the chosen location.
    QVERIFY(!QFileInfo(root.filePath(QStringLiteral(".git"))).exists());
    QVERIFY(!QFileInfo(root.filePath(QStringLiteral("outside"))).exists());
}

void NewProjectSheetTest::failedGitInitIsReported()
{
    QTemporaryDir parent;
    // A file where git keeps its repository: git init fails, and says why.
    QVERIFY(QDir().mkpath(parent.filePath(QStringLiteral("proj"))));
    // A regular file named .git inside the project folder is enough to make git init fail.
    QFile blocker(parent.filePath(QStringLiteral("proj/.git")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a repository");
    blocker.close();
    const auto result = AppState::createNewProject(QStringLiteral("proj"), parent.path());
    QVERIFY(!result.has_value());
    QVERIFY(!result.error().isEmpty());
    // A file in the way of the folder itself.
    QFile file(parent.filePath(QStringLiteral("plain")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A plain file with the project's name leaves no room for the folder.
    QVERIFY(!AppState::createNewProject(QStringLiteral("plain"), parent.path()).has_value());
}

void NewProjectSheetTest::sheetCreatesAndReports()
{
    QTemporaryDir parent;
    NewProjectSheet sheet(AppTheme::nord());
    sheet.setParentDirectory(parent.path());
    QSignalSpy created(&sheet, &NewProjectSheet::created);
    sheet.nameField()->setText(QStringLiteral("  spaced  "));
    QVERIFY(sheet.previewRow()->isVisibleTo(&sheet));
    // The preview shows the name untrimmed, while the created path below uses the trimmed name.
    QCOMPARE(sheet.previewText(), parent.filePath(QStringLiteral("  spaced  "))); // as typed
    QVERIFY(sheet.createButton()->isEnabled());
    sheet.createButton()->click();
    // Creation runs asynchronously: right after the click the sheet reports it is busy, and the
    // result comes through the event loop.
    QVERIFY(sheet.isCreating());
    QVERIFY(!sheet.createButton()->isEnabled()); // no second submission
    QTRY_COMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).toString(), parent.filePath(QStringLiteral("spaced"))); // trimmed
    QVERIFY(!sheet.isCreating());

    // A failure stays in the sheet, in red, and the next attempt clears it.
    sheet.nameField()->setText(QStringLiteral(".."));
    sheet.createButton()->click();
    QTRY_VERIFY(!sheet.errorMessage().isEmpty());
    QVERIFY(sheet.errorLabel()->isVisibleTo(&sheet));
    QCOMPARE(created.count(), 1);
    sheet.nameField()->setText(QStringLiteral("gamma"));
    // Return submits like the button, and the old error is cleared before the new attempt
    // finishes.
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    QVERIFY(sheet.errorMessage().isEmpty());
    QTRY_COMPARE(created.count(), 2);
}

void NewProjectSheetTest::blankNameCannotCreate()
{
    NewProjectSheet sheet(AppTheme::nord());
    QSignalSpy created(&sheet, &NewProjectSheet::created);
    QVERIFY(!sheet.createButton()->isEnabled());
    QVERIFY(!sheet.previewRow()->isVisibleTo(&sheet));
    sheet.nameField()->setText(QStringLiteral("   "));
    // A name of only spaces cannot be created, though the preview row still shows because the raw
    // text is not empty.
    QVERIFY(!sheet.canCreate());
    QVERIFY(sheet.previewRow()->isVisibleTo(&sheet)); // the name as typed is not empty
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    QVERIFY(!sheet.isCreating());
    QCOMPARE(created.count(), 0);
    // With no location set, the parent is the Documents folder in the home directory.
    QCOMPARE(sheet.parentDirectory(), QDir::home().filePath(QStringLiteral("Documents")));
}

void NewProjectSheetTest::locationPickerAndCancel()
{
    NewProjectSheet sheet(AppTheme::nord());
    QString answer;
    // The injected picker returns whatever answer holds; an empty answer leaves the location
    // unchanged.
    sheet.setFolderPicker([&answer](QWidget *) { return answer; });
    sheet.chooseButton()->click();
    QCOMPARE(sheet.parentDirectory(), QDir::home().filePath(QStringLiteral("Documents")));
    answer = QStringLiteral("/elsewhere");
    sheet.chooseButton()->click();
    QCOMPARE(sheet.parentDirectory(), answer);
    sheet.nameField()->setText(QStringLiteral("n"));
    // The preview joins the chosen location and the name with a slash.
    QCOMPARE(sheet.previewText(), QStringLiteral("/elsewhere/n"));
    QSignalSpy rejected(&sheet, &QDialog::rejected);
    sheet.cancelButton()->click();
    QCOMPARE(rejected.count(), 1);
    const QStringList unnamed = test::unnamedControls(&sheet);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

CORVANE_TEST_MAIN(NewProjectSheetTest)
#include "NewProjectSheetTest.moc"
