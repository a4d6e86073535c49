/*
 * Posts desktop notifications over the D-Bus notification service and reports which ones the user
 * acted on or closed. The constructor starts asynchronous queries for whether the service has an
 * owner or can be activated, and a service watcher keeps the owner state current. isAuthorized
 * waits on those answers only until a value is cached. The first post asks the server's
 * capabilities once, queues posts until the answer comes, then sends them with the body escaped if
 * the server reads markup. Each sent notification's server id maps to its identifier and user info
 * until the server reports it closed.
 */
#include "Platform/DesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace corvane {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCapabilitiesTimeoutMs = 2000;
} // namespace

DesktopNotifications &DesktopNotifications::shared()
{
    // Allocated once and never deleted.
    static auto *instance = new DesktopNotifications;
    return *instance;
}

// Both pending queries start as already-finished error calls, so they hold a defined call even
// when the constructor returns early for lack of a bus.
DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus), m_ownerQuery(QDBusPendingCall::fromError(QDBusError())),
      m_activatableQuery(m_ownerQuery)
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return;
    // Watched before it is asked, so no change between the two is missed.
    auto *watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { m_registered = true; });
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { m_registered = false; });
    // Asked asynchronously, so construction does not wait on the bus; isAuthorized waits for the
    // answers only when it first needs them.
    m_ownerQuery = m_bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), kService);
    m_activatableQuery = m_bus.interface()->asyncCall(QStringLiteral("ListActivatableNames"));
    // These signals also arrive for other applications' notifications, so the slots match them by
    // id against m_delivered.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

bool DesktopNotifications::isAuthorized() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    // A watcher's report is newer than the first answer and wins over it.
    if (!m_registered) {
        // Only consulted while nothing is cached. It blocks until the startup query answers, and
        // an error counts as not registered.
        QDBusPendingReply<bool> owner = m_ownerQuery;
        owner.waitForFinished();
        m_registered = owner.isValid() && owner.value();
    }
    // Decided once from the startup list; a service that can be started on demand counts even with
    // no current owner.
    if (!m_activatable) {
        QDBusPendingReply<QStringList> activatable = m_activatableQuery;
        activatable.waitForFinished();
        m_activatable = activatable.isValid() && activatable.value().contains(kService);
    }
    return *m_registered || *m_activatable;
}

void DesktopNotifications::post(const QString &identifier, const Content &content)
{
    if (!isAuthorized())
        return;
    // Once the capabilities are known, every later post goes out at once.
    if (m_bodyMarkup) {
        send(identifier, content);
        return;
    }
    m_waiting.append({identifier, content});
    // Posts made while the question is outstanding join the queue, so only one GetCapabilities
    // call is in flight.
    if (m_askingCapabilities)
        return;
    m_askingCapabilities = true;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    // Both a reply error and the 2 s timeout count as body markup, as the handler below shows.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCapabilitiesTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        // Unknown capabilities: escaping is the safe reading.
        m_bodyMarkup = !reply.isValid() || reply.value().contains(QStringLiteral("body-markup"));
        m_askingCapabilities = false;
        // exchange empties the member queue before the loop sends the taken posts.
        const auto waiting = std::exchange(m_waiting, {});
        for (const auto &[identifier, content] : waiting)
            send(identifier, content);
    });
}

void DesktopNotifications::send(const QString &identifier, const Content &content)
{
    QVariantMap hints;
    // No sound at all asks the server for silence. A sound name and a sound file can both be sent.
    if (content.soundName.isEmpty() && content.soundFile.isEmpty())
        hints.insert(QStringLiteral("suppress-sound"), true);
    else if (!content.soundName.isEmpty())
        hints.insert(QStringLiteral("sound-name"), content.soundName);
    if (!content.soundFile.isEmpty())
        hints.insert(QStringLiteral("sound-file"), content.soundFile);
    // Our title and body are plain text; a body read as markup must not reinterpret them.
    const QString body = *m_bodyMarkup ? content.body.toHtmlEscaped() : content.body;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Notify's arguments: app name, replaces-id 0 for a new notification, no icon, summary, body,
    // the default action with its "Open" label, hints, and timeout -1 for the server's default.
    call << QStringLiteral("Corvane Lite") << uint(0) << QString() << content.title << body
         << QStringList{defaultAction, QStringLiteral("Open")} << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, delivered = Delivered{identifier, content.userInfo}] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                // Only a successful reply records the id; a failed Notify leaves nothing for later
                // signals to match.
                if (reply.isValid())
                    m_delivered.insert(reply.value(), delivered);
            });
}

QStringList DesktopNotifications::deliveredIdentifiers() const
{
    QStringList identifiers;
    // Hash order, with one entry per notification still open, so an identifier posted twice can
    // appear twice.
    for (const Delivered &delivered : m_delivered)
        identifiers.append(delivered.identifier);
    return identifiers;
}

void DesktopNotifications::onActionInvoked(uint id, const QString &actionKey)
{
    const auto found = m_delivered.constFind(id);
    if (found == m_delivered.cend())
        return; // another application's notification
    // The entry stays, so each action on one notification emits again; only NotificationClosed
    // removes it.
    Q_EMIT actionInvoked(found->identifier, found->userInfo, actionKey);
}

void DesktopNotifications::onClosed(uint id, uint)
{
    const auto found = m_delivered.constFind(id);
    if (found == m_delivered.cend())
        return;
    const QString identifier = found->identifier;
    // Copied before the erase, which frees the entry the iterator points to.
    m_delivered.erase(found);
    Q_EMIT closed(identifier);
}

} // namespace corvane
