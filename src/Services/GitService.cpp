/*
 * Runs the git executable for the rest of the program and turns its output into typed results.
 * Every git command goes through execute. execute builds a controlled environment: inherited
 * repository-redirecting variables are removed, prompts are disabled, and the stored token is
 * attached only for commands that reach a remote. It then starts git with "-C repo" in its own
 * process group under a time-out, and maps launch failures, output overflow and non-zero exits to
 * GitServiceError. run decodes standard output as text, runAction discards it, and the query and
 * action methods are thin wrappers that build argument lists and parse text. The status, branch,
 * date and ls-remote parsers and the walk for the main repository root read no git output of their
 * own.
 */
#include "Services/GitService.h"
#include "Services/GitHubService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <QThread>

#include "Platform/ProcessRunner.h"
#include "Platform/StateFile.h"
#include "Platform/TextTools.h"
#include "Services/KeychainService.h"

namespace corvane {

// Takes the host name from the service's web base URL; environment() uses it in both injected
// configuration entries.
QString GitService::hostedGitHost()
{
    return GitHubService::webBaseUrl().host();
}


namespace {

// Read once per git run; the keychain store caches it behind its own lock.
std::optional<QString> storedHostedGitToken()
{
    return KeychainService::shared().getGitHubToken();
}

// Grace period between the terminate signal and the kill of a timed-out run's process group.
constexpr int kTerminateGraceMs = 3000;

} // namespace

QString GitServiceError::description() const
{
    // Launch and command failures carry their own text, while gitNotFound has a fixed one. The
    // return after the switch covers a kind value outside the listed cases.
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
    // An inherited PATH stays in front, and each package folder is appended only when the text
    // does not already contain it. For example, "/usr/bin" becomes
    // "/usr/bin:/opt/homebrew/bin:/usr/local/bin".
    const QString base = path.value_or(QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    QStringList parts{base};
    for (const QString &folder : {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")}) {
        if (!base.contains(folder))
            parts << folder;
    }
    return parts.join(QLatin1Char(':'));
}

QProcessEnvironment GitService::environment(const QProcessEnvironment &base,
                                            const std::optional<QString> &token)
{
    // Removing the first three variables stops an inherited value from pointing git at another
    // repository, work tree or index file.
    QProcessEnvironment env = base;
    // The pathspec switches too: whether a path is a pattern is the caller's choice.
    for (const char *name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_LITERAL_PATHSPECS",
                             "GIT_GLOB_PATHSPECS", "GIT_NOGLOB_PATHSPECS", "GIT_ICASE_PATHSPECS"})
        env.remove(QString::fromLatin1(name));
    // Any inherited token variable is dropped first, so the only token git can see is the one
    // inserted below for remote commands.
    env.remove(tokenVariable());
    // With terminal prompting off, git fails instead of waiting on a terminal for a user name or
    // password.
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));

    // Any prompt git would put (a host without a credential, an expired token) fails instead of
    // being answered by some other program: nothing may be sent that the user did not store.
    env.insert(QStringLiteral("GIT_ASKPASS"), QStringLiteral("/bin/false"));

    if (token) {
        // The helper answers only for the hosted-Git host, and reads the token from the
        // environment: the configuration text holds the variable's name, never the token.
        env.insert(QStringLiteral("GIT_CONFIG_COUNT"), QStringLiteral("2"));
        // GIT_CONFIG_COUNT with its KEY_n and VALUE_n pairs adds configuration entries for this
        // process only, without writing any config file.
        env.insert(QStringLiteral("GIT_CONFIG_KEY_0"),
                   QStringLiteral("credential.https://") + hostedGitHost() + QStringLiteral(".helper"));
        // The leading "!" makes git run the text as a shell command. For any action other than
        // "get", such as store or erase, the function exits 0 without printing.
        env.insert(QStringLiteral("GIT_CONFIG_VALUE_0"),
                   QStringLiteral("!f() { test \"$1\" = get || exit 0; echo username=x-access-token; "
                                  "echo \"password=$") +
                       tokenVariable() + QStringLiteral("\"; }; f"));
        env.insert(QStringLiteral("GIT_CONFIG_KEY_1"),
                   QStringLiteral("url.https://") + hostedGitHost() + QStringLiteral("/.insteadOf"));
        env.insert(QStringLiteral("GIT_CONFIG_VALUE_1"),
                   QStringLiteral("git@") + hostedGitHost() + QLatin1Char(':'));
        env.insert(tokenVariable(), *token);
    }

