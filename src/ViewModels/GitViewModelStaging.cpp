// Staging and working-tree file actions of GitViewModel.
#include "ViewModels/GitViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Platform/StateFile.h"

namespace corvane {

namespace {

// A staged rename is undone as a whole: both its sides go back.
QStringList pathsOf(const GitFileStatus &file)
{
    if (!file.originalPath.isEmpty())
        return {file.originalPath, file.path};
    return {file.path};
}

// Appends the file's entry to the top-level .gitignore; answers whether git now ignores the file.
GitResult<bool> appendToGitignore(const QString &repo, const QString &path)
{
    const std::optional<QString> entry = GitViewModel::gitignoreEntry(path);
    if (!entry)
        return std::unexpected(GitServiceError::commandFailed(
            QStringLiteral("A name with a line break cannot be written to .gitignore; nothing was changed.")));
    const QString gitignore = QDir(repo).filePath(QStringLiteral(".gitignore"));
    // git reads no .gitignore that is a link, and writing through one would change a file elsewhere.
    if (QFileInfo(gitignore).isSymLink())
        return std::unexpected(GitServiceError::commandFailed(
            QStringLiteral("%1 is a link, which git does not read; it was left unchanged.")
                .arg(QDir::toNativeSeparators(gitignore))));
    const StateFile::TextReadResult current = StateFile::readUtf8(gitignore);
    switch (current.status) {
    case StateFile::TextStatus::Missing:
    case StateFile::TextStatus::Ok:
        break;
    case StateFile::TextStatus::Unreadable:
        return std::unexpected(GitServiceError::commandFailed(
            QStringLiteral("%1 could not be read.").arg(QDir::toNativeSeparators(gitignore))));
    case StateFile::TextStatus::NotText:
        // A file we cannot read as text is left exactly as it is.
        return std::unexpected(
            GitServiceError::commandFailed(QStringLiteral("%1 is not UTF-8 text; it was left unchanged.")
                                               .arg(QDir::toNativeSeparators(gitignore))));
    }
    if (const auto updated = GitViewModel::gitignoreWithEntry(current.text, *entry)) {
        auto written = StateFile::writeAtomicallyWithin(repo, QStringLiteral(".gitignore"), updated->toUtf8());
        if (!written)
            return std::unexpected(GitServiceError::commandFailed(written.error().description()));
    }
    // Another rule (a later "!" line, a nested .gitignore) may still keep the file. The
    // leading "./" keeps a name such as ":x" from being read as pathspec magic.
    const auto checked = GitService::run({QStringLiteral("check-ignore"), QStringLiteral("--no-index"),
                                          QStringLiteral("-q"), QStringLiteral("--"), QStringLiteral("./") + path},
                                         repo);
    if (checked)
        return true;
    // Not ignored is a quiet exit status 1; anything else is git's error.
    if (checked.error().kind() == GitServiceError::Kind::commandFailed && checked.error().message().isEmpty())
        return false;
    return std::unexpected(checked.error());
}

GitResult<void> moveToTrash(const QString &filePath)
{
    QFile file(filePath);
    if (!file.exists())
        return std::unexpected(GitServiceError::commandFailed(
            QStringLiteral("The file “%1” doesn’t exist.").arg(QFileInfo(filePath).fileName())));
    if (!file.moveToTrash())
        return std::unexpected(GitServiceError::commandFailed(file.errorString()));
    return {};
}

} // namespace

std::optional<QString> GitViewModel::gitignoreWithEntry(const QString &text, const QString &entry)
{
    if (text.split(QLatin1Char('\n')).contains(entry))
        return std::nullopt;
    QString updated = text;
    if (!updated.isEmpty() && !updated.endsWith(QLatin1Char('\n')))
        updated += QLatin1Char('\n');
    return updated + entry + QLatin1Char('\n');
}

std::optional<QString> GitViewModel::gitignoreEntry(const QString &path)
{
    // git ends a pattern at a line feed and drops a carriage return before it.
    if (path.isEmpty() || path.contains(QLatin1Char('\n')) || path.endsWith(QLatin1Char('\r')))
        return std::nullopt;
    // Anchored at the top folder, so a file of the same name elsewhere stays visible.
    QString entry = QStringLiteral("/");
    qsizetype trailingSpaces = 0;
    while (trailingSpaces < path.size() && path[path.size() - 1 - trailingSpaces] == QLatin1Char(' '))
        ++trailingSpaces;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        // Wildcards and the escape itself stand for themselves; "#" and "!" would start a
        // comment or a negation in front; trailing spaces would be trimmed.
        const bool special = c == QLatin1Char('\\') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
                             c == QLatin1Char('[') || c == QLatin1Char(']') ||
                             (i == 0 && (c == QLatin1Char('#') || c == QLatin1Char('!'))) ||
                             i >= path.size() - trailingSpaces;
        if (special)
            entry += QLatin1Char('\\');
        entry += c;
    }
    return entry;
}

