/*
 * Sends HTTP through one QNetworkAccessManager that lives on a thread of its own, started on first
 * use and stopped by an application post routine. Each request becomes a shared Transfer holding
 * method, address, headers, credentials, deadline and a promise. send fills it on the caller's
 * thread and queues startTransfer onto the network thread. There finishTransfer either restarts
 * the same Transfer for a redirect or fulfils the promise. sendJson adds an Accept header, JSON
 * encoding and parsing of the answer in a continuation.
 */
#include "Platform/HttpClient.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

namespace corvane {

namespace {

using Header = QPair<QByteArray, QByteArray>;

// The application's one network manager, living on a thread with its own event loop,
// so requests can start from the GUI thread and from pool threads alike.
class NetworkThread final : public QThread
{
public:
    // The mutex is held before start, and run cannot publish the manager until wait releases it,
    // so the wake-up can't be missed.
    QNetworkAccessManager *startAndWait()
    {
        QMutexLocker lock(&m_mutex);
        start();
        while (!m_manager)
            m_ready.wait(&m_mutex);
        return m_manager;
    }

protected:
    void run() override
    {
        // Created on the new thread, so its replies and timers run on this thread's event loop; it
        // is destroyed when exec returns after quit.
        QNetworkAccessManager manager;
        {
            QMutexLocker lock(&m_mutex);
            m_manager = &manager;
            m_ready.wakeAll();
        }
        exec();
        // Replies still open die with the manager; their promises are cancelled.
    }

private:
    QMutex m_mutex;
    QWaitCondition m_ready;
    QNetworkAccessManager *m_manager = nullptr;
};

// g_threadMutex guards g_thread and g_manager; both stay null until the first request and become
// null again after stopNetworkThread.
QMutex g_threadMutex;
NetworkThread *g_thread = nullptr;
QNetworkAccessManager *g_manager = nullptr;

void stopNetworkThread()
{
    NetworkThread *thread = nullptr;
    {
        QMutexLocker lock(&g_threadMutex);
        // Cleared under the lock so a later request starts a fresh thread; quitting and joining
        // happen outside it so onNetworkThread callers aren't held for the whole shutdown.
        thread = std::exchange(g_thread, nullptr);
        g_manager = nullptr;
    }
    if (!thread)
        return;
    thread->quit();
    thread->wait();
    delete thread;
}

// Runs work on the network thread. Posting under the lock means the work is queued before
// any shut-down; work still queued then is dropped with the manager, cancelling its future.
void onNetworkThread(std::function<void(QNetworkAccessManager &)> work)
{
    QMutexLocker lock(&g_threadMutex);
    if (!g_thread) {
        g_thread = new NetworkThread;
        g_thread->setObjectName(QStringLiteral("HttpClient"));
        g_manager = g_thread->startAndWait();
        // Stopped with the application, before the statics it uses go away.
        qAddPostRoutine(stopNetworkThread);
    }
    QNetworkAccessManager *manager = g_manager;
    // The lambda runs on the manager's thread via its event loop, because the manager is the
    // context object.
    QMetaObject::invokeMethod(
        manager, [manager, work = std::move(work)] { work(*manager); }, Qt::QueuedConnection);
}

// One exchange across all of its redirect hops, shared by the queued work and the reply handlers
// so it outlives each individual reply.
struct Transfer
{
    QByteArray method;
    QUrl url;
    QByteArray body;
    QByteArray contentType;
    QList<Header> headers;
    QList<Header> credentials;
    // The base address: credentials go only to hops with the same scheme, host and port.
    QUrl credentialOrigin;
    int timeoutMs = 0;
    // Set once in send, so each hop gets only the time left; timeoutMs is kept solely for the
    // error message.
    QDeadlineTimer deadline;
    // Post-decremented per hop: starting at 10, ten redirects are followed and the eleventh fails.
    int redirectsLeft = HttpClient::kMaxRedirects;
    bool timedOut = false;
    QPromise<HttpResult<HttpResponse>> promise;

