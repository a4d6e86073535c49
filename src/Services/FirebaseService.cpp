/*
 * Signs the user in to a Firebase project with their GitHub token and reads and writes team,
 * member and skill documents through the Firestore REST interface. One process-wide State, guarded
 * by its mutex, holds the session, the running sign-in future and an epoch counter. Signing out or
 * resetting bumps that epoch, so a sign-in already in flight discards its result. Each public
 * operation goes through onWorker: it reads the configuration on the calling thread and then
 * blocks on HTTP inside the private thread pool. There, Database::call gets an ID token from
 * idToken, refreshing it near expiry, and retries once with a forced refresh on a 401.
 */
#include "Services/FirebaseService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRandomGenerator>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/HttpClient.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"

namespace corvane {

namespace {

// One signed-in user's tokens; expiresAt is UTC and is computed from the reply's lifetime when the
// reply arrives.
struct Session
{
    QString userId;
    QString idToken;
    QString refreshToken;
    QDateTime expiresAt;
};

// Shared by every thread. All fields but the pool and tokenSourceLock are read and written only
// with the mutex held. Locks are always taken as tokenSourceLock first, then the mutex.
struct State
{
    QMutex mutex;
    std::optional<Session> session;
    // Set by a sign-in that worked or found a session. Cleared only by resetSession, not by
    // signOut.
    bool hasSignedIn = false;
    // The latest sign-in future, kept so concurrent callers share a running attempt and
    // ensureSignedIn can inspect a finished one.
    std::optional<QFuture<FirebaseResult<void>>> signInTask;
    // Bumped by a reset or a sign-out: a sign-in that started before it lands nowhere.
    quint64 epoch = 0;
    // When set, its answer is final: the worker does not fall back to GitHubAuth, even when the
    // source returns nothing.
    std::function<std::optional<QString>()> tokenSource;
    // Held for reading while a worker asks the token source, so replacing the source waits for
    // that call: the source's owner may go away right after replacing it.
    QReadWriteLock tokenSourceLock;
    // Overrides how currentLogin finds the GitHub login; when empty, GitHubService is asked.
    std::function<QFuture<std::optional<QString>>()> loginSource;
    // A private pool, so workers blocked on HTTP never occupy the global pool; at most eight run
    // at once.
    QThreadPool pool;

