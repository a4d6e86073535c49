/*
 * Implements the pieces the presence integrations share, and their registry. environment,
 * resolvedNode and hubDirectory give a launch and its hook commands their paths. resource reads
 * bundled scripts from the "presence" Qt resource, and agentWriterSource fills a signal table into
 * one of them. A subclass's installHooks reaches preparePresence and writeWriterScript, which
 * write that script through writePrivateFile. The hook-file helpers read, test and merge the
 * "hooks" object of an agent's JSON configuration, and they know our entries only by a marker in
 * their command text. The registry keeps one integration per kind and counts registrations in a
 * generation number.
 */
#include "Services/Presence/AgentPresenceIntegration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "Platform/StateFile.h"
#include "Services/ClaudeCodeService.h"
#include "Services/Presence/PresenceEventCodec.h"

// Outside any namespace: the resource's initialiser is a global function.
static void initPresenceResources()
{
    Q_INIT_RESOURCE(presence);
}

namespace corvane {

QHash<QString, QString> AgentPresenceIntegration::environment(const QString &agentId,
                                                              const QString &coordinationDir) const
{
    // The presence folder is always the coordination folder's "presence" child: "/repo/.coord"
    // gives "/repo/.coord/presence", the folder preparePresence creates.
    return {{QStringLiteral("CORVANE_AGENT_ID"), agentId},
            {QStringLiteral("CORVANE_PRESENCE_DIR"), coordinationDir + QStringLiteral("/presence")}};
}

QString AgentPresenceIntegration::resolvedNode(const QString &searchPath)
{
    // Empty entries, from "::" or a leading colon, are skipped, so they never become "/node" at
    // the root. Folders are tried in PATH order: with "/opt/bin:/usr/bin" and node in both, the
    // result is "/opt/bin/node".
    for (const QString &folder : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QFileInfo candidate(folder + QStringLiteral("/node"));
        // isFile rules out a directory named node, and isExecutable rules out a file that cannot
        // be run.
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    // With no match the bare name comes back, so finding node is left to the PATH of whatever runs
    // the command.
    return QStringLiteral("node");
}

QString AgentPresenceIntegration::resolvedNode()
{
    return resolvedNode(ClaudeCodeService::enrichedPATH());
}

QString AgentPresenceIntegration::hubDirectory()
{
    return QDir::homePath() + QStringLiteral("/.corvane-hub");
}

QByteArray AgentPresenceIntegration::resource(const QString &name)
{
    // The function-local static runs the resource initialiser once, on the first call and
    // thread-safely under C++ rules, before any ":/presence/" file is opened.
    static const bool initialised = (initPresenceResources(), true);
    Q_UNUSED(initialised);
    QFile file(QStringLiteral(":/presence/") + name);
    // A missing resource or a failed open gives an empty array, not an error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray AgentPresenceIntegration::agentWriterSource(const QList<std::pair<QString, QString>> &argumentToSignal)
{
    // QJsonObject keys are unique, so a repeated argument keeps only the last signal given for it.
    QJsonObject table;
    for (const auto &[argument, signal] : argumentToSignal)
        table.insert(argument, signal);
    QByteArray source = resource(QStringLiteral("agent-presence.mjs"));
    // Every "__SIGNALS__" in the script becomes the compact table, such as
    // {"PermissionRequest":"Notification","Stop":"Stop"}. A script without the placeholder comes
    // back unchanged.
    source.replace("__SIGNALS__", QJsonDocument(table).toJson(QJsonDocument::Compact));
    return source;
}

QByteArray AgentPresenceIntegration::agentWriterSourceOf(const QList<HookEvent> &events)
{
    QList<std::pair<QString, QString>> table;
    // Each row maps its argument to itself and the event name is ignored, so a hook's argument
    // must itself be a signal name.
    for (const HookEvent &row : events)
        table.append({row.argument, row.argument});
    return agentWriterSource(table);
}

std::expected<void, AgentPresenceIntegration::Error> AgentPresenceIntegration::writeWriterScript() const
{
    const QString path = writerScriptPath();
    // An integration without a writer script has an empty path, which counts as success with
    // nothing written.
    if (path.isEmpty())
        return {};
    return writePrivateFile(path, writerScriptSource());
}

std::expected<void, AgentPresenceIntegration::Error>
AgentPresenceIntegration::preparePresence(const QString &coordinationDir) const
{
    // The folder comes before the script, and a failure here returns before any script is written.
    if (auto made = makeFolder(coordinationDir + QStringLiteral("/presence")); !made)
        return made;
    return writeWriterScript();
}

std::expected<void, AgentPresenceIntegration::Error> AgentPresenceIntegration::makeFolder(const QString &path)
{
    if (!PresenceEventCodec::makePrivateFolder(path))
        return std::unexpected(Error{QStringLiteral("Could not create the folder %1.").arg(path)});
    return {};
}

std::expected<void, AgentPresenceIntegration::Error> AgentPresenceIntegration::writePrivateFile(const QString &path,
                                                                                               const QByteArray &data)
{
    // The file's parent folder is made first, so the atomic write has somewhere to go.
    if (auto made = makeFolder(QFileInfo(path).path()); !made)
        return made;
    // Each pane start asks: written (and synced) only when it changed.
    if (StateFile::holds(path, data, 0600))
        return {};
    // Owner read and write only, the same 0600 that holds() checks, so the next call with the same
    // bytes is skipped.
    if (auto written = StateFile::writeAtomically(path, data, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        !written)
        return std::unexpected(Error{written.error().description()});
    return {};
}

namespace {

// A hook is ours when it is an object whose "command" text contains the marker anywhere. Entries
// that are not objects, or that keep their command under another key, never match.
bool isOurHook(const QJsonValue &hook, const QString &marker)
{
    return hook.isObject() && hook.toObject().value(QStringLiteral("command")).toString().contains(marker);
}

// The groups without our hooks: a group of only ours goes, a mixed group keeps the user's.
QJsonArray withoutOurHooks(const QJsonArray &groups, const QString &marker)
{
    QJsonArray kept;
    for (const QJsonValue &group : groups) {
        const QJsonArray hooks = group.toObject().value(QStringLiteral("hooks")).toArray();
        QJsonArray theirs;
        for (const QJsonValue &hook : hooks) {
            if (!isOurHook(hook, marker))
                theirs.append(hook);
        }
        // A group whose "hooks" is missing or is not an array counts as zero of zero, so it is
        // kept as it was.
        if (theirs.size() == hooks.size()) {
            kept.append(group);
        } else if (!theirs.isEmpty()) {
            QJsonObject object = group.toObject();
            object.insert(QStringLiteral("hooks"), theirs);
            kept.append(object);
        }
    }
    return kept;
}

} // namespace

bool AgentPresenceIntegration::holdsOurHook(const QJsonObject &hooks, const QString &event, const QString &marker)
{
    // A missing event, or one whose value is not an array, leaves the loop empty and gives false.
    for (const QJsonValue &group : hooks.value(event).toArray()) {
        for (const QJsonValue &hook : group.toObject().value(QStringLiteral("hooks")).toArray()) {
            if (isOurHook(hook, marker))
                return true;
        }
    }
    return false;
}

bool AgentPresenceIntegration::holdsOurHookAnywhere(const QString &file, const QString &marker)
{
    // An unreadable file, or one without a "hooks" object, counts as not installed.
    const std::optional<QJsonObject> hooks = readHooks(file);
    return hooks && holdsOurHookAnywhere(*hooks, marker);
}

bool AgentPresenceIntegration::holdsOurHookAnywhere(const QJsonObject &hooks, const QString &marker)
{
    // Every key of the object is tried as an event, so the check works whichever event names an
    // integration installs.
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (holdsOurHook(hooks, it.key(), marker))
            return true;
    }
    return false;
}

std::optional<QJsonObject> AgentPresenceIntegration::readHooks(const QString &file)
{
    const StateFile::ReadResult read = StateFile::read(file);
    // Any read status other than Ok gives nullopt.
    if (read.status != StateFile::ReadStatus::Ok)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(read.data);
    const QJsonValue hooks = document.object().value(QStringLiteral("hooks"));
    // A document that failed to parse, or that holds an array, yields a non-object here, so either
    // failure gives nullopt.
    if (!document.isObject() || !hooks.isObject())
        return std::nullopt;
    return hooks.toObject();
}

bool AgentPresenceIntegration::mergeHookGroups(const QString &file, const QList<HookEvent> &events,
                                               const QString &commandPrefix, const QString &marker)
{
    // Only a missing or empty file may start from nothing; the agent's own edits, key order
    // and number text are kept, and a file that already holds our hooks is not touched.
    // Links are followed and the mode stays.
    const auto updated = StateFile::updateJsonObject(file, [&](QJsonObject &root) {
        const QJsonObject before = root;
        QJsonObject hooks = root.value(QStringLiteral("hooks")).toObject();
        for (const HookEvent &row : events) {
            // Our old entries for the event are stripped first, so a rerun replaces them and does
            // not duplicate them. The new group goes after the user's groups.
            QJsonArray groups = withoutOurHooks(hooks.value(row.event).toArray(), marker);
            // The command is the prefix, a space and the argument, for example "<prefix> Stop".
            QJsonObject hook{{QStringLiteral("type"), QStringLiteral("command")},
                             {QStringLiteral("command"), QString(commandPrefix + QLatin1Char(' ') + row.argument)}};
            QJsonArray ourHooks;
            ourHooks.append(hook);
            QJsonObject group;
            group.insert(QStringLiteral("hooks"), ourHooks);
            groups.append(group);
            hooks.insert(row.event, groups);
        }
        root.insert(QStringLiteral("hooks"), hooks);
        return root != before;
    });
    // Only whether updateJsonObject returned a value is passed back; the callback's changed flag
    // is not.
    return updated.has_value();
}

AgentPresenceIntegrationRegistry &AgentPresenceIntegrationRegistry::shared()
{
    // A function-local static: one registry, built on the first call.
    static AgentPresenceIntegrationRegistry registry;
    return registry;
}

AgentPresenceIntegration *AgentPresenceIntegrationRegistry::integration(const QString &kind) const
{
    // An unknown kind gives a null pointer, and the registry keeps ownership of what it returns.
    return m_integrations.value(kind).get();
}

void AgentPresenceIntegrationRegistry::registerIntegration(std::shared_ptr<AgentPresenceIntegration> integration)
{
    // A null integration is ignored and leaves the generation as it is, unlike the overload that
    // takes a kind.
    if (integration) {
        const QString kind = integration->agentKind();
        m_integrations.insert(kind, std::move(integration));
        ++m_generation;
    }
}

void AgentPresenceIntegrationRegistry::registerIntegration(const QString &kind,
                                                           std::shared_ptr<AgentPresenceIntegration> integration)
{
    // Here null removes the kind, and the generation rises even when nothing was filed under that
    // kind.
    if (integration)
        m_integrations.insert(kind, std::move(integration));
    else
        m_integrations.remove(kind);
    ++m_generation;
}

} // namespace corvane
