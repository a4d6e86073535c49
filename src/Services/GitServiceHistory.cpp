// Commit history, graph log, blame and commit diffs of GitService.
#include "Services/GitService.h"

#include <array>

#include <QHash>
#include <QSet>


namespace corvane {

namespace {

// Calls f for every non-empty line (lines are not trimmed).
template <typename View, typename F> void forEachLine(View text, F &&f)
{
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = size;
        if (end > pos)
            f(text.sliced(pos, end - pos));
        pos = end + 1;
    }
}

// Cuts a line at NUL into at most N fields (the last one ends at the next NUL: later fields
// are ignored); returns how many fields the line had, up to N.
template <size_t N> qsizetype splitFields(QByteArrayView line, std::array<QByteArrayView, N> &fields)
{
    qsizetype count = 0;
    qsizetype pos = 0;
    while (count < qsizetype(N)) {
        const qsizetype end = line.indexOf('\0', pos);
        if (end < 0) {
            fields[count++] = line.sliced(pos);
            break;
        }
        fields[count++] = line.sliced(pos, end - pos);
        pos = end + 1;
    }
    return count;
}

QString text(QByteArrayView utf8)
{
    return QString::fromUtf8(utf8);
}

QDateTime dateOrNow(QByteArrayView utf8)
{
    // Strict ISO dates are short ASCII: read them without making a string.
    std::array<char16_t, 32> buffer;
    if (utf8.size() <= qsizetype(buffer.size())) {
        for (qsizetype i = 0; i < utf8.size(); ++i)
            buffer[i] = char16_t(uchar(utf8[i]));
        if (auto date = GitService::parseIsoDate(QStringView(buffer.data(), utf8.size())))
            return *date;
    }
    return QDateTime::currentDateTime();
}

// Texts that recur from line to line (hashes as parents, author names and e-mails) are made
// once and shared.
class Interner
{
public:
    explicit Interner(qsizetype expected) { m_texts.reserve(expected); }
    QString operator()(QByteArrayView utf8)
    {
        auto it = m_texts.constFind(utf8);
        if (it == m_texts.constEnd())
            it = m_texts.insert(utf8, QString::fromUtf8(utf8));
        return *it;
    }

private:
    QHash<QByteArrayView, QString> m_texts; // keys view the output, which outlives the parse
};

QString limitText(int limit)
{
    return QString::number(limit);
}

// A log's raw output. Git flushes every record into a pipe unless told otherwise; one
// buffered stream is much cheaper for long histories.
GitResult<QByteArray> runLog(const QStringList &arguments, const QString &repo, bool literalPaths = false)
{
    GitRunOptions options;
    options.literalPaths = literalPaths;
    options.environment = {{QStringLiteral("GIT_FLUSH"), QStringLiteral("0")}};
    auto output = GitService::execute(arguments, repo, options);
    if (!output)
        return std::unexpected(output.error());
    return std::move(output->standardOutput);
}

} // namespace

QString GitService::commitListFormat()
{
    return QStringLiteral("--format=%H%x00%h%x00%s%x00%an%x00%ae%x00%aI");
}

QString GitService::graphFormat()
{
    return QStringLiteral("--format=%H%x00%h%x00%s%x00%an%x00%ae%x00%aI%x00%P%x00%D");
}

QList<GitCommitLog> GitService::parseCommitLog(QByteArrayView output)
{
    QList<GitCommitLog> commits;
    Interner shared(64);
    forEachLine(output, [&](QByteArrayView line) {
        std::array<QByteArrayView, 6> f;
        if (splitFields(line, f) < 6)
            return;
        commits.append(
            GitCommitLog{text(f[0]), text(f[1]), text(f[2]), shared(f[3]), shared(f[4]), dateOrNow(f[5])});
    });
    return commits;
}

