#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace corvane::test {

// A D-Bus session bus of the test's own (a dbus-daemon child), so services a test registers
// never meet another test's.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    // A bus that starts services only from the .service files in serviceFolder (none when
    // empty: no desktop service can be activated) and gives each start that long.
    PrivateSessionBus(const QString &serviceFolder, int serviceStartTimeoutMs);
    ~PrivateSessionBus();

    bool isValid() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // A new connection to this bus under its own name.
    QDBusConnection connect(const QString &name) const;

private:
    void start(const QStringList &arguments);

    QTemporaryDir m_configFolder;
    QProcess m_daemon;
    QString m_address;
    mutable QStringList m_connections;
};

// A stand-in for the desktop's notification service: records every notification and lets the
// test click or close it.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        uint id = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    // Takes the service name on its own connection to the bus.
    FakeNotificationServer(const QDBusConnection &connection, const QStringList &capabilities);
    ~FakeNotificationServer() override;
    bool isRegistered() const { return m_registered; }
    const QList<Shown> &shown() const { return m_shown; }

    void click(uint id, const QString &actionKey = QStringLiteral("default"));
    void close(uint id);

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout);
    QStringList GetCapabilities() const { return m_capabilities; }
    void CloseNotification(uint id) { close(id); }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_connection;
    QStringList m_capabilities;
    QList<Shown> m_shown;
    bool m_registered = false;
};

} // namespace corvane::test