    // searchPath is applied whether or not the environment had a PATH, so git and the helpers it
    // starts see the package folders either way.
    const QString path = searchPath(env.contains(QStringLiteral("PATH"))
                                        ? std::optional<QString>(env.value(QStringLiteral("PATH")))
                                        : std::nullopt);
    if (!env.contains(QStringLiteral("PATH")) || env.value(QStringLiteral("PATH")) != path)
        env.insert(QStringLiteral("PATH"), path);
    return env;
}

// Finds the command word after any global options and reports whether that command contacts a
// remote; execute uses the answer to decide whether to attach the token.
bool GitService::talksToRemote(const QStringList &arguments)
{
    // Global options come before the command; "-c" and "-C" take a value.
    qsizetype i = 0;
    // Example: {"-c", "k=v", "-C", "dir", "fetch"} skips four items and finds "fetch", while a
    // single option such as "--no-pager" skips one.
    while (i < arguments.size() && arguments.at(i).startsWith(QLatin1Char('-')))
        i += (arguments.at(i) == QLatin1String("-c") || arguments.at(i) == QLatin1String("-C")) ? 2 : 1;
    // value returns an empty string past the end, so an argument list made only of options matches
    // nothing and gives false.
    const QString command = arguments.value(i);
    static const QStringList remoteCommands{QStringLiteral("fetch"), QStringLiteral("pull"),
                                            QStringLiteral("push"), QStringLiteral("ls-remote"),
                                            QStringLiteral("clone"), QStringLiteral("submodule")};
    if (remoteCommands.contains(command))
        return true;
    static const QStringList remoteSubcommands{QStringLiteral("update"), QStringLiteral("prune"),
                                               QStringLiteral("show"), QStringLiteral("set-head")};
    // Only these remote subcommands count. "remote add", or "remote" alone, stays local and gets
    // no token.
    return command == QLatin1String("remote") && remoteSubcommands.contains(arguments.value(i + 1));
}

