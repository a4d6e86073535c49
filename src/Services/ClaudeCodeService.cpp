/*
 * Finds the claude executable and the environment to run it in, checks whether it is signed in,
 * and edits its settings JSON file. The login shell's PATH is captured once on a worker thread and
 * cached under a mutex. The GUI thread never waits for that capture: it gets what is cached and
 * starts a warm-up. The executable's location is cached separately, and a failed lookup is cached
 * only once the shell PATH is known. Settings edits go through mutateSettings, which keeps the
 * rest of the file and refuses a file that is empty or holds no JSON object.
 */
#include "Services/ClaudeCodeService.h"

#include <atomic>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include "Models/ClaudePermissionMode.h"
#include "Platform/TextTools.h"
#include "Platform/UserAccount.h"
#include "Platform/ProcessRunner.h"
#include "Platform/StateFile.h"
#include "Services/ClaudeSessionService.h"

namespace corvane {

namespace {

QMutex g_shellPATHLock;
// Empty until a capture succeeds; guarded by g_shellPATHLock, which a worker holds for the whole
// capture.
std::optional<QString> g_cachedShellPATH;
QMutex g_claudePathLock;
std::optional<QString> g_cachedClaudePath;
// Kept apart from the cached path because "looked and found nothing" is a valid cached answer.
bool g_claudePathResolved = false;
// Set while a warm-up job is queued or running, so only one exists at a time.
std::atomic<bool> g_warming = false;
std::atomic<bool> g_shellPATHCaptured = false;
// Read at each capture, so a change made with setShellTimeout applies to the next one.
std::atomic<int> g_shellTimeoutMs = ClaudeCodeService::kShellTimeoutMs;
QMutex g_toolFoldersLock;
// When set, it replaces the fixed folder list in enrichedPATH and the candidate folders in
// locateTool.
std::optional<QStringList> g_toolFoldersOverride;

std::optional<QStringList> toolFoldersOverride()
{
    QMutexLocker locker(&g_toolFoldersLock);
    return g_toolFoldersOverride;
}

// The markers wrap PATH in the shell's output, so any text printed by startup files around it is
// ignored.
const QString kStartMarker = QStringLiteral("__CVPATH__");
const QString kEndMarker = QStringLiteral("__CVEND__");
constexpr int kAuthTimeoutMs = 15000;

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // False when no application object exists, so code without one takes the blocking worker path.
    return app && QThread::currentThread() == app->thread();
}

std::optional<ClaudeAuthStatus> authFromObject(const QJsonObject &object)
{
    // An object counts only when "loggedIn" is a real boolean; "email" is optional and dropped
    // unless it is a string.
    const QJsonValue loggedIn = object.value(QStringLiteral("loggedIn"));
    if (!loggedIn.isBool())
        return std::nullopt;
    ClaudeAuthStatus status;
    status.loggedIn = loggedIn.toBool();
    const QJsonValue email = object.value(QStringLiteral("email"));
    if (email.isString())
        status.email = email.toString();
    return status;
}

std::optional<ClaudeAuthStatus> runAuthCheckOnce(const QString &executable)
{
    ProcessRunner::Options options;
    options.program = executable;
    options.arguments = {QStringLiteral("auth"), QStringLiteral("status")};
    options.environment = ClaudeCodeService::makeEnvironment();
    options.captureStandardError = false;
    options.timeoutMs = kAuthTimeoutMs;
    options.newSession = true;
    const ProcessRunner::Result result = ProcessRunner::run(options);
    // A failed start, a timeout or too much output gives none, which the caller treats as an
    // attempt to repeat.
    if (!result.started || result.timedOut || result.outputLimitExceeded)
        return std::nullopt;
    return ClaudeCodeService::parseAuthStatus(result.standardOutput);
}

QJsonObject objectMember(const QJsonObject &root, const QString &key)
{
    const QJsonValue v = root.value(key);
    return v.isObject() ? v.toObject() : QJsonObject();
}

QStringList allowList(const QJsonObject &permissions)
{
    QStringList rules;
    const QJsonValue v = permissions.value(QStringLiteral("allow"));
    if (!v.isArray())
        return rules;
    for (const QJsonValue &item : v.toArray()) {
        if (item.isString())
            rules.append(item.toString());
    }
    return rules;
}

enum class SettingsRead
{
    Missing,
    Ok,
    Invalid
};

SettingsRead readSettingsObject(const QString &filePath, QJsonObject *object)
{
    const StateFile::TextReadResult r = StateFile::readUtf8(filePath);
    // A missing file is reported apart from an unreadable one, so callers can tell "no settings"
    // from "bad settings".
    if (r.status == StateFile::TextStatus::Missing)
        return SettingsRead::Missing;
    if (r.status != StateFile::TextStatus::Ok)
        return SettingsRead::Invalid;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.text.toUtf8(), &error);
    // Valid JSON whose top level is not an object, such as an array, is Invalid.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return SettingsRead::Invalid;
    *object = doc.object();
    return SettingsRead::Ok;
}

} // namespace

