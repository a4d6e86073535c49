#pragma once

#include <any>
#include <expected>
#include <optional>

#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QThreadPool;

#include "Models/GitHubModels.h"
#include "Models/PRDetailModels.h"

namespace corvane {

// Why a device sign-in ended without a token. One user-facing text per case.
struct GitHubAuthError
{
    enum class Kind
    {
        deviceFlowFailed, // the token endpoint refused: text says why
        notConfigured, // no OAuth client id is set
        transport,     // text is the HTTP client's description
        decoding,      // text is the decoder's description
        keychain,      // text is the keychain's description
    };
    Kind kind = Kind::deviceFlowFailed;
    QString text;

    QString description() const;
    bool operator==(const GitHubAuthError &) const = default;
};

// The client of the hosted-Git service: its REST API with the signed-in token (the stored one,
// else the gh tool's as a fallback), and the gh tool for GraphQL and a few writes.
// The keychain read, the git look-up and the gh runs happen on a pool; the requests go through
// the HTTP client. Results arrive on any thread: callers continue with then(context, …) and drop
// stale results themselves.
class GitHubService
{
public:
    struct PRFetchResult
    {
        QList<GitHubPullRequest> pullRequests;
        std::optional<QString> errorMessage; // for the user; none also when the list is empty
    };
    // One REST exchange: the reply's bytes (error statuses included) and its status; 0 when no
    // reply came, 401 when there was no token to send.
    struct ApiResult
    {
        std::optional<QByteArray> data;
        int statusCode = 0;
        // Set when the service refused for its rate limit: said once, never retried.
        std::optional<QString> rateLimitMessage;
        // A 304: data is the remembered reply of the address and token.
        bool notModified = false;
        // Which remembered reply data is (address, token and ETag); empty without an ETag.
        QByteArray validator;
    };
    struct GhResult
    {
        bool success = false;
        std::optional<QString> error;
    };
    struct DecisiveReview
    {
        QString login;
        QString state;
        bool operator==(const DecisiveReview &) const = default;
    };
    struct CreateRepositoryResult
    {
        bool success = false;
        std::optional<QString> cloneUrl;
        std::optional<QString> error;
    };
    struct RepositoryName
    {
        QString owner;
        QString name;
        bool operator==(const RepositoryName &) const = default;
    };

    // "https://api.github.com/", or the setting "gitHubAPIBaseURL"; tests point it at a local
    // server.
    static inline const QString apiBaseUrlKey = QStringLiteral("gitHubAPIBaseURL");
    static inline const QString webBaseUrlKey = QStringLiteral("gitHubWebBaseURL");
    static QUrl apiBaseUrl();
    static void setApiBaseUrl(const QUrl &url);

    // Signed in as GitHubAuth defines it (a stored token, else the gh tool's); sends nothing.
    // Blocks on the keychain and the gh tool: call on a worker thread. On the main thread ask
    // GitHubAuth::shared().
    static bool isAuthenticated();

    // --- Device sign-in (GitHubServiceAuth.cpp) ---
    // The web host that serves the device flow and the pages, "https://github.com/", or the
    // setting "gitHubWebBaseURL"; tests point it at a local server.
    static QUrl webBaseUrl();
    static void setWebBaseUrl(const QUrl &url);
    // Where the service keeps private images of comments; a setting like the two above.
    static inline const QString privateImageBaseUrlKey = QStringLiteral("gitHubPrivateImageBaseURL");
    static QUrl privateImageBaseUrl();
    static void setPrivateImageBaseUrl(const QUrl &url);
    // The OAuth application's client id, the setting "gitHubOAuthClientId"; empty until set,
    // and sign-in then fails with notConfigured.
    static inline const QString oauthClientIdKey = QStringLiteral("gitHubOAuthClientId");
    static QString oauthClientId();
    // Milliseconds in one second of the poll's waits; tests shorten it.
    static void setPollSecondMs(int milliseconds);

    using DeviceCodeResult = std::expected<DeviceCodeResponse, GitHubAuthError>;
    using TokenResult = std::expected<QString, GitHubAuthError>;
    // Asks for a device code. Call on the main thread.
    static QFuture<DeviceCodeResult> startDeviceFlow();
    // Waits the interval before every poll (5 s more after "slow_down") until the user has
    // approved the code; the token is then stored in the keychain and "gitHubAuthChanged"
    // posted. An answer that is neither a token nor an OAuth error (a 5xx, an HTML page) is
    // asked again; the poll fails once expiresIn seconds have passed. Cancelling the future ends the loop at once during a
    // wait, or after the request under way; a cancelled poll stores nothing. Call on the main
    // thread.
    static QFuture<TokenResult> pollForToken(const QString &deviceCode, int interval, int expiresIn);
    // Deletes the stored token off the main thread, then posts "gitHubAuthChanged" on the main
    // thread; the result tells whether the token is gone, or the keychain's description of why
    // it is still stored. Call on the main thread.
    static QFuture<std::optional<QString>> logout();
    // The signed-in account: GET "user" with the stored token, or with the gh tool's token when
    // none is stored or the service refuses the stored one (401, 403, 404); nothing on any other
    // status than 200 or on a body that does not decode. Never fails.
    static QFuture<std::optional<GitHubUser>> fetchCurrentUser();

