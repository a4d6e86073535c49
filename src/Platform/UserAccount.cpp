/*
 * Looks up the current user's login shell and a named user's home folder with the reentrant
 * getpw*_r calls. Each call gets its own buffer from entryBuffer, and results are decoded with the
 * file-name encoding.
 */
#include "Platform/UserAccount.h"

#include <pwd.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

namespace corvane::UserAccount {

namespace {
QByteArray entryBuffer()
{
    // sysconf gives -1 when the system sets no limit; then 16384 bytes are used, otherwise at
    // least 4096.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    return QByteArray(size > 0 ? qMax(size, 4096L) : 16384, Qt::Uninitialized);
}
} // namespace

QString currentUserShell()
{
    QByteArray buffer = entryBuffer();
    passwd entry{};
    passwd *found = nullptr;
    // A nonzero result is an error; a zero result with a null found means there is no such entry.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), size_t(buffer.size()), &found) != 0 || !found ||
        !found->pw_shell)
        return {};
    return QFile::decodeName(found->pw_shell);
}

std::optional<QString> homeFolder(const QString &userName)
{
    QByteArray buffer = entryBuffer();
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwnam_r(QFile::encodeName(userName).constData(), &entry, buffer.data(), size_t(buffer.size()),
                     &found) != 0 ||
        !found || !found->pw_dir)
        return std::nullopt;
    return QFile::decodeName(found->pw_dir);
}

} // namespace corvane::UserAccount
