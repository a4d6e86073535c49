/*
 * Builds the per-launch settings JSON for the default agent and writes out the node scripts that
 * settings point at. writeGeneratedScript copies a script from the application's compiled-in
 * "hooks" resources into scriptFolder(), skipping the write when the file already holds the same
 * bytes; hookScriptURL and postHookScriptURL are its two named callers. combinedSettingsJSON then
 * assembles the "hooks" object event by event, from the context hook, the permission broker, the
 * tool-activity recorder and the presence integration, adding only the pieces whose script or hook
 * could be obtained, and serialises it compactly with "theme" and "tui".
 */
#include "Services/ContextHookService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "Platform/StateFile.h"
#include "Platform/TextTools.h"
#include "Services/CoordinationServerService.h"
#include "Services/PermissionHookService.h"
#include "Services/Presence/ClaudePresenceIntegration.h"

// Outside any namespace: the resource's initialiser is a global function.
static void initHookResources()
{
    // Registers the "hooks" resource so that ":/hooks/..." paths open.
    Q_INIT_RESOURCE(hooks);
}

namespace corvane::ContextHookService {

std::optional<QString> writeGeneratedScript(const QString &name)
{
    // A function-local static, so registration happens once, on the first call, and is thread-safe
    // under C++ rules.
    static const bool initialised = (initHookResources(), true);
    Q_UNUSED(initialised);
    const QString folder = scriptFolder();
    // No writable data location means no folder and no script.
    if (folder.isEmpty())
        return std::nullopt;
    QFile source(QStringLiteral(":/hooks/") + name);
    // A name that is not among the resources gives none.
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString path = folder + QLatin1Char('/') + name;
    const QByteArray text = source.readAll();
    // Each pane start asks: written (and synced) only when it changed. A failed write leaves an
    // earlier copy in use.
    if (StateFile::holds(path, text))
        return path;
    (void)StateFile::writeAtomically(path, text);
    // The path is returned when any file exists there after the attempt, which may be an earlier
    // copy if this write failed.
    return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
}

namespace {
// Produces {"hooks":[{"type":"command","command":...}]}, the group shape each event array holds.
QJsonObject commandGroup(const QString &command)
{
    const QJsonObject hook{{QStringLiteral("type"), QStringLiteral("command")}, {QStringLiteral("command"), command}};
    return QJsonObject{{QStringLiteral("hooks"), QJsonArray{hook}}};
}

void appendTo(QJsonObject &hooks, const QString &event, const QJsonObject &group)
{
    // Copies the event's array (empty when absent), appends and stores it back, so several groups
    // can share one event.
    QJsonArray groups = hooks.value(event).toArray();
    groups.append(group);
    hooks.insert(event, groups);
}
} // namespace

QString scriptFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    // Sits under the generic data location, so scripts survive between launches.
    return base + QStringLiteral("/Corvane Lite");
}

std::optional<QString> hookScriptURL()
{
    return writeGeneratedScript(QStringLiteral("context-hook.mjs"));
}

std::optional<QString> postHookScriptURL()
{
    return writeGeneratedScript(QStringLiteral("post-hook.mjs"));
}

std::optional<QString> combinedSettingsJSON(const QString &agentId, const QStringList &permissionTools,
                                            const QString &repoPath, const std::optional<QString> &colorTheme)
{
    // The trailing space separates "node" from the quoted script path.
    const QString node = QStringLiteral("node ");
    QJsonObject hooks;
    // Without the script there is no context group; the presence group may still be appended to
    // UserPromptSubmit later.
    if (const auto context = hookScriptURL())
        hooks.insert(QStringLiteral("UserPromptSubmit"), QJsonArray{commandGroup(node + TextTools::shellDoubleQuoted(*context))});
    // PermissionRequest is set only when the broker returns hooks for these tools.
    if (const auto permission = PermissionHookService::permissionRequestHooks(permissionTools, agentId))
        hooks.insert(QStringLiteral("PermissionRequest"), *permission);
    // The observer hook always comes first in PreToolUse; later groups are appended after it.
    QJsonArray preToolUse{PermissionHookService::preToolUseObserverHook(agentId)};

    if (!repoPath.isEmpty()) {
        const QString coordinationDir = CoordinationServerService::coordinationDirectory(repoPath);
        if (const auto recorder = postHookScriptURL()) {
            // Gives node "<recorder>" "<agentId>" "<dir>", to which " start" or " end" is added
            // per event.
            const QString base = node + TextTools::shellDoubleQuoted(*recorder) + QLatin1Char(' ') +
                                 TextTools::shellDoubleQuoted(agentId) + QLatin1Char(' ') +
                                 TextTools::shellDoubleQuoted(coordinationDir);
            preToolUse.append(commandGroup(base + QStringLiteral(" start")));
            // The recorder needs both a repository and a written script; otherwise neither its
            // start nor its end hook is set.
            hooks.insert(QStringLiteral("PostToolUse"), QJsonArray{commandGroup(base + QStringLiteral(" end"))});
        }
        ClaudePresenceIntegration presence;
        (void)presence.installHooks(agentId, coordinationDir); // the group is added all the same
        const QJsonObject presenceGroup = commandGroup(ClaudePresenceIntegration::hookCommand(agentId, coordinationDir));
        // appendTo keeps groups already present, so an existing context group stays ahead of the
        // presence group under UserPromptSubmit.
        for (const char *event : {"SessionStart", "UserPromptSubmit", "Notification", "Stop", "SessionEnd"})
            appendTo(hooks, QLatin1String(event), presenceGroup);
        preToolUse.append(presenceGroup);
    }
    // Inserted last, so PreToolUse holds observer, recorder start, then presence, in that order.
    hooks.insert(QStringLiteral("PreToolUse"), preToolUse);

    QJsonObject settings;
    settings.insert(QStringLiteral("hooks"), hooks);
    if (colorTheme)
        settings.insert(QStringLiteral("theme"), *colorTheme);
    settings.insert(QStringLiteral("tui"), QStringLiteral("default"));
    // Compact JSON; this function returns a value on every path.
    return QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

} // namespace corvane::ContextHookService
