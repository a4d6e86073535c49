/*
 * Derives each repository's coordination folder from a hash of its canonical path, and moves
 * folders kept under the key of the path as given. It builds the one-line MCP configuration that
 * starts the generated server with that folder in its environment. Building a configuration also
 * queues, once per process, a step that adds the coordination allow rule unless the user has
 * disabled it. A file-level flag, shared with the test seams, records that this step was queued.
 */
#include "Services/CoordinationServerService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "Services/ContextHookService.h"

namespace corvane {

namespace {
bool didEnsureCoordinationAllowlist = false;

// Hashes the UTF-8 bytes with SHA-256 and keeps the first 16 of the 64 lower-case hex digits. Two
// spellings of one path therefore give two different keys.
QString keyOfText(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(16));
}
} // namespace

QString CoordinationServerService::coordinationBaseDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Corvane Lite/Coordination");
}

QString CoordinationServerService::canonicalRepoPath(const QString &repoPath)
{
    const QFileInfo info(repoPath);
    // An empty canonical path means the path does not exist, so the cleaned absolute path is used
    // and a repository not yet on disk still gets a stable key.
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
    // The size check keeps the root "/" whole while "/repo/" becomes "/repo".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString CoordinationServerService::repoKey(const QString &repoPath)
{
    return keyOfText(canonicalRepoPath(repoPath));
}

QString CoordinationServerService::coordinationDirectory(const QString &repoPath)
{
    return coordinationBaseDirectory() + QLatin1Char('/') + repoKey(repoPath);
}

int CoordinationServerService::migrateLegacyFolders(const QStringList &repoPaths)
{
    // Agents started before paths were made canonical wrote under the key of the path as given;
    // their claims, records and presence move along once, while no agent writes to either.
    const QString base = coordinationBaseDirectory();
    int moved = 0;
    for (const QString &repoPath : repoPaths) {
        const QString folder = base + QLatin1Char('/') + repoKey(repoPath);
        // The legacy key differs from the canonical one only when the given path is not canonical,
        // for example "/repo/" against "/repo". A legacy folder that is a symbolic link is left in
        // place.
        const QString legacy = base + QLatin1Char('/') + keyOfText(repoPath);
        // rename() never replaces a folder that holds anything, so a canonical one is never lost.
        if (legacy != folder && QFileInfo(legacy).isDir() && !QFileInfo(legacy).isSymLink() &&
            QDir().rename(legacy, folder))
            ++moved;
    }
    return moved;
}

std::optional<QString> CoordinationServerService::serverScriptURL()
{
    return ContextHookService::writeGeneratedScript(QStringLiteral("coordination-server.mjs"));
}

std::optional<QString> CoordinationServerService::mcpConfigJSON(const QString &repoPath, const QString &agentId,
                                                                const QString &label)
{
    if (repoPath.isEmpty())
        return std::nullopt;
    const std::optional<QString> script = serverScriptURL();
    if (!script)
        return std::nullopt;
    ensureCoordinationToolsAllowlisted();
    // Lower-cased to match the lower-case pane UUIDs that the coordination records use as agent
    // ids.
    const QJsonObject env{
        {QStringLiteral("CV_COORD_DIR"), coordinationDirectory(repoPath)},
        {QStringLiteral("CV_AGENT_ID"), agentId.toLower()},
        {QStringLiteral("CV_AGENT_LABEL"), label},
        {QStringLiteral("CV_REPO"), repoPath},
    };
    const QJsonObject server{
        {QStringLiteral("command"), QStringLiteral("node")},
        {QStringLiteral("args"), QJsonArray{*script}},
        {QStringLiteral("env"), env},
    };
    const QJsonObject config{
        {QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("corvane-coordination"), server}}}};
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

void CoordinationServerService::ensureCoordinationToolsAllowlisted()
{
    if (didEnsureCoordinationAllowlist)
        return;
    // Set before the queued step runs, so configurations built meanwhile queue nothing. It stays
    // set even when the rule is disabled or adding it fails.
    didEnsureCoordinationAllowlist = true;
    // Queued on the application object, so the step runs later from that object's event loop and
    // not inside the caller.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            const std::optional<QVariantList> disabled = UserDefaults::standard().list(disabledExtraAllowRulesKey);
            if (disabled && disabled->contains(QVariant(allowRule)))
                return;
            (void)ClaudeCodeService::addAllowRule(allowRule);
        },
        Qt::QueuedConnection);
}

void CoordinationServerService::resetAllowlistFlagForTesting()
{
    didEnsureCoordinationAllowlist = false;
}

bool CoordinationServerService::didEnsureAllowlistForTesting()
{
    return didEnsureCoordinationAllowlist;
}

} // namespace corvane
