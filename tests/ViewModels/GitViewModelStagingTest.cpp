/*
 * Runs GitViewModel's file actions against throwaway repositories from TempGitRepo. Each test
 * commits a baseline, changes the working tree, opens a model on the repo path and calls settle().
 * It then runs one action, calls settle() again and checks both the model's lists and git's own
 * view of the repository. ToastManager toasts are how failures surface: success paths assert that
 * no toast exists, and failure paths wait for a given title, style and subtitle.
 * gitignoreWithEntry is a static function, so it is checked through data rows without any
 * repository.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include "ViewModels/GitViewModelTestSupport.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;
using Style = ToastManager::Style;

// Staging, discarding, ignoring and trashing files through the model.
class GitViewModelStagingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // ToastManager::shared() is one instance for every test slot. Clearing it first means a toast
    // left by an earlier test cannot break this test's emptiness checks or findToast lookups.
    void init() { clearToasts(); }
    void stageUnstageAndDiscardAPathWithSpaces();
    void stageAllAndUnstageAll();
    void optionLikePathIsStagedAsAPath();
    void patternLikePathStagesThatFileOnly();
    void unstagingARenameRestoresBothSides();
    void failedStageShowsGitsError();
    void gitignoreText_data();
    void gitignoreText();
    void gitignoreGoesToTheTopFolder();
    void ignoreMatchesOnlyThatFile_data();
    void ignoreMatchesOnlyThatFile();
    void ignoreRefusesALineBreak();
    void ignoreSaysWhenAnotherRuleKeepsTheFile();
    void unreadableGitignoreIsLeftAlone();
    void gitignoreLinkIsRefused();
    void deleteMovesTheFileToTheTrash();
    void deleteOfAMissingFileFails();
};

void GitViewModelStagingTest::stageUnstageAndDiscardAPathWithSpaces()
{
    // The path has a space and sits in a subfolder, so each git call must get it as one argument
    // rather than one split on whitespace.
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("src/a b.txt"), "original\n"}}, QStringLiteral("one"));
    repo.writeFile(QStringLiteral("src/a b.txt"), "edited\n");
    GitViewModel model(repo.path());
    settle();
    QCOMPARE(paths(model.unstagedFiles()), QStringList{QStringLiteral("src/a b.txt")});

    // The spy starts just before staging, so it counts only emissions caused by stageFile. It
    // checks for at least one rather than exactly one, so a repeated emission does not fail the
    // test.
    QSignalSpy staged(&model, &GitViewModel::stagedFilesChanged);
    model.stageFile(model.unstagedFiles().first());
    settle();
    QCOMPARE(paths(model.stagedFiles()), QStringList{QStringLiteral("src/a b.txt")});
    QVERIFY(model.unstagedFiles().isEmpty());
    QVERIFY(staged.count() >= 1);

    model.unstageFile(model.stagedFiles().first());
    settle();
    QVERIFY(model.stagedFiles().isEmpty());
    QCOMPARE(paths(model.unstagedFiles()), QStringList{QStringLiteral("src/a b.txt")});

    // Discarding must bring back the committed bytes, not just drop the entry from the list; the
    // file content is compared below.
    model.discardChanges(model.unstagedFiles().first());
    settle();
    QVERIFY(!model.hasChanges());
    QCOMPARE(repo.readFile(QStringLiteral("src/a b.txt")), QByteArray("original\n"));
    // Success shows nothing: the lists are the feedback.
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

void GitViewModelStagingTest::stageAllAndUnstageAll()
{
    TempGitRepo repo;
    // This makes two kinds of change: a modified tracked file and a new untracked one. stageAll
    // must take both, giving 2 staged, and unstageAll must return both to the unstaged list.
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    repo.writeFile(QStringLiteral("a"), "2");
    repo.writeFile(QStringLiteral("new"), "n");
    GitViewModel model(repo.path());
    settle();
    model.stageAll();
    settle();
    QCOMPARE(model.stagedFiles().size(), 2);
    QVERIFY(model.unstagedFiles().isEmpty());
    model.unstageAll();
    settle();
    QVERIFY(model.stagedFiles().isEmpty());
    QCOMPARE(model.unstagedFiles().size(), 2);
}

void GitViewModelStagingTest::optionLikePathIsStagedAsAPath()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    // Git reads a leading "-n" as an option unless it comes after a "--" separator. The staged
    // list showing "-n" proves it was passed as a path.
    repo.writeFile(QStringLiteral("-n"), "not an option");
    GitViewModel model(repo.path());
    settle();
    model.stageFile(fileStatus(QStringLiteral("-n")));
    settle();
    QCOMPARE(paths(model.stagedFiles()), QStringList{QStringLiteral("-n")});
}

void GitViewModelStagingTest::patternLikePathStagesThatFileOnly()
{
    TempGitRepo repo;
    // As a git pathspec, "*" would also match "half" and "untracked". "half" gets v2 staged and v3
    // left unstaged (MM), so any stray stage or unstage of it would change the porcelain lines
    // below.
    repo.commitFiles({{QStringLiteral("*"), "1\n"}, {QStringLiteral("half"), "v1\n"}}, QStringLiteral("one"));
    repo.writeFile(QStringLiteral("*"), "2\n");
    repo.writeFile(QStringLiteral("half"), "v2\n");
    repo.git({QStringLiteral("add"), QStringLiteral("half")});
    repo.writeFile(QStringLiteral("half"), "v3\n");
    repo.writeFile(QStringLiteral("untracked"), "u\n");
    GitViewModel model(repo.path());
    settle();
    model.stageFile(fileStatus(QStringLiteral("*")));
    settle();
    QCOMPARE(repo.git({QStringLiteral("status"), QStringLiteral("--porcelain")}),
             QByteArray("M  *\nMM half\n?? untracked\n"));
    model.unstageFile(fileStatus(QStringLiteral("*")));
    settle();
    QCOMPARE(repo.git({QStringLiteral("status"), QStringLiteral("--porcelain")}),
             QByteArray(" M *\nMM half\n?? untracked\n"));
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

void GitViewModelStagingTest::unstagingARenameRestoresBothSides()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("old.txt"), "same content\n"}}, QStringLiteral("one"));
    // git mv stages a deletion of old.txt and an addition of new.txt. The model shows this as one
    // staged entry. Unstaging must reset both paths, or the leftover side would still show in diff
    // --cached.
    repo.git({QStringLiteral("mv"), QStringLiteral("old.txt"), QStringLiteral("new.txt")});
    GitViewModel model(repo.path());
    settle();
    QCOMPARE(model.stagedFiles().size(), 1);
    model.unstageFile(model.stagedFiles().first());
    settle();
    QVERIFY(model.stagedFiles().isEmpty());
    // Nothing of the rename is left in the index.
    QCOMPARE(repo.git({QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only")}),
             QByteArray());
}

void GitViewModelStagingTest::failedStageShowsGitsError()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    // A file made now would show up in a refresh.
    repo.writeFile(QStringLiteral("since.txt"), "new");
    // The spy is attached after since.txt exists, so only a refresh set off by the stage attempt
    // would count.
    QSignalSpy unstaged(&model, &GitViewModel::unstagedFilesChanged);
    // src/app/main.c never exists, so git rejects the pathspec. The toast title uses only the file
    // name, while the subtitle carries git's message with the full path.
    model.stageFile(fileStatus(QStringLiteral("src/app/main.c")));
    CORVANE_EXPECT_TOAST(
        QStringLiteral("Couldn't stage main.c"), Style::error,
        std::optional<QString>(QStringLiteral("fatal: pathspec 'src/app/main.c' did not match any files")));
    settle();
    // No refresh follows a failure.
    QCOMPARE(unstaged.count(), 0);
    // Exactly one toast: the error, with nothing else added by the failure path.
    QCOMPARE(ToastManager::shared().activeToasts().size(), 1);
}

void GitViewModelStagingTest::gitignoreText_data()
{
    // Each row gives the existing .gitignore text, the entry to add, and the full new text.
    // std::nullopt means the file is left unchanged.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("no file") << ""
                             << "build/out.log" << std::optional<QString>("build/out.log\n");
    // A missing final line feed is added first, so "a" plus "b" becomes "a\nb\n" rather than
    // "ab\n".
    QTest::newRow("no final line feed") << "a"
                                        << "b" << std::optional<QString>("a\nb\n");
    QTest::newRow("final line feed") << "a\n"
                                     << "b" << std::optional<QString>("a\nb\n");
    QTest::newRow("already there") << "a\nb\n"
                                   << "b" << std::optional<QString>();
    // Lines are matched exactly: "b " and "b\r" count as different lines, so "b" is still appended
    // after them.
    QTest::newRow("trailing space differs") << "b \n"
                                            << "b" << std::optional<QString>("b \nb\n");
    QTest::newRow("carriage return differs") << "b\r\n"
                                             << "b" << std::optional<QString>("b\r\nb\n");
    // gitignoreWithEntry appends the path as given, with no escaping and no leading slash. Those
    // are added before it is called, as the repository tests show.
    QTest::newRow("wildcards kept") << ""
                                    << "a*[x].txt" << std::optional<QString>("a*[x].txt\n");
}

void GitViewModelStagingTest::gitignoreText()
{
    QFETCH(QString, text);
    QFETCH(QString, path);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(GitViewModel::gitignoreWithEntry(text, path), expected);
}

void GitViewModelStagingTest::gitignoreGoesToTheTopFolder()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    // A nested build/.gitignore exists, but the entry must still go to the top-level .gitignore.
    // It is anchored with a leading "/" and written with the full relative path.
    repo.writeFile(QStringLiteral("build/out.log"), "log");
    repo.writeFile(QStringLiteral("build/.gitignore"), "");
    GitViewModel model(repo.path());
    settle();
    model.addToGitignore(fileStatus(QStringLiteral("build/out.log")));
    settle();
    QCOMPARE(repo.readFile(QStringLiteral(".gitignore")), QByteArray("/build/out.log\n"));
    QCOMPARE(repo.readFile(QStringLiteral("build/.gitignore")), QByteArray());
    // A second time leaves the file as it is and still refreshes (the refresh shows a file made since).
    repo.writeFile(QStringLiteral("since.txt"), "new");
    // No settle here: QTRY waits up to 30 seconds for the refresh that a repeated add still
    // performs.
    QSignalSpy unstaged(&model, &GitViewModel::unstagedFilesChanged);
    model.addToGitignore(fileStatus(QStringLiteral("build/out.log")));
    QTRY_VERIFY_WITH_TIMEOUT(!unstaged.isEmpty(), 30000);
    QVERIFY(paths(model.unstagedFiles()).contains(QStringLiteral("since.txt")));
    QCOMPARE(repo.readFile(QStringLiteral(".gitignore")), QByteArray("/build/out.log\n"));
    // The entry written the first time still hides out.log after the refresh.
    QVERIFY(!paths(model.unstagedFiles()).contains(QStringLiteral("build/out.log")));
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

void GitViewModelStagingTest::ignoreMatchesOnlyThatFile_data()
{
    // "line" is the expected .gitignore line without its line feed; the leading "/" anchors it to
    // the repository root. The row strings are C++ literals, so "/\\*" is the text /\* in the
    // file, meaning a literal star. "#" and "!" are escaped because gitignore would read them as a
    // comment or a negation. Trailing spaces are escaped one by one because unescaped ones are
    // stripped. A backslash is doubled, while a colon and inner spaces stay as they are.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    QTest::newRow("star") << "*"
                          << "/\\*";
    QTest::newRow("question mark") << "?"
                                   << "/\\?";
    QTest::newRow("brackets") << "[a]"
                              << "/\\[a\\]";
    QTest::newRow("colon") << ":x"
                           << "/:x";
    QTest::newRow("spaces") << "a b"
                            << "/a b";
    QTest::newRow("leading hash") << "#x"
                                  << "/\\#x";
    QTest::newRow("leading exclamation mark") << "!x"
                                              << "/\\!x";
    QTest::newRow("trailing spaces") << "x  "
                                     << "/x\\ \\ ";
    QTest::newRow("backslash") << "back\\slash"
                               << "/back\\\\slash";
    QTest::newRow("in a folder, named like a file elsewhere") << "sub/a"
                                                              << "/sub/a";
}

void GitViewModelStagingTest::ignoreMatchesOnlyThatFile()
{
    QFETCH(QString, name);
    QFETCH(QString, line);
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("tracked"), "1"}}, QStringLiteral("one"));
    // Untracked files the entry must not hide, whatever the name would mean as a pattern.
    const QStringList decoys{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x"),
                             QStringLiteral("backslash"), QStringLiteral("other/a")};
    // The decoys include names that a pattern reading would hit: "*" or "?" would match "a", "b"
    // and "x", "[a]" would match "a", and an unanchored "a" would also hide "other/a".
    for (const QString &decoy : decoys + QStringList{name})
        repo.writeFile(decoy, "u\n");
    GitViewModel model(repo.path());
    settle();
    model.addToGitignore(fileStatus(name));
    settle();
    QCOMPARE(repo.readFile(QStringLiteral(".gitignore")), (line + QLatin1Char('\n')).toUtf8());
    // ls-files --others --exclude-standard lists untracked files that are not ignored. -z
    // separates them with NUL so that names with spaces split correctly.
    QStringList untracked = QString::fromUtf8(repo.git({QStringLiteral("ls-files"), QStringLiteral("-z"),
                                                        QStringLiteral("--others"),
                                                        QStringLiteral("--exclude-standard")}))
                                .split(QChar(u'\0'), Qt::SkipEmptyParts);
    untracked.sort();
    // The expected list is every decoy plus the new .gitignore itself, so the named file is the
    // only one hidden. Both lists are sorted because git's order need not match the list's.
    QStringList expected = decoys + QStringList{QStringLiteral(".gitignore")};
    expected.sort();
    QCOMPARE(untracked, expected);
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

void GitViewModelStagingTest::ignoreRefusesALineBreak()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    // A gitignore entry is one line, so a name with a line feed cannot be written as one. The
    // action must fail before it creates the file.
    repo.writeFile(QStringLiteral("line\nbreak"), "u\n");
    GitViewModel model(repo.path());
    settle();
    model.addToGitignore(fileStatus(QStringLiteral("line\nbreak")));
    CORVANE_EXPECT_TOAST(
        QStringLiteral("Couldn't update .gitignore"), Style::error,
        std::optional<QString>(
            QStringLiteral("A name with a line break cannot be written to .gitignore; nothing was changed.")));
    QVERIFY(!QFile::exists(repo.path() + QStringLiteral("/.gitignore")));
}

void GitViewModelStagingTest::ignoreSaysWhenAnotherRuleKeepsTheFile()
{
    TempGitRepo repo;
    // The nested "!keep.log" re-includes the file. A deeper .gitignore takes precedence over the
    // top-level one, so the new top-level entry is written but the file stays visible, and the
    // model reports this as an error.
    repo.commitFiles({{QStringLiteral("sub/.gitignore"), "!keep.log\n"}}, QStringLiteral("one"));
    repo.writeFile(QStringLiteral("sub/keep.log"), "log\n");
    GitViewModel model(repo.path());
    settle();
    model.addToGitignore(fileStatus(QStringLiteral("sub/keep.log")));
    CORVANE_EXPECT_TOAST(QStringLiteral("Couldn't ignore keep.log"), Style::error,
                         std::optional<QString>(QStringLiteral(
                             "The entry is in .gitignore, but another rule still keeps the file (a later “!” "
                             "line or a nested .gitignore).")));
    QCOMPARE(repo.readFile(QStringLiteral(".gitignore")), QByteArray("/sub/keep.log\n"));
}

void GitViewModelStagingTest::unreadableGitignoreIsLeftAlone()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    // The model cannot take these bytes as text. The add must fail with a toast and leave the
    // existing file byte for byte as it was; x.log does not need to exist.
    const QByteArray latin1("caf\xe9\n");
    repo.writeFile(QStringLiteral(".gitignore"), latin1);
    GitViewModel model(repo.path());
    settle();
    model.addToGitignore(fileStatus(QStringLiteral("x.log")));
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Couldn't update .gitignore")).has_value(), 30000);
    QCOMPARE(findToast(QStringLiteral("Couldn't update .gitignore"))->style, Style::error);
    QCOMPARE(repo.readFile(QStringLiteral(".gitignore")), latin1);
}

void GitViewModelStagingTest::gitignoreLinkIsRefused()
{
    // A committed link would have the name of an untracked file appended to a file elsewhere.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("bashrc"));
    QFile rc(target);
    QVERIFY(rc.open(QIODevice::WriteOnly));
    rc.write("# mine\n");
    rc.close();
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    // .gitignore is a symbolic link to a file outside the repository. The model must refuse it,
    // with "is a link" in the subtitle, and leave both the outside file's content and the link
    // itself in place.
    QVERIFY(QFile::link(target, repo.path() + QStringLiteral("/.gitignore")));
    repo.writeFile(QStringLiteral("$(touch pwned).log"), "x");
    GitViewModel model(repo.path());
    settle();
    model.addToGitignore(fileStatus(QStringLiteral("$(touch pwned).log")));
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Couldn't update .gitignore")).has_value(), 30000);
    QVERIFY(findToast(QStringLiteral("Couldn't update .gitignore"))->subtitle.value_or(QString()).contains(QStringLiteral("is a link")));
    QVERIFY(rc.open(QIODevice::ReadOnly));
    QCOMPARE(rc.readAll(), QByteArray("# mine\n"));
    QVERIFY(QFileInfo(repo.path() + QStringLiteral("/.gitignore")).isSymLink());
}

void GitViewModelStagingTest::deleteMovesTheFileToTheTrash()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    repo.writeFile(QStringLiteral("junk.tmp"), "junk");
    GitViewModel model(repo.path());
    settle();
    // Success means the file is gone from the working tree, the model's unstaged list is empty
    // after the refresh, and no toast appears.
    model.deleteFile(fileStatus(QStringLiteral("junk.tmp")));
    settle();
    QVERIFY(!QFile::exists(repo.path() + QStringLiteral("/junk.tmp")));
    QVERIFY(model.unstagedFiles().isEmpty());
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

void GitViewModelStagingTest::deleteOfAMissingFileFails()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    // The path never existed, so the delete fails. The toast title uses only the file name, and a
    // subtitle with the reason must be present.
    model.deleteFile(fileStatus(QStringLiteral("dir/gone.txt")));
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Couldn't delete gone.txt")).has_value(), 30000);
    QVERIFY(findToast(QStringLiteral("Couldn't delete gone.txt"))->subtitle.has_value());
}

CORVANE_TEST_MAIN(GitViewModelStagingTest)
#include "GitViewModelStagingTest.moc"
