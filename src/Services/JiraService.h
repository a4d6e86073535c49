#pragma once

#include <expected>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include "Services/AtlassianAuthService.h"

namespace corvane {

// One issue assigned to the user that is not done.
struct JiraIssue
{
    QString id;
    QString key;
    QString summary;
    QString statusName;
    QString statusCategory;
    QString issueTypeName;
    std::optional<QString> priorityName;
    std::optional<QDateTime> updatedAt;
    QUrl url; // the issue's browse page

    bool operator==(const JiraIssue &) const = default;
};

struct JiraError
{
    enum class Kind
    {
        transport,
        http,
        decoding,
        missingCredentials,
        invalidURL,
        signInExpired, // the cloud sign-in could not be refreshed: connecting again helps
    };
    Kind kind = Kind::missingCredentials;
    int statusCode = 0;
    std::optional<QString> body;
    QString message; // transport: the network's words; decoding: what was missing

    QString description() const;
    bool operator==(const JiraError &) const = default;
};

using JiraResult = std::expected<QList<JiraIssue>, JiraError>;

// The issues assigned to the user in the issue tracker, through the cloud sign-in (a bearer
// token to the cloud gateway) or a site's e-mail and API token (basic authentication, https
// only). One request per call, never retried; the credentials go only to their own host.
class JiraService
{
public:
    static constexpr int kTimeoutMs = 30000;
    static inline const QString kAssignedJQL =
        QStringLiteral("assignee = currentUser() AND statusCategory != Done ORDER BY updated DESC");
    // The search route; the older "/rest/api/3/search" answers 410 Gone.
    static inline const QString kSearchPath = QStringLiteral("/rest/api/3/search/jql");

    // Call on the main thread (it reads the addresses); the keychain and the network are used
    // on workers. Never fails: every failure is a JiraError.
    static QFuture<JiraResult> fetchAssignedIssues();

    // The search path with its query, exactly as sent.
    static QString searchPathAndQuery();
    // The JQL with everything but the characters a URL query may hold percent-encoded.
    static QString encodedJQL();
    static QString normalizeHost(const QString &host);
    static JiraResult parseIssues(const QByteArray &data, const QString &host);
};

} // namespace corvane