    State() { pool.setMaxThreadCount(8); }
};

// Constructed on the first call, thread-safely, as a function-local static.
State &state()
{
    static State s;
    return s;
}

// Refresh this long before the ID token runs out.
constexpr int kRefreshMarginSeconds = 60;

// Picks the most specific text available: the server's message, then one parsed from the body,
// then the HTTP error's own description.
FirebaseError backendError(const HttpError &error)
{
    QString message = error.serverMessage;
    if (message.isEmpty())
        message = HttpError::messageFromBody(error.body);
    if (message.isEmpty())
        message = error.description();
    return FirebaseError{FirebaseError::Kind::backend, message, error.statusCode};
}

// Status 0 marks an error that happened before any request was sent.
FirebaseError invalidId()
{
    return FirebaseError{FirebaseError::Kind::backend, QStringLiteral("Invalid document identifier."), 0};
}

// A document identifier as one path segment; none for one that would change the path.
std::optional<QString> segment(const QString &id)
{
    // Rejects an empty id, "." and "..", and ids containing "/" or control characters below 0x20.
    // Any of these would add, climb or split path segments.
    if (id.isEmpty() || id == u"." || id == u".." || id.contains(u'/'))
        return std::nullopt;
    for (QChar c : id) {
        if (c.unicode() < 0x20)
            return std::nullopt;
    }
    // Percent-encodes all reserved characters; for example "a b?c" becomes "a%20b%3Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Reads either reply shape: the token endpoint's snake_case (refreshShape true) or signInWithIdp's
// camelCase. "expires_in" may arrive as text ("3600") or as a number. A missing, zero or
// unparseable lifetime counts as 3600 seconds. No ID token or no user id gives none; an empty
// refresh token is allowed here.
std::optional<Session> sessionFrom(const QJsonObject &reply, bool refreshShape)
{
    const QString idToken = reply.value(refreshShape ? QStringLiteral("id_token") : QStringLiteral("idToken")).toString();
    const QString refreshToken =
        reply.value(refreshShape ? QStringLiteral("refresh_token") : QStringLiteral("refreshToken")).toString();
    const QString userId = reply.value(refreshShape ? QStringLiteral("user_id") : QStringLiteral("localId")).toString();
    const QJsonValue expires = reply.value(refreshShape ? QStringLiteral("expires_in") : QStringLiteral("expiresIn"));
    const int seconds = expires.isString() ? expires.toString().toInt() : expires.toInt();
    if (idToken.isEmpty() || userId.isEmpty())
        return std::nullopt;
    return Session{userId, idToken, refreshToken, QDateTime::currentDateTimeUtc().addSecs(seconds > 0 ? seconds : 3600)};
}

// Thirty-second timeout, shared by the sign-in and refresh requests.
HttpClient identityClient(const QUrl &base)
{
    HttpClient client(base);
    client.setTimeoutMs(30000);
    return client;
}

// --- worker-side pieces: they block on the HTTP client, never on the GUI thread ---

// The answer to a request; the client cancels what is still open when it shuts down (the
// application quitting), and such a future holds no result to read.
HttpResult<HttpResponse> awaitReply(QFuture<HttpResult<HttpResponse>> reply)
{
    // Blocks this worker thread; awaitReply must not be called on the GUI thread.
    reply.waitForFinished();
    if (reply.resultCount() == 0) {
        HttpError cancelled;
        cancelled.detail = QStringLiteral("The request was cancelled.");
        return std::unexpected(cancelled);
    }
    return reply.result();
}

// Exchanges a GitHub access token for a session. The token travels form-encoded inside the JSON
// field "postBody", and the API key travels in the query.
FirebaseResult<Session> signInRequest(const FirebaseService::Config &config, const QString &gitHubToken)
{
    QUrlQuery body;
    body.addQueryItem(QStringLiteral("access_token"), gitHubToken);
    body.addQueryItem(QStringLiteral("providerId"), QStringLiteral("github.com"));
    const QJsonObject request{{QStringLiteral("postBody"), body.toString(QUrl::FullyEncoded)},
                              {QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                              {QStringLiteral("returnSecureToken"), true},
                              {QStringLiteral("returnIdpCredential"), true}};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), config.apiKey);
    const auto reply = awaitReply(identityClient(config.identity)
                                      .sendJson("POST", QStringLiteral("v1/accounts:signInWithIdp"), QJsonDocument(request), query));
    if (!reply)
        return std::unexpected(backendError(reply.error()));
    const auto session = sessionFrom(reply->json.object(), false);
    if (!session)
        return std::unexpected(FirebaseError{FirebaseError::Kind::backend,
                                             QStringLiteral("The sign-in answer holds no user."), reply->statusCode});
    return *session;
}

// Trades the refresh token for a new ID token. It sends a URL-encoded form rather than JSON, so
// the reply is parsed from its raw body.
FirebaseResult<Session> refreshRequest(const FirebaseService::Config &config, const QString &refreshToken)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), refreshToken);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), config.apiKey);
    const auto reply = awaitReply(identityClient(config.token)
                                      .send("POST", QStringLiteral("v1/token"), form.toString(QUrl::FullyEncoded).toUtf8(),
                                            "application/x-www-form-urlencoded", query));
    if (!reply)
        return std::unexpected(backendError(reply.error()));
    // Parsed in the snake_case shape.
    const auto session = sessionFrom(QJsonDocument::fromJson(reply->body).object(), true);
    if (!session)
        return std::unexpected(FirebaseError{FirebaseError::Kind::backend,
                                             QStringLiteral("The token answer holds no token."), reply->statusCode});
    return *session;
}

// The ID token to send, refreshed first when it is about to run out (or when `force`).
FirebaseResult<QString> idToken(const FirebaseService::Config &config, bool force)
{
    // The session is copied and the epoch noted under the lock. The lock is then released for the
    // network call, so other threads are not held up by a refresh.
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (!s.session)
        return std::unexpected(FirebaseError{FirebaseError::Kind::notSignedIn, {}, 0});
    const Session current = *s.session;
    const quint64 epoch = s.epoch;
    // Still valid once the margin is taken off: with expiresAt 12:00:00, the cached token is
    // returned until 11:59:00 and refreshed from then on.
    if (!force && current.expiresAt.addSecs(-kRefreshMarginSeconds) > QDateTime::currentDateTimeUtc())
        return current.idToken;
    lock.unlock();
    auto refreshed = refreshRequest(config, current.refreshToken);
    if (!refreshed)
        return std::unexpected(refreshed.error());
    // The session may have changed while unlocked. The refresh is stored only if no sign-out or
    // reset happened (same epoch) and the same user is still signed in. Otherwise the fresh token
    // is used for this one call and dropped.
    lock.relock();
    if (s.epoch == epoch && s.session && s.session->userId == refreshed->userId) {
        // A refresh reply without a refresh token keeps the old one, so the next refresh can still
        // run.
        if (refreshed->refreshToken.isEmpty())
            refreshed->refreshToken = current.refreshToken;
        s.session = *refreshed;
    }
    return refreshed->idToken;
}

