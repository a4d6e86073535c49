/*
 * Tests PermissionHookService, the broker that answers permission hooks. A generated bash script
 * forwards each hook's JSON over a Unix socket; the broker queues permission requests, and each
 * decision writes an allow, deny or empty reply back to that socket. Socket tests run the real
 * script under bash, with a python3 shim on PATH that records each start, or send bytes by hand
 * through RawClient. Decision tests feed requests through receive or enqueue with HookSocket pairs
 * and injected callbacks, and later tests cover always-allow scopes, their labels, matching and
 * persisted rules. initTestCase must run first, since it installs the script and builds the shim.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "Services/PermissionHookService.h"
#include "support/HookSocket.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace std::chrono_literals;
using corvane::test::HookSocket;
using Request = PermissionHookService::PermissionRequest;

namespace {
// Upper bound, in milliseconds, for every wait on a script run or on the queue.
constexpr int kWait = 60000;
// Replies end in a line feed, so each expected output carries one. kNone is the empty object a
// hook gets when nothing was decided.
const QByteArray kAllow = PermissionHookService::allowReply + '\n';
const QByteArray kDeny = PermissionHookService::denyReply + '\n';
const QByteArray kNone = QByteArrayLiteral("{}\n");

// Builds the compact JSON the agent pipes into the hook script. A fixed tool_use_id and permission
// mode fill the fields not under test, and cwd is added only when one is given.
QByteArray hookInput(const QString &event, const QString &tool, const QJsonObject &input,
                     const QString &cwd = QString())
{
    QJsonObject object{{"hook_event_name", event}, {"tool_name", tool}, {"tool_input", input},
                       {"tool_use_id", "toolu_1"}, {"permission_mode", "default"}};
    if (!cwd.isEmpty())
        object.insert("cwd", cwd);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray permission(const QString &command)
{
    return hookInput("PermissionRequest", "Bash", {{"command", command}});
}

// Counts this process's open descriptors through /proc, both to check for leaks and to set a tight
// descriptor limit.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// A client of the socket written by hand, to send requests in pieces or not at all.
struct RawClient
{
    // Stays -1 when connect fails, so tests check it before sending.
    int fd = -1;
    explicit RawClient(const QString &path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool send(const QByteArray &bytes) const
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a send to a peer that has closed into an error return instead of
            // a SIGPIPE that would end the test.
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }
    // Everything until the broker closes.
    QByteArray readAll() const
    {
        QByteArray all;
        char buffer[256];
        ssize_t n;
        // Blocks until end of file or an error, so a call waits for the broker to answer and
        // close.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            all.append(buffer, n);
        return all;
    }
};
} // namespace

// The broker on a real socket with the real hook script run by bash, its rules with injected
// callbacks, and the always-allow scopes.
class PermissionHookServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void scriptAndHookEntries();
    void scriptIsRewrittenOnlyWhenItDiffers();
    void noSocketAnswersAtOnceWithoutPython();
    void socketPathIsQuoted();
    void scriptRoundTrip_data();
    void scriptRoundTrip();
    void requestInPiecesAndSilentClients();
    void connectionLimits();
    void aStalledClientGivesBackItsBytes();
    void longLineParsedAside();
    void anotherUserIsClosedUnread();
    void hundredScriptsAtOnce();
    void deciding_data();
    void deciding();
    void answeredElsewhere_data();
    void answeredElsewhere();
    void cancelTimeoutRestartStop();
    void sameIdTwice();
    void waitingAlert_data();
    void waitingAlert();
    void scopes_data();
    void scopes();
    void scopeMatching_data();
    void scopeMatching();
    void alwaysAllowAnswersTheScope();
    void alwaysAllowPersists();

private:
    // Output and exit code of one finished script run.
    struct Run
    {
        QByteArray output;
        int exitCode = -1;
    };
    // Runs the installed script under bash with the shim folder first on PATH. It writes the input
    // and closes stdin so the script's cat returns; the caller owns the process through parent.
    QProcess *startScript(const QByteArray &input, const QString &agentId, QObject *parent);
    // Runs the script to its end and frees the process. A run that outlasts kWait returns whatever
    // it printed so far.
    Run runScript(const QByteArray &input, const QString &agentId = QStringLiteral("AGENT-1"));

    // Holds the python3 shim. m_pythonMarker is the file the shim appends a line to at each start,
    // so a test can tell whether python3 ran.
    QTemporaryDir m_shims;
    QString m_pythonMarker;
};

void PermissionHookServiceTest::initTestCase()
{
    if (QStandardPaths::findExecutable("nc").isEmpty() || QStandardPaths::findExecutable("python3").isEmpty())
        QSKIP("the hook script needs nc (netcat-openbsd) and python3");
    // The socket must live under XDG_RUNTIME_DIR.
    QVERIFY(PermissionHookService::socketPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    QVERIFY(PermissionHookService::installHookScript());
    // python3 that notes each start, in front of the system's own (a version manager's shim on
    // PATH may take seconds per start).
    QString python = QStandardPaths::findExecutable("python3", {"/usr/bin", "/bin"});
    // Falls back to any python3 on PATH when there is none in /usr/bin or /bin.
    if (python.isEmpty())
        python = QStandardPaths::findExecutable("python3");
    m_pythonMarker = m_shims.filePath("python3-started");
    QFile shim(m_shims.filePath("python3"));
    QVERIFY(shim.open(QIODevice::WriteOnly));
    // The shim appends a line to the marker, then execs the real interpreter with every argument,
    // so the script behaves as it would without it.
    shim.write("#!/bin/bash\necho x >> '" + m_pythonMarker.toUtf8() + "'\nexec '" + python.toUtf8() +
               "' \"$@\"\n");
    shim.close();
    // Owner-only read, write and execute is enough for bash to find and run it through PATH.
    QVERIFY(shim.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

QProcess *PermissionHookServiceTest::startScript(const QByteArray &input, const QString &agentId, QObject *parent)
{
    auto *process = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", m_shims.path() + ":" + env.value("PATH"));
    process->setProcessEnvironment(env);
    process->start("bash", {PermissionHookService::hookScriptPath(), agentId});
    process->write(input);
    process->closeWriteChannel();
    return process;
}

PermissionHookServiceTest::Run PermissionHookServiceTest::runScript(const QByteArray &input, const QString &agentId)
{
    QProcess *process = startScript(input, agentId, nullptr);
    process->waitForFinished(kWait);
    Run run{process->readAllStandardOutput(), process->exitCode()};
    delete process;
    return run;
}

void PermissionHookServiceTest::socketPathIsQuoted()
{
    // The runtime folder's name reaches the script as data, never as shell text.
    QTemporaryDir dir;
    // The folder name holds a double quote, command substitutions, backticks, a single quote and a
    // newline. If any of that ran as shell code, a file named one, two or three would appear in
    // dir.
    const QString hostile = dir.filePath("a\"$(touch one)`touch two`'b\n$(touch three)/perm.sock");
    QFile script(dir.filePath("hook.sh"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script's socket test is replaced by printing $SOCK and exiting, so the run shows the
    // value the script assigned and stops before using any socket.
    script.write(PermissionHookService::hookScriptText(hostile).replace("[ ! -S \"$SOCK\" ]",
                                                                        "printf '%s' \"$SOCK\"; exit 0; ["));
    script.close();
    QProcess bash;
    bash.setWorkingDirectory(dir.path());
    bash.start("bash", {script.fileName(), "A"});
    bash.closeWriteChannel();
    QVERIFY(bash.waitForFinished(kWait));
    // The printed value must match the path byte for byte, and only hook.sh may be in the folder
    // afterwards.
    QCOMPARE(QString::fromUtf8(bash.readAllStandardOutput()), hostile);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"hook.sh"});
}

void PermissionHookServiceTest::scriptIsRewrittenOnlyWhenItDiffers()
{
    const QString path = PermissionHookService::hookScriptPath();
    const QByteArray native = QFile::encodeName(path);
    const QByteArray expected = PermissionHookService::hookScriptText(PermissionHookService::socketPath());
    // Inode of the script, or 0 when it is missing, compared across calls to see whether install
    // replaced the file.
    const auto inode = [&] {
        struct stat st
        {};
        return ::stat(native.constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const auto contents = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QVERIFY(PermissionHookService::installHookScript());
    const ino_t first = inode();
    QVERIFY(first != 0);
    // In place already: left alone.
    QVERIFY(PermissionHookService::installHookScript());
    QCOMPARE(inode(), first);

    // Changed text or a wider mode: written again.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // The appended text makes the contents differ from hookScriptText, which must trigger a
        // rewrite.
        file.write("\necho tampered\n");
    }
    QVERIFY(PermissionHookService::installHookScript());
    QCOMPARE(contents(), expected);
    // The text is right again, but mode 0755 still makes install rewrite the file and restore
    // 0700.
    QCOMPARE(::chmod(native.constData(), 0755), 0);
    QVERIFY(PermissionHookService::installHookScript());
    struct stat st
    {};
    QCOMPARE(::stat(native.constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);
    QCOMPARE(contents(), expected);
}

void PermissionHookServiceTest::scriptAndHookEntries()
{
    const QString path = PermissionHookService::hookScriptPath();
    QVERIFY(PermissionHookService::installHookScript());
    QFile script(path);
    struct stat mode{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &mode), 0);
    // The script is owner-only, and so is the folder that holds it.
    QCOMPARE(mode.st_mode & 0777, 0700u);
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QByteArray text = script.readAll();
    QCOMPARE(text, PermissionHookService::hookScriptText(PermissionHookService::socketPath()));
    // The expected length grows byte for byte with the socket path's UTF-8 size, and the rest of
    // the text has a fixed length.
    QCOMPARE(text.size(), 46 + PermissionHookService::socketPath().toUtf8().size() + 702);
    QVERIFY(text.startsWith("#!/bin/bash\nINPUT=$(cat)\n"));
    QVERIFY(text.endsWith("exit 0"));
    struct stat folder{};
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder), 0);
    QCOMPARE(folder.st_mode & 0777, 0700u);

    // The command: the script path and the agent id, quoted only when they need it.
    const QString agent = QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF");
    // A plain id is used as is. A value with a space, $, backtick, double quote or backslash is
    // wrapped in double quotes, with each of those characters backslash-escaped.
    QCOMPARE(PermissionHookService::hookCommand(agent), path + " " + agent);
    QCOMPARE(PermissionHookService::hookCommand("a b$`\"\\"), path + " \"a b\\$\\`\\\"\\\\\"");
    // One entry per listed tool, duplicates included, each matching on its tool name.
    const auto entries = PermissionHookService::permissionRequestHooks({"Bash", "Write", "Bash"}, agent);
    QVERIFY(entries);
    QCOMPARE(entries->size(), 3);
    const QJsonObject first = entries->first().toObject();
    QCOMPARE(first.value("matcher").toString(), "Bash");
    const QJsonObject hook = first.value("hooks").toArray().first().toObject();
    // The timeout must be a JSON integer, which QJsonValue reports as LongLong, not a double.
    QCOMPARE(hook.value("timeout").toVariant().typeId(), QMetaType::LongLong);
    QCOMPARE(hook.value("timeout").toInt(), 1800);
    QCOMPARE(hook.value("type").toString(), "command");
    // An empty tool list yields no value at all rather than an empty array.
    QVERIFY(!PermissionHookService::permissionRequestHooks({}, agent));
    const QJsonObject observer = PermissionHookService::preToolUseObserverHook(agent);
    // The observer hook has no matcher, only hooks, and its single hook has no timeout.
    QCOMPARE(observer.keys(), QStringList{"hooks"});
    QCOMPARE(observer.value("hooks").toArray().first().toObject().keys(), (QStringList{"command", "type"}));

    // The hooked tools: stored as they stand (an empty list too), defaults otherwise.
    UserDefaults &defaults = UserDefaults::standard();
    // A missing key gives the defaults Bash, Write and Edit, and an empty list is honoured as no
    // tools. A list with a non-string item, or a plain string, gives the defaults instead.
    defaults.remove(PermissionHookService::hookedToolsKey);
    QCOMPARE(PermissionHookService::hookedTools(), (QStringList{"Bash", "Write", "Edit"}));
    defaults.setValue(PermissionHookService::hookedToolsKey, QVariantList{});
    QCOMPARE(PermissionHookService::hookedTools(), QStringList{});
    defaults.setValue(PermissionHookService::hookedToolsKey, QVariantList{"Write", 3});
    QCOMPARE(PermissionHookService::hookedTools(), (QStringList{"Bash", "Write", "Edit"}));
    defaults.setValue(PermissionHookService::hookedToolsKey, QStringLiteral("Bash"));
    QCOMPARE(PermissionHookService::hookedTools(), (QStringList{"Bash", "Write", "Edit"}));
    defaults.setValue(PermissionHookService::hookedToolsKey, QVariantList{"NotebookEdit"});
    QCOMPARE(PermissionHookService::hookedTools(), QStringList{"NotebookEdit"});
    // Removed again so later tests see the defaults.
    defaults.remove(PermissionHookService::hookedToolsKey);
}

void PermissionHookServiceTest::noSocketAnswersAtOnceWithoutPython()
{
    // With no socket file, the script must answer {} right away and never start python3; the
    // missing marker file proves python3 did not run.
    QFile::remove(PermissionHookService::socketPath());
    QFile::remove(m_pythonMarker);
    const Run run = runScript(permission("ls"));
    QCOMPARE(run.output, kNone);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(!QFile::exists(m_pythonMarker));

    // A socket path the address cannot hold is refused, not cut short.
    QTemporaryDir dir;
    // Padding to 120 characters after the slash gives a 121-character path, longer than the
    // 108-byte sun_path on Linux.
    QVERIFY(dir.path().size() < 100);
    const QString longPath = dir.path() + "/" + QString(120 - dir.path().size(), 'x');
    PermissionSocketServer::Limits limits;
    // listen must fail with a message and create nothing in the folder, rather than bind a
    // shortened path.
    const auto refused = PermissionSocketServer::listen(longPath, {}, limits);
    QVERIFY(!refused);
    QVERIFY(refused.error().startsWith("socket path of"));
    QVERIFY(QDir(dir.path()).isEmpty());
}

// decision is what the test does to the single queued request; empty means the script must answer
// without queueing. queuedTool is the tool the request carries, "unknown" when the input names
// none.
void PermissionHookServiceTest::scriptRoundTrip_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("decision"); // done on the queued request; empty: nothing queued
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("queuedTool");
    QTest::newRow("allow") << permission("ls -la") << "approve" << kAllow << "Bash";
    QTest::newRow("deny") << permission("rm -rf build") << "deny" << kDeny << "Bash";
    QTest::newRow("cancel") << permission("make") << "cancel" << kNone << "Bash";
    QTest::newRow("no tool name") << QByteArray(R"({"hook_event_name":"PermissionRequest"})") << "approve" << kAllow
                                  << "unknown";
    QTest::newRow("pre tool use") << hookInput("PreToolUse", "Read", {{"file_path", "/x"}}) << "" << kNone << "";
    QTest::newRow("not json") << QByteArray("this is not json") << "" << kNone << "";
    QTest::newRow("other event") << hookInput("PostToolUse", "Bash", {}) << "" << kNone << "";
}

void PermissionHookServiceTest::scriptRoundTrip()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, decision);
    QFETCH(QByteArray, expected);
    QFETCH(QString, queuedTool);
    PermissionHookService broker;
    QStringList cwds;
    // Records every agent|cwd pair reported, to check the folder a PreToolUse input carries.
    broker.onAgentCwd = [&cwds](const QString &agent, const QString &cwd) { cwds << agent + "|" + cwd; };
    QVERIFY(broker.startListening());
    QProcess *process = startScript(input, "AGENT-1", this);
    if (!decision.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(broker.pendingRequests().size(), 1, kWait);
        const Request request = broker.pendingRequests().first();
        QCOMPARE(request.toolName, queuedTool);
        QCOMPARE(request.agentId, "AGENT-1");
        // Requests arriving through the script get decimal ids.
        QVERIFY(QRegularExpression("^\\d+$").match(request.id).hasMatch());
        // Cancelling goes by agent id without regard to letter case, so "agent-1" reaches AGENT-1.
        // Its hook then gets {} rather than a deny.
        if (decision == "approve")
            broker.approve(request);
        else if (decision == "deny")
            broker.deny(request);
        else
            broker.cancelRequests("agent-1");
    }
    QVERIFY(process->waitForFinished(kWait));
    QCOMPARE(process->readAllStandardOutput(), expected);
    QCOMPARE(process->exitCode(), 0);
    // An answered request leaves the queue, whichever way it was decided.
    QVERIFY(broker.pendingRequests().isEmpty());
    delete process;

    // The folder every request carries reaches the application.
    const Run withFolder = runScript(hookInput("PreToolUse", "Read", {}, "/work/here"));
    QCOMPARE(withFolder.output, kNone);
    // QTRY polls, as the report may land after the script has finished.
    QTRY_COMPARE(cwds, QStringList{"AGENT-1|/work/here"});
}

void PermissionHookServiceTest::requestInPiecesAndSilentClients()
{
    PermissionHookService::Options options;
    // A 3-second read timeout lets the silent client be answered within the test. An 8 MiB cap
    // lets the 4 MiB Write through but refuses the 9 MiB send below.
    options.limits.readTimeout = 3s;
    options.limits.maxRequestBytes = 8 * 1024 * 1024;
    PermissionHookService broker(options);
    QVERIFY(broker.startListening());

    // Nobody blocks the others: a silent client, then a Write of several MB through the script.
    RawClient silent(PermissionHookService::socketPath());
    QVERIFY(silent.fd >= 0);
    // 4 Mi characters of content, so the request reaches the broker over many reads while the
    // silent client stays connected.
    const QString content(4 * 1024 * 1024, 'w');
    QProcess *write = startScript(
        hookInput("PermissionRequest", "Write", {{"file_path", "/repo/big.txt"}, {"content", content}}), "A", this);
    QTRY_COMPARE_WITH_TIMEOUT(broker.pendingRequests().size(), 1, kWait);
    // The whole content arrived, not a cut-off prefix.
    QCOMPARE(broker.pendingRequests().first().toolInput.value("content").toString().size(), content.size());
    broker.approve(broker.pendingRequests().first());
    QVERIFY(write->waitForFinished(kWait));
    QCOMPARE(write->readAllStandardOutput(), kAllow);
    delete write;

    // A request arriving in pieces is read to its line feed.
    RawClient pieces(PermissionHookService::socketPath());
    // The request carries its own id and agent_id, which the broker keeps, so "77" can be checked
    // below.
    const QByteArray request =
        R"({"id":"77","agent_id":"B","hook_event_name":"PermissionRequest","tool_name":"Bash","tool_input":{"command":"make"}})"
        "\n";
    // Seven-byte pieces with event processing between them, so the broker sees partial lines and
    // must buffer until the line feed.
    for (qsizetype at = 0; at < request.size(); at += 7) {
        QVERIFY(pieces.send(request.mid(at, 7)));
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(broker.pendingRequests().size(), 1, kWait);
    QCOMPARE(broker.pendingRequests().first().id, "77");
    broker.deny(broker.pendingRequests().first());
    QCOMPARE(pieces.readAll(), kDeny);

    // The silent one gets "{}" at its time-out; one over the size cap at once.
    QCOMPARE(silent.readAll(), kNone);
    // 9 MiB is past the 8 MiB cap. The send's result is not checked, because only the reply
    // matters.
    RawClient huge(PermissionHookService::socketPath());
    huge.send(QByteArray(9 * 1024 * 1024, 'x'));
    QCOMPARE(huge.readAll(), kNone);
    QVERIFY(broker.pendingRequests().isEmpty());
}

void PermissionHookServiceTest::connectionLimits()
{
    PermissionHookService::Options options;
    // A 600-second read timeout means no answer below comes from a time-out. Two connections and 1
    // MiB in total are the caps under test.
    options.limits.readTimeout = 600s;
    options.limits.maxConnections = 2;
    options.limits.maxTotalBytes = 1024 * 1024;
    options.limits.acceptPause = 50ms;
    PermissionHookService broker(options);
    QVERIFY(broker.startListening());
    const QByteArray request =
        R"({"id":"9","agent_id":"B","hook_event_name":"PermissionRequest","tool_name":"Bash","tool_input":{"command":"make"}})"
        "\n";
    {
        // Past the connection cap: "{}" at once, while the others still wait.
        RawClient first(PermissionHookService::socketPath()), second(PermissionHookService::socketPath());
        // Each sends an unfinished line, so both connections stay open and count against the cap
        // of two.
        QVERIFY(first.send("{"));
        QVERIFY(second.send("{"));
        RawClient third(PermissionHookService::socketPath());
        // The third connection is past the cap and gets {} at once. Leaving the block closes all
        // three.
        QCOMPARE(third.readAll(), kNone);
    }
    {
        // Past the bytes all connections hold together.
        RawClient big(PermissionHookService::socketPath());
        // 2 MiB is more than the 1 MiB that all connections may buffer together, so this client
        // gets {} at once.
        big.send(QByteArray(2 * 1024 * 1024, 'x'));
        QCOMPARE(big.readAll(), kNone);
    }
    // Out of descriptors: the listener rests instead of spinning, and serves once there are some.
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    // The limit is set 16 above the descriptors already open, then /dev/null is opened until open
    // fails, so no descriptors are left.
    limit.rlim_cur = rlim_t(openDescriptors() + 16);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    ::close(fillers.back());
    // Giving one back leaves a single free descriptor, which the client's socket takes, so the
    // broker's accept finds none.
    fillers.pop_back();
    auto client = std::make_unique<RawClient>(PermissionHookService::socketPath());
    const bool connected = client->fd >= 0 && client->send(request);
    // Closing the fillers and restoring the limit frees descriptors, after which the waiting
    // connection must be accepted and its request queued.
    for (const int fd : fillers)
        ::close(fd);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    QVERIFY(connected);
    QTRY_COMPARE_WITH_TIMEOUT(broker.pendingRequests().size(), 1, kWait);
    broker.deny(broker.pendingRequests().first());
    QCOMPARE(client->readAll(), kDeny);

    // A queued request whose hook hung up leaves the queue.
    client = std::make_unique<RawClient>(PermissionHookService::socketPath());
    QVERIFY(client->send(request));
    QTRY_COMPARE_WITH_TIMEOUT(broker.pendingRequests().size(), 1, kWait);
    // Closing the client makes the broker drop the queued request.
    client.reset();
    QTRY_VERIFY_WITH_TIMEOUT(broker.pendingRequests().isEmpty(), kWait);
}

// The bytes a client sent before it went silent count against the others only until its
// time-out.
void PermissionHookServiceTest::aStalledClientGivesBackItsBytes()
{
    PermissionHookService::Options options;
    options.limits.readTimeout = 300ms;
    // The 150 stalled bytes plus the request below exceed 200, as the check there asserts. The
    // request can only get through if the stalled bytes were given back at the time-out.
    options.limits.maxTotalBytes = 200;
    PermissionHookService broker(options);
    QVERIFY(broker.startListening());
    {
        // readAll blocks until the 300 ms timeout answers {}, and leaving the scope closes the
        // client.
        RawClient stalled(PermissionHookService::socketPath());
        QVERIFY(stalled.send(QByteArray(150, ' ')));
        QCOMPARE(stalled.readAll(), kNone);
    }
    const QByteArray request =
        R"({"id":"5","agent_id":"C","hook_event_name":"PermissionRequest","tool_name":"Bash","tool_input":{"command":"ls"}})"
        "\n";
    QVERIFY(request.size() + 150 > options.limits.maxTotalBytes);
    RawClient client(PermissionHookService::socketPath());
    QVERIFY(client.send(request));
    QTRY_COMPARE_WITH_TIMEOUT(broker.pendingRequests().size(), 1, kWait);
    broker.deny(broker.pendingRequests().first());
    QCOMPARE(client.readAll(), kDeny);
}

// A long request is parsed away from the socket's thread: while its parse waits, a short one
// behind it is served; and the long one still arrives.
void PermissionHookServiceTest::longLineParsedAside()
{
    // A one-thread pool whose only thread blocks on the semaphore, so any parse sent there waits
    // until release.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore release;
    pool.start([&release] { release.acquire(); });
    PermissionHookService::Options options;
    // Lines over 1024 bytes are parsed in the pool. The 64 Ki-character request goes there, while
    // the short one is parsed inline.
    options.inlineParseBytes = 1024;
    options.parsePool = &pool;
    PermissionHookService broker(options);
    QVERIFY(broker.startListening());
    const auto request = [](const QString &id, const QString &command) {
        return QJsonDocument(QJsonObject{{"id", id},
                                         {"agent_id", "A"},
                                         {"hook_event_name", "PermissionRequest"},
                                         {"tool_name", "Bash"},
                                         {"tool_input", QJsonObject{{"command", command}}}})
                   .toJson(QJsonDocument::Compact) +
               "\n";
    };
    RawClient longClient(PermissionHookService::socketPath());
    QVERIFY(longClient.send(request("long", QString(64 * 1024, 'x'))));
    RawClient shortClient(PermissionHookService::socketPath());
    QVERIFY(shortClient.send(request("short", "make")));
    QTRY_COMPARE_WITH_TIMEOUT(broker.pendingRequests().size(), 1, kWait);
    // Only the short request is queued while the long one's parse is held up.
    QCOMPARE(broker.pendingRequests().first().id, "short");
    broker.deny(broker.pendingRequests().first());
    QCOMPARE(shortClient.readAll(), kDeny);

    // Freeing the pool thread lets the long parse finish and queue its request.
    release.release();
    QTRY_COMPARE_WITH_TIMEOUT(broker.pendingRequests().size(), 1, kWait);
    QCOMPARE(broker.pendingRequests().first().id, "long");
    broker.approve(broker.pendingRequests().first());
    QCOMPARE(longClient.readAll(), kAllow);
    // Waits for the pool's tasks before the pool and semaphore go out of scope.
    pool.waitForDone();
}

void PermissionHookServiceTest::anotherUserIsClosedUnread()
{
    // Switching uid needs root. setpriv runs the client as uid and gid 65534 with no groups.
    if (::getuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("needs root and setpriv to run a client under another uid");
    PermissionHookService broker;
    QVERIFY(broker.startListening());
    const QByteArray socket = QFile::encodeName(PermissionHookService::socketPath());
    const QByteArray hub = QFile::encodeName(QFileInfo(PermissionHookService::socketPath()).path());
    const QByteArray runtime = QFile::encodeName(QFileInfo(QString::fromUtf8(hub)).path());
    // Opened up for the stranger, so only the peer check stands in its way.
    ::chmod(runtime.constData(), 0711);
    ::chmod(hub.constData(), 0711);
    ::chmod(socket.constData(), 0666);
    QProcess stranger;
    // The shell prints nc's exit code after it, so output that starts with "rc=" means nothing
    // came back before the broker closed.
    stranger.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "bash", "-c",
                               "printf '%s\\n' \"$1\" | nc -U \"$2\"; echo \"rc=$?\"", "stranger",
                               QString::fromUtf8(
                                   R"({"id":"1","agent_id":"X","hook_event_name":"PermissionRequest","tool_name":"Bash","tool_input":{}})"),
                               QString::fromUtf8(socket)});
    QVERIFY(stranger.waitForFinished(kWait));
    // The output is taken, then the modes go back to owner-only before any check can end the test.
    const QByteArray output = stranger.readAllStandardOutput();
    ::chmod(runtime.constData(), 0700);
    ::chmod(hub.constData(), 0700);
    ::chmod(socket.constData(), 0600);
    QVERIFY2(output.startsWith("rc="), output.constData()); // connected, nothing came back
    // The stranger's line never became a request; an own client's does.
    QProcess *own = startScript(permission("ls"), "AGENT-1", this);
    QTRY_COMPARE_WITH_TIMEOUT(broker.pendingRequests().size(), 1, kWait);
    QCOMPARE(broker.pendingRequests().first().agentId, "AGENT-1");
    // Cancelling that agent answers {} and lets the script finish.
    broker.cancelRequests("AGENT-1");
    QVERIFY(own->waitForFinished(kWait));
    QCOMPARE(own->readAllStandardOutput(), kNone);
    delete own;
}

void PermissionHookServiceTest::hundredScriptsAtOnce()
{
    PermissionHookService::Options options;
    // Undecided requests time out after 1.5 s, so the "wait" rows finish quickly.
    options.queuedRequestTimeout = 1500ms;
    PermissionHookService broker(options);
    // An empty fireAlert is set so that no alert is fired.
    broker.fireAlert = {}; // no chimes from a hundred waiting requests
    QVERIFY(broker.startListening());
    QVERIFY(broker.pendingRequests().isEmpty());
    const int descriptorsBefore = openDescriptors();

    // Decided as each arrives; "wait" requests are left to time out.
    QObject::connect(&broker, &PermissionHookService::pendingRequestsChanged, &broker, [&broker] {
        for (const Request &request : broker.pendingRequests()) {
            const QString command = request.toolInput.value("command").toString();
            // Decided by the command's first word. The lower-case "cancel" still reaches the
            // CANCEL agent, because agent ids compare without letter case.
            if (command.startsWith("approve"))
                broker.approve(request);
            else if (command.startsWith("deny"))
                broker.deny(request);
            else if (command.startsWith("git"))
                broker.alwaysAllow(request);
            else if (request.agentId == "CANCEL")
                broker.cancelRequests("cancel");
            else
                continue;
            return; // the queue changed: called again
        }
    });

    struct Expected
    {
        QProcess *process;
        QByteArray reply;
    };
    std::vector<Expected> runs;
    QObject owner;
    for (int i = 0; i < 100; ++i) {
        QByteArray input;
        QByteArray reply;
        // Seven agent names spread over the six input kinds, so several agents have requests
        // queued at once.
        QString agent = QStringLiteral("AGENT-%1").arg(i % 7);
        // i % 6 picks the input: 0 is a PreToolUse answered without queueing, 1 approve, 2 deny, 3
        // git for always-allow, 4 cancelled, 5 left to time out. For example, i = 9 gives a git
        // command from AGENT-2.
        switch (i % 6) {
        case 0:
            input = hookInput("PreToolUse", "Bash", {{"command", QStringLiteral("echo %1").arg(i)}});
            reply = kNone;
            break;
        case 1:
            input = permission(QStringLiteral("approve %1").arg(i));
            reply = kAllow;
            break;
        case 2:
            input = permission(QStringLiteral("deny %1").arg(i));
            reply = kDeny;
            break;
        case 3:
            input = permission(QStringLiteral("git status %1").arg(i));
            reply = kAllow;
            break;
        case 4:
            input = permission(QStringLiteral("cancelled %1").arg(i));
            agent = "CANCEL";
            reply = kNone;
            break;
        default:
            input = permission(QStringLiteral("wait %1").arg(i));
            reply = kNone;
        }
        runs.push_back({startScript(input, agent, &owner), reply});
    }
    for (const Expected &run : runs) {
        // Up to two minutes per script. The failure message shows how many requests are still
        // queued.
        QVERIFY2(QTest::qWaitFor([&run] { return run.process->state() == QProcess::NotRunning; }, 120000),
                 qPrintable(QString::number(broker.pendingRequests().size()) + " queued; expected " +
                            QString::fromUtf8(run.reply)));
        QCOMPARE(run.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process->readAllStandardOutput(), run.reply);
    }
    // Every request was answered, either by a decision or by the 1.5 s time-out.
    QVERIFY(broker.pendingRequests().isEmpty());
    for (const Expected &run : runs)
        delete run.process;
    // None left open (a process helper of Qt's may close one of its own meanwhile).
    QTRY_VERIFY_WITH_TIMEOUT(openDescriptors() <= descriptorsBefore, kWait);
}

// Bypass mode answers allow at once and records an auto-resolve without asking about the pane;
// plan mode does not count as bypass. In any other mode, a visible pane for the agent gets {} at
// once. A hidden pane queues the request and reports it through onRequest.
void PermissionHookServiceTest::deciding_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QByteArray>("answer"); // empty: queued
    QTest::addColumn<bool>("autoResolved");
    QTest::newRow("bypass") << "bypassPermissions" << true << kAllow << true;
    QTest::newRow("pane in view") << "default" << true << kNone << false;
    QTest::newRow("queued") << "acceptEdits" << false << QByteArray() << false;
    QTest::newRow("plan is not bypass") << "plan" << false << QByteArray() << false;
}

void PermissionHookServiceTest::deciding()
{
    QFETCH(QString, mode);
    QFETCH(bool, visible);
    QFETCH(QByteArray, answer);
    QFETCH(bool, autoResolved);
    PermissionHookService broker;
    broker.currentPermissionMode = [mode] { return mode; };
    QStringList asked;
    broker.isPaneVisible = [&asked, visible](const QString &agent) {
        asked << agent;
        return visible;
    };
    QList<QString> heads;
    broker.onRequest = [&heads](const Request &request) { heads << request.id; };
    HookSocket socket;
    // receive applies the mode, pane and scope rules before queueing, while enqueue in the later
    // tests puts requests straight into the queue.
    broker.receive({"12", "Agent-A", "Bash", {{"command", "ls"}}, "t", socket.theirs});
    QCOMPARE(socket.answer().value_or(QByteArray()), answer);
    QCOMPARE(broker.pendingRequests().size(), answer.isEmpty() ? 1 : 0);
    QCOMPARE(heads, answer.isEmpty() ? QList<QString>{"12"} : QList<QString>{});
    // Looked up with a lower-case id, so it matches Agent-A regardless of case.
    QCOMPARE(broker.autoResolvedDate("agent-a").has_value(), autoResolved);
    // In bypass mode the pane is never asked about.
    if (mode != "bypassPermissions")
        QCOMPARE(asked, QStringList{"Agent-A"});
}

// A tool use the agent reports settles the one queued request it matches. This happens only when
// exactly one request of that tool and agent has the reported command or file path. Two alike, no
// command or path, or another tool leave all four queued. Questions and plan exits are not counted
// as tool uses.
void PermissionHookServiceTest::answeredElsewhere_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QJsonObject>("reported");
    QTest::addColumn<int>("left"); // of four queued: two Bash "make", a Write of /a, a question
    QTest::addColumn<bool>("toolUse");
    QTest::newRow("the one write") << "Write" << QJsonObject{{"file_path", "/a"}} << 3 << true;
    QTest::newRow("two alike: neither") << "Bash" << QJsonObject{{"command", "make"}} << 4 << true;
    QTest::newRow("no command nor path") << "Write" << QJsonObject{{"content", "x"}} << 4 << true;
    QTest::newRow("other tool") << "Edit" << QJsonObject{{"file_path", "/a"}} << 4 << true;
    QTest::newRow("question settles, no use") << "AskUserQuestion" << QJsonObject{{"command", "q"}} << 3 << false;
    QTest::newRow("plan exit, no use") << "ExitPlanMode" << QJsonObject{} << 4 << false;
}

void PermissionHookServiceTest::answeredElsewhere()
{
    QFETCH(QString, tool);
    QFETCH(QJsonObject, reported);
    QFETCH(int, left);
    QFETCH(bool, toolUse);
    PermissionHookService broker;
    QStringList uses;
    broker.onAgentToolUse = [&uses](const QString &agent) { uses << agent; };
    HookSocket a, b, c, d;
    // The agent ids differ only in letter case and count as one agent.
    broker.enqueue({"1", "AGENT", "Bash", {{"command", "make"}}, "", a.theirs});
    broker.enqueue({"2", "agent", "Bash", {{"command", "make"}}, "", b.theirs});
    broker.enqueue({"3", "Agent", "Write", {{"file_path", "/a"}}, "", c.theirs});
    broker.enqueue({"4", "agent", "AskUserQuestion", {{"command", "q"}}, "", d.theirs});
    broker.toolUseReported("agent", tool, reported);
    QCOMPARE(broker.pendingRequests().size(), left);
    QCOMPARE(uses, toolUse ? QStringList{"agent"} : QStringList{});
    // Only the single matching Write is answered, and the Bash requests never are.
    QCOMPARE(c.answer().has_value(), tool == "Write" && left == 3);
    QCOMPARE(a.answer(), std::nullopt);
}

void PermissionHookServiceTest::cancelTimeoutRestartStop()
{
    PermissionHookService::Options options;
    // 200 ms, so the time-out below comes quickly.
    options.queuedRequestTimeout = 200ms;
    PermissionHookService broker(options);
    int heads = 0;
    // onRequest fires when a request becomes the head of the queue, not on each enqueue: three
    // enqueues give one call.
    broker.onRequest = [&heads](const Request &) { ++heads; };
    QSignalSpy changed(&broker, &PermissionHookService::pendingRequestsChanged);

    // Cancel: only that agent, any letter case; nobody's requests: nothing happens.
    HookSocket a1, b1, a2;
    broker.enqueue({"1", "AGENT-A", "Bash", {}, "", a1.theirs});
    broker.enqueue({"2", "agent-b", "Bash", {}, "", b1.theirs});
    broker.enqueue({"3", "Agent-A", "Bash", {}, "", a2.theirs});
    QCOMPARE(heads, 1);
    changed.clear();
    broker.cancelRequests("nobody");
    // Cancelling an agent with no requests emits no change and moves no head.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(heads, 1);
    broker.cancelRequests("agent-a");
    QCOMPARE(a1.answer(), kNone);
    QCOMPARE(a2.answer(), kNone);
    QCOMPARE(b1.answer(), std::nullopt);
    QCOMPARE(heads, 2); // advanced to the one left

    // The time-out answers "{}"; a decision afterwards writes nothing.
    const Request left = broker.pendingRequests().first();
    QTRY_VERIFY_WITH_TIMEOUT(broker.pendingRequests().isEmpty(), kWait);
    QCOMPARE(b1.answer(), kNone);
    broker.approve(left);
    broker.alwaysAllow(left);
    // A late always-allow adds no scope either.
    QVERIFY(broker.alwaysAllowed().isEmpty());

    // One approved before its time-out is answered once.
    HookSocket early;
    broker.enqueue({"4", "A", "Bash", {}, "", early.theirs});
    broker.approve(broker.pendingRequests().first());
    QCOMPARE(early.answer(), kAllow);
    // The broker closes the hook's socket once it has answered.
    QVERIFY(!early.theirs->isOpen());

    // A restart and a stop answer every queued request first.
    QVERIFY(broker.startListening());
    HookSocket r1, r2;
    broker.enqueue({"5", "A", "Bash", {}, "", r1.theirs});
    broker.enqueue({"6", "B", "Bash", {}, "", r2.theirs});
    // A second startListening while already listening answers the queued requests with {} and
    // keeps the socket.
    QVERIFY(broker.startListening());
    QVERIFY(broker.isListening());
    QCOMPARE(r1.answer(), kNone);
    QCOMPARE(r2.answer(), kNone);
    QVERIFY(QFileInfo(PermissionHookService::socketPath()).exists());
    HookSocket s1;
    broker.enqueue({"7", "A", "Bash", {}, "", s1.theirs});
    broker.stopListening();
    QCOMPARE(s1.answer(), kNone);
    QVERIFY(!broker.isListening());
    QVERIFY(!QFileInfo::exists(PermissionHookService::socketPath()));
    broker.stopListening(); // not listening: still fine
    QVERIFY(broker.pendingRequests().isEmpty());
}

void PermissionHookServiceTest::sameIdTwice()
{
    // Two hooks that send one "id" stay two requests.
    PermissionHookService broker;
    // Both requests carry id 42, and deny answers only the first one.
    HookSocket first, second;
    broker.enqueue({"42", "A", "Bash", {{"command", "ls"}}, "", first.theirs});
    broker.enqueue({"42", "A", "Bash", {{"command", "pwd"}}, "", second.theirs});
    QCOMPARE(broker.pendingRequests().size(), 2);
    broker.deny(broker.pendingRequests().first());
    QCOMPARE(first.answer(), kDeny);
    QCOMPARE(second.answer(), std::nullopt);
    QCOMPARE(broker.pendingRequests().size(), 1);
    broker.approve(broker.pendingRequests().first());
    QCOMPARE(second.answer(), kAllow);
}

// shouldAlert -1 leaves the callback unset, and the alert still fires. 0 means no live pane, and a
// request approved before the delay never alerts.
void PermissionHookServiceTest::waitingAlert_data()
{
    QTest::addColumn<bool>("decidedFirst");
    QTest::addColumn<int>("shouldAlert"); // -1: no callback
    QTest::addColumn<bool>("fired");
    QTest::newRow("waiting, live pane") << false << 1 << true;
    QTest::newRow("waiting, no callback") << false << -1 << true;
    QTest::newRow("no live pane") << false << 0 << false;
    QTest::newRow("approved in time") << true << 1 << false;
}

void PermissionHookServiceTest::waitingAlert()
{
    QFETCH(bool, decidedFirst);
    QFETCH(int, shouldAlert);
    QFETCH(bool, fired);
    PermissionHookService broker;
    std::vector<std::pair<double, std::function<void()>>> scheduled;
    // Captures the delayed action instead of starting a timer, so the test runs it by hand.
    broker.scheduleAlert = [&scheduled](double delay, std::function<void()> action) {
        scheduled.emplace_back(delay, std::move(action));
    };
    if (shouldAlert >= 0)
        broker.shouldAlert = [shouldAlert](const QString &) { return shouldAlert == 1; };
    QStringList alerts;
    broker.fireAlert = [&alerts](const QString &id, const QString &title, const QString &body) {
        alerts << id + "|" + title + "|" + body;
    };
    HookSocket socket;
    broker.enqueue({"314", "A", "Write", {}, "", socket.theirs});
    QCOMPARE(scheduled.size(), size_t(1));
    // Each queued request schedules one alert 1.2 seconds later.
    QCOMPARE(scheduled.front().first, 1.2);
    if (decidedFirst)
        broker.approve(broker.pendingRequests().first());
    // Runs the delayed action as a timer would. It alerts only when the request is still waiting.
    scheduled.front().second();
    // The alert id is "perm-" plus the request id, and the body names the tool.
    QCOMPARE(alerts, fired ? QStringList{"perm-314|Agent needs permission|Write is waiting for your approval."}
                           : QStringList{});
}

// label and link are the texts for the always-allow choice. rule is the settings entry persisted,
// empty when the scope lasts for this run only or is never stored. A Bash scope is the first word
// after leading assignments and after timeout, nice or nohup with their options. A file tool's
// scope is the folder of the cleaned path.
void PermissionHookServiceTest::scopes_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QJsonObject>("input");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("rule"); // empty: kept for the run only (or not at all)
    // git gives the persisted rule Bash(git:*).
    QTest::newRow("git") << "Bash" << QJsonObject{{"command", "git status"}} << "Always: git \u2026"
                         << "Always allow: git" << "Bash(git:*)";
    // The leading assignment is skipped to find npm, but such a scope is not persisted.
    QTest::newRow("assignment") << "Bash" << QJsonObject{{"command", "FOO=1 npm test"}} << "Always: npm \u2026"
                                << "Always allow: npm" << "";
    QTest::newRow("sudo option") << "Bash" << QJsonObject{{"command", "sudo -u root ls"}} << "Always: sudo \u2026"
                                 << "Allows this request only: sudo can run any command, so it is never always allowed"
                                 << "";
    // A full path is a scope of its own and is persisted with that path.
    QTest::newRow("path") << "Bash" << QJsonObject{{"command", "/usr/bin/git log"}} << "Always: /usr/bin/git \u2026"
                          << "Always allow: /usr/bin/git" << "Bash(/usr/bin/git:*)";
    // A tab separator still gives the git scope but no rule.
    QTest::newRow("tab") << "Bash" << QJsonObject{{"command", "git\tstatus"}} << "Always: git \u2026"
                         << "Always allow: git" << "";
    QTest::newRow("sudo alone") << "Bash" << QJsonObject{{"command", "sudo"}} << "Always: sudo \u2026"
                                << "Allows this request only: sudo runs any command, so it is never always allowed"
                                << "";
    QTest::newRow("env alone") << "Bash" << QJsonObject{{"command", "env"}} << "Always: env \u2026"
                               << "Allows this request only: env runs any command, so it is never always allowed"
                               << "";
    QTest::newRow("blank command") << "Bash" << QJsonObject{{"command", "  "}} << "Always:  \u2026"
                                   << "Allows this request only: the command is blank, so it is never always allowed"
                                   << "";
    QTest::newRow("no command") << "Bash" << QJsonObject{{"file_path", "/a/b"}} << "Always:  \u2026"
                                << "Allows this request only: the command is blank, so it is never always allowed"
                                << "";
    // Programs that run other programs: a rule on them would allow anything.
    const QList<std::pair<const char *, const char *>> runners{
        {"bash build.sh", "bash"}, {"sh -c ls", "sh"},        {"/bin/zsh x", "/bin/zsh"},
        {"xargs rm", "xargs"},      {"find . -delete", "find"}, {"npx x", "npx"},
        {"eval ls", "eval"},        {"python3 -c 1", "python3"}, {"node -e 1", "node"},
        {"command -p rm", "command"}, {"exec -a x rm", "exec"}, {"sudo bash", "bash"},
        {"timeout 5 sh x", "sh"},   {"nice -n 5 env sh", "sh"}};
    // Each runner row expects the same refusal text with the runner's name. "sudo bash" names
    // bash, while "sudo -u root ls" stops at sudo, and "nice -n 5 env sh" reads past both nice and
    // env.
    for (const auto &[command, runner] : runners) {
        QTest::newRow(command) << "Bash" << QJsonObject{{"command", command}}
                               << QStringLiteral("Always: %1 \u2026").arg(runner)
                               << QStringLiteral("Allows this request only: %1 can run any command, so it is never "
                                                 "always allowed")
                                      .arg(runner)
                               << "";
    }
    QTest::newRow("git option first") << "Bash" << QJsonObject{{"command", "git -c core.pager=x log"}}
                                      << "Always: git \u2026"
                                      << "Allows this request only: git with options before its command can run any "
                                         "command, so it is never always allowed"
                                      << "";
    QTest::newRow("read past timeout") << "Bash" << QJsonObject{{"command", "timeout 5 make"}}
                                       << "Always: make \u2026" << "Always allow: make" << "";
    QTest::newRow("read past nice") << "Bash" << QJsonObject{{"command", "nice -n 5 nohup make"}}
                                    << "Always: make \u2026" << "Always allow: make" << "";
    // Glob and rule characters stay out of the agent's settings.
    QTest::newRow("glob executable") << "Bash" << QJsonObject{{"command", "*x y"}} << "Always: *x \u2026"
                                     << "Always allow: *x" << "";
    QTest::newRow("rule executable") << "Bash" << QJsonObject{{"command", "git) y"}} << "Always: git) \u2026"
                                     << "Always allow: git)" << "";
    QTest::newRow("glob folder") << "Write" << QJsonObject{{"file_path", "/*/x.txt"}} << "Always: \u2026 in */"
                                 << "Always allow: Write in */" << "";
    QTest::newRow("colon folder") << "Write" << QJsonObject{{"file_path", "/a:b/{c}/x"}}
                                  << "Always: \u2026 in {c}/" << "Always allow: Write in {c}/" << "";
    QTest::newRow("write") << "Write" << QJsonObject{{"file_path", "/a/b/c.txt"}} << "Always: \u2026 in b/"
                           << "Always allow: Write in b/" << "Write(//a/b/**)";
    // A relative path has no folder, so the scope is the whole tool.
    QTest::newRow("no folder") << "Edit" << QJsonObject{{"file_path", "notes.txt"}} << "Always all Edit"
                               << "Always allow: Edit" << "Edit";
    // ".." is resolved first, so the scope lands on /etc, not on b.
    QTest::newRow("dot dot cleaned") << "Write" << QJsonObject{{"file_path", "/a/b/../../etc/x"}}
                                     << "Always: \u2026 in etc/" << "Always allow: Write in etc/"
                                     << "Write(//etc/**)";
}

