/*
 * Forwards Unix signals into the Qt event loop through a self-pipe held in a file-wide pair of
 * descriptors. The handler writes the signal number as one byte. A QSocketNotifier on the read end
 * calls readPipe, which emits received once per byte. The pipe lives only as long as the watcher
 * that created it, so a second watcher finds it open and stays uninstalled.
 */
#include "Platform/UnixSignalWatcher.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace corvane {

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int number)
{
    // errno is restored because the handler can interrupt code that is about to read it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(const QList<int> &signalNumbers, QObject *parent)
    : QObject(parent), m_signals(signalNumbers)
{
    // Non-blocking, so a full pipe makes the handler's write fail instead of hanging it;
    // close-on-exec keeps the descriptors out of child processes.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::readPipe);
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : std::as_const(m_signals))
        ::sigaction(number, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    if (!m_notifier)
        return;
    // Default handlers come back before the pipe closes, so no handler writes to a closed
    // descriptor.
    for (int number : std::as_const(m_signals))
        ::signal(number, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    // Reset so that a later watcher can create the pipe again.
    g_pipe[0] = g_pipe[1] = -1;
}

void UnixSignalWatcher::readPipe()
{
    unsigned char byte = 0;
    // Drains every queued byte in one activation; the non-blocking read fails once the pipe is
    // empty.
    while (::read(g_pipe[0], &byte, 1) == 1)
        Q_EMIT received(byte);
}

} // namespace corvane
