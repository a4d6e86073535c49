#pragma once

#include <optional>

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace corvane {

// The desktop's notification service (org.freedesktop.Notifications on the session bus).
// Our identifiers ("presence-…", "todo-…") and user info live in our own table keyed by the
// service's numbers, so a click comes back with them. Main thread.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    struct Content
    {
        QString title;
        QString body;
        QVariantMap userInfo;
        // A sound-naming theme name ("message-new-instant"); empty asks for silence.
        QString soundName;
        // A sound file of our own, played in place of the named sound where supported.
        QString soundFile;
    };

    static inline const QString defaultAction = QStringLiteral("default");

    static DesktopNotifications &shared();
    explicit DesktopNotifications(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                  QObject *parent = nullptr);

    // Whether a notification service is on the bus (running or startable); without one
    // nothing is shown, which counts as not authorised. The bus is asked once, without
    // blocking, at construction (a call before its answer waits for it); a watcher on the
    // service keeps the answer current.
    bool isAuthorized() const;
    // Shows the notification; skipped silently without a service. The body is escaped when
    // the service reads markup in bodies.
    void post(const QString &identifier, const Content &content);

    // Identifiers shown and not yet closed.
    QStringList deliveredIdentifiers() const;

Q_SIGNALS:
    // The user acted on a notification of ours: actionKey is "default" for a click on it.
    void actionInvoked(const QString &identifier, const QVariantMap &userInfo, const QString &actionKey);
    void closed(const QString &identifier);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onClosed(uint id, uint reason);

private:
    struct Delivered
    {
        QString identifier;
        QVariantMap userInfo;
    };
    void send(const QString &identifier, const Content &content);

    QDBusConnection m_bus;
    QDBusPendingCall m_ownerQuery;
    QDBusPendingCall m_activatableQuery;
    mutable std::optional<bool> m_registered;
    mutable std::optional<bool> m_activatable;
    // Whether the service reads markup in bodies; asked once, before the first notification.
    std::optional<bool> m_bodyMarkup;
    bool m_askingCapabilities = false;
    QList<std::pair<QString, Content>> m_waiting;
    QHash<uint, Delivered> m_delivered;
};

} // namespace corvane
