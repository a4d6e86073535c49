#pragma once

#include <functional>
#include <memory>

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace corvane {

// The agents' permission broker: permission requests from the agents' hooks wait in
// one queue until the user or the application answers them. Main thread only.
class PermissionHookService : public QObject
{
    Q_OBJECT
public:
    // The hook's end of a request: a connected socket, answered once and closed.
    class Connection
    {
    public:
        explicit Connection(int fd) : m_fd(fd) {}
        ~Connection();
        Connection(const Connection &) = delete;
        Connection &operator=(const Connection &) = delete;
        // Sends one line and closes; false when the hook has gone or it was answered before.
        bool answer(const QByteArray &line);
        bool isOpen() const { return m_fd >= 0; }

    private:
        void close();
        int m_fd = -1;
    };

    struct PermissionRequest
    {
        QUuid id;
        QString agentId;
        QString toolName;
        QJsonObject toolInput;
        QString toolUseId;
        std::shared_ptr<Connection> connection;
    };

    explicit PermissionHookService(QObject *parent = nullptr);

    // Unanswered requests in arrival order.
    const QList<PermissionRequest> &pendingRequests() const { return m_queue; }
    // A request read from a hook joins the queue.
    void enqueue(PermissionRequest request);
    // Every queued request of the agent (any letter case) gets "{}": no decision, so the
    // agent asks in its own terminal. Requests of other agents stay.
    void cancelRequests(const QString &agentId);

    // Set once by the application state when the broker starts.
    std::function<QString()> currentPermissionMode;
    std::function<void(const QString &agentId, const QString &cwd)> onAgentCwd;
    std::function<void(const QString &agentId)> onAgentToolUse;
    std::function<bool(const QString &agentId)> isPaneVisible;
    std::function<bool(const QString &agentId)> shouldAlert;

Q_SIGNALS:
    void pendingRequestsChanged();

private:
    QList<PermissionRequest> m_queue;
};

} // namespace corvane