QThreadPool *ClaudeCodeService::threadPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // At least four threads, even where fewer cores are reported; an ideal count of 2 still
        // gives 4.
        p->setMaxThreadCount(qMax(4, QThread::idealThreadCount()));
        return p;
    }();
    return pool;
}

// ---- login shell PATH ----

QString ClaudeCodeService::chooseLoginShell(const QString &envShell, const QString &passwdShell,
                                            bool zshExists)
{
    // Precedence: the SHELL value, then the account's shell, then /bin/zsh if it exists, else
    // /bin/bash.
    if (!envShell.isEmpty())
        return envShell;
    if (!passwdShell.isEmpty())
        return passwdShell;
    return zshExists ? QStringLiteral("/bin/zsh") : QStringLiteral("/bin/bash");
}

QString ClaudeCodeService::loginShell()
{
    // The environment's choice wins; the account lookup and the file check only when it is unset.
    const QString envShell = qEnvironmentVariable("SHELL");
    if (!envShell.isEmpty())
        return envShell;
    return chooseLoginShell(envShell, UserAccount::currentUserShell(),
                            QFileInfo(QStringLiteral("/bin/zsh")).isExecutable());
}

std::optional<QString> ClaudeCodeService::parseShellPATH(const QByteArray &output)
{
    const auto text = StateFile::decodeUtf8(output);
    if (!text)
        return std::nullopt;
    // Both markers must be present with the end after the start. For output
    // "hello\n__CVPATH__/usr/bin:/bin__CVEND__" the result is "/usr/bin:/bin"; an empty or blank
    // value gives none.
    const qsizetype start = text->indexOf(kStartMarker);
    const qsizetype end = text->indexOf(kEndMarker);
    if (start < 0 || end < 0 || end < start + kStartMarker.size())
        return std::nullopt;
    const qsizetype from = start + kStartMarker.size();
    const QString path = text->mid(from, end - from).trimmed();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> ClaudeCodeService::captureShellPATH(const QString &shell, int timeoutMs)
{
    ProcessRunner::Options options;
    options.program = shell;
    // "-i" as well as "-l" makes the shell read interactive startup files too, where PATH is often
    // extended. TERM=dumb is set in the environment passed to that shell.
    options.arguments = {QStringLiteral("-lic"), QStringLiteral("printf '__CVPATH__%s__CVEND__' \"$PATH\"")};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    options.environment = env;
    options.captureStandardError = false;
    options.timeoutMs = timeoutMs;
    options.newSession = true;
    const ProcessRunner::Result result = ProcessRunner::run(options);
    if (!result.started || result.timedOut || result.outputLimitExceeded)
        return std::nullopt;
    return parseShellPATH(result.standardOutput);
}

std::optional<QString> ClaudeCodeService::loginShellPATH()
{
    if (onGuiThread()) {
        // A slow shell must never freeze the window: answer what we have.
        if (g_shellPATHLock.tryLock()) {
            const std::optional<QString> cached = g_cachedShellPATH;
            g_shellPATHLock.unlock();
            if (cached)
                return cached;
        }
        // A miss, or a busy lock, starts a background capture and returns none straight away.
        warmShellPATH();
        return std::nullopt;
    }
    // Held through the capture, so concurrent workers wait and then reuse the first result instead
    // of starting more shells.
    QMutexLocker locker(&g_shellPATHLock);
    if (g_cachedShellPATH)
        return g_cachedShellPATH;
    const std::optional<QString> captured = captureShellPATH(loginShell(), g_shellTimeoutMs.load());
    // A failed capture is not cached, so the next call tries again.
    if (captured) {
        g_cachedShellPATH = captured;
        g_shellPATHCaptured = true;
    }
    return captured;
}

bool ClaudeCodeService::shellPATHCaptured()
{
    return g_shellPATHCaptured;
}

void ClaudeCodeService::warmShellPATH()
{
    // One warm-up at a time; later callers share its capture through the cache.
    if (g_warming.exchange(true))
        return;
    (void)QtConcurrent::run(threadPool(), [] {
        (void)loginShellPATH();
        // Cleared only after the capture, so calls made while it runs do not queue a second one.
        g_warming = false;
    });
}

void ClaudeCodeService::invalidatePathCaches()
{
    {
        // The two caches are cleared under their own locks one after the other, never nested, so
        // no lock-order rule is needed.
        QMutexLocker locker(&g_shellPATHLock);
        g_cachedShellPATH.reset();
        g_shellPATHCaptured = false;
    }
    QMutexLocker locker(&g_claudePathLock);
    g_cachedClaudePath.reset();
    g_claudePathResolved = false;
}

// ---- enriched PATH and environment ----

QString ClaudeCodeService::linuxbrewBinFolder()
{
    return QStringLiteral("/home/linuxbrew/.linuxbrew/bin");
}

QString ClaudeCodeService::npmGlobalBinFolder()
{
    // Precedence: the upper-case variable, then the lower-case one, then the user's .npmrc, then
    // ~/.npm-global.
    QString prefix = qEnvironmentVariable("NPM_CONFIG_PREFIX");
    if (prefix.isEmpty())
        prefix = qEnvironmentVariable("npm_config_prefix");
    if (prefix.isEmpty()) {
        // The user's own npm configuration, where "npm config set prefix" writes.
        const auto npmrc = StateFile::readUtf8(QDir::homePath() + QStringLiteral("/.npmrc"));
        if (npmrc.status == StateFile::TextStatus::Ok) {
            for (const QString &line : npmrc.text.split(u'\n')) {
                const QString l = line.trimmed();
                const qsizetype eq = l.indexOf(u'=');
                // The key must come before a non-leading "="; the loop goes on after a match, so
                // the last "prefix" line wins.
                if (eq > 0 && l.left(eq).trimmed() == QLatin1String("prefix"))
                    prefix = l.mid(eq + 1).trimmed();
            }
        }
    }
    // A leading "~/" is expanded; for example "~/tools" becomes the home folder followed by
    // "/tools".
    if (prefix.startsWith(QLatin1String("~/")))
        prefix = QDir::homePath() + prefix.mid(1);
    if (prefix.isEmpty())
        prefix = QDir::homePath() + QStringLiteral("/.npm-global");
    return prefix + QStringLiteral("/bin");
}

QString ClaudeCodeService::enrichedPATH(const std::optional<QString> &base)
{
    // Without a base, the process's own PATH is used.
    const QString basePath = base ? *base : qEnvironmentVariable("PATH");
    QStringList entries = basePath.split(u':', Qt::SkipEmptyParts);
    if (const auto folders = toolFoldersOverride())
        entries << *folders;
    else
        entries << QStringLiteral("/opt/homebrew/bin") << QStringLiteral("/usr/local/bin")
                << QDir::homePath() + QStringLiteral("/.local/bin") << QStringLiteral("/usr/bin")
                << QStringLiteral("/bin") << QStringLiteral("/usr/sbin") << QStringLiteral("/sbin")
                << linuxbrewBinFolder() << npmGlobalBinFolder();
    // Duplicates are dropped and the first occurrence kept, so base entries keep their order ahead
    // of the appended folders. For example, "/usr/bin:/bin" followed by the fixed list gives
    // "/usr/bin:/bin:/opt/homebrew/bin:…" with the later /usr/bin and /bin left out.
    QStringList kept;
    QSet<QString> seen;
    for (const QString &entry : std::as_const(entries)) {
        if (entry.isEmpty() || seen.contains(entry))
            continue;
        seen.insert(entry);
        kept.append(entry);
    }
    return kept.join(u':');
}

QString ClaudeCodeService::enrichedPATHFast()
{
    std::optional<QString> cached;
    // If a capture holds the lock, the shell PATH is skipped instead of waiting.
    if (g_shellPATHLock.tryLock()) {
        cached = g_cachedShellPATH;
        g_shellPATHLock.unlock();
    }
    return enrichedPATH(cached);
}

QProcessEnvironment ClaudeCodeService::makeEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), enrichedPATH());
    env.insert(QStringLiteral("HOME"), QDir::homePath());
    // NO_COLOR=1 is added to the tool's environment.
    env.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    return env;
}

