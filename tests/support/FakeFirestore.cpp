/*
 * Emulates the team backend behind one FakeHttpServer, whose fallback sends every request to
 * handle(). Identity paths are answered first and need only the API key. Document paths need a
 * Bearer ID token issued earlier by a sign-in or a refresh; its uid is passed to database(), which
 * routes by method and by whether the path names a document or a collection. Writes are checked by
 * allowedWrite() against the current documents map, and queries go to runQuery(). Tests may seed
 * or inspect documents directly, and may set refuse to force a status on any database request
 * before it is handled.
 */
#include "support/FakeFirestore.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include "Platform/UserDefaults.h"
#include "Services/FirebaseService.h"

namespace corvane::test {

namespace {

// Every database path starts with this prefix. database() strips it to get the key used in
// documents, and wireDocument() drops its leading "/v1/" to build the resource name.
const QString kRoot = QStringLiteral("/v1/projects/") + FakeFirestore::projectId + QStringLiteral("/databases/(default)/documents");

// Errors come back as an error object carrying the same code as the HTTP status, plus a message.
FakeHttpServer::Response error(int status, const QString &message)
{
    const QJsonObject body{{QStringLiteral("error"),
                            QJsonObject{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}}}};
    return FakeHttpServer::reply(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Reads a string field stored in wire form, {"stringValue": ...}; a missing field or one of
// another type gives an empty string.
QString text(const QJsonObject &fields, const QString &key)
{
    return fields.value(key).toObject().value(QStringLiteral("stringValue")).toString();
}

// Returns the second-to-last segment, which for a document path is its collection:
// "orgs/T/members/M" gives "members". A path with no slash gives an empty string.
QString collectionOf(const QString &path)
{
    const QStringList parts = path.split(u'/');
    return parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
}

// Returns all but the last two segments, which is the document that owns the collection:
// "orgs/T/members/M" gives "orgs/T". A top-level "skills/S" gives an empty string.
QString parentOf(const QString &path)
{
    return path.section(u'/', 0, -3);
}

} // namespace

FakeFirestore::FakeFirestore()
{
    // No routes are registered, so the fallback answers every request and all paths go through
    // handle().
    m_server.setFallback([this](const FakeHttpServer::Request &request) { return handle(request); });
}

// All three base URLs point at this one server, which tells identity and database requests apart
// by path.
void FakeFirestore::configureApp() const
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString base = baseUrl().toString();
    defaults.setValue(FirebaseService::identityBaseUrlKey, base);
    defaults.setValue(FirebaseService::tokenBaseUrlKey, base);
    defaults.setValue(FirebaseService::databaseBaseUrlKey, base);
    defaults.setValue(FirebaseService::projectIdKey, projectId);
    defaults.setValue(FirebaseService::apiKeyKey, apiKey);
}

void FakeFirestore::addUser(const QString &gitHubToken, const QString &userId)
{
    m_usersByGitHubToken.insert(gitHubToken, userId);
}

// Appending a dummy id turns the collection path into a document path, so parentOf() applies:
// "orgs/T/members" matches keys under "orgs/T" whose collection is "members". Same-named
// collections under other parents are left out.
QStringList FakeFirestore::paths(const QString &collectionPath) const
{
    QStringList found;
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        if (parentOf(it.key()) == parentOf(collectionPath + QStringLiteral("/x")) && collectionOf(it.key()) == collectionPath.section(u'/', -1))
            found << it.key();
    }
    return found;
}

// The shared counter makes each token distinct: the first sign-in of uid u takes 1 for "rt-u-1"
// and then 2 for "id-u-2".
QString FakeFirestore::issueIdToken(const QString &uid)
{
    const QString token = QStringLiteral("id-%1-%2").arg(uid).arg(++m_issued);
    m_validIdTokens.insert(token, uid);
    return token;
}

FakeHttpServer::Response FakeFirestore::handle(const FakeHttpServer::Request &request)
{
    // Identity endpoints skip the bearer check; identity() guards them with the API key instead.
    if (request.path.startsWith(QStringLiteral("/v1/accounts:")) || request.path == u"/v1/token")
        return identity(request);
    if (!request.path.startsWith(kRoot))
        return error(404, QStringLiteral("no such route"));
    // FakeHttpServer stores header names in lower case. mid(7) skips "Bearer ". A token that was
    // never issued, or was cleared by expireIdTokens(), gets 401.
    const QByteArray auth = request.headers.value("authorization");
    const QString token = QString::fromUtf8(auth.mid(7));
    if (!auth.startsWith("Bearer ") || !m_validIdTokens.contains(token))
        return error(401, QStringLiteral("Request had invalid authentication credentials."));
    return database(request, m_validIdTokens.value(token));
}