class Database
{
public:
    explicit Database(FirebaseService::Config config) : m_config(std::move(config)) {}

    // `path` below the documents root ("orgs/T"); `suffix` such as ":runQuery".
    FirebaseResult<QJsonDocument> call(const QByteArray &method, const QString &path,
                                       const std::optional<QJsonDocument> &body = std::nullopt,
                                       const QUrlQuery &query = {}, const QString &suffix = {}) const
    {
        // For project "p", path "orgs/T" and suffix ":runQuery", this gives
        // "v1/projects/p/databases/(default)/documents/orgs/T:runQuery". An empty path puts the
        // suffix straight after "documents".
        QString full = QStringLiteral("v1/projects/") + m_config.projectId + QStringLiteral("/databases/(default)/documents");
        if (!path.isEmpty())
            full += u'/' + path;
        full += suffix;
        // Attempt 0 uses the cached token when it is fresh. Attempt 1 forces a refresh, and any
        // failure on it, a 401 included, is returned as a backend error.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto token = idToken(m_config, attempt > 0);
            if (!token)
                return std::unexpected(token.error());
            // A new client for each attempt carries that attempt's bearer token.
            HttpClient client(m_config.database);
            client.setCredential("Authorization", "Bearer " + token->toUtf8());
            const auto reply = awaitReply(client.sendJson(method, full, body, query));
            if (reply)
                return reply->json;
            // An ID token the backend no longer takes: refresh once and ask again.
            if (attempt == 0 && reply.error().kind == HttpError::Kind::status && reply.error().statusCode == 401)
                continue;
            return std::unexpected(backendError(reply.error()));
        }
        return std::unexpected(FirebaseError{FirebaseError::Kind::notSignedIn, {}, 401});
    }

    // A structured query's parts. An empty field leaves out the where filter, an empty orderBy
    // leaves out ordering, and limit 0 leaves out the limit. allDescendants matches the collection
    // under every parent, not only directly under `parent`.
    struct Query
    {
        QString collection;
        bool allDescendants = false;
        QString field;
        QJsonObject value; // a typed value, {"stringValue": …}
        QString orderBy;
        bool descending = false;
        int limit = 0;
    };

    // Builds the structured query and posts it to "<parent>:runQuery"; an empty parent queries
    // from the documents root. The reply is an array of entries, and those with no document object
    // are skipped.
    FirebaseResult<QList<QJsonObject>> run(const QString &parent, const Query &q) const
    {
        QJsonObject structured{
            {QStringLiteral("from"),
             QJsonArray{QJsonObject{{QStringLiteral("collectionId"), q.collection},
                                    {QStringLiteral("allDescendants"), q.allDescendants}}}}};
        if (!q.field.isEmpty()) {
            structured.insert(QStringLiteral("where"),
                              QJsonObject{{QStringLiteral("fieldFilter"),
                                           QJsonObject{{QStringLiteral("field"),
                                                        QJsonObject{{QStringLiteral("fieldPath"), q.field}}},
                                                       {QStringLiteral("op"), QStringLiteral("EQUAL")},
                                                       {QStringLiteral("value"), q.value}}}});
        }
        if (!q.orderBy.isEmpty()) {
            QJsonObject order;
            order.insert(QStringLiteral("field"), QJsonObject{{QStringLiteral("fieldPath"), q.orderBy}});
            order.insert(QStringLiteral("direction"), QString::fromLatin1(q.descending ? "DESCENDING" : "ASCENDING"));
            structured.insert(QStringLiteral("orderBy"), QJsonArray{order});
        }
        if (q.limit > 0)
            structured.insert(QStringLiteral("limit"), q.limit);
        const QJsonDocument request(QJsonObject{{QStringLiteral("structuredQuery"), structured}});
        const auto reply = call("POST", parent, request, QUrlQuery(), QStringLiteral(":runQuery"));
        if (!reply)
            return std::unexpected(reply.error());
        QList<QJsonObject> documents;
        for (const QJsonValue &entry : reply->array()) {
            const QJsonObject document = entry.toObject().value(QStringLiteral("document")).toObject();
            if (!document.isEmpty())
                documents << document;
        }
        return documents;
    }

    // Creates the document under the given id in one POST; the reply's document is not read.
    FirebaseResult<void> add(const QString &collectionPath, const QString &id, const QJsonObject &fields) const
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("documentId"), id);
        const auto reply =
            call("POST", collectionPath, QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields}}), query);
        if (!reply)
            return std::unexpected(reply.error());
        return {};
    }

    FirebaseResult<void> remove(const QString &documentPath) const
    {
        const auto reply = call("DELETE", documentPath);
        if (!reply)
            return std::unexpected(reply.error());
        return {};
    }