// ---- the tool's executable ----

void ClaudeCodeService::setToolFoldersForTesting(const std::optional<QStringList> &folders)
{
    QMutexLocker locker(&g_toolFoldersLock);
    g_toolFoldersOverride = folders;
}

void ClaudeCodeService::setShellTimeout(std::chrono::milliseconds timeout)
{
    g_shellTimeoutMs = int(timeout.count());
}

std::optional<QString> ClaudeCodeService::locateTool(const QString &name, const QStringList &candidateFolders)
{
    // Existence alone qualifies a candidate here; only the PATH search below uses
    // QStandardPaths::findExecutable.
    for (const QString &folder : toolFoldersOverride().value_or(candidateFolders)) {
        const QString candidate = folder + u'/' + name;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    const QString found = QStandardPaths::findExecutable(
        name, makeEnvironment().value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts));
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

std::optional<QString> ClaudeCodeService::claudePath()
{
    {
        QMutexLocker locker(&g_claudePathLock);
        if (g_claudePathResolved)
            return g_cachedClaudePath;
    }
    const QString home = QDir::homePath();
    // On a worker this waits for the login shell's PATH; on the GUI thread it may not be known
    // yet, and a miss on a PATH without its folders is looked up again later.
    (void)loginShellPATH();
    // Read after the call above, so on a worker this reflects the capture that just finished.
    const bool complete = shellPATHCaptured();
    const std::optional<QString> found = locateTool(
        QStringLiteral("claude"),
        {QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/bin"),
         home + QStringLiteral("/.local/bin"), linuxbrewBinFolder(), npmGlobalBinFolder()});
    // A miss is not cached while the shell PATH is unknown, so a later call can still find the
    // tool in folders that only the shell PATH adds; a hit is cached at once.
    if (!found && !complete)
        return found;
    QMutexLocker locker(&g_claudePathLock);
    g_cachedClaudePath = found;
    g_claudePathResolved = true;
    return found;
}

// ---- sign-in state ----

std::optional<ClaudeAuthStatus> ClaudeCodeService::parseAuthStatus(const QByteArray &output)
{
    const auto text = StateFile::decodeUtf8(output);
    if (!text)
        return std::nullopt;
    const QJsonDocument whole = QJsonDocument::fromJson(text->toUtf8());
    // The whole output is tried as one object first. Otherwise each line starting with "{" is
    // tried, and the first with a boolean "loggedIn" wins; for example, a log line followed by
    // {"loggedIn":true} gives signed in.
    if (whole.isObject()) {
        if (auto status = authFromObject(whole.object()))
            return status;
    }
    for (const QString &rawLine : text->split(u'\n')) {
        const QString line = TextTools::trimSpacesAndTabs(rawLine);
        if (!line.startsWith(u'{'))
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        if (!doc.isObject())
            continue;
        if (auto status = authFromObject(doc.object()))
            return status;
    }
    return std::nullopt;
}

QFuture<ClaudeAuthStatus> ClaudeCodeService::checkAuthStatus()
{
    return QtConcurrent::run(threadPool(), [] {
        const std::optional<QString> executable = claudePath();
        // A missing executable gives a definite "not signed in", unlike the unknown result below.
        if (!executable)
            return ClaudeAuthStatus{false, std::nullopt};
        // Up to three attempts with 500 ms pauses between them, so at most two pauses; each
        // attempt may take up to 15 s.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0)
                QThread::msleep(500);
            if (auto status = runAuthCheckOnce(*executable))
                return *status;
        }
        // The tool runs but says nothing we can read: unknown, not signed in.
        return ClaudeAuthStatus{std::nullopt, std::nullopt};
    });
}

