#pragma once

#include <expected>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace corvane {

// One agent kind's presence installer: its hooks report the agent's state into the presence
// folder of the repository's coordination folder. Main thread.
class AgentPresenceIntegration
{
public:
    struct Error
    {
        QString message;
        QString description() const { return message; }
    };
    // One row of a hook-file merge: the agent's hook event and the writer's argument.
    struct HookEvent
    {
        QString event;
        QString argument;
    };

    virtual ~AgentPresenceIntegration() = default;

    // The id of the agent's coding-agent preset ("codex" …).
    virtual QString agentKind() const = 0;
    // Prepares the presence folder and the agent's writer for one launch.
    virtual std::expected<void, Error> installHooks(const QString &agentId, const QString &coordinationDir) = 0;
    // "CORVANE_AGENT_ID" and "CORVANE_PRESENCE_DIR" (the "presence" folder of
    // the coordination folder) for the launch.
    virtual QHash<QString, QString> environment(const QString &agentId, const QString &coordinationDir) const;
    // The one-time install into the agent's own configuration; true when it now reports.
    // Anything slow (a child process) runs off the GUI thread.
    virtual QFuture<bool> installGlobalHooks() = 0;
    // The agent's own configuration already holds the presence hooks.
    virtual bool isGloballyInstalled() const { return false; }

    // ---- shared by the integrations ----
    // The first executable "node" along the enriched PATH, else the bare "node".
    static QString resolvedNode();
    static QString resolvedNode(const QString &searchPath);
    // The folder of the writer scripts in the home folder: ".corvane-hub".
    static QString hubDirectory();
    // The writer of Codex, Copilot and Gemini with its argument-to-signal table.
    static QByteArray agentWriterSource(const QList<std::pair<QString, QString>> &argumentToSignal);
    // The writer for hooks whose arguments are the signals' own names.
    static QByteArray agentWriterSourceOf(const QList<HookEvent> &events);
    // A generated file: folders made 0700, the file written atomically, 0600.
    static std::expected<void, Error> writePrivateFile(const QString &path, const QByteArray &data);
    static std::expected<void, Error> makeFolder(const QString &path);
    static QByteArray resource(const QString &name);

    // Merges one group per event into the "hooks" object of a JSON configuration file,
    // replacing our earlier hooks (entries whose command names the marker) and keeping
    // everything else. A file that exists but cannot be read, or is not a JSON object, is
    // left as it is: false.
    static bool mergeHookGroups(const QString &file, const QList<HookEvent> &events, const QString &commandPrefix,
                                const QString &marker);
    // Whether the event's groups hold a hook of ours.
    static bool holdsOurHook(const QJsonObject &hooks, const QString &event, const QString &marker);
    // Whether any event of the file's "hooks" object holds a hook of ours.
    static bool holdsOurHookAnywhere(const QString &file, const QString &marker);
    static bool holdsOurHookAnywhere(const QJsonObject &hooks, const QString &marker);
    // The "hooks" object of a configuration file, when it parses as an object holding one.
    static std::optional<QJsonObject> readHooks(const QString &file);

protected:
    // The agent's writer script, for the integrations that have one.
    virtual QString writerScriptPath() const { return {}; }
    virtual QByteArray writerScriptSource() const { return {}; }
    // Rewrites the writer script: each launch, and a global install that points hooks at it.
    std::expected<void, Error> writeWriterScript() const;
    // The launch's presence folder, then the writer script.
    std::expected<void, Error> preparePresence(const QString &coordinationDir) const;
};

// The presence integrations by agent kind (the agent's id). Main thread.
class AgentPresenceIntegrationRegistry
{
public:
    static AgentPresenceIntegrationRegistry &shared();

    AgentPresenceIntegration *integration(const QString &kind) const;
    // Files the integration under its agentKind, replacing one of the same kind.
    void registerIntegration(std::shared_ptr<AgentPresenceIntegration> integration);
    // Replaces an integration of the same kind; nullptr removes it.
    void registerIntegration(const QString &kind, std::shared_ptr<AgentPresenceIntegration> integration);
    // Changes with every registration, so an answer kept from an integration can be known stale.
    quint64 generation() const { return m_generation; }

private:
    QHash<QString, std::shared_ptr<AgentPresenceIntegration>> m_integrations;
    quint64 m_generation = 0;
};

} // namespace corvane
