// A PreToolUse round trip (connect, one line, reply, close) through the broker's socket, one
// at a time and 100 at once, against a bare Unix-socket echo server measured in the same run;
// and the real hook script end to end. Goal: under 2x the echo for both, nothing lost.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "Services/PermissionHookService.h"

using namespace corvane;

namespace {
// The trailing newline matters: the echo server stops reading once it has seen one, so both
// servers get one whole request line.
const QByteArray kLine = R"({"id":"1","agent_id":"A","hook_event_name":"PreToolUse","tool_name":"Bash",)"
                         R"("tool_input":{"command":"ls"},"tool_use_id":"t","permission_mode":"default","cwd":""})"
                         "\n";

// The address is value-initialised, so the bytes after the copied path stay zero and the path
// reads as a NUL-terminated string; connect and bind share it.
sockaddr_un addressOf(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return address;
}

// One client's whole exchange; false when nothing came back.
bool roundTrip(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    // A refused or missing socket counts as a lost exchange, the same as an empty reply.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    (void)!::send(fd, kLine.constData(), size_t(kLine.size()), MSG_NOSIGNAL);
    char buffer[256];
    ssize_t total = 0, n;
    // Reading on until read returns 0 means the timing includes the server closing the connection,
    // not only its first reply bytes.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        total += n;
    ::close(fd);
    return total > 0;
}

// Accept, read a line, write it back, close; one connection after the other.
struct EchoServer
{
    int fd = -1;
    std::thread thread;
    explicit EchoServer(const QString &path)
    {
        ::unlink(QFile::encodeName(path).constData());
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path);
        ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ::listen(fd, SOMAXCONN);
        // A single thread accepts and serves connections one after another, so a burst of 100
        // clients waits in the listen backlog, sized SOMAXCONN.
        thread = std::thread([this] {
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                // accept fails once the destructor shuts the listening socket down, which is the
                // loop's only exit.
                if (client < 0)
                    return;
                QByteArray line;
                char buffer[4096];
                ssize_t n;
                // The loop reads until a newline has arrived or the client closes, and echoes back
                // everything it received, even bytes past the newline.
                while (!line.contains('\n') && (n = ::read(client, buffer, sizeof buffer)) > 0)
                    line.append(buffer, n);
                (void)!::send(client, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    // The order matters: shutting the socket down first wakes the blocked accept, and only then
    // can join return instead of hanging.
    ~EchoServer()
    {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        thread.join();
    }
};

// Gives the median time of `count` exchanges made one after another. `lost` is added to rather
// than reset, so main keeps one total across all phases.
double sequentialMs(const QString &path, int count, int &lost)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        lost += roundTrip(path) ? 0 : 1;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return bench::median(times);
}

// Each of the 5 runs starts `clients` threads at once and times from the first start to the last
// join. The result is the median of those 5 wall times, and failures are counted atomically
// because the threads race.
double burstMs(const QString &path, int clients, int &lost)
{
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        std::atomic<int> failed{0};
        QElapsedTimer timer;
        timer.start();
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&] { failed += roundTrip(path) ? 0 : 1; });
        for (std::thread &t : threads)
            t.join();
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
        lost += failed;
    }
    return bench::median(runs);
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir runtime;
    // The runtime directory points at the temporary one before the application object and the
    // broker exist, for the whole run.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCoreApplication app(argc, argv);
    int lost = 0;

    // The echo server is measured before the broker is created, so the two never compete for the
    // CPU.
    EchoServer echo(runtime.filePath("echo.sock"));
    const double echoOne = sequentialMs(runtime.filePath("echo.sock"), 500, lost);
    const double echoBurst = burstMs(runtime.filePath("echo.sock"), 100, lost);

    PermissionHookService broker;
    // The hook script is installed here because the end-to-end loop below runs it from
    // hookScriptPath.
    PermissionHookService::installHookScript();
    if (!broker.startListening()) {
        std::printf("the broker could not listen\n");
        return 1;
    }
    const double brokerOne = sequentialMs(PermissionHookService::socketPath(), 500, lost);
    const double brokerBurst = burstMs(PermissionHookService::socketPath(), 100, lost);

    std::vector<double> scriptRuns;
    for (int i = 0; i < 10; ++i) {
        QProcess script;
        QElapsedTimer timer;
        timer.start();
        script.start(QStringLiteral("bash"), {PermissionHookService::hookScriptPath(), QStringLiteral("AGENT")});
        script.write(R"({"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"ls"}})");
        script.closeWriteChannel();
        // A run that hits the 30 s cap is still timed, and its output will not be "{}\n", so it
        // counts as lost.
        script.waitForFinished(30000);
        scriptRuns.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (script.readAllStandardOutput() != "{}\n")
            ++lost;
    }

    std::printf("PermissionHookService, PreToolUse round trip (connect, line, reply, close)\n");
    std::printf("  one at a time (median of 500): broker %.3f ms, echo %.3f ms, ratio %.2fx\n", brokerOne, echoOne,
                echoOne > 0 ? brokerOne / echoOne : 0.0);
    std::printf("  100 at once (median of 5):     broker %.2f ms, echo %.2f ms, ratio %.2fx\n", brokerBurst, echoBurst,
                echoBurst > 0 ? brokerBurst / echoBurst : 0.0);
    std::printf("  hook script end to end (median of 10): %.1f ms\n", bench::median(scriptRuns));
    std::printf("  lost: %d\n", lost);
    // The exit status fails if any exchange or script run was lost, including exchanges with the
    // echo server.
    return lost == 0 ? 0 : 1;
}