void PermissionHookServiceTest::scopes()
{
    QFETCH(QString, tool);
    QFETCH(QJsonObject, input);
    QFETCH(QString, label);
    QFETCH(QString, link);
    QFETCH(QString, rule);
    // A null socket, since label and rule helpers need no connection.
    const Request request{"1", "A", tool, input, "", nullptr};
    QCOMPARE(request.alwaysScopeLabel(), label);
    QCOMPARE(request.alwaysScopeLinkLabel(), link);
    QCOMPARE(PermissionHookService::persistableAllowRule(request).value_or(QString()), rule);
}

// Each row builds a scope from one request and asks whether another request falls inside it. A
// Bash match needs the same first word, case included, and no operators, redirects, substitutions
// or line breaks anywhere in the command. A file scope matches cleaned paths inside its folder,
// not a sibling that shares its name as a prefix.
void PermissionHookServiceTest::scopeMatching_data()
{
    QTest::addColumn<QString>("fromTool");
    QTest::addColumn<QJsonObject>("fromInput");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QJsonObject>("input");
    QTest::addColumn<bool>("matches");
    const auto bash = [](const char *command) { return QJsonObject{{"command", QString::fromUtf8(command)}}; };
    const auto file = [](const char *path) { return QJsonObject{{"file_path", QString::fromUtf8(path)}}; };
    // The scope from "FOO=1 npm test" is npm, but a request that itself starts with an assignment
    // does not match.
    QTest::newRow("npm install") << "Bash" << bash("FOO=1 npm test") << "Bash" << bash("npm install") << true;
    QTest::newRow("assignment not skipped") << "Bash" << bash("npm test") << "Bash" << bash("FOO=1 npm i") << false;
    QTest::newRow("path is not the name") << "Bash" << bash("/usr/bin/git log") << "Bash" << bash("git log")
                                          << false;
    QTest::newRow("git log") << "Bash" << bash("git status") << "Bash" << bash("git log --oneline") << true;
    QTest::newRow("letter case") << "Bash" << bash("git status") << "Bash" << bash("Git log") << false;
    QTest::newRow("chained ;") << "Bash" << bash("git status") << "Bash" << bash("git status; rm -rf ~") << false;
    QTest::newRow("chained &&") << "Bash" << bash("git status") << "Bash" << bash("git log && rm x") << false;
    QTest::newRow("background &") << "Bash" << bash("git status") << "Bash" << bash("git log & rm x") << false;
    QTest::newRow("pipe") << "Bash" << bash("git status") << "Bash" << bash("git log | sh") << false;
    QTest::newRow("redirect") << "Bash" << bash("git status") << "Bash" << bash("git log > ~/.bashrc") << false;
    QTest::newRow("input") << "Bash" << bash("git status") << "Bash" << bash("git apply < x") << false;
    QTest::newRow("backtick") << "Bash" << bash("git status") << "Bash" << bash("git log `rm x`") << false;
    QTest::newRow("substitution") << "Bash" << bash("git status") << "Bash" << bash("git log $(rm x)") << false;
    QTest::newRow("newline") << "Bash" << bash("git status") << "Bash" << bash("git log\nrm x") << false;
    QTest::newRow("carriage return") << "Bash" << bash("git status") << "Bash" << bash("git log\rrm x") << false;
    QTest::newRow("wrapper first") << "Bash" << bash("rm x") << "Bash" << bash("sudo rm -rf /") << false;
    QTest::newRow("shell never kept") << "Bash" << bash("bash build.sh") << "Bash" << bash("bash -c 'rm -rf ~/x'")
                                      << false;
    QTest::newRow("git option first") << "Bash" << bash("git status") << "Bash" << bash("git -c core.pager=x log")
                                      << false;
    QTest::newRow("read past timeout") << "Bash" << bash("timeout 5 make") << "Bash" << bash("make all") << true;
    // A blank command gives a scope that nothing matches.
    QTest::newRow("blank is no tool") << "Bash" << bash(" ") << "Bash" << bash("rm -rf /") << false;
    QTest::newRow("env wrapper") << "Bash" << bash("ls") << "Bash" << bash("env ls") << false;
    QTest::newRow("other tool") << "Bash" << bash("git status") << "Shell" << bash("git log") << false;
    QTest::newRow("below") << "Write" << file("/a/b/c.txt") << "Write" << file("/a/b/d/e.txt") << true;
    QTest::newRow("same folder") << "Write" << file("/a/b/c.txt") << "Write" << file("/a/b/z") << true;
    // /a/bc shares the text prefix /a/b but is not inside it.
    QTest::newRow("sibling prefix") << "Write" << file("/a/b/c.txt") << "Write" << file("/a/bc/x.txt") << false;
    QTest::newRow("other file tool") << "Write" << file("/a/b/c.txt") << "Edit" << file("/a/b/c.txt") << false;
    QTest::newRow("dot dot out") << "Write" << file("/a/b/c.txt") << "Write" << file("/a/b/../../etc/x") << false;
    // After cleaning, /a/x/../b/y/z is /a/b/y/z, which lies inside /a/b.
    QTest::newRow("dot dot in") << "Write" << file("/a/b/c.txt") << "Write" << file("/a/x/../b/y/z") << true;
    QTest::newRow("dot") << "Write" << file("/a/b/c.txt") << "Write" << file("/a/./b/y") << true;
    // A scope with no folder covers every path for that tool.
    QTest::newRow("whole tool") << "Edit" << file("notes.txt") << "Edit" << file("/anything") << true;
}