QList<GitRef> GitService::parseDecorations(QStringView field)
{
    // Full ref names (--decorate=full): the kind comes from the namespace, never from what a
    // short name looks like. Refs outside branches, remotes and tags (the stash, notes,
    // bisect marks) are no labels.
    static const std::array<std::pair<QLatin1StringView, GitRef::Kind>, 3> kNamespaces{{
        {QLatin1StringView("refs/heads/"), GitRef::Kind::localBranch},
        {QLatin1StringView("refs/remotes/"), GitRef::Kind::remoteBranch},
        {QLatin1StringView("refs/tags/"), GitRef::Kind::tag},
    }};
    QList<GitRef> refs;
    for (QStringView piece : field.split(u", ")) {
        piece = piece.trimmed();
        bool head = false;
        if (piece == QLatin1StringView("HEAD")) {
            refs.append(GitRef{QStringLiteral("HEAD"), GitRef::Kind::head});
            continue;
        }
        if (piece.startsWith(QLatin1StringView("HEAD -> "))) {
            piece = piece.mid(8);
            head = true;
        } else if (piece.startsWith(QLatin1StringView("tag: "))) {
            piece = piece.mid(5);
        }
        for (const auto &[prefix, kind] : kNamespaces) {
            if (piece.size() > prefix.size() && piece.startsWith(prefix)) {
                refs.append(GitRef{piece.mid(prefix.size()).toString(), head ? GitRef::Kind::head : kind});
                break;
            }
        }
    }
    return refs;
}

GitCommitHistory GitService::parseGraphCommits(QByteArrayView output)
{
    GitCommitHistoryBuilder history(output.count('\n') + 1);
    forEachLine(output, [&](QByteArrayView line) {
        std::array<QByteArrayView, 8> f;
        if (splitFields(line, f) < 8)
            return;
        // Name and e-mail stand side by side in the line: one key for both.
        const QByteArrayView person(f[3].data(), f[4].data() + f[4].size() - f[3].data());
        history.append(f[0], f[1].size(), f[2], person, dateOrNow(f[5]), f[6],
                       f[7].isEmpty() ? QList<GitRef>() : parseDecorations(text(f[7])));
    });
    return history.finish();
}

QList<BlameLine> GitService::parseBlame(QStringView output)
{
    QList<BlameLine> lines;
    QHash<QString, QString> authors; // full hash -> author, named only after a commit's first header
    QString currentHash;
    QString shortHash;
    QString author;
    int lineNumber = 0;
    forEachLine(output, [&](QStringView line) {
        if (line.startsWith(QLatin1Char('\t'))) {
            BlameLine blame;
            blame.lineNumber = lineNumber;
            blame.shortHash = shortHash;
            blame.author = author;
            blame.content = line.mid(1).toString();
            lines.append(std::move(blame));
            return;
        }
        if (line.size() >= 40) {
            const auto words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() >= 3 && words.first().size() >= 40) {
                currentHash = words.first().toString();
                shortHash = currentHash.left(7);
                bool ok = false;
                lineNumber = words.at(2).toInt(&ok, 10);
                if (!ok)
                    lineNumber = 0;
                author = authors.value(currentHash);
                return;
            }
        }
        if (line.startsWith(QLatin1StringView("author "))) {
            author = line.mid(7).toString();
            authors.insert(currentHash, author);
        }
    });
    return lines;
}

QList<GitService::NameStatusRecord> GitService::parseNameStatusRecords(const QByteArray &output)
{
    QList<QByteArrayView> fields;
    qsizetype pos = 0;
    while (pos < output.size()) {
        qsizetype end = output.indexOf('\0', pos);
        if (end < 0)
            end = output.size();
        fields.append(QByteArrayView(output).sliced(pos, end - pos));
        pos = end + 1;
    }
    QList<NameStatusRecord> records;
    for (qsizetype i = 0; i < fields.size();) {
        const QByteArrayView status = fields.at(i++);
        if (status.isEmpty())
            continue;
        // A rename or copy names the old and the new path; the new one is the file now.
        QByteArrayView from;
        if (status.startsWith('R') || status.startsWith('C')) {
            if (i >= fields.size())
                break;
            from = fields.at(i++);
        }
        if (i >= fields.size())
            break;
        const QByteArrayView path = fields.at(i++);
        if (!path.isEmpty())
            records.append({QString::fromLatin1(status), QString::fromUtf8(path), QString::fromUtf8(from)});
    }
    return records;
}

QList<GitService::ChangedFile> GitService::parseNameStatusZ(const QByteArray &output)
{
    QList<ChangedFile> files;
    for (NameStatusRecord &record : parseNameStatusRecords(output))
        files.append({std::move(record.status), std::move(record.path)});
    return files;
}

GitResult<QList<GitCommitLog>> GitService::log(const QString &repo, int limit)
{
    const auto output =
        runLog({QStringLiteral("log"), commitListFormat(), QStringLiteral("-n"), limitText(limit)}, repo);
    if (!output)
        return std::unexpected(output.error());
    return parseCommitLog(*output);
}

