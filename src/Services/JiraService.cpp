/*
 * Fetches the Jira issues assigned to the signed-in user on a worker from TrackerReply::pool().
 * fetch reads the keychain and prefers the Atlassian cloud route, a bearer token through the
 * gateway, when a cloud id and access token are stored. Otherwise it uses a site host with email
 * and API token over basic auth. Both routes build the same search path and query and send one
 * blocking GET through send. parseIssues turns the JSON reply into JiraIssue records with browse
 * links. Every failure becomes a JiraError whose description() gives the message shown to the
 * user.
 */
#include "Services/JiraService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

#include "Platform/HttpClient.h"
#include "Services/KeychainService.h"
#include "Services/TrackerEndpoints.h"

namespace corvane {

namespace {

// An error with no status code, body or message, for kinds that need only their name.
JiraError errorOf(JiraError::Kind kind) { return JiraError{kind, 0, std::nullopt, {}}; }

// The reply's bytes, or the error it makes. Blocks: worker only.
std::expected<QByteArray, JiraError> send(const HttpClient &client, const QUrl &url)
{
    // result() waits for the reply, which is why callers must be off the main thread.
    const auto reply = client.send("GET", url.toString(QUrl::FullyEncoded)).result();
    if (reply)
        return reply->body;
    const HttpError &error = reply.error();
    // An HTTP status error keeps its code and reply body; every other failure is reported as
    // transport.
    if (error.kind == HttpError::Kind::status)
        return std::unexpected(
            JiraError{JiraError::Kind::http, error.statusCode, TrackerReply::errorBody(error.body), {}});
    return std::unexpected(
        JiraError{JiraError::Kind::transport, 0, std::nullopt, TrackerReply::transportDetail(error)});
}

// The keychain values, one group per route; each is optional because it may never have been
// stored.
struct Stored
{
    std::optional<QString> cloudId;
    std::optional<QString> accessToken;
    std::optional<QString> site;
    std::optional<QString> host;
    std::optional<QString> email;
    std::optional<QString> token;
};

// An empty stored string counts as absent.
bool present(const std::optional<QString> &value) { return value && !value->isEmpty(); }

// The browse host of the cloud route: the stored site's host, else the cloud's bare domain.
QString cloudBrowseHost(const std::optional<QString> &site, const QString &siteDomain)
{
    // A site without a readable host, e.g. "not a url", falls back to the cloud domain.
    if (site) {
        const QUrl url(*site);
        if (url.isValid() && !url.host().isEmpty())
            return url.host();
    }
    return siteDomain;
}

JiraResult fetch(const AtlassianEndpoints &endpoints)
{
    KeychainService &keychain = KeychainService::shared();
    Stored stored;
    stored.cloudId = keychain.getAtlassianCloudId();
    stored.accessToken = keychain.getAtlassianAccessToken();
    // The cloud route wins whenever both values are stored; the basic credentials are then not
    // read.
    if (stored.cloudId && stored.accessToken) {
        // The token used is the one validAccessToken returns, not the stored access token read
        // above.
        const auto token = AtlassianAuthService::validAccessToken(endpoints).result();
        if (!token) {
            // Only "never connected" is silent; a refused refresh asks the user to connect again.
            if (token.error().kind == AtlassianAuthError::Kind::notConnected)
                return std::unexpected(errorOf(JiraError::Kind::missingCredentials));
            if (token.error().kind == AtlassianAuthError::Kind::transport)
                return std::unexpected(JiraError{JiraError::Kind::transport, 0, std::nullopt, token.error().detail});
            return std::unexpected(errorOf(JiraError::Kind::signInExpired));
        }
        // Trailing slashes are dropped, so a gateway like ".../" doesn't give "//ex/jira".
        QString base = endpoints.gateway.toString(QUrl::FullyEncoded);
        while (base.endsWith(u'/'))
            base.chop(1);
        // The cloud id is percent-encoded, so a '/' or '?' in it cannot change the path or start
        // the query.
        const QUrl url(base + QStringLiteral("/ex/jira/") + QString::fromLatin1(QUrl::toPercentEncoding(*stored.cloudId)) +
                           JiraService::searchPathAndQuery(),
                       QUrl::StrictMode);
        // Strict parsing rejects malformed characters, and a URL without a host is refused too.
        if (!url.isValid() || url.host().isEmpty())
            return std::unexpected(errorOf(JiraError::Kind::invalidURL));
        HttpClient client(url);
        client.setTimeoutMs(JiraService::kTimeoutMs);
        client.setHeader("Accept", "application/json");
        // setCredential keeps the bearer token apart from the plain headers set just above.
        client.setCredential("Authorization", "Bearer " + token->toUtf8());
        const auto body = send(client, url);
        if (!body)
            return std::unexpected(body.error());
        return JiraService::parseIssues(*body, cloudBrowseHost(keychain.getAtlassianSite(), endpoints.siteDomain));
    }
    stored.host = keychain.getJiraHost();
    stored.email = keychain.getJiraEmail();
    stored.token = keychain.getJiraToken();
    // All three values must be stored and non-empty before any request is made.
    if (!present(stored.host) || !present(stored.email) || !present(stored.token))
        return std::unexpected(errorOf(JiraError::Kind::missingCredentials));
    // Always https: a stored "http://" is dropped with the rest of the scheme.
    const QUrl url(QStringLiteral("https://") + JiraService::normalizeHost(*stored.host) +
                       JiraService::searchPathAndQuery(),
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::unexpected(errorOf(JiraError::Kind::invalidURL));
    HttpClient client(url);
    client.setTimeoutMs(JiraService::kTimeoutMs);
    client.setHeader("Accept", "application/json");
    // Basic auth: base64 of "email:token".
    client.setCredential("Authorization",
                         "Basic " + QByteArray(stored.email->toUtf8() + ':' + stored.token->toUtf8()).toBase64());
    const auto body = send(client, url);
    if (!body)
        return std::unexpected(body.error());
    // The raw stored host is passed on; parseIssues normalises it to build browse links.
    return JiraService::parseIssues(*body, *stored.host);
}

} // namespace

QString JiraError::description() const
{
    // Transport and decoding errors prefix their message; an HTTP error adds the reply body only
    // when there is one, e.g. "HTTP 401" or "HTTP 400: <body>".
    switch (kind) {
    case Kind::transport:
        return QStringLiteral("Network error: ") + message;
    case Kind::http:
        if (body && !body->isEmpty())
            return QStringLiteral("HTTP %1: %2").arg(statusCode).arg(*body);
        return QStringLiteral("HTTP %1").arg(statusCode);
    case Kind::decoding:
        return QStringLiteral("Decoding error: ") + message;
    case Kind::missingCredentials:
        return QStringLiteral("Jira credentials are missing.");
    case Kind::invalidURL:
        return QStringLiteral("Jira host URL is invalid.");
    case Kind::signInExpired:
        return QStringLiteral("sign-in expired — connect again.");
    }
    // Reached only for a value outside the listed kinds.
    return {};
}

QFuture<JiraResult> JiraService::fetchAssignedIssues()
{
    // The endpoints are read on the calling thread and passed into the worker task.
    return QtConcurrent::run(TrackerReply::pool(), [endpoints = AtlassianEndpoints::current()] { return fetch(endpoints); });
}

QString JiraService::encodedJQL()
{
    // The characters a URL query may hold as they are (RFC 3986 unreserved, sub-delims, ":", "@", "/", "?").
    return QString::fromLatin1(QUrl::toPercentEncoding(kAssignedJQL, "!$&'()*+,;=:@/?"));
}

QString JiraService::searchPathAndQuery()
{
    // Asks only for the five fields parseIssues reads, and at most 50 issues.
    return kSearchPath + QStringLiteral("?jql=") + encodedJQL() +
           QStringLiteral("&fields=summary,status,issuetype,priority,updated&maxResults=50");
}

QString JiraService::normalizeHost(const QString &host)
{
    QString result = host.trimmed();
    if (result.startsWith(QLatin1String("https://")))
        result.remove(0, 8);
    if (result.startsWith(QLatin1String("http://")))
        result.remove(0, 7);
    if (result.endsWith(u'/'))
        result.chop(1);
    return result;
}

JiraResult JiraService::parseIssues(const QByteArray &data, const QString &host)
{
    // Any structural problem below reports the same "Missing issues array." decoding error.
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const JiraError missing{JiraError::Kind::decoding, 0, std::nullopt, QStringLiteral("Missing issues array.")};
    if (!document.isObject())
        return std::unexpected(missing);
    const QJsonValue issues = document.object().value(QStringLiteral("issues"));
    if (!issues.isArray())
        return std::unexpected(missing);
    // A single non-object entry rejects the whole reply, while an object missing fields below only
    // drops that issue.
    for (const QJsonValue &value : issues.toArray()) {
        if (!value.isObject())
            return std::unexpected(missing);
    }
    const QString browseHost = normalizeHost(host);
    QList<JiraIssue> result;
    for (const QJsonValue &value : issues.toArray()) {
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue key = object.value(QStringLiteral("key"));
        const QJsonValue fieldsValue = object.value(QStringLiteral("fields"));
        // An issue needs a string id, a string key and a fields object to be listed.
        if (!id.isString() || !key.isString() || !fieldsValue.isObject())
            continue;
        const QJsonObject fields = fieldsValue.toObject();
        const QJsonObject status = fields.value(QStringLiteral("status")).toObject();
        // An issue whose page address cannot be formed (a key with a space …) is left out.
        const QUrl url(QStringLiteral("https://") + browseHost + QStringLiteral("/browse/") + key.toString(),
                       QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || key.toString().contains(u' ') || key.toString().isEmpty())
            continue;
        JiraIssue issue;
        issue.id = id.toString();
        issue.key = key.toString();
        issue.summary = TrackerReply::text(fields, QStringLiteral("summary"));
        // When status, issue type or priority are absent, toObject() gives an empty object, so
        // TrackerReply reads from nothing.
        issue.statusName = TrackerReply::text(status, QStringLiteral("name"), QStringLiteral("Unknown"));
        issue.statusCategory = TrackerReply::text(status.value(QStringLiteral("statusCategory")).toObject(),
                                                  QStringLiteral("key"), QStringLiteral("new"));
        issue.issueTypeName = TrackerReply::text(fields.value(QStringLiteral("issuetype")).toObject(),
                                                 QStringLiteral("name"), QStringLiteral("Task"));
        issue.priorityName =
            TrackerReply::optionalText(fields.value(QStringLiteral("priority")).toObject(), QStringLiteral("name"));
        issue.updatedAt = TrackerReply::date(fields.value(QStringLiteral("updated")));
        issue.url = url;
        result.append(issue);
    }
    return result;
}

} // namespace corvane
