// The application state's side of the agent panes: the model made on first
// use, pane visibility, the bottom terminal's directory offer and following
// an agent into another work tree.
#include "ViewModels/AppState.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "Services/ClaudeCodeService.h"
#include "Services/GitService.h"
#include "Services/TerminalStartDirectory.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

// Only a bare "~" or a leading "~/" is replaced with the home folder; "~user" and tildes elsewhere
// pass through unchanged. Example: "~/src/app" becomes the home path followed by "/src/app",
// because mid(1) keeps the slash.
QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

// The split model is built lazily on the first call, and the permission broker is started before
// it if that has not happened yet; later calls return the same object. The model gets the
// connected repository, or none when the path is empty, and keeps following currentRepoPathChanged
// with the same empty-to-none mapping. Routing callbacks are installed so that other code can
// reveal or focus a pane by its id.
ClaudeTerminalSplitViewModel *AppState::getClaudeTerminalSplitVM()
{
    if (!m_terminalBrokerStarted)
        startTerminalBroker();
    if (!m_claudeTerminalSplitVM) {
        const std::optional<QString> repo =
            m_currentRepoPath.isEmpty() ? std::nullopt : std::optional<QString>(m_currentRepoPath);
        m_claudeTerminalSplitVM = new ClaudeTerminalSplitViewModel(repo, this);
        // New panes start in whatever repository is connected when they are made.
        connect(this, &AppState::currentRepoPathChanged, m_claudeTerminalSplitVM, [this](const QString &path) {
            m_claudeTerminalSplitVM->setCurrentRepoPath(path.isEmpty() ? std::nullopt
                                                                        : std::optional<QString>(path));
        });
        // Held as a QPointer so the routing closures see null once the model is destroyed, and
        // then do nothing instead of touching it.
        QPointer<ClaudeTerminalSplitViewModel> model = m_claudeTerminalSplitVM;
        AgentPaneRouting routing;
        // Reports false when the model is gone or has no pane with that id, so the caller can fall
        // back. It reports true only after the pane was revealed.
        routing.reveal = [model](const QUuid &paneId) {
            if (!model || !model->pane(paneId))
                return false;
            model->reveal(paneId);
            return true;
        };
        routing.focusTerminal = [model](const QUuid &paneId) {
            if (model)
                model->focusTerminal(paneId);
        };
        setAgentPaneRouting(std::move(routing));
        // Emitted only when the model is created, since every later call returns the same pointer.
        Q_EMIT claudeTerminalSplitVMChanged();
    }
    return m_claudeTerminalSplitVM;
}

// The broker's callbacks are wired to this state before the hook script is installed and listening
// starts, so they are in place for the first request. Each closure holds a QPointer, and once the
// state is gone it falls back: build mode, no pane visible, alerts allowed, no reconciliation.
void AppState::startTerminalBroker()
{
    // Once per process, even when a part of the start fails.
    m_terminalBrokerStarted = true;
    QPointer<AppState> state = this;
    PermissionHookService &broker = *m_terminalPermissionBroker;
    broker.currentPermissionMode = [state] {
        return ClaudeCodeService::effectiveHookPermissionMode(state ? state->claudeMode() : ClaudeCodeMode::build);
    };
    broker.onAgentCwd = [state](const QString &agentId, const QString &cwd) {
        if (state)
            state->reconcilePaneWorkingDir(agentId, cwd, std::nullopt);
    };
    broker.isPaneVisible = [state](const QString &agentId) {
        return state && state->isTerminalPaneVisible(agentId);
    };
    // True when the state is gone; otherwise true only for agents that have a pane in the split
    // model.
    broker.shouldAlert = [state](const QString &agentId) { return !state || state->hasLivePane(agentId); };
    // The id is lower-cased before it reaches the presence store, matching the keys used for
    // presence lookups here.
    broker.onAgentToolUse = [state](const QString &agentId) {
        if (state)
            state->m_presenceStore->apply(
                presenceEvent(agentId.toLower(), PresenceSignal::toolUse, QDateTime::currentDateTimeUtc()));
    };
    // Every signal that visibility may have changed re-examines the pending permission requests.
    connect(this, &AppState::paneVisibilityMayHaveChanged, this, &AppState::settleVisiblePaneRequests);
    PermissionHookService::installHookScript();
    broker.startListening();
}

