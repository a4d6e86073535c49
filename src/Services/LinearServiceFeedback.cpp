/*
 * Calls the feedback backend over HTTP: each entry point builds a JSON payload,
 * callFeedbackFunction POSTs it to the feedback base address plus a function name, and a
 * continuation on the main thread hands back the reply. uploadImage chains two requests, first
 * asking the backend for an upload address and headers, then PUTting the PNG bytes there and
 * reporting the asset address. createIssue sends the text built by formatIssueBody and decodes the
 * created issue's identifier and url. The only shared state is the ID token provider, asked before
 * every POST; a missing address is also reported through the event loop, so done never runs before
 * callFeedbackFunction returns.
 */
#include "Services/LinearServiceFeedback.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include "Platform/HttpClient.h"
#include "Platform/MainThread.h"
#include "Services/ServiceAddress.h"

namespace corvane::LinearService {

namespace {

// A function-local static, so the provider exists from first use; it starts as an empty function,
// which callFeedbackFunction treats as nobody signed in.
IDTokenProvider &tokenProvider()
{
    static IDTokenProvider provider;
    return provider;
}

// The name is appended straight to the base text, so the base must end with "/" to give
// "…/submitFeedback"; there is no address when the base setting is empty or
// ServiceAddress::isAllowed rejects the result.
std::optional<QUrl> functionUrl(const QString &name)
{
    const QString base = ServiceAddress::text(ServiceAddress::feedbackBaseKey);
    if (base.isEmpty())
        return std::nullopt;
    const QUrl url(base + name, QUrl::StrictMode);
    if (!ServiceAddress::isAllowed(url))
        return std::nullopt;
    return url;
}

// A failed function call: the server's "error" text when it gave one.
LinearServiceError functionError(const HttpError &error)
{
    // A failure without an HTTP status keeps the client's own description; a status error becomes
    // an api error only when its body is a JSON object whose "error" is text, e.g. {"error":"Too
    // many requests"}, and invalid otherwise.
    if (error.kind != HttpError::Kind::status)
        return LinearServiceError::transfer(error.description());
    const QJsonDocument document = QJsonDocument::fromJson(error.body);
    const QJsonValue message = document.object().value(QStringLiteral("error"));
    if (document.isObject() && message.isString())
        return LinearServiceError::api(message.toString());
    return LinearServiceError::invalid();
}

// All three fields must have the right JSON type, and one header entry without text "key" and
// "value" rejects the whole reply rather than uploading with only part of the headers.
std::optional<UploadFile> decodeUploadFile(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue upload = object.value(QStringLiteral("uploadUrl"));
    const QJsonValue asset = object.value(QStringLiteral("assetUrl"));
    const QJsonValue headers = object.value(QStringLiteral("headers"));
    if (!upload.isString() || !asset.isString() || !headers.isArray())
        return std::nullopt;
    UploadFile file{upload.toString(), asset.toString(), {}};
    for (const QJsonValue &entry : headers.toArray()) {
        const QJsonValue key = entry.toObject().value(QStringLiteral("key"));
        const QJsonValue value = entry.toObject().value(QStringLiteral("value"));
        if (!key.isString() || !value.isString())
            return std::nullopt;
        file.headers.append({key.toString(), value.toString()});
    }
    return file;
}

// A body that is not JSON gets the format message; valid JSON that is not an object reads as an
// empty object, so it fails on the first missing key, "identifier".
std::expected<CreatedIssue, QString> decodeCreatedIssue(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("The data couldn't be read because it isn't in the correct format."));
    const QJsonObject object = document.object();
    for (const QString &key : {QStringLiteral("identifier"), QStringLiteral("url")})
        if (!object.value(key).isString())
            return std::unexpected(QStringLiteral("The data couldn't be read because the value for \"%1\" is missing or not text.").arg(key));
    return CreatedIssue{object.value(QStringLiteral("identifier")).toString(), object.value(QStringLiteral("url")).toString()};
}

// Queued, so done runs from the event loop after the caller has returned, as it would for a
// network reply; the call is bound to context, so Qt drops it if context is destroyed first.
template <typename T> void finishLater(QObject *context, FeedbackDone<T> done, FeedbackResult<T> result)
{
    QMetaObject::invokeMethod(
        context, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
        Qt::QueuedConnection);
}

} // namespace