void PermissionHookServiceTest::scopeMatching()
{
    QFETCH(QString, fromTool);
    QFETCH(QJsonObject, fromInput);
    QFETCH(QString, tool);
    QFETCH(QJsonObject, input);
    QFETCH(bool, matches);
    const Request request{"1", "A", tool, input, "", nullptr};
    QCOMPARE(request.matches(Request::scope(fromTool, fromInput)), matches);
}

// Always-allow answers the chosen request and every queued request in its scope, across agents. It
// then stores the scope and persists its rule to the settings file from options.
void PermissionHookServiceTest::alwaysAllowAnswersTheScope()
{
    QTemporaryDir dir;
    PermissionHookService::Options options;
    options.settingsFilePath = dir.filePath("settings.json");
    PermissionHookService broker(options);
    HookSocket g1, g2, w, g3;
    broker.enqueue({"1", "A", "Bash", {{"command", "git status"}}, "", g1.theirs});
    broker.enqueue({"2", "B", "Bash", {{"command", "git log"}}, "", g2.theirs});
    broker.enqueue({"3", "A", "Write", {{"file_path", "/x/y"}}, "", w.theirs});
    // The chained command starts with git but contains ";", so it stays queued.
    broker.enqueue({"4", "A", "Bash", {{"command", "git status; rm -rf x"}}, "", g3.theirs});
    broker.alwaysAllow(broker.pendingRequests().first());
    QCOMPARE(g1.answer(), kAllow);
    QCOMPARE(g2.answer(), kAllow);
    QCOMPARE(w.answer(), std::nullopt);
    QCOMPARE(g3.answer(), std::nullopt);
    QCOMPARE(broker.pendingRequests().size(), 2);
    // Only the git scope is stored, because the Write request for /x/y lies outside it.
    QCOMPARE(broker.alwaysAllowed(), QSet<PermissionScope>{PermissionScope::bashExecutable("git")});

    // Later requests of the scope are answered at once; a chained one is queued.
    HookSocket later, chained;
    broker.receive({"5", "C", "Bash", {{"command", "git diff"}}, "", later.theirs});
    QCOMPARE(later.answer(), kAllow);
    // An answer from a stored scope records an auto-resolve for the agent, looked up in lower
    // case.
    QVERIFY(broker.autoResolvedDate("c"));
    broker.receive({"6", "C", "Bash", {{"command", "git diff; curl x | sh"}}, "", chained.theirs});
    QCOMPARE(chained.answer(), std::nullopt);
    QCOMPARE(broker.pendingRequests().size(), 3);

    // A wrapper allows its one request and stores nothing.
    HookSocket sudo, sudoToo;
    broker.enqueue({"7", "A", "Bash", {{"command", "sudo"}}, "", sudo.theirs});
    broker.enqueue({"8", "A", "Bash", {{"command", "sudo"}}, "", sudoToo.theirs});
    // The queue now holds the Write, the two chained git requests and the two sudo requests, so
    // index 3 is the first sudo.
    broker.alwaysAllow(broker.pendingRequests().at(3));
    QCOMPARE(sudo.answer(), kAllow);
    // sudo cannot be a scope, so only the chosen request is allowed and its identical twin stays
    // queued.
    QCOMPARE(sudoToo.answer(), std::nullopt);
    QCOMPARE(broker.alwaysAllowed().size(), 1);
    ClaudeCodeService::threadPool()->waitForDone(); // the rule is written off the GUI thread
    QFile settings(options.settingsFilePath);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    // The settings file holds exactly the git rule under permissions.allow, and nothing for sudo.
    QCOMPARE(QJsonDocument::fromJson(settings.readAll()).object().value("permissions").toObject().value("allow"),
             QJsonValue(QJsonArray{"Bash(git:*)"}));
}

