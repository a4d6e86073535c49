/*
 * Loads a pull request's timeline from the issues timeline REST endpoint and turns its events into
 * PRTimelineEvent entries. fetchPRTimeline resolves the repository on the work pool and builds a
 * paged path. fetchPage then requests one page after another, appending each page's parsed events
 * to one shared list until a short or empty page, an error, or kMaxPages. parsePRTimeline maps
 * each JSON event through parseEvent, which fills the kind for the event types it knows and drops
 * the rest, then gives each entry an id. Failures never surface: a failed page simply ends the
 * list with whatever was gathered so far.
 */
#include "Services/GitHubService.h"

#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/GitHubJsonReader.h"

namespace corvane {

namespace {

using Type = PRTimelineEvent::Type;
using Events = QList<PRTimelineEvent>;

// Events per page; together with kMaxPages this caps a timeline at 2000 events.
constexpr int kPageSize = 100;
// Page limit; page 20 is the last one fetched even when it is full.
constexpr int kMaxPages = 20;

std::optional<QString> textOf(const QJsonValue &value)
{
    // Non-strings, including null and absent members, give nullopt rather than an empty string.
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QString> actorOf(const QJsonObject &event)
{
    // A missing actor object gives nullopt through textOf.
    return textOf(event.value(QStringLiteral("actor")).toObject().value(QStringLiteral("login")));
}

std::optional<GitHubUser> userOf(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const auto login = textOf(object.value(QStringLiteral("login")));
    // A user without a string login counts as absent; the avatar URL is optional.
    if (!value.isObject() || !login)
        return std::nullopt;
    GitHubUser user;
    user.login = *login;
    user.avatarUrl = textOf(object.value(QStringLiteral("avatar_url")));
    return user;
}

std::optional<QDateTime> dateOf(const QJsonValue &value)
{
    return GitHubJsonReader::parseDate(value);
}

// One element, or none when a member its kind needs is missing.
std::optional<PRTimelineEvent> parseEvent(const QJsonObject &event, const QString &type)
{
    PRTimelineEvent entry;
    const QJsonValue created = event.value(QStringLiteral("created_at"));
    // kind is filled in place; each branch sets its type and only the members that kind uses.
    auto &kind = entry.kind;
    if (type == u"committed") {
        const auto sha = textOf(event.value(QStringLiteral("sha")));
        const auto message = textOf(event.value(QStringLiteral("message")));
        if (!sha || !message)
            return std::nullopt;
        const QJsonObject author = event.value(QStringLiteral("author")).toObject();
        kind.type = Type::commit;
        kind.sha = *sha;
        // Only the first line of the commit message is kept, e.g. "Fix x\n\nDetails" becomes "Fix
        // x".
        kind.message = message->section(QLatin1Char('\n'), 0, 0);
        kind.authorName = textOf(author.value(QStringLiteral("name"))).value_or(QString());
        // Commits sort by their author's date rather than created_at.
        entry.sortDate = dateOf(author.value(QStringLiteral("date")));
    } else if (type == u"commented") {
        const QJsonValue id = event.value(QStringLiteral("id"));
        const auto body = textOf(event.value(QStringLiteral("body")));
        if (!GitHubJsonReader::isInteger(id) || !body)
            return std::nullopt;
        kind.type = Type::comment;
        kind.id = id.toInteger();
        kind.user = userOf(event.value(QStringLiteral("user")));
        kind.body = *body;
        // A missing user gives an empty type and therefore isBot false.
        kind.isBot = event.value(QStringLiteral("user")).toObject().value(QStringLiteral("type")).toString() == u"Bot";
        entry.sortDate = dateOf(created);
        entry.htmlUrl = textOf(event.value(QStringLiteral("html_url")));
    } else if (type == u"reviewed") {
        const QJsonValue id = event.value(QStringLiteral("id"));
        const auto state = textOf(event.value(QStringLiteral("state")));
        if (!GitHubJsonReader::isInteger(id) || !state)
            return std::nullopt;
        kind.type = Type::reviewed;
        kind.id = id.toInteger();
        kind.state = *state;
        kind.user = userOf(event.value(QStringLiteral("user")));
        // An empty review body is stored as no body.
        if (const auto body = textOf(event.value(QStringLiteral("body"))); body && !body->isEmpty())
            kind.reviewBody = body;
        // Reviews sort by submitted_at rather than created_at.
        entry.sortDate = dateOf(event.value(QStringLiteral("submitted_at")));
        entry.htmlUrl = textOf(event.value(QStringLiteral("html_url")));
    } else if (type == u"review_requested") {
        // A request for a person names its login; failing that, a team request names the team.
        auto reviewer = textOf(event.value(QStringLiteral("requested_reviewer")).toObject().value(QStringLiteral("login")));
        if (!reviewer)
            reviewer = textOf(event.value(QStringLiteral("requested_team")).toObject().value(QStringLiteral("name")));
        if (!reviewer)
            return std::nullopt;
        kind.type = Type::reviewRequested;
        kind.actor = actorOf(event);
        kind.name = *reviewer;
        entry.sortDate = dateOf(created);
    } else if (type == u"labeled" || type == u"unlabeled") {
        const auto name = textOf(event.value(QStringLiteral("label")).toObject().value(QStringLiteral("name")));
        if (!name)
            return std::nullopt;
        kind.type = Type::label;
        kind.actor = actorOf(event);
        kind.name = *name;
        kind.added = type == u"labeled";
        entry.sortDate = dateOf(created);
    } else if (type == u"renamed") {
        const QJsonObject rename = event.value(QStringLiteral("rename")).toObject();
        const auto from = textOf(rename.value(QStringLiteral("from")));
        const auto to = textOf(rename.value(QStringLiteral("to")));
        if (!from || !to)
            return std::nullopt;
        kind.type = Type::renamed;
        kind.actor = actorOf(event);
        kind.from = *from;
        kind.to = *to;
        entry.sortDate = dateOf(created);
    } else {
        // Kinds that carry only an actor and a date; any other event type is dropped.
        static const QHash<QString, Type> plain{{QStringLiteral("merged"), Type::merged},
                                                {QStringLiteral("closed"), Type::closed},
                                                {QStringLiteral("reopened"), Type::reopened},
                                                {QStringLiteral("head_ref_force_pushed"), Type::forcePushed}};
        const auto found = plain.constFind(type);
        if (found == plain.cend())
            return std::nullopt;
        kind.type = *found;
        kind.actor = actorOf(event);
        entry.sortDate = dateOf(created);
    }
    return entry;
}

QFuture<Events> fetchPage(const QString &path, int page, std::shared_ptr<Events> result)
{
    // path ends with page=, so appending the number selects the page.
    return GitHubService::apiRequest(path + QString::number(page))
        .then([path, page, result](const GitHubService::ApiResult &reply) -> QFuture<Events> {
            // A failed or empty reply ends paging and yields a copy of what earlier pages
            // gathered.
            if (reply.statusCode != 200 || !reply.data)
                return QtFuture::makeReadyFuture(*result);
            const QJsonDocument document = QJsonDocument::fromJson(*reply.data);
            const QJsonArray events = document.array();
            if (!document.isArray() || events.isEmpty())
                return QtFuture::makeReadyFuture(*result);
            // The offset keeps fallback ids unique across pages, e.g. position 5 on page 3 becomes
            // index 205.
            result->append(GitHubService::parsePRTimeline(events, (page - 1) * kPageSize));
            // A page shorter than kPageSize is the last one; page 20 stops paging regardless.
            if (events.size() < kPageSize || page >= kMaxPages)
                return QtFuture::makeReadyFuture(*result);
            // Each page is requested only after the previous reply arrives, so pages are fetched
            // one at a time and appended in order.
            return fetchPage(path, page + 1, result);
        })
        .unwrap();
}

} // namespace

Events GitHubService::parsePRTimeline(const QJsonArray &events, qsizetype indexOffset)
{
    Events parsed;
    for (qsizetype position = 0; position < events.size(); ++position) {
        const QJsonObject event = events.at(position).toObject();
        const QJsonValue type = event.value(QStringLiteral("event"));
        // Elements without a string event member are skipped.
        if (!type.isString())
            continue;
        auto entry = parseEvent(event, type.toString());
        if (!entry)
            continue;
        const QJsonValue id = event.value(QStringLiteral("id"));
        // Events with an integer id use it; others get their type plus overall position, e.g.
        // labeled-205.
        entry->id = GitHubJsonReader::isInteger(id)
                        ? QString::number(id.toInteger())
                        : type.toString() + u'-' + QString::number(position + indexOffset);
        parsed.append(*entry);
    }
    return parsed;
}

QFuture<Events> GitHubService::fetchPRTimeline(const QString &repoPath, qint64 prNumber)
{
    // An unknown repository gives an empty list without any request.
    return QtConcurrent::run(workPool(), &GitHubService::repoInfo, repoPath)
        .then([prNumber](const std::optional<RepositoryName> &repo) -> QFuture<Events> {
            if (!repo)
                return QtFuture::makeReadyFuture(Events());
            // per_page matches kPageSize, which fetchPage's short-page test relies on; page= is
            // left open for fetchPage to append.
            const QString path = QStringLiteral("repos/%1/%2/issues/%3/timeline?per_page=%4&page=")
                                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(repo->owner)),
                                          QString::fromLatin1(QUrl::toPercentEncoding(repo->name)))
                                     .arg(prNumber)
                                     .arg(kPageSize);
            // One list shared by all pages, kept alive by the shared pointer each continuation
            // captures.
            return fetchPage(path, 1, std::make_shared<Events>());
        })
        .unwrap();
}

} // namespace corvane
