#include "Models/MCPServer.h"

namespace corvane {

QString MCPServer::rawValue(MCPSource source)
{
    switch (source) {
    case MCPSource::project:
        return QStringLiteral("Project");
    case MCPSource::projectLocal:
        return QStringLiteral("Project (Local)");
    case MCPSource::global:
        return QStringLiteral("Global");
    case MCPSource::globalLocal:
        return QStringLiteral("Global (Local)");
    case MCPSource::plugin:
        break;
    }
    return QStringLiteral("Plugin");
}

} // namespace corvane
