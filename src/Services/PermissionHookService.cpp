/*
 * Brokers tool-permission requests between coding agents and the user. A generated bash hook sends
 * each hook event as one JSON line to a Unix socket. handleLine parses it on the socket's thread,
 * or on a small pool for long lines, and posts work to the main thread through onBroker, which
 * drops it once the service is gone. There receive answers at once from session scopes, bypass
 * mode or a visible pane; otherwise the request is queued until approve, deny, alwaysAllow,
 * cancelRequests, a timeout, a hang-up or a matching PreToolUse report settles it. onRequest is
 * offered the head of the queue as it changes.
 */
#include "Services/PermissionHookService.h"

#include <atomic>

#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>
#include <QtConcurrent>

#include "Platform/MainThread.h"
#include "Platform/RuntimeDirectory.h"
#include "Platform/StateFile.h"
#include "Platform/SystemLog.h"
#include "Platform/TextTools.h"
#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"
#include "Services/ClaudeCodeService.h"
#include "Services/NotificationSettings.h"
#include "Services/WaitingAlert.h"

namespace corvane {

namespace {
// The shell-quoted socket path goes between head and tail, so SOCK= takes one word; the agent id
// arrives as the script's first argument.
const QByteArray kScriptHead = QByteArrayLiteral("#!/bin/bash\nINPUT=$(cat)\nAGENT_ID=\"$1\"\n\nSOCK=");
// With no socket, no request text or no reply, the script prints '{}' and exits 0. The request id
// is the script's own process id, and input that is not JSON still yields a request built from the
// defaults.
const QByteArray kScriptTail = QByteArrayLiteral(R"SH(
[ ! -S "$SOCK" ] && echo '{}' && exit 0

REQ=$(echo "$INPUT" | python3 -c '
import sys, json
try:
    d = json.load(sys.stdin)
except Exception:
    d = {}
print(json.dumps({
    "id": sys.argv[1],
    "agent_id": sys.argv[2],
    "hook_event_name": d.get("hook_event_name", ""),
    "tool_name": d.get("tool_name", "unknown"),
    "tool_input": d.get("tool_input", {}),
    "tool_use_id": d.get("tool_use_id", ""),
    "permission_mode": d.get("permission_mode", ""),
    "cwd": d.get("cwd", ""),
}))' "$$" "$AGENT_ID" 2>/dev/null)
[ -z "$REQ" ] && echo '{}' && exit 0

RESPONSE=$(echo "$REQ" | nc -U "$SOCK" 2>/dev/null)
if [ -z "$RESPONSE" ]; then
    echo '{}'
else
    echo "$RESPONSE"
fi
exit 0)SH");

// Computed once per process. If the subfolder cannot be made, the warning is logged once and every
// later call returns empty, which leaves the socket and script paths empty too.
QString hubFolder()
{
    static const QString folder = [] {
        auto made = RuntimeDirectory::subfolder(QStringLiteral("corvane-hub"));
        if (!made) {
            SystemLog::warning(QStringLiteral("PermissionHookService: ") + made.error().description());
            return QString();
        }
        return *made;
    }();
    return folder;
}

// Both an absent key and a value of another type, such as a number, give the fallback.
QString stringOr(const QJsonObject &object, const char *key, const QString &fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

// Each reply goes out as one newline-terminated line.
QByteArray line(const QByteArray &reply)
{
    return reply + '\n';
}
} // namespace

// ---- protocol ----

QString PermissionHookService::socketPath()
{
    // Cached on the first call; empty when the hub folder is missing, never a bare "/perm.sock".
    static const QString path = hubFolder().isEmpty() ? QString() : hubFolder() + QStringLiteral("/perm.sock");
    return path;
}

QString PermissionHookService::hookScriptPath()
{
    static const QString path =
        hubFolder().isEmpty() ? QString() : hubFolder() + QStringLiteral("/pretool-permission.sh");
    return path;
}

QByteArray PermissionHookService::hookScriptText(const QString &socketPath)
{
    // Quoted as a whole: the runtime folder's name is not ours to trust.
    return kScriptHead + TextTools::shellQuoted(socketPath).toUtf8() + kScriptTail;
}


// Writes nothing when StateFile::holds finds this text with mode 0700 already in place; otherwise
// the script is replaced atomically with owner read, write and execute. Returns false when there
// is no hub folder or the write fails.
bool PermissionHookService::installHookScript()
{
    if (hookScriptPath().isEmpty())
        return false;
    const QByteArray text = hookScriptText(socketPath());
    if (StateFile::holds(hookScriptPath(), text, 0700))
        return true;
    const auto written = StateFile::writeAtomically(
        hookScriptPath(), text, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!written)
        SystemLog::warning(QStringLiteral("PermissionHookService: cannot write the hook script: ") +
                           written.error().description());
    return written.has_value();
}

// Falls back to Bash, Write and Edit when the list is absent or any element is not text. A stored
// empty list stays empty, and permissionRequestHooks then yields nullopt.
QStringList PermissionHookService::hookedTools()
{
    if (const auto stored = UserDefaults::standard().list(hookedToolsKey)) {
        QStringList tools;
        for (const QVariant &entry : *stored) {
            if (entry.typeId() != QMetaType::QString)
                return {QStringLiteral("Bash"), QStringLiteral("Write"), QStringLiteral("Edit")};
            tools << entry.toString();
        }
        return tools;
    }
    return {QStringLiteral("Bash"), QStringLiteral("Write"), QStringLiteral("Edit")};
}

// Both words pass through shellWord, so an agent id with spaces reaches the script whole as its
// $1.
QString PermissionHookService::hookCommand(const QString &agentId)
{
    return TextTools::shellWord(hookScriptPath()) + QLatin1Char(' ') + TextTools::shellWord(agentId);
}

// An empty tool list gives nullopt rather than an empty array. Otherwise there is one matcher
// entry per tool, each running the same command with a timeout of 1800.
std::optional<QJsonArray> PermissionHookService::permissionRequestHooks(const QStringList &tools,
                                                                        const QString &agentId)
{
    if (tools.isEmpty())
        return std::nullopt;
    QJsonArray entries;
    for (const QString &tool : tools) {
        const QJsonObject hook{{QStringLiteral("type"), QStringLiteral("command")},
                               {QStringLiteral("command"), hookCommand(agentId)},
                               {QStringLiteral("timeout"), 1800}};
        entries.append(QJsonObject{{QStringLiteral("matcher"), tool}, {QStringLiteral("hooks"), QJsonArray{hook}}});
    }
    return entries;
}

// Unlike the permission entries, this one has no matcher and no timeout.
QJsonObject PermissionHookService::preToolUseObserverHook(const QString &agentId)
{
    const QJsonObject hook{{QStringLiteral("type"), QStringLiteral("command")},
                           {QStringLiteral("command"), hookCommand(agentId)}};
    return QJsonObject{{QStringLiteral("hooks"), QJsonArray{hook}}};
}

// Picks the command first, then the file path, followed on a new line by the content when there is
// content, and otherwise the whole input as compact JSON. For example, {file_path: "a.txt"} gives
// "a.txt". Every path returns a value.
std::optional<QString> PermissionHookService::PermissionRequest::inputSummary() const
{
    const QJsonValue command = toolInput.value(QLatin1String("command"));
    if (command.isString())
        return command.toString();
    const QJsonValue path = toolInput.value(QLatin1String("file_path"));
    if (path.isString()) {
        const QJsonValue content = toolInput.value(QLatin1String("content"));
        return content.isString() ? path.toString() + QLatin1Char('\n') + content.toString() : path.toString();
    }
    return QString::fromUtf8(QJsonDocument(toolInput).toJson(QJsonDocument::Compact));
}

// For a Bash executable scope, the rule is kept only when the command's first space-separated word
// equals the scope's name. With a scope named git, "git status" keeps it, but "/usr/bin/git
// status" does not.
std::optional<QString> PermissionHookService::persistableAllowRule(const PermissionRequest &request)
{
    const PermissionScope scope = request.alwaysScope();
    if (!scope.isPersistable())
        return std::nullopt;
    if (scope.kind() != PermissionScope::Kind::bashExecutable)
        return scope.allowRule();
    const QStringList pieces =
        request.toolInput.value(QLatin1String("command")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.first() != scope.name())
        return std::nullopt;
    return scope.allowRule();
}

// ---- life ----

namespace {

// At most two long lines are parsed at a time; the pool is a child of the application and is
// destroyed with it.
QThreadPool *largeRequestPool()
{
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool(QCoreApplication::instance());
        created->setMaxThreadCount(2);
        return created;
    }();
    return pool;
}

// Runs call with the broker on the main thread while the broker lives.
template <typename Call> void onBroker(const QPointer<PermissionHookService> &broker, Call &&call)
{
    // Posted to the main thread's anchor object, so call runs on the main thread even when sent
    // from the socket thread or the pool. The broker is checked when the call runs, not when it is
    // posted.
    QMetaObject::invokeMethod(
        MainThread::anchor(),
        [broker, call = std::forward<Call>(call)] {
            if (broker)
                call(broker.data());
        },
        Qt::QueuedConnection);
}

} // namespace

PermissionHookService::PermissionHookService(QObject *parent) : PermissionHookService(Options{}, parent) {}

// An empty settings path in options selects the shared Claude Code settings file. The socket path
// is copied once, at construction.
PermissionHookService::PermissionHookService(Options options, QObject *parent)
    : QObject(parent),
      m_settingsFilePath(options.settingsFilePath.isEmpty() ? ClaudeCodeService::settingsFilePath()
                                                            : options.settingsFilePath),
      m_queuedRequestTimeout(options.queuedRequestTimeout), m_alertDebounce(options.alertDebounce),
      m_limits(options.limits), m_inlineParseBytes(options.inlineParseBytes),
      m_parsePool(options.parsePool ? options.parsePool : largeRequestPool()), m_socketPath(socketPath())
{
    // The default alert shows a desktop notification only while the permission-waiting setting
    // allows it; it is a member other code can replace.
    fireAlert = [](const QString &identifier, const QString &title, const QString &body) {
        WaitingAlert::fire(NotificationSettings::permissionWaiting(), identifier, [title, body] {
            DesktopNotifications::Content content;
            content.title = title;
            content.body = body;
            return content;
        });
    };
}

PermissionHookService::~PermissionHookService() = default;

bool PermissionHookService::startListening()
{
    // Drops the old server and answers every queued request, so no hook is left waiting on a
    // connection from a previous server.
    m_server.reset();
    answerAllQueued();
    // A long line's parse may outlive this object: what it finds reaches the object through
    // the main thread, where the guard is looked at.
    const QPointer<PermissionHookService> self(this);
    auto server = PermissionSocketServer::listen(
        m_socketPath,
        [self, inlineBytes = m_inlineParseBytes, pool = m_parsePool](const QByteArray &requestLine,
                                                                       std::shared_ptr<Connection> connection) {
            // Short lines are parsed right on the server's callback; longer ones go to the pool,
            // so one huge request does not hold up the others.
            if (requestLine.size() <= inlineBytes) {
                handleLine(self, requestLine, std::move(connection));
                return;
            }
            pool->start([self, requestLine, connection = std::move(connection)]() mutable {
                handleLine(self, requestLine, std::move(connection));
            });
        },
        m_limits);
    if (!server) {
        SystemLog::warning(QStringLiteral("PermissionHookService: ") + server.error());
        return false;
    }
    m_server = std::move(*server);
    return true;
}

void PermissionHookService::stopListening()
{
    // Each queued hook gets the no-decision reply before the server is released.
    answerAllQueued();
    m_server.reset();
}

void PermissionHookService::answerAllQueued()
{
    if (m_queue.isEmpty())
        return;
    // The queue is emptied before answering, and a single pendingRequestsChanged covers the whole
    // batch. onRequest is not called, because nothing remains.
    const QList<PermissionRequest> queue = std::exchange(m_queue, {});
    for (const PermissionRequest &request : queue) {
        unwatchHangUps({request.key});
        answer(request, noDecisionReply);
    }
    Q_EMIT pendingRequestsChanged();
}

quint64 PermissionHookService::nextKey()
{
    // Atomic because the socket thread, the pool and the main thread all call it. Counting starts
    // at 1, so a key of 0 marks a request not yet keyed, which receive and enqueue check for.
    static std::atomic<quint64> counter{0};
    return ++counter;
}

// ---- the socket's thread and the parse pool ----


void PermissionHookService::handleLine(const QPointer<PermissionHookService> &broker, const QByteArray &requestLine,
                                       std::shared_ptr<Connection> connection)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(requestLine, &error);
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue toolName = object.value(QLatin1String("tool_name"));
    // Text that is not JSON, not an object, or lacks a text id or tool_name gets the no-decision
    // reply; for example, an id of 7 is rejected as a number.
    if (error.error != QJsonParseError::NoError || !document.isObject() || !id.isString() || !toolName.isString()) {
        connection->answer(line(noDecisionReply));
        return;
    }
    PermissionRequest request;
    request.id = id.toString();
    request.toolName = toolName.toString();
    request.agentId = stringOr(object, "agent_id", QStringLiteral("unknown"));
    // A missing or non-object tool_input becomes an empty object.
    request.toolInput = object.value(QLatin1String("tool_input")).toObject();
    request.toolUseId = stringOr(object, "tool_use_id", QString());
    const QString cwd = stringOr(object, "cwd", QString());
    const QString event = stringOr(object, "hook_event_name", QString());

