/*
 * Starts a private dbus-daemon for tests and reads back the bus address it prints. It uses either
 * the stock session setup or a generated config that listens in the config folder. Connections
 * opened through connect are remembered, so the destructor can drop them before killing the
 * daemon. A fake notification server exports itself on a given connection under the standard
 * notifications name and path. It records each Notify call and emits the action and close signals
 * on request.
 */
#include "support/PrivateSessionBus.h"

#include <QFile>

namespace corvane::test {

PrivateSessionBus::PrivateSessionBus()
{
    start({QStringLiteral("--session")});
}

PrivateSessionBus::PrivateSessionBus(const QString &serviceFolder, int serviceStartTimeoutMs)
{
    // An empty serviceFolder makes the bus look for service files in its own config folder.
    const QString folder = serviceFolder.isEmpty() ? m_configFolder.path() : serviceFolder;
    const QString config =
        QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%2</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
  <limit name="service_start_timeout">%3</limit>
</busconfig>
)")
            .arg(m_configFolder.path().toHtmlEscaped(), folder.toHtmlEscaped())
            .arg(serviceStartTimeoutMs);
    const QString path = m_configFolder.filePath(QStringLiteral("bus.conf"));
    QFile file(path);
    // When the config cannot be written, no daemon is started.
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return;
    file.close();
    start({QStringLiteral("--config-file=") + path});
}

void PrivateSessionBus::start(const QStringList &arguments)
{
    m_daemon.setStandardInputFile(QProcess::nullDevice());
    // --print-address=1 writes the address to standard output for the read below, and --nofork
    // keeps the daemon as this child, so kill ends it.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   arguments + QStringList{QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000))
        return;
    // Waits for a whole line; if a wait times out, whatever partial output arrived is taken as the
    // address.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Removes each recorded name from Qt's connection registry, so a later connect under the same
    // name opens afresh.
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.kill();
    m_daemon.waitForFinished(10000);
}

QDBusConnection PrivateSessionBus::connect(const QString &name) const
{
    // The name is recorded for the destructor; connecting twice under one name records it twice.
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

FakeNotificationServer::FakeNotificationServer(const QDBusConnection &connection, const QStringList &capabilities)
    : m_connection(connection), m_capabilities(capabilities)
{
    // Counts as registered only when both the object path and the service name were taken.
    m_registered =
        m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
        m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

uint FakeNotificationServer::Notify(const QString &, uint, const QString &, const QString &summary,
                                    const QString &body, const QStringList &actions, const QVariantMap &hints,
                                    int)
{
    // Ids are one-based positions in m_shown, so the third call gets id 3; replaces_id is ignored
    // and every call adds an entry.
    const uint id = uint(m_shown.size()) + 1;
    m_shown.append({id, summary, body, actions, hints});
    return id;
}

void FakeNotificationServer::click(uint id, const QString &actionKey)
{
    Q_EMIT ActionInvoked(id, actionKey);
}

void FakeNotificationServer::close(uint id)
{
    // In the notifications spec, reason 2 means the user dismissed it.
    Q_EMIT NotificationClosed(id, 2);
}

} // namespace corvane::test
