/*
 * Checks the two diff sheets against a throwaway git repository: one sheet for a single changed
 * file in the work tree and one for a whole commit. Each case builds the repository, constructs a
 * sheet with the Nord theme and waits for its background load to finish. It then compares the
 * title or hash labels, and either the patch text in the diff view or the fallback message shown
 * when there is no patch. The data rows of fileSheet cover untracked, empty, non-UTF-8 and staged
 * new files.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "Models/AppTheme.h"
#include "Services/GitService.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/WorktreeDiffSheets.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {

// True at once when the sheet is no longer loading; otherwise waits up to 30 s for the loaded
// signal. The spy is only made while a load is still pending, because a finished sheet has no
// further signal to wait for.
bool loaded(DiffSheet &sheet)
{
    return !sheet.isLoading() || QSignalSpy(&sheet, &DiffSheet::loaded).wait(30000);
}

// Builds a status entry for the sheet. A nullopt side means that side of the status has no change.
GitFileStatus entry(const QString &path, std::optional<GitFileStatusType> index, std::optional<GitFileStatusType> working)
{
    GitFileStatus file;
    file.path = path;
    file.indexStatus = index;
    file.workingStatus = working;
    return file;
}

} // namespace

class WorktreeDiffSheetsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileSheet_data();
    void fileSheet();
    void commitSheet();
};

void WorktreeDiffSheetsTest::fileSheet_data()
{
    QTest::addColumn<QByteArray>("content"); // written as new.txt
    QTest::addColumn<bool>("stage");
    QTest::addColumn<QString>("patch"); // empty: the empty message
    // Two lines with a final line feed are expected as three added lines, "+1,3", whose last "+"
    // line is empty.
    QTest::newRow("untracked, two lines and a line feed")
        << QByteArray("one\ntwo\n") << false << QStringLiteral("@@ -0,0 +1,3 @@\n+one\n+two\n+");
    // Without the final line feed only the two text lines remain, so the hunk reads "+1,2".
    QTest::newRow("untracked without the last line feed") << QByteArray("one\ntwo") << false
                                                          << QStringLiteral("@@ -0,0 +1,2 @@\n+one\n+two");
    QTest::newRow("empty untracked") << QByteArray() << false << QString();
    // Bytes that are not valid UTF-8 get no diff view, the same as an empty file.
    QTest::newRow("untracked, not UTF-8") << QByteArray("\xff\xfe\x00") << false << QString();
    // git's own patch (a new-file patch built here would read "+1,2").
    QTest::newRow("staged new file read from the index") << QByteArray("staged\n") << true
                                                         << QStringLiteral("@@ -0,0 +1 @@\n+staged\n");
}

void WorktreeDiffSheetsTest::fileSheet()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, stage);
    QFETCH(QString, patch);
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("initial"));
    repo.writeFile(QStringLiteral("new.txt"), content);
    if (stage)
        repo.git({QStringLiteral("add"), QStringLiteral("new.txt")});
    // A staged new file shows as added in the index with no work-tree change. An untracked one
    // carries the untracked type on both sides.
    const GitFileStatus file = stage ? entry(QStringLiteral("new.txt"), GitFileStatusType::added, std::nullopt)
                                     : entry(QStringLiteral("new.txt"), GitFileStatusType::untracked,
                                             GitFileStatusType::untracked);
    WorktreeFileDiffSheet sheet(repo.path(), file, AppTheme::nord());
    QVERIFY(loaded(sheet));
    QCOMPARE(sheet.findChild<ElidedLabel *>("diffSheetTitle")->fullText(), QStringLiteral("new.txt"));
    // An empty expected patch means the sheet must show its message instead of a diff view.
    if (patch.isEmpty()) {
        QVERIFY(!sheet.diffView());
        QCOMPARE(sheet.message(), QStringLiteral("No textual changes (binary or empty)."));
        return;
    }
    QVERIFY(sheet.diffView());
    // Only the end of the patch is compared, so the header lines before the hunk don't matter. On
    // failure the actual patch is printed.
    QVERIFY2(sheet.diffView()->patch().endsWith(patch), qPrintable(sheet.diffView()->patch()));
}

void WorktreeDiffSheetsTest::commitSheet()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("initial"));
    repo.commitFiles({{QStringLiteral("a.txt"), "b\n"}, {QStringLiteral("c.txt"), "c\n"}}, QStringLiteral("two files"));
    repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"),
              QStringLiteral("nothing")});
    // The log is read newest first with a limit of 2. Index 0 is the empty "nothing" commit and
    // index 1 is "two files".
    const QList<GitCommitLog> commits = GitService::log(repo.path(), 2).value();
    WorktreeCommitDiffSheet full(repo.path(), commits.at(1), AppTheme::nord());
    QVERIFY(loaded(full));
    QCOMPARE(full.findChild<QLabel *>("diffSheetHash")->text(), commits.at(1).shortHash);
    QCOMPARE(full.findChild<ElidedLabel *>("diffSheetTitle")->fullText(), QStringLiteral("two files"));
    // Every file of the commit.
    QVERIFY(full.diffView()->patch().contains(QStringLiteral("+b")));
    QVERIFY(full.diffView()->patch().contains(QStringLiteral("+c")));
    // The empty commit changes no file, so the sheet shows a message instead of a patch.
    WorktreeCommitDiffSheet empty(repo.path(), commits.at(0), AppTheme::nord());
    QVERIFY(loaded(empty));
    QCOMPARE(empty.message(), QStringLiteral("No changes to display."));
}

CORVANE_TEST_MAIN(WorktreeDiffSheetsTest)
#include "WorktreeDiffSheetsTest.moc"