FakeHttpServer::Response FakeFirestore::identity(const FakeHttpServer::Request &request)
{
    // Both identity endpoints need the API key as a query item; a wrong or absent key gives 400
    // before the body is read.
    if (request.query.queryItemValue(QStringLiteral("key")) != apiKey)
        return error(400, QStringLiteral("API key not valid."));
    if (request.path == u"/v1/accounts:signInWithIdp") {
        // The GitHub token arrives URL-encoded inside the JSON postBody string, so it is fully
        // decoded before lookup. Another provider or an unknown token gives INVALID_IDP_RESPONSE.
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QUrlQuery post(body.value(QStringLiteral("postBody")).toString());
        const QString gitHubToken = post.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
        if (post.queryItemValue(QStringLiteral("providerId")) != u"github.com" || !m_usersByGitHubToken.contains(gitHubToken))
            return error(400, QStringLiteral("INVALID_IDP_RESPONSE"));
        ++m_signIns;
        const QString uid = m_usersByGitHubToken.value(gitHubToken);
        // Each sign-in adds a new refresh token and earlier ones stay valid. expiresIn is sent as
        // a string holding m_lifetime seconds.
        const QString refresh = QStringLiteral("rt-%1-%2").arg(uid).arg(++m_issued);
        m_refreshTokens.insert(refresh, uid);
        const QJsonObject reply{{QStringLiteral("idToken"), issueIdToken(uid)},
                                {QStringLiteral("refreshToken"), refresh},
                                {QStringLiteral("expiresIn"), QString::number(m_lifetime)},
                                {QStringLiteral("localId"), uid}};
        return FakeHttpServer::reply(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
    }
    // Any other identity path is handled as a token refresh: a form body with
    // grant_type=refresh_token. The reply uses snake_case keys, returns the same refresh token and
    // carries a new ID token, which the database accepts again after expireIdTokens().
    const QUrlQuery form(QString::fromUtf8(request.body));
    const QString refresh = form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
    if (form.queryItemValue(QStringLiteral("grant_type")) != u"refresh_token" || !m_refreshTokens.contains(refresh))
        return error(400, QStringLiteral("INVALID_REFRESH_TOKEN"));
    ++m_refreshes;
    const QString uid = m_refreshTokens.value(refresh);
    const QJsonObject reply{{QStringLiteral("id_token"), issueIdToken(uid)},
                            {QStringLiteral("refresh_token"), refresh},
                            {QStringLiteral("expires_in"), QString::number(m_lifetime)},
                            {QStringLiteral("user_id"), uid}};
    return FakeHttpServer::reply(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

QJsonObject FakeFirestore::wireDocument(const QString &path) const
{
    QJsonObject document;
    // The name is the full resource name ending in "/documents/<path>"; fields is an empty object
    // when the path is absent.
    document.insert(QStringLiteral("name"), QString(kRoot.mid(4) + u'/' + path));
    document.insert(QStringLiteral("fields"), documents.value(path));
    return document;
}

// Decides a write from the path's shape and the caller's uid, reading the documents as they are
// before the write. A path that is not a team, a membership or a skill is refused.
bool FakeFirestore::allowedWrite(const QString &uid, const QByteArray &method, const QString &path,
                                 const std::optional<QJsonObject> &fields) const
{
    const QStringList parts = path.split(u'/');
    auto ownerOf = [this](const QString &teamId) { return text(documents.value(QStringLiteral("orgs/") + teamId), QStringLiteral("ownerId")); };
    auto isMember = [this](const QString &teamId, const QString &user) {
        for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
            if (it.key().startsWith(QStringLiteral("orgs/") + teamId + QStringLiteral("/members/")) &&
                text(it.value(), QStringLiteral("userId")) == user)
                return true;
        }
        return false;
    };
    // A team: creating needs ownerId set to the caller. Replacing, masked updating or deleting
    // needs the team to exist and the caller to be its stored owner.
    if (parts.size() == 2 && parts.at(0) == u"orgs") {
        if (method == "POST")
            return fields && text(*fields, QStringLiteral("ownerId")) == uid;
        return documents.contains(path) && ownerOf(parts.at(1)) == uid;
    }
    // A membership: creating needs userId set to the caller and the team document to exist. Any
    // other write is allowed to the member named in the stored document or to the team's owner.
    if (parts.size() == 4 && parts.at(0) == u"orgs" && parts.at(2) == u"members") {
        if (method == "POST")
            return fields && text(*fields, QStringLiteral("userId")) == uid && documents.contains(QStringLiteral("orgs/") + parts.at(1));
        const QJsonObject existing = documents.value(path);
        return text(existing, QStringLiteral("userId")) == uid || ownerOf(parts.at(1)) == uid;
    }
    // A skill: deleting needs the caller to be its stored author or the owner of its stored team.
    if (parts.size() == 2 && parts.at(0) == u"skills") {
        if (method == "DELETE") {
            const QJsonObject existing = documents.value(path);
            return text(existing, QStringLiteral("authorId")) == uid || ownerOf(text(existing, QStringLiteral("orgId"))) == uid;
        }
        // Masked updates arrive with no fields, so a masked update of a skill is refused.
        if (!fields)
            return false;
        const QString team = text(*fields, QStringLiteral("orgId"));
        const bool inTeam = isMember(team, uid) || ownerOf(team) == uid;
        if (text(*fields, QStringLiteral("authorId")) != uid || !inTeam)
            return false;
        // Replacing an existing skill also needs the caller to be its current author or the owner
        // of its current team, so rewriting authorId cannot take over someone else's skill.
        if (documents.contains(path)) {
            const QJsonObject existing = documents.value(path);
            return text(existing, QStringLiteral("authorId")) == uid || ownerOf(text(existing, QStringLiteral("orgId"))) == uid;
        }
        return true;
    }
    return false;
}

FakeHttpServer::Response FakeFirestore::database(const FakeHttpServer::Request &request, const QString &uid)
{
    // rest is the path below kRoot, for example "orgs/T/members/M" or "skills".
    QString rest = request.path.mid(kRoot.size());
    if (rest.startsWith(u'/'))
        rest.remove(0, 1);
    // Queries are posted to "<parent>:runQuery". chopped(9) removes that suffix, which leaves an
    // empty parent for root queries.
    if (rest.endsWith(QStringLiteral(":runQuery"))) {
        const QString parent = rest.chopped(9);
        const QJsonObject query = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("structuredQuery")).toObject();
        if (refuse) {
            // Named as "<parent>/<collection>", or "<collection>/<filter value>" at the root.
            const QString collection = query.value(QStringLiteral("from")).toArray().at(0).toObject().value(QStringLiteral("collectionId")).toString();
            const QString value = query.value(QStringLiteral("where")).toObject().value(QStringLiteral("fieldFilter")).toObject()
                                      .value(QStringLiteral("value")).toObject().value(QStringLiteral("stringValue")).toString();
            const QString name = parent.isEmpty() ? (value.isEmpty() ? collection : collection + u'/' + value) : parent + u'/' + collection;
            // refuse sees the method "QUERY" here; a zero status lets the query run.
            if (const int status = refuse("QUERY", name))
                return error(status, QStringLiteral("refused"));
        }
        return runQuery(parent, query);
    }
    if (refuse) {
        // Other requests pass their real method and rest. Any non-zero status is answered as an
        // error before anything is read or written.
        if (const int status = refuse(request.method, rest))
            return error(status, QStringLiteral("refused"));
    }
    // Document paths have an even number of segments: "skills/S" has 2, while the collection
    // "skills" has 1.
    const bool isDocument = rest.split(u'/').size() % 2 == 0;
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // A read needs a valid token but no rule check.
    if (request.method == "GET") {
        if (!documents.contains(rest))
            return error(404, QStringLiteral("Document not found."));
        return FakeHttpServer::reply(200, QJsonDocument(wireDocument(rest)).toJson(QJsonDocument::Compact));
    }
    // Creating posts to the collection, with the new id in documentId. A missing id and an
    // existing document both get 409, and the id must not also appear as a field.
    if (request.method == "POST" && !isDocument) {
        const QString id = request.query.queryItemValue(QStringLiteral("documentId"));
        const QString path = rest + u'/' + id;
        if (id.isEmpty() || documents.contains(path))
            return error(409, QStringLiteral("Document already exists."));
        const QJsonObject fields = body.value(QStringLiteral("fields")).toObject();
        if (fields.contains(QStringLiteral("id")))
            return error(400, QStringLiteral("no id field expected"));
        if (!allowedWrite(uid, "POST", path, fields))
            return error(403, QStringLiteral("Missing or insufficient permissions."));
        // The fields are stored exactly as sent, so documents holds wire-format values.
        documents.insert(path, fields);
        return FakeHttpServer::reply(200, QJsonDocument(wireDocument(path)).toJson(QJsonDocument::Compact));
    }
    if (request.method == "PATCH" && isDocument) {
        const QJsonObject fields = body.value(QStringLiteral("fields")).toObject();
        const QStringList mask = request.query.allQueryItemValues(QStringLiteral("updateMask.fieldPaths"));
        // With currentDocument.exists=true, updating an absent document gives 404. Without it, a
        // PATCH creates the document if the rules allow.
        if (request.query.queryItemValue(QStringLiteral("currentDocument.exists")) == u"true" && !documents.contains(rest))
            return error(404, QStringLiteral("Document not found."));
        // With a mask, only the listed fields change, each copied from the body. A masked field
        // missing from the body is removed, since inserting an undefined QJsonValue deletes the
        // key.
        if (!mask.isEmpty()) {
            if (!allowedWrite(uid, "PATCH", rest, std::nullopt))
                return error(403, QStringLiteral("Missing or insufficient permissions."));
            QJsonObject merged = documents.value(rest);
            for (const QString &field : mask)
                merged.insert(field, fields.value(field));
            documents.insert(rest, merged);
        } else {
            // Without a mask, the body replaces the whole document and is checked with its new
            // fields.
            if (!allowedWrite(uid, "PATCH", rest, fields))
                return error(403, QStringLiteral("Missing or insufficient permissions."));
            documents.insert(rest, fields);
        }
        return FakeHttpServer::reply(200, QJsonDocument(wireDocument(rest)).toJson(QJsonDocument::Compact));
    }
    if (request.method == "DELETE" && isDocument) {
        // Deleting an absent document skips the rule check and still answers 200 with an empty
        // object.
        if (documents.contains(rest) && !allowedWrite(uid, "DELETE", rest, std::nullopt))
            return error(403, QStringLiteral("Missing or insufficient permissions."));
        documents.remove(rest);
        return FakeHttpServer::reply(200, "{}");
    }
    // Other combinations, such as a PATCH on a collection path or a PUT, get 400.
    return error(400, QStringLiteral("unsupported request"));
}

// Answers a structured query with one equality filter, one ordering and a limit, reading only the
// first entry of from and of orderBy.
FakeHttpServer::Response FakeFirestore::runQuery(const QString &parent, const QJsonObject &query)
{
    const QJsonObject from = query.value(QStringLiteral("from")).toArray().at(0).toObject();
    const QString collection = from.value(QStringLiteral("collectionId")).toString();
    const bool everywhere = from.value(QStringLiteral("allDescendants")).toBool();
    const QJsonObject filter = query.value(QStringLiteral("where")).toObject().value(QStringLiteral("fieldFilter")).toObject();
    const QString field = filter.value(QStringLiteral("field")).toObject().value(QStringLiteral("fieldPath")).toString();
    const QJsonValue value = filter.value(QStringLiteral("value"));
    QStringList matching;
    // documents is a QMap, so matches start in path order. A plain query keeps documents directly
    // under parent. allDescendants keeps that collection name at any depth below parent, or
    // anywhere when parent is empty.
    for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
        if (collectionOf(it.key()) != collection)
            continue;
        if (!everywhere && parentOf(it.key()) != parent)
            continue;
        if (everywhere && !parent.isEmpty() && !it.key().startsWith(parent + u'/'))
            continue;
        // Filter values are compared as whole wire values, such as {"stringValue":"T"}; with no
        // filter, every document of the collection matches.
        if (!field.isEmpty() && it.value().value(field) != value)
            continue;
        matching << it.key();
    }
    const QJsonObject order = query.value(QStringLiteral("orderBy")).toArray().at(0).toObject();
    const QString orderField = order.value(QStringLiteral("field")).toObject().value(QStringLiteral("fieldPath")).toString();
    if (!orderField.isEmpty()) {
        const bool descending = order.value(QStringLiteral("direction")).toString() == u"DESCENDING";
        // Documents are ordered by comparing their timestampValue strings. stable_sort keeps path
        // order among equal or missing values.
        std::stable_sort(matching.begin(), matching.end(), [&](const QString &a, const QString &b) {
            const QString x = documents.value(a).value(orderField).toObject().value(QStringLiteral("timestampValue")).toString();
            const QString y = documents.value(b).value(orderField).toObject().value(QStringLiteral("timestampValue")).toString();
            return descending ? y < x : x < y;
        });
    }
    // A limit of zero, or no limit, keeps all matches. With limit 2 over five matches, the first
    // two after sorting are returned.
    const int limit = query.value(QStringLiteral("limit")).toInt();
    if (limit > 0 && matching.size() > limit)
        matching = matching.mid(0, limit);
    QJsonArray reply;
    for (const QString &path : matching)
        reply.append(QJsonObject{{QStringLiteral("document"), wireDocument(path)},
                                 {QStringLiteral("readTime"), QStringLiteral("2026-01-01T00:00:00Z")}});
    // An empty result is still one element carrying only readTime, so the client reads an array
    // with no document in it.
    if (reply.isEmpty())
        reply.append(QJsonObject{{QStringLiteral("readTime"), QStringLiteral("2026-01-01T00:00:00Z")}});
    FakeHttpServer::Response response = FakeHttpServer::reply(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
    return response;
}

} // namespace corvane::test
