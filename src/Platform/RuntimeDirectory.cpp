/*
 * Resolves the per-user runtime folder and makes sure it, and any named subfolder, is a directory
 * owned by the current user with mode 0700 before its path is handed out. Each call resolves and
 * checks the folder again. writePrivateFile then puts an owner-only file in that folder through
 * StateFile's atomic write.
 */
#include "Platform/RuntimeDirectory.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "Platform/StateFile.h"

namespace corvane::RuntimeDirectory {

namespace {
QString candidate()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    // Only an absolute XDG_RUNTIME_DIR is used. An unset, empty or relative value falls back to a
    // /tmp name that carries the numeric uid.
    if (!xdg.isEmpty() && QFile::decodeName(xdg).startsWith(QLatin1Char('/')))
        return QFile::decodeName(xdg) + QStringLiteral("/corvane-lite");
    return QStringLiteral("/tmp/corvane-lite-%1").arg(::getuid());
}

// Creates dir 0700 when missing; an existing one must be a real folder of ours, made private.
std::expected<QString, Error> privateFolder(const QString &dir)
{
    const QByteArray native = QFile::encodeName(dir);
    // An existing entry (EEXIST) is accepted here and checked below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(Error{QStringLiteral("Cannot create %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)))});
    struct stat st{};
    // lstat does not follow links, so a symlink at this path, even one to a folder, fails S_ISDIR
    // and is refused.
    if (::lstat(native.constData(), &st) != 0)
        return std::unexpected(Error{QStringLiteral("Cannot read %1").arg(dir)});
    if (!S_ISDIR(st.st_mode))
        return std::unexpected(Error{QStringLiteral("%1 is not a folder").arg(dir)});
    if (st.st_uid != ::getuid())
        return std::unexpected(Error{QStringLiteral("%1 belongs to another user").arg(dir)});
    // Only the permission bits are compared. A folder of ours at 0755 is changed to 0700; one at
    // 0700 is not touched.
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return std::unexpected(Error{QStringLiteral("Cannot make %1 private").arg(dir)});
    return dir;
}
} // namespace

std::expected<QString, Error> path()
{
    return privateFolder(candidate());
}

std::expected<QString, Error> subfolder(const QString &name)
{
    // Only one path component is allowed. "a/b", "." and ".." are refused, so the result stays
    // directly inside the runtime folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
        return std::unexpected(Error{QStringLiteral("Invalid folder name")});
    auto dir = path();
    if (!dir)
        return dir;
    return privateFolder(*dir + QLatin1Char('/') + name);
}

std::expected<QString, Error> writePrivateFile(const QString &name, const QByteArray &data, bool executable)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
        return std::unexpected(Error{QStringLiteral("Invalid file name")});
    auto dir = path();
    if (!dir)
        return std::unexpected(dir.error());
    const QString file = *dir + QLatin1Char('/') + name;
    // Owner read and write give 0600; executable adds owner execute, giving 0700.
    QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        perms |= QFileDevice::ExeOwner;
    auto written = StateFile::writeAtomically(file, data, perms);
    if (!written)
        return std::unexpected(Error{written.error().message});
    return file;
}

} // namespace corvane::RuntimeDirectory
