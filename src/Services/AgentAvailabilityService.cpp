/*
 * Detects which coding agents' executables exist on the search path, and whether a custom
 * command's program resolves, keeping the detected set as a notifying property. refresh clears the
 * path caches and runs detection on the shared worker pool. It then hands the result back through
 * the main-thread anchor, where setInstalled emits only on a real change. Command checks take the
 * first program word, expand a leading tilde and search the enriched PATH, also off the main
 * thread.
 */
#include "Services/AgentAvailabilityService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include "Models/CodingAgent.h"
#include "Platform/UserAccount.h"
#include "Services/ClaudeCodeService.h"
#include "Platform/MainThread.h"

namespace corvane {

// Empty functions are replaced by the real detection and cache reset, so only callers that pass
// their own functions replace them.
AgentAvailabilityService::AgentAvailabilityService(Detection detect, Invalidation invalidate, QObject *parent)
    : QObject(parent),
      m_detect(detect ? std::move(detect) : Detection([] { return detectInstalledAgents(); })),
      m_invalidate(invalidate ? std::move(invalidate)
                              : Invalidation([] { ClaudeCodeService::invalidatePathCaches(); }))
{}

void AgentAvailabilityService::setInstalled(const QSet<QString> &installed)
{
    // Equal sets emit nothing, so repeated refreshes with the same tools installed stay silent.
    if (installed == m_installed)
        return;
    m_installed = installed;
    Q_EMIT installedChanged();
}

QFuture<void> AgentAvailabilityService::refresh()
{
    // The functions are captured by copy so the worker never touches the object. invalidate runs
    // before detect so that detection reads freshly built PATH data.
    return QtConcurrent::run(ClaudeCodeService::threadPool(),
                             [detect = m_detect, invalidate = m_invalidate] {
                                 invalidate();
                                 return detect();
                             })
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this](const QSet<QString> &found) { setInstalled(found); }));
}

QFuture<bool> AgentAvailabilityService::commandInstalled(const QString &command) const
{
    const std::optional<QString> token = firstBinaryToken(command);
    // A command with no program word is answered false at once, without using the pool.
    if (!token)
        return QtFuture::makeReadyFuture(false);
    return QtConcurrent::run(ClaudeCodeService::threadPool(),
                             [token = *token] { return resolveToken(token).has_value(); });
}

QSet<QString> AgentAvailabilityService::detectInstalledAgents(const QString &path)
{
    // Empty entries, from "::" or a trailing colon, are skipped.
    const QStringList folders = path.split(u':', Qt::SkipEmptyParts);
    QSet<QString> found;
    for (const CodingAgent &agent : CodingAgent::pickerPresets()) {
        // Presets without an executable name cannot be detected and are never reported.
        if (!agent.binaryName)
            continue;
        for (const QString &folder : folders) {
            // The first folder holding an executable file of that name is enough; later folders
            // are not checked.
            if (isExecutableFile(folder + u'/' + *agent.binaryName)) {
                found.insert(agent.id);
                break;
            }
        }
    }
    return found;
}

QSet<QString> AgentAvailabilityService::detectInstalledAgents()
{
    return detectInstalledAgents(ClaudeCodeService::enrichedPATH());
}

QSet<QString> AgentAvailabilityService::detectInstalledAgentsFast()
{
    return detectInstalledAgents(ClaudeCodeService::enrichedPATHFast());
}

std::optional<QString> AgentAvailabilityService::firstBinaryToken(const QString &command)
{
    // Only the space character separates words; tabs stay inside a word.
    qsizetype i = 0;
    const qsizetype n = command.size();
    while (true) {
        while (i < n && command[i] == u' ')
            ++i;
        if (i >= n)
            return std::nullopt;
        QString token;
        const QChar first = command[i];
        // A quoted first word runs to the matching quote, spaces included: "\"/opt/my tool\" -x"
        // gives /opt/my tool. With no closing quote, the rest of the line is taken.
        if (first == u'"' || first == u'\'') {
            const qsizetype close = command.indexOf(first, i + 1);
            token = close < 0 ? command.mid(i + 1) : command.mid(i + 1, close - i - 1);
            return token;
        }
        const qsizetype space = command.indexOf(u' ', i);
        const qsizetype end = space < 0 ? n : space;
        token = command.mid(i, end - i);
        // Words like FOO=1 are skipped as assignments, so "FOO=1 BAR=2 claude -p" gives claude. A
        // word starting with / or ~ counts as a path even if it holds '='.
        if (token.contains(u'=') && !token.startsWith(u'/') && !token.startsWith(u'~')) {
            i = end;
            continue;
        }
        return token;
    }
}

QString AgentAvailabilityService::expandTilde(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // For "~bob/x" the user is bob and the rest is "/x"; for "~" both the user and the rest are
    // empty.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    const std::optional<QString> home = UserAccount::homeFolder(user);
    // An unknown user leaves the path untouched.
    return home ? *home + rest : path;
}

bool AgentAvailabilityService::isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

std::optional<QString> AgentAvailabilityService::resolveToken(const QString &token,
                                                              const ExecutableTest &isExecutable)
{
    // A variable in the program's name is the shell's to expand: trust it.
    if (token.contains(u'$'))
        return token;
    // Without an injected test, a path passes when it is a regular file with execute permission.
    const ExecutableTest test = isExecutable ? isExecutable : ExecutableTest(&isExecutableFile);
    const QString expanded = expandTilde(token);
    // A name containing a slash is checked only at that path. A bare name is searched through the
    // enriched PATH, and the first match wins.
    if (expanded.contains(u'/'))
        return test(expanded) ? std::optional<QString>(expanded) : std::nullopt;
    for (const QString &folder : ClaudeCodeService::enrichedPATH().split(u':', Qt::SkipEmptyParts)) {
        const QString candidate = folder + u'/' + expanded;
        if (test(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace corvane
