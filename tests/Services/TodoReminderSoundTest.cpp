#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include "Services/AppSounds.h"
#include "Services/TodoReminderSound.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The reminder sound lands in the user's sounds folder, where the notification service finds it.
class TodoReminderSoundTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { TodoReminderSound::forgetInstalledForTesting(); }
    void installsOnceReplacingAnOldCopy();
    void anIdenticalCopyIsLeftAlone();
};

void TodoReminderSoundTest::installsOnceReplacingAnOldCopy()
{
    const QString path = TodoReminderSound::installedPath();
    QCOMPARE(path, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                       + QStringLiteral("/sounds/todo_reminder.wav"));
    QVERIFY(path.startsWith(qEnvironmentVariable("HOME"))); // the test's private home
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older clip");
    old.close();

    TodoReminderSound::ensureInstalled();
    QVERIFY(TodoReminderSound::isInstalled());
    QFile installed(path);
    QVERIFY(installed.open(QIODevice::ReadOnly));
    const QByteArray clip = AppSounds::data(QStringLiteral("todo_reminder"));
    QVERIFY(clip.startsWith("RIFF"));
    QCOMPARE(installed.readAll(), clip);

    // Once per run: a second call does not write again.
    QVERIFY(QFile::remove(path));
    TodoReminderSound::ensureInstalled();
    QVERIFY(!QFile::exists(path));
}

// Every launch finds the copy of the last one: it is left as it is, not written and synced again.
void TodoReminderSoundTest::anIdenticalCopyIsLeftAlone()
{
    const QString path = TodoReminderSound::installedPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile::remove(path);
    QFile copy(path);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(AppSounds::data(QStringLiteral("todo_reminder")));
    copy.close();
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    TodoReminderSound::ensureInstalledInBackground().waitForFinished();
    QVERIFY(TodoReminderSound::isInstalled());
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino); // an atomic rewrite would have put a new file in place
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

CORVANE_TEST_MAIN(TodoReminderSoundTest)
#include "TodoReminderSoundTest.moc"
