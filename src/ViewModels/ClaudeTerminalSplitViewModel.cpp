/*
 * Holds the agent workspaces: named lists of panes, each with a folder, an agent and a session id,
 * plus the active workspace and an active pane in each. The constructor loads them once from the
 * workspaces file and shows toasts for unreadable or partly skipped data. scheduleSave snapshots
 * the state and writes it after a delay on a one-thread pool; saveNow writes at once. Pane edits
 * go through panes() and setPanes, which act only on the active workspace. session() creates or
 * reuses one AgentTerminalSession per pane, replaced whenever its signature of model, mode, agent,
 * command or restart token changes.
 */
#include "ViewModels/ClaudeTerminalSplitViewModel.h"

#include "Services/BuildService.h"
#include "ViewModels/BuildRunState.h"

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/UserDefaults.h"
#include "Services/ClaudeSessionService.h"
#include "Services/CoordinationServerService.h"
#include "Services/DefaultAgentStore.h"
#include "ViewModels/AgentTerminalSession.h"
#include "ViewModels/ToastManager.h"

namespace corvane {

namespace {

QString folderName(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// ---- value types ----

QString ClaudeTerminalSplitViewModel::rawValue(PaneAxis axis)
{
    return axis == PaneAxis::horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
}

std::optional<ClaudeTerminalSplitViewModel::PaneAxis>
ClaudeTerminalSplitViewModel::paneAxisFromRawValue(const QString &raw)
{
    // Reads back the strings rawValue writes; any other text gives no axis.
    if (raw == QLatin1String("horizontal"))
        return PaneAxis::horizontal;
    if (raw == QLatin1String("vertical"))
        return PaneAxis::vertical;
    return std::nullopt;
}

ClaudeTerminalSplitViewModel::Pane ClaudeTerminalSplitViewModel::Pane::make(const std::optional<QString> &repoPath,
                                                                            bool started,
                                                                            const std::optional<CodingAgent> &agent)
{
    Pane pane;
    // Each new pane gets a fresh random id and, unless an agent is given, the default agent from
    // DefaultAgentStore at that moment.
    pane.id = QUuid::createUuid();
    pane.repoPath = repoPath;
    pane.started = started;
    pane.agent = agent ? *agent : DefaultAgentStore::shared().agent();
    return pane;
}

ClaudeTerminalSplitViewModel::Workspace
ClaudeTerminalSplitViewModel::Workspace::make(const QUuid &id, const QString &name, QList<Pane> panes)
{
    // A workspace never starts empty: an empty list gets one fresh pane, and the first pane
    // becomes active.
    if (panes.isEmpty())
        panes.append(Pane::make());
    return Workspace{id, name, panes, panes.first().id};
}

// ---- creation and restore ----

ClaudeTerminalSplitViewModel::ClaudeTerminalSplitViewModel(const std::optional<QString> &initialRepoPath,
                                                           QObject *parent, const QString &filePath)
    : QObject(parent), m_currentRepoPath(initialRepoPath), m_filePath(filePath), m_saveTimer(new QTimer(this)),
      m_writer(new QThreadPool(this))
{
    // One writer thread runs writes in the order they were queued, so an older snapshot cannot
    // land after a newer one.
    m_writer->setMaxThreadCount(1);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, [this] {
        // Copied out before the job is queued, so a later scheduleSave can replace the pending
        // snapshot while this write runs.
        const QList<PersistedWorkspace> snapshot = m_pendingSnapshot;
        const QUuid activeId = m_pendingActiveId;
        const Persist persist = m_persist;
        const QString path = m_filePath;
        m_writer->start([persist, path, snapshot, activeId] {
            if (persist)
                persist(snapshot, activeId);
            else
                WorkspacesPersistenceService::save(snapshot, activeId, path);
        });
    });

    const WorkspacesPersistenceService::LoadResult loaded = WorkspacesPersistenceService::load(m_filePath);
    // An unreadable file has been set aside; the user is told, and the constructor falls through
    // to a fresh workspace below.
    if (loaded.status == WorkspacesPersistenceService::LoadResult::Status::setAside) {
        ToastManager::shared().show(
            tr("Saved workspaces could not be read"),
            loaded.setAsidePath.isEmpty() ? tr("Starting with a new workspace.")
                                          : tr("The file was kept as %1.").arg(folderName(loaded.setAsidePath)),
            ToastManager::Style::error);
    }
    if (loaded.status == WorkspacesPersistenceService::LoadResult::Status::ok && loaded.loaded.skipped > 0) {
        // Everything left out, in one toast.
        const int workspaces = loaded.loaded.skippedWorkspaces;
        // skipped counts workspaces and panes together, so panes are the remainder: skipped 5 with
        // 2 workspaces reads "2 workspaces and 3 panes could not be restored".
        const int panes = loaded.loaded.skipped - workspaces;
        QStringList parts;
        if (workspaces > 0)
            parts << (workspaces == 1 ? tr("1 workspace") : tr("%1 workspaces").arg(workspaces));
        if (panes > 0)
            parts << (panes == 1 ? tr("1 pane") : tr("%1 panes").arg(panes));
        ToastManager::shared().show(tr("%1 could not be restored").arg(parts.join(tr(" and "))),
                                    tr("The rest of your workspaces were restored."),
                                    ToastManager::Style::warning);
    }
    std::optional<Restored> restored;
    if (loaded.status == WorkspacesPersistenceService::LoadResult::Status::ok)
        restored = restore(loaded.loaded.workspaces, loaded.loaded.activeId);
    // restore also gives nothing when no saved workspace remains, so that case falls back to one
    // Workspace 1 with a new pane.
    if (restored) {
        m_workspaces = restored->workspaces;
        m_activeWorkspaceId = restored->activeId;
    } else {
        m_workspaces = {Workspace::make(QUuid::createUuid(), QStringLiteral("Workspace 1"), {newPane()})};
        m_activeWorkspaceId = m_workspaces.first().id;
    }

    // A stored value that names neither axis clears the override, and setPaneAxisOverride then
    // removes the stored key.
    if (const auto stored = UserDefaults::standard().string(kPaneAxisKey))
        setPaneAxisOverride(paneAxisFromRawValue(*stored));
    migrateCoordinationFolders();
}

void ClaudeTerminalSplitViewModel::migrateCoordinationFolders() const
{
    // Before any pane's agent starts: a folder moved while an agent writes to it splits its state.
    QStringList repoPaths;
    for (const Workspace &workspace : m_workspaces) {
        for (const Pane &pane : workspace.panes) {
            if (pane.repoPath)
                repoPaths << *pane.repoPath;
        }
    }
    (void)CoordinationServerService::migrateLegacyFolders(repoPaths);
}

ClaudeTerminalSplitViewModel::~ClaudeTerminalSplitViewModel()
{
    // A build's process group would outlive the application otherwise.
    QList<QProcess *> builds;
    for (BuildRunState *state : std::as_const(m_buildStates)) {
        if (state->process)
            builds.append(state->process);
    }
    // Builds are stopped and awaited first, then the destructor blocks until any queued or running
    // workspace write has finished.
    BuildService::terminateAndWait(builds);
    m_writer->waitForDone();
}

std::optional<ClaudeTerminalSplitViewModel::Restored>
ClaudeTerminalSplitViewModel::restore(const QList<PersistedWorkspace> &saved, const QUuid &activeId)
{
    Restored result;
    for (const PersistedWorkspace &savedWorkspace : saved) {
        QList<Pane> panes;
        for (const PersistedPane &savedPane : savedWorkspace.panes) {
            Pane pane;
            pane.id = savedPane.id;
            // A pane whose folder is gone keeps its place but loses the folder and comes back
            // unstarted.
            const bool missing = savedPane.repoPath && !QFileInfo::exists(*savedPane.repoPath);
            if (savedPane.repoPath && !missing)
                pane.repoPath = savedPane.repoPath;
            if (savedPane.tintHex)
                pane.tint = WorkspacesPersistenceService::colorFromPersistedHex(*savedPane.tintHex);
            pane.sessionId = savedPane.sessionId;
            pane.name = savedPane.name;
            pane.started = missing ? false : savedPane.started;
            pane.agent = CodingAgent::resolve(savedPane.agentId, savedPane.agentCommand);
            if (savedPane.liveWorkingDir && QFileInfo::exists(*savedPane.liveWorkingDir))
                pane.liveWorkingDir = savedPane.liveWorkingDir;
            pane.hasRunInRepo = savedPane.hasRunInRepo.value_or(false);
            // Resume on next launch needs both: the pane had run in its folder and was started
            // when saved.
            pane.resumeOnNextLaunch = savedPane.hasRunInRepo.value_or(false) && savedPane.started;
            panes.append(pane);
        }
        Workspace workspace = Workspace::make(savedWorkspace.id, savedWorkspace.name, panes);
        // Workspace::make made the first pane active; the saved active pane replaces it only if a
        // pane with that id was restored.
        for (const Pane &pane : workspace.panes) {
            if (pane.id == savedWorkspace.activePaneId)
                workspace.activePaneId = pane.id;
        }
        result.workspaces.append(workspace);
    }
    if (result.workspaces.isEmpty())
        return std::nullopt;
    // The first workspace is active unless the saved active id names one that was restored.
    result.activeId = result.workspaces.first().id;
    for (const Workspace &workspace : result.workspaces) {
        if (workspace.id == activeId)
            result.activeId = activeId;
    }
    return result;
}

// ---- state ----

void ClaudeTerminalSplitViewModel::setActiveWorkspaceId(const QUuid &id)
{
    if (m_activeWorkspaceId == id)
        return;
    m_activeWorkspaceId = id;
    Q_EMIT activeWorkspaceIdChanged();
}

void ClaudeTerminalSplitViewModel::setPaneAxisOverride(std::optional<PaneAxis> axis)
{
    // Stored on every assignment; observers hear only of a change.
    if (axis)
        UserDefaults::standard().setValue(kPaneAxisKey, rawValue(*axis));
    else
        UserDefaults::standard().remove(kPaneAxisKey);
    if (m_paneAxisOverride == axis)
        return;
    m_paneAxisOverride = axis;
    Q_EMIT paneAxisOverrideChanged();
}

std::optional<qsizetype> ClaudeTerminalSplitViewModel::activeIndex() const
{
    const qsizetype index = indexOfWorkspace(m_activeWorkspaceId);
    return index < 0 ? std::nullopt : std::optional<qsizetype>(index);
}

qsizetype ClaudeTerminalSplitViewModel::indexOfWorkspace(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_workspaces.size(); ++i) {
        if (m_workspaces[i].id == id)
            return i;
    }
    return -1;
}

// Searches only the active workspace's panes, so a pane in another workspace gives -1 and start()
// and firstLaunchBookkeeping ignore it.
qsizetype ClaudeTerminalSplitViewModel::indexOfActivePane(const QUuid &id) const
{
    const QList<Pane> row = panes();
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (row[i].id == id)
            return i;
    }
    return -1;
}