// The result carries raw standard output and standard error bytes; run and status build on it.
GitResult<GitService::Output> GitService::execute(const QStringList &arguments, const QString &repo,
                                                  const RunOptions &options)
{
    // This check comes first, so a missing executable gives gitNotFound rather than a launch
    // failure.
    if (!QFileInfo::exists(executablePath()))
        return std::unexpected(GitServiceError::gitNotFound());

    // Local commands never get the token: their hooks, filters and diff drivers would inherit it.
    QProcessEnvironment env = environment(QProcessEnvironment::systemEnvironment(),
                                          talksToRemote(arguments) ? storedHostedGitToken() : std::nullopt);
    // This is set after environment() has removed any inherited value, so literal pathspecs come
    // only from the caller's options.
    if (options.literalPaths)
        env.insert(QStringLiteral("GIT_LITERAL_PATHSPECS"), QStringLiteral("1"));
    // Caller entries are applied last and override everything above. An empty value removes the
    // variable instead of setting it empty.
    for (const auto &[name, value] : options.environment) {
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }

    ProcessRunner::Options run;
    run.program = executablePath();
    // "-C repo" is prepended only here, so talksToRemote above saw the caller's own command first.
    run.arguments = QStringList{QStringLiteral("-C"), repo} + arguments;
    run.environment = env;
    // A group of its own, so a time-out also ends the helpers git started (ssh, hooks).
    run.newSession = true;
    run.terminateGraceMs = kTerminateGraceMs;
    // Seconds become milliseconds with a floor of 1: 30.0 gives 30000, and 0.0004 gives 0, which
    // is raised to 1.
    run.timeoutMs = std::max(1, static_cast<int>(options.timeout * 1000.0));
    const ProcessRunner::Result finished = ProcessRunner::run(run);
    if (!finished.started)
        return std::unexpected(GitServiceError::launchFailed(finished.startError));
    // Overflowing output is an error even when git itself succeeded. The message names only the
    // first argument, as in "git log".
    if (finished.outputLimitExceeded) {
        return std::unexpected(GitServiceError::commandFailed(
            ProcessRunner::outputLimitMessage(QStringLiteral("git ") + arguments.value(0), run.outputLimit)));
    }

    Output output{finished.standardOutput, finished.standardError};
    if (!finished.succeeded()) {
        // Standard error is decoded with StateFile::decodeUtf8; when that gives no value, the
        // message is "Unknown error".
        QString message =
            StateFile::decodeUtf8(output.standardError).value_or(QStringLiteral("Unknown error")).trimmed();
        // With failureIncludesOutput, non-empty standard output follows the error text on a new
        // line, or becomes the whole message when the error text is empty.
        if (options.failureIncludesOutput) {
            const QString out = QString::fromUtf8(output.standardOutput).trimmed();
            if (!out.isEmpty())
                message = message.isEmpty() ? out : message + QLatin1Char('\n') + out;
        }
        return std::unexpected(GitServiceError::commandFailed(message));
    }
    return output;
}
// Decodes standard output as UTF-8 and passes any error from execute through unchanged.
GitResult<QString> GitService::run(const QStringList &arguments, const QString &repo,
                                   const RunOptions &options)
{
    auto result = execute(arguments, repo, options);
    if (!result)
        return std::unexpected(result.error());
    // Lossy rather than empty: one stray byte must not blank a whole listing.
    return QString::fromUtf8(result->standardOutput);
}

// Overload for callers that only set a time-out in seconds; every other option keeps its default.
GitResult<QString> GitService::run(const QStringList &arguments, const QString &repo, double timeout)
{
    RunOptions options;
    options.timeout = timeout;
    return run(arguments, repo, options);
}

// For commands run for their effect: the output is discarded and only success or the error
// remains.
GitResult<void> GitService::runAction(const QStringList &arguments, const QString &repo,
                                      const RunOptions &options)
{
    const auto result = run(arguments, repo, options);
    if (!result)
        return std::unexpected(result.error());
    return {};
}

// Returns the work tree's top folder, or nullopt when git fails or prints nothing.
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

// Walks up from the folder, or from a file's folder, to the first .git entry. For a linked work
// tree, whose .git is a pointer file, it returns the main repository's folder instead.
std::optional<QString> GitService::findMainRepoRoot(const QString &fileOrFolder)
{
    const QFileInfo start(fileOrFolder);
    QString current = QDir::cleanPath(start.isDir() ? start.absoluteFilePath() : start.absolutePath());
    const QString root = QStringLiteral("/");

    // The filesystem root itself is never checked; when the next parent would be "/", the walk
    // ends with nullopt.
    while (current != root && !current.isEmpty()) {
        const QFileInfo dotGit(current + QStringLiteral("/.git"));
        if (!dotGit.exists()) {
            const QString parent = QFileInfo(current).path();
            if (parent == root || parent == current)
                return std::nullopt;
            current = parent;
            continue;
        }
        // A .git directory marks an ordinary repository, whose root is this folder.
        if (dotGit.isDir())
            return current;

        QFile file(dotGit.filePath());
        // A .git file that cannot be read, or that has no "gitdir: " line, is taken to mark the
        // root here.
        if (!file.open(QIODevice::ReadOnly))
            return current;
        const auto text = StateFile::decodeUtf8(file.readAll());
        const QString content = text.value_or(QString()).trimmed();
        const QString prefix = QStringLiteral("gitdir: ");
        if (!text || !content.startsWith(prefix))
            return current;

        QString linked = content.mid(prefix.size());
        // A relative gitdir is resolved against the folder that holds the .git file.
        if (!QDir::isAbsolutePath(linked))
            linked = QDir::cleanPath(current + QLatin1Char('/') + linked);

        QFile commondir(linked + QStringLiteral("/commondir"));
        // commondir names the shared .git directory, and its parent is the main root. For example,
        // linked "/r/.git/worktrees/feat" with commondir "../.." gives "/r/.git" and so "/r".
        if (commondir.open(QIODevice::ReadOnly)) {
            const QString common = QString::fromUtf8(commondir.readAll()).trimmed();
            const QString commonPath = common.startsWith(QLatin1Char('/'))
                                           ? common
                                           : QDir::cleanPath(linked + QLatin1Char('/') + common);
            return QFileInfo(QDir::cleanPath(commonPath)).path();
        }
        // Without commondir, the folder three levels above the linked gitdir is taken, so
        // "/r/.git/worktrees/feat" again gives "/r".
        return QDir::cleanPath(linked + QStringLiteral("/../../.."));
    }
    return std::nullopt;
}

