#pragma once

#include <expected>
#include <functional>
#include <optional>

#include <QFuture>
#include <QString>
#include <QUrl>

#include "Models/SkillModels.h"

namespace corvane {

struct FirebaseError
{
    enum class Kind
    {
        notAuthenticated, // no GitHub token stored
        invalidJoinKey,   // no readable team holds the key
        notConfigured,    // no backend address is set
        notSignedIn,      // the backend has no user for this call
        backend,          // the backend refused or did not answer
    };
    Kind kind = Kind::backend;
    QString message; // backend: the server's words or the transport's
    int status = 0;  // backend: the HTTP status, 0 when none arrived

    QString description() const;
    bool operator==(const FirebaseError &) const = default;
};

template <typename T> using FirebaseResult = std::expected<T, FirebaseError>;

// The client of the team backend: its identity service (sign-in with the GitHub token, ID-token
// refresh) and its document database (teams, memberships, shared skills). Addresses, project and
// API key are settings, empty by default: the team features are then off and nothing is sent.
// The GitHub token goes only to the identity address, the API key only to the identity and
// token addresses, the ID token only to the database; none is logged, the tokens stay in memory.
//
// Call on the main thread. Every operation runs its requests on a worker and answers with a
// future; every write is awaited, so a refused write is an error.
class FirebaseService
{
public:
    FirebaseService() = delete;

    static inline const QString identityBaseUrlKey = QStringLiteral("teamBackend.identityBaseURL");
    static inline const QString tokenBaseUrlKey = QStringLiteral("teamBackend.tokenBaseURL");
    static inline const QString databaseBaseUrlKey = QStringLiteral("teamBackend.databaseBaseURL");
    static inline const QString projectIdKey = QStringLiteral("teamBackend.projectId");
    static inline const QString apiKeyKey = QStringLiteral("teamBackend.apiKey");

    struct Config
    {
        QUrl identity; // accounts:signInWithIdp
        QUrl token;    // the ID-token refresh; the identity address when unset
        QUrl database; // v1/projects/<project>/databases/(default)/documents
        QString projectId;
        QString apiKey;
        bool isComplete() const;
    };
    // Read from the settings store (main thread).
    static Config config();
    static bool isConfigured() { return config().isComplete(); }
    static inline const QString notConfiguredText = QStringLiteral("Team sharing is not set up in this build.");

    // Where the GitHub token comes from: the stored one, else the gh tool's. Called on a worker,
    // never by a sign-in that began before the last resetSession(); a replacement waits for a
    // call in progress, so the old source's owner may be deleted once this returns.
    static void setGitHubTokenSource(std::function<std::optional<QString>()> source);
    // The hosted-Git login of the user; tests replace the look-up.
    static void setLoginSource(std::function<QFuture<std::optional<QString>>()> source);
    static QFuture<std::optional<QString>> currentLogin();
    // Forgets the backend user and the sign-in in flight (tests, and a new configuration).
    static void resetSession();

    // Signs in once at a time: concurrent callers share one attempt; a failed attempt is tried
    // again by the next call. Never fails; read currentUserId() afterwards.
    static QFuture<void> ensureSignedIn();
    static QFuture<FirebaseResult<void>> signInWithGitHub();
    static void signOut();
    static std::optional<QString> currentUserId();
    static bool hasSignedIn();
    // Refreshed when it is about to expire; none when nobody is signed in or the refresh fails.
    static QFuture<std::optional<QString>> currentIDToken();

    static QFuture<FirebaseResult<Team>> createTeam(const QString &name, const QString &ownerId,
                                                    const QString &ownerLogin);
    static QFuture<FirebaseResult<Team>> joinTeam(const QString &joinKey, const QString &userId,
                                                  const QString &userLogin);
    // Owned teams first, then joined ones; each team once.
    static QFuture<FirebaseResult<QList<Team>>> fetchMyTeams(const QString &userId);
    static QFuture<FirebaseResult<QList<Skill>>> fetchTeamSkills(const QString &teamId);
    static QFuture<FirebaseResult<QList<TeamMember>>> fetchTeamMembers(const QString &teamId);
    static QFuture<FirebaseResult<void>> publishSkill(const Skill &skill);
    static QFuture<FirebaseResult<void>> deleteSkill(const QString &id);
    static QFuture<FirebaseResult<void>> removeMember(const QString &teamId, const QString &memberId);
    static QFuture<FirebaseResult<void>> leaveTeam(const QString &teamId, const QString &userId);
    static QFuture<FirebaseResult<void>> deleteTeam(const QString &teamId);
    static QFuture<FirebaseResult<QString>> regenerateJoinKey(const QString &teamId);

    // A new document identifier: 20 letters and digits.
    static QString newDocumentId();
};

} // namespace corvane
