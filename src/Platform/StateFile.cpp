/*
 * Reads and writes the application's state and agent files. Writes go through QSaveFile, so a file
 * is replaced whole or not at all. updateJsonObject wraps that in a read-change-write loop. The
 * loop is serialized per resolved path by a process-wide mutex and guarded against outside writers
 * by comparing stat stamps. Reads open the file first and fill one buffer sized from fstat via
 * readToEnd. The Within variants also resolve real paths and refuse a file outside a root, one
 * that is not regular, or one above a size cap. readJson checks the parsed shape and moves a
 * malformed file aside.
 */
#include "Platform/StateFile.h"

#include <sys/stat.h>

#include <QJsonObject>

#include "Platform/JsonSplice.h"

#include <memory>

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::StateFile {

namespace {
// One mutex per path for the life of the process. Each sits behind a shared_ptr, so its address
// stays fixed when the hash grows, and the returned reference stays valid after the guard is
// released.
QMutex &fileLock(const QString &path)
{
    static QMutex guard;
    static QHash<QString, std::shared_ptr<QMutex>> locks;
    QMutexLocker locked(&guard);
    std::shared_ptr<QMutex> &lock = locks[path];
    if (!lock)
        lock = std::make_shared<QMutex>();
    return *lock;
}

// The data goes to QSaveFile's temporary file first. stillCurrent is asked only after the write
// and before commit. If it says no, the target is left untouched and the error is flagged
// changedMeanwhile so the caller can retry.
std::expected<void, Error> writeChecked(const QString &path, const QByteArray &data,
                                        std::optional<QFileDevice::Permissions> permissions,
                                        const std::function<bool()> &stillCurrent)
{
    const QFileInfo info(path);
    // Missing parent folders are created first.
    if (!QDir().mkpath(info.absolutePath()))
        return std::unexpected(Error{path, QStringLiteral("Cannot create folder %1").arg(info.absolutePath())});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(Error{path, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())});
    // The permissions are set on the file being written, before commit, so the replaced file has
    // them from the moment it appears.
    if (permissions)
        file.setPermissions(*permissions);
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return std::unexpected(Error{path, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())});
    }
    if (stillCurrent && !stillCurrent()) {
        file.cancelWriting();
        return std::unexpected(Error{path, QStringLiteral("%1 changed while it was being updated").arg(path), true});
    }
    if (!file.commit())
        return std::unexpected(Error{path, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())});
    return {};
}
} // namespace

std::expected<void, Error> writeAtomically(const QString &path, const QByteArray &data,
                                           std::optional<QFileDevice::Permissions> permissions)
{
    return writeChecked(path, data, permissions, {});
}

