/*
 * Keeps one running instance per user through a local socket in the private runtime folder, at the
 * address socketPath gives both sides. A later start calls isAnotherRunning and handOver to send
 * one newline-ended UTF-8 line holding an absolute markdown path. The first start calls listen.
 * acceptConnections checks each peer's uid and reads a single line of at most kMaxMessageBytes. It
 * checks the line again through localMarkdownPath before emitting fileReceived.
 */
#include "Platform/SingleInstance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include "Platform/RuntimeDirectory.h"

namespace corvane {

namespace {

// On Linux, sun_path in sockaddr_un holds 108 bytes including the terminating NUL, so a longer
// path is refused.
constexpr int kMaxSocketPath = 107;

bool peerIsOurUser(const QLocalSocket *socket)
{
    struct ucred credentials{};
    socklen_t length = sizeof credentials;
    // SO_PEERCRED gives the connecting process's credentials. If the call fails, the peer is
    // treated as a stranger and dropped.
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

QString SingleInstance::socketPath()
{
    const auto folder = RuntimeDirectory::path();
    if (!folder)
        return {};
    const QString path = QDir(*folder).filePath(kSocketName);
    // The limit is measured in UTF-8 bytes, not characters. A path that is too long gives an empty
    // result, and every caller then reports no socket.
    return path.toUtf8().size() <= kMaxSocketPath ? path : QString();
}

QString SingleInstance::localMarkdownPath(const QString &argument)
{
    QString path = argument;
    // Only URL-looking arguments are parsed. A plain path, relative or absolute, goes straight to
    // QFileInfo.
    if (argument.contains(QStringLiteral("://")) || argument.startsWith(QStringLiteral("file:"))) {
        const QUrl url(argument);
        // Only local files: no other scheme, no remote host.
        if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
            return {};
        path = url.toLocalFile();
    }
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return {};
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    // The suffix check ignores case: Notes.MD passes, notes.txt does not.
    if (suffix != QLatin1String("md") && suffix != QLatin1String("markdown"))
        return {};
    if (!info.isFile())
        return {};
    // A relative argument is made absolute against this process's working directory, so the
    // sending side resolves it before handing it over.
    return info.absoluteFilePath();
}

bool SingleInstance::handOver(const QString &markdownPath, int timeoutMs)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // The newline ends the message; the receiver waits for it with canReadLine.
    socket.write(markdownPath.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The instance closes the connection once it has read the line.
    socket.waitForDisconnected(timeoutMs);
    // True once the bytes are written, even if the disconnect wait timed out.
    return true;
}

bool SingleInstance::isAnotherRunning()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket probe;
    probe.connectToServer(path);
    // A socket file left behind with no listener fails to connect, so a stale file does not count
    // as a running instance.
    return probe.waitForConnected(1000);
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    // Removes a leftover socket file so listen can bind. Done before checking isAnotherRunning,
    // this would also take a live instance's address.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // UserAccessOption limits access to the socket file to its owner.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::acceptConnections()
{
    // Drains every pending connection. Each socket deletes itself once it disconnects, whether it
    // was accepted or aborted.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsOurUser(socket)) {
            socket->abort();
            continue;
        }
        // The buffer holds one byte more than the limit, so a line that has not ended after 4097
        // bytes is seen and aborted.
        socket->setReadBufferSize(kMaxMessageBytes + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessageBytes)
                    socket->abort();
                return;
            }
            // Drops the trailing newline. The connection is closed right after, so any bytes after
            // the first line are ignored.
            const QString line = QString::fromUtf8(socket->readLine(kMaxMessageBytes + 1)).chopped(1);
            socket->disconnectFromServer();
            // The sender checked the path too, but the socket is the trust boundary.
            if (!line.startsWith(QLatin1Char('/')))
                return;
            const QString path = localMarkdownPath(line);
            if (!path.isEmpty())
                Q_EMIT fileReceived(path);
        });
    }
}

} // namespace corvane
