#pragma once

#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>

#include "Services/PermissionHookService.h"

namespace corvane::test {

// A hook's connection: the broker gets one end, the test reads the other.
struct HookSocket
{
    int ours = -1;
    std::shared_ptr<PermissionHookService::Connection> theirs;
    HookSocket()
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            ours = fds[0];
            theirs = std::make_shared<PermissionHookService::Connection>(fds[1]);
        }
    }
    ~HookSocket()
    {
        if (ours >= 0)
            ::close(ours);
    }
    // What the broker answered, once it closed its end; none while it has not answered.
    std::optional<QByteArray> answer() const
    {
        pollfd waiting{ours, POLLIN, 0};
        if (::poll(&waiting, 1, 0) <= 0)
            return std::nullopt;
        QByteArray all;
        char buffer[64];
        ssize_t n;
        while ((n = ::read(ours, buffer, sizeof buffer)) > 0)
            all.append(buffer, n);
        return all;
    }
};

} // namespace corvane::test
