/*
 * Tests the store of one build command per folder, kept as a JSON object file. Each test gets its
 * own XDG_DATA_HOME with the app's folder made inside it, and readStored and writeStored reach the
 * file at fileURL directly so the stored bytes can be compared. The cases cover a round trip with
 * key forms and trimming, bad files set aside under a corrupt-* name before the next save, and a
 * failed write returning false while the value is still answered.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "Services/BuildCommandStore.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class BuildCommandStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void storedFormRoundTrips();
    void badFileIsSetAsideBeforeTheNextSave_data();
    void badFileIsSetAsideBeforeTheNextSave();
    void failedWriteIsReported();

private:
    QByteArray readStored() const;
    void writeStored(const QByteArray &data) const;

    std::unique_ptr<QTemporaryDir> m_data;
};

void BuildCommandStoreTest::init()
{
    // A data folder of its own for every test: the store reads each folder once.
    m_data = std::make_unique<QTemporaryDir>();
    // Set before the store is used in this test so fileURL falls under this folder.
    qputenv("XDG_DATA_HOME", m_data->path().toUtf8());
    // The store's folder exists from the start, except where failedWriteIsReported replaces it
    // with a file.
    QVERIFY(QDir().mkpath(m_data->path() + "/Corvane Lite"));
}

QByteArray BuildCommandStoreTest::readStored() const
{
    QFile file(BuildCommandStore::fileURL());
    // A missing or unopenable file reads as empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BuildCommandStoreTest::writeStored(const QByteArray &data) const
{
    QFile file(BuildCommandStore::fileURL());
    // Opening write-only truncates any earlier content.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

void BuildCommandStoreTest::storedFormRoundTrips()
{
    // Keys stored with escaped slashes, the form the store itself writes.
    writeStored(R"({"\/r\/app":"make dev"})");
    QCOMPARE(BuildCommandStore::command("/r/app/"), QStringLiteral("make dev")); // key forms meet
    // The command is trimmed of its spaces and newline, and the whole file is rewritten in this
    // exact compact form with both keys.
    QVERIFY(BuildCommandStore::setCommand("  npm run start \n", "/r/web"));
    QCOMPARE(readStored(), QByteArray(R"({"\/r\/app":"make dev","\/r\/web":"npm run start"})"));
    // Whitespace alone counts as empty and removes the folder's entry from the file.
    QVERIFY(BuildCommandStore::setCommand(" \n ", "/r/app")); // empty removes
    QCOMPARE(BuildCommandStore::command("/r/app"), QString());
    QCOMPARE(readStored(), QByteArray(R"({"\/r\/web":"npm run start"})"));
}

void BuildCommandStoreTest::badFileIsSetAsideBeforeTheNextSave_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("unreadable");
    // Truncated JSON.
    QTest::newRow("not JSON") << QByteArray("{\"\\/r\":") << false;
    QTest::newRow("not an object") << QByteArray("[\"make\"]") << false;
    // Valid content, but every permission is taken away so the file cannot be opened.
    QTest::newRow("unreadable") << QByteArray(R"({"\/r":"make"})") << true;
}

void BuildCommandStoreTest::badFileIsSetAsideBeforeTheNextSave()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, unreadable);
    // Root opens files without permission bits, so the unreadable row would test nothing.
    if (unreadable && ::geteuid() == 0)
        QSKIP("root reads every file");
    writeStored(content);
    if (unreadable)
        QFile::setPermissions(BuildCommandStore::fileURL(), QFileDevice::Permissions());
    // A bad file reads as no commands at all.
    QCOMPARE(BuildCommandStore::command("/r"), QString());
    QVERIFY(BuildCommandStore::setCommand("make", "/x"));
    // The save starts from an empty set, not from the bad content.
    QCOMPARE(readStored(), QByteArray(R"({"\/x":"make"})"));
    const QStringList aside =
        QDir(m_data->path() + "/Corvane Lite").entryList({"buildCommands.json.corrupt-*"}, QDir::Files);
    // Exactly one copy is set aside for the one bad file.
    QCOMPARE(aside.size(), 1);
    const QString asidePath = m_data->path() + "/Corvane Lite/" + aside.first();
    // Read permission is restored on the copy so its bytes can be compared; it must hold the bad
    // content unchanged.
    QFile::setPermissions(asidePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile kept(asidePath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
}

void BuildCommandStoreTest::failedWriteIsReported()
{
    // The folder the file belongs in is a file: nothing can be written.
    QVERIFY(QDir(m_data->path() + "/Corvane Lite").removeRecursively());
    QFile blocker(m_data->path() + "/Corvane Lite");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // setCommand reports the failed write by returning false.
    QVERIFY(!BuildCommandStore::setCommand("make", "/r"));
    // The new value is still answered after the failed write.
    QCOMPARE(BuildCommandStore::command("/r"), QStringLiteral("make"));
}

CORVANE_TEST_MAIN(BuildCommandStoreTest)
#include "BuildCommandStoreTest.moc"