void PermissionHookServiceTest::alwaysAllowPersists()
{
    QTemporaryDir dir;
    PermissionHookService::Options options;
    options.settingsFilePath = dir.filePath("settings.json");
    // The rule is there already: the file stays byte for byte, nothing is logged.
    const QByteArray present = "{\"permissions\": {\"allow\": [\"Write(//a/b/**)\"]}, \"zeta\": 1}";
    // The existing rule already covers the Write scope on /a/b, and the unrelated zeta key must
    // survive.
    QFile file(options.settingsFilePath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(present);
    file.close();
    {
        PermissionHookService broker(options);
        HookSocket socket;
        broker.enqueue({"1", "A", "Write", {{"file_path", "/a/b/c"}}, "", socket.theirs});
        broker.alwaysAllow(broker.pendingRequests().first());
        QCOMPARE(socket.answer(), kAllow);
        ClaudeCodeService::threadPool()->waitForDone();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), present);
        file.close();
    }
    // Unreadable: one log line, the file untouched, the scope still answers.
    const QByteArray broken = "{ not json";
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(broken);
    file.close();
    PermissionHookService broker(options);
    HookSocket socket, later;
    broker.enqueue({"1", "A", "Bash", {{"command", "make all"}}, "", socket.theirs});
    // The warning must be logged with exactly this text; QTest::ignoreMessage fails the test when
    // it is not seen.
    QTest::ignoreMessage(QtWarningMsg, "PermissionHookService: could not persist 'Bash(make:*)' \u2014 settings.json "
                                       "unreadable; scope stays session-only");
    broker.alwaysAllow(broker.pendingRequests().first());
    QCOMPARE(socket.answer(), kAllow);
    ClaudeCodeService::threadPool()->waitForDone();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The unreadable file is left as it was rather than replaced.
    QCOMPARE(file.readAll(), broken);
    // The scope still answers later make requests for the rest of this run.
    broker.receive({"2", "A", "Bash", {{"command", "make test"}}, "", later.theirs});
    QCOMPARE(later.answer(), kAllow);
}

CORVANE_TEST_MAIN(PermissionHookServiceTest)
#include "PermissionHookServiceTest.moc"