const ClaudeTerminalSplitViewModel::Workspace *ClaudeTerminalSplitViewModel::activeWorkspace() const
{
    const auto index = activeIndex();
    return index ? &m_workspaces[*index] : nullptr;
}

QList<ClaudeTerminalSplitViewModel::Pane> ClaudeTerminalSplitViewModel::panes() const
{
    const Workspace *workspace = activeWorkspace();
    // With no active workspace the list is empty, and setPanes then does nothing.
    return workspace ? workspace->panes : QList<Pane>{};
}

void ClaudeTerminalSplitViewModel::setPanes(const QList<Pane> &panes)
{
    const auto index = activeIndex();
    if (!index || m_workspaces[*index].panes == panes)
        return;
    m_workspaces[*index].panes = panes;
    Q_EMIT workspacesChanged();
}

QUuid ClaudeTerminalSplitViewModel::activePaneId() const
{
    const Workspace *workspace = activeWorkspace();
    // With no active workspace a fresh random id is returned, which matches no pane.
    return workspace ? workspace->activePaneId : QUuid::createUuid();
}

void ClaudeTerminalSplitViewModel::setActivePaneId(const QUuid &id)
{
    const auto index = activeIndex();
    if (!index || m_workspaces[*index].activePaneId == id)
        return;
    m_workspaces[*index].activePaneId = id;
    Q_EMIT workspacesChanged();
}

