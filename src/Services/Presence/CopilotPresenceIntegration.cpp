/*
 * Installs presence reporting into GitHub Copilot CLI as a hook file of its own, built whole from
 * the event table rather than merged. The table maps Copilot's event names to the writer's
 * arguments, so the same rows drive both the script and the hook file. A global install writes the
 * script and the file. A launch rewrites the file only when it is installed and its text differs
 * from what the current node path and script would give.
 */
#include "Services/Presence/CopilotPresenceIntegration.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "Platform/StateFile.h"
#include "Platform/TextTools.h"

namespace corvane {

using TextTools::shellQuoted;

namespace {

// Copilot's event names are on the left and the argument each hook passes is on the right.
// agentWriterSourceOf maps each argument to itself.
const QList<AgentPresenceIntegration::HookEvent> kEvents{
    {QStringLiteral("sessionStart"), QStringLiteral("SessionStart")},
    {QStringLiteral("userPromptSubmitted"), QStringLiteral("UserPromptSubmit")},
    {QStringLiteral("permissionRequest"), QStringLiteral("Notification")},
    {QStringLiteral("postToolUse"), QStringLiteral("ToolUse")},
    {QStringLiteral("agentStop"), QStringLiteral("Stop")},
};

} // namespace

CopilotPresenceIntegration::CopilotPresenceIntegration(const QString &hooksDirectory)
    : m_hooksDirectory(hooksDirectory)
{
}

QString CopilotPresenceIntegration::presenceScriptURL()
{
    return hubDirectory() + QStringLiteral("/copilot-presence.mjs");
}

QByteArray CopilotPresenceIntegration::scriptSource()
{
    return agentWriterSourceOf(kEvents);
}

QByteArray CopilotPresenceIntegration::hookFileContent(const QString &node, const QString &scriptPath)
{
    // QJsonObject keeps its keys sorted, which makes the text stable.
    QJsonObject hooks;
    for (const HookEvent &row : kEvents) {
        // Each event gets one command entry under "bash" with a five-second limit, for example
        // "<node> <script> Stop" for agentStop.
        const QJsonObject entry{{QStringLiteral("type"), QStringLiteral("command")},
                                {QStringLiteral("bash"), QString(shellQuoted(node) + QLatin1Char(' ') + shellQuoted(scriptPath) +
                                                                     QLatin1Char(' ') + row.argument)},
                                {QStringLiteral("timeoutSec"), 5}};
        QJsonArray entries;
        entries.append(entry);
        hooks.insert(row.event, entries);
    }
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("hooks"), hooks}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::expected<void, AgentPresenceIntegration::Error>
CopilotPresenceIntegration::installHooks(const QString &, const QString &coordinationDir)
{
    if (auto prepared = preparePresence(coordinationDir); !prepared)
        return prepared;
    // A launch never creates the file: without an installed one, only the presence folder and
    // script are written.
    if (!isGloballyInstalled())
        return {};
    const QByteArray content = hookFileContent(resolvedNode(), presenceScriptURL());
    const StateFile::ReadResult current = StateFile::read(hookFileURL());
    // Identical bytes skip the write.
    if (current.status == StateFile::ReadStatus::Ok && current.data == content)
        return {};
    // No mode is passed here, unlike writePrivateFile.
    if (auto written = StateFile::writeAtomically(hookFileURL(), content); !written)
        return std::unexpected(Error{written.error().description()});
    return {};
}

QFuture<bool> CopilotPresenceIntegration::installGlobalHooks()
{
    if (!writeWriterScript())
        return QtFuture::makeReadyFuture(false);
    // Any failure to write the script or make the hooks folder reports false before the hook file
    // is written.
    if (!makeFolder(m_hooksDirectory))
        return QtFuture::makeReadyFuture(false);
    const QByteArray content = hookFileContent(resolvedNode(), presenceScriptURL());
    return QtFuture::makeReadyFuture(StateFile::writeAtomically(hookFileURL(), content).has_value());
}

bool CopilotPresenceIntegration::isGloballyInstalled() const
{
    const StateFile::TextReadResult read = StateFile::readUtf8(hookFileURL());
    // Installed means the file reads as UTF-8 and names the script anywhere in its text.
    return read.status == StateFile::TextStatus::Ok && read.text.contains(QLatin1String("copilot-presence.mjs"));
}

} // namespace corvane
