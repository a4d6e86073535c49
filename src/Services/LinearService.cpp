/*
 * Fetches the user's open assigned issues from the tracker's GraphQL endpoint and turns the reply
 * into LinearIssue values. fetchAssignedIssuesForWorkHub reads the endpoint on the calling thread;
 * then, on TrackerReply's pool, it reads the API key from the shared keychain, posts the query
 * through graphql and parses the result with parseAssignedIssues. graphql maps HTTP failures,
 * transport failures and a GraphQL error list to LinearWorkHubError. parseAssignedIssues rejects a
 * reply whose overall shape is wrong but skips single nodes that lack usable fields. Each fetch
 * sends one request.
 */
#include "Services/LinearService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent>

#include "Platform/HttpClient.h"
#include "Services/KeychainService.h"
#include "Services/TrackerEndpoints.h"

namespace corvane {

// Asks for at most 50 issues whose state type is neither completed nor canceled, ordered by
// updatedAt; the selected fields are the ones parseAssignedIssues reads.
const QString LinearService::kAssignedIssuesQuery = QStringLiteral(
    "query {\n"
    "  viewer {\n"
    "    assignedIssues(\n"
    "      first: 50,\n"
    "      filter: { state: { type: { nin: [\"completed\", \"canceled\"] } } },\n"
    "      orderBy: updatedAt\n"
    "    ) {\n"
    "      nodes {\n"
    "        id\n"
    "        identifier\n"
    "        title\n"
    "        branchName\n"
    "        url\n"
    "        updatedAt\n"
    "        priorityLabel\n"
    "        state { name type }\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}");

// Every kind returns inside the switch; the final empty return only covers a value outside the
// enum.
QString LinearWorkHubError::description() const
{
    switch (kind) {
    case Kind::transport:
        return QStringLiteral("Network error: ") + message;
    case Kind::http:
        // The body is appended only when it is present and not empty, e.g. "HTTP 401" otherwise.
        if (body && !body->isEmpty())
            return QStringLiteral("HTTP %1: %2").arg(statusCode).arg(*body);
        return QStringLiteral("HTTP %1").arg(statusCode);
    case Kind::graphql:
        return QStringLiteral("Linear error: ") + message;
    case Kind::decoding:
        return QStringLiteral("Decoding error: ") + message;
    case Kind::missingCredentials:
        return QStringLiteral("Linear API key is missing.");
    }
    return {};
}

QFuture<LinearResult> LinearService::fetchAssignedIssuesForWorkHub()
{
    // The endpoint is read when the call is made, on the calling thread; the key is read on the
    // worker because a first keychain read can block. A missing or empty key gives
    // missingCredentials without any request.
    return QtConcurrent::run(TrackerReply::pool(), [endpoint = TrackerEndpoints::linearGraphQLUrl()]() -> LinearResult {
        const std::optional<QString> key = KeychainService::shared().getLinearApiKey();
        if (!key || key->isEmpty())
            return std::unexpected(LinearWorkHubError{LinearWorkHubError::Kind::missingCredentials, 0, {}, {}});
        const auto reply = graphql(endpoint, *key, kAssignedIssuesQuery, std::nullopt);
        if (!reply)
            return std::unexpected(reply.error());
        return parseAssignedIssues(*reply);
    });
}

std::expected<QByteArray, LinearWorkHubError> LinearService::graphql(const QUrl &endpoint, const QString &apiKey,
                                                                     const QString &query,
                                                                     const std::optional<QJsonObject> &variables)
{
    // The "variables" member is left out entirely when none are given.
    QJsonObject body{{QStringLiteral("query"), query}};
    if (variables)
        body.insert(QStringLiteral("variables"), *variables);
    HttpClient client(endpoint);
    client.setTimeoutMs(kTimeoutMs);
    // The personal key goes bare, with no scheme word, and only to the endpoint's own host.
    client.setCredential("Authorization", apiKey.toUtf8());
    // result() blocks this worker until the request ends or kTimeoutMs passes.
    const auto reply = client
                           .send("POST", endpoint.toString(QUrl::FullyEncoded),
                                 QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json")
                           .result();
    if (!reply) {
        const HttpError &error = reply.error();
        // Only a status error becomes http, carrying the body through errorBody; every other
        // failure becomes transport.
        if (error.kind == HttpError::Kind::status)
            return std::unexpected(LinearWorkHubError{LinearWorkHubError::Kind::http, error.statusCode,
                                                      TrackerReply::errorBody(error.body), {}});
        return std::unexpected(LinearWorkHubError{LinearWorkHubError::Kind::transport, 0, std::nullopt,
                                                  TrackerReply::transportDetail(error)});
    }
    // A body that is not JSON or has no "errors" array yields an empty list, so the reply is
    // passed through to the parser.
    const QJsonArray errors = QJsonDocument::fromJson(reply->body).object().value(QStringLiteral("errors")).toArray();
    if (!errors.isEmpty()) {
        bool allObjects = true;
        for (const QJsonValue &entry : errors)
            allObjects = allObjects && entry.isObject();
        const QJsonValue message = errors.first().toObject().value(QStringLiteral("message"));
        // When an entry is not an object or the first message is not a string, the body is
        // returned as a success and parseAssignedIssues decides.
        if (allObjects && message.isString())
            return std::unexpected(
                LinearWorkHubError{LinearWorkHubError::Kind::graphql, 0, std::nullopt, message.toString()});
    }
    return reply->body;
}

LinearResult LinearService::parseAssignedIssues(const QByteArray &data)
{
    // Every shape failure below returns this one decoding error.
    const LinearWorkHubError missing{LinearWorkHubError::Kind::decoding, 0, std::nullopt,
                                     QStringLiteral("Missing assignedIssues nodes.")};
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // A non-object document still gives an empty object here, so the isObject check that follows
    // is what rejects it.
    QJsonValue step = document.object();
    if (!document.isObject())
        return std::unexpected(missing);
    // Walks data, then viewer, then assignedIssues; any step that is not an object fails the whole
    // reply.
    for (const char *key : {"data", "viewer", "assignedIssues"}) {
        step = step.toObject().value(QLatin1String(key));
        if (!step.isObject())
            return std::unexpected(missing);
    }
    const QJsonValue nodes = step.toObject().value(QStringLiteral("nodes"));
    if (!nodes.isArray())
        return std::unexpected(missing);
    // Every node is checked before any issue is built, so one non-object node rejects the whole
    // list.
    for (const QJsonValue &node : nodes.toArray()) {
        if (!node.isObject())
            return std::unexpected(missing);
    }
    QList<LinearIssue> result;
    for (const QJsonValue &value : nodes.toArray()) {
        const QJsonObject node = value.toObject();
        const QJsonValue id = node.value(QStringLiteral("id"));
        const QJsonValue identifier = node.value(QStringLiteral("identifier"));
        const QJsonValue urlText = node.value(QStringLiteral("url"));
        // A node missing id, identifier or url is skipped, and the rest are kept.
        if (!id.isString() || !identifier.isString() || !urlText.isString())
            continue;
        const QUrl url(urlText.toString(), QUrl::StrictMode);
        // StrictMode rejects a malformed url. An empty string still counts as a valid QUrl, hence
        // the separate emptiness check.
        if (!url.isValid() || urlText.toString().isEmpty())
            continue;
        const QJsonObject state = node.value(QStringLiteral("state")).toObject();
        LinearIssue issue;
        issue.id = id.toString();
        issue.identifier = identifier.toString();
        issue.title = TrackerReply::text(node, QStringLiteral("title"));
        // A missing state becomes an empty object, so its name and type fall back to "Unknown" and
        // "unstarted".
        issue.stateName = TrackerReply::text(state, QStringLiteral("name"), QStringLiteral("Unknown"));
        issue.stateType = TrackerReply::text(state, QStringLiteral("type"), QStringLiteral("unstarted"));
        issue.priorityLabel = TrackerReply::optionalText(node, QStringLiteral("priorityLabel"));
        issue.updatedAt = TrackerReply::date(node.value(QStringLiteral("updatedAt")));
        issue.url = url;
        issue.branchName = TrackerReply::optionalText(node, QStringLiteral("branchName"));
        result.append(issue);
    }
    return result;
}

} // namespace corvane
