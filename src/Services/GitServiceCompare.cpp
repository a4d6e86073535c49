#include "Services/GitService.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>

namespace corvane {

namespace {

QStringList withDiffRange(const QString &range, const QString &option)
{
    // "--" ends the revisions, so a base or head that is also a file name stays a revision.
    return {QStringLiteral("diff"), range, option, QStringLiteral("-z"), QStringLiteral("--")};
}

QByteArray outputOf(const GitResult<GitOutput> &result)
{
    return result ? result->standardOutput : QByteArray();
}

// Modification time of a file with sub-second precision; 0 when it cannot be read.
double modificationTime(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0.0;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

std::optional<QString> workingTreeMergeBase(const QString &base, const QString &repo)
{
    const auto result = GitService::run({QStringLiteral("merge-base"), base, QStringLiteral("HEAD")}, repo);
    const QString hash = result ? result->trimmed() : QString();
    return hash.isEmpty() ? std::nullopt : std::optional<QString>(hash);
}

} // namespace

QList<GitFileStatus> GitService::parseNameStatus(const QByteArray &nulSeparated)
{
    QList<GitFileStatus> files;
    for (const NameStatusRecord &record : parseNameStatusRecords(nulSeparated)) {
        const QString &letters = record.status;
        GitFileStatus file;
        file.path = record.path;
        // As in the status: a rename keeps the path it came from.
        file.originalPath = record.originalPath;
        // A score follows the letter of a rename or copy (R100); an unknown letter (T) is a modification.
        file.workingStatus =
            gitFileStatusTypeFromRawValue(QStringView(letters).left(1)).value_or(GitFileStatusType::modified);
        files << file;
    }
    return files;
}

QHash<QString, GitLineCounts> GitService::parseNumstat(const QByteArray &nulSeparated)
{
    QHash<QString, GitLineCounts> stats;
    const QList<QByteArray> fields = nulSeparated.split('\0');
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QList<QByteArray> pieces = fields[i].split('\t');
        if (pieces.size() < 3)
            continue;
        // Binary files count "-": no lines.
        const GitLineCounts counts{pieces[0].toInt(), pieces[1].toInt()};
        QByteArray path = pieces[2];
        // A rename leaves the path empty and names old and new paths in the next two fields.
        if (path.isEmpty()) {
            if (i + 2 >= fields.size())
                break;
            path = fields[i + 2];
            i += 2;
        }
        if (!path.isEmpty())
            stats.insert(QString::fromUtf8(path), counts);
    }
    return stats;
}

QList<GitFileStatus> GitService::branchChangedFiles(const QString &base, const QString &head,
                                                    const QString &repo)
{
    return parseNameStatus(outputOf(
        execute(withDiffRange(base + QStringLiteral("...") + head, QStringLiteral("--name-status")), repo)));
}

QHash<QString, GitLineCounts> GitService::branchDiffStat(const QString &base, const QString &head,
                                                         const QString &repo)
{
    return parseNumstat(outputOf(
        execute(withDiffRange(base + QStringLiteral("...") + head, QStringLiteral("--numstat")), repo)));
}

QString GitService::branchFileDiff(const QString &base, const QString &head, const QString &file,
                                   const QString &repo)
{
    return run({QStringLiteral("diff"), base + QStringLiteral("...") + head, QStringLiteral("--"), file},
               repo, GitRunOptions::withLiteralPaths())
        .value_or(QString());
}

QList<GitFileStatus> GitService::workingTreeChangedFiles(const QString &base, const QString &repo)
{
    const auto mergeBase = workingTreeMergeBase(base, repo);
    if (!mergeBase)
        return {};
    return parseNameStatus(
        outputOf(execute(withDiffRange(*mergeBase, QStringLiteral("--name-status")), repo)));
}

QHash<QString, GitLineCounts> GitService::workingTreeDiffStat(const QString &base, const QString &repo)
{
    const auto mergeBase = workingTreeMergeBase(base, repo);
    if (!mergeBase)
        return {};
    return parseNumstat(outputOf(execute(withDiffRange(*mergeBase, QStringLiteral("--numstat")), repo)));
}

QString GitService::workingTreeFileDiff(const QString &base, const QString &file, const QString &repo)
{
    const auto mergeBase = workingTreeMergeBase(base, repo);
    if (!mergeBase)
        return {};
    return run({QStringLiteral("diff"), *mergeBase, QStringLiteral("--"), file}, repo,
               GitRunOptions::withLiteralPaths())
        .value_or(QString());
}

QString GitService::comparisonRevision(const QString &base, const QString &head, const QString &repo)
{
    QString token = run({QStringLiteral("rev-parse"), base, head}, repo).value_or(QString());
    if (currentBranch(repo) != head)
        return token;

    // The working tree counts too: every changed path with its modification time, so saving a
    // changed file again changes the token.
    QStringList stamps;
    const QDir root(repo);
    for (const GitFileStatus &change : status(repo).value_or(QList<GitFileStatus>()))
        stamps << change.path + QLatin1Char(':') +
                      QString::number(modificationTime(root.filePath(change.path)), 'f', 9);
    return token + stamps.join(QLatin1Char('\n'));
}

} // namespace corvane
