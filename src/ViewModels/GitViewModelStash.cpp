// Stash and tag actions of GitViewModel.
#include "ViewModels/GitViewModel.h"

#include <QScopeGuard>

namespace corvane {

namespace {

// Formats an index for banner titles only; for example, index 2 gives "@{2}".
QString stashRef(int index)
{
    return QStringLiteral("@{%1}").arg(index);
}

// One error shared by two cases: the stash is missing from the shown list, or it is missing from
// the list re-read in the worker.
GitServiceError stashGone()
{
    return GitServiceError::commandFailed(QStringLiteral("That stash no longer exists."));
}

} // namespace

// MARK: - Stashes

void GitViewModel::stash(const std::optional<QString> &message)
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL, message] { return GitService::stash(message, repo); },
           [this](GitResult<void> result) {
               finishAction(result, std::nullopt, QStringLiteral("Stash failed"));
           });
}

void GitViewModel::stashFiles(const QStringList &paths, const std::optional<QString> &message)
{
    if (m_repoURL.isEmpty())
        return;
    // For example, one path "src/a.cpp" gives "Stashed " plus its short name, and three paths give
    // "Stashed 3 files".
    const QString title = paths.size() == 1 ? QStringLiteral("Stashed ") + shortName(paths.first())
                                            : QStringLiteral("Stashed %1 files").arg(paths.size());
    runGit([repo = m_repoURL, paths, message] { return GitService::stashFiles(paths, message, repo); },
           [this, title](GitResult<void> result) {
               finishAction(result, title, QStringLiteral("Stash failed"));
           });
}

void GitViewModel::stashPop(int index, std::function<void()> finished)
{
    runStashAction(index, StashVerb::pop, std::move(finished));
}

void GitViewModel::stashApply(int index, std::function<void()> finished)
{
    runStashAction(index, StashVerb::apply, std::move(finished));
}

void GitViewModel::stashDrop(int index, std::function<void()> finished)
{
    runStashAction(index, StashVerb::drop, std::move(finished));
}

// Shared path for pop, apply and drop. The index the user chose is turned into a stash commit from
// the loaded m_stashes. The worker then re-reads the list and acts on that commit's current index.
// finished runs exactly once: through the guard on early returns, or from the completion callback.
void GitViewModel::runStashAction(int index, StashVerb verb, std::function<void()> finished)
{
    // Calls finished on every early return below: no repository, a stash not in the shown list, or
    // a removal already running for the same commit.
    auto end = qScopeGuard([&finished] {
        if (finished)
            finished();
    });
    if (m_repoURL.isEmpty())
        return;
    QString successTitle;
    QString failureTitle;
    switch (verb) {
    case StashVerb::pop:
        successTitle = QStringLiteral("Popped stash ") + stashRef(index);
        failureTitle = QStringLiteral("Stash pop failed");
        break;
    case StashVerb::apply:
        successTitle = QStringLiteral("Applied stash ") + stashRef(index);
        failureTitle = QStringLiteral("Stash apply failed");
        break;
    case StashVerb::drop:
        failureTitle = QStringLiteral("Couldn't drop stash ") + stashRef(index);
        break;
    }
    // Drop shows no success toast; pop and apply show their success title.
    const std::optional<QString> toast = verb == StashVerb::drop ? std::nullopt : std::optional(successTitle);

    // The stash the user chose is the one shown at that index; it is found again by its commit,
    // since pops and drops elsewhere renumber the list.
    const auto chosen = std::find_if(m_stashes.cbegin(), m_stashes.cend(),
                                     [index](const GitStashEntry &entry) { return entry.index == index; });
    // The index is looked up in the last loaded list; if it is absent, the failure banner is shown
    // and the guard still calls finished.
    if (chosen == m_stashes.cend()) {
        showBanner(failureTitle, stashGone().description(), true);
        return;
    }
    const QString commit = chosen->commit;
    // Pop and drop delete the entry, so a second request for the same commit while one is running
    // is ignored. Apply removes nothing, so it may repeat.
    const bool removes = verb != StashVerb::apply;
    if (removes) {
        if (m_stashCommitsInFlight.contains(commit))
            return;
        m_stashCommitsInFlight.insert(commit);
    }
    // From here finished belongs to the completion callback; dismissing the guard keeps it from
    // running twice.
    end.dismiss();
    runGit(
        [repo = m_repoURL, commit, verb]() -> GitResult<void> {
            // Re-read in the worker so that the current position is used. For example, a stash
            // shown at index 2 that moved to index 1 after another pop is acted on as index 1.
            const auto list = GitService::stashList(repo);
            if (!list)
                return std::unexpected(list.error());
            const auto entry = std::find_if(list->cbegin(), list->cend(),
                                            [&](const GitStashEntry &e) { return e.commit == commit; });
            if (entry == list->cend())
                return std::unexpected(stashGone());
            switch (verb) {
            case StashVerb::pop:
                return GitService::stashPop(entry->index, repo);
            case StashVerb::apply:
                return GitService::stashApply(entry->index, repo);
            case StashVerb::drop:
                return GitService::stashDrop(entry->index, repo);
            }
            // Reached only for a verb outside the three cases, and reports success.
            return {};
        },
        [this, commit, removes, toast, failureTitle, finished = std::move(finished)](GitResult<void> result) {
            // Cleared on success and failure alike, so the same stash can be acted on again
            // afterwards.
            if (removes)
                m_stashCommitsInFlight.remove(commit);
            finishAction(result, toast, failureTitle);
            if (finished)
                finished();
        });
}

