#include "Services/PermissionScope.h"

#include <QDir>
#include <QHashFunctions>
#include <QRegularExpression>
#include <QStringList>

namespace corvane {

namespace {
bool isWrapper(const QString &word)
{
    return word == QLatin1String("sudo") || word == QLatin1String("env") || word == QLatin1String("doas");
}

QStringList words(const QString &command)
{
    static const QRegularExpression separators(QStringLiteral("[ \\t\\n]+"));
    return command.split(separators, Qt::SkipEmptyParts);
}
} // namespace

std::optional<QString> PermissionScope::executableWord(const QString &command)
{
    const QStringList pieces = words(command);
    if (pieces.isEmpty())
        return std::nullopt;
    for (const QString &piece : pieces) {
        const bool assignment = piece.contains(QLatin1Char('=')) && !piece.startsWith(QLatin1Char('-'));
        if (!assignment && !isWrapper(piece))
            return piece;
    }
    return pieces.first();
}

bool PermissionScope::isSimpleCommand(const QString &command)
{
    for (const QChar c : command) {
        if (c == u';' || c == u'&' || c == u'|' || c == u'<' || c == u'>' || c == u'`' || c == u'\n' || c == u'\r')
            return false;
    }
    return !command.contains(QLatin1String("$("));
}

QString PermissionScope::parentFolder(const QString &filePath)
{
    if (filePath.isEmpty())
        return {};
    const QString clean = QDir::cleanPath(filePath);
    if (clean == QLatin1String("/"))
        return {};
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

PermissionScope PermissionScope::of(const QString &toolName, const QJsonObject &toolInput)
{
    if (toolName == QLatin1String("Bash")) {
        const QJsonValue command = toolInput.value(QLatin1String("command"));
        if (command.isString()) {
            if (const auto word = executableWord(command.toString()); word && !word->isEmpty())
                return bashExecutable(*word);
        }
    }
    const QJsonValue path = toolInput.value(QLatin1String("file_path"));
    if (path.isString() && !path.toString().isEmpty()) {
        if (const QString dir = parentFolder(path.toString()); !dir.isEmpty())
            return pathPrefix(toolName, dir);
    }
    return tool(toolName);
}

bool PermissionScope::matches(const QString &toolName, const QJsonObject &toolInput) const
{
    switch (m_kind) {
    case Kind::bashExecutable: {
        const QJsonValue command = toolInput.value(QLatin1String("command"));
        if (toolName != QLatin1String("Bash") || !command.isString() || !isSimpleCommand(command.toString()))
            return false;
        const QStringList pieces = words(command.toString());
        return !pieces.isEmpty() && pieces.first() == m_name;
    }
    case Kind::pathPrefix: {
        const QJsonValue path = toolInput.value(QLatin1String("file_path"));
        if (toolName != m_name || !path.isString())
            return false;
        const QString dir = parentFolder(path.toString());
        return dir == m_dir || dir.startsWith(m_dir + QLatin1Char('/'));
    }
    case Kind::tool:
        return toolName == m_name;
    }
    return false;
}

bool PermissionScope::isStorable() const
{
    return m_kind != Kind::bashExecutable || !isWrapper(m_name);
}

QString PermissionScope::allowRule() const
{
    switch (m_kind) {
    case Kind::bashExecutable:
        return QStringLiteral("Bash(") + m_name + QStringLiteral(":*)");
    case Kind::pathPrefix:
        return m_name + QLatin1Char('(') + (m_dir.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString()) +
               m_dir + QStringLiteral("/**)");
    case Kind::tool:
        return m_name;
    }
    return m_name;
}

QString PermissionScope::lastFolderName() const
{
    const QStringList parts = m_dir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? m_dir : parts.last();
}

QString PermissionScope::label() const
{
    switch (m_kind) {
    case Kind::bashExecutable:
        return QStringLiteral("Always: ") + m_name + QStringLiteral(" \u2026");
    case Kind::pathPrefix:
        return QStringLiteral("Always: \u2026 in ") + lastFolderName() + QLatin1Char('/');
    case Kind::tool:
        return QStringLiteral("Always all ") + m_name;
    }
    return {};
}

QString PermissionScope::linkLabel() const
{
    switch (m_kind) {
    case Kind::bashExecutable:
        if (!isStorable())
            return QStringLiteral("Allows this request only: ") + m_name +
                   QStringLiteral(" runs any command, so it is never always allowed");
        return QStringLiteral("Always allow: ") + m_name;
    case Kind::pathPrefix:
        return QStringLiteral("Always allow: ") + m_name + QStringLiteral(" in ") + lastFolderName() +
               QLatin1Char('/');
    case Kind::tool:
        return QStringLiteral("Always allow: ") + m_name;
    }
    return {};
}

size_t qHash(const PermissionScope &scope, size_t seed) noexcept
{
    return qHashMulti(seed, int(scope.kind()), scope.name(), scope.dir());
}

} // namespace corvane
