/*
 * Tests NewWorktreeSheet, first through its static helpers fed table rows and then against real
 * repositories made by TempGitRepo. The helpers choose the proposed base, decide whether asking
 * the remote might improve it, and make a typed folder absolute. The sheet loads branches in the
 * background and signals branchesLoaded. It proposes a folder in a sibling container named after
 * the repository, runs git to make the worktree, and reports the folder through created. Refusals
 * appear in the sheet, or as an error toast if the sheet was cancelled. Each test that makes a
 * worktree removes it through GitService and deletes its container.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <QPointer>

#include "Services/GitService.h"
#include "ViewModels/ToastManager.h"
#include "Views/NewWorktreeSheet.h"
#include "support/AccessibleNames.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"
#include "../ViewModels/GitViewModelTestSupport.h"

using namespace corvane;
using corvane::test::TempGitRepo;

class NewWorktreeSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedFolderIsMadeAbsolute_data();
    void typedFolderIsMadeAbsolute();
    void defaultBase_data();
    void defaultBase();
    void createsBesideTheRepositoryFromTheBase();
    void gitRefusalIsShownAndTheSheetStays();
    void initialBaseIsKept();
    void cancelWhileCreatingStillReportsTheResult_data();
    void cancelWhileCreatingStillReportsTheResult();
};

namespace {

// Builds branches from a short notation so table rows stay compact.
QList<GitBranch> branchList(const QStringList &names)
{
    // "*name" is current, "origin/x" is remote-tracking.
    QList<GitBranch> branches;
    for (QString name : names) {
        GitBranch branch;
        branch.isCurrent = name.startsWith(QLatin1Char('*'));
        if (branch.isCurrent)
            name.remove(0, 1);
        branch.name = name;
        // A slash marks a remote-tracking branch except under "feature/", so "feature/a" is local
        // while "origin/dev" and "upstream/dev" are remote.
        branch.isRemote = name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1String("feature/"));
        branches << branch;
    }
    return branches;
}

} // namespace

void NewWorktreeSheetTest::defaultBase_data()
{
    QTest::addColumn<QStringList>("branches");
    QTest::addColumn<QString>("remoteHead"); // empty: none
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("lookup");
    // Rows in order of precedence: a listed remote HEAD; the current branch if the remote HEAD is
    // not listed; a sole remote-tracking branch; origin/main, then origin/master, ahead of the
    // current branch; the current branch; the first remote; the first branch; and "HEAD" when
    // nothing is listed. A lookup is expected only when there are several remote branches and no
    // listed remote HEAD.
    QTest::newRow("remote head listed") << QStringList{"*main", "origin/main", "origin/dev"} << "origin/main"
                                        << "origin/main" << false;
    QTest::newRow("remote head not listed") << QStringList{"*main", "origin/dev", "origin/x"} << "origin/gone" << "main"
                                            << true;
    QTest::newRow("the only remote-tracking branch") << QStringList{"*main", "upstream/dev"} << "" << "upstream/dev"
                                                     << false;
    QTest::newRow("origin/main before current") << QStringList{"*dev", "origin/main", "origin/dev"} << ""
                                                << "origin/main" << true;
    QTest::newRow("origin/master") << QStringList{"*dev", "origin/master", "origin/dev"} << "" << "origin/master"
                                   << true;
    QTest::newRow("current") << QStringList{"feature/a", "*dev", "origin/dev", "origin/feature"} << "" << "dev" << true;
    QTest::newRow("first remote without current") << QStringList{"a", "origin/b", "origin/c"} << "" << "origin/b"
                                                  << true;
    QTest::newRow("first branch") << QStringList{"a", "b"} << "" << "a" << false;
    QTest::newRow("nothing listed") << QStringList() << "" << "HEAD" << false;
}

// The proposed base, and whether asking the remote may improve on it.
void NewWorktreeSheetTest::defaultBase()
{
    QFETCH(QStringList, branches);
    QFETCH(QString, remoteHead);
    QFETCH(QString, base);
    QFETCH(bool, lookup);
    // An empty table cell becomes no remote HEAD at all, not an empty ref.
    const std::optional<QString> head = remoteHead.isEmpty() ? std::nullopt : std::optional(remoteHead);
    const QList<GitBranch> list = branchList(branches);
    // The two helpers take their arguments in opposite orders.
    QCOMPARE(NewWorktreeSheet::defaultBaseRef(list, head), base);
    QCOMPARE(NewWorktreeSheet::needsRemoteLookup(head, list), lookup);
}

void NewWorktreeSheetTest::createsBesideTheRepositoryFromTheBase()
{
    TempGitRepo repo;
    // develop is made at the first commit, so a worktree based on it lacks g.txt from the later
    // commit.
    repo.commitFiles({{QStringLiteral("f.txt"), "base\n"}}, QStringLiteral("base"));
    repo.git({QStringLiteral("branch"), QStringLiteral("develop")});
    repo.commitFiles({{QStringLiteral("g.txt"), "later\n"}}, QStringLiteral("later"));
    NewWorktreeSheet sheet(repo.path(), nullptr);
    // The spy is attached after construction; the test relies on the branch load finishing later,
    // from the event loop.
    QSignalSpy loaded(&sheet, &NewWorktreeSheet::branchesLoaded);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    // No remote: the current branch is proposed; the menu lists the local branches.
    QCOMPARE(sheet.baseRef(), QStringLiteral("main"));
    // Only the two local branches, main and develop, are listed, with develop first.
    QCOMPARE(sheet.baseMenu()->actions().size(), 2);
    QCOMPARE(test::unnamedControls(&sheet), QStringList());
    sheet.baseMenu()->actions().first()->trigger();
    QCOMPARE(sheet.baseRef(), QStringLiteral("develop"));
    auto *field = sheet.findChild<QLineEdit *>("newWorktreeFolderField");
    // The container sits beside the repository, named after it with "-worktrees"; e.g. /tmp/x/repo
    // gives /tmp/x/repo-worktrees.
    const QString container = QFileInfo(repo.path()).absolutePath() + QLatin1Char('/') +
                              QFileInfo(repo.path()).fileName() + QStringLiteral("-worktrees");
    // Before a branch name is typed, the folder uses the placeholder "branchname".
    QCOMPARE(field->text(), container + QStringLiteral("/branchname"));
    auto *create = sheet.findChild<QPushButton *>("newWorktreeCreateButton");
    QTest::keyClicks(sheet.findChild<QLineEdit *>("newWorktreeBranchField"), QStringLiteral("  feature/login "));
    // "  feature/login " is trimmed and its slash becomes a hyphen in the folder name, while the
    // branch keeps the slash, as checked below.
    QCOMPARE(field->text(), container + QStringLiteral("/feature-login"));
    QVERIFY(create->isEnabled());
    // The fetch is turned off; the repository has no remote to fetch from.
    sheet.findChild<QCheckBox *>("newWorktreeFetchSwitch")->setChecked(false);
    QSignalSpy created(&sheet, &NewWorktreeSheet::created);
    create->click();
    // The button is disabled as soon as it is clicked, before git finishes.
    QVERIFY(!create->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!created.isEmpty(), 30000);
    const QString folder = container + QStringLiteral("/feature-login");
    QCOMPARE(created.at(0).at(0).toString(), folder);
    // Started at the chosen base: the later commit is not there.
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/f.txt")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/g.txt")));
    QCOMPARE(QString::fromUtf8(TempGitRepo::runGit(folder, {QStringLiteral("branch"), QStringLiteral("--show-current")}).trimmed()),
             QStringLiteral("feature/login"));
    // Removing through git first means the repository no longer lists the worktree when its folder
    // is deleted.
    QVERIFY(GitService::worktreeRemove(folder, true, repo.path()).has_value());
    QDir(container).removeRecursively();
}

void NewWorktreeSheetTest::gitRefusalIsShownAndTheSheetStays()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("f.txt"), "base\n"}}, QStringLiteral("base"));
    // Asking for a branch that already exists makes git refuse, and its message names the branch.
    repo.git({QStringLiteral("branch"), QStringLiteral("taken")});
    NewWorktreeSheet sheet(repo.path(), nullptr);
    sheet.show();
    QTest::keyClicks(sheet.findChild<QLineEdit *>("newWorktreeBranchField"), QStringLiteral("taken"));
    auto *create = sheet.findChild<QPushButton *>("newWorktreeCreateButton");
    create->click();
    auto *error = sheet.findChild<QLabel *>("newWorktreeError");
    QTRY_VERIFY(error->isVisible());
    QVERIFY(error->text().contains(QStringLiteral("taken")));
    QVERIFY(sheet.isVisible());
    // The sheet stays open with the button enabled again, so the user can retry.
    QVERIFY(create->isEnabled());
    // Deletes whatever container the attempt left behind.
    QDir(QFileInfo(repo.path()).absolutePath() + QLatin1Char('/') + QFileInfo(repo.path()).fileName() +
         QStringLiteral("-worktrees"))
        .removeRecursively();
}

void NewWorktreeSheetTest::cancelWhileCreatingStillReportsTheResult_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("made") << QStringLiteral("late") << true;
    QTest::newRow("refused") << QStringLiteral("taken") << false;
}

// Cancel while git works hides the sheet; the opener still hears of the new worktree (or the
// failure, as a toast), then the sheet goes.
void NewWorktreeSheetTest::cancelWhileCreatingStillReportsTheResult()
{
    QFETCH(QString, branch);
    QFETCH(bool, succeeds);
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("f.txt"), "base\n"}}, QStringLiteral("base"));
    repo.git({QStringLiteral("branch"), QStringLiteral("taken")});
    test::clearToasts();
    QWidget opener;
    QStringList reported;
    // The QPointer becomes null once the sheet deletes itself on close, which is how the test sees
    // it go after reporting.
    QPointer<NewWorktreeSheet> sheet = new NewWorktreeSheet(repo.path(), &opener);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The opener is the connection's context, so the handler lives on after the sheet is gone.
    connect(sheet, &NewWorktreeSheet::created, &opener, [&](const QString &folder) { reported << folder; });
    sheet->show();
    QTest::keyClicks(sheet->findChild<QLineEdit *>("newWorktreeBranchField"), branch);
    sheet->findChild<QCheckBox *>("newWorktreeFetchSwitch")->setChecked(false);
    // The proposed folder is read before the click, since the sheet is deleted before the checks.
    const QString folder = sheet->findChild<QLineEdit *>("newWorktreeFolderField")->text();
    sheet->findChild<QPushButton *>("newWorktreeCreateButton")->click();
    QVERIFY(sheet->isCreating());
    sheet->findChild<QPushButton *>("newWorktreeCancelButton")->click();
    // Right after cancel the sheet still exists but is hidden while git runs.
    QVERIFY(sheet && !sheet->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!sheet, 30000);
    if (succeeds) {
        QCOMPARE(reported, QStringList{folder});
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/f.txt")));
        QVERIFY(GitService::worktreeRemove(folder, true, repo.path()).has_value());
    } else {
        QVERIFY(reported.isEmpty());
        QVERIFY(!ToastManager::shared().activeToasts().isEmpty());
        // toasts were cleared at the start, so the first active toast belongs to this failure.
        QCOMPARE(ToastManager::shared().activeToasts().first().style, ToastManager::Style::error);
    }
    // Removes the container, the parent of the proposed folder.
    QDir(QFileInfo(folder).absolutePath()).removeRecursively();
}

void NewWorktreeSheetTest::initialBaseIsKept()
{
    TempGitRepo repo;
    // A seven-character abbreviated hash passed as the initial base shows on the menu button at
    // once and stays the base after branches load, instead of being replaced by the default.
    const QString hash = repo.commitFiles({{QStringLiteral("f.txt"), "base\n"}}, QStringLiteral("base")).left(7);
    NewWorktreeSheet sheet(repo.path(), nullptr, hash);
    QCOMPARE(sheet.findChild<QToolButton *>("newWorktreeBaseMenuButton")->text(), hash);
    QSignalSpy loaded(&sheet, &NewWorktreeSheet::branchesLoaded);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    QCOMPARE(sheet.baseRef(), hash);
}

void NewWorktreeSheetTest::typedFolderIsMadeAbsolute_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected"); // "<root>" and "<home>" stand for those folders
    // Relative paths resolve against the repository root and are trimmed, and "~/" expands to the
    // home folder; expected paths go through cleanPath, so ".." segments are resolved.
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
    QTRY_VERIFY_WITH_TIMEOUT(!created.isEmpty(), 30000);
    QCOMPARE(created.at(0).at(0).toString(), folder);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/f.txt")));
    // The main worktree is listed first, so the new one is at index 1; it is compared with the
    // folder's canonical path so that symlinked temporary paths still match.
    const QList<GitWorktree> worktrees = GitService::worktreeList(repo.path());
    QCOMPARE(worktrees.size(), 2);
    QCOMPARE(worktrees.at(1).path, QFileInfo(folder).canonicalFilePath());
    QVERIFY(GitService::worktreeRemove(folder, true, repo.path()).has_value());
}

CORVANE_TEST_MAIN(NewWorktreeSheetTest)
#include "NewWorktreeSheetTest.moc"
