/*
 * Turns a tool call into the scope an always-allow would keep, and tests later calls against a
 * kept scope. A Bash command is split on blanks, its leading assignments and starting-only
 * wrappers are stepped over, and the program found is stored, or refused with a reason when it
 * could run anything. Other tools become a folder prefix from their "file_path", or the whole tool
 * without one. matches re-reads a command through ofCommand, so a kept executable covers only
 * commands read the same way, and allowRule, label and linkLabel render a scope as rule text and
 * as the user's wording.
 */
#include "Services/PermissionScope.h"

#include <QDir>
#include <QHashFunctions>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace corvane {

namespace {
QStringList words(const QString &command)
{
    // Quotes are not honoured: "FOO=1  git 'a b'" gives FOO=1, git, 'a and b'.
    static const QRegularExpression separators(QStringLiteral("[ \\t\\n]+"));
    return command.split(separators, Qt::SkipEmptyParts);
}

bool isAssignment(const QString &piece)
{
    // "FOO=1" is an assignment; "--opt=x" is an option because of its leading dash.
    return piece.contains(QLatin1Char('=')) && !piece.startsWith(QLatin1Char('-'));
}

QString baseName(const QString &word)
{
    // With no slash, lastIndexOf gives -1 and mid(0) keeps the whole word: "/usr/bin/sudo" gives
    // "sudo", "sudo" stays "sudo".
    return word.mid(word.lastIndexOf(QLatin1Char('/')) + 1);
}

// Programs that only start the command after them (and their own options).
bool isWrapper(const QString &base)
{
    static const QSet<QString> wrappers{QStringLiteral("sudo"),  QStringLiteral("doas"),    QStringLiteral("env"),
                                        QStringLiteral("nohup"), QStringLiteral("nice"),    QStringLiteral("timeout"),
                                        QStringLiteral("command"), QStringLiteral("exec")};
    return wrappers.contains(base);
}

// Programs whose arguments can be any other program or code: a rule on them allows anything.
bool runsOtherPrograms(const QString &base)
{
    static const QSet<QString> runners{
        QStringLiteral("sh"),     QStringLiteral("bash"),   QStringLiteral("zsh"),   QStringLiteral("dash"),
        QStringLiteral("ksh"),    QStringLiteral("mksh"),   QStringLiteral("fish"),  QStringLiteral("csh"),
        QStringLiteral("tcsh"),   QStringLiteral("xargs"),  QStringLiteral("find"),  QStringLiteral("npx"),
        QStringLiteral("bunx"),   QStringLiteral("eval"),   QStringLiteral("source"), QStringLiteral("."),
        QStringLiteral("node"),   QStringLiteral("deno"),   QStringLiteral("bun"),   QStringLiteral("perl"),
        QStringLiteral("ruby"),   QStringLiteral("php"),    QStringLiteral("watch"), QStringLiteral("parallel"),
        QStringLiteral("su"),     QStringLiteral("setsid"), QStringLiteral("stdbuf"), QStringLiteral("chroot"),
        QStringLiteral("busybox"), QStringLiteral("time"),  QStringLiteral("strace"), QStringLiteral("ssh")};
    static const QRegularExpression python(QStringLiteral("^python[0-9.]*$"));
    // Any python with only digits and dots after it counts, such as python3 or python3.11.
    return runners.contains(base) || python.match(base).hasMatch();
}

QString anyCommand(const QString &word)
{
    return word + QStringLiteral(" can run any command");
}
} // namespace

PermissionScope PermissionScope::ofCommand(const QString &command)
{
    const QStringList pieces = words(command);
    // An empty name with a refusal, so isStorable is false and the scope is never kept.
    if (pieces.isEmpty())
        return bashUnreadable(QString(), QStringLiteral("the command is blank"));
    qsizetype i = 0;
    while (i < pieces.size() && isAssignment(pieces.at(i)))
        ++i;
    // Wrappers may nest. Trace "sudo nice -n 5 make": sudo is passed (i=1); nice is passed (i=2),
    // "-n" skips its value (i=4); "make" starts no dash, so the loop ends with make as the
    // program.
    while (i < pieces.size() && isWrapper(baseName(pieces.at(i)))) {
        const QString wrapper = pieces.at(i);
        const QString base = baseName(wrapper);
        ++i;
        // env takes assignments of its own: "env A=1 make" reads as make.
        if (base == QLatin1String("env")) {
            while (i < pieces.size() && isAssignment(pieces.at(i)))
                ++i;
        } else if (base == QLatin1String("nice") && i < pieces.size()) {
            static const QRegularExpression adjustment(QStringLiteral("^-[0-9]+$"));
            // "-n" takes the next word as its value and may step past the end; the check below
            // catches that.
            if (pieces.at(i) == QLatin1String("-n"))
                i += 2;
            else if (adjustment.match(pieces.at(i)).hasMatch())
                ++i;
        }
        if (i >= pieces.size())
            return bashUnreadable(wrapper, wrapper + QStringLiteral(" runs any command"));
        // Options may take the next word as theirs: the program cannot be told apart.
        if (pieces.at(i).startsWith(QLatin1Char('-')))
            return bashUnreadable(wrapper, anyCommand(wrapper));
        // timeout's first word is its duration: "timeout 10 make" reads as make, while "timeout
        // 10" alone is refused.
        if (base == QLatin1String("timeout") && ++i >= pieces.size())
            return bashUnreadable(wrapper, wrapper + QStringLiteral(" runs any command"));
    }
    // Reached only when every word was an assignment, as in "A=1 B=2"; the refusal is named after
    // the last word.
    if (i >= pieces.size())
        return bashUnreadable(pieces.last(), anyCommand(pieces.last()));
    const QString program = pieces.at(i);
    const QString base = baseName(program);
    if (runsOtherPrograms(base))
        return bashUnreadable(program, anyCommand(program));
    // git's options before the command (-c, -C, --exec-path …) can run any program.
    if (base == QLatin1String("git") && i + 1 < pieces.size() && pieces.at(i + 1).startsWith(QLatin1Char('-')))
        return bashUnreadable(program, program + QStringLiteral(" with options before its command") +
                                           QStringLiteral(" can run any command"));
    // The program is kept as written, path included, so "/usr/bin/make" stores "/usr/bin/make" and
    // not "make".
    return bashExecutable(program);
}

