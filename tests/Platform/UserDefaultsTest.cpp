/*
 * Exercises UserDefaults, a key-value store kept as a JSON object in a file, through its public
 * API. The tests cover typed reads, the managed, user and registered-default lookup order, the
 * valueChanged signal, setting aside a file that does not parse, delayed and coalesced writes, and
 * merging when two instances share one file. Most tests build their own store on a file inside a
 * QTemporaryDir. Two tests depend on the HOME and XDG_CONFIG_HOME of the test environment instead.
 * Files are read back through fileMap rather than through the class, so the tests fix the on-disk
 * JSON as well as the in-memory view.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/StateFile.h"
#include "Platform/UserDefaults.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// QTest runs each private slot as one test case; a slot with a _data companion runs once for each
// row that companion adds.
class UserDefaultsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typesSurviveAReload_data();
    void typesSurviveAReload();
    void wrongTypeReadsAsAbsent();
    void lookupOrderManagedUserRegistered();
    void literalKeysAndChangeSignal();
    void corruptFileIsSetAsideNotOverwritten();
    void standardStoreLivesUnderXdgConfig();
    void noEnvironmentVariableReplacesManagedValues();
    void unsupportedTypeIsRefused();
    void changesAreCoalescedAndFlushed();
    void writesHappenWithoutFlush();
    void twoInstancesKeepEachOthersChanges();
    void removalInOneInstanceIsNotUndoneByTheOther();
    void sameKeyLastWriterWins();
};

namespace {

// Returns the file's top-level JSON object as a map. A missing or unreadable file gives an empty
// map, and so does one that is not a JSON object, because fromJson then yields a null document
// whose object() is empty. JSON numbers come back as doubles, which is why the tests compare
// against values like QVariant(1.0).
QVariantMap fileMap(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().toVariantMap();
}

} // namespace

// Each row is one value the store must round-trip through its file with both value and metatype
// intact.
void UserDefaultsTest::typesSurviveAReload_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("bool") << QVariant(true);
    // JSON has a single number type, so the row uses a double; an int set here would reload as a
    // double and fail the metatype check.
    QTest::newRow("int becomes number") << QVariant(42.0);
    QTest::newRow("double") << QVariant(1.25);
    QTest::newRow("text") << QVariant(QStringLiteral("Grüße"));
    // The text has JSON syntax, yet it must reload as the same QString and not as some other type.
    QTest::newRow("text that looks like json") << QVariant(QStringLiteral("{\"$data\":\"AA==\"}"));
    // The explicit length 4 keeps the leading zero byte, which the char-pointer constructor alone
    // would treat as the end of the data.
    QTest::newRow("data") << QVariant(QByteArray("\x00\xff{}", 4));
    QTest::newRow("date") << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC));
    // Lists and maps may nest and mix the types above, QByteArray included, and every element must
    // keep its type.
    QTest::newRow("list") << QVariant(QVariantList{1.0, QStringLiteral("a"), QByteArray("b"), false});
    QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("k"), QVariantList{2.0}},
                                                 {QStringLiteral("d"), QByteArray("x")}});
}

// The first store is destroyed before the second opens the same file, and no flush is called, so
// the test expects the value on disk once the first store is gone.
void UserDefaultsTest::typesSurviveAReload()
{
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.json"));
    {
        UserDefaults d(file);
        QVERIFY(d.setValue(QStringLiteral("key"), value));
        QCOMPARE(d.object(QStringLiteral("key")), value);
    }
    UserDefaults reloaded(file);
    const QVariant back = reloaded.object(QStringLiteral("key"));
    // Comparing metaType first catches a value that QVariant would call equal through conversion
    // but that reloads as another type.
    QCOMPARE(back.metaType(), value.metaType());
    QCOMPARE(back, value);
}

// Each typed accessor gives an empty optional when the stored value has another type, with no
// conversion. The string "1.5" is not a number; 1.5 is neither a string nor a bool; true is not a
// number; and bytes holding list-like text are neither a list nor a string.
void UserDefaultsTest::wrongTypeReadsAsAbsent()
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath(QStringLiteral("d.json")));
    d.setValue(QStringLiteral("n"), 1.5);
    d.setValue(QStringLiteral("s"), QStringLiteral("1.5"));
    d.setValue(QStringLiteral("b"), true);
    d.setValue(QStringLiteral("data"), QByteArray("[1]"));
    QCOMPARE(d.number(QStringLiteral("n")), std::optional(1.5));
    QVERIFY(!d.number(QStringLiteral("s")));
    QVERIFY(!d.string(QStringLiteral("n")));
    QVERIFY(!d.boolean(QStringLiteral("n")));
    QVERIFY(!d.number(QStringLiteral("b")));
    QVERIFY(!d.list(QStringLiteral("data")));
    QVERIFY(!d.string(QStringLiteral("data")));
    // boolValue falls back to the default it is given when the key is absent.
    QCOMPARE(d.boolValue(QStringLiteral("missing"), true), true);
}

// The second constructor argument names a file of managed values. These win over the user's
// values, which in turn win over registered defaults.
void UserDefaultsTest::lookupOrderManagedUserRegistered()
{
    QTemporaryDir dir;
    const QString managed = dir.filePath(QStringLiteral("managed.json"));
    QVERIFY(StateFile::writeAtomically(managed, R"({"analyticsEnabled": false})").has_value());
    UserDefaults d(dir.filePath(QStringLiteral("d.json")), managed);
    // Registered defaults only fill what neither layer holds: autoLearn reads true until the user
    // sets false.
    d.registerDefaults({{QStringLiteral("analyticsEnabled"), true}, {QStringLiteral("autoLearn"), true}});
    QCOMPARE(d.boolean(QStringLiteral("autoLearn")), std::optional(true));
    d.setValue(QStringLiteral("autoLearn"), false);
    QCOMPARE(d.boolean(QStringLiteral("autoLearn")), std::optional(false));
    // Setting true is accepted, but the managed false still reads back, and isManaged reports the
    // key.
    d.setValue(QStringLiteral("analyticsEnabled"), true);
    QCOMPARE(d.boolean(QStringLiteral("analyticsEnabled")), std::optional(false));
    QVERIFY(d.isManaged(QStringLiteral("analyticsEnabled")));
    // registered defaults never reach the file
    d.remove(QStringLiteral("autoLearn"));
    // flush forces the pending write so the file can be inspected at once.
    d.flush();
    const QVariantMap written = fileMap(d.filePath());
    // The user's own analyticsEnabled is still written, even though the managed value hides it on
    // read.
    QVERIFY(written.contains(QStringLiteral("analyticsEnabled")));
    // Once the user value is removed, no entry for autoLearn is written, not even the registered
    // default.
    QVERIFY(!written.contains(QStringLiteral("autoLearn")));
}

// Keys are used exactly as given, so one with a colon and slashes must round-trip. valueChanged
// fires once per real change, with the key as its first argument.
void UserDefaultsTest::literalKeysAndChangeSignal()
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath(QStringLiteral("d.json")));
    QSignalSpy spy(&d, &UserDefaults::valueChanged);
    const QString key = QStringLiteral("commitDraft:/home/me/repo.git/sub");
    d.setValue(key, QStringLiteral("draft"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), key);
    // the same value again is no change; the same number as an int neither
    d.setValue(key, QStringLiteral("draft"));
    // The stored 2.0 and the int 2 count as the same value. The count of 2 therefore comes only
    // from the first draft set and the first set of n.
    d.setValue(QStringLiteral("n"), 2.0);
    d.setValue(QStringLiteral("n"), 2);
    QCOMPARE(spy.count(), 2);
    // Registering a new default changes what r reads and emits once; registering the same default
    // again does not, taking the count to 3.
    d.registerDefaults({{QStringLiteral("r"), true}});
    d.registerDefaults({{QStringLiteral("r"), true}});
    QCOMPARE(spy.count(), 3);
    d.flush();
    // A fresh instance on the flushed file reads the literal key back.
    UserDefaults reloaded(d.filePath());
    QCOMPARE(reloaded.string(key), std::optional(QStringLiteral("draft")));
    // Removing a key that was never set is no change and emits nothing.
    d.remove(QStringLiteral("never-set"));
    QCOMPARE(spy.count(), 3);
}

// An unparsable file reads as empty and is not overwritten in place. By the time the first
// setValue returns, exactly one copy matching d.json.corrupt-* holds the original bytes.
void UserDefaultsTest::corruptFileIsSetAsideNotOverwritten()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.json"));
    QVERIFY(StateFile::writeAtomically(file, "{ not json").has_value());
    UserDefaults d(file);
    QVERIFY(!d.contains(QStringLiteral("x")));
    d.setValue(QStringLiteral("x"), 1);
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("d.json.corrupt-*")});
    QCOMPARE(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("{ not json"));
}

// standardFilePath joins XDG_CONFIG_HOME with a fixed folder and file name. The second check
// confirms the environment puts that path under HOME.
void UserDefaultsTest::standardStoreLivesUnderXdgConfig()
{
    QCOMPARE(UserDefaults::standardFilePath(),
             qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Corvane Lite/defaults.json"));
    QVERIFY(UserDefaults::standardFilePath().startsWith(qEnvironmentVariable("HOME")));
}

// UserDefaults::standard() ignores a file named by CORVANE_MANAGED_DEFAULTS: the planted
// analyticsEnabled is not managed. The updateChannel key written to etc/managed.json under HOME's
// parent directory is managed.
void UserDefaultsTest::noEnvironmentVariableReplacesManagedValues()
{
    QTemporaryDir dir;
    const QString planted = dir.filePath(QStringLiteral("planted.json"));
    QVERIFY(StateFile::writeAtomically(planted, R"({"analyticsEnabled": true})").has_value());
    qputenv("CORVANE_MANAGED_DEFAULTS", QFile::encodeName(planted));
    // The test environment's stand-in for the administrator's profile.
    const QString admin =
        QFileInfo(qEnvironmentVariable("HOME")).absolutePath() + QStringLiteral("/etc/managed.json");
    // The etc directory is created first, because the managed file is written into it.
    QVERIFY(QDir().mkpath(QFileInfo(admin).absolutePath()));
    QVERIFY(StateFile::writeAtomically(admin, R"({"updateChannel": "stable"})").has_value());

    // No other test here calls standard(), so the shared store is first created after both files
    // exist.
    UserDefaults &standard = UserDefaults::standard();
    QVERIFY(!standard.isManaged(QStringLiteral("analyticsEnabled")));
    QVERIFY(standard.isManaged(QStringLiteral("updateChannel")));
    // The variable is cleared so later tests in the run do not see it.
    qunsetenv("CORVANE_MANAGED_DEFAULTS");
}

// setValue returns false for a type the store cannot write, such as QPoint, and stores nothing
// under the key.
void UserDefaultsTest::unsupportedTypeIsRefused()
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath(QStringLiteral("d.json")));
    QVERIFY(!d.setValue(QStringLiteral("k"), QVariant::fromValue(QPoint(1, 2))));
    QVERIFY(!d.contains(QStringLiteral("k")));
}

// With a one-hour delay, the hundred sets and one remove stay in memory until flush writes them
// together. k0 is gone, leaving 99 keys, and the int 99 reads back from the file as 99.0.
void UserDefaultsTest::changesAreCoalescedAndFlushed()
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath(QStringLiteral("d.json")));
    d.setWriteDelay(std::chrono::hours(1));
    for (int i = 0; i < 100; ++i)
        d.setValue(QStringLiteral("k%1").arg(i), i);
    d.remove(QStringLiteral("k0"));
    // nothing is written on the caller's thread before the delay or a flush
    QVERIFY(!QFile::exists(d.filePath()));
    d.flush();
    const QVariantMap written = fileMap(d.filePath());
    QCOMPARE(written.size(), 99);
    QCOMPARE(written.value(QStringLiteral("k99")), QVariant(99.0));
}

// A 1 ms delay lets the store's timer write without flush. QTRY_COMPARE processes events until the
// file shows the value, first for "x" and then for the later change to "y".
void UserDefaultsTest::writesHappenWithoutFlush()
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath(QStringLiteral("d.json")));
    d.setWriteDelay(std::chrono::milliseconds(1));
    d.setValue(QStringLiteral("a"), QStringLiteral("x"));
    QTRY_COMPARE(fileMap(d.filePath()).value(QStringLiteral("a")), QVariant(QStringLiteral("x")));
    d.setValue(QStringLiteral("a"), QStringLiteral("y"));
    QTRY_COMPARE(fileMap(d.filePath()).value(QStringLiteral("a")), QVariant(QStringLiteral("y")));
}

// Two stores on one file do not wipe out each other's keys: the second flush keeps fromFirst,
// which only the first store set.
void UserDefaultsTest::twoInstancesKeepEachOthersChanges()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.json"));
    UserDefaults first(file);
    UserDefaults second(file);
    first.setValue(QStringLiteral("fromFirst"), 1);
    first.flush();
    // The spy starts after the first store's flush, so any fromFirst emission it records comes
    // from the second store's own set or flush.
    QSignalSpy secondChanged(&second, &UserDefaults::valueChanged);
    second.setValue(QStringLiteral("fromSecond"), 2);
    second.flush();
    const QVariantMap written = fileMap(file);
    QCOMPARE(written.value(QStringLiteral("fromFirst")), QVariant(1.0));
    QCOMPARE(written.value(QStringLiteral("fromSecond")), QVariant(2.0));
    // the second instance now sees the first one's value, and says so
    QCOMPARE(second.number(QStringLiteral("fromFirst")), std::optional(1.0));
    // contains matches an emission whose argument list is exactly that one key.
    QVERIFY(secondChanged.contains({QStringLiteral("fromFirst")}));
}

// A key removed and flushed by one store must stay removed when the other store, which loaded it
// earlier, flushes an unrelated change.
void UserDefaultsTest::removalInOneInstanceIsNotUndoneByTheOther()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.json"));
    QVERIFY(StateFile::writeAtomically(file, R"({"gone": true, "kept": 1})").has_value());
    UserDefaults first(file);
    UserDefaults second(file);
    first.remove(QStringLiteral("gone"));
    first.flush();
    second.setValue(QStringLiteral("other"), QStringLiteral("v"));
    second.flush();
    const QVariantMap written = fileMap(file);
    QVERIFY(!written.contains(QStringLiteral("gone")));
    QCOMPARE(written.value(QStringLiteral("kept")), QVariant(1.0));
    QCOMPARE(written.value(QStringLiteral("other")), QVariant(QStringLiteral("v")));
    // The second store's in-memory view has dropped gone as well once it has flushed.
    QVERIFY(!second.contains(QStringLiteral("gone")));
}

// For a key set by both stores, the later flush decides what is on disk.
void UserDefaultsTest::sameKeyLastWriterWins()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.json"));
    UserDefaults first(file);
    UserDefaults second(file);
    first.setValue(QStringLiteral("k"), QStringLiteral("first"));
    second.setValue(QStringLiteral("k"), QStringLiteral("second"));
    first.flush();
    second.flush();
    QCOMPARE(fileMap(file).value(QStringLiteral("k")), QVariant(QStringLiteral("second")));
    // a broken file in between is set aside and the known values are written again
    QVERIFY(StateFile::writeAtomically(file, "{ broken").has_value());
    first.setValue(QStringLiteral("n"), 3);
    first.flush();
    const QVariantMap written = fileMap(file);
    QCOMPARE(written.value(QStringLiteral("n")), QVariant(3.0));
    QVERIFY(written.contains(QStringLiteral("k")));
    // Only one file is set aside, because every earlier write in this directory was valid JSON.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("d.json.corrupt-*")}).size(), 1);
}

CORVANE_TEST_MAIN(UserDefaultsTest)
#include "UserDefaultsTest.moc"