private:
    FirebaseService::Config m_config;
};

// Wraps text as a typed string value, the form used for both filter values and document fields.
QJsonObject textValue(const QString &text)
{
    return {{QStringLiteral("stringValue"), text}};
}

// Reads the configuration on the calling thread. An incomplete one gives a ready notConfigured
// future, and no request or thread is used. Otherwise the work gets its own copy of the config and
// a Database, and runs in the pool.
template <typename T, typename Work> QFuture<FirebaseResult<T>> onWorker(Work work)
{
    const FirebaseService::Config config = FirebaseService::config();
    if (!config.isComplete())
        return QtFuture::makeReadyFuture(FirebaseResult<T>(std::unexpected(FirebaseError{FirebaseError::Kind::notConfigured, {}, 0})));
    return QtConcurrent::run(&state().pool, [config, work = std::move(work)]() -> FirebaseResult<T> {
        return work(Database(config));
    });
}

} // namespace

// Only the backend kind uses the stored message, and a 403 gets an explanatory prefix in front of
// it.
QString FirebaseError::description() const
{
    switch (kind) {
    case Kind::notAuthenticated:
        return QStringLiteral("Not signed in to GitHub.");
    case Kind::invalidJoinKey:
        return QStringLiteral("Invalid team key.");
    case Kind::notConfigured:
        return FirebaseService::notConfiguredText;
    case Kind::notSignedIn:
        return QStringLiteral("Not signed in");
    case Kind::backend:
        break;
    }
    if (status == 403)
        return QStringLiteral("The team service refused this change (403): ") + message;
    return message;
}

// The token URL is only checked for validity, since it may be the identity URL reused. The project
// id must be non-empty letters, digits and hyphens, so "my-proj-1" passes while "my/proj" fails;
// this keeps it from changing the database path.
bool FirebaseService::Config::isComplete() const
{
    static const QRegularExpression projectPattern(QStringLiteral("^[A-Za-z0-9-]+$"));
    return identity.isValid() && !identity.host().isEmpty() && database.isValid() && !database.host().isEmpty() &&
           token.isValid() && projectPattern.match(projectId).hasMatch() && !apiKey.isEmpty();
}

// Reads the stored defaults on every call, so a change there applies to the next operation. An
// empty token base URL falls back to the identity URL.
FirebaseService::Config FirebaseService::config()
{
    const UserDefaults &defaults = UserDefaults::standard();
    Config c;
    c.identity = QUrl(defaults.stringValue(identityBaseUrlKey).trimmed());
    const QString token = defaults.stringValue(tokenBaseUrlKey).trimmed();
    c.token = token.isEmpty() ? c.identity : QUrl(token);
    c.database = QUrl(defaults.stringValue(databaseBaseUrlKey).trimmed());
    c.projectId = defaults.stringValue(projectIdKey).trimmed();
    c.apiKey = defaults.stringValue(apiKeyKey).trimmed();
    return c;
}

// The write lock waits for any worker that is still calling the old source under its read lock.
// After this returns, the old source is not called again.
void FirebaseService::setGitHubTokenSource(std::function<std::optional<QString>()> source)
{
    QWriteLocker calls(&state().tokenSourceLock);
    QMutexLocker lock(&state().mutex);
    state().tokenSource = std::move(source);
}

void FirebaseService::setLoginSource(std::function<QFuture<std::optional<QString>>()> source)
{
    QMutexLocker lock(&state().mutex);
    state().loginSource = std::move(source);
}

// The source is copied under the lock and called outside it, so a source may itself call into this
// service.
QFuture<std::optional<QString>> FirebaseService::currentLogin()
{
    std::function<QFuture<std::optional<QString>>()> source;
    {
        QMutexLocker lock(&state().mutex);
        source = state().loginSource;
    }
    if (source)
        return source();
    return GitHubService::fetchCurrentUser().then([](const std::optional<GitHubUser> &user) -> std::optional<QString> {
        if (!user)
            return std::nullopt;
        return user->login;
    });
}

