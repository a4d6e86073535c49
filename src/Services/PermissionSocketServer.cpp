/*
 * Serves a Unix stream socket on a thread of its own, reading one line per connection and handing
 * it, with that connection, to the handler. listen removes any old file, binds, restricts and
 * listens; the constructor records the bound file's device and inode and starts run(). run polls
 * an eventfd for wake-ups, the listener and each connection still being read, accepts only peers
 * of the same user, caps connections, per-request bytes, total bytes and read time, and answers
 * "{}" to whatever it will not hand on. The destructor wakes and joins the thread, then removes
 * the socket file only if it is still the one bound. A HookConnection owns one descriptor, and
 * answer sends a whole reply and closes it.
 */
#include "Services/PermissionSocketServer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>

#include <optional>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

#include <QFile>

namespace corvane {

namespace {
// The no-decision reply, line feed included, sent whenever the server answers a connection itself.
const QByteArray kNoDecision = QByteArrayLiteral("{}\n");
using Clock = std::chrono::steady_clock;
} // namespace

HookConnection::~HookConnection()
{
    // A connection dropped without an answer simply closes, which the hook sees as a hang-up.
    close();
}

void HookConnection::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting to -1 makes a later close or answer a no-op.
    m_fd = -1;
}

bool HookConnection::peerHungUp() const
{
    if (m_fd < 0)
        return false;
    char byte;
    // Peeks one byte without consuming or waiting: 0 means the peer closed its end, EAGAIN means
    // it is open and silent, and any other error counts as hung up.
    const ssize_t n = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool HookConnection::answer(const QByteArray &line)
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
        // Send buffer full: waits up to one second for room, then retries; when the wait times out
        // or fails, n is still negative and the answer fails.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{m_fd, POLLOUT, 0};
            if (::poll(&writable, 1, 1000) > 0)
                continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        sent += n;
    }
    // The descriptor closes whether or not the whole reply went out, so each connection is
    // answered once; later calls return false.
    close();
    return ok;
}

std::expected<std::unique_ptr<PermissionSocketServer>, QString>
PermissionSocketServer::listen(const QString &path, LineHandler handler, Limits limits)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.size() > kMaxPathBytes)
        return std::unexpected(QStringLiteral("socket path of %1 bytes is longer than %2, not listening: %3")
                                   .arg(native.size())
                                   .arg(kMaxPathBytes)
                                   .arg(path));
    ::unlink(native.constData());
    // Non-blocking, so the accept loop in run ends on EAGAIN instead of stalling the thread.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::unexpected(QStringLiteral("socket() failed, errno=%1").arg(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed, so the bytes after the copied path stay zero.
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(QStringLiteral("bind(%1) failed, errno=%2").arg(path).arg(error));
    }
    // The folder is private already; the socket itself is too.
    ::chmod(native.constData(), 0600);
    // A failed listen also removes the file just bound.
    if (::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(native.constData());
        return std::unexpected(QStringLiteral("listen() failed, errno=%1").arg(error));
    }
    return std::unique_ptr<PermissionSocketServer>(new PermissionSocketServer(fd, native, std::move(handler), limits));
}

PermissionSocketServer::PermissionSocketServer(int listenFd, const QByteArray &path, LineHandler handler,
                                               Limits limits)
    : m_listenFd(listenFd), m_path(path), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_handler(std::move(handler)),
      m_limits(limits)
{
    // Device and inode identify this very socket file, so the destructor never removes one bound
    // later at the same path; when stat fails they stay zero and the file is left.
    struct stat bound{};
    if (::stat(m_path.constData(), &bound) == 0) {
        m_device = bound.st_dev;
        m_inode = bound.st_ino;
    }
    // Started last, once every member run() reads is set.
    m_thread = std::thread([this] { run(); });
}

