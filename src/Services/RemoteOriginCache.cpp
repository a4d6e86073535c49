#include "Services/RemoteOriginCache.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include "Services/GitService.h"

namespace corvane::RemoteOriginCache {

namespace {

struct Stamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const Stamp &) const = default;
};

struct Entry
{
    Stamp stamp;
    QString url;
};

QMutex g_lock;
QHash<QString, Entry> g_entries;

std::optional<Stamp> stampOf(const QString &path)
{
    struct stat info{};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Stamp{info.st_dev, info.st_ino, info.st_size,
                 qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// The first line of a small text file, trimmed.
QString firstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine(4096)).trimmed();
}

QString resolved(const QString &base, const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir(base).filePath(path));
}

std::optional<QString> askGit(const QString &repoPath)
{
    const auto origin =
        GitService::run({QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")}, repoPath);
    if (!origin)
        return std::nullopt;
    return origin->trimmed();
}

} // namespace

QString configFileOf(const QString &repoPath)
{
    const QString dotGit = QDir(repoPath).filePath(QStringLiteral(".git"));
    const QFileInfo info(dotGit);
    if (info.isDir())
        return QDir(dotGit).filePath(QStringLiteral("config"));
    if (!info.isFile())
        return {};
    // A linked worktree or a submodule: ".git" names the real folder, whose "commondir" (if
    // any) names the folder that holds the config.
    const QString line = firstLine(dotGit);
    if (!line.startsWith(QLatin1String("gitdir:")))
        return {};
    const QString gitDir = resolved(repoPath, line.mid(7).trimmed());
    QString common = gitDir;
    if (const QString commonDir = firstLine(QDir(gitDir).filePath(QStringLiteral("commondir"))); !commonDir.isEmpty())
        common = resolved(gitDir, commonDir);
    const QString config = QDir(common).filePath(QStringLiteral("config"));
    return QFileInfo::exists(config) ? config : QString();
}

std::optional<QString> originUrl(const QString &repoPath)
{
    const QString key = QDir::cleanPath(repoPath);
    const std::optional<Stamp> before = stampOf(configFileOf(key));
    if (before) {
        QMutexLocker lock(&g_lock);
        if (const auto found = g_entries.constFind(key); found != g_entries.cend() && found->stamp == *before)
            return found->url;
    }
    const std::optional<QString> url = askGit(key);
    // Kept only when git answered and the file did not change while it read it: a failure may
    // be a deadline passed, and a repository without an origin is rare and gets one soon.
    if (url && before && stampOf(configFileOf(key)) == before) {
        QMutexLocker lock(&g_lock);
        g_entries.insert(key, Entry{*before, *url});
    }
    return url;
}

} // namespace corvane::RemoteOriginCache
