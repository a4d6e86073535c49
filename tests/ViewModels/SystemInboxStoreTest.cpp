/*
 * Tests that the release-note inbox store, built over a defaults file in a fresh temporary
 * directory, treats every shipped version as already read on a first run. Versions that appear
 * later stay unread until markRead or markAllRead records them. The seen versions are written back
 * under seenKey, and a stored value of the wrong type is handled as if no value were stored. Tests
 * that check persistence flush the defaults and then build a second UserDefaults on the same file
 * through reopen(), so they see what the store actually wrote.
 */
#include <memory>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "ViewModels/SystemInboxStore.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Only the version and the date are set; the three remaining ReleaseNote fields stay empty, which
// is all the store needs to make an announcement.
ReleaseNote note(const QString &version, const QString &date = QStringLiteral("1 May"))
{
    return ReleaseNote{version, date, {}, {}, {}};
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A missing key reads as an empty list. Each item goes through toString(), and the result is
// sorted, so comparisons do not depend on the order the store writes.
QStringList storedVersions(const UserDefaults &defaults)
{
    QStringList out;
    for (const QVariant &item : defaults.list(SystemInboxStore::seenKey).value_or(QVariantList()))
        out.append(item.toString());
    return sorted(out);
}

} // namespace

// The release-note announcements over a defaults file of their own.
class SystemInboxStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void aFirstRunSeesEveryShippedVersion();
    void aLaterReleaseIsUnreadUntilMarked();
    void markAllReadKeepsVersionsWithoutNotes();
    void aStoredValueOfAnotherTypeCountsAsAbsent_data();
    void aStoredValueOfAnotherTypeCountsAsAbsent();
    void noNotesNoAnnouncements();
    void titlesAndSubtitles();

private:
    std::unique_ptr<UserDefaults> reopen();

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test runs init before each test function, so every test starts with its own empty directory.
// Replacing the pointer deletes the previous QTemporaryDir along with its files.
void SystemInboxStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

// Each call opens a separate UserDefaults on the same path. It only sees data an earlier instance
// wrote if that instance was flushed first.
std::unique_ptr<UserDefaults> SystemInboxStoreTest::reopen()
{
    return std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.json")));
}

void SystemInboxStoreTest::aFirstRunSeesEveryShippedVersion()
{
    auto defaults = reopen();
    // No seen list is stored yet, so this counts as a first run: all three versions are recorded
    // as seen and none counts as unread.
    SystemInboxStore store(*defaults, {note("1.0"), note("1.1"), note("1.2")});
    QCOMPARE(store.unreadCount(), 0);
    QCOMPARE(store.announcements().size(), 3);
    for (const auto &announcement : store.announcements())
        QVERIFY(!store.isUnread(announcement));
    defaults->flush();
    QCOMPARE(storedVersions(*reopen()), (QStringList{"1.0", "1.1", "1.2"}));
}

void SystemInboxStoreTest::aLaterReleaseIsUnreadUntilMarked()
{
    {
        // The first launch lives in its own scope, so its defaults object is flushed and destroyed
        // before the second launch opens the file.
        auto defaults = reopen();
        SystemInboxStore first(*defaults, {note("1.0"), note("1.1")});
        defaults->flush();
    }
    auto defaults = reopen();
    // Versions 1.0 and 1.1 are stored, so 1.2 is the only unread version and unreadCount is 1.
    SystemInboxStore store(*defaults, {note("1.2"), note("1.1"), note("1.0")});
    QCOMPARE(store.unreadCount(), 1);
    // The first announcement is the 1.2 note, which is also first in the list passed in.
    const SystemInboxStore::Announcement newest = store.announcements().first();
    QCOMPARE(newest.id, QStringLiteral("1.2"));
    QVERIFY(store.isUnread(newest));
    QVERIFY(!store.isUnread(store.announcements().at(1)));

    QSignalSpy writes(defaults.get(), &UserDefaults::valueChanged);
    QSignalSpy seen(&store, &SystemInboxStore::seenChanged);
    store.markRead(newest);
    // Marking the same announcement a second time must change nothing: one defaults write and one
    // seenChanged in total.
    store.markRead(newest);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(seen.count(), 1);
    QCOMPARE(store.unreadCount(), 0);
    defaults->flush();
    // Read across launches.
    auto again = reopen();
    // This store reads the flushed file, so 1.2 is already seen.
    SystemInboxStore later(*again, {note("1.2"), note("1.1"), note("1.0")});
    QCOMPARE(later.unreadCount(), 0);
}

