// The application state's side of the agent panes: the model made on first
// use, pane visibility, the bottom terminal's directory offer and following
// an agent into another work tree.
#include "ViewModels/AppState.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "Services/GitService.h"
#include "Services/TerminalStartDirectory.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"

namespace corvane {

namespace {

QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

ClaudeTerminalSplitViewModel *AppState::getClaudeTerminalSplitVM()
{
    // The permission broker is wired here once it exists; until then agents ask
    // for permission in their own terminals.
    if (!m_claudeTerminalSplitVM) {
        const std::optional<QString> repo =
            m_currentRepoPath.isEmpty() ? std::nullopt : std::optional<QString>(m_currentRepoPath);
        m_claudeTerminalSplitVM = new ClaudeTerminalSplitViewModel(repo, this);
        Q_EMIT claudeTerminalSplitVMChanged();
    }
    return m_claudeTerminalSplitVM;
}

void AppState::flushSave()
{
    if (m_claudeTerminalSplitVM)
        m_claudeTerminalSplitVM->saveNow();
}

void AppState::registerPaneVisibilityProbe(const QString &agentId, QObject *owner, std::function<bool()> isOnScreen)
{
    m_paneVisibilityProbes.insert(agentId.toLower(), PaneProbe{owner, std::move(isOnScreen)});
}

bool AppState::isTerminalPaneVisible(const QString &agentId) const
{
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return false;
    const auto probe = m_paneVisibilityProbes.constFind(agentId.toLower());
    if (probe == m_paneVisibilityProbes.cend() || !probe->owner || !probe->isOnScreen)
        return false;
    return probe->isOnScreen();
}

bool AppState::hasLivePane(const QString &agentId) const
{
    if (!m_claudeTerminalSplitVM)
        return false;
    const QString wanted = agentId.toLower();
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_claudeTerminalSplitVM->workspaces()) {
        for (const ClaudeTerminalSplitViewModel::Pane &pane : workspace.panes) {
            if (pane.id.toString(QUuid::WithoutBraces).toLower() == wanted)
                return true;
        }
    }
    return false;
}

std::optional<AgentDirectoryOffer> AppState::agentDirectoryOffer(bool isAgentSection) const
{
    std::optional<ClaudeTerminalSplitViewModel::Pane> pane;
    if (m_claudeTerminalSplitVM && m_claudeTerminalSplitVM->activeWorkspace())
        pane = m_claudeTerminalSplitVM->pane(m_claudeTerminalSplitVM->activeWorkspace()->activePaneId);
    const QUrl terminalDir = QUrl::fromLocalFile(TerminalStartDirectory::path(m_currentRepoPath));
    std::optional<QUrl> agentDir;
    if (pane && pane->effectiveWorkingDir())
        agentDir = QUrl::fromLocalFile(*pane->effectiveWorkingDir());
    return AgentDirectoryOffer::make(isAgentSection, pane && pane->started, pane ? pane->name : QString(), agentDir,
                                     terminalDir);
}

void AppState::reconcilePaneWorkingDir(const QString &agentId, const QString &cwd, const std::optional<QString> &cmd)
{
    if (cwd.isEmpty())
        return;
    const bool addsWorktree = cmd && WorktreeFollow::addedWorktreePath(*cmd);
    if (!addsWorktree) {
        if (m_lastReconciledCwd.value(agentId) == cwd && m_lastReconciledCwd.contains(agentId))
            return;
        m_lastReconciledCwd.insert(agentId, cwd);
    }
    if (!m_claudeTerminalSplitVM)
        return;
    std::optional<ClaudeTerminalSplitViewModel::Pane> pane;
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_claudeTerminalSplitVM->workspaces()) {
        for (const ClaudeTerminalSplitViewModel::Pane &candidate : workspace.panes) {
            if (!pane && candidate.id.toString(QUuid::WithoutBraces).compare(agentId, Qt::CaseInsensitive) == 0)
                pane = candidate;
        }
    }
    if (!pane)
        return;
    // Only the latest report of an agent may apply its decision: an older one
    // finishing late must not move the pane back.
    const QString key = agentId.toLower();
    const quint64 generation = ++m_followGeneration[key];
    QPointer<ClaudeTerminalSplitViewModel> model = m_claudeTerminalSplitVM;
    QtConcurrent::run(worktreeFollowDecision, cwd, cmd, pane->repoPath, pane->liveWorkingDir)
        .then(this, [this, model, agentId, key, generation](const WorktreeFollow::Decision &decision) {
            if (!model || m_followGeneration.value(key) != generation)
                return;
            switch (decision.kind) {
            case WorktreeFollow::Decision::Kind::set:
                model->setLiveWorkingDir(decision.folder, agentId);
                break;
            case WorktreeFollow::Decision::Kind::clear:
                model->setLiveWorkingDir(std::nullopt, agentId);
                break;
            case WorktreeFollow::Decision::Kind::keep:
                break;
            }
        });
}

WorktreeFollow::Decision AppState::worktreeFollowDecision(const QString &cwd, const std::optional<QString> &cmd,
                                                          const std::optional<QString> &repoPath,
                                                          const std::optional<QString> &currentLive)
{
    const QString reported = expandTilde(cwd);
    std::optional<QString> added;
    if (cmd) {
        if (const std::optional<QString> path = WorktreeFollow::addedWorktreePath(*cmd)) {
            // "~" is the shell's: expanded so the folder compares with the others.
            const QString expanded = expandTilde(*path);
            added = QDir::isAbsolutePath(expanded) ? expanded : QDir::cleanPath(reported + QLatin1Char('/') + expanded);
        }
    }
    std::optional<QString> launchTop;
    if (repoPath)
        launchTop = GitService::topLevel(*repoPath).value_or(*repoPath);
    const std::optional<QString> reportedTop = GitService::topLevel(reported);
    const std::optional<QString> addedTop = added ? GitService::topLevel(*added) : std::nullopt;
    const bool liveExists = currentLive && QFileInfo::exists(*currentLive);
    return WorktreeFollow::decide(launchTop, reportedTop, addedTop, currentLive, liveExists);
}

} // namespace corvane
