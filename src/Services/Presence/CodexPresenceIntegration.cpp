/*
 * Installs presence reporting into Codex through its JSON hooks file. A global install writes the
 * writer script, merges one group per event that points at it, then runs "codex features enable
 * hooks" in the login shell on a worker pool. Each launch prepares the presence folder and script,
 * and tops up a global install that lacks some events. events() names each hook event and the
 * argument its command passes, and scriptSource maps those arguments to presence signals.
 */
#include "Services/Presence/CodexPresenceIntegration.h"

#include <algorithm>

#include <QtConcurrent/QtConcurrentRun>

#include "Platform/ProcessRunner.h"
#include "Platform/TextTools.h"
#include "Services/ClaudeCodeService.h"

namespace corvane {

using TextTools::shellQuoted;

CodexPresenceIntegration::CodexPresenceIntegration(const QString &hooksURL)
    : m_hooksURL(hooksURL)
{
}

QString CodexPresenceIntegration::presenceScriptURL()
{
    return hubDirectory() + QStringLiteral("/codex-presence.mjs");
}

const QList<AgentPresenceIntegration::HookEvent> &CodexPresenceIntegration::events()
{
    // Event and argument are the same text, so each hook passes its own event name to the script.
    static const QList<HookEvent> table{
        {QStringLiteral("SessionStart"), QStringLiteral("SessionStart")},
        {QStringLiteral("UserPromptSubmit"), QStringLiteral("UserPromptSubmit")},
        {QStringLiteral("PermissionRequest"), QStringLiteral("PermissionRequest")},
        {QStringLiteral("PostToolUse"), QStringLiteral("PostToolUse")},
        {QStringLiteral("Stop"), QStringLiteral("Stop")},
    };
    return table;
}

QByteArray CodexPresenceIntegration::scriptSource()
{
    // These arguments must match those of events(). PermissionRequest reports as Notification and
    // PostToolUse as ToolUse; the rest keep their own names.
    return agentWriterSource({{QStringLiteral("SessionStart"), QStringLiteral("SessionStart")},
                              {QStringLiteral("UserPromptSubmit"), QStringLiteral("UserPromptSubmit")},
                              {QStringLiteral("PermissionRequest"), QStringLiteral("Notification")},
                              {QStringLiteral("PostToolUse"), QStringLiteral("ToolUse")},
                              {QStringLiteral("Stop"), QStringLiteral("Stop")}});
}

std::expected<void, AgentPresenceIntegration::Error>
CodexPresenceIntegration::installHooks(const QString &, const QString &coordinationDir)
{
    if (auto prepared = preparePresence(coordinationDir); !prepared)
        return prepared;
    // An earlier global install that lacks events added since gets them; the file is read once.
    const std::optional<QJsonObject> hooks = readHooks(m_hooksURL);
    // Only a file that already holds at least one of our hooks is touched, so an agent never
    // installed globally is left alone. The merge result is dropped, so a failed top-up does not
    // fail the launch.
    if (hooks && holdsOurHookAnywhere(*hooks, QStringLiteral("codex-presence.mjs")) &&
        !hasAllHookEvents(*hooks))
        (void)mergeHooks();
    return {};
}

bool CodexPresenceIntegration::mergeHooks() const
{
    // The marker is the script's file name, which this prefix contains, so the merged entries can
    // be found again.
    const QString prefix = shellQuoted(resolvedNode()) + QLatin1Char(' ') + shellQuoted(presenceScriptURL());
    return mergeHookGroups(m_hooksURL, events(), prefix, QStringLiteral("codex-presence.mjs"));
}

bool CodexPresenceIntegration::isGloballyInstalled() const
{
    return holdsOurHookAnywhere(m_hooksURL, QStringLiteral("codex-presence.mjs"));
}

bool CodexPresenceIntegration::hasAllHookEvents(const QJsonObject &hooks)
{
    return std::ranges::all_of(events(), [&hooks](const HookEvent &row) {
        return holdsOurHook(hooks, row.event, QStringLiteral("codex-presence.mjs"));
    });
}

QFuture<bool> CodexPresenceIntegration::installGlobalHooks()
{
    (void)writeWriterScript(); // the hooks below point at it
    // A failed merge reports false without running Codex at all.
    if (!mergeHooks())
        return QtFuture::makeReadyFuture(false);
    std::function<bool(const QString &)> runner = featureRunner;
    // A featureRunner that has been set takes the place of the real shell call.
    if (!runner) {
        // Copied so the runner captures a plain value and keeps no pointer to this integration
        // while it runs on the pool.
        const int timeout = featureTimeoutMs;
        runner = [timeout](const QString &action) {
            ProcessRunner::Options options;
            options.program = ClaudeCodeService::loginShell();
            // The shell gets one command string, such as "codex features enable hooks".
            options.arguments = {QStringLiteral("-lc"),
                                 QStringLiteral("codex features ") + action + QStringLiteral(" hooks")};
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // The enriched PATH lets the login shell find codex.
            environment.insert(QStringLiteral("PATH"), ClaudeCodeService::enrichedPATH());
            options.environment = environment;
            options.newSession = true; // the deadline kills the shell's whole group
            options.timeoutMs = timeout;
            return ProcessRunner::run(options).succeeded();
        };
    }
    // The future holds only whether the enable call succeeded. The runner is copied into the task.
    return QtConcurrent::run(ClaudeCodeService::threadPool(), [runner] { return runner(QStringLiteral("enable")); });
}

} // namespace corvane