bool ClaudeTerminalSplitViewModel::canClose() const
{
    // The last pane of a workspace cannot be closed.
    return panes().size() >= 2;
}

std::optional<ClaudeTerminalSplitViewModel::Pane> ClaudeTerminalSplitViewModel::pane(const QUuid &id) const
{
    for (const Workspace &workspace : m_workspaces) {
        for (const Pane &pane : workspace.panes) {
            if (pane.id == id)
                return pane;
        }
    }
    return std::nullopt;
}

// ---- saving ----

QList<PersistedWorkspace> ClaudeTerminalSplitViewModel::persistedSnapshot() const
{
    QList<PersistedWorkspace> snapshot;
    for (const Workspace &workspace : m_workspaces) {
        PersistedWorkspace saved{workspace.id, workspace.name, workspace.activePaneId, {}};
        for (const Pane &pane : workspace.panes) {
            PersistedPane savedPane;
            savedPane.id = pane.id;
            savedPane.repoPath = pane.repoPath;
            savedPane.name = pane.name;
            if (pane.tint)
                savedPane.tintHex = WorkspacesPersistenceService::persistedHex(*pane.tint);
            savedPane.agentId = pane.agent.id;
            savedPane.agentCommand = pane.agent.command;
            savedPane.sessionId = pane.sessionId;
            savedPane.started = pane.started;
            savedPane.liveWorkingDir = pane.liveWorkingDir;
            savedPane.hasRunInRepo = pane.hasRunInRepo;
            saved.panes.append(savedPane);
        }
        snapshot.append(saved);
    }
    return snapshot;
}

