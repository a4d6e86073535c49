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
    void installsOnceReplacingAnOldCopy();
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

CORVANE_TEST_MAIN(TodoReminderSoundTest)
#include "TodoReminderSoundTest.moc"