// Unlike signOut, also forgets a finished sign-in and the hasSignedIn flag, so the next
// ensureSignedIn starts afresh.
void FirebaseService::resetSession()
{
    QMutexLocker lock(&state().mutex);
    state().session.reset();
    state().signInTask.reset();
    state().hasSignedIn = false;
    ++state().epoch;
}

// Reads the configuration before locking. An existing session marks hasSignedIn and succeeds at
// once. An incomplete configuration fails without a worker. Otherwise the attempt already running
// is returned, or a new one is started.
QFuture<FirebaseResult<void>> FirebaseService::signInWithGitHub()
{
    const Config config = FirebaseService::config();
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.session) {
        s.hasSignedIn = true;
        return QtFuture::makeReadyFuture(FirebaseResult<void>());
    }
    if (!config.isComplete())
        return QtFuture::makeReadyFuture(
            FirebaseResult<void>(std::unexpected(FirebaseError{FirebaseError::Kind::notConfigured, {}, 0})));
    // One attempt at a time: a caller that comes while one runs shares it.
    if (s.signInTask && !s.signInTask->isFinished())
        return *s.signInTask;
    // The epoch at start: a sign-out or reset bumps it, and the worker checks it both before
    // asking for a token and before storing the session.
    const quint64 epoch = s.epoch;
    QFuture<FirebaseResult<void>> task = QtConcurrent::run(&s.pool, [config, epoch]() -> FirebaseResult<void> {
        // The source is looked up when the worker gets to it, not when the sign-in was asked
        // for: a queued attempt may start after a reset, when its source's owner is gone.
        std::optional<QString> token;
        bool fromSource = false;
        {
            State &st = state();
            // The read lock stays held across the call to source(), which is what makes
            // setGitHubTokenSource wait for it.
            QReadLocker calls(&st.tokenSourceLock);
            std::function<std::optional<QString>()> source;
            {
                QMutexLocker lock(&st.mutex);
                if (st.epoch != epoch)
                    return std::unexpected(FirebaseError{FirebaseError::Kind::notSignedIn, {}, 0});
                source = st.tokenSource;
            }
            if (source) {
                token = source();
                fromSource = true;
            }
        }
        // Without a source, falls back to the stored GitHub credential, used only when it reports
        // itself signed in.
        if (!fromSource) {
            const GitHubAuth::Credential credential = GitHubAuth::credential();
            if (credential.isSignedIn())
                token = credential.token;
        }
        // An absent or empty token fails as notAuthenticated, before any request is sent.
        if (!token || token->isEmpty())
            return std::unexpected(FirebaseError{FirebaseError::Kind::notAuthenticated, {}, 0});
        auto session = signInRequest(config, *token);
        if (!session)
            return std::unexpected(session.error());
        State &st = state();
        QMutexLocker relock(&st.mutex);
        // Signed out or reset meanwhile: this user is not the one wanted any more.
        if (st.epoch != epoch)
            return std::unexpected(FirebaseError{FirebaseError::Kind::notSignedIn, {}, 0});
        st.session = *session;
        st.hasSignedIn = true;
        return {};
    });
    // Stored even after it finishes, so ensureSignedIn can tell a success from a failure later.
    s.signInTask = task;
    return task;
}

// Its future carries no result; whether sign-in worked is seen afterwards through currentUserId or
// hasSignedIn.
QFuture<void> FirebaseService::ensureSignedIn()
{
    State &s = state();
    {
        QMutexLocker lock(&s.mutex);
        if (s.session)
            return QtFuture::makeReadyFuture();
        if (s.signInTask) {
            if (!s.signInTask->isFinished())
                return s.signInTask->then([](const FirebaseResult<void> &) {});
            // A finished sign-in that worked (the user signed out since) is not repeated; a
            // failed one is tried again.
            if (s.signInTask->result().has_value())
                return QtFuture::makeReadyFuture();
        }
    }
    // Reached with no attempt recorded, or after a failed one.
    return signInWithGitHub().then([](const FirebaseResult<void> &) {});
}

