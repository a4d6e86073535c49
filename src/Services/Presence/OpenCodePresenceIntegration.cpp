/*
 * Installs and refreshes an OpenCode plug-in file that writes presence lines. The file counts as
 * ours only when it holds the marker written on its first line. installHooks prepares the presence
 * folder on every call, but rewrites the plug-in only when one of ours is already there and
 * differs from pluginSource(). installGlobalHooks writes it unconditionally and completes at once.
 */
#include "Services/Presence/OpenCodePresenceIntegration.h"

#include "Platform/StateFile.h"

namespace corvane {

OpenCodePresenceIntegration::OpenCodePresenceIntegration(const QString &pluginDirectory)
    : m_pluginDirectory(pluginDirectory)
{
}

QByteArray OpenCodePresenceIntegration::pluginSource()
{
    // The marker goes in as a JavaScript line comment, so the file stays a loadable script and
    // isGloballyInstalled() can find the marker.
    return "// " + ownershipMarker().toUtf8() + resource(QStringLiteral("corvane-presence.js"));
}

std::expected<void, AgentPresenceIntegration::Error> OpenCodePresenceIntegration::installPlugin() const
{
    if (auto made = makeFolder(m_pluginDirectory); !made)
        return made;
    if (auto written = StateFile::writeAtomically(pluginFileURL(), pluginSource()); !written)
        return std::unexpected(Error{written.error().description()});
    return {};
}

std::expected<void, AgentPresenceIntegration::Error>
OpenCodePresenceIntegration::installHooks(const QString &, const QString &coordinationDir)
{
    if (auto prepared = preparePresence(coordinationDir); !prepared)
        return prepared;
    if (!isGloballyInstalled())
        return {};
    const StateFile::ReadResult current = StateFile::read(pluginFileURL());
    if (current.status == StateFile::ReadStatus::Ok && current.data == pluginSource())
        return {};
    return installPlugin();
}

QFuture<bool> OpenCodePresenceIntegration::installGlobalHooks()
{
    return QtFuture::makeReadyFuture(installPlugin().has_value());
}

bool OpenCodePresenceIntegration::isGloballyInstalled() const
{
    const StateFile::TextReadResult read = StateFile::readUtf8(pluginFileURL());
    return read.status == StateFile::TextStatus::Ok && read.text.contains(ownershipMarker());
}

} // namespace corvane