// Deferred with a zero-delay timer so that visibility is read after the triggering change has
// taken effect. The loop walks a copy of the pending requests taken before any cancellation. Each
// request whose agent's pane is now visible cancels all of that agent's requests.
void AppState::settleVisiblePaneRequests()
{
    // After the change that caused the call (a section switch, an activation) has been laid out.
    QTimer::singleShot(0, this, [this] {
        const QList<PermissionHookService::PermissionRequest> snapshot =
            m_terminalPermissionBroker->pendingRequests();
        for (const PermissionHookService::PermissionRequest &request : snapshot) {
            if (isTerminalPaneVisible(request.agentId))
                m_terminalPermissionBroker->cancelRequests(request.agentId);
        }
    });
}

// Adds a pane that resumes the given session, creating the split model first if needed. It then
// clears the Git section and selects chat, because isTerminalPaneVisible treats any selected Git
// section as hiding the panes.
void AppState::openTerminalSession(const std::optional<QString> &repoPath, const QString &sessionId)
{
    getClaudeTerminalSplitVM()->addResumePane(repoPath, sessionId);
    setSelectedGitSection(std::nullopt);
    setSelectedSection(SidebarSection::chat);
}

// Builds the standing context from up to three parts: the coordination text, only when a
// repository is given; the foundation rules; and the active skills. Each provider is optional and
// is skipped when it returns empty text. With no part at all the result is empty, so the header
// never appears alone. Otherwise the header goes first and the parts are joined with blank lines.
QString AppState::terminalInjectionContext(const std::optional<QString> &repoPath) const
{
    QStringList parts;
    if (repoPath) {
        parts << QStringLiteral(
            "## Multi-agent coordination\n"
            "You may share this repository with other Corvane agents working in parallel. Coordinate through "
            "the `corvane-coordination` MCP tools:\n"
            "- Call `peers` before you start, to see what others are doing and which files they hold.\n"
            "- Call `claim_file` before editing a file; if it returns a CONFLICT, pick another file or "
            "coordinate.\n"
            "- Call `announce` when you switch tasks, and `handoff` with a short summary when you finish.");
    }
    if (m_foundationRulesContext) {
        if (const QString rules = m_foundationRulesContext(); !rules.isEmpty())
            parts << rules;
    }
    if (m_activeSkillsContext) {
        if (const QString skills = m_activeSkillsContext(repoPath); !skills.isEmpty())
            parts << skills;
    }
    if (parts.isEmpty())
        return {};
    parts.prepend(QStringLiteral("# Corvane Hub \u2014 standing context\n"
                                 "Persistent guidance from the user's Corvane Hub workspace. Treat it as standing "
                                 "instructions for this session, alongside any CLAUDE.md."));
    return parts.join(QStringLiteral("\n\n"));
}

// Nothing is saved before the split model has been created.
void AppState::flushSave()
{
    if (m_claudeTerminalSplitVM)
        m_claudeTerminalSplitVM->saveNow();
}

// Probes are keyed by the lower-cased agent id, and a later registration for the same id replaces
// the earlier one. A probe whose owner reads null counts as not visible.
void AppState::registerPaneVisibilityProbe(const QString &agentId, QObject *owner, std::function<bool()> isOnScreen)
{
    m_paneVisibilityProbes.insert(agentId.toLower(), PaneProbe{owner, std::move(isOnScreen)});
}

// True only when the application is active, chat is selected with no Git section over it, and the
// agent's registered probe reports that the pane is on screen. The first check that fails returns
// false.
bool AppState::isTerminalPaneVisible(const QString &agentId) const
{
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return false;
    if (m_selectedSection != SidebarSection::chat || m_selectedGitSection)
        return false;
    const auto probe = m_paneVisibilityProbes.constFind(agentId.toLower());
    if (probe == m_paneVisibilityProbes.cend() || !probe->owner || !probe->isOnScreen)
        return false;
    return probe->isOnScreen();
}

