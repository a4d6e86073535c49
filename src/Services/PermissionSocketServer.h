#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <thread>

#include <sys/types.h>

#include <QByteArray>
#include <QString>

namespace corvane {

// The hook's end of one request: a connected socket, answered once and then closed. Answering
// a connection that was answered before writes nothing, so a late decision can never reach a
// descriptor that a newer connection reuses.
class HookConnection
{
public:
    explicit HookConnection(int fd) : m_fd(fd) {}
    ~HookConnection();
    HookConnection(const HookConnection &) = delete;
    HookConnection &operator=(const HookConnection &) = delete;
    // Sends one line and closes; false when the hook has gone or it was answered before.
    bool answer(const QByteArray &line);
    bool isOpen() const { return m_fd >= 0; }
    // The descriptor to watch for the hook hanging up; -1 once answered.
    int descriptor() const { return m_fd; }
    // The hook closed its end (it sends nothing after its line): it waits for no answer.
    bool peerHungUp() const;

private:
    void close();
    int m_fd = -1;
};

// A Unix-domain socket served on a thread of its own: one line in, one line out per connection.
// Every pending connection is accepted at each wake-up and all are read side by side, so a
// silent or slow client holds up no one. Peers of another user are closed unread. A connection
// that sends nothing, stays silent past the read time-out or sends more than the size cap gets
// "{}". A complete line goes to the handler on the server's thread; the handler answers it there
// or keeps the connection to answer later from any thread.
class PermissionSocketServer
{
public:
    struct Limits
    {
        std::chrono::milliseconds readTimeout{10000};
        qsizetype maxRequestBytes = qsizetype(64) * 1024 * 1024;
        // Connections read side by side, and the bytes they hold together: past either, a new
        // connection (or the one that grows past it) gets "{}" at once.
        int maxConnections = 256;
        qsizetype maxTotalBytes = qsizetype(128) * 1024 * 1024;
        // Out of descriptors, the listener rests this long unless a connection closes first.
        std::chrono::milliseconds acceptPause{500};
    };
    using LineHandler = std::function<void(const QByteArray &line, std::shared_ptr<HookConnection> connection)>;

    // The longest path a socket address holds with its terminating zero.
    static constexpr qsizetype kMaxPathBytes = 107;

    // Binds path (replacing a stale socket file), makes it 0600 and listens. The error names
    // the failed call and errno; a path over kMaxPathBytes is refused before anything is made.
    static std::expected<std::unique_ptr<PermissionSocketServer>, QString>
    listen(const QString &path, LineHandler handler, Limits limits);
    // Stops the thread (connections still being read get "{}") and removes the socket file
    // unless another server has bound the path since.
    ~PermissionSocketServer();

private:
    PermissionSocketServer(int listenFd, const QByteArray &path, LineHandler handler, Limits limits);
    void run();

    int m_listenFd = -1;
    QByteArray m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    int m_wakeFd = -1;
    LineHandler m_handler;
    Limits m_limits;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace corvane
