/*
 * Runs the widget-free side of a user's login shell in a terminal: a subclass starts and stops the
 * process and reports its pid, while this class builds the launch, tracks the shell's current
 * folder and relays folder labels, titles and the exit to the owner's callbacks. Sessions are made
 * through a process-wide factory that setFactory installs before any create call. The folder
 * arrives by two roads, terminal reports through hostCurrentDirectoryUpdate and a /proc poll on a
 * timer begun by startIfNeeded, and both meet in takeCwd, which drops repeats. terminate stops the
 * timer, swaps the callbacks for no-ops and sets the flag every forwarded event checks.
 */
#include "ViewModels/LoginShellSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "Platform/UserAccount.h"
#include "Services/ClaudeCodeService.h"

namespace corvane {

namespace {
// A function-local static, built on first use, so the factory does not depend on static
// initialisation order.
LoginShellSession::Factory &factoryStorage()
{
    static LoginShellSession::Factory factory;
    return factory;
}
} // namespace

void LoginShellSession::setFactory(Factory factory)
{
    factoryStorage() = std::move(factory);
}

LoginShellSession *LoginShellSession::create(const QUuid &id, const QString &startDir, const AppTheme &theme,
                                             double zoom)
{
    const Factory &factory = factoryStorage();
    // Asserts in debug builds; in release builds a missing factory makes create return null.
    Q_ASSERT_X(factory, "LoginShellSession::create", "no terminal factory installed");
    return factory ? factory(id, startDir, theme, zoom) : nullptr;
}

LoginShellSession::LoginShellSession(const QUuid &id, const QString &startDir, QObject *parent)
    : QObject(parent), m_id(id), m_startDir(startDir)
{}

LoginShellSession::~LoginShellSession() = default;

void LoginShellSession::connectOwner(QObject *owner, std::function<void(const QString &)> title,
                                     std::function<void()> exit)
{
    // The QPointer turns null when the owner is destroyed, so later events reach neither callback.
    const QPointer<QObject> weakOwner(owner);
    onCwdChange = [weakOwner, title](const QString &label) {
        if (weakOwner)
            title(label);
    };
    // Titles and folder labels both go to the owner's single title function.
    onTitleChange = onCwdChange;
    onProcessExit = [weakOwner, exit] {
        if (weakOwner)
            exit();
    };
}

void LoginShellSession::setPollInterval(std::chrono::milliseconds interval)
{
    m_pollInterval = interval;
    // Before startIfNeeded there is no timer yet; the stored interval is used when it is created.
    if (m_cwdTimer)
        m_cwdTimer->setInterval(interval);
}

void LoginShellSession::startIfNeeded()
{
    // m_started stays true after terminate, so a terminated session is never started again.
    if (m_started)
        return;
    m_started = true;
    startProcess(launch(TerminalLaunch::processEnvironment(), m_startDir));

    // An early poll at 300 ms catches the starting folder before the first full interval (1500 ms
    // by default) has passed.
    QTimer::singleShot(kFirstPollMs, this, [this] { pollCwd(); });
    m_cwdTimer = new QTimer(this);
    m_cwdTimer->setInterval(m_pollInterval);
    connect(m_cwdTimer, &QTimer::timeout, this, [this] { pollCwd(); });
    m_cwdTimer->start();
}

void LoginShellSession::terminate()
{
    if (m_cwdTimer) {
        m_cwdTimer->stop();
        delete m_cwdTimer;
        m_cwdTimer = nullptr;
    }
    m_terminated = true;
    // No-op callbacks mean a late report or a queued exit can no longer reach the former owner.
    onCwdChange = [](const QString &) {};
    onTitleChange = [](const QString &) {};
    onProcessExit = [] {};
    terminateProcess();
}

TerminalLaunch LoginShellSession::launch(const QHash<QString, QString> &processEnvironment,
                                         const QString &startDir)
{
    QHash<QString, QString> environment = processEnvironment;
    // Works on a copy, so the caller's map is untouched; TERM replaces any inherited value.
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    TerminalLaunch result;
    // The service picks from $SHELL, the account's shell and whether /bin/zsh is executable.
    result.executable = ClaudeCodeService::chooseLoginShell(
        environment.value(QStringLiteral("SHELL")), UserAccount::currentUserShell(),
        QFileInfo(QStringLiteral("/bin/zsh")).isExecutable());
    result.arguments = {QStringLiteral("-l")};
    result.environment = TerminalLaunch::environmentList(environment);
    // argv[0] is the shell's own name, whichever shell runs.
    result.processName = QFileInfo(result.executable).fileName();
    result.workingDirectory = startDir;
    return result;
}

QString LoginShellSession::label(const QString &path)
{
    // The home test is an exact match: "/home/u/" differs from a home path of "/home/u" and yields
    // "u"; "/home/u/src/" trims to "/home/u/src" and yields "src"; "/" keeps its one character,
    // the part after its slash is empty, so "/" is returned.
    if (path == QDir::homePath())
        return QStringLiteral("~");
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString last = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    return last.isEmpty() ? path : last;
}

std::optional<QString> LoginShellSession::cwd(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    // On Linux /proc/<pid>/cwd is a symlink to the process's working folder; an empty target means
    // it could not be read.
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
    if (target.isEmpty())
        return std::nullopt;
    return target;
}

void LoginShellSession::hostCurrentDirectoryUpdate(const QString &directory)
{
    if (m_terminated || directory.isEmpty())
        return;
    QString path = directory;
    if (directory.startsWith(QLatin1String("file://"))) {
        const QUrl url(directory, QUrl::StrictMode);
        if (url.isValid())
            path = url.path();
    }
    takeCwd(path);
}

void LoginShellSession::setTerminalTitle(const QString &title)
{
    if (m_terminated)
        return;
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return;
    // Called through a copy so the owner may replace or drop the callback from inside it.
    const auto callback = onTitleChange;
    callback(trimmed);
}

void LoginShellSession::processTerminated()
{
    // Passed on from the event loop, never from inside the terminal's own callback.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<LoginShellSession>(this)] {
            // The QPointer guards against the session being deleted before the queued call runs.
            if (!self || self->m_terminated)
                return;
            // A copy: the owner may terminate this session (and so reset the callback) inside it.
            const std::function<void()> exit = self->onProcessExit;
            exit();
        },
        Qt::QueuedConnection);
}

void LoginShellSession::pollCwd()
{
    if (m_terminated)
        return;
    // A pid of 0 before the process exists makes cwd return nothing, so the poll does nothing.
    if (auto folder = cwd(processId()))
        takeCwd(*folder);
}

void LoginShellSession::takeCwd(const QString &path)
{
    // A repeated path is ignored, so the owner hears of each folder change once.
    if (path.isEmpty() || m_lastCwd == path)
        return;
    m_lastCwd = path;
    const auto callback = onCwdChange;
    callback(label(path));
}

} // namespace corvane