void setIDTokenProvider(IDTokenProvider provider)
{
    // Replaces any earlier provider; an empty function means no Authorization header is sent.
    tokenProvider() = std::move(provider);
}

bool isFeedbackConfigured()
{
    // Checks the same address callFeedbackFunction builds for createIssue.
    return functionUrl(QStringLiteral("submitFeedback")).has_value();
}

void callFeedbackFunction(const QString &name, const QJsonObject &payload, QObject *context,
                          FeedbackDone<QByteArray> done)
{
    const std::optional<QUrl> url = functionUrl(name);
    // No usable address: reported as invalid without any network traffic.
    if (!url)
        return finishLater<QByteArray>(context, std::move(done), std::unexpected(LinearServiceError::invalid()));
    HttpClient client(*url);
    client.setTimeoutMs(kFeedbackTimeoutMs);
    // The token goes only to the feedback address: the client drops it on a hop elsewhere.
    if (const std::optional<QString> token = tokenProvider() ? tokenProvider()() : std::nullopt)
        client.setCredential("Authorization", "Bearer " + token->toUtf8());
    // The payload goes out as compact JSON; on success the raw body is handed to done undecoded,
    // leaving decoding to the caller, and every failure is mapped through functionError.
    client.send("POST", url->toString(), QJsonDocument(payload).toJson(QJsonDocument::Compact), "application/json")
        .then(MainThread::anchor(),
              MainThread::guarded(context, [done = std::move(done)](HttpResult<HttpResponse> result) {
                  if (!result)
                      return done(std::unexpected(functionError(result.error())));
                  done(result->body);
              }));
}