PermissionSocketServer::~PermissionSocketServer()
{
    // The flag is set before the wake-up, so run sees it right after its poll returns.
    m_stopping.store(true);
    const quint64 one = 1;
    if (m_wakeFd >= 0)
        (void)!::write(m_wakeFd, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    ::close(m_listenFd);
    struct stat now{};
    if (m_inode != 0 && ::stat(m_path.constData(), &now) == 0 && now.st_dev == m_device && now.st_ino == m_inode)
        ::unlink(m_path.constData());
}

void PermissionSocketServer::run()
{
    struct Reading
    {
        int fd;
        QByteArray data;
        Clock::time_point deadline;
    };
    std::vector<Reading> reading;
    std::vector<pollfd> polled;
    // Compared against each peer's credentials when it connects.
    const uid_t self = ::geteuid();
    qsizetype held = 0; // bytes held by all connections being read
    // Out of descriptors: the listener stays readable, so it is left out of the poll for a while.
    std::optional<Clock::time_point> acceptPausedUntil;

    // Reads what is there; true once the connection is answered or handed on.
    const auto serve = [this, &held](Reading &connection, bool expired) {
        // Takes a connection's bytes out of the shared total before its data is dropped or handed
        // on.
        const auto release = [&] {
            held -= connection.data.size();
            connection.data = QByteArray();
        };
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(connection.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Nothing more for now and time left: keep the connection waiting.
                if (!expired)
                    return false;
                release(); // what it sent counts against the others no longer
                HookConnection(connection.fd).answer(kNoDecision); // silent too long
                return true;
            }
            // End of stream or a read error. Bytes read without a line feed still go to the
            // handler as a line when the stream ended cleanly; an error or an empty request gets
            // "{}".
            if (n <= 0) {
                // The peer ended the request without a line feed, or failed.
                const QByteArray line = connection.data;
                release();
                if (n < 0 || line.isEmpty())
                    HookConnection(connection.fd).answer(kNoDecision);
                else
                    m_handler(line, std::make_shared<HookConnection>(connection.fd));
                return true;
            }
            // The line-feed search starts at the new bytes; earlier ones are known to hold none.
            const qsizetype before = connection.data.size();
            connection.data.append(buffer, n);
            held += n;
            // Exceeding either limit answers "{}" at once, even when a line feed is among the
            // bytes just read.
            if (connection.data.size() > m_limits.maxRequestBytes || held > m_limits.maxTotalBytes) {
                release();
                HookConnection(connection.fd).answer(kNoDecision);
                return true;
            }
            const qsizetype feed = connection.data.indexOf('\n', before);
            if (feed >= 0) {
                // Anything after the first line feed is dropped.
                QByteArray line = connection.data.left(feed);
                release();
                // The handler gets the descriptor through a shared HookConnection and answers it
                // later; nothing here closes it.
                m_handler(line, std::make_shared<HookConnection>(connection.fd));
                return true;
            }
        }
    };

    // Serves the connections that have something to read (or have hung up) right now.
    const auto sweep = [&] {
        std::vector<pollfd> ready;
        ready.reserve(reading.size());
        for (const Reading &connection : reading)
            ready.push_back({connection.fd, POLLIN, 0});
        // A zero timeout: only what is ready now is served.
        if (ready.empty() || ::poll(ready.data(), ready.size(), 0) <= 0)
            return;
        std::vector<Reading> still;
        still.reserve(reading.size());
        for (size_t i = 0; i < reading.size(); ++i) {
            // A peer that hung up polls as ready, reads end of stream and is answered, freeing its
            // place.
            if (ready[i].revents == 0 || !serve(reading[i], false))
                still.push_back(std::move(reading[i]));
        }
        reading = std::move(still);
    };

    while (!m_stopping.load()) {
        polled.clear();
        // Order matters: wake descriptor at 0, listener at 1, connections from 2, as polled[i + 2]
        // below relies on.
        polled.push_back({m_wakeFd, POLLIN, 0});
        const Clock::time_point now = Clock::now();
        if (acceptPausedUntil && now >= *acceptPausedUntil)
            acceptPausedUntil.reset();
        // fd -1: poll skips it.
        polled.push_back({acceptPausedUntil ? -1 : m_listenFd, POLLIN, 0});
        // -1 waits without limit when nothing is being read and accepting is not paused.
        int timeoutMs = -1;
        if (acceptPausedUntil)
            timeoutMs = int(std::max<long long>(
                1, std::chrono::ceil<std::chrono::milliseconds>(*acceptPausedUntil - now).count()));
        for (const Reading &connection : reading) {
            polled.push_back({connection.fd, POLLIN, 0});
            // A passed deadline gives 0, so poll returns at once and the connection is answered.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(connection.deadline - now).count();
            const int wait = int(std::max<long long>(0, left));
            timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
        }
        // A poll failure other than EINTR ends serving; the remaining connections get "{}" after
        // the loop.
        if (::poll(polled.data(), polled.size(), timeoutMs) < 0 && errno != EINTR)
            break;
        if (m_stopping.load())
            break;

        std::vector<Reading> still;
        still.reserve(reading.size());
        const Clock::time_point after = Clock::now();
        for (size_t i = 0; i < reading.size(); ++i) {
            const bool expired = after >= reading[i].deadline;
            // Served when readable or past its deadline; an expired connection with nothing to
            // read gets "{}".
            if ((polled[i + 2].revents == 0 && !expired) || !serve(reading[i], expired))
                still.push_back(std::move(reading[i]));
        }
        // A connection closed: descriptors may be free again.
        if (still.size() < reading.size())
            acceptPausedUntil.reset();
        reading = std::move(still);

        // Drains the eventfd counter so it does not stay readable.
        if (polled[0].revents & POLLIN) {
            quint64 count;
            (void)!::read(m_wakeFd, &count, sizeof count);
        }
        if (polled[1].revents & POLLIN) {
            for (;;) {
                // Accepts until EAGAIN, since the listener is non-blocking.
                const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EINTR || errno == ECONNABORTED)
                        continue;
                    // Out of descriptors or memory: accepting pauses for acceptPause while pending
                    // peers wait in the listen queue.
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                        acceptPausedUntil = Clock::now() + m_limits.acceptPause;
                    break; // EAGAIN: all taken; anything else: the next wake-up tries again
                }
                ucred peer{};
                socklen_t size = sizeof peer;
                // SO_PEERCRED gives the connecting process's user id.
                if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != self) {
                    ::close(fd); // another user's process: not one of our agents
                    continue;
                }
                // Peers that hung up since the last poll hold no place: in a burst of accepts
                // they would otherwise turn live hooks away.
                if (int(reading.size()) >= m_limits.maxConnections)
                    sweep();
                if (int(reading.size()) >= m_limits.maxConnections) {
                    HookConnection(fd).answer(kNoDecision); // too many at once: no decision
                    continue;
                }
                // Most requests are there already: served without another wait.
                Reading connection{fd, {}, Clock::now() + m_limits.readTimeout};
                // Served at once when its whole line has already arrived.
                if (!serve(connection, false))
                    reading.push_back(std::move(connection));
            }
        }
    }
    // On stop or a poll failure, every connection still being read gets "{}".
    for (const Reading &connection : reading)
        HookConnection(connection.fd).answer(kNoDecision);
}

} // namespace corvane
