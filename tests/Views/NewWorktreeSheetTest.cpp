#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Services/GitService.h"
#include "Views/NewWorktreeSheet.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

class NewWorktreeSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedFolderIsMadeAbsolute_data();
    void typedFolderIsMadeAbsolute();
};

void NewWorktreeSheetTest::typedFolderIsMadeAbsolute_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected"); // "<root>" and "<home>" stand for those folders
    QTest::newRow("relative beside the root") << "../beside" << "<root>/../beside";
    QTest::newRow("relative inside the root") << " wt/inner " << "<root>/wt/inner";
    QTest::newRow("home") << "~/in home" << "<home>/in home";
    QTest::newRow("absolute") << "<root>/../abs" << "<root>/../abs";
}

// git runs in the main root: the folder it makes and the one the pane follows must be the same.
void NewWorktreeSheetTest::typedFolderIsMadeAbsolute()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("f.txt"), "base\n"}}, QStringLiteral("base"));
    const auto expand = [&](QString text) {
        return text.replace(QLatin1String("<root>"), repo.path()).replace(QLatin1String("<home>"), QDir::homePath());
    };
    const QString folder = QDir::cleanPath(expand(expected));
    QCOMPARE(NewWorktreeSheet::absoluteFolder(repo.path(), expand(typed)), folder);

    NewWorktreeSheet sheet(repo.path(), nullptr);
    sheet.findChild<QLineEdit *>("newWorktreeBranchField")->setText(QStringLiteral("feature"));
    auto *field = sheet.findChild<QLineEdit *>("newWorktreeFolderField");
    field->clear();
    QTest::keyClicks(field, expand(typed));
    QSignalSpy created(&sheet, &NewWorktreeSheet::created);
    sheet.findChild<QPushButton *>("newWorktreeCreateButton")->click();
    QVERIFY(created.wait());
    QCOMPARE(created.at(0).at(0).toString(), folder);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/f.txt")));
    const QList<GitWorktree> worktrees = GitService::worktreeList(repo.path());
    QCOMPARE(worktrees.size(), 2);
    QCOMPARE(worktrees.at(1).path, QFileInfo(folder).canonicalFilePath());
    QVERIFY(GitService::worktreeRemove(folder, true, repo.path()).has_value());
}

CORVANE_TEST_MAIN(NewWorktreeSheetTest)
#include "NewWorktreeSheetTest.moc"