    // The working directory is passed on for every event kind, not only for permission requests.
    if (!cwd.isEmpty()) {
        onBroker(broker, [agentId = request.agentId, cwd](PermissionHookService *service) {
            if (service->onAgentCwd)
                service->onAgentCwd(agentId, cwd);
        });
    }
    if (event == QLatin1String("PermissionRequest")) {
        // Only a PermissionRequest keeps its connection, moved into the request so the main thread
        // can answer later.
        request.connection = std::move(connection);
        request.key = nextKey();
        // A broker gone meanwhile drops the request, and with it the connection: the hook reads
        // its close as no decision.
        onBroker(broker, [request](PermissionHookService *service) { service->receive(request); });
        return;
    }
    // Every tool call of every agent waits for this answer: it never waits for the main thread.
    connection->answer(line(noDecisionReply));
    // The tool use is reported only after the hook has been answered.
    if (event == QLatin1String("PreToolUse")) {
        onBroker(broker, [request](PermissionHookService *service) {
            service->toolUseReported(request.agentId, request.toolName, request.toolInput);
        });
    }
}

// ---- the main thread ----

void PermissionHookService::answer(const PermissionRequest &request, const QByteArray &reply)
{
    // A request with no connection is skipped.
    if (request.connection)
        request.connection->answer(line(reply));
}

std::optional<QDateTime> PermissionHookService::autoResolvedDate(const QString &agentId) const
{
    // Agent ids are lowercased when stored and when looked up, so "Agent-A" and "agent-a" share
    // one date.
    const auto found = m_autoResolvedAt.constFind(agentId.toLower());
    if (found == m_autoResolvedAt.cend())
        return std::nullopt;
    return *found;
}

void PermissionHookService::noteAutoResolved(const QString &agentId, const QDateTime &at)
{
    m_autoResolvedAt.insert(agentId.toLower(), at);
}

void PermissionHookService::receive(PermissionRequest request)
{
    if (request.key == 0)
        request.key = nextKey();
    // The order of checks matters: session scopes first, then bypass mode, then a visible pane.
    // Only the first two count as auto-resolved. A visible pane gets the no-decision reply at
    // once.
    for (const PermissionScope &scope : std::as_const(m_alwaysAllowed)) {
        if (request.matches(scope)) {
            noteAutoResolved(request.agentId, QDateTime::currentDateTimeUtc());
            answer(request, allowReply);
            return;
        }
    }
    // With no mode callback set, bypass mode is never assumed.
    if (currentPermissionMode && currentPermissionMode() == QLatin1String("bypassPermissions")) {
        noteAutoResolved(request.agentId, QDateTime::currentDateTimeUtc());
        answer(request, allowReply);
        return;
    }
    if (isPaneVisible && isPaneVisible(request.agentId)) {
        answer(request, noDecisionReply);
        return;
    }
    enqueue(std::move(request));
}

void PermissionHookService::enqueue(PermissionRequest request)
{
    if (request.key == 0)
        request.key = nextKey();
    // onRequest fires only when the queue was empty, because otherwise the head has not changed.
    const bool wasEmpty = m_queue.isEmpty();
    m_queue.append(request);
    const quint64 key = request.key;
    // Once the request has been settled some other way, this timer finds no key and does nothing.
    QTimer::singleShot(m_queuedRequestTimeout, this, [this, key] { settleQueued(key, noDecisionReply); });
    watchHangUp(request);
    scheduleWaitingAlert(request);
    Q_EMIT pendingRequestsChanged();
    if (wasEmpty && onRequest)
        onRequest(request);
}

void PermissionHookService::scheduleWaitingAlert(const PermissionRequest &request)
{
    const quint64 key = request.key;
    // Checked again when it fires: a request settled during the debounce, or an agent that
    // shouldAlert rejects, gives no alert.
    const auto action = [self = QPointer<PermissionHookService>(this), key] {
        if (!self)
            return;
        const PermissionRequest *waiting = self->queued(key);
        if (!waiting || (self->shouldAlert && !self->shouldAlert(waiting->agentId)) || !self->fireAlert)
            return;
        self->fireAlert(QStringLiteral("perm-") + waiting->id, QStringLiteral("Agent needs permission"),
                        waiting->toolName + QStringLiteral(" is waiting for your approval."));
    };
    // scheduleAlert takes the debounce as a double count of seconds. Without that hook, a
    // single-shot timer owned by this object is used, and it ends with the service.
    if (scheduleAlert)
        scheduleAlert(std::chrono::duration<double>(m_alertDebounce).count(), action);
    else
        QTimer::singleShot(m_alertDebounce, this, action);
}

// Linear search. The pointer points into m_queue, and any change to the queue invalidates it.
const PermissionHookService::PermissionRequest *PermissionHookService::queued(quint64 key) const
{
    for (const PermissionRequest &request : m_queue) {
        if (request.key == key)
            return &request;
    }
    return nullptr;
}

// Returns false when the key is no longer queued, so late timers, hang-ups and repeated decisions
// do nothing. The answer goes first because removal invalidates the pointer.
bool PermissionHookService::settleQueued(quint64 key, const QByteArray &reply)
{
    const PermissionRequest *request = queued(key);
    if (!request)
        return false;
    answer(*request, reply);
    removeAndAdvance({key});
    return true;
}

void PermissionHookService::watchHangUp(const PermissionRequest &request)
{
    // Requests with no connection or descriptor are not watched and are left to the timeout.
    if (!request.connection || request.connection->descriptor() < 0)
        return;
    // After its one line the hook only waits, so the socket becoming readable normally means the
    // peer closed it.
    auto *notifier = new QSocketNotifier(request.connection->descriptor(), QSocketNotifier::Read, this);
    const quint64 key = request.key;
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, key] {
        const PermissionRequest *waiting = queued(key);
        if (!waiting || !waiting->connection || !waiting->connection->peerHungUp()) {
            notifier->setEnabled(false); // bytes after the line: nothing to wait for
            return;
        }
        settleQueued(key, noDecisionReply);
    });
    m_hangUpWatches.insert(key, notifier);
}