    // --- Request core ---
    // One REST call below the API base ("repos/a/b/pulls?state=open"; an absolute address is
    // taken as it is, and the token goes only to the API base's scheme, host and port).
    // With a stored token a 401, 403 or 404 is asked once more with the gh tool's token when it
    // differs, whose answer counts only when it is 2xx. GETs carry the last ETag of the address
    // and token, and a 304 answers with the remembered reply. Never fails otherwise.
    static QFuture<ApiResult> apiRequest(const QString &endpoint, const QByteArray &method = "GET",
                                         const std::optional<QJsonObject> &body = std::nullopt);
    // The pool of the keychain reads and git look-ups that come before a request.
    static QThreadPool *workPool();
    // Owner and name of the folder's origin remote. Runs git: worker threads only.
    static std::optional<RepositoryName> repoInfo(const QString &repoPath);
    // The sentence for a failed pull-request list.
    static QString prErrorMessage(int status, const QString &owner);

    // --- The gh tool, through the login shell, arguments one by one (GitHubServiceGh.cpp) ---
    // Standard output when gh exits with 0, else none.
    static QFuture<std::optional<QString>> runGhCapture(const QStringList &arguments);
    // Success, or gh's error output (trimmed), else "gh command failed".
    static QFuture<GhResult> runGhCommand(const QStringList &arguments);
    static QFuture<GhResult> runGhArgs(const QStringList &arguments);
    // A gh run is stopped after this long (60 s); tests shorten it.
    static void setGhRunDeadlineMs(int milliseconds);

    // --- The repository's pull-request list and its badges (GitHubServicePulls.cpp) ---
    // Pull-request number to review decision ("APPROVED" …), to the head commit's check rollup
    // ("SUCCESS" …) and to the conversation's comment count (at least 1). Empty when gh fails.
    static QFuture<QHash<qint64, QString>> fetchReviewDecisions(const QString &repoPath, const QString &state);
    static QFuture<QHash<qint64, QString>> fetchCheckRollups(const QString &repoPath, const QString &state);
    static QFuture<QHash<qint64, qint64>> fetchCommentCounts(const QString &repoPath, const QString &state);
    // The signed-in user's open pull requests across repositories (first 50), each with its head
    // branch, draft and merge state and review decision; in no particular order; empty on failure.
    static QFuture<QList<PullRequestInfo>> fetchMyOpenPullRequests();
    // Each reviewer's latest review counts; changes requested outweighs approvals.
    static PullRequestInfo::ReviewDecision deriveReviewDecision(const QJsonArray &reviews);
    // The reviewer behind the latest approval or change request of a pull request.
    static QFuture<std::optional<DecisiveReview>> fetchLatestDecisiveReview(const QString &repoFullName,
                                                                           qint64 prNumber);
    // The GraphQL text of a badge query; owner and name are escaped as GraphQL strings.
    static QString badgeQuery(const RepositoryName &repo, const QString &state, const QString &tail);

    // --- Creation, labels, comments and reviews (GitHubServiceWrites.cpp) ---
    // Opens a pull request from the checked-out branch, then asks for reviewers and sets
    // assignees and labels; on success the text holds the warnings of those later steps.
    static QFuture<GhResult> createPR(const QString &repoPath, const QString &title, const QString &body,
                                      const QString &baseBranch, const QStringList &reviewers,
                                      const QStringList &assignees, const QStringList &labels, bool draft);
    static QFuture<QStringList> fetchCollaborators(const QString &repoPath);
    static QFuture<QStringList> fetchLabels(const QString &repoPath);
    static QFuture<QList<PRLabel>> fetchRepoLabels(const QString &repoPath);
    static QFuture<bool> addPRLabels(const QString &repoPath, qint64 prNumber, const QStringList &labels);
    static QFuture<bool> removePRLabel(const QString &repoPath, qint64 prNumber, const QString &name);
    // The review names the commit it was written against when commitId is not empty.
    static QFuture<GhResult> submitReview(const QString &repoPath, qint64 prNumber, const QString &event,
                                          const QString &body, const QJsonArray &comments,
                                          const QString &commitId = {});
    struct PostedComment
    {
        bool posted = false;
        std::optional<qint64> id; // the new comment's id, when the reply named one
    };
    static QFuture<PostedComment> addPRComment(const QString &repoPath, qint64 prNumber, const QString &body);
    // A reply in a review thread; inReplyTo is the id of the thread's first comment.
    static QFuture<bool> replyToReviewComment(const QString &repoPath, qint64 prNumber, qint64 inReplyTo,
                                              const QString &body);
    static QFuture<bool> editPRComment(const QString &repoPath, qint64 commentId, const QString &body);
    static QFuture<bool> deletePRComment(const QString &repoPath, qint64 commentId);

