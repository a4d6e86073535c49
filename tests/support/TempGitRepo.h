#pragma once

#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace corvane::test {

// A throw-away Git repository driven by the real git binary.
class TempGitRepo
{
public:
    // Creates an empty repository on branch "main" (bare when asked, for remotes).
    explicit TempGitRepo(bool bare = false);
    // Clones the repository at source (a bare remote, say) as "origin".
    static std::unique_ptr<TempGitRepo> cloneOf(const QString &source);

    QString path() const { return m_path; }
    bool isValid() const { return m_valid; }

    // Runs git in the repository; fails the current test (QFAIL-style) on a non-zero exit
    // unless allowFailure is set. Returns stdout.
    QByteArray git(const QStringList &args, bool allowFailure = false, int *exitCode = nullptr) const;

    void writeFile(const QString &relativePath, const QByteArray &content) const;
    QByteArray readFile(const QString &relativePath) const;
    // Writes the files, stages everything and commits; returns the new commit's hash.
    QString commitFiles(const QList<QPair<QString, QByteArray>> &files, const QString &message) const;
    QString head() const;
    // Commits file on main, then different changes of it on a new branch and on main, so the
    // two conflict when merged or rebased; leaves main checked out.
    void makeConflictingBranch(const QString &file, const QString &branch) const;

    // Runs git anywhere (for clone and friends).
    static QByteArray runGit(const QString &workingDir, const QStringList &args, int *exitCode = nullptr,
                             QByteArray *stdErr = nullptr);

private:
    // Only the temporary folder, with nothing at path() yet.
    struct Unborn
    {};
    explicit TempGitRepo(Unborn);
    void configureIdentity() const;

    QTemporaryDir m_dir;
    QString m_path;
    bool m_valid = false;
};

} // namespace corvane::test
