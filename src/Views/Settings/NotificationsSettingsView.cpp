/*
 * Builds the Notifications form: four sections of switches, with help text under them. Each switch
 * is tied by SettingsForm::bindToggle to one settings key and a fallback value. The view keeps no
 * state of its own after construction; each bound switch carries the link to its key.
 */
#include "Views/Settings/NotificationsSettingsView.h"

#include <QVBoxLayout>

#include "Services/NotificationSettings.h"
#include "ViewModels/NotificationsStore.h"
#include "ViewModels/PRReviewWatcher.h"
#include "Views/Settings/SettingsForm.h"

namespace corvane {

NotificationsSettingsView::NotificationsSettingsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("notificationsSettings"));
    setAccessibleName(QStringLiteral("Notifications"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(QStringLiteral("notificationsForm"), this);
    layout->addWidget(form);
    // Each switch is named "toggle." plus its key, so it can be found by the key it controls.
    // fallback is passed for a key with nothing stored yet. inverted is passed to bindToggle
    // unchanged.
    const auto toggle = [](QWidget *section, const QString &key, const QString &title, bool fallback,
                           bool inverted = false) {
        SettingsForm::bindToggle(SettingsForm::addToggle(section, QStringLiteral("toggle.") + key, title), key,
                                 fallback, inverted);
    };
    namespace N = NotificationSettings;

    QWidget *agents = form->addSection(QStringLiteral("Agents"));
    // Every Agents, GitHub and Other switch is given fallback true; only the two Sounds switches
    // are given false.
    toggle(agents, N::permissionWaitingKey, QStringLiteral("Needs permission"), true);
    SettingsForm::addHelp(agents, QStringLiteral("Notify when an agent is waiting for tool approval while the app is "
                                                 "in the background."));
    toggle(agents, N::presenceNeedsInputKey, QStringLiteral("Needs input"), true);
    toggle(agents, N::presenceFinishedKey, QStringLiteral("Finished"), true);
    toggle(agents, N::presenceCrashedKey, QStringLiteral("Crashed"), true);
    SettingsForm::addHelp(agents, QStringLiteral("Presence notifications fire only for the agent you're not "
                                                 "currently looking at. \"Finished\" fires only for a job that ran at "
                                                 "least a minute."));

    // The desktop asks no permission to show notifications: switching on only stores.
    QWidget *github = form->addSection(QStringLiteral("GitHub"));
    // The GitHub keys belong to the inbox store and the review watcher; the rest come from
    // NotificationSettings.
    toggle(github, NotificationsStore::notifyOnNewKey, QStringLiteral("New inbox items"), true);
    toggle(github, PRReviewWatcher::reviewNotificationsKey, QStringLiteral("PR reviews"), true);
    SettingsForm::addHelp(github, QStringLiteral("Banners when a watched PR is approved or gets changes requested, or "
                                                 "when new inbox items arrive."));

    QWidget *other = form->addSection(QStringLiteral("Other"));
    toggle(other, N::todoRemindersKey, QStringLiteral("Todo reminders"), true);
    SettingsForm::addHelp(other, QStringLiteral("Scheduled reminders for todos that have a reminder date."));

    QWidget *sounds = form->addSection(QStringLiteral("Sounds"));
    // This is the only switch bound with inverted set. Its key is the mute setting, while its
    // label names the sound, and it is given fallback false.
    toggle(sounds, N::muteApprovalSoundsKey, QStringLiteral("Waiting sound"), false, true);
    SettingsForm::addHelp(sounds, QStringLiteral("The in-app chime when an agent is waiting on you — a tool approval "
                                                 "or a question. Plays instead of the notification sound, never on top "
                                                 "of it."));
    // A separate key from the waiting sound. Per the help text above it, the chime plays instead
    // of the notification sound.
    toggle(sounds, N::soundsKey, QStringLiteral("Notification sounds"), false);
    SettingsForm::addHelp(sounds, QStringLiteral("Play the system sound with the notification banners above. (Your "
                                                 "desktop's notification settings still apply.)"));
    form->finish();
}

} // namespace corvane