void PermissionHookService::unwatchHangUps(const QList<quint64> &keys)
{
    // Keys that were never watched are ignored.
    for (const quint64 key : keys) {
        if (QSocketNotifier *notifier = m_hangUpWatches.take(key)) {
            notifier->setEnabled(false); // at once: the descriptor is closed, and may be reused
            notifier->deleteLater();
        }
    }
}

void PermissionHookService::removeAndAdvance(const QList<quint64> &keys)
{
    // The watches go before the requests, and with them their connections, leave the queue.
    unwatchHangUps(keys);
    m_queue.removeIf([&keys](const PermissionRequest &request) { return keys.contains(request.key); });
    Q_EMIT pendingRequestsChanged();
    advanceQueue();
}

void PermissionHookService::advanceQueue()
{
    // Offers the head again even when it was already shown, for example after a later request was
    // removed.
    if (!m_queue.isEmpty() && onRequest)
        onRequest(m_queue.first());
}

void PermissionHookService::toolUseReported(const QString &agentId, const QString &toolName,
                                            const QJsonObject &toolInput)
{
    // A queued request matches when the agent id (in any case), the tool name and both the command
    // and file_path values agree, with absent equal to absent. A report with neither key skips
    // matching.
    const QJsonValue command = toolInput.value(QLatin1String("command"));
    const QJsonValue path = toolInput.value(QLatin1String("file_path"));
    if (command.isString() || path.isString()) {
        const auto textOf = [](const QJsonValue &value) {
            return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
        };
        QList<quint64> matching;
        for (const PermissionRequest &request : std::as_const(m_queue)) {
            if (request.agentId.compare(agentId, Qt::CaseInsensitive) == 0 && request.toolName == toolName &&
                textOf(request.toolInput.value(QLatin1String("command"))) == textOf(command) &&
                textOf(request.toolInput.value(QLatin1String("file_path"))) == textOf(path))
                matching << request.key;
        }
        // With several alike it is unknown which one the terminal answered.
        if (matching.size() == 1)
            settleQueued(matching.first(), noDecisionReply);
    }
    // Reports of AskUserQuestion and ExitPlanMode are not passed to onAgentToolUse.
    if (toolName != QLatin1String("AskUserQuestion") && toolName != QLatin1String("ExitPlanMode") && onAgentToolUse)
        onAgentToolUse(agentId);
}

