// A permission request line from an agent's hook, and the scope an "always allow" of it
// would keep: never a crash, an executable scope never matches a command that chains,
// pipes, redirects or substitutes, and a rule written to the agent's settings holds no glob
// or rule character of its own.
#include <cstdlib>

#include <QJsonDocument>
#include <QJsonObject>

#include "FuzzInput.h"
#include "Services/PermissionHookService.h"

using namespace corvane;

namespace {

bool holdsMetacharacter(const QString &command)
{
    for (const QChar c : command) {
        if (c == u';' || c == u'&' || c == u'|' || c == u'<' || c == u'>' || c == u'`' || c == u'\n' || c == u'\r')
            return true;
    }
    return command.contains(QLatin1String("$("));
}

void check(const QString &toolName, const QJsonObject &toolInput)
{
    const PermissionHookService::PermissionRequest request{QStringLiteral("1"), QStringLiteral("A"), toolName,
                                                           toolInput, QString(), nullptr};
    const PermissionScope scope = request.alwaysScope();
    (void)scope.label();
    (void)scope.linkLabel();
    const QJsonValue command = toolInput.value(QLatin1String("command"));
    if (scope.kind() == PermissionScope::Kind::bashExecutable && command.isString() &&
        holdsMetacharacter(command.toString()) && request.matches(scope))
        std::abort();
    if (toolName == QLatin1String("Bash") && scope.kind() != PermissionScope::Kind::bashExecutable)
        std::abort(); // never the whole tool
    if (const auto rule = PermissionHookService::persistableAllowRule(request)) {
        if (!scope.isStorable() || PermissionScope::holdsRuleCharacters(scope.name()) ||
            PermissionScope::holdsRuleCharacters(scope.dir()) || scope.name().isEmpty())
            std::abort();
        // The rule's own syntax, and nothing else, around the executable or folder.
        const QString expected = scope.kind() == PermissionScope::Kind::bashExecutable
                                     ? QStringLiteral("Bash(") + scope.name() + QStringLiteral(":*)")
                                     : scope.allowRule();
        if (*rule != expected)
            std::abort();
    }
    // The same command, run through a shell or chained, is never covered by the scope.
    if (command.isString() && scope.isStorable() && scope.kind() == PermissionScope::Kind::bashExecutable) {
        for (const char *suffix : {"; rm -rf x", " && rm x", " | sh", " `rm x`", " $(rm x)", "\nrm x"}) {
            QJsonObject chained;
            chained.insert(QStringLiteral("command"), QString(command.toString() + QLatin1String(suffix)));
            if (scope.matches(QStringLiteral("Bash"), chained))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QJsonObject line = QJsonDocument::fromJson(input).object();
    if (!line.isEmpty())
        check(line.value(QLatin1String("tool_name")).toString(), line.value(QLatin1String("tool_input")).toObject());
    // The bytes themselves as a command and as a file path.
    const QString text = fuzz::text(data, size);
    check(QStringLiteral("Bash"), QJsonObject{{QStringLiteral("command"), text}});
    check(QStringLiteral("Write"), QJsonObject{{QStringLiteral("file_path"), text}});
    return 0;
}
