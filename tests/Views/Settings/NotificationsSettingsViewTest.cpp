/*
 * Checks each notifications toggle against its key in UserDefaults::standard() and against the
 * reader the notifying code calls, so the pane and the readers agree on defaults. init removes all
 * nine keys from the shared defaults before building the view, so every row starts unset.
 * toggleStoresItsKey clicks a toggle twice, checking after each click the stored value and the
 * reader's answer, and finally that no other key was written.
 */
#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/NotificationSettings.h"
#include "ViewModels/NotificationsStore.h"
#include "ViewModels/PRReviewWatcher.h"
#include "Views/Settings/NotificationsSettingsView.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
// All nine keys the pane writes; cleared in init and used to check that a click writes only its
// own key.
const QStringList kKeys{"notif.permissionWaiting", "notif.presence.needsInput", "notif.presence.finished",
                        "notif.presence.crashed",  "notif.todoReminders",       "notif.sounds",
                        "muteApprovalSounds",      "inbox.notifyOnNew",         "inbox.show.reviewDecision"};
}

// The Notifications pane: nine toggles, each bound to its key with the readers' defaults.
class NotificationsSettingsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void toggleStoresItsKey_data();
    void toggleStoresItsKey();

    void controlsAreNamed();
private:
    std::unique_ptr<NotificationsSettingsView> m_view;
};

void NotificationsSettingsViewTest::init()
{
    for (const QString &key : kKeys)
        UserDefaults::standard().remove(key);
    m_view = std::make_unique<NotificationsSettingsView>();
    m_view->show();
}

void NotificationsSettingsViewTest::cleanup()
{
    m_view.reset();
}

// storedWhenOff is the value written when the toggle is unchecked; only muteApprovalSounds stores
// true then, because its reader is inverted.
void NotificationsSettingsViewTest::toggleStoresItsKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("onByDefault");
    QTest::addColumn<bool>("storedWhenOff");
    // What the parts that raise notices read, with the same defaults.
    QTest::addColumn<std::function<bool()>>("reader");
    using R = std::function<bool()>;
    QTest::newRow("needs permission") << "notif.permissionWaiting" << "Needs permission" << true << false
                                      << R(NotificationSettings::permissionWaiting);
    QTest::newRow("needs input") << "notif.presence.needsInput" << "Needs input" << true << false
                                 << R(NotificationSettings::presenceNeedsInput);
    QTest::newRow("finished") << "notif.presence.finished" << "Finished" << true << false
                              << R(NotificationSettings::presenceFinished);
    QTest::newRow("crashed") << "notif.presence.crashed" << "Crashed" << true << false
                             << R(NotificationSettings::presenceCrashed);
    QTest::newRow("new inbox items") << "inbox.notifyOnNew" << "New inbox items" << true << false
                                     << R(NotificationsStore::notifyOnNewEnabled);
    QTest::newRow("pr reviews") << "inbox.show.reviewDecision" << "PR reviews" << true << false
                                << R(PRReviewWatcher::reviewNotificationsEnabled);
    QTest::newRow("todo reminders") << "notif.todoReminders" << "Todo reminders" << true << false
                                    << R(NotificationSettings::todoReminders);
    // Inverted: the chime plays while nothing mutes it.
    QTest::newRow("waiting sound") << "muteApprovalSounds" << "Waiting sound" << true << true
                                   << R([] { return !NotificationSettings::muteApprovalSounds(); });
    QTest::newRow("notification sounds") << "notif.sounds" << "Notification sounds" << false << false
                                         << R(NotificationSettings::soundsEnabled);
}

// Example for "notification sounds": off by default, so the first click checks it and stores true
// and the second stores false. For "waiting sound", the first click unchecks it and stores true,
// and the inverted reader then gives false.
void NotificationsSettingsViewTest::toggleStoresItsKey()
{
    QFETCH(QString, key);
    QFETCH(QString, title);
    QFETCH(bool, onByDefault);
    QFETCH(bool, storedWhenOff);
    QFETCH(std::function<bool()>, reader);
    auto *toggle = m_view->findChild<QCheckBox *>(QStringLiteral("toggle.") + key);
    QVERIFY(toggle);
    QCOMPARE(toggle->accessibleName(), title);
    QCOMPARE(toggle->isChecked(), onByDefault);
    QCOMPARE(reader(), onByDefault);
    // Nothing is stored yet, so the checked state above came from the default the readers also
    // use.
    QVERIFY(!UserDefaults::standard().contains(key));

    toggle->click();
    QCOMPARE(UserDefaults::standard().boolean(key), std::optional(onByDefault ? storedWhenOff : !storedWhenOff));
    QCOMPARE(reader(), !onByDefault);
    toggle->click();
    QCOMPARE(UserDefaults::standard().boolean(key), std::optional(onByDefault ? !storedWhenOff : storedWhenOff));
    QCOMPARE(reader(), onByDefault);
    // Only this toggle's key was written.
    for (const QString &other : kKeys)
        QCOMPARE(UserDefaults::standard().contains(other), other == key);
}

void NotificationsSettingsViewTest::controlsAreNamed()
{
    QWidget *view = m_view.get();
    const QStringList unnamed = test::unnamedControls(view);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

CORVANE_TEST_MAIN(NotificationsSettingsViewTest)
#include "NotificationsSettingsViewTest.moc"
