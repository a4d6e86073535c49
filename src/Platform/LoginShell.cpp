/*
 * Picks the login shell path from the SHELL value, the user's passwd entry or fixed fallbacks, and
 * derives the name a shell runs under.
 */
#include "Platform/LoginShell.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace corvane::LoginShell {

namespace {
QString passwdShell()
{
    // A non-positive size hint falls back to 16384 bytes; a lookup error, missing entry or null
    // shell gives empty.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry{};
    struct passwd *result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result ||
        !result->pw_shell)
        return {};
    return QFile::decodeName(result->pw_shell);
}
} // namespace

QString path(const QHash<QString, QString> &environment)
{
    const QString fromEnvironment = environment.value(QStringLiteral("SHELL"));
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromPasswd = passwdShell();
    if (!fromPasswd.isEmpty())
        return fromPasswd;
    if (QFileInfo(QStringLiteral("/bin/zsh")).isExecutable())
        return QStringLiteral("/bin/zsh");
    return QStringLiteral("/bin/bash");
}

QString path()
{
    QHash<QString, QString> environment;
    // Only SHELL is copied, the one variable the rule reads.
    const QString shell = QProcessEnvironment::systemEnvironment().value(QStringLiteral("SHELL"));
    if (!shell.isEmpty())
        environment.insert(QStringLiteral("SHELL"), shell);
    return path(environment);
}

QString name(const QString &shellPath)
{
    // "/bin/zsh" gives "zsh"; a path ending in a slash leaves nothing, so the whole path comes
    // back.
    const qsizetype slash = shellPath.lastIndexOf(QLatin1Char('/'));
    const QString last = slash < 0 ? shellPath : shellPath.mid(slash + 1);
    return last.isEmpty() ? shellPath : last;
}

} // namespace corvane::LoginShell
