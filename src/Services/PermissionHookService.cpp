#include "Services/PermissionHookService.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {

PermissionHookService::Connection::~Connection()
{
    close();
}

void PermissionHookService::Connection::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool PermissionHookService::Connection::answer(const QByteArray &line)
{
    if (m_fd < 0)
        return false;
    qsizetype sent = 0;
    bool ok = true;
    while (sent < line.size()) {
        // A hook that hung up must not kill the application with SIGPIPE.
        const ssize_t n = ::send(m_fd, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        sent += n;
    }
    close();
    return ok;
}

PermissionHookService::PermissionHookService(QObject *parent) : QObject(parent) {}

void PermissionHookService::enqueue(PermissionRequest request)
{
    m_queue.append(std::move(request));
    Q_EMIT pendingRequestsChanged();
}

void PermissionHookService::cancelRequests(const QString &agentId)
{
    QList<PermissionRequest> cancelled;
    for (const PermissionRequest &request : std::as_const(m_queue)) {
        if (request.agentId.compare(agentId, Qt::CaseInsensitive) == 0)
            cancelled.append(request);
    }
    if (cancelled.isEmpty())
        return;
    m_queue.removeIf([&agentId](const PermissionRequest &request) {
        return request.agentId.compare(agentId, Qt::CaseInsensitive) == 0;
    });
    for (const PermissionRequest &request : std::as_const(cancelled)) {
        if (request.connection)
            request.connection->answer(QByteArrayLiteral("{}\n"));
    }
    Q_EMIT pendingRequestsChanged();
}

} // namespace corvane
