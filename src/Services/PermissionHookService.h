#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class QThreadPool;

#include "Services/PermissionScope.h"
#include "Services/PermissionSocketServer.h"

class QSocketNotifier;

namespace corvane {

// The agents' permission broker. The default agent's hook script hands each permission request
// over "perm.sock"; the broker answers at once (a stored scope, bypass mode, the agent's pane in
// view) or queues it until the user decides, the agent's own terminal takes it over, or it times
// out. The socket is served on its own thread, which also answers every "PreToolUse" and every
// rejected line itself; everything else happens on the main thread.
class PermissionHookService : public QObject
{
    Q_OBJECT
public:
    using Connection = HookConnection;
    using PermissionScope = corvane::PermissionScope;

    struct PermissionRequest
    {
        QString id; // the hook shell's process id: shown and used in "perm-<id>", never to identify
        QString agentId;
        QString toolName;
        QJsonObject toolInput;
        QString toolUseId;
        std::shared_ptr<Connection> connection;
        // Given by the broker, one per connection: two hooks may well send the same "id".
        quint64 key = 0;

        std::optional<QString> inputSummary() const;
        static PermissionScope scope(const QString &toolName, const QJsonObject &toolInput)
        {
            return PermissionScope::of(toolName, toolInput);
        }
        static std::optional<QString> bashExecutable(const QString &command)
        {
            return PermissionScope::executableWord(command);
        }
        PermissionScope alwaysScope() const { return PermissionScope::of(toolName, toolInput); }
        bool matches(const PermissionScope &scope) const { return scope.matches(toolName, toolInput); }
        QString alwaysScopeLabel() const { return alwaysScope().label(); }
        QString alwaysScopeLinkLabel() const { return alwaysScope().linkLabel(); }
        friend bool operator==(const PermissionRequest &a, const PermissionRequest &b) { return a.key == b.key; }
    };

    struct Options
    {
        std::chrono::milliseconds queuedRequestTimeout{std::chrono::seconds(1790)};
        std::chrono::milliseconds alertDebounce{1200};
        QString settingsFilePath; // empty: the default agent's settings file
        PermissionSocketServer::Limits limits;
        // Lines longer than this are parsed on parsePool (default: a pool of the service's own),
        // so one huge request never holds up the socket's thread and the others behind it.
        qsizetype inlineParseBytes = 64 * 1024;
        QThreadPool *parsePool = nullptr;
    };

    explicit PermissionHookService(QObject *parent = nullptr);
    explicit PermissionHookService(Options options, QObject *parent = nullptr);
    // Removes the socket file; queued hooks see their connection close and answer "{}".
    ~PermissionHookService() override;

    // "perm.sock" and "pretool-permission.sh" in the private folder "corvane-hub", computed once.
    static QString socketPath();
    static QString hookScriptPath();
    static QByteArray hookScriptText(const QString &socketPath);
    // Rewrites the script, 0700; false when it could not be written.
    static bool installHookScript();
    // "hookedPermissionTools", else Bash, Write, Edit.
    static QStringList hookedTools();
    static inline const QString hookedToolsKey = QStringLiteral("hookedPermissionTools");
    // The hook command: the script path, a blank and the agent id, each quoted only when needed.
    static QString hookCommand(const QString &agentId);
    // One "PermissionRequest" group per tool; none for no tools.
    static std::optional<QJsonArray> permissionRequestHooks(const QStringList &tools, const QString &agentId);
    static QJsonObject preToolUseObserverHook(const QString &agentId);

    static inline const QByteArray allowReply = QByteArrayLiteral(
        R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})");
    static inline const QByteArray denyReply = QByteArrayLiteral(
        R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny","message":"User denied"}}})");
    static inline const QByteArray noDecisionReply = QByteArrayLiteral("{}");

    // The rule written to the agent's settings for the request, none when its scope is kept
    // for this run only (or, for a wrapper such as sudo, not kept at all).
    static std::optional<QString> persistableAllowRule(const PermissionRequest &request);