std::optional<QString> PermissionScope::executableWord(const QString &command)
{
    const PermissionScope scope = ofCommand(command);
    if (!scope.isStorable())
        return std::nullopt;
    return scope.name();
}

bool PermissionScope::holdsRuleCharacters(const QString &text)
{
    // Used by isPersistable: a name or folder holding any of these cannot be written as a rule.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'*': case u'?': case u'[': case u']': case u'{': case u'}':
        case u'(': case u')': case u':': case u'\\':
            return true;
        default:
            break;
        }
    }
    return false;
}

bool PermissionScope::isSimpleCommand(const QString &command)
{
    for (const QChar c : command) {
        // A lone "$" (a variable) is allowed; only "$(" substitution is refused, checked after the
        // loop.
        if (c == u';' || c == u'&' || c == u'|' || c == u'<' || c == u'>' || c == u'`' || c == u'\n' || c == u'\r')
            return false;
    }
    return !command.contains(QLatin1String("$("));
}

QString PermissionScope::parentFolder(const QString &filePath)
{
    if (filePath.isEmpty())
        return {};
    // cleanPath resolves "." and "..": "/a/./b/../c.txt" becomes "/a/c.txt", whose folder is "/a".
    const QString clean = QDir::cleanPath(filePath);
    if (clean == QLatin1String("/"))
        return {};
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    // A bare name such as "notes.txt" has no folder, so of() falls back to the whole tool.
    if (slash < 0)
        return {};
    // A file straight under the root, such as "/etc", gives "/".
    return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

PermissionScope PermissionScope::of(const QString &toolName, const QJsonObject &toolInput)
{
    if (toolName == QLatin1String("Bash")) {
        // A blank or missing command never becomes the whole tool.
        return ofCommand(toolInput.value(QLatin1String("command")).toString());
    }
    const QJsonValue path = toolInput.value(QLatin1String("file_path"));
    // A missing, non-string or blank file_path, or one without a folder part, gives the whole
    // tool.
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
        // A refused scope never matches, even a command that reads the same.
        if (!isStorable())
            return false;
        const QStringList pieces = words(command.toString());
        // The first word must equal the stored name exactly, so "sudo make" does not match a kept
        // "make" even though ofCommand reads it as make.
        if (pieces.isEmpty() || pieces.first() != m_name)
            return false;
        // The same program read the same way: "git -c …" is not "git".
        const PermissionScope other = ofCommand(command.toString());
        // "git -c x=y status" starts with git, but ofCommand refuses it, so a kept "git" does not
        // cover it.
        return other.isStorable() && other.name() == m_name;
    }
    case Kind::pathPrefix: {
        const QJsonValue path = toolInput.value(QLatin1String("file_path"));
        if (toolName != m_name || !path.isString())
            return false;
        const QString dir = parentFolder(path.toString());
        // The added slash keeps a prefix "/srv/app" from covering "/srv/apple/x.txt".
        return dir == m_dir || dir.startsWith(m_dir + QLatin1Char('/'));
    }
    case Kind::tool:
        return toolName == m_name;
    }
    return false;
}

bool PermissionScope::isPersistable() const
{
    return isStorable() && !m_name.isEmpty() && !holdsRuleCharacters(m_name) && !holdsRuleCharacters(m_dir);
}

QString PermissionScope::allowRule() const
{
    switch (m_kind) {
    case Kind::bashExecutable:
        // A kept "make" becomes "Bash(make:*)".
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
    // For "/" no part is left, so "/" itself is shown.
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
            return QStringLiteral("Allows this request only: ") + m_refusal +
                   QStringLiteral(", so it is never always allowed");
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
    // The refusal is not hashed; scopes equal under the defaulted == share all these fields, so
    // they still hash alike.
    return qHashMulti(seed, int(scope.kind()), scope.name(), scope.dir());
}

} // namespace corvane