GitResult<QList<GitCommitLog>> GitService::branchLog(const QString &branch, const QString &repo, int limit)
{
    QString base;
    for (const QString &candidate :
         {QStringLiteral("main"), QStringLiteral("master"), QStringLiteral("develop")}) {
        if (candidate == branch)
            continue;
        if (refExists(candidate, repo)) {
            base = candidate;
            break;
        }
    }
    const QString range = base.isEmpty() ? branch : base + QStringLiteral("..") + branch;
    // "--" keeps a branch that shares its name with a file from being read as that file.
    const auto output = runLog({QStringLiteral("log"), commitListFormat(), QStringLiteral("-n"),
                                limitText(limit), range, QStringLiteral("--")},
                               repo);
    if (!output)
        return std::unexpected(output.error());
    return parseCommitLog(*output);
}

QList<GitCommitLog> GitService::fileLog(const QString &file, const QString &repo, int count)
{
    const auto output = runLog({QStringLiteral("log"), QStringLiteral("--follow"), commitListFormat(),
                                QStringLiteral("-n"), limitText(count), QStringLiteral("--"), file},
                               repo, true);
    return output ? parseCommitLog(*output) : QList<GitCommitLog>();
}

GitResult<GitCommitHistory> GitService::commitGraph(const QString &repo, int limit)
{
    const auto output = runLog({QStringLiteral("log"), QStringLiteral("--date-order"),
                                QStringLiteral("--decorate=full"), graphFormat(), QStringLiteral("-n"),
                                limitText(limit), QStringLiteral("--branches"), QStringLiteral("--remotes"),
                                QStringLiteral("--tags"), QStringLiteral("--ignore-missing"),
                                QStringLiteral("HEAD"), QStringLiteral("--")},
                               repo);
    if (!output)
        return std::unexpected(output.error());
    return parseGraphCommits(*output);
}

GitResult<GitCommitHistory> GitService::commitGraph(const QString &base, const QString &head,
                                                    const QString &repo, int limit)
{
    QString mergeBase;
    if (const auto found = run({QStringLiteral("merge-base"), base, head}, repo))
        mergeBase = found->trimmed();

    const QStringList arguments{QStringLiteral("log"),
                                QStringLiteral("--date-order"),
                                QStringLiteral("--decorate=full"),
                                graphFormat(),
                                QStringLiteral("-n"),
                                limitText(limit),
                                head,
                                base};
    GitResult<QByteArray> output = std::unexpected(GitServiceError::commandFailed(QString()));
    if (!mergeBase.isEmpty()) {
        // Everything below the merge base's parents is left out: both sides since they
        // diverged, plus the merge base itself.
        output = runLog(arguments + QStringList{QLatin1Char('^') + mergeBase + QStringLiteral("^@"),
                                                QStringLiteral("--")},
                        repo);
    }
    if (!output)
        output = runLog(arguments + QStringList{QStringLiteral("--")}, repo);
    if (!output)
        return std::unexpected(output.error());
    return parseGraphCommits(*output);
}

QList<BlameLine> GitService::fileBlame(const QString &file, const QString &repo)
{
    // blame takes one file name, not a pathspec: "*" already names that file alone.
    const auto output =
        run({QStringLiteral("blame"), QStringLiteral("--porcelain"), QStringLiteral("--"), file}, repo);
    return output ? parseBlame(*output) : QList<BlameLine>();
}

QList<GitService::ChangedFile> GitService::commitChangedFiles(const QString &commit, const QString &repo)
{
    // --root: the first commit of a history lists its files too. -z: paths arrive unquoted.
    const auto output =
        execute({QStringLiteral("diff-tree"), QStringLiteral("--root"), QStringLiteral("--no-commit-id"),
                 QStringLiteral("-r"), QStringLiteral("--name-status"), QStringLiteral("-z"), commit,
                 QStringLiteral("--")},
                repo);
    return output ? parseNameStatusZ(output->standardOutput) : QList<ChangedFile>();
}

QString GitService::commitFileDiff(const QString &commit, const QString &file, const QString &repo)
{
    return run({QStringLiteral("show"), commit, QStringLiteral("--"), file}, repo,
               GitRunOptions::withLiteralPaths())
        .value_or(QString());
}

QString GitService::commitDiff(const QString &commit, const QString &repo)
{
    return run({QStringLiteral("show"), commit, QStringLiteral("--format="), QStringLiteral("-p"),
                QStringLiteral("--")},
               repo)
        .value_or(QString());
}

} // namespace corvane
