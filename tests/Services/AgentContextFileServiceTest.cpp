/*
 * Exercises AgentContextFileService::sync, which merges a content block between beginMarker and
 * endMarker into a named context file inside a repository, or strips that block when the content
 * is empty. A data-driven test replays every fixture directory (before.md, content.txt, after.md)
 * through a fresh temporary repository. The other tests pin down the refusals: a file that is not
 * UTF-8, links resolving outside the repository, a device, a FIFO and an over-cap file all make
 * sync return false and leave the file untouched. A link that stays inside the repository is
 * written through with its target's mode kept, and an empty repository path returns true without
 * writing.
 */
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/StateFile.h"
#include "Services/AgentContextFileService.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
// The fixture root ends in a slash so that a fixture name and a file name can be appended
// directly, as fixture() does.
const QString kFixtures = QStringLiteral(CORVANE_FIXTURES_DIR "/context-sync/");

// Any read status other than Ok, including a missing file, becomes nullopt, so each of the three
// fixture files is optional.
std::optional<QByteArray> fixture(const QString &name, const QString &file)
{
    const auto r = StateFile::read(kFixtures + name + u'/' + file);
    if (r.status != StateFile::ReadStatus::Ok)
        return std::nullopt;
    return r.data;
}
} // namespace

class AgentContextFileServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void syncFixtures_data();
    void syncFixtures();
    void notUtf8IsLeftAlone();
    void symlinkedFileIsWrittenThroughAndKeepsMode();
    void linkLeadingOutsideTheRepositoryIsRefused();
    void specialFilesAreLeftAlone_data();
    void specialFilesAreLeftAlone();
    void emptyRepoPathDoesNothing();
};

void AgentContextFileServiceTest::syncFixtures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("succeeds");
    // One row per fixture subdirectory, sorted by name; a directory whose name contains "open" is
    // expected to make sync return false, and every other one to succeed.
    for (const QString &name : QDir(kFixtures).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const bool refused = name.contains(QLatin1String("open"));
        QTest::newRow(qPrintable(name)) << name << !refused;
    }
}