// Runs on the calling thread with the index as given; unlike runStashAction, it does not
// re-resolve the index by commit. It returns an empty list with no repository open.
QList<std::pair<QString, QString>> GitViewModel::getStashFiles(int index) const
{
    return m_repoURL.isEmpty() ? QList<std::pair<QString, QString>>()
                               : GitService::stashShowFiles(index, m_repoURL);
}

std::optional<QString> GitViewModel::getStashFileDiff(int index, const QString &file) const
{
    return m_repoURL.isEmpty() ? std::nullopt : GitService::stashShowFileDiff(index, file, m_repoURL);
}

// MARK: - Tags

void GitViewModel::loadTags()
{
    if (m_repoURL.isEmpty())
        return;
    // Two actions in a row start two loads; one that ends late must not bring back what the
    // later action changed.
    const quint64 generation = ++m_loadSequence;
    m_tagsGeneration = generation;
    runGit([repo = m_repoURL] { return GitService::listTagsRich(repo); },
           [this, generation](QList<GitTag> tags) {
               if (generation == m_tagsGeneration)
                   setRichTags(tags);
           });
}

// A success reloads the tag list instead of showing a banner; a failure shows the failure title.
// finished receives whether the work succeeded. With no repository, it returns without calling
// finished.
void GitViewModel::runTagAction(std::function<GitResult<void>(const QString &)> work,
                                const QString &failureTitle, std::function<void(bool)> finished)
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL, work = std::move(work)] { return work(repo); },
           [this, failureTitle, finished = std::move(finished)](GitResult<void> result) {
               if (result)
                   loadTags();
               else
                   showBanner(failureTitle, result.error().description(), true);
               if (finished)
                   finished(result.has_value());
           });
}

void GitViewModel::createTag(const QString &name, const std::optional<QString> &message,
                             const std::optional<QString> &at, std::function<void(bool)> finished)
{
    runTagAction(
        [name, message, at](const QString &repo) { return GitService::createTag(name, message, at, repo); },
        QStringLiteral("Couldn't create tag ") + name, std::move(finished));
}

void GitViewModel::deleteTag(const GitTag &tag)
{
    runTagAction([name = tag.name](const QString &repo) { return GitService::deleteTag(name, repo); },
                 QStringLiteral("Couldn't delete tag ") + tag.name);
}

void GitViewModel::pushTag(const GitTag &tag)
{
    runTagAction(
        [name = tag.name](const QString &repo) { return GitService::pushTag(name, kRemoteName, repo); },
        QStringLiteral("Couldn't push tag ") + tag.name);
}

void GitViewModel::deleteRemoteTag(const GitTag &tag, std::function<void(bool)> finished)
{
    runTagAction([name = tag.name](
                     const QString &repo) { return GitService::deleteRemoteTag(name, kRemoteName, repo); },
                 QStringLiteral("Couldn't delete remote tag ") + tag.name, std::move(finished));
}

// Goes through finishAction rather than runTagAction, so the tag list is not reloaded afterwards.
void GitViewModel::checkoutTag(const QString &name)
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL, name] { return GitService::checkoutTag(name, repo); },
           [this, name](GitResult<void> result) {
               finishAction(result, std::nullopt, QStringLiteral("Couldn't check out ") + name);
           });
}

} // namespace corvane
