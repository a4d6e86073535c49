/*
 * Decodes hosted-Git JSON replies (users, device codes, pull requests and notifications) into
 * model records, returning the first failing key as a GitHubDecodeError through std::expected.
 * Notification reasons, with their labels and icons, and subject types map to and from their API
 * text through constant EnumTable rows. Notification decoding is lenient: only id, subject and
 * repository are required, and any other missing or mistyped member falls back to a default.
 * Further helpers write a user back to JSON, read a color from hex text and build a web link from
 * a notification's subject address.
 */
#include "Models/GitHubModels.h"

#include <QRegularExpression>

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
    // Whole seconds are tried before fractions; text matching neither gives none.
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
    // The member must be an object whose "ref" is text; any other shape reports the outer key,
    // such as "head", not "ref".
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
    // Only login is required; a value that is not an object reports "user".
    if (!object.value(QStringLiteral("login")).isString())
        return failure(QStringLiteral("login"));
    GitHubUser user;
    user.login = object.value(QStringLiteral("login")).toString();
    for (const auto &[key, field] : {std::pair{QStringLiteral("name"), &GitHubUser::name},
                                     std::pair{QStringLiteral("bio"), &GitHubUser::bio},
                                     std::pair{QStringLiteral("avatar_url"), &GitHubUser::avatarUrl}}) {
        // name, bio and avatar_url go through optionalText and are written through member
        // pointers, so missing or null leaves each unset and any other non-text value fails with
        // that member's key.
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
        // The three strings are required and checked in this order, so the first missing or
        // non-text one is reported.
        if (!object.value(key).isString())
            return failure(key);
        response.*field = object.value(key).toString();
    }
    for (const auto &[key, field] : {std::pair{QStringLiteral("expires_in"), &DeviceCodeResponse::expiresIn},
                                     std::pair{QStringLiteral("interval"), &DeviceCodeResponse::interval}}) {
        const QJsonValue number = object.value(key);
        // A number counts only when toInt() gives it back exactly: 900 passes, 900.5 fails.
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
    // A user failure passes on the user's key, such as "login", rather than a pull-request key.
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
    // draft is optional: a boolean sets it, missing or null keeps the default, and any other value
    // fails.
    if (draft.isBool())
        pr.draft = draft.toBool();
    else if (!draft.isUndefined() && !draft.isNull())
        return failure(QStringLiteral("draft"));

    const QJsonValue merged = object.value(QStringLiteral("merged_at"));
    // A missing or null merged_at leaves mergedAt unset; any other value must parse as a date.
    if (!merged.isUndefined() && !merged.isNull()) {
        pr.mergedAt = parseDate(merged);
        if (!pr.mergedAt)
            return failure(QStringLiteral("merged_at"));
    }
    if (!object.value(QStringLiteral("html_url")).isString())
        return failure(QStringLiteral("html_url"));
    pr.htmlUrl = object.value(QStringLiteral("html_url")).toString();

    // head is checked before base, so a reply with both wrong reports "head".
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

// These rows give allGitHubNotificationReasons() its order, and rowOf has no fallback, so every
// reason needs exactly one row here; raw is the API text and label the shown name.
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
    // Removes the catch-all reason, leaving the others in table order.
    reasons.removeAll(GitHubNotificationReason::other);
    return reasons;
}

} // namespace corvane

namespace corvane {

QJsonObject GitHubUser::toJson() const
{
    // Optional members are written only when set, so an unset one is left out rather than written
    // as null, and GitHubUser::fromJson reads the result back to the same fields.
    QJsonObject object{{QStringLiteral("login"), login}};
    if (name)
        object.insert(QStringLiteral("name"), *name);
    if (bio)
        object.insert(QStringLiteral("bio"), *bio);
    if (avatarUrl)
        object.insert(QStringLiteral("avatar_url"), *avatarUrl);
    return object;
}

QColor colorFromHex(const QString &hex)
{
    qsizetype start = 0, end = hex.size();
    // Punctuation and spaces are trimmed from both ends first, so "#fa0" and " fa0; " both give
    // "fa0".
    while (start < end && !hex.at(start).isLetterOrNumber() && !hex.at(start).isMark())
        ++start;
    while (end > start && !hex.at(end - 1).isLetterOrNumber() && !hex.at(end - 1).isMark())
        --end;
    const QStringView text = QStringView(hex).mid(start, end - start);
    QStringView digits = text;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    quint64 v = 0;
    // Only ASCII digits and a to f in either case count; reading stops at the first other
    // character, so "12zz56" yields 0x12.
    for (QChar c : digits) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : (c.toLower() >= u'a' && c.toLower() <= u'f') ? c.toLower().unicode() - 'a' + 10
                                                                         : -1;
        if (digit < 0)
            break;
        v = v * 16 + quint64(digit);
    }
    // The trimmed length picks the form: three digits are each scaled by 17, so "fa0" gives 255,
    // 170, 0; six are RRGGBB; eight are AARRGGBB, so "80ff0000" is red at alpha 128; any other
    // length, empty included, gives opaque black.
    switch (text.size()) {
    case 3:
        return QColor(int((v >> 8) * 17), int(((v >> 4) & 0xF) * 17), int((v & 0xF) * 17), 255);
    case 6:
        return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), 255);
    case 8:
        return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int((v >> 24) & 0xFF));
    default:
        return QColor(0, 0, 0, 255);
    }
}

