#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Services/SettingsFileWatcher.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
constexpr int kWait = 10000;
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}
} // namespace

// The watcher of a settings folder, on a real folder.
class SettingsFileWatcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aBurstGivesOneCall();
    void stopDropsTheWaitingCall();
    void missingFolder();
};

void SettingsFileWatcherTest::aBurstGivesOneCall()
{
    QTemporaryDir dir;
    int calls = 0;
    SettingsFileWatcher watcher(dir.path(), 0.3, [&calls] { ++calls; });
    watcher.start();
    watcher.start(); // a second start keeps the one watch
    QVERIFY(watcher.isWatching());
    for (int i = 0; i < 10; ++i)
        touch(dir.filePath(QStringLiteral("f%1").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, kWait);
    // A save through a temporary file (a rename into place) is a change too; had the burst
    // given more than one call, the count would now pass 2.
    touch(dir.filePath(QStringLiteral("settings.json.tmp")));
    QVERIFY(QFile::rename(dir.filePath(QStringLiteral("settings.json.tmp")), dir.filePath(QStringLiteral("settings.json"))));
    QTRY_COMPARE_WITH_TIMEOUT(calls, 2, kWait);
}

void SettingsFileWatcherTest::stopDropsTheWaitingCall()
{
    QTemporaryDir dir;
    int stopped = 0;
    int witness = 0;
    SettingsFileWatcher watcher(dir.path(), 0.2, [&stopped] { ++stopped; });
    watcher.start();
    touch(dir.filePath(QStringLiteral("a")));
    QCoreApplication::processEvents(); // the event is taken in and its call waits
    watcher.stop();
    QVERIFY(!watcher.isWatching());
    // A second watcher's call, due after the dropped one would have been, shows it never came.
    SettingsFileWatcher second(dir.path(), 0.2, [&witness] { ++witness; });
    second.start();
    touch(dir.filePath(QStringLiteral("b")));
    QTRY_COMPARE_WITH_TIMEOUT(witness, 1, kWait);
    QCOMPARE(stopped, 0);
}

void SettingsFileWatcherTest::missingFolder()
{
    QTemporaryDir dir;
    SettingsFileWatcher watcher(dir.filePath(QStringLiteral("missing")), 0.3, [] {});
    watcher.start();
    QVERIFY(!watcher.isWatching());
    watcher.stop();
    QDir().mkpath(dir.filePath(QStringLiteral("missing")));
    watcher.start(); // may be tried again once the folder exists
    QVERIFY(watcher.isWatching());
}

CORVANE_TEST_MAIN(SettingsFileWatcherTest)
#include "SettingsFileWatcherTest.moc"
