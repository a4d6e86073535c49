/*
 * Prepares the real agent command-line tool for tests: finds its binary in a package folder fixed
 * at build time, reads its version, points it at a fake API through environment variables, and
 * writes a home in which it starts without onboarding, key or trust questions. prepareHome calls
 * executable and version itself, fails early when the binary is missing, and ends by linking the
 * binary into ~/.local/bin and clearing the app's path caches.
 */
#include "support/AgentCli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Platform/StateFile.h"
#include "Services/ClaudeCodeService.h"

namespace corvane::test {

namespace {

QString packageFolder()
{
    return QStringLiteral(CORVANE_AGENT_CLI_DIR "/node_modules/@anthropic-ai/claude-code");
}

// A missing or unreadable file, or content that does not parse to a JSON object, gives an empty
// object.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

std::optional<QString> AgentCli::executable()
{
    const QFileInfo binary(QStringLiteral(CORVANE_AGENT_CLI_DIR "/node_modules/.bin/claude"));
    // The package's placeholder stays when its install step did not run: too small to be the agent.
    if (!binary.exists() || binary.size() < 1024 * 1024)
        return std::nullopt;
    return binary.absoluteFilePath();
}

QString AgentCli::version()
{
    // Empty when package.json is absent or has no version string.
    return readObject(packageFolder() + QStringLiteral("/package.json"))
        .value(QStringLiteral("version"))
        .toString();
}

void AgentCli::routeTo(const QUrl &apiBaseUrl)
{
    // Clears variables from the surrounding shell that would change credentials, model, config
    // folder, cloud provider or proxy, so only the values set below steer the agent.
    for (const char *name : {"ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_MODEL", "ANTHROPIC_SMALL_FAST_MODEL",
                             "CLAUDE_CONFIG_DIR", "CLAUDE_CODE_USE_BEDROCK", "CLAUDE_CODE_USE_VERTEX",
                             "CLAUDE_CODE_OAUTH_TOKEN", "CLAUDECODE", "HTTPS_PROXY", "HTTP_PROXY"})
        qunsetenv(name);
    qputenv("ANTHROPIC_BASE_URL", apiBaseUrl.toString(QUrl::StripTrailingSlash).toUtf8());
    qputenv("ANTHROPIC_API_KEY", kApiKey);
    qputenv("DISABLE_TELEMETRY", "1");
    qputenv("DISABLE_AUTOUPDATER", "1");
    qputenv("DISABLE_ERROR_REPORTING", "1");
    qputenv("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
}

bool AgentCli::prepareHome(const QStringList &trustedFolders)
{
    const std::optional<QString> binary = executable();
    if (!binary)
        return false;
    const QString home = QDir::homePath();

    // The agent rewrites this file as it runs: keep what it wrote.
    const QString configPath = home + QStringLiteral("/.claude.json");
    // Starts from the existing file, so keys written by earlier runs survive; a first run starts
    // from an empty object.
    QJsonObject config = readObject(configPath);
    config.insert(QStringLiteral("hasCompletedOnboarding"), true);
    config.insert(QStringLiteral("lastOnboardingVersion"), version());
    config.insert(QStringLiteral("theme"), QStringLiteral("dark"));
    // The agent remembers an approved key by its last 20 characters.
    const QString key = QString::fromLatin1(kApiKey);
    config.insert(QStringLiteral("customApiKeyResponses"),
                  QJsonObject{{QStringLiteral("approved"), QJsonArray{key.right(20)}},
                              {QStringLiteral("rejected"), QJsonArray()}});
    QJsonObject projects = config.value(QStringLiteral("projects")).toObject();
    for (const QString &folder : trustedFolders) {
        // Trusted under the path as given and as the agent sees it (links resolved).
        for (const QString &path : {QDir::cleanPath(folder), QFileInfo(folder).canonicalFilePath()}) {
            if (path.isEmpty())
                continue;
            // Keeps any other fields of an existing project entry.
            QJsonObject project = projects.value(path).toObject();
            project.insert(QStringLiteral("hasTrustDialogAccepted"), true);
            projects.insert(path, project);
        }
    }
    config.insert(QStringLiteral("projects"), projects);
    if (!StateFile::writeAtomically(configPath, QJsonDocument(config).toJson()))
        return false;

    const QString link = home + QStringLiteral("/.local/bin/claude");
    // QFile::link does not overwrite, so an old link or file is removed first.
    QFile::remove(link);
    if (!QDir().mkpath(QFileInfo(link).path()) || !QFile::link(*binary, link))
        return false;
    // So the app finds the new link rather than a path it remembered.
    ClaudeCodeService::invalidatePathCaches();
    return true;
}

} // namespace corvane::test