    // (Re)starts serving the socket; queued requests get "{}" first. False when not listening.
    bool startListening();
    // Every queued request gets "{}", then the socket goes.
    void stopListening();
    bool isListening() const { return m_server != nullptr; }

    const QList<PermissionRequest> &pendingRequests() const { return m_queue; }
    std::optional<QDateTime> autoResolvedDate(const QString &agentId) const;
    void noteAutoResolved(const QString &agentId, const QDateTime &at);
    const QSet<PermissionScope> &alwaysAllowed() const { return m_alwaysAllowed; }
    QString settingsFilePath() const { return m_settingsFilePath; }

    // A request read from a hook: answered at once when a scope, the mode or a visible pane
    // settles it, else queued.
    void receive(PermissionRequest request);
    // Queues the request with its time-out and waiting alert.
    void enqueue(PermissionRequest request);
    // A "PreToolUse" report: settles the one queued request it shows was answered in the terminal.
    void toolUseReported(const QString &agentId, const QString &toolName, const QJsonObject &toolInput);

    // Decisions on a request taken from pendingRequests(); one no longer queued is left alone.
    void approve(const PermissionRequest &request);
    void deny(const PermissionRequest &request);
    void alwaysAllow(const PermissionRequest &request);
    // Every queued request of the agent (any letter case) gets "{}"; the agent asks in its terminal.
    void cancelRequests(const QString &agentId);

    // Installed by the application state before it starts the broker.
    std::function<QString()> currentPermissionMode;
    std::function<void(const QString &agentId, const QString &cwd)> onAgentCwd;
    std::function<void(const QString &agentId)> onAgentToolUse;
    std::function<bool(const QString &agentId)> isPaneVisible;
    std::function<bool(const QString &agentId)> shouldAlert;
    std::function<void(const PermissionRequest &request)> onRequest;
    // Runs the waiting-alert action after the delay instead of a timer of the broker's own.
    std::function<void(double delaySeconds, std::function<void()> action)> scheduleAlert;
    // Raises the alert; by default the waiting alert with its notification.
    std::function<void(const QString &identifier, const QString &title, const QString &body)> fireAlert;

Q_SIGNALS:
    void pendingRequestsChanged();

private:
    // On the socket's thread, or on the parse pool for a long line; broker is looked at only on
    // the main thread.
    static void handleLine(const QPointer<PermissionHookService> &broker, const QByteArray &line,
                           std::shared_ptr<Connection> connection);
    static quint64 nextKey();
    static void answer(const PermissionRequest &request, const QByteArray &reply);
    const PermissionRequest *queued(quint64 key) const;
    // Answers the queued request with the key, removes it and advances; false when not queued.
    bool settleQueued(quint64 key, const QByteArray &reply);
    void removeAndAdvance(const QList<quint64> &keys);
    void advanceQueue();
    void scheduleWaitingAlert(const PermissionRequest &request);
    void answerAllQueued();

    QList<PermissionRequest> m_queue;
    // Per queued request: notices its hook hanging up, so a dead request leaves the queue.
    QHash<quint64, QSocketNotifier *> m_hangUpWatches;
    void watchHangUp(const PermissionRequest &request);
    void unwatchHangUps(const QList<quint64> &keys);
    QSet<PermissionScope> m_alwaysAllowed;
    QHash<QString, QDateTime> m_autoResolvedAt; // lower-case agent id
    QString m_settingsFilePath;
    std::chrono::milliseconds m_queuedRequestTimeout;
    std::chrono::milliseconds m_alertDebounce;
    PermissionSocketServer::Limits m_limits;
    qsizetype m_inlineParseBytes = 0;
    QThreadPool *m_parsePool = nullptr;
    QString m_socketPath;
    std::unique_ptr<PermissionSocketServer> m_server;
};

} // namespace corvane
