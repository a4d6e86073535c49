/*
 * Exercises DecisionLogModel against real files in a fresh temporary directory for each test. The
 * model loads a repository path, exposes the log text, saves edits after a delay, adds entries
 * through commitDecision and reports each write through writeFinished. The helpers read and write
 * raw bytes, so every check compares exact file contents. init creates two empty repositories,
 * which lets a test watch what happens when the model moves from one log to another. Further tests
 * cover logs the model declines to read or write: it must turn read-only, leave the file alone and
 * explain why in notice().
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include "ViewModels/DecisionLogModel.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// A fixed UTC instant keeps the date the model writes into each entry predictable, so the expected
// entry texts below can spell it out.
const QDateTime kNow(QDate(2026, 5, 4), QTime(12, 0), QTimeZone::utc());

QByteArray readBytes(const QString &path)
{
    // Returns a marker rather than empty bytes when the file can't be opened, so a missing log
    // never compares equal to an expected empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Makes the parent folders first, so a test can seed .claude/decisions.md before the model has
    // ever created it. A failing QVERIFY here returns only from this helper, not from the calling
    // test.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString logOf(const QString &repo)
{
    // Each repository keeps its log at .claude/decisions.md below its root, and every check below
    // builds the path this way.
    return repo + QStringLiteral("/.claude/decisions.md");
}

} // namespace

class DecisionLogModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void addingCreatesTheLogAndPutsTheNewestFirst();
    void editsAreSavedOnceAfterTheyPause();
    void loadingNeverSaves();
    void aWaitingSaveGoesToItsOwnLog();
    void aLogThatIsNotTextIsReadOnly();
    void specialLogsAreNotRead_data();
    void specialLogsAreNotRead();
    void failedWritesKeepTheTextAndSaySo_data();
    void failedWritesKeepTheTextAndSaySo();
    void nothingIsAddedWithoutARepository();

private:
    // Replaced in init, which deletes the previous test's directory and gives each test empty
    // folders.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_repo;
    QString m_other;
};

void DecisionLogModelTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_repo = m_dir->filePath("repo");
    m_other = m_dir->filePath("other");
    QVERIFY(QDir().mkpath(m_repo) && QDir().mkpath(m_other));
}

void DecisionLogModelTest::addingCreatesTheLogAndPutsTheNewestFirst()
{
    DecisionLogModel model;
    model.load(m_repo);
    // A repository without a log has no file URL yet; the file appears only once something is
    // added.
    QVERIFY(!model.fileURL());
    QSignalSpy writes(&model, &DecisionLogModel::writeFinished);

    // The last two fields hold only whitespace, so they produce no lines; the expected entry has
    // only the Decision line for "Use Qt".
    QVERIFY(model.commitDecision({"A", "Use Qt", " ", "\t"}, kNow));
    QCOMPARE(model.fileURL(), std::optional(logOf(m_repo)));
    const QString first =
        "## A\n\n**Date:** 2026-05-04  \n**Status:** Active\n\n**Decision:** Use Qt\n\n---\n\n";
    // A new log is DecisionLog::kHeader followed directly by the first entry, and the add itself
    // performs exactly one write.
    QCOMPARE(readBytes(logOf(m_repo)), (DecisionLog::kHeader + first).toUtf8());
    QCOMPARE(writes.size(), 1);

    QVERIFY(model.commitDecision({"B", "", "", ""}, kNow));
    // Empty fields leave out the Decision line entirely, so the entry is just its heading, date
    // and status.
    const QString second = "## B\n\n**Date:** 2026-05-04  \n**Status:** Active\n\n---\n\n";
    // The newer entry goes right after the header, with one blank line between them, and pushes
    // the older one down.
    QCOMPARE(readBytes(logOf(m_repo)), (DecisionLog::kHeader + "\n" + second + first).toUtf8());
    QCOMPARE(model.decisionCount(), 2);
    // The add wrote everything: no second write of the same text follows.
    QVERIFY(!model.isSavePending());
}

void DecisionLogModelTest::editsAreSavedOnceAfterTheyPause()
{
    writeBytes(logOf(m_repo), "# Log\n");
    DecisionLogModel model;
    // The three edits below are made back to back, well within this delay, so they collapse into a
    // single write.
    model.setSaveDelay(150);
    model.load(m_repo);
    QSignalSpy writes(&model, &DecisionLogModel::writeFinished);
    for (const QString &text : {"# Log\na", "# Log\nab", "# Log\nabc"})
        model.edit(text);
    // Nothing has reached the disk while the delay runs.
    QCOMPARE(readBytes(logOf(m_repo)), QByteArray("# Log\n"));
    // Exactly one write follows, and it carries only the last edit.
    QTRY_COMPARE_WITH_TIMEOUT(writes.size(), 1, 30000);
    QVERIFY(!model.isSavePending());
    QCOMPARE(readBytes(logOf(m_repo)), QByteArray("# Log\nabc"));

    // A save still waiting when the model goes is written, not dropped.
    {
        // Uses the default delay, so the save is certainly still pending when the model is
        // destroyed at the closing brace.
        DecisionLogModel leaving;
        leaving.load(m_repo);
        leaving.edit("# Log\nlast words");
        QVERIFY(leaving.isSavePending());
    }
    QCOMPARE(readBytes(logOf(m_repo)), QByteArray("# Log\nlast words"));
}

void DecisionLogModelTest::loadingNeverSaves()
{
    writeBytes(logOf(m_repo), "## One\n");
    DecisionLogModel model;
    QSignalSpy writes(&model, &DecisionLogModel::writeFinished);
    // Loading away and back replaces content each time from disk without writing anything or
    // queueing a save.
    model.load(m_repo);
    model.load(m_other);
    model.load(m_repo);
    QCOMPARE(model.content(), QString("## One\n"));
    QVERIFY(!model.isSavePending());
    QCOMPARE(writes.size(), 0);
    // An edit equal to the text is no edit.
    model.edit("## One\n");
    QVERIFY(!model.isSavePending());
}

void DecisionLogModelTest::aWaitingSaveGoesToItsOwnLog()
{
    writeBytes(logOf(m_repo), "repo log\n");
    writeBytes(logOf(m_other), "other log\n");
    DecisionLogModel model;
    // The long delay makes sure the edit is still waiting when the next load happens, so the load
    // itself must flush it.
    model.setSaveDelay(60000);
    model.load(m_repo);
    model.edit("repo log, edited\n");
    model.load(m_other);
    // The pending text went to the log it was typed for, not to the newly loaded one.
    QCOMPARE(readBytes(logOf(m_repo)), QByteArray("repo log, edited\n"));
    QCOMPARE(readBytes(logOf(m_other)), QByteArray("other log\n"));
    QCOMPARE(model.content(), QString("other log\n"));
    QVERIFY(!model.isSavePending());
}

void DecisionLogModelTest::aLogThatIsNotTextIsReadOnly()
{
    // Seeds bytes that the model must keep read-only and must leave byte for byte as they are.
    const QByteArray bytes("## Caf\xe9\n\xff\xfe");
    writeBytes(logOf(m_repo), bytes);
    DecisionLogModel model;
    model.load(m_repo);
    QVERIFY(model.isReadOnly());
    QVERIFY(!model.notice().isEmpty());
    // The entry heading is still counted even though the text can't be edited.
    QCOMPARE(model.decisionCount(), 1);
    // Neither an edit nor an add is accepted while the log is read-only.
    model.edit("replaced");
    QVERIFY(!model.isSavePending());
    QVERIFY(!model.commitDecision({"New", "", "", ""}, kNow));
    // Loading another repository clears both the read-only state and the notice; the first file
    // still holds its original bytes.
    model.load(m_other);
    QCOMPARE(readBytes(logOf(m_repo)), bytes);
    QVERIFY(!model.isReadOnly());
    QVERIFY(model.notice().isEmpty());
}

void DecisionLogModelTest::specialLogsAreNotRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to /dev/zero") << "zero"; // before: std::bad_alloc on the GUI thread
    QTest::newRow("link to a file outside") << "outside";
    QTest::newRow("FIFO") << "fifo"; // before: the load never returned
}

void DecisionLogModelTest::specialLogsAreNotRead()
{
    QFETCH(QString, kind);
    const QString log = logOf(m_repo);
    // A file outside the repository that a symlinked log could point at; its contents are checked
    // at the end to prove it was never touched.
    const QString outside = m_dir->filePath("secret.txt");
    writeBytes(outside, "token");
    QVERIFY(QDir().mkpath(QFileInfo(log).path()));
    // Replaces the log path with a link to a device, a link to the outside file, or a named pipe,
    // depending on the row.
    if (kind == "zero")
        QVERIFY(QFile::link("/dev/zero", log));
    else if (kind == "outside")
        QVERIFY(QFile::link(outside, log));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
    DecisionLogModel model;
    model.load(m_repo);
    // For every kind, the model declines the read, stays read-only, says "was not read" in its
    // notice, loads no text and refuses to add.
    QVERIFY(model.isReadOnly());
    QVERIFY2(model.notice().contains("was not read"), qPrintable(model.notice()));
    QVERIFY(model.content().isEmpty());
    QVERIFY(!model.commitDecision({"New", "", "", ""}, kNow));
    QCOMPARE(readBytes(outside), QByteArray("token"));
}

void DecisionLogModelTest::failedWritesKeepTheTextAndSaySo_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::newRow("\".claude\" is a file") << "file";
    QTest::newRow("\".claude\" links outside the repository") << "link";
}

void DecisionLogModelTest::failedWritesKeepTheTextAndSaySo()
{
    QFETCH(QString, blocker);
    const QString claude = m_repo + "/.claude";
    const QString outside = m_dir->filePath("outside");
    // Either .claude is a plain file, so no folder can be made under it, or it is a symlink to a
    // folder outside the repository.
    if (blocker == "file") {
        writeBytes(claude, "not a folder");
    } else {
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QFile::link(outside, claude));
    }
    DecisionLogModel model;
    model.load(m_repo);
    QSignalSpy writes(&model, &DecisionLogModel::writeFinished);
    // The form closes all the same: the entry stays in the text.
    QVERIFY(model.commitDecision({"Kept", "", "", ""}, kNow));
    // The write is still reported once, and the spy's second argument shows it failed.
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.at(0).at(1).toBool(), false);
    QVERIFY(model.content().contains("## Kept"));
    // The failure is reported through the notice while the entry stays in the model's text.
    QVERIFY(!model.notice().isEmpty());
    // Nothing was written through the link into the outside folder.
    QVERIFY(!QFile::exists(outside + "/decisions.md"));
    if (blocker == "file")
        QCOMPARE(readBytes(claude), QByteArray("not a folder"));
}

void DecisionLogModelTest::nothingIsAddedWithoutARepository()
{
    DecisionLogModel model;
    // An empty path loads no repository; adding then fails and leaves no file URL and no text.
    model.load(QString());
    QVERIFY(!model.hasRepo());
    QVERIFY(!model.commitDecision({"T", "", "", ""}, kNow));
    QVERIFY(!model.fileURL());
    QVERIFY(model.content().isEmpty());
}

CORVANE_TEST_MAIN(DecisionLogModelTest)
#include "DecisionLogModelTest.moc"