    // Adds the one result and closes the promise, which resolves the future returned by send.
    void finish(HttpResult<HttpResponse> result)
    {
        promise.addResult(std::move(result));
        promise.finish();
    }
    void fail(HttpError::Kind kind, int statusCode = 0, const QString &detail = {})
    {
        HttpError error;
        error.kind = kind;
        error.statusCode = statusCode;
        error.detail = detail;
        finish(std::unexpected(std::move(error)));
    }
};

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) {
        return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void startTransfer(QNetworkAccessManager &manager, const std::shared_ptr<Transfer> &transfer);

// A redirect's next hop, or the error that ends the exchange.
void followRedirect(QNetworkAccessManager &manager, const std::shared_ptr<Transfer> &transfer,
                    QNetworkReply *reply, int status)
{
    // A relative Location such as "/next" is resolved against the reply's address, keeping its
    // scheme, host and port.
    const QUrl next = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
    const QString scheme = next.scheme().toLower();
    const bool downgrade = reply->url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                           scheme == QLatin1String("http");
    // Fails with the redirect's own status when the target is invalid, is not http or https, or
    // goes from https to http.
    if (!next.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || downgrade)
        return transfer->fail(HttpError::Kind::insecureRedirect, status);
    if (transfer->redirectsLeft-- <= 0)
        return transfer->fail(HttpError::Kind::tooManyRedirects, status);
    // 303 always, and 301/302 after a POST, continue as a GET without the body.
    if (status == 303 || ((status == 301 || status == 302) && transfer->method == "POST")) {
        // HEAD stays HEAD on a 303, since it never carries a body.
        if (transfer->method != "HEAD")
            transfer->method = "GET";
        transfer->body.clear();
        transfer->contentType.clear();
    }
    // The same Transfer restarts, so deadline, headers and redirect count carry over;
    // startTransfer checks credentials again against the new address.
    transfer->url = next;
    startTransfer(manager, transfer);
}

void finishTransfer(QNetworkAccessManager &manager, const std::shared_ptr<Transfer> &transfer,
                    QNetworkReply *reply)
{
    // The deadline lambda sets timedOut before aborting, and the abort also ends in finished, so
    // this is checked first to report a timeout rather than a network error.
    if (transfer->timedOut) {
        HttpError error;
        error.kind = HttpError::Kind::timedOut;
        error.timeoutMs = transfer->timeoutMs;
        return transfer->finish(std::unexpected(error));
    }
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status attribute means no HTTP answer arrived (refused, unresolved, TLS), so the reply's
    // error string describes why.
    if (!statusAttribute.isValid())
        return transfer->fail(HttpError::Kind::network, 0, reply->errorString());
    const int status = statusAttribute.toInt();
    // A redirect status without Location falls through and, being outside 2xx, becomes a status
    // error.
    if (isRedirect(status) && reply->hasRawHeader("Location"))
        return followRedirect(manager, transfer, reply, status);

    HttpResponse response;
    response.statusCode = status;
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    // For example, a 404 becomes a status error that keeps body, headers and any message found in
    // a JSON body.
    if (status < 200 || status > 299) {
        HttpError error;
        error.kind = HttpError::Kind::status;
        error.statusCode = status;
        error.serverMessage = HttpError::messageFromBody(response.body);
        error.body = response.body;
        error.headers = response.headers;
        return transfer->finish(std::unexpected(std::move(error)));
    }
    transfer->finish(std::move(response));
}

void startTransfer(QNetworkAccessManager &manager, const std::shared_ptr<Transfer> &transfer)
{
    QNetworkRequest request(transfer->url);
    // Redirects are ours to follow: Qt's own would carry every header to any host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : transfer->headers)
        request.setRawHeader(name, value);
    // A hop to another host or port still gets the ordinary headers but loses the credentials.
    if (sameOrigin(transfer->url, transfer->credentialOrigin)) {
        for (const auto &[name, value] : transfer->credentials)
            request.setRawHeader(name, value);
    }
    if (!transfer->contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, transfer->contentType);

    // A custom request is used for every method, so the verb goes out verbatim with its body,
    // which may be empty.
    QNetworkReply *reply = manager.sendCustomRequest(request, transfer->method, transfer->body);
    // Parented to the reply and using it as context, so the timer and its lambda die with the
    // reply.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [transfer, reply] {
        transfer->timedOut = true;
        reply->abort();
    });
    // A later hop gets only what remains of the deadline from send; an expired deadline gives
    // zero, which fires on the next event-loop pass.
    deadline->start(std::chrono::milliseconds(std::max<qint64>(0, transfer->deadline.remainingTime())));
    QObject::connect(reply, &QNetworkReply::finished, reply, [&manager, transfer, reply] {
        // deleteLater waits for the event loop, so the reply stays readable through finishTransfer
        // and any redirect it starts.
        reply->deleteLater();
        finishTransfer(manager, transfer, reply);
    });
}

QString jsonText(const QJsonValue &value)
{
    // Non-string values give empty text, so messageFromBody moves on to its next candidate.
    return value.isString() ? value.toString().trimmed() : QString();
}

} // namespace

