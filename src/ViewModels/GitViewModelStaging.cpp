// Staging and working-tree file actions of GitViewModel.
#include "ViewModels/GitViewModel.h"

#include <QDir>
#include <QFile>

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

GitResult<void> appendToGitignore(const QString &repo, const QString &path)
{
    const QString gitignore = QDir(repo).filePath(QStringLiteral(".gitignore"));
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
    const auto updated = GitViewModel::gitignoreWithEntry(current.text, path);
    if (!updated)
        return {};
    auto written = StateFile::writeAtomically(gitignore, updated->toUtf8());
    if (!written)
        return std::unexpected(GitServiceError::commandFailed(written.error().description()));
    return {};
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

std::optional<QString> GitViewModel::gitignoreWithEntry(const QString &text, const QString &path)
{
    if (text.split(QLatin1Char('\n')).contains(path))
        return std::nullopt;
    QString updated = text;
    if (!updated.isEmpty() && !updated.endsWith(QLatin1Char('\n')))
        updated += QLatin1Char('\n');
    return updated + path + QLatin1Char('\n');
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

void GitViewModel::stageAll()
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL] { return GitService::stageAll(repo); },
           [this](GitResult<void> result) {
               finishAction(result, std::nullopt, QStringLiteral("Couldn't stage all changes"));
           });
}

void GitViewModel::unstageAll()
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL] { return GitService::unstageAll(repo); },
           [this](GitResult<void> result) {
               finishAction(result, std::nullopt, QStringLiteral("Couldn't unstage all changes"));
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
           [this](GitResult<void> result) {
               finishAction(result, std::nullopt, QStringLiteral("Couldn't update .gitignore"));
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