// Keeps a finished task and hasSignedIn. So ensureSignedIn after a sign-out returns at once,
// without signing in again, when the last attempt worked.
void FirebaseService::signOut()
{
    QMutexLocker lock(&state().mutex);
    state().session.reset();
    ++state().epoch;
    // An attempt still running began before the sign-out and lands nowhere: the next sign-in
    // starts its own instead of joining it.
    if (state().signInTask && !state().signInTask->isFinished())
        state().signInTask.reset();
}

std::optional<QString> FirebaseService::currentUserId()
{
    QMutexLocker lock(&state().mutex);
    if (!state().session)
        return std::nullopt;
    return state().session->userId;
}

bool FirebaseService::hasSignedIn()
{
    QMutexLocker lock(&state().mutex);
    return state().hasSignedIn;
}

// No session means none, without any request. Otherwise the token is fetched on the pool, where a
// refresh may happen, and any error collapses to none.
QFuture<std::optional<QString>> FirebaseService::currentIDToken()
{
    if (!currentUserId())
        return QtFuture::makeReadyFuture(std::optional<QString>());
    const Config config = FirebaseService::config();
    return QtConcurrent::run(&state().pool, [config]() -> std::optional<QString> {
        const auto token = idToken(config, false);
        if (!token)
            return std::nullopt;
        return *token;
    });
}

// Twenty characters drawn uniformly from the 62 letters and digits; bounded(62) yields 0 to 61, so
// the string's terminating null is never picked.
QString FirebaseService::newDocumentId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    for (int i = 0; i < 20; ++i)
        id += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    return id;
}

// Writes the team document first, then the owner's member document. An error from the second write
// is returned even though the team document already exists.
QFuture<FirebaseResult<Team>> FirebaseService::createTeam(const QString &name, const QString &ownerId,
                                                          const QString &ownerLogin)
{
    return onWorker<Team>([name, ownerId, ownerLogin](const Database &db) -> FirebaseResult<Team> {
        // No id yet: the fields are built from the team before the id is assigned.
        Team team{std::nullopt, name, JoinKeys::forNewTeam(name), ownerId, QDateTime::currentDateTimeUtc()};
        const QString teamId = newDocumentId();
        if (auto added = db.add(QStringLiteral("orgs"), teamId, SkillDocuments::fields(team)); !added)
            return std::unexpected(added.error());
        team.id = teamId;
        const TeamMember owner{std::nullopt, ownerId, ownerLogin, TeamRole::owner, QDateTime::currentDateTimeUtc()};
        if (auto added = db.add(QStringLiteral("orgs/") + teamId + QStringLiteral("/members"), newDocumentId(),
                                SkillDocuments::fields(owner));
            !added)
            return std::unexpected(added.error());
        return team;
    });
}

// Finds at most one team by its join key. A missing team, one with no id, or an id unusable as a
// path segment all count as an invalid key. A user who is already a member gets no second member
// document; the team is returned either way.
QFuture<FirebaseResult<Team>> FirebaseService::joinTeam(const QString &joinKey, const QString &userId,
                                                        const QString &userLogin)
{
    return onWorker<Team>([joinKey, userId, userLogin](const Database &db) -> FirebaseResult<Team> {
        Database::Query byKey{QStringLiteral("orgs"), false, QStringLiteral("joinKey"), textValue(joinKey), {}, false, 1};
        const auto found = db.run({}, byKey);
        if (!found)
            return std::unexpected(found.error());
        std::optional<Team> team = found->isEmpty() ? std::nullopt : SkillDocuments::team(found->first());
        if (!team || !team->id)
            return std::unexpected(FirebaseError{FirebaseError::Kind::invalidJoinKey, {}, 0});
        const auto teamSegment = segment(*team->id);
        if (!teamSegment)
            return std::unexpected(FirebaseError{FirebaseError::Kind::invalidJoinKey, {}, 0});
        const QString teamPath = QStringLiteral("orgs/") + *teamSegment;
        Database::Query mine{QStringLiteral("members"), false, QStringLiteral("userId"), textValue(userId), {}, false, 1};
        const auto membership = db.run(teamPath, mine);
        if (!membership)
            return std::unexpected(membership.error());
        if (membership->isEmpty()) {
            const TeamMember member{std::nullopt, userId, userLogin, TeamRole::member, QDateTime::currentDateTimeUtc()};
            if (auto added = db.add(teamPath + QStringLiteral("/members"), newDocumentId(), SkillDocuments::fields(member));
                !added)
                return std::unexpected(added.error());
        }
        return *team;
    });
}

