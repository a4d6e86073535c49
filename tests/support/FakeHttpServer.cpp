#include "support/FakeHttpServer.h"

#include <QHttpServerRequest>
#include <QFile>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>

namespace corvane::test {

namespace {
// Methods without a case become "UNKNOWN", which matches only a route registered under that name.
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "UNKNOWN";
    }
}
} // namespace

FakeHttpServer::FakeHttpServer()
{
    // Port 0 lets the system choose a free port. listen() returns 0 on failure, which leaves
    // baseUrl() pointing at port 0.
    m_port = listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        qWarning("FakeHttpServer: cannot listen on 127.0.0.1");
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(m_port));
}

void FakeHttpServer::enableTls()
{
    const auto read = [](const char *name) {
        QFile file(QStringLiteral(CORVANE_FIXTURES_DIR "/tls/") + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // A file that cannot be read gives empty data, which makes the certificate or key null; only a
    // warning follows.
    const QSslCertificate certificate(read("localhost-cert.pem"), QSsl::Pem);
    const QSslKey key(read("localhost-key.pem"), QSsl::Rsa, QSsl::Pem);
    if (certificate.isNull() || key.isNull())
        qWarning("FakeHttpServer: the test certificate could not be read");
    sslSetup(certificate, key);
    // The listener opened by the constructor speaks plain TCP; only one opened after the
    // setup hands out TLS sockets.
    for (QTcpServer *server : servers()) {
        server->close();
        delete server;
    }
    // The new port differs from the first, so any URL taken from baseUrl() before this call is
    // stale.
    m_port = listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        qWarning("FakeHttpServer: cannot listen on 127.0.0.1 for https");
    // The certificate is added to the process-wide default configuration, which sockets created
    // later in this process copy. It is added only once, even if several servers enable TLS.
    QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    if (!trusted.caCertificates().contains(certificate)) {
        trusted.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusted);
    }
    m_tls = true;
}

void FakeHttpServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    // A second registration for the same method and path replaces the first.
    m_routes.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(handler));
}

void FakeHttpServer::on(const QByteArray &method, const QString &path, const Response &fixed)
{
    // The fixed response is captured by value, so every request gets the same answer.
    on(method, path, [fixed](const Request &) { return fixed; });
}

FakeHttpServer::Response FakeHttpServer::reply(int status, const QByteArray &body)
{
    Response response;
    response.status = status;
    response.body = body;
    return response;
}

FakeHttpServer::Response FakeHttpServer::redirect(const QUrl &location, int status)
{
    Response response;
    response.status = status;
    response.contentType = "text/plain";
    // Location is sent encoded; a relative URL stays relative for the client to resolve.
    response.headers.append({QByteArrayLiteral("Location"), location.toEncoded()});
    return response;
}

bool FakeHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Request r;
    r.method = methodName(request.method());
    r.path = request.url().path();
    r.query = request.query();
    for (const auto &[k, v] : request.headers())
        r.headers.insert(k.toLower(), v);
    r.body = request.body();
    // Every request is recorded before routing, including those that end in a 404.
    m_requests.append(r);

    const auto it = m_routes.constFind(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path);
    // Returning false makes QAbstractHttpServer call missingHandler(), which answers 404.
    if (it == m_routes.cend() && !m_fallback)
        return false;
    const Response resp = it != m_routes.cend() ? (*it)(r) : m_fallback(r);
    // Nothing is written, so the client waits until its own timeout.
    if (resp.neverAnswer)
        return true;
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(resp.status));
    responder.writeHeader(QByteArrayLiteral("Content-Type"), resp.contentType);
    for (const auto &[name, value] : resp.headers)
        responder.writeHeader(name, value);
    if (resp.chunks.isEmpty()) {
        // A plain body is sent with its exact length.
        responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(resp.body.size()));
        responder.writeBody(resp.body);
        return true;
    }
    // Each chunk is framed by hand as hex size, CRLF, data, CRLF; a 26-byte piece goes out after
    // "1a\r\n". The zero-size chunk then ends the body.
    responder.writeHeader(QByteArrayLiteral("Transfer-Encoding"), QByteArrayLiteral("chunked"));
    for (const QByteArray &chunk : resp.chunks) {
        if (!chunk.isEmpty()) // an empty chunk would end the body
            responder.writeBody(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    }
    responder.writeBody(QByteArrayLiteral("0\r\n\r\n"));
    return true;
}

void FakeHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QByteArrayLiteral("{\"message\":\"Not Found\"}"), "application/json",
                                         QHttpServerResponder::StatusCode::NotFound);
}

} // namespace corvane::test
