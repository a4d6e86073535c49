/*
 * Tests how GitService builds the patch text for single files: the format of newFilePatch, which
 * paths workingFileText will read, workingFilePatch for untracked, staged and failing entries, and
 * the display helpers of GitFileStatus. entry() builds a status directly, and statusOf() takes one
 * from a real GitService::status call. sys/stat.h supplies mkfifo for the FIFO case.
 */
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QTest>

#include "Services/GitService.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {

// Either side may be nullopt, which the "side without a status" check uses.
GitFileStatus entry(const QString &path, std::optional<GitFileStatusType> index,
                    std::optional<GitFileStatusType> working)
{
    GitFileStatus file;
    file.path = path;
    file.indexStatus = index;
    file.workingStatus = working;
    return file;
}

GitFileStatus statusOf(const TempGitRepo &repo, const QString &path)
{
    const auto entries = GitService::status(repo.path());
    // If status fails, value_or gives an empty list, so a failure and a missing path both return a
    // default GitFileStatus.
    for (const GitFileStatus &e : entries.value_or(QList<GitFileStatus>{})) {
        if (e.path == path)
            return e;
    }
    return {};
}

} // namespace

class GitServiceDiffTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newFilePatch_data();
    void newFilePatch();
    void workingFileTextReadsOnlyWhatGitWould();
    void untrackedFilesBecomeNewFilePatches();
    void trackedEntriesShowOnlyTheirOwnSide();
    void aFailingDiffCarriesGitsMessage();
    void displayStatusAndFilename_data();
    void displayStatusAndFilename();
};

void GitServiceDiffTest::newFilePatch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("patch");
    // The same header is used for every row: the old side is /dev/null and the entry is marked
    // "new file".
    const QString head = QStringLiteral("diff --git a/f b/f\nnew file\n--- /dev/null\n+++ b/f\n");
    // Splitting "a\nb\n" on newlines gives three pieces, the last one empty. The hunk therefore
    // reads +1,3 and ends with a lone "+". "x" is one piece, so it reads +1,1.
    QTest::newRow("two lines, final line feed") << "a\nb\n" << head + "@@ -0,0 +1,3 @@\n+a\n+b\n+";
    QTest::newRow("no final line feed") << "x" << head + "@@ -0,0 +1,1 @@\n+x";
}

void GitServiceDiffTest::newFilePatch()
{
    QFETCH(QString, text);
    QFETCH(QString, patch);
    QCOMPARE(GitService::newFilePatch(QStringLiteral("f"), text), patch);
}

void GitServiceDiffTest::workingFileTextReadsOnlyWhatGitWould()
{
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    QFile regular(base + QStringLiteral("text.txt"));
    QVERIFY(regular.open(QIODevice::WriteOnly));
    regular.write("héllo\n");
    regular.close();
    // Every case returns a successful result. An empty optional inside it means "not readable as
    // text", as opposed to an error.
    QCOMPARE(GitService::workingFileText(regular.fileName()).value(), std::optional<QString>(QStringLiteral("héllo\n")));

    // A link is its target text, as git diffs it; never the file behind it.
    QVERIFY(QFile::link(QStringLiteral("text.txt"), base + QStringLiteral("link")));
    QCOMPARE(GitService::workingFileText(base + QStringLiteral("link")).value(),
             std::optional<QString>(QStringLiteral("text.txt")));

    // A FIFO would block a reader: it is not read at all.
    QCOMPARE(::mkfifo(QFile::encodeName(base + QStringLiteral("pipe")).constData(), 0600), 0);
    // A FIFO, a directory and a missing path all give an empty optional rather than an error or a
    // blocked read.
    QCOMPARE(GitService::workingFileText(base + QStringLiteral("pipe")).value(), std::optional<QString>());
    QCOMPARE(GitService::workingFileText(dir.path()).value(), std::optional<QString>());
    QCOMPARE(GitService::workingFileText(base + QStringLiteral("missing")).value(), std::optional<QString>());

    QFile binary(base + QStringLiteral("binary"));
    QVERIFY(binary.open(QIODevice::WriteOnly));
    binary.write(QByteArray("\xff\xfe\x00", 3));
    binary.close();
    // These bytes are not accepted as text, so the result is an empty optional.
    QCOMPARE(GitService::workingFileText(binary.fileName()).value(), std::optional<QString>());

    QFile large(base + QStringLiteral("large"));
    QVERIFY(large.open(QIODevice::WriteOnly));
    // One byte over kMaxPatchFileBytes is an error containing "too large", not an empty optional,
    // so callers can tell the size limit apart from non-text content.
    QVERIFY(large.resize(GitService::kMaxPatchFileBytes + 1));
    large.close();
    const auto tooLarge = GitService::workingFileText(large.fileName());
    QVERIFY(!tooLarge);
    QVERIFY(tooLarge.error().description().contains(QStringLiteral("too large")));
}