// Accepts exactly two lengths: 20 characters ending in "Z", or 25 characters ending in a "+hh:mm"
// or "-hh:mm" offset. Fractional seconds or any other layout give nullopt.
std::optional<QDateTime> GitService::parseIsoDate(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss followed by Z or ±hh:mm; nothing else.
    auto digits = [&](qsizetype from, qsizetype count) -> int {
        // Reads count decimal digits starting at from, or returns -1 at the first non-digit, so a
        // sign or space inside a field fails the parse.
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const QChar c = text[i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    // The length check comes first, which keeps every fixed index below within the text.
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
    // QDate and QTime reject out-of-range parts such as month 13, day 31 in a 30-day month, hour
    // 24 or second 60.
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
        // Example: "+05:30" gives 5·3600 + 30·60 = 19800 seconds, and "-05:30" gives -19800.
        offsetSeconds = (offHours * 3600 + offMinutes * 60) * (sign == QLatin1Char('-') ? -1 : 1);
    }
    // The result keeps the parsed offset rather than converting to local time.
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
}

// One pool for all git work, built on first use; function-local static initialisation runs once
// even with concurrent callers. It uses idealThreadCount threads, but never fewer than four.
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

// ---- Working-tree status and repository state ----

namespace {

// Turns a failed run into an empty string, so callers treat failure and empty output alike.
QString trimmedOutput(const GitResult<QString> &result)
{
    return result ? result->trimmed() : QString();
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Lines of a text, empty ones dropped, each trimmed of spaces and tabs.
QStringList nonEmptyLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (QString trimmed = TextTools::trimSpacesAndTabs(line); !trimmed.isEmpty())
            lines << trimmed;
    }
    return lines;
}

} // namespace

// Returns one remote name per line; a failing git run gives an empty list.
QStringList GitService::remoteNames(const QString &repo)
{
    return nonEmptyLines(run({QStringLiteral("remote")}, repo).value_or(QString()));
}

std::optional<QString> GitService::currentBranch(const QString &repo)
{
    // --show-current prints nothing on a detached HEAD, which becomes nullopt here, as does a
    // failed run.
    return nonEmpty(trimmedOutput(run({QStringLiteral("branch"), QStringLiteral("--show-current")}, repo)));
}

GitResult<QList<GitFileStatus>> GitService::status(const QString &repo)
{
    // Uses execute for the raw bytes, because NUL-separated output must be split before decoding.
    // --no-optional-locks keeps this read from writing a refreshed index.
    auto result = execute({QStringLiteral("--no-optional-locks"), QStringLiteral("status"),
                           QStringLiteral("--porcelain=v1"), QStringLiteral("-z")},
                          repo);
    if (!result)
        return std::unexpected(result.error());
    return parseStatus(result->standardOutput);
}