void SystemInboxStoreTest::markAllReadKeepsVersionsWithoutNotes()
{
    auto defaults = reopen();
    // Seeding the list with 0.9, a version that has no note, means the key exists. This is
    // therefore not a first run, and both 1.0 and 1.1 count as unread.
    defaults->setValue(SystemInboxStore::seenKey, QStringList{QStringLiteral("0.9")});
    SystemInboxStore store(*defaults, {note("1.0"), note("1.1")});
    QCOMPARE(store.unreadCount(), 2);
    QSignalSpy seen(&store, &SystemInboxStore::seenChanged);
    // Both versions are recorded with a single seenChanged, and 0.9 stays in the stored list even
    // though no note matches it.
    store.markAllRead();
    QCOMPARE(store.unreadCount(), 0);
    QCOMPARE(seen.count(), 1);
    QCOMPARE(storedVersions(*defaults), (QStringList{"0.9", "1.0", "1.1"}));
}

void SystemInboxStoreTest::aStoredValueOfAnotherTypeCountsAsAbsent_data()
{
    // Each row stores a value under seenKey that is not a list of strings: plain text, a number,
    // or a list with one number in it.
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("text") << QVariant(QStringLiteral("1.0"));
    QTest::newRow("number") << QVariant(3.0);
    QTest::newRow("list holding a number") << QVariant(QVariantList{QStringLiteral("1.0"), 2.0});
}

void SystemInboxStoreTest::aStoredValueOfAnotherTypeCountsAsAbsent()
{
    QFETCH(QVariant, stored);
    auto defaults = reopen();
    QVERIFY(defaults->setValue(SystemInboxStore::seenKey, stored));
    SystemInboxStore store(*defaults, {note("1.0"), note("2.0")});
    // The wrong-typed value is handled like a missing key. Every shipped version counts as read,
    // and the key is overwritten with the list of shipped versions.
    QCOMPARE(store.unreadCount(), 0);
    QCOMPARE(storedVersions(*defaults), (QStringList{"1.0", "2.0"}));
}

void SystemInboxStoreTest::noNotesNoAnnouncements()
{
    auto defaults = reopen();
    // With no notes there is nothing to announce. The key is still written, though, so this run is
    // not taken for a first run later.
    SystemInboxStore store(*defaults, {});
    QVERIFY(store.announcements().isEmpty());
    QCOMPARE(store.unreadCount(), 0);
    // A first run stores an empty list, so a later build's notes are news.
    QCOMPARE(defaults->list(SystemInboxStore::seenKey), std::optional<QVariantList>(QVariantList()));
}

void SystemInboxStoreTest::titlesAndSubtitles()
{
    auto defaults = reopen();
    // The title is the version after a fixed product prefix. The subtitle joins a fixed label and
    // the note's date with a middle dot.
    SystemInboxStore store(*defaults, {note(QStringLiteral("2.1.0"), QStringLiteral("March 3, 2026"))});
    const SystemInboxStore::Announcement announcement = store.announcements().first();
    QCOMPARE(announcement.id, QStringLiteral("2.1.0"));
    QCOMPARE(announcement.title, QStringLiteral("Corvane Hub 2.1.0"));
    QCOMPARE(announcement.subtitle, QStringLiteral("What's new \u00b7 March 3, 2026"));
}

CORVANE_TEST_MAIN(SystemInboxStoreTest)
#include "SystemInboxStoreTest.moc"