// Owned teams come first, deduplicated by id. Then every members collection is searched for the
// user, and each parent team not yet seen is read. A failed membership query returns the owned
// teams alone, and a team that fails to read or parse is skipped.
QFuture<FirebaseResult<QList<Team>>> FirebaseService::fetchMyTeams(const QString &userId)
{
    return onWorker<QList<Team>>([userId](const Database &db) -> FirebaseResult<QList<Team>> {
        Database::Query owned{QStringLiteral("orgs"), false, QStringLiteral("ownerId"), textValue(userId), {}, false, 0};
        const auto ownedDocs = db.run({}, owned);
        if (!ownedDocs)
            return std::unexpected(ownedDocs.error());
        QList<Team> teams;
        QSet<QString> seen;
        for (const QJsonObject &document : *ownedDocs) {
            if (auto team = SkillDocuments::team(document)) {
                if (team->id && seen.contains(*team->id))
                    continue;
                if (team->id)
                    seen.insert(*team->id);
                teams << *team;
            }
        }
        Database::Query memberships{QStringLiteral("members"), true, QStringLiteral("userId"), textValue(userId), {}, false, 0};
        const auto memberDocs = db.run({}, memberships);
        if (!memberDocs)
            return teams;
        for (const QJsonObject &document : *memberDocs) {
            const auto teamId = SkillDocuments::parentDocumentId(document);
            if (!teamId || seen.contains(*teamId))
                continue;
            const auto teamSegment = segment(*teamId);
            if (!teamSegment)
                continue;
            seen.insert(*teamId);
            const auto read = db.call("GET", QStringLiteral("orgs/") + *teamSegment);
            if (!read)
                continue;
            if (auto team = SkillDocuments::team(read->object()))
                teams << *team;
        }
        return teams;
    });
}

// Top-level skills whose orgId equals the team id, newest updatedAt first. The id is only a filter
// value here, so it is not checked as a path segment.
QFuture<FirebaseResult<QList<Skill>>> FirebaseService::fetchTeamSkills(const QString &teamId)
{
    return onWorker<QList<Skill>>([teamId](const Database &db) -> FirebaseResult<QList<Skill>> {
        Database::Query q{QStringLiteral("skills"), false, QStringLiteral("orgId"), textValue(teamId),
                          QStringLiteral("updatedAt"), true, 0};
        const auto documents = db.run({}, q);
        if (!documents)
            return std::unexpected(documents.error());
        QList<Skill> skills;
        for (const QJsonObject &document : *documents) {
            if (auto skill = SkillDocuments::skill(document))
                skills << *skill;
        }
        return skills;
    });
}

// All member documents of the team, oldest joinedAt first.
QFuture<FirebaseResult<QList<TeamMember>>> FirebaseService::fetchTeamMembers(const QString &teamId)
{
    return onWorker<QList<TeamMember>>([teamId](const Database &db) -> FirebaseResult<QList<TeamMember>> {
        const auto teamSegment = segment(teamId);
        if (!teamSegment)
            return std::unexpected(invalidId());
        Database::Query q{QStringLiteral("members"), false, {}, {}, QStringLiteral("joinedAt"), false, 0};
        const auto documents = db.run(QStringLiteral("orgs/") + *teamSegment, q);
        if (!documents)
            return std::unexpected(documents.error());
        QList<TeamMember> members;
        for (const QJsonObject &document : *documents) {
            if (auto member = SkillDocuments::member(document))
                members << *member;
        }
        return members;
    });
}

// A skill without an id is added under a fresh id. One with an id is replaced in full by a PATCH,
// which also creates it if it is missing.
QFuture<FirebaseResult<void>> FirebaseService::publishSkill(const Skill &skill)
{
    return onWorker<void>([skill](const Database &db) -> FirebaseResult<void> {
        const QJsonObject fields = SkillDocuments::fields(skill);
        if (!skill.id)
            return db.add(QStringLiteral("skills"), newDocumentId(), fields);
        const auto skillSegment = segment(*skill.id);
        if (!skillSegment)
            return std::unexpected(invalidId());
        // No mask: the whole document is replaced.
        const auto reply = db.call("PATCH", QStringLiteral("skills/") + *skillSegment,
                                   QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields}}));
        if (!reply)
            return std::unexpected(reply.error());
        return {};
    });
}

QFuture<FirebaseResult<void>> FirebaseService::deleteSkill(const QString &id)
{
    return onWorker<void>([id](const Database &db) -> FirebaseResult<void> {
        const auto skillSegment = segment(id);
        if (!skillSegment)
            return std::unexpected(invalidId());
        return db.remove(QStringLiteral("skills/") + *skillSegment);
    });
}

