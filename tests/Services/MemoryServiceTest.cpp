/*
 * Checks how MemoryService turns a repository path into a memory folder under the home directory.
 * It also checks how the service lists that folder's Markdown files, creates files from typed
 * names, and reads, saves and removes them. Each test uses a repository path of its own, so files
 * written by one test never appear in another's listing. Files are planted with the shared
 * writeFile fixture and checked back through the service.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "Services/MemoryService.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using test::readBytes;
using test::writeFile;

namespace {
// Reduces a listing to bare file names, so a whole ordering can be compared in one QCOMPARE.
QStringList names(const QList<MemoryFile> &files)
{
    QStringList list;
    for (const MemoryFile &file : files)
        list << file.fileName();
    return list;
}
} // namespace

class MemoryServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void folderFollowsTheAgentsEncoding_data();
    void folderFollowsTheAgentsEncoding();
    void listingOrder();
    void createRules_data();
    void createRules();
    void createTwiceKeepsTheText();
    void readsAndWrites();
};

// Each row pairs a repository path with the folder key the service must derive. Every slash, dot,
// underscore and space becomes a hyphen, so "/srv/a b-c" gives "-srv-a-b-c".
void MemoryServiceTest::folderFollowsTheAgentsEncoding_data()
{
    QTest::addColumn<QString>("repo");
    QTest::addColumn<QString>("key");
    QTest::newRow("dots and underscores") << "/Users/ann/my_app.api" << "-Users-ann-my-app-api";
    QTest::newRow("space and hyphen") << "/srv/a b-c" << "-srv-a-b-c";
}

void MemoryServiceTest::folderFollowsTheAgentsEncoding()
{
    QFETCH(QString, repo);
    QFETCH(QString, key);
    // The key goes under a fixed projects folder in the home directory, and the files live in its
    // "memory" subfolder.
    QCOMPARE(MemoryService::memoryDirectory(repo), QDir::homePath() + "/.claude/projects/" + key + "/memory");
    // Listing a missing folder creates nothing.
    QVERIFY(MemoryService::loadFiles(repo).isEmpty());
    // Looking at a missing folder must leave it missing, so loadFiles does no mkpath.
    QVERIFY(!QFileInfo::exists(MemoryService::memoryDirectory(repo)));
}

void MemoryServiceTest::listingOrder()
{
    const QString repo = "/work/listing";
    const QString folder = MemoryService::memoryDirectory(repo);
    // notes.txt and UPPER.MD must be left out of the listing, because only the lower-case .md
    // extension counts.
    for (const char *name : {"zeta.md", "MEMORY.md", "Alpha.md", "beta.md", "notes.txt", "memory.md", "UPPER.MD",
                             "b10.md", "b9.md"})
        writeFile(folder + "/" + name, "x");
    // Case ignored, digits compared as characters.
    QCOMPARE(names(MemoryService::loadFiles(repo)),
             (QStringList{"MEMORY.md", "Alpha.md", "b10.md", "b9.md", "beta.md", "memory.md", "zeta.md"}));
    // MEMORY.md is pulled to the front as the index. The lower-case memory.md is sorted among the
    // rest like any other name.
    QVERIFY(MemoryService::loadFiles(repo).first().isIndex());
}

// An empty expected file name marks a name that create must refuse with an error text. Blank input
// falls back to memory.md, and a name already ending in lower-case .md is kept. Any other name
// gets .md appended, so X.MD becomes X.MD.md. A slash, a leading hyphen, ".", ".." and an embedded
// NUL are all refused.
void MemoryServiceTest::createRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file"); // empty: refused
    QTest::newRow("blanks") << "  \n" << "memory.md";
    QTest::newRow("plain") << "Plan" << "Plan.md";
    QTest::newRow("with extension") << "notes.md" << "notes.md";
    QTest::newRow("upper-case extension") << "X.MD" << "X.MD.md";
    QTest::newRow("slash") << "../escape" << "";
    QTest::newRow("leading hyphen") << "-rf" << "";
    QTest::newRow("dot") << "." << "";
    QTest::newRow("dot dot") << ".." << "";
    QTest::newRow("NUL") << QString(QString("a") + QChar(0) + "b") << "";
}

void MemoryServiceTest::createRules()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    const QString repo = "/work/create";
    const auto created = MemoryService::create(name, repo);
    if (file.isEmpty()) {
        QVERIFY(!created);
        QVERIFY(!created.error().description().isEmpty());
        return;
    }
    QVERIFY(created);
    // The created file sits directly in the repository's memory folder under the derived name, and
    // it exists on disk as soon as create returns.
    QCOMPARE(created->url, MemoryService::memoryDirectory(repo) + "/" + file);
    QVERIFY(QFileInfo(created->url).isFile());
}

// Creating an existing name returns the same file without emptying it. The text saved between the
// two calls survives, and the folder still holds one file.
void MemoryServiceTest::createTwiceKeepsTheText()
{
    const QString repo = "/work/twice";
    const auto first = MemoryService::create("new-memory", repo);
    QVERIFY(first);
    QVERIFY(MemoryService::save("kept", *first));
    const auto second = MemoryService::create("new-memory", repo);
    QVERIFY(second);
    QCOMPARE(*second, *first);
    QCOMPARE(MemoryService::read(*first).text, QString("kept"));
    QCOMPARE(MemoryService::loadFiles(repo).size(), 1);
}

void MemoryServiceTest::readsAndWrites()
{
    const QString repo = "/work/read";
    const QString folder = MemoryService::memoryDirectory(repo);
    // A lone 0xE9 byte is not valid UTF-8, so read reports NotText for the file.
    writeFile(folder + "/latin1.md", "caf\xe9");
    const MemoryFile latin1{folder + "/latin1.md"};
    QCOMPARE(MemoryService::read(latin1).status, StateFile::TextStatus::NotText);
    const MemoryFile missing{folder + "/missing.md"};
    QCOMPARE(MemoryService::read(missing).status, StateFile::TextStatus::Missing);
    // save creates a missing file, and non-ASCII text comes back from read unchanged.
    QVERIFY(MemoryService::save("héllo", missing));
    QCOMPARE(MemoryService::read(missing).text, QString("héllo"));
    QVERIFY(MemoryService::remove(missing));
    QVERIFY(!QFileInfo::exists(missing.url));
    // Removing a file that is already gone reports failure.
    QVERIFY(!MemoryService::remove(missing));
    // name strips only the final .md, so earlier dots in the file name stay.
    QCOMPARE(MemoryFile{"/a/a.b.md"}.name(), QString("a.b"));
}

CORVANE_TEST_MAIN(MemoryServiceTest)
#include "MemoryServiceTest.moc"
