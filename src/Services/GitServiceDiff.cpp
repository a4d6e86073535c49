// Patches of working-tree files for the diff views.
#include "Services/GitService.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include "Platform/StateFile.h"

namespace corvane {

namespace {

// Wraps a failed read as a command failure whose message names the path in the platform's
// separators, followed by the reason, usually strerror's text for errno.
GitServiceError readError(const QString &path, const QString &reason)
{
    return GitServiceError::commandFailed(
        QStringLiteral("%1 could not be read: %2").arg(QDir::toNativeSeparators(path), reason));
}

// Message for a file over kMaxPatchFileBytes: the size is shown in MB with one decimal (3,145,728
// bytes gives 3.0), and the limit in whole MB by integer division.
QString tooLarge(qint64 size)
{
    return QStringLiteral("The file is too large to show (%1 MB; the limit is %2 MB).")
        .arg(double(size) / (1024 * 1024), 0, 'f', 1)
        .arg(GitService::kMaxPatchFileBytes / (1024 * 1024));
}

} // namespace

// Builds a creation patch by hand: a header, then one hunk that covers every piece, each piece
// prefixed with '+'. The text "a\nb" splits into two pieces, so the hunk reads "@@ -0,0 +1,2 @@"
// followed by "+a" and "+b".
QString GitService::newFilePatch(const QString &path, const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('\n'));
    QStringList lines{QStringLiteral("diff --git a/%1 b/%1").arg(path), QStringLiteral("new file"),
                      QStringLiteral("--- /dev/null"), QStringLiteral("+++ b/") + path,
                      QStringLiteral("@@ -0,0 +1,%1 @@").arg(pieces.size())};
    lines.reserve(lines.size() + pieces.size());
    for (const QString &piece : pieces)
        lines << QLatin1Char('+') + piece;
    return lines.join(QLatin1Char('\n'));
}

// Three outcomes: an error when the path exists but cannot be read or is over the limit, an empty
// optional when there is nothing to show (missing, or neither a regular file nor a link), and the
// decoded text otherwise.
GitResult<std::optional<QString>> GitService::workingFileText(const QString &absolutePath)
{
    const QByteArray native = QFile::encodeName(absolutePath);
    struct stat info{};
    // lstat, not stat, so a symbolic link is examined itself rather than its target.
    if (::lstat(native.constData(), &info) != 0)
        return std::optional<QString>{}; // gone: nothing to show
    if (S_ISLNK(info.st_mode)) {
        // git diffs a link as its target text.
        char target[PATH_MAX];
        // readlink appends no NUL, so only the returned length is used below.
        const ssize_t length = ::readlink(native.constData(), target, sizeof target);
        if (length < 0)
            return std::unexpected(readError(absolutePath, QString::fromLocal8Bit(std::strerror(errno))));
        return StateFile::decodeUtf8(QByteArray(target, length));
    }
    if (!S_ISREG(info.st_mode))
        return std::optional<QString>{};
    // Never follow a link swapped in since, never block on a FIFO.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(readError(absolutePath, QString::fromLocal8Bit(std::strerror(errno))));
    QByteArray data;
    struct stat opened{};
    // The type is checked again on the opened descriptor, because the path may have been replaced
    // between lstat and open; a non-regular file skips the loop and yields an empty optional.
    bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    // The size known at open time is checked first, so a large file is refused without reading it.
    if (regular && opened.st_size > kMaxPatchFileBytes) {
        ::close(fd);
        return std::unexpected(GitServiceError::commandFailed(tooLarge(opened.st_size)));
    }
    while (regular) {
        char buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The reason is taken before close, which may itself change errno.
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return std::unexpected(readError(absolutePath, reason));
        }
        if (got == 0)
            break;
        data.append(buffer, got);
        // Checked again while reading, because the file can grow after fstat.
        if (data.size() > kMaxPatchFileBytes) {
            ::close(fd);
            return std::unexpected(GitServiceError::commandFailed(tooLarge(data.size())));
        }
    }
    ::close(fd);
    if (!regular)
        return std::optional<QString>{};
    return StateFile::decodeUtf8(data);
}

GitResult<QString> GitService::workingFilePatch(const GitFileStatus &file, bool staged, const QString &repo)
{
    // Only an untracked file has no patch of its own; a tracked one without changes on the chosen
    // side shows nothing rather than its whole text as new.
    if (!staged && file.workingStatus == GitFileStatusType::untracked) {
        auto text = workingFileText(QDir(repo).filePath(file.path));
        if (!text)
            return std::unexpected(text.error());
        // A vanished, non-regular or empty untracked file gives an empty patch rather than a
        // header with no lines.
        if (!*text || (*text)->isEmpty())
            return QString();
        return newFilePatch(file.path, **text);
    }
    // Everything else, including the staged side of any file, goes to diff.
    return diff(file.path, staged, repo);
}

} // namespace corvane