QString ClaudeCodeService::aiErrorMessage(const QString &standardError, const QString &output)
{
    // Both streams are joined and lower-cased, so the hints match regardless of case and of which
    // stream printed them.
    const QString combined = (standardError + u' ' + output).toLower();
    static const char *const kSignInHints[] = {"logged in",        "log in",       "login",
                                               "authenticate",     "unauthorized", "invalid api key",
                                               "not authenticated"};
    for (const char *hint : kSignInHints) {
        if (combined.contains(QLatin1String(hint)))
            return QStringLiteral(
                "Claude Code isn't signed in. Run `claude` in a terminal once to log in, then try again.");
    }
    const QString err = standardError.trimmed();
    // Standard error is preferred over output; either is cut to 200 characters.
    if (!err.isEmpty())
        return TextTools::leftCharacters(err, 200);
    const QString out = output.trimmed();
    if (!out.isEmpty())
        return TextTools::leftCharacters(out, 200);
    return QStringLiteral("Claude returned nothing. Make sure Claude Code is installed and signed in.");
}

// ---- settings file ----

QString ClaudeCodeService::settingsFilePath()
{
    return QDir::homePath() + QStringLiteral("/.claude/settings.json");
}

bool ClaudeCodeService::mutateSettings(const QString &filePath,
                                       const std::function<bool(QJsonObject &)> &change)
{
    // An existing file without a JSON object in it is the agent's to mend, not ours to replace;
    // an empty one counts as such, as it always did here.
    const StateFile::ReadResult current = StateFile::read(filePath);
    // A file that exists but holds only whitespace is left untouched and reported as not saved.
    if (current.status == StateFile::ReadStatus::Ok && current.data.trimmed().isEmpty())
        return false;
    // The agent writes this file too: its edits, key order and number text are kept.
    return StateFile::updateJsonObject(filePath, change).has_value();
}

