#pragma once

#include <expected>
#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QColor>
#include <QString>
#include <QUrl>

namespace corvane {

// Why a record of the hosted-Git service could not be decoded: the offending key.
struct GitHubDecodeError
{
    QString key;
    QString description() const { return QStringLiteral("Invalid or missing value for \"%1\"").arg(key); }
};

// A user as the hosted-Git service describes one.
struct GitHubUser
{
    QString login;
    std::optional<QString> name;
    std::optional<QString> avatarUrl;
    std::optional<QString> bio;

    static std::expected<GitHubUser, GitHubDecodeError> fromJson(const QJsonValue &value);
    // "login" always; the others only when they hold a value.
    QJsonObject toJson() const;
    bool operator==(const GitHubUser &) const = default;
};

// A colour from hexadecimal text such as a label's "d73a4a": 3, 6 or 8 (alpha first) characters
// after trimming what is not a letter or digit; anything else is opaque black. Never fails.
QColor colorFromHex(const QString &hex);

// The hosted-Git service's answer to a device-code request; all five keys are required.
struct DeviceCodeResponse
{
    QString deviceCode;
    QString userCode;
    QString verificationUri;
    int expiresIn = 0;
    int interval = 0;

    bool operator==(const DeviceCodeResponse &) const = default;
    static std::expected<DeviceCodeResponse, GitHubDecodeError> fromJson(const QJsonValue &value);
};

// The summary of one pull request as the service's list returns it.
struct GitHubPullRequest
{
    qint64 number = 0;
    QString title;
    GitHubUser user;
    QDateTime createdAt;
    QString headRefName;
    QString baseRefName;
    QString htmlUrl;
    bool draft = false;
    QString state;
    std::optional<QDateTime> mergedAt;

    qint64 id() const { return number; }
    bool isMerged() const { return mergedAt.has_value(); }
    // The pull request's web address.
    QString url() const { return htmlUrl; }

    static std::expected<GitHubPullRequest, GitHubDecodeError> fromJson(const QJsonValue &value);
};

// A pull request of the signed-in user across repositories.
struct PullRequestInfo
{
    enum class ReviewDecision
    {
        approved,
        changesRequested,
        reviewRequired,
        none,
    };
    qint64 number = 0;
    QString title;
    QUrl url;
    QString repoFullName;
    QString headBranch;
    QString state = QStringLiteral("open");
    bool isDraft = false;
    bool isMerged = false;
    ReviewDecision reviewDecision = ReviewDecision::none;
    // False when the reviews could not be read: the decision is then unknown, not none.
    bool reviewsLoaded = false;
    std::optional<QString> mergeableState;

    QString id() const { return repoFullName + u'#' + QString::number(number); }
    bool operator==(const PullRequestInfo &) const = default;
};

// Why the hosted-Git service sent a notification, in the service's order; the raw value is the
// service's "reason" text.
enum class GitHubNotificationReason
{
    mention,
    reviewRequested,
    assign,
    author,
    comment,
    ciActivity,
    stateChange,
    subscribed,
    teamMention,
    manual,
    other,
};

QString rawValue(GitHubNotificationReason reason);
QString label(GitHubNotificationReason reason);
// The symbol name of the reason's icon.
QString icon(GitHubNotificationReason reason);
// Only the exact text; none for any other.
std::optional<GitHubNotificationReason> notificationReasonFromRaw(const QString &raw);
QList<GitHubNotificationReason> allGitHubNotificationReasons();
// Every reason but other, which the inbox always shows.
QList<GitHubNotificationReason> filterableGitHubNotificationReasons();

enum class GitHubNotificationSubjectType
{
    pullRequest,
    issue,
    commit,
    release,
    discussion,
    other,
};

QString rawValue(GitHubNotificationSubjectType type);
std::optional<GitHubNotificationSubjectType> notificationSubjectTypeFromRaw(const QString &raw);

// One notification thread of the signed-in user.
struct GitHubNotification
{
    QString id;
    bool unread = false;
    GitHubNotificationReason reason = GitHubNotificationReason::other;
    std::optional<QDateTime> updatedAt;
    QString title;
    GitHubNotificationSubjectType subjectType = GitHubNotificationSubjectType::other;
    QString repoFullName;
    std::optional<QString> subjectURL;

    // Fails only without a text "id" or without the "subject" and "repository" objects.
    static std::expected<GitHubNotification, GitHubDecodeError> fromJson(const QJsonValue &value);
    // The pull-request or issue number: the last piece of the subject's address.
    std::optional<qint64> number() const;
    // The thread's page below the web root (which ends with "/").
    std::optional<QUrl> htmlURL(const QUrl &webRoot) const;
    // Identity, read state and time only.
    bool operator==(const GitHubNotification &other) const
    {
        return id == other.id && unread == other.unread && updatedAt == other.updatedAt;
    }
};

} // namespace corvane