void uploadImage(const QByteArray &png, const QString &filename, QObject *context, FeedbackDone<QString> done)
{
    const QJsonObject payload{
        {QStringLiteral("filename"), filename},
        {QStringLiteral("contentType"), QStringLiteral("image/png")},
        {QStringLiteral("size"), qint64(png.size())},
    };
    // The QPointer notices if context is destroyed while the first request runs, which is checked
    // before the PUT is started.
    QPointer<QObject> guard(context);
    callFeedbackFunction(
        QStringLiteral("feedbackUploadURL"), payload, context,
        [png, guard, done = std::move(done)](FeedbackResult<QByteArray> reply) mutable {
            if (!reply)
                return done(std::unexpected(reply.error()));
            // A reply that does not decode gives the same invalid error as a missing address.
            const std::optional<UploadFile> file = decodeUploadFile(*reply);
            if (!file)
                return done(std::unexpected(LinearServiceError::invalid()));
            const LinearServiceError uploadFailed = LinearServiceError::api(QStringLiteral("File upload failed"));
            // The address comes from the server: only a web address is written to, never a
            // local file.
            const QUrl target(file->uploadUrl, QUrl::StrictMode);
            // A target outside the allowed addresses, or a context destroyed meanwhile, ends with
            // the generic upload failure before any bytes are sent.
            if (!ServiceAddress::isAllowed(target) || !guard)
                return done(std::unexpected(uploadFailed));
            HttpClient client(target);
            client.setTimeoutMs(kFeedbackTimeoutMs);
            QList<UploadFile::Header> headers;
            // Content-Type is dropped because send sets image/png itself; other headers are merged
            // case-insensitively, the last value taking the first one's place, e.g. [x-amz-acl: a,
            // X-Amz-Acl: b, Content-Type: t] becomes [x-amz-acl: b].
            for (const UploadFile::Header &header : file->headers) {
                if (header.key.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
                    continue;
                const auto same = std::find_if(headers.begin(), headers.end(), [&](const UploadFile::Header &h) {
                    return h.key.compare(header.key, Qt::CaseInsensitive) == 0;
                });
                if (same != headers.end())
                    same->value = header.value;
                else
                    headers << header;
            }
            for (const UploadFile::Header &header : headers)
                client.setHeader(header.key.toUtf8(), header.value.toUtf8());
            // Copied out because file goes out of scope when this callback returns, before the PUT
            // finishes.
            const QString asset = file->assetUrl;
            client.send("PUT", target.toString(), png, "image/png")
                .then(MainThread::anchor(),
                      MainThread::guarded(guard.data(), [asset, uploadFailed, done = std::move(done)](
                                                            HttpResult<HttpResponse> result) {
                          if (result)
                              return done(asset);
                          // Any HTTP status from the storage server gives the fixed "File upload
                          // failed" message; only a transfer failure keeps the client's
                          // description.
                          if (result.error().kind == HttpError::Kind::status)
                              return done(std::unexpected(uploadFailed));
                          done(std::unexpected(LinearServiceError::transfer(result.error().description())));
                      }));
        });
}

void createIssue(FeedbackType type, const QString &title, const QString &description,
                 const std::optional<SystemInfo> &systemInfo, const QStringList &imageURLs,
                 const std::optional<QString> &userEmail, QObject *context, FeedbackDone<CreatedIssue> done)
{
    const QJsonObject payload{
        {QStringLiteral("type"), FeedbackTypes::wireName(type)},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"), formatIssueBody(type, description, systemInfo, imageURLs, userEmail)},
    };
    callFeedbackFunction(QStringLiteral("submitFeedback"), payload, context,
                         [done = std::move(done)](FeedbackResult<QByteArray> reply) {
                             // Transport failures are relabelled as network errors; api and
                             // invalid errors pass through as callFeedbackFunction reported them.
                             if (!reply) {
                                 const LinearServiceError error = reply.error();
                                 if (error.kind == LinearServiceError::Kind::transport)
                                     return done(std::unexpected(LinearServiceError::network(error.message)));
                                 return done(std::unexpected(error));
                             }
                             // A 2xx body without text "identifier" and "url" is also reported as
                             // a network error, carrying decodeCreatedIssue's message.
                             const auto issue = decodeCreatedIssue(*reply);
                             if (!issue)
                                 return done(std::unexpected(LinearServiceError::network(issue.error())));
                             done(*issue);
                         });
}

QString formatPreview(FeedbackType type, const QString &description, const std::optional<SystemInfo> &systemInfo,
                      const QStringList &imageURLs, const std::optional<QString> &userEmail)
{
    return formatIssueBody(type, description, systemInfo, imageURLs, userEmail);
}

QString formatIssueBody(FeedbackType type, const QString &description, const std::optional<SystemInfo> &systemInfo,
                        const QStringList &imageURLs, const std::optional<QString> &userEmail)
{
    // Sections come in this order: heading by type (feature gives "Feature Request", any other
    // type "Bug Description"), description, screenshots, system info, contact email, then the
    // footer. With two URLs the screenshot section reads "![Screenshot 1](u1)" then "![Screenshot
    // 2](u2)", numbered from 1, each followed by a blank line.
    QString text = type == FeedbackType::feature ? QStringLiteral("## Feature Request\n")
                                                 : QStringLiteral("## Bug Description\n");
    text += description + QStringLiteral("\n\n");
    if (!imageURLs.isEmpty()) {
        text += QStringLiteral("## Screenshots\n");
        for (qsizetype i = 0; i < imageURLs.size(); ++i)
            text += QStringLiteral("![Screenshot %1](").arg(i + 1) + imageURLs.at(i) + QStringLiteral(")\n\n");
    }
    if (systemInfo)
        text += systemInfo->markdown() + QStringLiteral("\n\n");
    // The contact section appears only when an email is given; the address is set in backticks.
    if (userEmail) {
        text += QStringLiteral("## \U0001F4E7 Contact for Updates\n**Email:** `") + *userEmail +
                QStringLiteral("`\n_User wants to be notified about status changes_\n\n");
    }
    text += QStringLiteral("---\n_Submitted via Corvane Hub in-app feedback_");
    return text;
}

} // namespace corvane::LinearService