    // --- One pull request's detail (GitHubServiceDetail.cpp) ---
    // Header, reviews, comments, commits, files, review comments, the repository's auto-merge
    // switch, the head commit's check runs and the timeline; none when the header cannot be read.
    static QFuture<std::optional<PRDetail>> fetchPRDetail(const QString &repoPath, qint64 prNumber);
    // The conversation's events page by page (100 a page, at most 20 pages); what could be
    // read, possibly nothing (GitHubServiceTimeline.cpp).
    static QFuture<QList<PRTimelineEvent>> fetchPRTimeline(const QString &repoPath, qint64 prNumber);
    // One page of timeline events; indexOffset counts the events of the pages before.
    static QList<PRTimelineEvent> parsePRTimeline(const QJsonArray &events, qsizetype indexOffset);

    // --- State changes and review threads (GitHubServiceStates.cpp) ---
    // With the head the user saw, the service refuses the merge when the branch moved since.
    static QFuture<GhResult> mergePR(const QString &repoPath, qint64 prNumber, MergeStrategy strategy,
                                     const std::optional<QString> &headSha = std::nullopt);
    // Merges the base into the head branch; accepted when the service answers 202.
    static QFuture<GhResult> updatePRBranch(const QString &repoPath, qint64 prNumber,
                                            const std::optional<QString> &expectedHeadSha = std::nullopt);
    // Absent fields stay as they are; a 403 or 404 falls back to gh, with each text one argument.
    static QFuture<GhResult> updatePR(const QString &repoPath, qint64 prNumber, const std::optional<QString> &title,
                                      const std::optional<QString> &body);
    static QFuture<GhResult> closePR(const QString &repoPath, qint64 prNumber);
    static QFuture<GhResult> convertToDraft(const QString &repoPath, qint64 prNumber);
    static QFuture<GhResult> markReadyForReview(const QString &repoPath, qint64 prNumber);
    static QFuture<GhResult> enableAutoMerge(const QString &repoPath, qint64 prNumber, MergeStrategy strategy,
                                             const QString &subject, const QString &body);
    // The root comment's id to the thread's state; empty on any failure.
    static QFuture<QHash<qint64, PRReviewThread::ResolveState>> fetchReviewThreadStates(const QString &repoPath,
                                                                                       qint64 prNumber);
    static QHash<qint64, PRReviewThread::ResolveState> parseReviewThreadStates(const QByteArray &json);
    static QFuture<bool> setReviewThreadResolved(const QString &threadId, bool resolved);
    // A GraphQL string literal.
    static QString graphQLString(const QString &text);

    // --- Notification threads, through gh (GitHubServiceGh.cpp) ---
    // The threads in the reply's order; none when gh fails or the reply does not decode, so a
    // failure is told apart from an empty inbox.
    static QFuture<std::optional<QList<GitHubNotification>>> fetchNotifications();
    static QFuture<void> markNotificationRead(const QString &threadID);
    static QFuture<void> markAllNotificationsRead();

    static QFuture<QList<GitHubPullRequest>> fetchPullRequests(const QString &repoPath, const QString &state);
    static QFuture<PRFetchResult> fetchPullRequestsResult(const QString &repoPath, const QString &state);
    // The same for a repository already looked up; decoded on the work pool.
    static QFuture<PRFetchResult> fetchPullRequestsResult(const RepositoryName &repo, const QString &state);
    static QFuture<CreateRepositoryResult> createRepository(const QString &name, const QString &description,
                                                            bool isPrivate,
                                                            const std::optional<QString> &orgName);
    static QFuture<QStringList> listOrgs();

    // Owner and repository of a remote address on the hosted-Git host (HTTPS, SSH or scp form).
    static std::optional<RepositoryName> repositoryFromRemoteUrl(const QString &url);

    // decode(reply); for a 304, what the same remembered reply decoded to the last time (when
    // that was a T), so that a poll answered "not modified" decodes nothing.
    template <typename T, typename Decode>
    static T decodeOnce(const ApiResult &reply, Decode decode)
    {
        if (reply.notModified) {
            const std::any kept = keptDecoding(reply.validator);
            if (const T *value = std::any_cast<T>(&kept))
                return *value;
        }
        T value = decode(reply);
        noteDecoded();
        if (!reply.validator.isEmpty())
            keepDecoding(reply.validator, value);
        return value;
    }
    // How many replies decodeOnce decoded (not handed back); benchmarks count them.
    static qint64 decodedReplies();

private:
    static void noteDecoded();
    static std::any keptDecoding(const QByteArray &validator);
    static void keepDecoding(const QByteArray &validator, std::any value);
};

} // namespace corvane
