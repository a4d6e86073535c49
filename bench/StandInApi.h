/*
 * Runs a loopback TCP server that speaks a minimal HTTP/1.1: each connection's bytes are buffered
 * until the blank line that ends the headers, the path of the request target (query dropped) goes
 * to the route, and the reply is written with Content-Length and Connection: close before the
 * socket is closed. A null body from the route becomes a 404, and any other body, even an empty
 * one, a 200. The public counters let a caller subtract before from after to learn how many
 * requests, and how many 304s, one step caused.
 */
#pragma once

// A local stand-in of the hosted-Git REST API for benchmarks: just enough HTTP/1.1 for the
// client, one request a connection, answered from a function of the path. With ETags on,
// each answer carries one made from its body, and a request that names it gets a bare 304.
#include <functional>

#include <QCryptographicHash>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace corvane::bench {

class StandInApi : public QTcpServer
{
public:
    using Route = std::function<QByteArray(const QString &path)>;
    explicit StandInApi(Route route) : m_route(std::move(route))
    {
        // Port 0 is implied, so the system picks a free port; baseUrl() reads it back through
        // serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
    bool etags = false;
    int requests = 0;
    int notModified = 0;

private:
    void answer(QTcpSocket *socket)
    {
        // Only the headers are parsed; anything after the blank line, such as a request body, is
        // dropped along with the buffer.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        m_buffers.remove(socket);
        const QByteArray target = head.left(head.indexOf("\r\n")).split(' ').value(1);
        QByteArray ifNoneMatch;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("if-none-match:"))
                ifNoneMatch = line.mid(14).trimmed();
        }
        ++requests;
        const qsizetype query = target.indexOf('?');
        const QString path = QString::fromUtf8(query < 0 ? target : target.left(query));
        const QByteArray body = m_route(path);
        QByteArray status = body.isNull() ? "404 Not Found" : "200 OK";
        QByteArray extra;
        QByteArray sent = body;
        if (etags && !body.isNull()) {
            const QByteArray etag =
                '"' + QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex().left(16) + '"';
            extra = "ETag: " + etag + "\r\n";
            if (ifNoneMatch == etag) {
                ++notModified;
                status = "304 Not Modified";
                sent.clear();
            }
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" + extra +
                      "Content-Length: " + QByteArray::number(sent.size()) + "\r\nConnection: close\r\n\r\n" + sent);
        socket->disconnectFromHost();
    }

    Route m_route;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace corvane::bench
