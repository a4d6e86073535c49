/*
 * Checks the notification switches stored in the standard user defaults, and the one-time
 * migration from a single legacy presence key to separate per-event keys. A switch takes a stored
 * value only when it is a real boolean; any other type counts as absent and gives the default.
 * init clears every key in kKeys before each test, so rows never inherit each other's values.
 */
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/NotificationSettings.h"
#include "support/TestEnvironment.h"

using namespace corvane;
namespace NS = corvane::NotificationSettings;

namespace {
// Every key the settings read or migrate, so init and switches can clear or fill all of them in
// one loop.
const QStringList kKeys{NS::soundsKey,        NS::permissionWaitingKey,  NS::presenceNeedsInputKey,
                        NS::presenceFinishedKey, NS::presenceCrashedKey, NS::todoRemindersKey,
                        NS::muteApprovalSoundsKey, NS::legacyPresenceKey};
UserDefaults &defaults()
{
    return UserDefaults::standard();
}
} // namespace

class NotificationSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void switches_data();
    void switches();
    void migration_data();
    void migration();
};

void NotificationSettingsTest::init()
{
    for (const QString &key : kKeys)
        defaults().remove(key);
}

// When nothing usable is stored, sounds are off, the five notice switches are on, and approval
// sounds are not muted. A string or number, even one that reads like a boolean, is treated as
// absent.
void NotificationSettingsTest::switches_data()
{
    QTest::addColumn<QVariant>("stored"); // stored under every key
    QTest::addColumn<bool>("sounds");
    QTest::addColumn<bool>("notices"); // the five notice switches
    QTest::addColumn<bool>("mute");
    QTest::newRow("nothing stored") << QVariant() << false << true << false;
    QTest::newRow("all true") << QVariant(true) << true << true << true;
    QTest::newRow("all false") << QVariant(false) << false << false << false;
    QTest::newRow("texts count as absent") << QVariant(u"true"_qs) << false << true << false;
    QTest::newRow("numbers count as absent") << QVariant(0.0) << false << true << false;
}

void NotificationSettingsTest::switches()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, sounds);
    QFETCH(bool, notices);
    QFETCH(bool, mute);
    // The same value is written under all keys, so one row covers every switch at once.
    for (const QString &key : kKeys)
        defaults().setValue(key, stored);
    QCOMPARE(NS::soundsEnabled(), sounds);
    // The banner sound is empty exactly when sounds are off.
    QCOMPARE(NS::bannerSound().isEmpty(), !sounds);
    for (bool value : {NS::permissionWaiting(), NS::presenceNeedsInput(), NS::presenceFinished(),
                       NS::presenceCrashed(), NS::todoReminders()})
        QCOMPARE(value, notices);
    QCOMPARE(NS::muteApprovalSounds(), mute);
}

// The legacy key can only turn things off. A stored false disables the three presence switches,
// unless presenceFinished already holds a value of any type, which then wins. A legacy value that
// is not a boolean, or none at all, leaves all three on.
void NotificationSettingsTest::migration_data()
{
    QTest::addColumn<QVariant>("legacy");
    QTest::addColumn<QVariant>("finishedBefore");
    QTest::addColumn<bool>("needsInput");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("crashed");
    QTest::newRow("off, nothing stored") << QVariant(false) << QVariant() << false << false << false;
    QTest::newRow("off, finished kept") << QVariant(false) << QVariant(true) << false << true << false;
    QTest::newRow("a value of another type is kept") << QVariant(false) << QVariant(u"x"_qs) << false << true
                                                     << false;
    QTest::newRow("legacy text is no switch") << QVariant(u"false"_qs) << QVariant() << true << true << true;
    QTest::newRow("no legacy value") << QVariant() << QVariant() << true << true << true;
}

void NotificationSettingsTest::migration()
{
    QFETCH(QVariant, legacy);
    QFETCH(QVariant, finishedBefore);
    QFETCH(bool, needsInput);
    QFETCH(bool, finished);
    QFETCH(bool, crashed);
    defaults().setValue(NS::legacyPresenceKey, legacy);
    defaults().setValue(NS::presenceFinishedKey, finishedBefore);
    // Each run checks the same results and that the legacy key is still there, so migrating twice
    // changes nothing and never deletes it.
    for (int run = 0; run < 2; ++run) { // a second run changes nothing
        NS::migrateLegacyKeysIfNeeded();
        QCOMPARE(NS::presenceNeedsInput(), needsInput);
        QCOMPARE(NS::presenceFinished(), finished);
        QCOMPARE(NS::presenceCrashed(), crashed);
        QCOMPARE(defaults().object(NS::legacyPresenceKey), legacy);
    }
    // A finished value stored beforehand stays exactly as it was, even when it is not a boolean.
    if (finishedBefore.isValid())
        QCOMPARE(defaults().object(NS::presenceFinishedKey), finishedBefore);
}

CORVANE_TEST_MAIN(NotificationSettingsTest)
#include "NotificationSettingsTest.moc"
