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
    // A command whose program cannot be read safely (a shell, a runner of other programs, a
    // wrapper with options, a blank command): allowed once, never kept. `refusal` says why.
    static PermissionScope bashUnreadable(const QString &executable, const QString &refusal)
    {
        PermissionScope scope(Kind::bashExecutable, executable, {});
        scope.m_refusal = refusal;
        return scope;
    }
    static PermissionScope pathPrefix(const QString &tool, const QString &dir) { return {Kind::pathPrefix, tool, dir}; }
    static PermissionScope tool(const QString &name) { return {Kind::tool, name, {}}; }

    // The scope an always-allow of this call would store.
    static PermissionScope of(const QString &toolName, const QJsonObject &toolInput);
    // The program a command runs, past assignments and wrappers that only start it (sudo,
    // env, timeout, nice, nohup, command, exec); none when that cannot be read safely.
    static std::optional<QString> executableWord(const QString &command);
    // The scope of a Bash command.
    static PermissionScope ofCommand(const QString &command);
    // Characters that mean something in the agent's rules or globs.
    static bool holdsRuleCharacters(const QString &text);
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
    // A command that may run any program is allowed once, never kept.
    bool isStorable() const { return m_refusal.isEmpty(); }
    // Kept, and writable as a rule: no glob or rule character in the executable or folder.
    bool isPersistable() const;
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
    QString m_refusal;
};

size_t qHash(const PermissionScope &scope, size_t seed = 0) noexcept;

} // namespace corvane
