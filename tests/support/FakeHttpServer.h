#pragma once

#include <functional>

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUrl>
#include <QUrlQuery>

namespace corvane::test {

// A local HTTP server on 127.0.0.1 standing in for a web API. Routes match on
// method and path; every request is recorded for later assertions.
class FakeHttpServer : public QAbstractHttpServer
{
public:
    struct Request
    {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        bool neverAnswer = false; // keep the connection open and send nothing (deadline tests)
        // When set, the body goes out with chunked transfer encoding, one
        // chunk per piece (as a streaming API sends its events); body is unused.
        QList<QByteArray> chunks;
    };
    using Handler = std::function<Response(const Request &)>;

    FakeHttpServer();

    // Serves https from now on with the throw-away certificate in tests/fixtures/tls (for
    // 127.0.0.1 only), and makes this process, and only it, trust that certificate.
    void enableTls();

    // Port chosen by the system; baseUrl() is "http://127.0.0.1:<port>" ("https" after enableTls()).
    quint16 port() const { return m_port; }
    QUrl baseUrl() const;

    void on(const QByteArray &method, const QString &path, Handler handler);
    void on(const QByteArray &method, const QString &path, const Response &fixed);
    // An answer with that status and body (JSON unless the response says otherwise).
    static Response reply(int status, const QByteArray &body);
    // A redirect (302 unless given) to an address, absolute or relative.
    static Response redirect(const QUrl &location, int status = 302);
    // Answers requests no route matches (by default a 404).
    void setFallback(Handler handler) { m_fallback = std::move(handler); }

    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    quint16 m_port = 0;
    bool m_tls = false;
    QHash<QString, Handler> m_routes; // "METHOD path"
    Handler m_fallback;
    QList<Request> m_requests;
};

} // namespace corvane::test