void ClaudeTerminalSplitViewModel::setSaveDelay(int milliseconds)
{
    m_saveTimer->setInterval(milliseconds);
}

void ClaudeTerminalSplitViewModel::scheduleSave()
{
    // The snapshot is taken now; each call within the delay restarts the single-shot timer, so a
    // burst of edits gives one write of the last state.
    m_pendingSnapshot = persistedSnapshot();
    m_pendingActiveId = m_activeWorkspaceId;
    m_saveTimer->start();
}

bool ClaudeTerminalSplitViewModel::isSavePending() const
{
    return m_saveTimer->isActive();
}

void ClaudeTerminalSplitViewModel::saveNow()
{
    // The delayed snapshot is dropped, since the current state written below supersedes it.
    m_saveTimer->stop();
    // An older write still running must not land after this one.
    m_writer->waitForDone();
    writeSnapshot(persistedSnapshot(), m_activeWorkspaceId);
}

void ClaudeTerminalSplitViewModel::writeSnapshot(const QList<PersistedWorkspace> &snapshot, const QUuid &activeId)
{
    // m_persist, when set, replaces the file write.
    if (m_persist)
        m_persist(snapshot, activeId);
    else
        WorkspacesPersistenceService::save(snapshot, activeId, m_filePath);
}

// ---- direction, shared folders, focus ----

