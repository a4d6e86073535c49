#pragma once

#include <expected>
#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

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
};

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
QList<GitHubNotificationReason> allGitHubNotificationReasons();
// Every reason but other, which the inbox always shows.
QList<GitHubNotificationReason> filterableGitHubNotificationReasons();

} // namespace corvane
