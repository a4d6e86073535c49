// Commit drafts, commits and generated commit messages of GitViewModel.
#include "ViewModels/GitViewModel.h"

#include <QDateTime>
#include <QTimer>

#include "Platform/StateFile.h"
#include "Platform/UserDefaults.h"
#include "Services/AIGenerationService.h"
#include "Services/AnalyticsService.h"
#include "ViewModels/AppState.h"

namespace corvane {

namespace {

// Strips trailing slashes so "/repo/" and "/repo" share one draft key. The size() > 1 guard keeps
// a lone "/" as it is instead of chopping it to an empty string. For example, "/repo//" becomes
// "/repo".
QString repoPathForKey(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// MARK: - Drafts

QString GitViewModel::draftKey() const
{
    // Drafts are keyed per repository in UserDefaults. An empty URL gives an empty key, but
    // saveDraft, loadDraft and clearDraft return early on an empty URL before using it.
    return m_repoURL.isEmpty() ? QString() : QStringLiteral("commitDraft:") + repoPathForKey(m_repoURL);
}

// Uses the same path normalization as draftKey with its own prefix, so the subject and body drafts
// are stored and removed independently.
QString GitViewModel::descriptionDraftKey() const
{
    return m_repoURL.isEmpty() ? QString() : QStringLiteral("commitDescDraft:") + repoPathForKey(m_repoURL);
}

// The save is scheduled even when the text is unchanged, so every call restarts the debounce
// countdown.
void GitViewModel::setCommitMessage(const QString &message)
{
    if (m_commitMessage != message) {
        m_commitMessage = message;
        Q_EMIT commitMessageChanged();
    }
    scheduleSaveDraft();
}

// Mirrors setCommitMessage for the body: the signal fires only on a change, and a save is
// scheduled on every call.
void GitViewModel::setCommitDescription(const QString &description)
{
    if (m_commitDescription != description) {
        m_commitDescription = description;
        Q_EMIT commitDescriptionChanged();
    }
    scheduleSaveDraft();
}

// Joins subject and body with a blank line. Only the body is trimmed, and a whitespace-only body
// gives the subject alone, e.g. "fix: x" with body "  " yields "fix: x".
QString GitViewModel::fullCommitMessage() const
{
    const QString description = m_commitDescription.trimmed();
    if (description.isEmpty())
        return m_commitMessage;
    return m_commitMessage + QStringLiteral("\n\n") + description;
}

// Debounces draft writes. The timer is created on the first edit, and each start() restarts the
// single-shot countdown, so a burst of edits leads to one saveDraft after kSaveDraftDelayMs of
// quiet.
void GitViewModel::scheduleSaveDraft()
{
    if (!m_saveDraftTimer) {
        // A child of the model: a discarded model never makes its last save.
        m_saveDraftTimer = new QTimer(this);
        m_saveDraftTimer->setSingleShot(true);
        m_saveDraftTimer->setInterval(kSaveDraftDelayMs);
        connect(m_saveDraftTimer, &QTimer::timeout, this, &GitViewModel::saveDraft);
    }
    m_saveDraftTimer->start();
}

// Both fields are written even when empty, so a cleared field overwrites its stored draft instead
// of leaving old text behind.
void GitViewModel::saveDraft()
{
    if (m_repoURL.isEmpty())
        return;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(draftKey(), m_commitMessage);
    defaults.setValue(descriptionDraftKey(), m_commitDescription);
}

// The setters are called only for values that differ, and each one schedules a save, which is why
// the pending timer is stopped at the end.
void GitViewModel::loadDraft()
{
    if (m_repoURL.isEmpty())
        return;
    const UserDefaults &defaults = UserDefaults::standard();
    const QString message = defaults.stringValue(draftKey());
    const QString description = defaults.stringValue(descriptionDraftKey());
    if (message != m_commitMessage)
        setCommitMessage(message);
    if (description != m_commitDescription)
        setCommitDescription(description);
    // What was just read needs no write back.
    if (m_saveDraftTimer)
        m_saveDraftTimer->stop();
}

// Called after a successful commit, so the next loadDraft for this repository reads nothing back.
void GitViewModel::clearDraft()
{
    if (m_repoURL.isEmpty())
        return;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.remove(draftKey());
    defaults.remove(descriptionDraftKey());
}

// MARK: - Commits

void GitViewModel::commit()
{
    // Nothing runs without a repository or when canCommit() refuses.
    if (m_repoURL.isEmpty() || !canCommit())
        return;
    // The full message is captured when the commit is requested, so edits typed while git runs
    // don't change what is committed. The subject is captured separately for the banner because
    // the fields are emptied on success.
    runGit([repo = m_repoURL, message = fullCommitMessage()] { return GitService::commit(message, repo); },
           [this, subject = m_commitMessage](GitResult<void> result) {
               if (!result) {
                   showCommitBanner(QStringLiteral("Commit failed"), result.error().description(), true);
                   return;
               }
               // On success the order is: clear both fields, drop the stored draft, reload
               // repository state, then report using the captured subject.
               AnalyticsService::gitCommit();
               setCommitMessage(QString());
               setCommitDescription(QString());
               clearDraft();
               refresh();
               showCommitBanner(QStringLiteral("Committed: ") + subject, std::nullopt, false);
           });
}

void GitViewModel::commitAndPush()
{
    if (m_repoURL.isEmpty() || !canCommit())
        return;
    // Without a remote there is nothing to push to, so this falls back to a plain commit.
    if (!m_hasRemote) {
        commit();
        return;
    }
    setIsCommitting(true);
    // The push is started only from the commit's completion, so it never follows a failed commit.
    // isCommitting covers the first step and isPushing the second.
    runGit([repo = m_repoURL, message = fullCommitMessage()] { return GitService::commit(message, repo); },
           [this](GitResult<void> committed) {
               if (!committed) {
                   showCommitBanner(QStringLiteral("Commit failed"), committed.error().description(), true);
                   setIsCommitting(false);
                   return;
               }
               setCommitMessage(QString());
               setCommitDescription(QString());
               clearDraft();
               setIsCommitting(false);
               setIsPushing(true);
               runGit([repo = m_repoURL] { return GitService::smartPush(repo); },
                      [this](GitResult<void> pushed) {
                          // The commit already changed the repository, so refresh runs whether the
                          // push worked or not. On failure the fields stay cleared because the
                          // commit stands.
                          refresh();
                          if (!pushed) {
                              showCommitBanner(QStringLiteral("Committed but push failed"),
                                               pushed.error().description(), true);
                          } else {
                              // Records the time of this app's own push in the shared AppState.
                              AppState::lastSelfPush = QDateTime::currentDateTimeUtc();
                              // The banner names the branch's pull request when prForBranch finds
                              // one, e.g. "Committed & pushed to PR #42".
                              const auto pr = prForBranch(m_currentBranch);
                              showCommitBanner(
                                  pr ? QStringLiteral("Committed & pushed to PR #%1").arg(pr->number)
                                     : QStringLiteral("Committed & pushed"),
                                  std::nullopt, false);
                          }
                          setIsPushing(false);
                      });
           });
}

// MARK: - Generated commit messages

QString GitViewModel::commitMessagePrompt(const QString &changes)
{
    // Being static, the rule text is built once and reused by every prompt.
    static const QString kRules = QStringLiteral("Generate a git commit message for these changes. Rules:\n"
                                                 "- Maximum 72 characters total\n"
                                                 "- Use conventional commit format (type: description)\n"
                                                 "- Be specific but very brief\n"
                                                 "- Output ONLY the commit message, nothing else\n"
                                                 "\n"
                                                 "Changes:\n");
    // Caps the changes at kPromptChangesLength UTF-16 units. The size check applies the surrogate
    // fix only when the text reaches that length.
    QString cut = changes.left(kPromptChangesLength);
    // Never leave half of a surrogate pair at the cut.
    if (cut.size() == kPromptChangesLength && cut.back().isHighSurrogate())
        cut.chop(1);
    return kRules + cut;
}

// Trims the output, removes every double quote anywhere in it rather than only surrounding ones,
// then caps it at kGeneratedMessageLength. For example, "\"feat: add x\"\n" becomes feat: add x.
QString GitViewModel::cleanGeneratedMessage(const QString &output)
{
    QString message = output.trimmed();
    message.remove(QLatin1Char('"'));
    if (message.size() > kGeneratedMessageLength) {
        message.truncate(kGeneratedMessageLength);
        // Dropping a trailing high surrogate can leave the result one unit under the limit.
        if (message.back().isHighSurrogate())
            message.chop(1);
    }
    return message;
}

// A failed execute, or output that decodeUtf8 rejects, gives an empty string, which callers can't
// tell apart from empty output.
QString GitViewModel::runGitSync(const QString &folder, const QStringList &args)
{
    const auto output = GitService::execute(args, folder);
    if (!output)
        return {};
    return StateFile::decodeUtf8(output->standardOutput).value_or(QString()).trimmed();
}

void GitViewModel::generateAICommitMessage()
{
    if (m_repoURL.isEmpty())
        return;
    // The flag is cleared only in the AI completion, on both error and success.
    setIsGeneratingMessage(true);
    QStringList paths;
    // Staged paths are collected here from m_stagedFiles and passed into the work closure as
    // fallback text.
    for (const GitFileStatus &file : m_stagedFiles)
        paths.append(file.path);
    runGit(
        [repo = m_repoURL, fileList = paths.join(QStringLiteral(", "))] {
            // Prefers git's staged diffstat. When that is empty, the prompt uses the path list
            // instead, e.g. "Changed files: a.cpp, b.h".
            QString changes = runGitSync(
                repo, {QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--stat")});
            if (changes.isEmpty())
                changes = QStringLiteral("Changed files: ") + fileList;
            return commitMessagePrompt(changes);
        },
        [this](QString prompt) {
            // Second asynchronous step: the prompt built by the runGit work goes to
            // AIGenerationService. A successful answer replaces the subject, which also schedules
            // a draft save.
            await(AIGenerationService::generate(prompt, m_repoURL), [this](AIGenerationResult answer) {
                setIsGeneratingMessage(false);
                if (!answer) {
                    showBanner(QStringLiteral("Couldn't generate commit message"),
                               answer.error().description(), true);
                    return;
                }
                setCommitMessage(cleanGeneratedMessage(*answer));
            });
        });
}

} // namespace corvane