QList<ClaudeTerminalSplitViewModel::SharedWorktreePeer>
ClaudeTerminalSplitViewModel::sharedWorktreePeers(const QUuid &paneId) const
{
    const std::optional<Pane> subject = pane(paneId);
    // An unstarted pane, or one without a working directory, shares with no one.
    if (!subject || !subject->started || !subject->effectiveWorkingDir())
        return {};
    const QString reference = *subject->effectiveWorkingDir();
    QList<SharedWorktreePeer> peers;
    for (const Workspace &workspace : m_workspaces) {
        for (const Pane &other : workspace.panes) {
            // Peers come from every workspace, not only the active one, and must be started with
            // the same effective working directory.
            if (other.id == paneId || !other.started || other.effectiveWorkingDir() != reference)
                continue;
            QString name = other.name;
            // An unnamed peer is called by its folder's name, or Terminal when it has no folder.
            if (name.isEmpty())
                name = other.repoPath ? folderName(*other.repoPath) : QStringLiteral("Terminal");
            peers.append({name, workspace.name});
        }
    }
    return peers;
}

void ClaudeTerminalSplitViewModel::cycleAxisOverride()
{
    // With no override the first call sets horizontal; after that it alternates.
    setPaneAxisOverride(m_paneAxisOverride == PaneAxis::horizontal ? PaneAxis::vertical : PaneAxis::horizontal);
}

void ClaudeTerminalSplitViewModel::togglePaneAxis(PaneAxis effective)
{
    setPaneAxisOverride(effective == PaneAxis::vertical ? PaneAxis::horizontal : PaneAxis::vertical);
}

void ClaudeTerminalSplitViewModel::addPaneVertical()
{
    setPaneAxisOverride(PaneAxis::vertical);
    addPane();
}

void ClaudeTerminalSplitViewModel::focus(const QUuid &paneId)
{
    setActivePaneId(paneId);
}

// ---- pane sessions ----

QString ClaudeTerminalSplitViewModel::sessionSignature(const QString &repoPath, ClaudeModel model,
                                                       ClaudeCodeMode mode, const CodingAgent &agent,
                                                       const QString &command, int restartToken)
{
    // Model and mode count only for Claude; other agents put - there, so changing them does not
    // replace those sessions. Fields are joined with |, for example /src/app|-|<agent
    // id>|<command>|0.
    const QString modelPart = agent.isClaude()
                                  ? corvane::rawValue(model) + QLatin1Char('|') +
                                        (mode == ClaudeCodeMode::build ? QStringLiteral("build")
                                                                       : QStringLiteral("plan"))
                                  : QStringLiteral("-");
    return QStringList{repoPath, modelPart, agent.id, command, QString::number(restartToken)}.join(QLatin1Char('|'));
}

AgentTerminalSession *ClaudeTerminalSplitViewModel::session(const Pane &pane, ClaudeModel model, ClaudeCodeMode mode,
                                                            const AppTheme &theme,
                                                            const Deferred<QString> &injectionContext,
                                                            const Deferred<std::optional<QString>> &mcpConfigJSON,
                                                            const Deferred<std::optional<QString>> &settingsJSON)
{
    const QString repoPath = pane.repoPath.value_or(QString());
    const QString signature =
        sessionSignature(repoPath, model, mode, pane.agent, pane.agent.command, pane.restartToken);
    // A session with the same signature is reused; one with a different signature is terminated
    // and replaced.
    if (AgentTerminalSession *existing = m_sessions.value(pane.id)) {
        if (existing->signature() == signature)
            return existing;
        dropSession(pane.id);
    }

    AgentTerminalSession::Config config;
    config.repoPath = repoPath;
    config.model = model;
    config.mode = mode;
    config.signature = signature;
    config.agent = pane.agent;
    // Deferred values are computed only when a session is created; an empty one gives an empty or
    // absent value.
    config.injectionContext = injectionContext ? injectionContext() : QString();
    config.mcpConfigJSON = mcpConfigJSON ? mcpConfigJSON() : std::nullopt;
    config.settingsJSON = settingsJSON ? settingsJSON() : std::nullopt;
    config.sessionId = pane.sessionId;
    config.contextFileName = pane.agent.contextFileName;
    // Agents other than Claude receive the injection context as the content of their context file
    // instead.
    config.contextFileContent = pane.agent.isClaude() ? QString() : config.injectionContext;
    // Resume is asked for only when the agent defines resume arguments.
    config.resumeLast = pane.resumeOnNextLaunch && pane.agent.resumeArgs.has_value();
    // A transcript copy still running for this pane is handed to the session to wait on; a
    // finished or absent one is forgotten.
    if (const QFuture<void> copy = m_transcriptCopies.value(pane.id); copy.isValid() && !copy.isFinished())
        config.transcriptReady = copy;
    else
        m_transcriptCopies.remove(pane.id);

    AgentTerminalSession *created = AgentTerminalSession::create(config, theme);
    created->setParent(this);
    created->presenceAgentId = presenceKey(pane.id);
    m_sessions.insert(pane.id, created);

    const bool wasStarted = pane.started;
    const QUuid paneId = pane.id;
    // Runs on a later turn of the event loop, outside this call; wasStarted is read now, before
    // the bookkeeping changes the pane.
    QTimer::singleShot(0, this, [this, paneId, wasStarted] { firstLaunchBookkeeping(paneId, wasStarted); });
    return created;
}