// Each entry is two status letters, a space and the path; a rename looks like "R  new.txt"
// followed by the separate field "old.txt". With -z, paths are not quoted.
QList<GitFileStatus> GitService::parseStatus(const QByteArray &nulSeparated)
{
    QList<GitFileStatus> entries;
    const QList<QByteArray> fields = nulSeparated.split('\0');
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QByteArray &field = fields[i];
        // Fields shorter than "XY p" are skipped, which also drops the empty field after the final
        // NUL.
        if (field.size() < 4)
            continue;
        GitFileStatus entry;
        entry.indexStatus = gitFileStatusTypeFromRawValue(QString(QLatin1Char(field[0])));
        entry.workingStatus = gitFileStatusTypeFromRawValue(QString(QLatin1Char(field[1])));
        entry.path = QString::fromUtf8(field.constData() + 3, field.size() - 3);
        // A rename or copy is followed by the path it came from, as a field of its own.
        const bool moved = field[0] == 'R' || field[0] == 'C' || field[1] == 'R' || field[1] == 'C';
        // The source path's field is consumed here, so the next pass does not parse it as an
        // entry.
        if (moved && i + 1 < fields.size())
            entry.originalPath = QString::fromUtf8(fields[++i]);
        // Ignored entries are parsed but not returned.
        if (entry.indexStatus == GitFileStatusType::ignored)
            continue;
        entries << entry;
    }
    return entries;
}

// --left-right with HEAD...@{upstream} prints the two counts separated by a tab. The left count is
// commits only on HEAD and the right count is commits only upstream, so "3\t1" gives (3, 1).
std::optional<std::pair<int, int>> GitService::aheadBehind(const QString &repo)
{
    const auto result = run({QStringLiteral("rev-list"), QStringLiteral("--count"),
                             QStringLiteral("--left-right"), QStringLiteral("HEAD...@{upstream}")},
                            repo);
    // Without an upstream the command fails, which gives nullopt rather than (0, 0).
    if (!result)
        return std::nullopt;
    const QStringList pieces = result->trimmed().split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    bool aheadOk = false, behindOk = false;
    const int ahead = pieces[0].toInt(&aheadOk);
    const int behind = pieces[1].toInt(&behindOk);
    if (!aheadOk || !behindOk)
        return std::nullopt;
    return std::pair(ahead, behind);
}

bool GitService::hasRemote(const QString &repo)
{
    // True when at least one remote is configured; a failing git run reads as no remote.
    return !trimmedOutput(run({QStringLiteral("remote")}, repo)).isEmpty();
}

bool GitService::hasUpstream(const QString &repo)
{
    // Resolving @{upstream} fails when the current branch tracks nothing, which gives empty output
    // and so false.
    return !trimmedOutput(run({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"),
                               QStringLiteral("@{upstream}")},
                              repo))
                .isEmpty();
}