void AgentContextFileServiceTest::syncFixtures()
{
    QFETCH(QString, name);
    QFETCH(bool, succeeds);
    QTemporaryDir repo;
    const QString file = repo.filePath(QStringLiteral("AGENTS.md"));
    // Without before.md the repository starts with no AGENTS.md, which covers creating the file
    // from nothing.
    if (const auto before = fixture(name, QStringLiteral("before.md")))
        QVERIFY(StateFile::writeAtomically(file, *before).has_value());
    // A missing content.txt yields an empty string, which sync treats as a request to remove the
    // block.
    const QString content =
        QString::fromUtf8(fixture(name, QStringLiteral("content.txt")).value_or(QByteArray()));
    QCOMPARE(AgentContextFileService::sync(content, QStringLiteral("AGENTS.md"), repo.path()), succeeds);
    const auto after = fixture(name, QStringLiteral("after.md"));
    const auto actual = StateFile::read(file);
    // No after.md means the expected outcome is that AGENTS.md does not exist at all.
    if (!after) {
        QCOMPARE(actual.status, StateFile::ReadStatus::Missing);
        return;
    }
    QCOMPARE(actual.status, StateFile::ReadStatus::Ok);
    QCOMPARE(actual.data, *after);
    // Hidden files are counted too, so exactly one entry proves that no temporary or backup file
    // was left beside AGENTS.md.
    QCOMPARE(QDir(repo.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void AgentContextFileServiceTest::notUtf8IsLeftAlone()
{
    QTemporaryDir repo;
    const QString file = repo.filePath(QStringLiteral("GEMINI.md"));
    // A lone 0xE8 byte followed by 'g' is not valid UTF-8, so both an update and a removal must be
    // refused and the bytes kept.
    const QByteArray latin1 = "R\xe8gles de la maison\n";
    QVERIFY(StateFile::writeAtomically(file, latin1).has_value());
    QVERIFY(!AgentContextFileService::sync(QStringLiteral("ctx"), QStringLiteral("GEMINI.md"), repo.path()));
    QVERIFY(!AgentContextFileService::sync(QString(), QStringLiteral("GEMINI.md"), repo.path()));
    QCOMPARE(StateFile::read(file).data, latin1);
}

void AgentContextFileServiceTest::symlinkedFileIsWrittenThroughAndKeepsMode()
{
    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("repo"));
    const QString target = dir.filePath(QStringLiteral("repo/docs/AGENTS.md"));
    QVERIFY(StateFile::writeAtomically(target, "shared rules\n").has_value());
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The link target is relative and resolves against the link's own directory, so it points at
    // repo/docs/AGENTS.md and stays inside the repository.
    QVERIFY(QFile::link(QStringLiteral("docs/AGENTS.md"), repo + QStringLiteral("/AGENTS.md")));

    QVERIFY(AgentContextFileService::sync(QStringLiteral("ctx"), QStringLiteral("AGENTS.md"), repo));
    QVERIFY(QFileInfo(repo + QStringLiteral("/AGENTS.md")).isSymLink());
    // The block is appended after one blank line that separates it from the existing text: "shared
    // rules\n" + "\n" + beginMarker + "\nctx\n" + endMarker + "\n".
    QCOMPARE(StateFile::read(target).data, "shared rules\n\n" +
                                               AgentContextFileService::beginMarker.toUtf8() + "\nctx\n" +
                                               AgentContextFileService::endMarker.toUtf8() + "\n");
    // Checked with stat rather than Qt permissions so the raw mode bits can be masked with 0777
    // and compared with the 0600 set above.
    struct stat st
    {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));

    // Removing the block keeps the separating blank line, leaving "shared rules\n\n".
    QVERIFY(AgentContextFileService::sync(QString(), QStringLiteral("AGENTS.md"), repo));
    QCOMPARE(StateFile::read(target).data, QByteArray("shared rules\n\n"));
}

void AgentContextFileServiceTest::linkLeadingOutsideTheRepositoryIsRefused()
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("elsewhere/.bashrc"));
    // The outside file already carries a block, so even the removal call below would change it if
    // the link were followed.
    const QByteArray kept = "export A=1\n\n" + AgentContextFileService::beginMarker.toUtf8() + "\nold\n" +
                            AgentContextFileService::endMarker.toUtf8() + "\n";
    QVERIFY(StateFile::writeAtomically(outside, kept).has_value());
    const QString repo = dir.filePath(QStringLiteral("repo"));
    QDir().mkpath(repo);
    QVERIFY(QFile::link(outside, repo + QStringLiteral("/AGENTS.md")));
    // A dangling link pointing outside the repository; following it would create elsewhere/new.md,
    // which the check below shows never happens.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere/new.md")), repo + QStringLiteral("/GEMINI.md")));

    QVERIFY(!AgentContextFileService::sync(QStringLiteral("ctx"), QStringLiteral("AGENTS.md"), repo));
    QVERIFY(!AgentContextFileService::sync(QString(), QStringLiteral("AGENTS.md"), repo));
    QVERIFY(!AgentContextFileService::sync(QStringLiteral("ctx"), QStringLiteral("GEMINI.md"), repo));
    QCOMPARE(StateFile::read(outside).data, kept);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere/new.md"))));
    QVERIFY(QFileInfo(repo + QStringLiteral("/AGENTS.md")).isSymLink());
}

void AgentContextFileServiceTest::specialFilesAreLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("larger than the cap") << "big";
}

void AgentContextFileServiceTest::specialFilesAreLeftAlone()
{
    // Before: /dev/zero was read until memory ran out, a FIFO blocked the sync for good.
    QFETCH(QString, kind);
    QTemporaryDir repo;
    const QString path = repo.filePath(QStringLiteral("AGENTS.md"));
    // One byte over StateFile::kRepositoryFileCap, the smallest file that must be refused.
    const QByteArray big(StateFile::kRepositoryFileCap + 1, 'x');
    if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(StateFile::writeAtomically(path, big).has_value());
    QVERIFY(!AgentContextFileService::sync(QStringLiteral("ctx"), QStringLiteral("AGENTS.md"), repo.path()));
    QVERIFY(!AgentContextFileService::sync(QString(), QStringLiteral("AGENTS.md"), repo.path()));
    // The big file keeps its size; the /dev/zero link stays a symlink, and the FIFO is not
    // replaced by one.
    if (kind == QLatin1String("big"))
        QCOMPARE(QFileInfo(path).size(), big.size());
    else
        QCOMPARE(QFileInfo(path).isSymLink(), kind == QLatin1String("zero"));
}

void AgentContextFileServiceTest::emptyRepoPathDoesNothing()
{
    // An empty repository path counts as success with nothing to do; the relative AGENTS.md check
    // looks in the working directory, where a path built from an empty root could have landed.
    QVERIFY(AgentContextFileService::sync(QStringLiteral("ctx"), QStringLiteral("AGENTS.md"), QString()));
    QVERIFY(!QFile::exists(QStringLiteral("AGENTS.md")));
}

CORVANE_TEST_MAIN(AgentContextFileServiceTest)
#include "AgentContextFileServiceTest.moc"