namespace {

struct ReasonIcon
{
    GitHubNotificationReason value;
    const char *raw; // the icon's symbol name
};

// One icon symbol per reason; mention and teamMention share one, as do subscribed and manual.
constexpr ReasonIcon kReasonIcons[] = {
    {GitHubNotificationReason::mention, "at"},
    {GitHubNotificationReason::reviewRequested, "eye"},
    {GitHubNotificationReason::assign, "person.crop.circle.badge.checkmark"},
    {GitHubNotificationReason::author, "pencil"},
    {GitHubNotificationReason::comment, "text.bubble"},
    {GitHubNotificationReason::ciActivity, "checkmark.seal"},
    {GitHubNotificationReason::stateChange, "arrow.triangle.branch"},
    {GitHubNotificationReason::subscribed, "bell"},
    {GitHubNotificationReason::teamMention, "at"},
    {GitHubNotificationReason::manual, "bell"},
    {GitHubNotificationReason::other, "circle"},
};

struct SubjectEntry
{
    GitHubNotificationSubjectType value;
    const char *raw;
};

// The raw texts are the API's subject types; valueOf matches them exactly, so "issue" in lower
// case finds no row.
constexpr SubjectEntry kSubjects[] = {
    {GitHubNotificationSubjectType::pullRequest, "PullRequest"},
    {GitHubNotificationSubjectType::issue, "Issue"},
    {GitHubNotificationSubjectType::commit, "Commit"},
    {GitHubNotificationSubjectType::release, "Release"},
    {GitHubNotificationSubjectType::discussion, "Discussion"},
    {GitHubNotificationSubjectType::other, "other"},
};

// An internet date-time to the second: fractions of a second are not read.
std::optional<QDateTime> internetDateTime(const QJsonValue &value)
{
    // The pattern admits only whole seconds with "Z" or a "+hh:mm" or "-hh:mm" offset, so
    // fractions or a missing zone give none before QDateTime parses the text.
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!value.isString() || !shape.match(value.toString()).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

QString textOr(const QJsonValue &value)
{
    // Any non-text value, a missing one included, gives an empty string, which the lenient
    // notification decoding relies on.
    return value.isString() ? value.toString() : QString();
}

} // namespace

QString icon(GitHubNotificationReason reason)
{
    return EnumTable::rawOf(kReasonIcons, reason);
}

std::optional<GitHubNotificationReason> notificationReasonFromRaw(const QString &raw)
{
    // Matching is exact and case-sensitive on the API text, such as "review_requested".
    return EnumTable::valueOf(kReasons, raw);
}

QString rawValue(GitHubNotificationSubjectType type)
{
    return EnumTable::rawOf(kSubjects, type);
}

std::optional<GitHubNotificationSubjectType> notificationSubjectTypeFromRaw(const QString &raw)
{
    return EnumTable::valueOf(kSubjects, raw);
}

std::expected<GitHubNotification, GitHubDecodeError> GitHubNotification::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return failure(QStringLiteral("notification"));
    const QJsonObject object = value.toObject();
    if (!object.value(QStringLiteral("id")).isString())
        return failure(QStringLiteral("id"));
    if (!object.value(QStringLiteral("subject")).isObject())
        return failure(QStringLiteral("subject"));
    if (!object.value(QStringLiteral("repository")).isObject())
        return failure(QStringLiteral("repository"));
    const QJsonObject subject = object.value(QStringLiteral("subject")).toObject();
    GitHubNotification notification;
    notification.id = object.value(QStringLiteral("id")).toString();
    // unread is false unless a boolean true is present; an unknown or missing reason or subject
    // type falls back to other.
    notification.unread = object.value(QStringLiteral("unread")).toBool(false);
    notification.reason = notificationReasonFromRaw(textOr(object.value(QStringLiteral("reason"))))
                              .value_or(GitHubNotificationReason::other);
    // An updated_at that is missing or not of internetDateTime's shape leaves the date unset
    // without failing.
    notification.updatedAt = internetDateTime(object.value(QStringLiteral("updated_at")));
    notification.title = textOr(subject.value(QStringLiteral("title")));
    notification.subjectType = notificationSubjectTypeFromRaw(textOr(subject.value(QStringLiteral("type"))))
                                   .value_or(GitHubNotificationSubjectType::other);
    notification.repoFullName =
        textOr(object.value(QStringLiteral("repository")).toObject().value(QStringLiteral("full_name")));
    // subjectURL stays unset unless the subject's url is text, and number() depends on it.
    if (subject.value(QStringLiteral("url")).isString())
        notification.subjectURL = subject.value(QStringLiteral("url")).toString();
    return notification;
}

std::optional<qint64> GitHubNotification::number() const
{
    if (!subjectURL)
        return std::nullopt;
    // The last non-empty path segment must be a signed decimal, so an address ending in
    // "/issues/42" or "/issues/42/" gives 42; digits beyond qint64 fail through toLongLong's ok
    // flag.
    const QStringList pieces = subjectURL->split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(pieces.last()).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = pieces.last().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<QUrl> GitHubNotification::htmlURL(const QUrl &webRoot) const
{
    // Exactly one slash joins root and repository, whether or not the root ends with one.
    QString root = webRoot.toString();
    if (!root.endsWith(u'/'))
        root += u'/';
    QString text = root + repoFullName;
    const auto n = number();
    // Only pull requests and issues with a number get a "/pull/N" or "/issues/N" suffix; every
    // other notification links to its repository, so root R, repository "o/r" and pull request 7
    // give "R/o/r/pull/7".
    if (n && subjectType == GitHubNotificationSubjectType::pullRequest)
        text += QStringLiteral("/pull/%1").arg(*n);
    else if (n && subjectType == GitHubNotificationSubjectType::issue)
        text += QStringLiteral("/issues/%1").arg(*n);
    // Strict parsing turns text that is not a valid address into none.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

} // namespace corvane