void GitServiceDiffTest::untrackedFilesBecomeNewFilePatches()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("README.md"), "hello\n"}}, QStringLiteral("initial"));
    const QString name = QStringLiteral("ünï code.txt");
    repo.writeFile(name, "a\nb\n");
    // The file's name has spaces and accented letters. Its untracked patch must be exactly
    // newFilePatch of its contents.
    const GitFileStatus untracked = statusOf(repo, name);
    QCOMPARE(untracked.workingStatus, std::optional(GitFileStatusType::untracked));
    QCOMPARE(GitService::workingFilePatch(untracked, false, repo.path()).value(),
             GitService::newFilePatch(name, QStringLiteral("a\nb\n")));
    // An empty untracked file gives an empty string, not a patch made only of a header.
    repo.writeFile(QStringLiteral("empty.txt"), "");
    QCOMPARE(GitService::workingFilePatch(statusOf(repo, QStringLiteral("empty.txt")), false, repo.path()).value(),
             QString());
}

void GitServiceDiffTest::trackedEntriesShowOnlyTheirOwnSide()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "one\n"}}, QStringLiteral("initial"));
    repo.writeFile(QStringLiteral("a.txt"), "two\n");
    repo.git({QStringLiteral("add"), QStringLiteral("a.txt")});
    const GitFileStatus staged = statusOf(repo, QStringLiteral("a.txt"));
    QCOMPARE(staged.indexStatus, std::optional(GitFileStatusType::modified));
    // true selects the index side, giving a real diff between "one" and "two" rather than a "new
    // file" patch.
    const QString index = GitService::workingFilePatch(staged, true, repo.path()).value();
    QVERIFY(index.contains(QStringLiteral("-one")));
    QVERIFY(index.contains(QStringLiteral("+two")));
    QVERIFY(!index.contains(QStringLiteral("new file")));
    // The work tree has no change of its own: nothing to show, not the whole file as new.
    QCOMPARE(GitService::workingFilePatch(staged, false, repo.path()).value(), QString());
}

void GitServiceDiffTest::aFailingDiffCarriesGitsMessage()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "one\n"}}, QStringLiteral("initial"));
    // Overwriting the index with garbage makes git fail. The error description must carry git's
    // message, which mentions the index.
    QFile index(repo.path() + QStringLiteral("/.git/index"));
    QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write("garbage");
    index.close();
    const auto result = GitService::workingFilePatch(
        entry(QStringLiteral("a.txt"), GitFileStatusType::modified, std::nullopt), true, repo.path());
    QVERIFY(!result);
    QVERIFY2(result.error().description().contains(QStringLiteral("index"), Qt::CaseInsensitive),
             qPrintable(result.error().description()));
}

void GitServiceDiffTest::displayStatusAndFilename_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("staged");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("filename");
    // staged chooses the index status ("added" shows as "A"); otherwise the working status
    // ("untracked" shows as "?") is used. filename is the last path part, and a trailing slash on
    // a folder entry is ignored.
    QTest::newRow("index side") << "a/b/c.txt" << true << "A" << "c.txt";
    QTest::newRow("work-tree side") << "c.txt" << false << "?" << "c.txt";
    QTest::newRow("folder entry") << "dir/sub/" << false << "?" << "sub";
}

void GitServiceDiffTest::displayStatusAndFilename()
{
    QFETCH(QString, path);
    QFETCH(bool, staged);
    QFETCH(QString, letter);
    QFETCH(QString, filename);
    const GitFileStatus file = entry(path, GitFileStatusType::added, GitFileStatusType::untracked);
    QCOMPARE(gitFileStatusTypeRawValue(file.displayStatus(staged)), letter);
    QCOMPARE(file.filename(), filename);
    // A side without a status shows as modified.
    QCOMPARE(entry(path, std::nullopt, std::nullopt).displayStatus(staged), GitFileStatusType::modified);
}

CORVANE_TEST_MAIN(GitServiceDiffTest)
#include "GitServiceDiffTest.moc"