bool ClaudeTerminalSplitViewModel::submitToActivePane(const QString &prompt)
{
    const std::optional<Pane> active = pane(activePaneId());
    // Only a Claude pane with a live session takes a prompt; submitPrompt's result decides the
    // rest.
    if (!active || !active->agent.isClaude())
        return false;
    AgentTerminalSession *running = m_sessions.value(active->id);
    return running && running->submitPrompt(prompt);
}

void ClaudeTerminalSplitViewModel::firstLaunchBookkeeping(const QUuid &paneId, bool wasStarted)
{
    const qsizetype index = indexOfActivePane(paneId);
    if (index < 0)
        return;
    QList<Pane> row = panes();
    // Once a session exists the resume flag is spent; hasRunInRepo is set only if the pane was
    // started when the session was made.
    row[index].resumeOnNextLaunch = false;
    if (wasStarted)
        row[index].hasRunInRepo = true;
    setPanes(row);
    scheduleSave();
}

void ClaudeTerminalSplitViewModel::dropSession(const QUuid &paneId)
{
    AgentTerminalSession *session = m_sessions.take(paneId);
    if (!session)
        return;
    // terminate() drops the callbacks first: a late exit of this process must
    // never mark the pane's next agent ended or crashed.
    session->terminate();
    session->deleteLater();
}

void ClaudeTerminalSplitViewModel::start(const QUuid &paneId, const std::optional<QString> &repo)
{
    const qsizetype index = indexOfActivePane(paneId);
    if (index < 0)
        return;
    QList<Pane> row = panes();
    Pane &pane = row[index];
    // Called before repoPath changes, so carrySession still sees the old folder as the source.
    carrySession(pane, repo);
    // A new folder resets resume state, since the agent has not run there yet.
    if (pane.repoPath != repo) {
        pane.hasRunInRepo = false;
        pane.resumeOnNextLaunch = false;
    }
    pane.repoPath = repo;
    // The live working directory belonged to the previous run and is cleared.
    pane.liveWorkingDir.reset();
    // An existing session id survives restarts and folder changes; only a pane without one gets a
    // new uppercase id.
    if (!pane.sessionId)
        pane.sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    pane.started = true;
    setPanes(row);
    setActivePaneId(paneId);
    scheduleSave();
}

void ClaudeTerminalSplitViewModel::carrySession(const Pane &pane, const std::optional<QString> &to)
{
    // Nothing is carried unless the pane was started with a session in a folder and is given a
    // target folder.
    if (!(pane.started && pane.sessionId && pane.repoPath && to))
        return;
    // A transcript can be hundreds of megabytes: copied off the GUI thread, and the pane's next
    // session waits for it (see session()).
    const QString sessionId = *pane.sessionId;
    const QString from = *pane.repoPath;
    const QString target = *to;
    // The future replaces any copy already recorded for the pane; copySession's result is
    // discarded.
    m_transcriptCopies.insert(pane.id, QtConcurrent::run(QThreadPool::globalInstance(), [sessionId, from, target] {
                                  (void)ClaudeSessionService::copySession(sessionId, from, target);
                              }));
}

} // namespace corvane
