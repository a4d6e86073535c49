/*
 * Works out which GitHub credential is in effect, the stored token before the gh tool's, and
 * reports it through changed() and settled() on the main thread. refresh() settles at once when
 * the answer is known without blocking; otherwise credential() runs on a two-thread pool and its
 * answer settles only if no newer refresh() began. The gh token is looked up once per process
 * under g_ghLock, and an absent token is kept too. A gitHubAuthChanged notification triggers
 * refresh().
 */
#include "Services/GitHubAuth.h"

#include <algorithm>
#include <atomic>

#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/AppNotifications.h"
#include "Platform/MainThread.h"
#include "Platform/ProcessRunner.h"
#include "Services/ClaudeCodeService.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"

namespace corvane {

namespace {

// The look-ups wait on the Secret Service and on the gh tool: never on the GUI thread.
QThreadPool *lookUpPool()
{
    // Made once on first use and never deleted; at most two look-ups run at a time.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

// Set through setGhDeadlineMs and read on a worker, hence atomic.
std::atomic<int> g_ghDeadlineMs{30000};
QMutex g_ghLock;
// Unset until looked up; then the tool's token or its absence, for the life of the process.
std::optional<std::optional<QString>> g_ghToken;

std::optional<QString> runGhAuthToken()
{
    const QString gh = QStandardPaths::findExecutable(
        QStringLiteral("gh"), ClaudeCodeService::enrichedPATHFast().split(u':', Qt::SkipEmptyParts));
    if (gh.isEmpty())
        return std::nullopt;
    ProcessRunner::Options options;
    options.program = gh;
    options.arguments = {QStringLiteral("auth"), QStringLiteral("token"), QStringLiteral("--hostname"),
                         GitHubService::webBaseUrl().host()};
    options.captureStandardError = false;
    options.timeoutMs = g_ghDeadlineMs.load();
    options.newSession = true;
    options.outputLimit = 64 * 1024;
    const ProcessRunner::Result result = ProcessRunner::run(options);
    const QString token = QString::fromUtf8(result.standardOutput).trimmed();
    // Rejected when gh fails or, after trimming, prints nothing or more than one line; "abc\n"
    // yields "abc".
    if (!result.succeeded() || token.isEmpty() || token.contains(u'\n'))
        return std::nullopt;
    return token;
}

GitHubAuth::Credential fromTokens(const std::optional<QString> &stored, const std::optional<QString> &gh)
{
    // The stored token wins; with neither token the Credential is default-constructed.
    if (stored)
        return {GitHubAuth::Source::app, *stored};
    if (gh)
        return {GitHubAuth::Source::ghTool, *gh};
    return {};
}

} // namespace

GitHubAuth &GitHubAuth::shared()
{
    // Never destroyed: workers may answer after the application object is gone.
    static GitHubAuth *auth = new GitHubAuth;
    return *auth;
}

GitHubAuth::GitHubAuth()
{
    connect(&AppNotifications::instance(), &AppNotifications::posted, this, [this](const QString &name) {
        if (name == AppNotifications::gitHubAuthChanged)
            refresh();
    });
}

void GitHubAuth::refresh()
{
    // A later refresh() raises the generation, so an older worker's answer is dropped.
    const quint64 generation = ++m_generation;
    // A known answer settles before refresh() returns.
    if (const std::optional<Credential> known = knownCredential())
        return settle(*known);
    m_refreshing = true;
    QtConcurrent::run(lookUpPool(), &GitHubAuth::credential)
        .then(MainThread::anchor(), MainThread::guarded(this, [this, generation](const Credential &credential) {
                  if (generation == m_generation)
                      settle(credential);
              }));
}

void GitHubAuth::settle(const Credential &credential)
{
    m_refreshing = false;
    // changed() fires on the first settle or on a new source only; the same source with another
    // token does not fire it.
    const bool differs = !m_known || credential.source != m_source;
    m_known = true;
    m_source = credential.source;
    if (differs)
        Q_EMIT changed();
    Q_EMIT settled();
}

std::optional<QString> GitHubAuth::storedToken()
{
    auto token = KeychainService::shared().getGitHubToken();
    // An empty stored token counts as none.
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

std::optional<QString> GitHubAuth::ghToken()
{
    // The lock is held across the whole gh run, so concurrent callers wait and share its result.
    QMutexLocker lock(&g_ghLock);
    if (!g_ghToken)
        g_ghToken = runGhAuthToken();
    return *g_ghToken;
}

GitHubAuth::Credential GitHubAuth::credential()
{
    const std::optional<QString> stored = storedToken();
    // gh is only run when nothing is stored.
    return fromTokens(stored, stored ? std::nullopt : ghToken());
}

std::optional<GitHubAuth::Credential> GitHubAuth::knownCredential()
{
    const auto cached = KeychainService::shared().cached(KeychainService::KeychainKey::githubToken);
    // No cached keychain entry means the answer is unknown here.
    if (!cached)
        return std::nullopt;
    std::optional<QString> stored = *cached;
    if (stored && stored->isEmpty())
        stored.reset();
    if (stored)
        return fromTokens(stored, std::nullopt);
    // The look-up may be running: never wait for it here.
    if (!g_ghLock.tryLock())
        return std::nullopt;
    const std::optional<std::optional<QString>> gh = g_ghToken;
    g_ghLock.unlock();
    // gh not yet asked: unknown, so refresh() looks it up on a worker.
    if (!gh)
        return std::nullopt;
    return fromTokens(std::nullopt, *gh);
}

void GitHubAuth::setGhDeadlineMs(int milliseconds)
{
    // Values below 1, such as 0, become 1 ms.
    g_ghDeadlineMs = std::max(1, milliseconds);
}

void GitHubAuth::forgetGhTokenForTesting()
{
    QMutexLocker lock(&g_ghLock);
    // The next ghToken() runs gh again.
    g_ghToken.reset();
}

} // namespace corvane
