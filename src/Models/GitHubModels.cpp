#include "Models/GitHubModels.h"

#include "Models/EnumTable.h"

namespace corvane {

namespace {

std::unexpected<GitHubDecodeError> failure(const QString &key)
{
    return std::unexpected(GitHubDecodeError{key});
}

std::optional<QDateTime> parseDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!date.isValid())
        date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// Absent or null gives none; any other non-text value is an error.
std::expected<std::optional<QString>, GitHubDecodeError> optionalText(const QJsonObject &object,
                                                                      const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return failure(key);
    return std::optional(value.toString());
}

std::expected<QString, GitHubDecodeError> refOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue branch = object.value(key);
    if (!branch.isObject() || !branch.toObject().value(QStringLiteral("ref")).isString())
        return failure(key);
    return branch.toObject().value(QStringLiteral("ref")).toString();
}

} // namespace

std::expected<GitHubUser, GitHubDecodeError> GitHubUser::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return failure(QStringLiteral("user"));
    const QJsonObject object = value.toObject();
    if (!object.value(QStringLiteral("login")).isString())
        return failure(QStringLiteral("login"));
    GitHubUser user;
    user.login = object.value(QStringLiteral("login")).toString();
    for (const auto &[key, field] : {std::pair{QStringLiteral("name"), &GitHubUser::name},
                                     std::pair{QStringLiteral("bio"), &GitHubUser::bio},
                                     std::pair{QStringLiteral("avatar_url"), &GitHubUser::avatarUrl}}) {
        auto text = optionalText(object, key);
        if (!text)
            return std::unexpected(text.error());
        user.*field = *text;
    }
    return user;
}

std::expected<DeviceCodeResponse, GitHubDecodeError> DeviceCodeResponse::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return failure(QStringLiteral("device code"));
    const QJsonObject object = value.toObject();
    DeviceCodeResponse response;
    for (const auto &[key, field] : {std::pair{QStringLiteral("device_code"), &DeviceCodeResponse::deviceCode},
                                     std::pair{QStringLiteral("user_code"), &DeviceCodeResponse::userCode},
                                     std::pair{QStringLiteral("verification_uri"),
                                               &DeviceCodeResponse::verificationUri}}) {
        if (!object.value(key).isString())
            return failure(key);
        response.*field = object.value(key).toString();
    }
    for (const auto &[key, field] : {std::pair{QStringLiteral("expires_in"), &DeviceCodeResponse::expiresIn},
                                     std::pair{QStringLiteral("interval"), &DeviceCodeResponse::interval}}) {
        const QJsonValue number = object.value(key);
        if (!number.isDouble() || number.toDouble() != double(number.toInt()))
            return failure(key);
        response.*field = number.toInt();
    }
    return response;
}

std::expected<GitHubPullRequest, GitHubDecodeError> GitHubPullRequest::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return failure(QStringLiteral("pull request"));
    const QJsonObject object = value.toObject();
    GitHubPullRequest pr;

    const QJsonValue number = object.value(QStringLiteral("number"));
    if (!number.isDouble())
        return failure(QStringLiteral("number"));
    pr.number = number.toInteger();
    if (!object.value(QStringLiteral("title")).isString())
        return failure(QStringLiteral("title"));
    pr.title = object.value(QStringLiteral("title")).toString();
    auto user = GitHubUser::fromJson(object.value(QStringLiteral("user")));
    if (!user)
        return std::unexpected(user.error());
    pr.user = *user;
    auto created = parseDate(object.value(QStringLiteral("created_at")));
    if (!created)
        return failure(QStringLiteral("created_at"));
    pr.createdAt = *created;
    if (!object.value(QStringLiteral("state")).isString())
        return failure(QStringLiteral("state"));
    pr.state = object.value(QStringLiteral("state")).toString();

    const QJsonValue draft = object.value(QStringLiteral("draft"));
    if (draft.isBool())
        pr.draft = draft.toBool();
    else if (!draft.isUndefined() && !draft.isNull())
        return failure(QStringLiteral("draft"));

    const QJsonValue merged = object.value(QStringLiteral("merged_at"));
    if (!merged.isUndefined() && !merged.isNull()) {
        pr.mergedAt = parseDate(merged);
        if (!pr.mergedAt)
            return failure(QStringLiteral("merged_at"));
    }
    if (!object.value(QStringLiteral("html_url")).isString())
        return failure(QStringLiteral("html_url"));
    pr.htmlUrl = object.value(QStringLiteral("html_url")).toString();

    auto head = refOf(object, QStringLiteral("head"));
    if (!head)
        return std::unexpected(head.error());
    pr.headRefName = *head;
    auto base = refOf(object, QStringLiteral("base"));
    if (!base)
        return std::unexpected(base.error());
    pr.baseRefName = *base;
    return pr;
}

namespace {

struct ReasonEntry
{
    GitHubNotificationReason value;
    const char *raw;
    const char *label;
};

constexpr ReasonEntry kReasons[] = {
    {GitHubNotificationReason::mention, "mention", "Mentions"},
    {GitHubNotificationReason::reviewRequested, "review_requested", "Review requests"},
    {GitHubNotificationReason::assign, "assign", "Assigned"},
    {GitHubNotificationReason::author, "author", "Your threads"},
    {GitHubNotificationReason::comment, "comment", "Comments"},
    {GitHubNotificationReason::ciActivity, "ci_activity", "CI activity"},
    {GitHubNotificationReason::stateChange, "state_change", "State changes"},
    {GitHubNotificationReason::subscribed, "subscribed", "Subscribed"},
    {GitHubNotificationReason::teamMention, "team_mention", "Team mentions"},
    {GitHubNotificationReason::manual, "manual", "Manually subscribed"},
    {GitHubNotificationReason::other, "other", "Other"},
};

} // namespace

QString rawValue(GitHubNotificationReason reason)
{
    return EnumTable::rawOf(kReasons, reason);
}

QString label(GitHubNotificationReason reason)
{
    return QLatin1String(EnumTable::rowOf(kReasons, reason).label);
}

QList<GitHubNotificationReason> allGitHubNotificationReasons()
{
    return EnumTable::valuesOf(kReasons);
}

QList<GitHubNotificationReason> filterableGitHubNotificationReasons()
{
    QList<GitHubNotificationReason> reasons = allGitHubNotificationReasons();
    reasons.removeAll(GitHubNotificationReason::other);
    return reasons;
}

} // namespace corvane