// A missing or unreadable file gives a default Stamp. Device, inode, size, and modification and
// change times in nanoseconds are compared together, so a new version renamed over the path
// differs by inode even with identical size and time.
Stamp stampOf(const QString &path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return Stamp{true, quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                 qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                 qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

std::expected<bool, Error> updateJsonObject(const QString &path, const std::function<bool(QJsonObject &)> &change)
{
    // Two edits of one file in this process take turns, so neither is lost.
    QMutexLocker turn(&fileLock(resolvedWritePath(path)));
    // Another program (the agent itself) may rewrite the file at any time: the update is
    // taken again from its new text until nothing changed it between reading and replacing.
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A stamp taken before and after the read differs when another writer was at work during
        // it, and the attempt is thrown away.
        const Stamp seen = stampOf(path);
        const ReadResult read = StateFile::read(path);
        if (read.status == ReadStatus::Unreadable)
            return std::unexpected(Error{path, QStringLiteral("Cannot read %1").arg(path)});
        if (stampOf(path) != seen)
            continue;
        // A missing or whitespace-only file starts from an empty object and is written fresh as
        // indented JSON.
        const bool blank = read.status == ReadStatus::Missing || read.data.trimmed().isEmpty();
        QJsonObject root;
        if (!blank) {
            if (!decodeUtf8(read.data))
                return std::unexpected(Error{path, QStringLiteral("%1 is not UTF-8 text; it was left as it is").arg(path)});
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(read.data, &error);
            if (error.error != QJsonParseError::NoError) {
                return std::unexpected(Error{path, QStringLiteral("%1 is not valid JSON (%2 at offset %3); it was left as it is")
                                                       .arg(path, error.errorString())
                                                       .arg(error.offset)});
            }
            if (!document.isObject())
                return std::unexpected(Error{path, QStringLiteral("%1 does not hold a JSON object; it was left as it is").arg(path)});
            root = document.object();
        }
        // change returning false means no edit is needed: nothing is written and the result is
        // false.
        if (!change(root))
            return false;
        std::optional<QByteArray> text;
        if (blank)
            text = QJsonDocument(root).toJson(QJsonDocument::Indented);
        else
            text = JsonSplice::apply(read.data, root);
        if (!text)
            return std::unexpected(Error{path, QStringLiteral("%1 could not be edited").arg(path)});
        // An edit that yields the same bytes skips the write and reports false.
        if (*text == read.data)
            return false;
        // The stamp is compared again just before commit. A change by another program since the
        // read makes the write cancel, and the loop starts over from the new text, at most 16
        // times.
        auto written = writeChecked(path, *text, std::nullopt, [&] { return stampOf(path) == seen; });
        if (written)
            return true;
        if (!written.error().changedMeanwhile)
            return std::unexpected(written.error());
    }
    return std::unexpected(Error{path, QStringLiteral("%1 kept changing; it was left as it is").arg(path)});
}

QString resolvedWritePath(const QString &path)
{
    // Bounded like the kernel's own link limit, so a loop of links ends.
    QString current = QFileInfo(path).absoluteFilePath();
    // symLinkTarget returns an absolute path, so relative link targets are followed correctly.
    // After 40 hops the last path reached is used as it is.
    for (int hop = 0; hop < 40 && QFileInfo(current).isSymLink(); ++hop)
        current = QFileInfo(current).symLinkTarget();
    // The nearest existing folder made canonical, plus the part still to be created.
    QString existing = QFileInfo(current).absolutePath();
    QString rest = QFileInfo(current).fileName();
    // Climbs to the nearest folder that exists. Example: /home/u/link/new/a.json, where link
    // points to /data and new does not exist, gives /data/new/a.json.
    while (!QFileInfo(existing).exists() && existing != QStringLiteral("/")) {
        rest = QFileInfo(existing).fileName() + QLatin1Char('/') + rest;
        existing = QFileInfo(existing).absolutePath();
    }
    const QString folder = QFileInfo(existing).canonicalFilePath();
    // When canonicalization gives an empty string, the uncanonicalized folder is used instead.
    return QDir::cleanPath((folder.isEmpty() ? existing : folder) + QLatin1Char('/') + rest);
}

std::expected<void, Error> writeAtomicallyWithin(const QString &root, const QString &path, const QByteArray &data)
{
    const QString base = QFileInfo(root).canonicalFilePath();
    const QString absolute = QDir(root).absoluteFilePath(path);
    const QString target = resolvedWritePath(absolute);
    // The target must start with the canonical root plus "/", so the root itself and a sibling
    // such as /repo2 beside /repo are refused. The write then goes to the unresolved path.
    if (base.isEmpty() || !target.startsWith(base + QLatin1Char('/'))) {
        return std::unexpected(Error{path, QStringLiteral("Refusing to write %1: it leads to %2, outside %3")
                                               .arg(path, target, root)});
    }
    return writeAtomically(absolute, data);
}

namespace {
// The rest of an open file, read straight into one buffer sized from the length it was found to
// have (no copy through a stream buffer); closes fd. TooLarge when that length is past cap, or as
// soon as more than cap bytes arrive from a file that grew while being read.
WithinReadResult readToEnd(int fd, qint64 expected, qint64 cap)
{
    // Every return from readToEnd goes through finish, so fd is closed exactly once.
    const auto finish = [fd](WithinStatus status, QByteArray data = {}) {
        ::close(fd);
        return WithinReadResult{status, std::move(data)};
    };
    // A file whose length is already above cap is refused before any allocation.
    if (expected > cap)
        return finish(WithinStatus::TooLarge);
    // One byte more than expected, so a file that grew is noticed without a second buffer.
    QByteArray data(qsizetype(std::clamp<qint64>(expected, 0, cap)) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        // A full buffer means the file is longer than fstat said. Example: expected 10 gives an
        // 11-byte buffer; 10 bytes and then EOF truncate to 10. An 11th byte grows the buffer by
        // doubling, at least to 4096 and at most to cap + 1, until filled passes cap.
        if (filled == data.size()) {
            if (filled > cap)
                return finish(WithinStatus::TooLarge);
            data.resize(qsizetype(std::min<qint64>(std::max<qint64>(2 * qint64(filled), 4096), cap + 1)));
        }
        const ssize_t got = ::read(fd, data.data() + filled, size_t(data.size() - filled));
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return finish(WithinStatus::Unreadable);
        if (got == 0)
            break;
        filled += got;
    }
    data.truncate(filled);
    return finish(WithinStatus::Ok, std::move(data));
}

// No cap of our own: the allocation fails first.
constexpr qint64 kNoCap = std::numeric_limits<qsizetype>::max() / 2;
} // namespace

ReadResult read(const QString &path)
{
    // Opened first and judged by the open's own error: asking whether the file
    // exists beforehand can answer no while another process renames a new
    // version over it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Unreadable, {}};
    struct stat info{};
    // A non-regular file or a failed fstat gives a length of 0. The buffer then starts at one byte
    // and grows as data arrives.
    const qint64 expected = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? qint64(info.st_size) : 0;
    WithinReadResult read = readToEnd(fd, expected, kNoCap);
    if (read.status != WithinStatus::Ok)
        return {ReadStatus::Unreadable, {}};
    return {ReadStatus::Ok, std::move(read.data)};
}

WithinReadResult readRegularFile(const QString &path, qint64 cap)
{
    // Not blocking: a FIFO opens at once without a writer, and is then refused.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT || errno == ENOTDIR ? WithinStatus::Missing : WithinStatus::Unreadable, {}};
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return {WithinStatus::Unreadable, {}};
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return {WithinStatus::NotRegular, {}};
    }
    return readToEnd(fd, info.st_size, cap);
}