// memberId is the member document's id, not the user id; leaveTeam looks that document up by user
// id.
QFuture<FirebaseResult<void>> FirebaseService::removeMember(const QString &teamId, const QString &memberId)
{
    return onWorker<void>([teamId, memberId](const Database &db) -> FirebaseResult<void> {
        const auto teamSegment = segment(teamId);
        const auto memberSegment = segment(memberId);
        if (!teamSegment || !memberSegment)
            return std::unexpected(invalidId());
        return db.remove(QStringLiteral("orgs/") + *teamSegment + QStringLiteral("/members/") + *memberSegment);
    });
}

// A user with no member document in the team counts as having left, and succeeds with nothing
// removed.
QFuture<FirebaseResult<void>> FirebaseService::leaveTeam(const QString &teamId, const QString &userId)
{
    return onWorker<void>([teamId, userId](const Database &db) -> FirebaseResult<void> {
        const auto teamSegment = segment(teamId);
        if (!teamSegment)
            return std::unexpected(invalidId());
        const QString teamPath = QStringLiteral("orgs/") + *teamSegment;
        Database::Query mine{QStringLiteral("members"), false, QStringLiteral("userId"), textValue(userId), {}, false, 1};
        const auto found = db.run(teamPath, mine);
        if (!found)
            return std::unexpected(found.error());
        if (found->isEmpty())
            return {};
        const auto memberId = SkillDocuments::documentId(found->first());
        const auto memberSegment = memberId ? segment(*memberId) : std::nullopt;
        if (!memberSegment)
            return std::unexpected(invalidId());
        return db.remove(teamPath + QStringLiteral("/members/") + *memberSegment);
    });
}

// Deletes the member documents, then the team's skills, then the team document, one request each.
// It stops at the first failure, leaving whatever is not yet deleted in place.
QFuture<FirebaseResult<void>> FirebaseService::deleteTeam(const QString &teamId)
{
    return onWorker<void>([teamId](const Database &db) -> FirebaseResult<void> {
        const auto teamSegment = segment(teamId);
        if (!teamSegment)
            return std::unexpected(invalidId());
        const QString teamPath = QStringLiteral("orgs/") + *teamSegment;
        const auto members = db.run(teamPath, Database::Query{QStringLiteral("members"), false, {}, {}, {}, false, 0});
        if (!members)
            return std::unexpected(members.error());
        for (const QJsonObject &document : *members) {
            const auto id = SkillDocuments::documentId(document);
            const auto idSegment = id ? segment(*id) : std::nullopt;
            if (!idSegment)
                return std::unexpected(invalidId());
            if (auto removed = db.remove(teamPath + QStringLiteral("/members/") + *idSegment); !removed)
                return removed;
        }
        Database::Query skillsOfTeam{QStringLiteral("skills"), false, QStringLiteral("orgId"), textValue(teamId), {}, false, 0};
        const auto skills = db.run({}, skillsOfTeam);
        if (!skills)
            return std::unexpected(skills.error());
        for (const QJsonObject &document : *skills) {
            const auto id = SkillDocuments::documentId(document);
            const auto idSegment = id ? segment(*id) : std::nullopt;
            if (!idSegment)
                return std::unexpected(invalidId());
            if (auto removed = db.remove(QStringLiteral("skills/") + *idSegment); !removed)
                return removed;
        }
        return db.remove(teamPath);
    });
}

// The update mask limits the write to joinKey, and currentDocument.exists=true makes the request
// fail instead of creating a team that is missing. The new key is returned only after the write
// succeeds.
QFuture<FirebaseResult<QString>> FirebaseService::regenerateJoinKey(const QString &teamId)
{
    return onWorker<QString>([teamId](const Database &db) -> FirebaseResult<QString> {
        const auto teamSegment = segment(teamId);
        if (!teamSegment)
            return std::unexpected(invalidId());
        const QString key = JoinKeys::regenerated();
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("updateMask.fieldPaths"), QStringLiteral("joinKey"));
        query.addQueryItem(QStringLiteral("currentDocument.exists"), QStringLiteral("true"));
        const QJsonObject fields{{QStringLiteral("joinKey"), textValue(key)}};
        const auto reply = db.call("PATCH", QStringLiteral("orgs/") + *teamSegment,
                                   QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields}}), query);
        if (!reply)
            return std::unexpected(reply.error());
        return key;
    });
}

} // namespace corvane