void PermissionHookService::approve(const PermissionRequest &request)
{
    // A request no longer queued is ignored, so a second click or a decision after the timeout
    // neither records analytics nor answers twice.
    if (!queued(request.key))
        return;
    AnalyticsService::approvalDecision(QStringLiteral("approve"));
    settleQueued(request.key, allowReply);
}

void PermissionHookService::deny(const PermissionRequest &request)
{
    if (!queued(request.key))
        return;
    AnalyticsService::approvalDecision(QStringLiteral("deny"));
    settleQueued(request.key, denyReply);
}

void PermissionHookService::alwaysAllow(const PermissionRequest &request)
{
    if (!queued(request.key))
        return;
    AnalyticsService::approvalDecision(QStringLiteral("always_allow"));
    const PermissionScope scope = request.alwaysScope();
    // A scope that cannot be stored allows only this one request, and other queued requests stay
    // queued.
    if (!scope.isStorable()) {
        settleQueued(request.key, allowReply);
        return;
    }
    // The scope joins the session set at once; it is written to the settings file only when
    // persistableAllowRule gives a rule.
    m_alwaysAllowed.insert(scope);
    if (const auto rule = persistableAllowRule(request)) {
        // Written off the GUI thread: the file may be large, on a slow disk, or being rewritten.
        (void)QtConcurrent::run(ClaudeCodeService::threadPool(), [rule = *rule, path = m_settingsFilePath] {
            if (!ClaudeCodeService::addAllowRule(rule, path))
                SystemLog::warning(QStringLiteral("PermissionHookService: could not persist '") + rule +
                                   QStringLiteral("' \u2014 settings.json unreadable; scope stays session-only"));
        });
    }
    QList<quint64> settled{request.key};
    // Answered while queued can still find it. Every other queued request the new scope covers is
    // allowed too, and all of them leave in one removeAndAdvance.
    answer(*queued(request.key), allowReply);
    for (const PermissionRequest &other : std::as_const(m_queue)) {
        if (other.key != request.key && other.matches(scope)) {
            answer(other, allowReply);
            settled << other.key;
        }
    }
    removeAndAdvance(settled);
}

void PermissionHookService::cancelRequests(const QString &agentId)
{
    // Agent ids are compared without regard to case. Nothing is emitted when no request matches.
    QList<quint64> cancelled;
    for (const PermissionRequest &request : std::as_const(m_queue)) {
        if (request.agentId.compare(agentId, Qt::CaseInsensitive) == 0) {
            answer(request, noDecisionReply);
            cancelled << request.key;
        }
    }
    if (!cancelled.isEmpty())
        removeAndAdvance(cancelled);
}

} // namespace corvane
