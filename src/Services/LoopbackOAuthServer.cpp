#include "Services/LoopbackOAuthServer.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace corvane {

namespace {

QByteArray page(bool success)
{
    // Heading and text are fixed strings, so nothing from the request reaches the page.
    const QString heading = success ? QStringLiteral("Corvane Hub is connected to Jira ✓")
                                    : QStringLiteral("Jira sign-in failed");
    const QString text = success ? QStringLiteral("You can close this window and return to the app.")
                                 : QStringLiteral("Nothing was connected. Return to the app and try again.");
    const QStringList lines = {
        QStringLiteral("<html><head><meta charset=\"utf-8\"></head>"),
        QStringLiteral("<body style=\"font-family:-apple-system,system-ui;background:#1c1c1e;color:#fff;"
                       "text-align:center;padding-top:80px;\">"),
        QStringLiteral("<h2>%1</h2>").arg(heading),
        QStringLiteral("<p style=\"color:#9a9a9a\">%1</p>").arg(text),
        QStringLiteral("</body></html>"),
    };
    return lines.join(u'\n').toUtf8();
}

// The value of one hex digit in either case, or -1 for anything else, which percentDecoded treats
// as a bad escape.
int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

LoopbackOAuthServer::LoopbackOAuthServer(const QString &expectedState, QObject *parent)
    : QObject(parent), m_state(expectedState)
{
}

LoopbackOAuthServer::~LoopbackOAuthServer() = default;

std::expected<void, QString> LoopbackOAuthServer::start()
{
    auto *v4 = new QTcpServer(this);
    // The IPv4 listener decides success; a taken port gets its own message, e.g. "Port 21456 is in
    // use by another program." with the default port.
    if (!v4->listen(QHostAddress::LocalHost, m_port)) {
        const QString reason = v4->serverError() == QAbstractSocket::AddressInUseError
                                   ? QStringLiteral("Port %1 is in use by another program.").arg(m_port)
                                   : QStringLiteral("Cannot listen for the sign-in: %1").arg(v4->errorString());
        delete v4;
        return std::unexpected(reason);
    }
    m_listeners.append(v4);
    // The browser may resolve the loopback name to ::1; a system without IPv6 simply has no second listener.
    auto *v6 = new QTcpServer(this);
    // Bound to the port the IPv4 listener actually got, so with port 0 both addresses share the
    // system-chosen port.
    if (v6->listen(QHostAddress::LocalHostIPv6, v4->serverPort()))
        m_listeners.append(v6);
    else
        delete v6;
    for (QTcpServer *server : std::as_const(m_listeners))
        connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
    // Created only after listening succeeds, so a failed start leaves no timer to fire.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { finish(std::unexpected(Failure::timedOut)); });
    m_timer->start(m_waitMs);
    return {};
}

quint16 LoopbackOAuthServer::serverPort() const
{
    // The IPv4 listener is first whenever any exist; 0 once stop has cleared them.
    return m_listeners.isEmpty() ? 0 : m_listeners.first()->serverPort();
}

bool LoopbackOAuthServer::isListening() const { return !m_listeners.isEmpty(); }

void LoopbackOAuthServer::cancel() { finish(std::unexpected(Failure::cancelled)); }

void LoopbackOAuthServer::accept(QTcpServer *server)
{
    // Drains every pending connection; each socket is parented to this object so it goes with it,
    // and a peer that is not loopback is dropped unanswered.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        socket->setParent(this);
        if (!socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        handle(socket);
    }
}

void LoopbackOAuthServer::handle(QTcpSocket *socket)
{
    auto answer = [this, socket] {
        // Reads at most kMaxRequestBytes; bytes that are not valid UTF-8 empty the request, so it
        // yields no code and gets the failure page.
        const QByteArray chunk = socket->read(kMaxRequestBytes);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString request = decoder.decode(chunk);
        if (decoder.hasError())
            request.clear();
        const std::optional<QString> code = queryValue(QStringLiteral("code"), request);
        const std::optional<QString> state = queryValue(QStringLiteral("state"), request);
        // Usable needs both parameters and a state equal to the one given at construction.
        const bool usable = code && state && *state == m_state;
        // The answer must reach the browser even when the sign-in that owns this listener is
        // dropped as soon as it has its code: the socket leaves the listener's ownership and
        // goes once it is closed, or after a grace period if the browser never reads.
        socket->setParent(nullptr);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kReplyGraceMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->write(replyBytes(usable));
        // Closes once everything written has gone out.
        socket->disconnectFromHost();
        // Finishing comes after the reply is queued; if another connection already finished,
        // finish drops this result, though this browser still got its page.
        finish(usable ? Result(*code) : Result(std::unexpected(Failure::noCode)));
    };
    // Only the first chunk is read.
    if (socket->bytesAvailable() > 0)
        answer();
    else
        connect(socket, &QTcpSocket::readyRead, socket, answer, Qt::SingleShotConnection);
}

void LoopbackOAuthServer::finish(const Result &result)
{
    // Keeps the signal to one emission however many connections, timeouts or cancels arrive.
    if (m_done)
        return;
    m_done = true;
    // Listeners are closed before the signal, so a handler already sees isListening false.
    stop();
    Q_EMIT finished(result);
}

void LoopbackOAuthServer::stop()
{
    if (m_timer)
        m_timer->stop();
    for (QTcpServer *server : std::as_const(m_listeners)) {
        server->close();
        // deleteLater rather than delete, since stop can run inside a server's own newConnection
        // handler through accept, handle and finish.
        server->deleteLater();
    }
    m_listeners.clear();
}

std::optional<QString> LoopbackOAuthServer::percentDecoded(const QString &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'%') {
            bytes += QString(c).toUtf8();
            continue;
        }
        // A "%" needs two more characters: a trailing "%4" gives none, "%41" decodes to 'A'.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigit(text.at(i + 1));
        const int low = hexDigit(text.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 2;
    }
    // The collected bytes must form valid UTF-8: "%C3%A9" gives "é", a lone "%FF" gives none.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<QString> LoopbackOAuthServer::queryValue(const QString &name, const QString &request)
{
    // Only the request line counts, e.g. "GET /callback?code=abc&state=xyz HTTP/1.1": its second
    // word is the target, and the text after its first "?" is split on "&".
    const QStringList lines = request.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    const QStringList parts = lines.first().split(u' ', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    const QString &target = parts.at(1);
    const qsizetype question = target.indexOf(u'?');
    if (question < 0)
        return std::nullopt;
    const QStringList pieces = target.mid(question + 1).split(u'&', Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals <= 0 || equals == piece.size() - 1)
            continue; // no name, or no value: not a pair
        // The first pair with this exact, case-sensitive name and a non-empty value wins, so
        // "code=&code=abc" gives "abc".
        if (piece.left(equals) != name)
            continue;
        return percentDecoded(piece.mid(equals + 1));
    }
    return std::nullopt;
}

QByteArray LoopbackOAuthServer::replyBytes(bool success)
{
    const QByteArray body = page(success);
    // Content-Length counts the page's UTF-8 bytes, and "Connection: close" matches handle closing
    // the socket once the reply is written.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace corvane
