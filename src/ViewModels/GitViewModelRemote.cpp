// Push, pull, fetch and publishing of GitViewModel.
#include "ViewModels/GitViewModel.h"

#include <QDateTime>

#include "Platform/TextTools.h"
#include "ViewModels/AppState.h"

namespace corvane {

namespace {

// git's own report (untranslated: the pull runs with LC_ALL=C.UTF-8) of stashed changes that
// conflicted when they were applied again after the pull.
const QString kAutostashConflict = QStringLiteral("Applying autostash resulted in conflicts");

} // namespace

// Gate for the remote actions. With no repository open it returns false without a banner; with a
// repository but no remote it shows the no-remote error banner first. Callers therefore only need
// to return on false.
bool GitViewModel::remoteActionReady()
{
    if (m_repoURL.isEmpty())
        return false;
    if (!m_hasRemote) {
        showBanner(kNoRemoteMessage, std::nullopt, true);
        return false;
    }
    return true;
}

// A branch missing from m_branchPRs gives nullopt. push uses that result to choose between the
// pull-request wording and the plain wording.
std::optional<GitHubPullRequest> GitViewModel::prForBranch(const QString &branch) const
{
    const auto it = m_branchPRs.constFind(branch);
    return it == m_branchPRs.cend() ? std::nullopt : std::optional(*it);
}

// Picks one line of git's pull output as the banner detail. Any "up to date", in any case
// anywhere, wins outright. Otherwise the lines are trimmed and blank ones dropped, and the
// preferred line is the last one mentioning both "changed" and "file", such as "3 files changed,
// 10 insertions(+)". Failing that it takes the first "Updating " or "Fast-forward" line, else
// nullopt, which leaves the banner without detail.
std::optional<QString> GitViewModel::pullSummary(const QString &output)
{
    if (output.contains(QStringLiteral("up to date"), Qt::CaseInsensitive))
        return QStringLiteral("Already up to date");
    QStringList lines;
    for (const QString &piece : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines.append(TextTools::trimSpacesAndTabs(piece));
    if (lines.isEmpty())
        return std::nullopt;
    // Searched from the end so that the closing total line is taken over any earlier line that
    // happens to contain both words.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->contains(QStringLiteral("changed")) && it->contains(QStringLiteral("file")))
            return *it;
    }
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("Updating ")) || line.startsWith(QStringLiteral("Fast-forward")))
            return line;
    }
    return std::nullopt;
}

void GitViewModel::push()
{
    if (!remoteActionReady())
        return;
    // Both branches of the completion callback clear this flag at their end, so it is cleared on
    // success and on failure alike.
    setIsPushing(true);
    runGit([repo = m_repoURL] { return GitService::smartPush(repo); },
           [this](GitResult<void> result) {
               if (result) {
                   // Refreshed before the banner so that branch state reflects what was just
                   // pushed.
                   refresh();
                   // Stamps the time of this app's own successful push in the shared AppState.
                   AppState::lastSelfPush = QDateTime::currentDateTimeUtc();
                   // The branch and its pull request are read when the push completes, not when it
                   // starts.
                   const auto pr = prForBranch(m_currentBranch);
                   showBanner(pr ? QStringLiteral("Pushed to PR #%1").arg(pr->number)
                                 : QStringLiteral("Pushed to remote"),
                              m_currentBranch + QStringLiteral(" → ") + kRemoteName, false);
               } else {
                   showBanner(QStringLiteral("Push failed"), result.error().description(), true);
               }
               setIsPushing(false);
           });
}

void GitViewModel::pushForceWithLease()
{
    if (!remoteActionReady())
        return;
    // Shares the isPushing flag with push and publishToGitHub.
    setIsPushing(true);
    runGit([repo = m_repoURL] { return GitService::pushForceWithLease(repo); },
           [this](GitResult<void> result) {
               finishAction(result, QStringLiteral("Force pushed (with lease)"),
                            QStringLiteral("Force push failed"));
               setIsPushing(false);
           });
}

void GitViewModel::pull()
{
    if (!remoteActionReady())
        return;
    setIsPulling(true);
    // The result carries git's output text, which pullSummary condenses for the banner.
    runGit([repo = m_repoURL] { return GitService::pull(repo); },
           [this](GitResult<QString> result) {
               if (result) {
                   refresh();
                   showBanner(QStringLiteral("Pulled from remote"), pullSummary(*result), false);
               } else if (result.error().message().startsWith(kAutostashConflict)) {
                   // The pull went through; the local changes set aside for it did not apply cleanly.
                   refresh();
                   // Still shown as an error, since the working tree now holds conflicts the user
                   // must resolve.
                   showBanner(QStringLiteral("Pulled, but your local changes conflict"),
                              result.error().description(), true);
               } else {
                   showBanner(QStringLiteral("Pull failed"), result.error().description(), true);
               }
               setIsPulling(false);
           });
}

void GitViewModel::pullBranch(const QString &branch)
{
    if (!remoteActionReady())
        return;
    // The checked-out branch goes through pull(), which sets isPulling and reports a summary. Any
    // other branch is updated from kRemoteName without being checked out, and without a busy flag.
    if (branch == m_currentBranch) {
        pull();
        return;
    }
    runGit([repo = m_repoURL, branch] { return GitService::pullBranch(branch, kRemoteName, repo); },
           [this, branch](GitResult<void> result) {
               finishAction(result, QStringLiteral("Updated ") + branch, QStringLiteral("Pull failed"));
           });
}

void GitViewModel::fetch()
{
    // Only a repository is needed: unlike push and pull, there is no remoteActionReady check and
    // so no no-remote banner.
    if (m_repoURL.isEmpty())
        return;
    setIsFetching(true);
    runGit([repo = m_repoURL] { return GitService::fetch(repo); },
           [this](GitResult<void> result) {
               if (result) {
                   // On success the flag is cleared before the banner and refresh; on failure it
                   // is cleared after the banner.
                   setIsFetching(false);
                   showBanner(QStringLiteral("Fetched from remotes"), std::nullopt, false);
                   refresh();
               } else {
                   showBanner(QStringLiteral("Fetch failed"), result.error().description(), true);
                   setIsFetching(false);
               }
           });
}

void GitViewModel::publishToGitHub(const QString &name, const QString &description, bool isPrivate,
                                   const std::optional<QString> &orgName)
{
    if (m_repoURL.isEmpty())
        return;
    setIsPushing(true);
    // Uses await on GitService's result rather than runGit, and needs no remote, unlike push.
    await(GitService::publishToGitHub(name, description, isPrivate, orgName, m_repoURL),
          [this](GitResult<void> result) {
              finishAction(result, QStringLiteral("Published to GitHub"), QStringLiteral("Publish failed"));
              setIsPushing(false);
          });
}

} // namespace corvane