std::optional<QString> GitService::headHash(const QString &repo)
{
    return nonEmpty(trimmedOutput(run({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, repo)));
}

bool GitService::operationInProgress(const QString &repo)
{
    // These names mark a rebase, merge, cherry-pick or revert still in progress; the first one
    // that exists gives true, so this takes at most five git runs.
    for (const char *name :
         {"rebase-merge", "rebase-apply", "MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD"}) {
        // --git-path gives where git keeps the name for this work tree, which in a linked work
        // tree is not "<repo>/.git/<name>".
        const QString path = trimmedOutput(run(
            {QStringLiteral("rev-parse"), QStringLiteral("--git-path"), QString::fromLatin1(name)}, repo));
        if (path.isEmpty())
            continue;
        // A relative answer is relative to the repository folder passed with -C, so it is joined
        // to repo.
        const QString full = QDir::isAbsolutePath(path) ? path : QDir(repo).filePath(path);
        if (QFileInfo::exists(full))
            return true;
    }
    return false;
}

// Diffs one file: work-tree changes, or with staged the staged changes. "--" plus literal
// pathspecs make a name such as "*.txt" or "-x" match only that file.
GitResult<QString> GitService::diff(const QString &file, bool staged, const QString &repo)
{
    QStringList arguments{QStringLiteral("diff")};
    if (staged)
        arguments << QStringLiteral("--cached");
    arguments << QStringLiteral("--") << file;
    return run(arguments, repo, GitRunOptions::withLiteralPaths());
}

// ---- Push, pull, upstream and remote defaults ----

GitResult<void> GitService::pushSetUpstream(const QString &remote, const QString &branch, const QString &repo)
{
    // -u records remote/branch as the branch's upstream once the push succeeds.
    return runAction({QStringLiteral("push"), QStringLiteral("-u"), remote, branch}, repo);
}

GitResult<void> GitService::pushBranch(const QString &branch, const QString &remote, const QString &repo)
{
    // The refspec "branch:branch" pushes the named local branch to the same name on the remote,
    // whichever branch is checked out.
    return runAction({QStringLiteral("push"), remote, branch + QLatin1Char(':') + branch}, repo);
}

GitResult<void> GitService::pullBranch(const QString &branch, const QString &remote, const QString &repo)
{
    // Fetching "branch:branch" updates the local branch straight from the remote without touching
    // the work tree. git refuses when that is not a fast-forward or when the branch is checked
    // out.
    return runAction({QStringLiteral("fetch"), remote, branch + QLatin1Char(':') + branch}, repo);
}

GitResult<void> GitService::smartPush(const QString &repo)
{
    // A branch without an upstream is pushed to origin and set to track it; on a detached HEAD the
    // plain push below runs instead.
    if (!hasUpstream(repo)) {
        if (const auto branch = currentBranch(repo))
            return pushSetUpstream(QStringLiteral("origin"), *branch, repo);
    }
    return runAction({QStringLiteral("push")}, repo);
}

GitResult<QString> GitService::pull(const QString &repo)
{
    // The summary and the autostash report are read as text: keep git's messages untranslated.
    GitRunOptions options;
    options.environment = {{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}};
    // A merge conflict is reported on standard output only.
    options.failureIncludesOutput = true;
    auto result = execute({QStringLiteral("pull"), QStringLiteral("--autostash")}, repo, options);
    if (!result)
        return std::unexpected(result.error());
    // git ends with status 0 when the pull itself worked but the stashed changes then conflicted.
    const QString errors = QString::fromUtf8(result->standardError);
    // The search depends on the untranslated message set up above. Everything from the marker
    // onward becomes the error text.
    const qsizetype conflict = errors.indexOf(QStringLiteral("Applying autostash resulted in conflicts."));
    if (conflict >= 0)
        return std::unexpected(GitServiceError::commandFailed(errors.mid(conflict).trimmed()));
    return QString::fromUtf8(result->standardOutput);
}

GitResult<void> GitService::fetch(const QString &repo)
{
    // --all fetches every remote, and --prune drops remote-tracking refs whose branches no longer
    // exist there.
    return runAction({QStringLiteral("fetch"), QStringLiteral("--all"), QStringLiteral("--prune")}, repo);
}

GitResult<void> GitService::pushForceWithLease(const QString &repo)
{
    // --force-with-lease overwrites the remote branch only while it still points where the local
    // remote-tracking ref says.
    return runAction({QStringLiteral("push"), QStringLiteral("--force-with-lease")}, repo);
}

std::optional<QString> GitService::defaultBranchRef(const QString &repo)
{
    QStringList remotes = remoteNames(repo);
    // origin is moved to the front, once even if it was listed twice, so its default wins over
    // other remotes.
    if (remotes.removeAll(QStringLiteral("origin")) > 0)
        remotes.prepend(QStringLiteral("origin"));
    for (const QString &remote : remotes) {
        // Resolves the remote's recorded default, printed short as in "origin/main". A remote
        // without one fails, and the next remote is tried.
        const auto result = run({QStringLiteral("symbolic-ref"), QStringLiteral("--short"),
                                 QStringLiteral("refs/remotes/") + remote + QStringLiteral("/HEAD")},
                                repo);
        if (!result)
            continue;
        if (const QString ref = result->trimmed(); !ref.isEmpty())
            return ref;
    }
    return std::nullopt;
}

std::optional<QString> GitService::resolveDefaultBranchRef(const QString &repo)
{
    if (auto known = defaultBranchRef(repo))
        return known;
    const QStringList remotes = remoteNames(repo);
    if (remotes.isEmpty())
        return std::nullopt;
    // Only one remote is asked: origin if present, otherwise the first one listed.
    const QString remote =
        remotes.contains(QStringLiteral("origin")) ? QStringLiteral("origin") : remotes.first();
    (void)run({QStringLiteral("remote"), QStringLiteral("set-head"), remote, QStringLiteral("-a")}, repo, 10);
    // The set-head run above asks the remote for its default branch and records it, with a
    // 10-second limit. Its result is ignored and the lookup is simply retried.
    return defaultBranchRef(repo);
}

QString GitService::baseBranchName(const QString &base)
{
    const QString prefix = QStringLiteral("origin/");
    // Only an "origin/" prefix is stripped: "origin/main" gives "main", while "upstream/main"
    // stays as it is.
    return base.startsWith(prefix) ? base.mid(prefix.size()) : base;
}

// Finds the hash for ref in ls-remote output, where each line is a hash, a tab and a ref name.
std::optional<QString> GitService::remoteHeadSHA(const QString &lsRemoteOutput, const QString &ref)
{
    for (const QString &line : lsRemoteOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Lines with no tab, a leading tab or a trailing tab lack a hash or a ref and are skipped.
        if (tab <= 0 || tab == line.size() - 1)
            continue;
        if (TextTools::trimSpacesAndTabs(line.mid(tab + 1)) == ref)
            return TextTools::trimSpacesAndTabs(line.left(tab));
    }
    return std::nullopt;
}

GitService::BaseStaleness GitService::baseStaleness(const QString &base, const QString &repo,
                                                    bool probeRemote)
{
    const QString branch = baseBranchName(base);
    const QString tracking = QStringLiteral("origin/") + branch;
    // Without any remote, or without the origin tracking ref, the default BaseStaleness is
    // returned.
    if (!hasRemote(repo) || !refExists(tracking, repo))
        return {};

    BaseStaleness staleness;
    // base..origin/branch counts commits on the tracking ref that are not yet in base; a failed
    // run converts "" to 0.
    staleness.behind = trimmedOutput(run({QStringLiteral("rev-list"), QStringLiteral("--count"),
                                          base + QStringLiteral("..") + tracking},
                                         repo))
                           .toInt();
    if (!probeRemote)
        return staleness;

    const QString ref = QStringLiteral("refs/heads/") + branch;
    // Asks origin directly, with a 15-second limit. Any failure from here on leaves remoteMoved at
    // its default.
    const auto listing = run(
        {QStringLiteral("ls-remote"), QStringLiteral("--heads"), QStringLiteral("origin"), ref}, repo, 15);
    if (!listing)
        return staleness;
    const auto remoteHash = remoteHeadSHA(*listing, ref);
    if (!remoteHash)
        return staleness;
    const auto local = run({QStringLiteral("rev-parse"), tracking}, repo);
    if (!local)
        return staleness;
    // A different hash means origin's branch now points somewhere other than the local tracking
    // ref.
    staleness.remoteMoved = *remoteHash != local->trimmed();
    return staleness;
}

// ---- Branches ----

namespace {
// Seven fields per branch, separated by NUL bytes: short name, committer date, upstream, author,
// e-mail, tracking summary and full ref name. %(HEAD) puts "*" before the current branch.
// parseBranches reads the fields by these positions.
const QString kBranchFormat = QStringLiteral(
    "--format=%(HEAD)%(refname:short)%00%(committerdate:iso-strict)%00%(upstream)%00%(authorname)%00"
    "%(authoremail:trim)%00%(upstream:track)%00%(refname)");
} // namespace

GitResult<QList<GitBranch>> GitService::listBranches(const QString &repo)
{
    // -a lists both local and remote-tracking branches.
    const auto result = run({QStringLiteral("branch"), QStringLiteral("-a"), kBranchFormat}, repo);
    if (!result)
        return std::unexpected(result.error());
    return parseBranches(*result);
}

QList<GitBranch> GitService::parseBranches(const QString &output)
{
    // upstream:track gives text such as "[ahead 2, behind 1]"; each count defaults to 0 when its
    // word is absent.
    static const QRegularExpression aheadPattern(QStringLiteral("ahead (\\d+)"));
    static const QRegularExpression behindPattern(QStringLiteral("behind (\\d+)"));
    auto count = [](const QRegularExpression &pattern, const QString &text) {
        const auto match = pattern.match(text);
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    };
    const QString localPrefix = QStringLiteral("refs/heads/");
    const QString remotePrefix = QStringLiteral("refs/remotes/");

    QList<GitBranch> branches;
    for (QStringView line : QStringView(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        GitBranch branch;
        branch.isCurrent = line.startsWith(QLatin1Char('*'));
        if (branch.isCurrent)
            line = line.mid(1);
        // Splitting on NUL yields the format fields; field() reads any missing field as empty.
        const QList<QStringView> parts = line.split(QChar(u'\0'));
        auto field = [&](qsizetype k) {
            return k < parts.size() ? parts[k].toString().trimmed() : QString();
        };
        // Only real refs are branches: this drops "(HEAD detached at …)", "(no branch, rebasing …)"
        // and a remote's symbolic HEAD, whatever their short names look like.
        const QString refName = field(6);
        const bool isLocal = refName.startsWith(localPrefix);
        branch.isRemote = refName.startsWith(remotePrefix);
        if ((!isLocal && !branch.isRemote) || (branch.isRemote && refName.endsWith(QStringLiteral("/HEAD"))))
            continue;
        // From the full name: git shortens an ambiguous name to "heads/x", which is no branch name.
        branch.name = refName.mid(isLocal ? localPrefix.size() : remotePrefix.size());
        if (branch.name.isEmpty())
            continue;
        // parseIsoDate accepts only its two fixed layouts, so any other date text leaves
        // lastCommitDate empty.
        branch.lastCommitDate = parseIsoDate(field(1));
        const QString upstream = field(2);
        branch.lastCommitAuthor = field(3);
        branch.lastCommitEmail = field(4).remove(QLatin1Char('<')).remove(QLatin1Char('>'));
        const QString tracking = field(5);
        if (!tracking.isEmpty()) {
            branch.ahead = count(aheadPattern, tracking);
            branch.behind = count(behindPattern, tracking);
        }
        // A remote-tracking branch counts as having an upstream in itself; a local one needs a
        // configured upstream.
        branch.hasUpstream = branch.isRemote || !upstream.isEmpty();
        branches << branch;
    }
    return branches;
}

GitResult<void> GitService::createBranch(const QString &name, const std::optional<QString> &startPoint,
                                         bool checkout, const QString &repo)
{
    // With checkout, "checkout -b" creates the branch and switches to it; otherwise "branch" only
    // creates it. A given start point goes last in both forms.
    QStringList arguments = checkout ? QStringList{QStringLiteral("checkout"), QStringLiteral("-b"), name}
                                     : QStringList{QStringLiteral("branch"), name};
    if (startPoint)
        arguments << *startPoint;
    return runAction(arguments, repo);
}

GitResult<void> GitService::deleteBranch(const QString &name, bool force, const QString &repo)
{
    // With -d, git refuses to delete a branch that is not merged; -D deletes it regardless.
    return runAction({QStringLiteral("branch"), force ? QStringLiteral("-D") : QStringLiteral("-d"), name},
                     repo);
}

GitResult<void> GitService::renameBranch(const QString &oldName, const QString &newName, const QString &repo)
{
    // -m renames the branch; git refuses when newName already exists.
    return runAction({QStringLiteral("branch"), QStringLiteral("-m"), oldName, newName}, repo);
}

bool GitService::refExists(const QString &ref, const QString &repo)
{
    // ^{commit} requires the ref to resolve to a commit. --quiet makes failure just an exit
    // status, and only that status is used.
    return run({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                ref + QStringLiteral("^{commit}")},
               repo)
        .has_value();
}

} // namespace corvane
