#include "Services/GitService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>
#include <QThread>

#include "Platform/ProcessRunner.h"
#include "Services/KeychainService.h"

namespace corvane {

namespace {

// Read once per git run; the keychain store caches it behind its own lock.
std::optional<QString> storedHostedGitToken()
{
    return KeychainService::shared().getGitHubToken();
}

// Grace period between the terminate signal and the kill of a timed-out run's process group.
constexpr int kTerminateGraceMs = 3000;

std::optional<QString> decodeStrictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString GitServiceError::description() const
{
    switch (m_kind) {
    case Kind::commandFailed:
    case Kind::launchFailed:
        return m_message;
    case Kind::gitNotFound:
        return QStringLiteral("Git executable not found at /usr/bin/git.");
    }
    return m_message;
}

QString GitService::searchPath(const std::optional<QString> &path)
{
    const QString base = path.value_or(QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    QStringList parts{base};
    for (const QString &folder : {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")}) {
        if (!base.contains(folder))
            parts << folder;
    }
    return parts.join(QLatin1Char(':'));
}

QProcessEnvironment GitService::environment(const QProcessEnvironment &base, const std::optional<QString> &token)
{
    QProcessEnvironment env = base;
    for (const char *name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"})
        env.remove(QString::fromLatin1(name));
    env.remove(tokenVariable());
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));

    if (token) {
        // The helper answers only for the hosted-Git host, and reads the token from the
        // environment: the configuration text holds the variable's name, never the token.
        env.insert(QStringLiteral("GIT_ASKPASS"), QStringLiteral("/bin/echo"));
        env.insert(QStringLiteral("GIT_CONFIG_COUNT"), QStringLiteral("2"));
        env.insert(QStringLiteral("GIT_CONFIG_KEY_0"),
                   QStringLiteral("credential.https://") + hostedGitHost() + QStringLiteral(".helper"));
        env.insert(QStringLiteral("GIT_CONFIG_VALUE_0"),
                   QStringLiteral("!f() { test \"$1\" = get || exit 0; echo username=x-access-token; "
                                  "echo \"password=$") +
                       tokenVariable() + QStringLiteral("\"; }; f"));
        env.insert(QStringLiteral("GIT_CONFIG_KEY_1"),
                   QStringLiteral("url.https://") + hostedGitHost() + QStringLiteral("/.insteadOf"));
        env.insert(QStringLiteral("GIT_CONFIG_VALUE_1"), QStringLiteral("git@") + hostedGitHost() + QLatin1Char(':'));
        env.insert(tokenVariable(), *token);
    }

    const QString path = searchPath(env.contains(QStringLiteral("PATH"))
                                        ? std::optional<QString>(env.value(QStringLiteral("PATH")))
                                        : std::nullopt);
    if (!env.contains(QStringLiteral("PATH")) || env.value(QStringLiteral("PATH")) != path)
        env.insert(QStringLiteral("PATH"), path);
    return env;
}

GitResult<GitService::Output> GitService::execute(const QStringList &arguments, const QString &repo,
                                                  const RunOptions &options)
{
    if (!QFileInfo::exists(executablePath()))
        return std::unexpected(GitServiceError::gitNotFound());

    QProcessEnvironment env = environment(QProcessEnvironment::systemEnvironment(), storedHostedGitToken());
    for (const auto &[name, value] : options.environment) {
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }

    ProcessRunner::Options run;
    run.program = executablePath();
    run.arguments = QStringList{QStringLiteral("-C"), repo} + arguments;
    run.environment = env;
    // A group of its own, so a time-out also ends the helpers git started (ssh, hooks).
    run.newSession = true;
    run.terminateGraceMs = kTerminateGraceMs;
    run.timeoutMs = std::max(1, static_cast<int>(options.timeout * 1000.0));
    const ProcessRunner::Result finished = ProcessRunner::run(run);
    if (!finished.started)
        return std::unexpected(GitServiceError::launchFailed(finished.startError));

    Output output{finished.standardOutput, finished.standardError};
    if (!finished.succeeded()) {
        const QString message = decodeStrictUtf8(output.standardError).value_or(QStringLiteral("Unknown error"));
        return std::unexpected(GitServiceError::commandFailed(message.trimmed()));
    }
    return output;
}
GitResult<QString> GitService::run(const QStringList &arguments, const QString &repo, const RunOptions &options)
{
    auto result = execute(arguments, repo, options);
    if (!result)
        return std::unexpected(result.error());
    // Lossy rather than empty: one stray byte must not blank a whole listing.
    return QString::fromUtf8(result->standardOutput);
}

GitResult<QString> GitService::run(const QStringList &arguments, const QString &repo, double timeout)
{
    RunOptions options;
    options.timeout = timeout;
    return run(arguments, repo, options);
}

std::optional<QString> GitService::topLevel(const QString &folder)
{
    const auto result = run({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, folder);
    if (!result)
        return std::nullopt;
    const QString path = result->trimmed();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> GitService::findMainRepoRoot(const QString &fileOrFolder)
{
    const QFileInfo start(fileOrFolder);
    QString current = QDir::cleanPath(start.isDir() ? start.absoluteFilePath() : start.absolutePath());
    const QString root = QStringLiteral("/");

    while (current != root && !current.isEmpty()) {
        const QFileInfo dotGit(current + QStringLiteral("/.git"));
        if (!dotGit.exists()) {
            const QString parent = QFileInfo(current).path();
            if (parent == root || parent == current)
                return std::nullopt;
            current = parent;
            continue;
        }
        if (dotGit.isDir())
            return current;

        QFile file(dotGit.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return current;
        const auto text = decodeStrictUtf8(file.readAll());
        const QString content = text.value_or(QString()).trimmed();
        const QString prefix = QStringLiteral("gitdir: ");
        if (!text || !content.startsWith(prefix))
            return current;

        QString linked = content.mid(prefix.size());
        if (!QDir::isAbsolutePath(linked))
            linked = QDir::cleanPath(current + QLatin1Char('/') + linked);

        QFile commondir(linked + QStringLiteral("/commondir"));
        if (commondir.open(QIODevice::ReadOnly)) {
            const QString common = QString::fromUtf8(commondir.readAll()).trimmed();
            const QString commonPath =
                common.startsWith(QLatin1Char('/')) ? common : QDir::cleanPath(linked + QLatin1Char('/') + common);
            return QFileInfo(QDir::cleanPath(commonPath)).path();
        }
        return QDir::cleanPath(linked + QStringLiteral("/../../.."));
    }
    return std::nullopt;
}

std::optional<QDateTime> GitService::parseIsoDate(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss followed by Z or ±hh:mm; nothing else.
    auto digits = [&](qsizetype from, qsizetype count) -> int {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const QChar c = text[i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    if (text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') || text[10] != QLatin1Char('T') ||
        text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':'))
        return std::nullopt;
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != QLatin1Char('Z'))
            return std::nullopt;
    } else {
        const QChar sign = text[19];
        if ((sign != QLatin1Char('+') && sign != QLatin1Char('-')) || text[22] != QLatin1Char(':'))
            return std::nullopt;
        const int offHours = digits(20, 2), offMinutes = digits(23, 2);
        if (offHours < 0 || offMinutes < 0 || offHours > 23 || offMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offHours * 3600 + offMinutes * 60) * (sign == QLatin1Char('-') ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
}

QThreadPool *GitService::threadPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("GitService"));
        p->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return p;
    }();
    return pool;
}

} // namespace corvane
