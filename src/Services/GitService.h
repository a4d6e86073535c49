#pragma once

#include <expected>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/GitModels.h"

class QThreadPool;

namespace corvane {

// The error of every Git operation; description() is the text toasts and banners show.
class GitServiceError
{
public:
    enum class Kind {
        commandFailed, // git ran and failed; message is its trimmed error output
        gitNotFound,   // no executable at /usr/bin/git
        launchFailed,  // the process could not be started; message is the system's reason
    };

    static GitServiceError commandFailed(const QString &message) { return {Kind::commandFailed, message}; }
    static GitServiceError gitNotFound() { return {Kind::gitNotFound, {}}; }
    static GitServiceError launchFailed(const QString &message) { return {Kind::launchFailed, message}; }

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString description() const;

    bool operator==(const GitServiceError &) const = default;

private:
    GitServiceError(Kind kind, const QString &message) : m_kind(kind), m_message(message) {}

    Kind m_kind;
    QString m_message;
};

template <typename T> using GitResult = std::expected<T, GitServiceError>;

// Both streams of a finished git run.
struct GitOutput
{
    QByteArray standardOutput;
    QByteArray standardError;
};

// Extra settings of one git run beyond the standard environment.
struct GitRunOptions
{
    double timeout = 60.0; // seconds
    // Variables set (or, with an empty value, removed) for this run only; e.g. LC_ALL=C.UTF-8
    // where git's human-language output is read.
    QList<std::pair<QString, QString>> environment;
};

// Runs the system git for every repository operation. Stateless and thread-safe: every
// operation blocks its caller until git has ended, so long-lived callers run them on
// threadPool() (see async()) and apply the result on the main thread.
class GitService
{
public:
    static constexpr double kDefaultTimeout = 60.0;
    static QString executablePath() { return QStringLiteral("/usr/bin/git"); }

    using Output = GitOutput;
    using RunOptions = GitRunOptions;

    // Runs /usr/bin/git -C <repo> <arguments>; answers stdout on exit status 0.
    static GitResult<QString> run(const QStringList &arguments, const QString &repo,
                                  double timeout = kDefaultTimeout);
    static GitResult<QString> run(const QStringList &arguments, const QString &repo, const RunOptions &options);
    // As run(), with both streams as raw bytes (for NUL-separated output and paths in any encoding).
    static GitResult<Output> execute(const QStringList &arguments, const QString &repo,
                                     const RunOptions &options = GitRunOptions());

    // The working-tree root of a folder, or none outside a repository.
    static std::optional<QString> topLevel(const QString &folder);
    // The main repository's root, also from inside a linked worktree; runs no process.
    static std::optional<QString> findMainRepoRoot(const QString &fileOrFolder);

    // Strict ISO 8601 internet date-time ("2024-05-01T10:20:30+02:00" or "...Z", no fractions).
    static std::optional<QDateTime> parseIsoDate(QStringView text);

    // The environment of a git run, built from the application's own: prompts off, the
    // inherited repository overrides removed, the search path completed, and, with a stored
    // hosted-Git token, a credential helper scoped to the hosted-Git host.
    static QProcessEnvironment environment(const QProcessEnvironment &base, const std::optional<QString> &token);
    // The PATH rule: the environment's PATH (or the system default) with the missing
    // well-known tool folders appended.
    static QString searchPath(const std::optional<QString> &path);

    // Host of the hosted-Git service whose token is lent to git.
    static QString hostedGitHost() { return QStringLiteral("github.com"); }
    // Name of the variable through which the credential helper receives the token, so the
    // token itself never appears in command text or configuration.
    static QString tokenVariable() { return QStringLiteral("CORVANE_GIT_TOKEN"); }

    // The pool on which asynchronous Git work runs (never the GUI thread).
    static QThreadPool *threadPool();
    template <typename F> static auto async(F &&work)
    {
        return QtConcurrent::run(threadPool(), std::forward<F>(work));
    }
};

} // namespace corvane