void GitViewModel::stageFile(const GitFileStatus &file)
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL, paths = QStringList{file.path}] { return GitService::stage(paths, repo); },
           [this, title = QString(QStringLiteral("Couldn't stage ") + shortName(file.path))](
               GitResult<void> result) { finishAction(result, std::nullopt, title); });
}

void GitViewModel::unstageFile(const GitFileStatus &file)
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL, paths = pathsOf(file)] { return GitService::unstage(paths, repo); },
           [this, title = QString(QStringLiteral("Couldn't unstage ") + shortName(file.path))](
               GitResult<void> result) { finishAction(result, std::nullopt, title); });
}

void GitViewModel::stageAll(std::function<void()> finished)
{
    if (m_repoURL.isEmpty()) {
        if (finished)
            finished();
        return;
    }
    runGit([repo = m_repoURL] { return GitService::stageAll(repo); },
           [this, finished = std::move(finished)](GitResult<void> result) {
               finishAction(result, std::nullopt, QStringLiteral("Couldn't stage all changes"));
               if (finished)
                   finished();
           });
}

void GitViewModel::unstageAll(std::function<void()> finished)
{
    if (m_repoURL.isEmpty()) {
        if (finished)
            finished();
        return;
    }
    runGit([repo = m_repoURL] { return GitService::unstageAll(repo); },
           [this, finished = std::move(finished)](GitResult<void> result) {
               finishAction(result, std::nullopt, QStringLiteral("Couldn't unstage all changes"));
               if (finished)
                   finished();
           });
}

void GitViewModel::discardChanges(const GitFileStatus &file)
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL,
            paths = QStringList{file.path}] { return GitService::discardChanges(paths, repo); },
           [this, title = QString(QStringLiteral("Couldn't discard ") + shortName(file.path))](
               GitResult<void> result) { finishAction(result, std::nullopt, title); });
}

void GitViewModel::addToGitignore(const GitFileStatus &file)
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL, path = file.path] { return appendToGitignore(repo, path); },
           [this, name = shortName(file.path)](GitResult<bool> ignored) {
               if (!ignored) {
                   showBanner(QStringLiteral("Couldn't update .gitignore"), ignored.error().description(), true);
                   return;
               }
               refresh();
               if (!*ignored)
                   showBanner(QStringLiteral("Couldn't ignore ") + name,
                              QStringLiteral("The entry is in .gitignore, but another rule still keeps the "
                                             "file (a later “!” line or a nested .gitignore)."),
                              true);
           });
}

void GitViewModel::deleteFile(const GitFileStatus &file)
{
    if (m_repoURL.isEmpty())
        return;
    runGit([filePath = QDir(m_repoURL).filePath(file.path)] { return moveToTrash(filePath); },
           [this, title = QString(QStringLiteral("Couldn't delete ") + shortName(file.path))](
               GitResult<void> result) { finishAction(result, std::nullopt, title); });
}

} // namespace corvane