// Scans every pane of every workspace and compares its presence key with the lower-cased id.
// Returns false when the split model does not exist yet.
bool AppState::hasLivePane(const QString &agentId) const
{
    if (!m_claudeTerminalSplitVM)
        return false;
    const QString wanted = agentId.toLower();
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_claudeTerminalSplitVM->workspaces()) {
        for (const ClaudeTerminalSplitViewModel::Pane &pane : workspace.panes) {
            if (ClaudeTerminalSplitViewModel::presenceKey(pane.id) == wanted)
                return true;
        }
    }
    return false;
}

// Takes the active pane of the active workspace, if there is one, and passes its effective working
// directory and the bottom terminal's start directory for the current repository to
// AgentDirectoryOffer::make. With no model or no pane, the offer is built as not started, with an
// empty name and no agent directory.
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

// Takes an agent's reported working directory, and possibly the command it ran, and decides off
// the GUI thread whether its pane follows into another work tree. An empty cwd is ignored. Unless
// the command adds a worktree, a cwd equal to the last one handled for that agent is dropped, so
// repeated reports of the same folder run no git. A worktree add always goes through, even from
// the same folder.
void AppState::reconcilePaneWorkingDir(const QString &agentId, const QString &cwd, const std::optional<QString> &cmd)
{
    if (cwd.isEmpty())
        return;
    const bool addsWorktree = cmd && WorktreeFollow::addedWorktreePath(*cmd);
    if (!addsWorktree) {
        if (m_lastReconciledCwd.value(agentId) == cwd && m_lastReconciledCwd.contains(agentId))
            return;
        // Recorded before the pane lookup, so a report for an agent that has no pane still updates
        // the cache.
        m_lastReconciledCwd.insert(agentId, cwd);
    }
    if (!m_claudeTerminalSplitVM)
        return;
    std::optional<ClaudeTerminalSplitViewModel::Pane> pane;
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_claudeTerminalSplitVM->workspaces()) {
        for (const ClaudeTerminalSplitViewModel::Pane &candidate : workspace.panes) {
            // The first pane whose brace-less id equals the agent id, ignoring case, is taken; any
            // later match is skipped.
            if (!pane && candidate.id.toString(QUuid::WithoutBraces).compare(agentId, Qt::CaseInsensitive) == 0)
                pane = candidate;
        }
    }
    if (!pane)
        return;
    // Only the latest report of an agent may apply its decision: an older one
    // finishing late must not move the pane back.
    const QString key = agentId.toLower();
    // Example: reports A and B get generations 1 and 2. If A's decision arrives after B's, the
    // stored 2 does not equal 1, and A's decision is dropped.
    const quint64 generation = ++m_followGeneration[key];
    QPointer<ClaudeTerminalSplitViewModel> model = m_claudeTerminalSplitVM;
    // The git work runs on a pool thread with copies of the pane's repository and live directory
    // as they are now. The decision comes back through MainThread's anchor and guard, and it is
    // ignored if the model is gone or a newer report has bumped the generation.
    QtConcurrent::run(worktreeFollowDecision, cwd, cmd, pane->repoPath, pane->liveWorkingDir)
        .then(MainThread::anchor(), MainThread::guarded(this, [this, model, agentId, key, generation](
                                                                  const WorktreeFollow::Decision &decision) {
                  if (!model || m_followGeneration.value(key) != generation)
                      return;
                  // "set" moves the pane's live directory to the decided folder, "clear" drops it
                  // back to none, and "keep" leaves it untouched.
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
              }));
}

// Static and free of object state, so it can run on a worker thread. The reported cwd and any
// added worktree path are tilde-expanded, and a relative added path is resolved against the cwd.
// Example: cwd "/r/app" with added "../wt" gives cleanPath("/r/app/../wt") = "/r/wt". Each path is
// reduced to its git top level, and liveExists tells decide whether the current live folder is
// still on disk.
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