bool holds(const QString &path, const QByteArray &data, std::optional<unsigned> mode)
{
    // O_NOFOLLOW makes a symlink at path fail the open, so holds is false for links.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    // True only for a regular file owned by this user, with the exact mode bits including setuid,
    // setgid and sticky when a mode is given, and with the same size and bytes as data.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
                (!mode || (st.st_mode & 07777) == *mode) && st.st_size == data.size();
    if (same) {
        QByteArray current(data.size(), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < current.size()) {
            const ssize_t n = ::read(fd, current.data() + done, size_t(current.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // EOF before the expected size, from a file that shrank, leaves done short, so the
            // result is false.
            if (n <= 0)
                break;
            done += n;
        }
        same = done == current.size() && current == data;
    }
    ::close(fd);
    return same;
}

namespace {
QByteArray realPath(const QByteArray &path)
{
    // realpath with a null buffer returns memory from malloc, freed below. On failure it sets
    // errno, which readWithin reads right after.
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray out(resolved);
    std::free(resolved);
    return out;
}
} // namespace

WithinReadResult readWithin(const QString &root, const QString &path, qint64 cap)
{
    const QByteArray base = realPath(QFile::encodeName(root));
    if (base.isEmpty())
        return {WithinStatus::Missing, {}};
    const QByteArray given = QFile::encodeName(QDir(root).absoluteFilePath(path));
    const QByteArray real = realPath(given);
    if (real.isEmpty())
        return {errno == ENOENT || errno == ENOTDIR ? WithinStatus::Missing : WithinStatus::Unreadable, {}};
    QByteArray prefix = base;
    if (!prefix.endsWith('/'))
        prefix += '/';
    // The trailing slash keeps /repo2 from counting as inside /repo. The root itself is not a file
    // inside it.
    if (!real.startsWith(prefix) || real == base)
        return {WithinStatus::Outside, {}};
    struct stat linkInfo{};
    if (::lstat(real.constData(), &linkInfo) != 0)
        return {errno == ENOENT ? WithinStatus::Missing : WithinStatus::Unreadable, {}};
    if (!S_ISREG(linkInfo.st_mode))
        return {WithinStatus::NotRegular, {}};
    // The checked file itself: a link or FIFO swapped in since is neither followed nor waited on.
    const int fd = ::open(real.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT ? WithinStatus::Missing : WithinStatus::Unreadable, {}};
    struct stat info{};
    // Device and inode must match the lstat above, so the descriptor read is the file that was
    // checked.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_ino != linkInfo.st_ino ||
        info.st_dev != linkInfo.st_dev) {
        ::close(fd);
        return {WithinStatus::NotRegular, {}};
    }
    return readToEnd(fd, info.st_size, cap);
}

QString notReadReason(WithinStatus status, const QString &name, qint64 cap)
{
    switch (status) {
    // Missing and Ok give no message, so a file that is absent is not reported as a problem.
    case WithinStatus::Missing:
    case WithinStatus::Ok:
        return {};
    case WithinStatus::Unreadable:
        return QStringLiteral("%1 was not read: it cannot be opened.").arg(name);
    case WithinStatus::NotRegular:
        return QStringLiteral("%1 was not read: it is not a regular file.").arg(name);
    case WithinStatus::Outside:
        return QStringLiteral("%1 was not read: it links outside the repository.").arg(name);
    case WithinStatus::TooLarge:
        // The cap is shown in MiB: a cap of 5242880 reads "larger than 5 MB".
        return QStringLiteral("%1 was not read: it is larger than %2 MB.").arg(name).arg(double(cap) / (1 << 20));
    }
    return {};
}

std::expected<void, Error> copyAtomically(const QString &sourcePath, const QString &targetPath)
{
    const auto failed = [](const QString &path, const char *what, const QString &reason) {
        return std::unexpected(Error{path, QStringLiteral("Cannot %1 %2: %3").arg(QLatin1String(what), path, reason)});
    };
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return failed(sourcePath, "read", source.errorString());
    const QString folder = QFileInfo(targetPath).absolutePath();
    if (!QDir().mkpath(folder))
        return std::unexpected(Error{targetPath, QStringLiteral("Cannot create folder %1").arg(folder)});
    QSaveFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly))
        return failed(targetPath, "write", target.errorString());
    QByteArray chunk;
    // Reads 1 MiB at a time. Empty means both end of file and failure, so the source's error is
    // checked after the loop.
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return failed(targetPath, "write", target.errorString());
        }
    }
    if (source.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return failed(sourcePath, "read", source.errorString());
    }
    if (!target.commit())
        return failed(targetPath, "write", target.errorString());
    return {};
}