QString HttpError::description() const
{
    switch (kind) {
    case Kind::network:
        return QStringLiteral("The server couldn't be reached: %1.").arg(detail);
    case Kind::timedOut:
        return QStringLiteral("The server didn't answer within %1 seconds.")
            .arg(std::max(1, (timeoutMs + 999) / 1000));
    case Kind::status:
        if (!serverMessage.isEmpty())
            return QStringLiteral("%1 (HTTP %2)").arg(serverMessage).arg(statusCode);
        return QStringLiteral("The server answered with HTTP status %1.").arg(statusCode);
    case Kind::invalidJson:
        return QStringLiteral("The server's answer isn't valid JSON: %1.").arg(detail);
    case Kind::tooManyRedirects:
        return QStringLiteral("The server redirected the request too many times.");
    case Kind::insecureRedirect:
        return QStringLiteral("The server redirected the request to an insecure address.");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QString HttpError::messageFromBody(const QByteArray &body)
{
    // A body that isn't a JSON object gives an empty object, so every candidate is empty and so is
    // the result.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonValue error = object.value(QStringLiteral("error"));
    // Tried in order: top-level message, error.message, error_description, then error as a string.
    // {"error":"invalid_grant","error_description":"Expired"} gives "Expired", because an error
    // string yields no nested message.
    for (const QString &text :
         {jsonText(object.value(QStringLiteral("message"))),
          jsonText(error.toObject().value(QStringLiteral("message"))),
          jsonText(object.value(QStringLiteral("error_description"))), jsonText(error)}) {
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpClient::HttpClient(QUrl baseUrl) : m_baseUrl(std::move(baseUrl)) {}

void HttpClient::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Appends, so a name set twice keeps both pairs; setRawHeader replaces by name while the
    // request is built, so the later value is the one sent.
    m_headers.append({name, value});
}

void HttpClient::setCredential(const QByteArray &name, const QByteArray &value)
{
    m_credentials.append({name, value});
}

QUrl HttpClient::url(const QString &path, const QUrlQuery &query) const
{
    // A path with a scheme is absolute and is kept whole; only a relative one is joined to the
    // base.
    QUrl result(path);
    if (result.isRelative()) {
        result = m_baseUrl;
        QString basePath = result.path(QUrl::FullyEncoded);
        // Slashes are trimmed on both sides of the join: base path "/api/" and path "/repos/a"
        // give "/api/repos/a".
        while (basePath.endsWith(QLatin1Char('/')))
            basePath.chop(1);
        QString rest = path;
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        // Tolerant: a caller's percent-encoded segment stays encoded; '?' and '#' stay path.
        result.setPath(basePath + QLatin1Char('/') + rest, QUrl::TolerantMode);
    }
    // Replaces any query already on the base or absolute address.
    if (!query.isEmpty())
        result.setQuery(query);
    return result;
}

QFuture<HttpResult<HttpResponse>> HttpClient::send(const QByteArray &method, const QString &path,
                                                   const QByteArray &body, const QByteArray &contentType,
                                                   const QUrlQuery &query) const
{
    auto transfer = std::make_shared<Transfer>();
    transfer->method = method;
    transfer->url = url(path, query);
    transfer->body = body;
    transfer->contentType = contentType;
    // Copied, so later changes to this client don't touch an exchange already under way.
    transfer->headers = m_headers;
    transfer->credentials = m_credentials;
    transfer->credentialOrigin = m_baseUrl;
    transfer->timeoutMs = m_timeoutMs;
    // The clock starts here, so time spent queued for the network thread counts. A zero or
    // negative setting becomes 1 ms, since QDeadlineTimer reads a negative value as no deadline.
    transfer->deadline = QDeadlineTimer(std::max(1, m_timeoutMs));
    // Started before the future is handed out, so callers see it as running from the start.
    transfer->promise.start();
    QFuture<HttpResult<HttpResponse>> future = transfer->promise.future();
    onNetworkThread([transfer](QNetworkAccessManager &manager) { startTransfer(manager, transfer); });
    return future;
}

QFuture<HttpResult<HttpResponse>> HttpClient::sendJson(const QByteArray &method, const QString &path,
                                                       const std::optional<QJsonDocument> &body,
                                                       const QUrlQuery &query) const
{
    // Works on a copy, so adding Accept never changes this client.
    HttpClient client = *this;
    // A caller's own Accept header, matched ignoring case, is kept.
    const bool hasAccept = std::any_of(m_headers.cbegin(), m_headers.cend(), [](const Header &header) {
        return header.first.compare("Accept", Qt::CaseInsensitive) == 0;
    });
    if (!hasAccept)
        client.setHeader("Accept", "application/json");
    const QByteArray payload = body ? body->toJson(QJsonDocument::Compact) : QByteArray();
    return client.send(method, path, payload, body ? QByteArray("application/json") : QByteArray(), query)
        .then([](HttpResult<HttpResponse> result) -> HttpResult<HttpResponse> {
            // Errors and blank bodies pass through unchanged; a 204 with no body yields an empty
            // json document.
            if (!result || result->body.trimmed().isEmpty())
                return result;
            QJsonParseError parseError;
            result->json = QJsonDocument::fromJson(result->body, &parseError);
            // A parse failure turns a 2xx answer into an invalidJson error that keeps its status
            // code and drops the body.
            if (parseError.error != QJsonParseError::NoError) {
                HttpError error;
                error.kind = HttpError::Kind::invalidJson;
                error.statusCode = result->statusCode;
                error.detail = parseError.errorString();
                return std::unexpected(error);
            }
            return result;
        });
}

QFuture<HttpResult<HttpResponse>> HttpClient::getJson(const QString &path, const QUrlQuery &query) const
{
    return sendJson("GET", path, std::nullopt, query);
}

QFuture<HttpResult<HttpResponse>> HttpClient::postJson(const QString &path, const QJsonDocument &body) const
{
    return sendJson("POST", path, body);
}

QFuture<HttpResult<HttpResponse>> HttpClient::patchJson(const QString &path, const QJsonDocument &body) const
{
    return sendJson("PATCH", path, body);
}

QFuture<HttpResult<HttpResponse>> HttpClient::deleteJson(const QString &path) const
{
    return sendJson("DELETE", path);
}

} // namespace corvane
