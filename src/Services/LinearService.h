#pragma once

#include <expected>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

namespace corvane {

// One open issue assigned to the user in the project tracker.
struct LinearIssue
{
    QString id;
    QString identifier;
    QString title;
    QString stateName;
    QString stateType;
    std::optional<QString> priorityLabel;
    std::optional<QDateTime> updatedAt;
    QUrl url;
    std::optional<QString> branchName;

    bool operator==(const LinearIssue &) const = default;
};

struct LinearWorkHubError
{
    enum class Kind
    {
        transport,
        http,
        graphql,
        decoding,
        missingCredentials,
    };
    Kind kind = Kind::missingCredentials;
    int statusCode = 0;
    std::optional<QString> body;
    QString message;

    QString description() const;
    bool operator==(const LinearWorkHubError &) const = default;
};

using LinearResult = std::expected<QList<LinearIssue>, LinearWorkHubError>;

// The project tracker's GraphQL client of the work hub: one query with the user's personal API
// key, sent only to the tracker's endpoint. One request per call, never retried.
class LinearService
{
public:
    static constexpr int kTimeoutMs = 30000;
    static const QString kAssignedIssuesQuery;

    // Call on the main thread (it reads the endpoint); the keychain and the network are used on
    // a worker. Never fails: every failure is a LinearWorkHubError.
    static QFuture<LinearResult> fetchAssignedIssuesForWorkHub();

    // The reply's bytes, or the error it makes. Blocks: worker only.
    static std::expected<QByteArray, LinearWorkHubError> graphql(const QUrl &endpoint, const QString &apiKey,
                                                                 const QString &query,
                                                                 const std::optional<QJsonObject> &variables);
    static LinearResult parseAssignedIssues(const QByteArray &data);
};

} // namespace corvane
