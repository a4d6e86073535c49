/*
 * Makes throw-away repositories inside a QTemporaryDir by running the git executable as a child
 * process. Both the public constructor and cloneOf go through the Unborn constructor, which only
 * fixes the path "<canonical temp folder>/repo". Init or clone then creates the repository there,
 * and m_valid is set from git's exit code. Member helpers run git() with that path as the working
 * folder and log a warning on failure, while the static runGit serves any folder.
 */
#include "support/TempGitRepo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace corvane::test {

TempGitRepo::TempGitRepo(Unborn)
    : m_path(QFileInfo(m_dir.path()).canonicalFilePath() + QStringLiteral("/repo"))
{}

TempGitRepo::TempGitRepo(bool bare) : TempGitRepo(Unborn{})
{
    QDir().mkpath(m_path);
    QStringList args{QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")};
    if (bare)
        args << QStringLiteral("--bare");
    int code = -1;
    runGit(m_path, args, &code);
    m_valid = code == 0;
    // A bare repository has no work tree to commit in, so only a non-bare one gets an identity.
    if (m_valid && !bare)
        configureIdentity();
}

std::unique_ptr<TempGitRepo> TempGitRepo::cloneOf(const QString &source)
{
    // No repository of its own first: the clone makes the folder.
    std::unique_ptr<TempGitRepo> repo(new TempGitRepo(Unborn{}));
    int code = -1;
    // Runs in the parent of m_path, which the temporary folder already provides, and lets clone
    // create the "repo" folder itself.
    runGit(QFileInfo(repo->m_path).path(),
           {QStringLiteral("clone"), QStringLiteral("-q"), source, repo->m_path}, &code);
    repo->m_valid = code == 0;
    if (repo->m_valid)
        repo->configureIdentity();
    return repo;
}

void TempGitRepo::configureIdentity() const
{
    runGit(m_path, {QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Test Author")});
    runGit(m_path, {QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("author@example.com")});
    // Turning signing off keeps commits independent of any signing setup.
    runGit(m_path, {QStringLiteral("config"), QStringLiteral("commit.gpgsign"), QStringLiteral("false")});
}

QByteArray TempGitRepo::runGit(const QString &workingDir, const QStringList &args, int *exitCode,
                               QByteArray *stdErr)
{
    QProcess p;
    p.setWorkingDirectory(workingDir);
    // Standard input is empty, so a git command that would prompt reads end-of-file instead of
    // waiting.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("git"), args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (stdErr)
        *stdErr = p.readAllStandardError();
    return p.readAllStandardOutput();
}

QByteArray TempGitRepo::git(const QStringList &args, bool allowFailure, int *exitCode) const
{
    int code = -1;
    QByteArray err;
    const QByteArray out = runGit(m_path, args, &code, &err);
    if (exitCode)
        *exitCode = code;
    // Only logs; the caller still gets whatever git wrote to stdout.
    if (code != 0 && !allowFailure)
        qWarning("git %s failed (%d): %s", qPrintable(args.join(QLatin1Char(' '))), code, err.constData());
    return out;
}

void TempGitRepo::writeFile(const QString &relativePath, const QByteArray &content) const
{
    const QString full = m_path + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qWarning("cannot write %s", qPrintable(full));
    f.write(content);
}

QByteArray TempGitRepo::readFile(const QString &relativePath) const
{
    QFile f(m_path + QLatin1Char('/') + relativePath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TempGitRepo::commitFiles(const QList<QPair<QString, QByteArray>> &files, const QString &message) const
{
    for (const auto &[name, content] : files)
        writeFile(name, content);
    git({QStringLiteral("add"), QStringLiteral("-A")});
    // --allow-empty lets the commit succeed even when the written files match what is already
    // committed.
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"),
         message});
    return head();
}

QString TempGitRepo::head() const
{
    // allowFailure keeps a repository with no commits yet from logging a warning.
    return QString::fromUtf8(git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, true)).trimmed();
}

void TempGitRepo::makeConflictingBranch(const QString &file, const QString &branch) const
{
    // Expects main to be checked out, since the branch forks from the current HEAD. Example with
    // file f and branch topic: f reads "base" in the shared commit, "topic" on topic and "main" on
    // main, so both sides change the same line.
    commitFiles({{file, "base\n"}}, QStringLiteral("base"));
    git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), branch});
    commitFiles({{file, branch.toUtf8() + "\n"}}, branch);
    git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    commitFiles({{file, "main\n"}}, QStringLiteral("main"));
}

} // namespace corvane::test