std::optional<QString> ClaudeCodeService::defaultPermissionMode(const QString &filePath)
{
    // Asked for every permission request: read again only when the file changed.
    struct Cached
    {
        StateFile::Stamp stamp;
        std::optional<QString> mode;
    };
    static QMutex mutex;
    static QHash<QString, Cached> cache;
    // The stamp is taken before the read. A cached entry is used only when the stamp matches and
    // the file exists, so a missing file is checked again on every call.
    const StateFile::Stamp stamp = StateFile::stampOf(filePath);
    {
        QMutexLocker lock(&mutex);
        const auto found = cache.constFind(filePath);
        if (found != cache.constEnd() && found->stamp == stamp && stamp.exists)
            return found->mode;
    }
    std::optional<QString> mode = readDefaultPermissionMode(filePath);
    // Kept only when the file did not change while it was read.
    if (StateFile::stampOf(filePath) == stamp) {
        QMutexLocker lock(&mutex);
        cache.insert(filePath, Cached{stamp, mode});
    }
    return mode;
}

std::optional<QString> ClaudeCodeService::readDefaultPermissionMode(const QString &filePath)
{
    QJsonObject root;
    if (readSettingsObject(filePath, &root) != SettingsRead::Ok)
        return std::nullopt;
    const QJsonValue permissions = root.value(QStringLiteral("permissions"));
    if (!permissions.isObject())
        return std::nullopt;
    const QJsonValue mode = permissions.toObject().value(QStringLiteral("defaultMode"));
    if (!mode.isString())
        return std::nullopt;
    return mode.toString();
}

bool ClaudeCodeService::saveDefaultPermissionMode(const QString &mode, const QString &filePath)
{
    return mutateSettings(filePath, [&](QJsonObject &root) {
        QJsonObject permissions = objectMember(root, QStringLiteral("permissions"));
        const QJsonValue current = permissions.value(QStringLiteral("defaultMode"));
        // Returns false, meaning no change, when the same mode is already stored.
        if (current.isString() && current.toString() == mode)
            return false;
        permissions.insert(QStringLiteral("defaultMode"), mode);
        root.insert(QStringLiteral("permissions"), permissions);
        return true;
    });
}

