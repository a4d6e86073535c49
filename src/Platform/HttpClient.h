#pragma once

#include <expected>
#include <optional>

#include <QByteArray>
#include <QFuture>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace corvane {

// Why an HTTP exchange gave no usable answer.
struct HttpError
{
    enum class Kind
    {
        network,          // no answer: refused, unresolved host, TLS failure …
        timedOut,         // no complete answer within the request's deadline
        status,           // an answer outside 2xx
        invalidJson,      // a 2xx answer that should be JSON and is not
        tooManyRedirects, // a redirect chain longer than the client follows
        insecureRedirect, // a redirect from https to plain http or to another scheme
    };

    Kind kind = Kind::network;
    int statusCode = 0;    // the last answer's status, 0 when none arrived
    QString serverMessage; // status: the server's own words from its JSON error, if any
    QString detail;        // network: the system's words; invalidJson: the parser's
    int timeoutMs = 0;     // timedOut: the deadline that passed
    QByteArray body;       // status: the answer's body, for callers that read their own error shape
    QList<QPair<QByteArray, QByteArray>> headers; // status: the answer's headers (a Retry-After …)

    // One user-facing sentence per case.
    QString description() const;
    bool operator==(const HttpError &) const = default;

    // The message of the common JSON error shapes: {"message": …}, {"error": {"message": …}},
    // {"error": …}, {"error_description": …}; empty when the body has none.
    static QString messageFromBody(const QByteArray &body);
};

struct HttpResponse
{
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QJsonDocument json; // the parsed body, filled by the JSON requests

    // The first header of that name, compared ignoring case.
    QByteArray header(const QByteArray &name) const;
};

template <typename T> using HttpResult = std::expected<T, HttpError>;

// The one way the application speaks HTTP. A client is a small value: a base address
// (a setting, so tests point it at a local server), headers for every request,
// credentials and a deadline. Requests may start on any thread; they all run on one
// network manager on a thread of its own, so no caller blocks and none needs an event loop.
// Redirects are followed by hand: a hop to another scheme, host or port loses the credentials,
// and none leads from https to plain http. Nothing here logs a header or a body.
class HttpClient
{
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kMaxRedirects = 10;

    explicit HttpClient(QUrl baseUrl = {});

    QUrl baseUrl() const { return m_baseUrl; }

    // Sent with every request, redirects included.
    void setHeader(const QByteArray &name, const QByteArray &value);
    // A secret header (an Authorization, an API key): sent only to the base address's
    // scheme, host and port.
    void setCredential(const QByteArray &name, const QByteArray &value);
    // The deadline for a whole exchange, redirects included.
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }
    int timeoutMs() const { return m_timeoutMs; }

    // The address of a path below the base ("repos/a/b" and "/repos/a/b" alike);
    // an absolute address stays as it is.
    QUrl url(const QString &path, const QUrlQuery &query = {}) const;

    // The answer as received; a status outside 2xx is an error.
    QFuture<HttpResult<HttpResponse>> send(const QByteArray &method, const QString &path,
                                           const QByteArray &body = {}, const QByteArray &contentType = {},
                                           const QUrlQuery &query = {}) const;

    // JSON out and in: the body (if any) goes as application/json, a 2xx answer's body is
    // parsed into HttpResponse::json (an empty body gives an empty document).
    QFuture<HttpResult<HttpResponse>> sendJson(const QByteArray &method, const QString &path,
                                               const std::optional<QJsonDocument> &body = std::nullopt,
                                               const QUrlQuery &query = {}) const;
    QFuture<HttpResult<HttpResponse>> getJson(const QString &path, const QUrlQuery &query = {}) const;
    QFuture<HttpResult<HttpResponse>> postJson(const QString &path, const QJsonDocument &body) const;
    QFuture<HttpResult<HttpResponse>> patchJson(const QString &path, const QJsonDocument &body) const;
    QFuture<HttpResult<HttpResponse>> deleteJson(const QString &path) const;

private:
    using Header = QPair<QByteArray, QByteArray>;
    QUrl m_baseUrl;
    QList<Header> m_headers;
    QList<Header> m_credentials;
    int m_timeoutMs = kDefaultTimeoutMs;
};

} // namespace corvane
