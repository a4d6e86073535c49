#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "Services/CoordinationServerService.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class CoordinationServerServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void folderIsTheBaseAndTheRepositoryKey();
};

void CoordinationServerServiceTest::folderIsTheBaseAndTheRepositoryKey()
{
    const QString repo = QStringLiteral("/srv/repos/Grüße app");
    QProcess sha;
    sha.start(QStringLiteral("sha256sum"));
    QVERIFY(sha.waitForStarted());
    sha.write(repo.toUtf8());
    sha.closeWriteChannel();
    QVERIFY(sha.waitForFinished());
    const QString expectedKey = QString::fromLatin1(sha.readAllStandardOutput().left(16));

    QCOMPARE(CoordinationServerService::repoKey(repo), expectedKey);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Corvane Lite/Coordination");
    QCOMPARE(CoordinationServerService::coordinationBaseDirectory(), base);
    QCOMPARE(CoordinationServerService::coordinationDirectory(repo), base + '/' + expectedKey);
    QVERIFY(!QFileInfo::exists(base)); // only named, never created
}

CORVANE_TEST_MAIN(CoordinationServerServiceTest)
#include "CoordinationServerServiceTest.moc"
