#pragma once

#include <optional>

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

namespace corvane {

// What an always-allow remembers of a request: a shell executable of "Bash", a tool within a
// folder, or a whole tool.
class PermissionScope
{
public:
    enum class Kind
    {
        bashExecutable,
        pathPrefix,
        tool
    };

    static PermissionScope bashExecutable(const QString &executable) { return {Kind::bashExecutable, executable, {}}; }
    static PermissionScope pathPrefix(const QString &tool, const QString &dir) { return {Kind::pathPrefix, tool, dir}; }
    static PermissionScope tool(const QString &name) { return {Kind::tool, name, {}}; }

    // The scope an always-allow of this call would store.
    static PermissionScope of(const QString &toolName, const QJsonObject &toolInput);
    // The executable word: the first piece that is no assignment and no sudo, env or doas.
    static std::optional<QString> executableWord(const QString &command);
    // No chaining, pipe, redirection, substitution or second line: the command runs one program.
    static bool isSimpleCommand(const QString &command);
    // The folder of a file path after "." and ".." are resolved; empty without a folder part.
    static QString parentFolder(const QString &filePath);

    Kind kind() const { return m_kind; }
    // The executable, or the tool's name.
    QString name() const { return m_name; }
    QString dir() const { return m_dir; }

    // An executable scope covers only one simple command that starts with that very word.
    bool matches(const QString &toolName, const QJsonObject &toolInput) const;
    // A wrapper (sudo, doas, env) would let any program through: allowed once, never kept.
    bool isStorable() const;
    // The agent's allow-rule text.
    QString allowRule() const;
    QString label() const;
    QString linkLabel() const;

    friend bool operator==(const PermissionScope &, const PermissionScope &) = default;

private:
    PermissionScope(Kind kind, const QString &name, const QString &dir) : m_kind(kind), m_name(name), m_dir(dir) {}
    QString lastFolderName() const;

    Kind m_kind = Kind::tool;
    QString m_name;
    QString m_dir;
};

size_t qHash(const PermissionScope &scope, size_t seed = 0) noexcept;

} // namespace corvane