bool ClaudeCodeService::addAllowRule(const QString &rule, const QString &filePath)
{
    return mutateSettings(filePath, [&](QJsonObject &root) {
        QJsonObject permissions = objectMember(root, QStringLiteral("permissions"));
        QStringList rules = allowList(permissions);
        if (rules.contains(rule))
            return false;
        rules.append(rule);
        // The rule is appended after the existing string rules; entries in "allow" that are not
        // strings are dropped when the list is written back.
        permissions.insert(QStringLiteral("allow"), QJsonArray::fromStringList(rules));
        root.insert(QStringLiteral("permissions"), permissions);
        return true;
    });
}

bool ClaudeCodeService::removeAllowRule(const QString &rule, const QString &filePath)
{
    return mutateSettings(filePath, [&](QJsonObject &root) {
        QJsonObject permissions = objectMember(root, QStringLiteral("permissions"));
        QStringList rules = allowList(permissions);
        if (!rules.contains(rule))
            return false;
        // removeAll also drops any duplicates of the rule.
        rules.removeAll(rule);
        permissions.insert(QStringLiteral("allow"), QJsonArray::fromStringList(rules));
        root.insert(QStringLiteral("permissions"), permissions);
        return true;
    });
}

bool ClaudeCodeService::setManagedAllowRules(const QStringList &rules, const QSet<QString> &knownIds,
                                             const QString &filePath)
{
    return mutateSettings(filePath, [&](QJsonObject &root) {
        QJsonObject permissions = objectMember(root, QStringLiteral("permissions"));
        QStringList managed = rules;
        QStringList own;
        // Existing entries found in knownIds are dropped and replaced by rules; all others are
        // kept as the user's own.
        for (const QString &existing : allowList(permissions)) {
            if (!knownIds.contains(existing))
                own.append(existing);
        }
        // Plain code-unit order, so upper case sorts before lower case.
        std::sort(managed.begin(), managed.end());
        std::sort(own.begin(), own.end());
        // Managed rules come first, then the user's own, each sorted. With rules {"b","A"},
        // existing ["x","A"] and known ids {"A","b"}, the result is ["A","b","x"].
        permissions.insert(QStringLiteral("allow"), QJsonArray::fromStringList(managed + own));
        root.insert(QStringLiteral("permissions"), permissions);
        return true;
    });
}

QString ClaudeCodeService::effectiveHookPermissionMode(ClaudeCodeMode claudeMode, const QString &filePath)
{
    // Plan mode overrides whatever the settings file says.
    if (claudeMode == ClaudeCodeMode::plan)
        return QStringLiteral("plan");
    // A missing or unreadable mode becomes "default" before going through ClaudePermissionMode's
    // mapping.
    const QString stored = defaultPermissionMode(filePath).value_or(QStringLiteral("default"));
    return ClaudePermissionMode::fromConfigValue(stored).configValue();
}

QStringList ClaudeCodeService::claudeLaunchArgs(const QString &sessionId, bool sessionExists,
                                                ClaudeModel model, ClaudeCodeMode mode,
                                                const std::optional<QString> &systemPromptFile,
                                                const std::optional<QString> &mcpConfigFile,
                                                const std::optional<QString> &settingsFile)
{
    QStringList args;
    // A session flag is added only for an id that isSessionId accepts: "--resume" for an existing
    // session, otherwise "--session-id" to create it.
    if (ClaudeSessionService::isSessionId(sessionId))
        args << (sessionExists ? QStringLiteral("--resume") : QStringLiteral("--session-id")) << sessionId;
    // Sonnet gets no "--model" flag; every other model passes its CLI name.
    if (model != ClaudeModel::sonnet)
        args << QStringLiteral("--model") << cliName(model);
    if (mode == ClaudeCodeMode::plan)
        args << QStringLiteral("--permission-mode") << QStringLiteral("plan");
    if (systemPromptFile)
        args << QStringLiteral("--append-system-prompt-file") << *systemPromptFile;
    if (mcpConfigFile)
        args << QStringLiteral("--mcp-config") << *mcpConfigFile;
    if (settingsFile)
        args << QStringLiteral("--settings") << *settingsFile;
    return args;
}

} // namespace corvane
