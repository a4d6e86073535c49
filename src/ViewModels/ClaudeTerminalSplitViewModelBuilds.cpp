// Builds and the export of a pane's terminal text.
#include "ViewModels/ClaudeTerminalSplitViewModel.h"

#include <QFileInfo>

#include "Platform/StateFile.h"
#include "Services/BuildCommandStore.h"
#include "Services/BuildService.h"
#include "Services/GitService.h"
#include "ViewModels/AgentTerminalSession.h"
#include "ViewModels/BuildRunState.h"
#include "ViewModels/ToastManager.h"

namespace corvane {

// Creates the pane's state lazily on first request, owned by this model, and reuses it afterwards;
// the reference into the hash lets the new object fill the slot that operator[] has just inserted.
BuildRunState *ClaudeTerminalSplitViewModel::buildState(const QUuid &paneId)
{
    BuildRunState *&state = m_buildStates[paneId];
    if (!state)
        state = new BuildRunState(this);
    return state;
}

std::optional<QString> ClaudeTerminalSplitViewModel::buildCommandKey(const Pane &pane) const
{
    if (!pane.repoPath)
        return std::nullopt;
    // Worktrees of one repository share its command. The walk up to the main root reads the disk:
    // once per folder, not on every refresh of every pane.
    auto known = m_buildCommandKeys.constFind(*pane.repoPath);
    // On a cache miss the main repository root is looked up once and stored; when no main root is
    // found, the folder itself becomes the key, so a plain folder keeps its own command.
    if (known == m_buildCommandKeys.cend())
        known = m_buildCommandKeys.insert(*pane.repoPath,
                                          GitService::findMainRepoRoot(*pane.repoPath).value_or(*pane.repoPath));
    return *known;
}

QString ClaudeTerminalSplitViewModel::savedBuildCommand(const QUuid &paneId) const
{
    const qsizetype index = indexOfActivePane(paneId);
    // A negative index means the active row has no such pane, so the result is an empty command.
    if (index < 0)
        return {};
    const std::optional<QString> key = buildCommandKey(panes().at(index));
    return key ? BuildCommandStore::command(*key) : QString();
}

void ClaudeTerminalSplitViewModel::setBuildCommand(const QString &command, const QUuid &paneId)
{
    const qsizetype index = indexOfActivePane(paneId);
    if (index < 0)
        return;
    const std::optional<QString> key = buildCommandKey(panes().at(index));
    // A pane with no repository has no key, so nothing is saved and no toast is shown; only a
    // failed write to the store is reported.
    if (key && !BuildCommandStore::setCommand(command, *key))
        ToastManager::shared().show(tr("Could not save the run command"), BuildCommandStore::fileURL(),
                                    ToastManager::Style::error);
}

void ClaudeTerminalSplitViewModel::runBuild(const QUuid &paneId)
{
    const qsizetype index = indexOfActivePane(paneId);
    if (index < 0)
        return;
    const std::optional<QString> folder = panes().at(index).effectiveWorkingDir();
    const QString command = savedBuildCommand(paneId).trimmed();
    // Running needs both a folder (the live working dir, else the repo path) and a command that is
    // not blank after trimming; otherwise the call does nothing.
    if (!folder || command.isEmpty())
        return;
    BuildRunState *state = buildState(paneId);
    if (state->isRunning)
        return;
    state->resetOutput();
    state->exitCode.reset();
    state->command = command;
    state->startedOnce = true;
    // isRunning is set before the process starts, so a second runBuild for the same pane returns
    // at the isRunning check until the exit callback clears it.
    state->isRunning = true;
    // Output and exit of an earlier run that arrive late must not reach this one.
    const quint64 run = ++state->runId;
    // The callbacks hold a QPointer, so a callback that arrives after the state object is gone
    // does nothing.
    QPointer<BuildRunState> guarded = state;
    state->process = BuildService::run(
        command, *folder,
        [guarded, run](const QString &chunk) {
            if (guarded && guarded->runId == run)
                guarded->appendOutput(chunk);
        },
        [guarded, run](int32_t status) {
            // Example: run 1 is stopped and run 2 starts with runId 2. Run 1's late exit carries
            // run 1, so it is dropped and run 2 stays marked as running.
            if (!guarded || guarded->runId != run)
                return;
            guarded->isRunning = false;
            guarded->exitCode = status;
            guarded->process.clear();
            Q_EMIT guarded->changed();
        },
        state);
    Q_EMIT state->changed();
}

void ClaudeTerminalSplitViewModel::stopBuild(const QUuid &paneId)
{
    // value() returns null for a pane that never built, so stopping adds no hash entry, unlike
    // buildState.
    if (BuildRunState *state = m_buildStates.value(paneId); state && state->process)
        BuildService::terminate(state->process);
}

std::optional<QString> ClaudeTerminalSplitViewModel::exportText(const QUuid &paneId) const
{
    const AgentTerminalSession *session = m_sessions.value(paneId);
    // Without a session the result is nullopt, not an empty string, so callers can tell "no
    // terminal" from "empty terminal".
    return session ? std::optional<QString>(session->exportText()) : std::nullopt;
}

QString ClaudeTerminalSplitViewModel::exportFileName(const QUuid &paneId) const
{
    QString base = QStringLiteral("session");
    const qsizetype index = indexOfActivePane(paneId);
    if (index >= 0) {
        const Pane &pane = panes().at(index);
        if (!pane.name.isEmpty())
            base = pane.name;
        else if (pane.repoPath)
            base = QFileInfo(*pane.repoPath).fileName();
    }
    // Examples: name "feat/login" gives "feat-login.txt"; no name and repo "/src/app" gives
    // "app.txt"; a pane outside the active row gives "session.txt".
    return base.replace(QLatin1Char('/'), QLatin1Char('-')) + QStringLiteral(".txt");
}

bool ClaudeTerminalSplitViewModel::writeExport(const QString &path, const QString &text)
{
    const auto written = StateFile::writeAtomically(path, text.toUtf8());
    if (!written)
        ToastManager::shared().show(tr("Export failed"), written.error().description(), ToastManager::Style::error);
    return written.has_value();
}

} // namespace corvane