std::optional<QString> decodeUtf8(const QByteArray &data)
{
    // A leading byte-order mark is kept as text, so a rewrite keeps the bytes.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Any invalid UTF-8 sequence sets hasError, and the whole text is rejected with nullopt.
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Maps read()'s result to text statuses. Bytes that are not valid UTF-8 give NotText.
TextReadResult readUtf8(const QString &path)
{
    const ReadResult r = read(path);
    switch (r.status) {
    case ReadStatus::Missing:
        return {TextStatus::Missing, {}};
    case ReadStatus::Unreadable:
        return {TextStatus::Unreadable, {}};
    case ReadStatus::Ok:
        break;
    }
    if (auto text = decodeUtf8(r.data))
        return {TextStatus::Ok, *text};
    return {TextStatus::NotText, {}};
}

QString setAside(const QString &path)
{
    // The name carries the UTC time to the second. A clash gets -2, -3 and so on; a failed rename
    // returns "".
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

JsonReadResult readJsonFile(const QString &path, JsonShape shape)
{
    const ReadResult r = read(path);
    if (r.status == ReadStatus::Missing)
        return {JsonStatus::Missing, {}};
    if (r.status == ReadStatus::Unreadable)
        return {JsonStatus::Unreadable, {}};
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(r.data, &err);
    // With JsonShape::Any only a parse error counts as Malformed.
    const bool shapeOk = shape == JsonShape::Any || (shape == JsonShape::Object && doc.isObject()) ||
                         (shape == JsonShape::Array && doc.isArray());
    if (err.error != QJsonParseError::NoError || !shapeOk)
        return {JsonStatus::Malformed, {}};
    return {JsonStatus::Ok, std::move(doc)};
}

// A missing or unreadable file stays in place and gives nullopt. A malformed one is moved aside,
// and its new path (empty if the rename failed) is stored in *setAsidePath when one is given.
std::optional<QJsonDocument> readJson(const QString &path, JsonShape shape, QString *setAsidePath)
{
    JsonReadResult r = readJsonFile(path, shape);
    if (r.status == JsonStatus::Ok)
        return std::move(r.document);
    // Unreadable files are left where they are: moving them would not help and
    // their content may still be intact.
    if (r.status == JsonStatus::Malformed) {
        const QString aside = setAside(path);
        if (setAsidePath)
            *setAsidePath = aside;
    }
    return std::nullopt;
}

} // namespace corvane::StateFile
