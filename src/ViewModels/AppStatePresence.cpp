// The application state's side of agent presence: the store, the replay and the watcher over
// every repository's presence files, process exits, "Clear needs input", and the notices.
#include "ViewModels/AppState.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/DesktopNotifications.h"
#include "Services/AppNotificationDelegate.h"
#include "Services/CoordinationServerService.h"
#include "Services/NotificationSettings.h"
#include "Services/PermissionHookService.h"
#include "Services/Presence/ClaudePresenceIntegration.h"
#include "Services/Presence/CodexPresenceIntegration.h"
#include "Services/Presence/CopilotPresenceIntegration.h"
#include "Services/Presence/GeminiPresenceIntegration.h"
#include "Services/Presence/OpenCodePresenceIntegration.h"
#include "Services/Presence/PresenceEventCodec.h"
#include "Services/Presence/PresenceNotifier.h"
#include "Services/Presence/PresenceReconciler.h"
#include "Services/Presence/PresenceWatcher.h"
#include "Services/WaitingAlert.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {

// Replays have a thread of their own: a busy shared pool must not hold back start-up.
QThreadPool *replayPool()
{
    // Created once and never deleted, with a single thread, so replays and the freeing of their
    // events run one at a time in order.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        return created;
    }();
    return pool;
}

} // namespace

// Created on first use over the shared presence store and parented to this state.
PresenceWatcher *AppState::presenceWatcher()
{
    if (!m_presenceWatcher)
        m_presenceWatcher = new PresenceWatcher(*m_presenceStore, this);
    return m_presenceWatcher;
}

PresenceNotifier *AppState::presenceNotifier()
{
    if (!m_presenceNotifier)
        m_presenceNotifier = makePresenceNotifier();
    return m_presenceNotifier;
}

// Registers each agent kind's presence integration, pointing it at its hook file or folder under
// the home directory, then wires the watcher's callbacks through a QPointer so they do nothing
// once the state is gone. Unlike the broker's callback, the watcher's activity reports carry the
// command, so they can trigger worktree following.
void AppState::setupPresence()
{
    const QString home = QDir::homePath();
    auto &registry = AgentPresenceIntegrationRegistry::shared();
    registry.registerIntegration(std::make_shared<ClaudePresenceIntegration>());
    registry.registerIntegration(std::make_shared<CodexPresenceIntegration>(home + QStringLiteral("/.codex/hooks.json")));
    registry.registerIntegration(
        std::make_shared<GeminiPresenceIntegration>(home + QStringLiteral("/.gemini/settings.json")));
    registry.registerIntegration(
        std::make_shared<OpenCodePresenceIntegration>(home + QStringLiteral("/.config/opencode/plugin")));
    registry.registerIntegration(std::make_shared<CopilotPresenceIntegration>(home + QStringLiteral("/.copilot/hooks")));

    QPointer<AppState> state(this);
    presenceWatcher()->onChange = [state] {
        if (state)
            state->onPresenceChange();
    };
    presenceWatcher()->onAgentActivity = [state](const QString &agentId, const QString &cwd,
                                                 const std::optional<QString> &cmd) {
        if (state)
            state->reconcilePaneWorkingDir(agentId, cwd, cmd);
    };
}

// Hands the previous and current snapshots to the notifier, then cancels the pending permission
// requests of each agent whose state newly became done, crashed or ended. An agent missing from
// the previous snapshot counts as changed.
void AppState::onPresenceChange()
{
    const PresenceStore::Agents current = m_presenceStore->agents();
    presenceNotifier()->observe(m_presencePrev, current);
    for (const AgentPresence &record : current) {
        const auto before = m_presencePrev.constFind(record.agentId);
        const bool changed = before == m_presencePrev.cend() || before->state != record.state;
        if (changed && (record.state == PresenceState::done || record.state == PresenceState::crashed ||
                        record.state == PresenceState::ended))
            m_terminalPermissionBroker->cancelRequests(record.agentId);
    }
    m_presencePrev = m_presenceStore->agents();
}

// Every repository's coordination folder shares one parent, so repositories under the same root
// replay only once. A different root bumps the generation, and any replay still in flight for the
// old root is discarded. The store snapshot the replay starts from is taken now, at call time.
void AppState::startPresenceWatcher(const QString &repoPath)
{
    // The parent of the repository's own folder: the same root for every repository.
    const QString root = QFileInfo(CoordinationServerService::coordinationDirectory(repoPath)).path();
    // Replayed once: the watcher then follows every repository's files under it. Replaying
    // again would re-apply old session ends over what happened since (a crash, a registration).
    if (m_presenceReplayRoot == root)
        return;
    m_presenceReplayRoot = root;
    const quint64 generation = ++m_presenceReplayGeneration;
    // Read, decoded and folded off the GUI thread from a snapshot of the store; the GUI thread
    // only puts the result in.
    QtConcurrent::run(
        replayPool(),
        [root, start = m_presenceStore->agents()] { return PresenceReconciler::replay(root, start); })
        .then(
            MainThread::anchor(),
            MainThread::guarded(this, [this, root, generation](QFuture<PresenceReconciler::Replay> future) {
                // Moved out of the future so its events can be handed on to the pool.
                PresenceReconciler::Replay replay = future.takeResult();
                // The decoded events are freed off the GUI thread: a large replay takes a while to free.
                const auto release = qScopeGuard([&replay] {
                    // The guard runs on every exit, including the stale-generation return, so each
                    // replay's events are freed on the pool.
                    replayPool()->start([events = std::move(replay.eventsByAgent)] { Q_UNUSED(events); });
                });
                if (generation != m_presenceReplayGeneration)
                    return; // a newer replay is on its way
                // Stays none when the split model was never built, rather than becoming an empty
                // set of live panes.
                std::optional<QSet<QString>> live;
                if (m_claudeTerminalSplitVM) {
                    live.emplace();
                    for (const ClaudeTerminalSplitViewModel::Workspace &workspace :
                         m_claudeTerminalSplitVM->workspaces()) {
                        for (const ClaudeTerminalSplitViewModel::Pane &pane : workspace.panes)
                            live->insert(ClaudeTerminalSplitViewModel::presenceKey(pane.id));
                    }
                }
                PresenceReconciler::install(*m_presenceStore, replay, live, QDateTime::currentDateTimeUtc());
                // The baseline is reset to the installed state, so the next change is compared
                // against it rather than against the state before the replay.
                m_presencePrev = m_presenceStore->agents();
                PresenceWatcher *watcher = presenceWatcher();
                // Stopped first, so watching restarts from the replay's offsets.
                watcher->stop();
                // Lines the replay read are not read again: no stale session end, no old worktree move.
                watcher->watch(root, replay.offsets);
                Q_EMIT presenceReplayed();
            }));
}

// True when the broker holds a request for the agent, or the store records it as waiting; ids are
// compared lower-cased.
bool AppState::isAgentWaiting(const QString &agentId) const
{
    const QString wanted = agentId.toLower();
    for (const PermissionHookService::PermissionRequest &request : m_terminalPermissionBroker->pendingRequests()) {
        if (request.agentId.toLower() == wanted)
            return true;
    }
    for (const AgentPresence &record : m_presenceStore->agents()) {
        if (record.agentId.toLower() == wanted && record.state == PresenceState::waiting)
            return true;
    }
    return false;
}

bool AppState::isAgentWorking(const QString &agentId) const
{
    // A single lookup by the lower-cased id; only the working state counts.
    const std::optional<AgentPresence> record = m_presenceStore->presence(agentId.toLower());
    return record && record->state == PresenceState::working;
}

// Cancels the broker's requests, then builds a stop event. When a non-empty repository path is
// given, the event is appended to that repository's presence file. It is also applied to the store
// at once, without waiting for the watcher.
void AppState::clearAgentWaiting(const QString &agentId, const std::optional<QString> &repoPath)
{
    m_terminalPermissionBroker->cancelRequests(agentId);
    const PresenceEvent event = presenceEvent(agentId.toLower(), PresenceSignal::stop, QDateTime::currentDateTimeUtc());
    if (repoPath && !repoPath->isEmpty())
        PresenceEventCodec::append(event, CoordinationServerService::coordinationDirectory(*repoPath) +
                                              QStringLiteral("/presence"));
    m_presenceStore->apply(event);
}

void AppState::agentTerminated(const QString &agentId, std::optional<qint32> exitCode)
{
    // The monitor records the exit first, so the snapshot comparison below can see any change it
    // made.
    livenessMonitor().agentTerminated(agentId, exitCode);
    m_terminalPermissionBroker->cancelRequests(agentId);
    // A crash is told at once, not at the next line some agent happens to write.
    if (m_presenceStore->agents() != m_presencePrev)
        onPresenceChange();
}

// True only when the agent's presence key equals that of the active pane in the active workspace.
bool AppState::isAgentFocused(const QString &agentId) const
{
    if (!m_claudeTerminalSplitVM)
        return false;
    QUuid active = QUuid::createUuid(); // matches nothing when no workspace is active
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : m_claudeTerminalSplitVM->workspaces()) {
        if (workspace.id == m_claudeTerminalSplitVM->activeWorkspaceId()) {
            active = workspace.activePaneId;
            break;
        }
    }
    return ClaudeTerminalSplitViewModel::presenceKey(active) == agentId.toLower();
}

// Builds the notifier's callbacks. isEnabled maps waiting, done and crashed to their settings, and
// returns true for working and ended. isViewingPane also requires the application to be active.
// shouldAlert refuses agents without a live pane, and lets a waiting notice through only while
// isAgentWaiting still holds.
PresenceNotifier *AppState::makePresenceNotifier()
{
    QPointer<AppState> state(this);
    PresenceNotifier::Callbacks callbacks;
    callbacks.deliver = [state](const QString &agentId, PresenceState presence, const QString &title,
                                const QString &body) {
        if (state)
            state->deliverPresenceNotice(agentId, presence, title, body);
    };
    callbacks.isEnabled = [](PresenceState presence) {
        switch (presence) {
        case PresenceState::waiting:
            return NotificationSettings::presenceNeedsInput();
        case PresenceState::done:
            return NotificationSettings::presenceFinished();
        case PresenceState::crashed:
            return NotificationSettings::presenceCrashed();
        case PresenceState::working:
        case PresenceState::ended:
            break;
        }
        return true;
    };
    callbacks.isFocused = [state](const QString &agentId) { return state && state->isAgentFocused(agentId); };
    callbacks.isViewingPane = [state](const QString &agentId) {
        return state && QGuiApplication::applicationState() == Qt::ApplicationActive && state->isAgentFocused(agentId);
    };
    callbacks.shouldAlert = [state](const QString &agentId, PresenceState presence) {
        if (!state || !state->hasLivePane(agentId))
            return false;
        return presence != PresenceState::waiting || state->isAgentWaiting(agentId);
    };
    return new PresenceNotifier(std::move(callbacks), 1.2, 60, 60, m_presenceSchedule, this);
}

void AppState::deliverPresenceNotice(const QString &agentId, PresenceState state, const QString &title,
                                     const QString &body)
{
    // Each notice gets a fresh identifier.
    const QString identifier =
        QStringLiteral("presence-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    DesktopNotifications::Content content;
    content.title = title;
    content.body = body;
    content.userInfo.insert(QStringLiteral("agentId"), agentId);
    DesktopNotifications &center = m_notificationDelegate->center();
    // Notices other than waiting go out only when notifications are authorised, with the banner
    // sound.
    if (state != PresenceState::waiting) {
        if (!center.isAuthorized())
            return;
        content.soundName = NotificationSettings::bannerSound();
        m_notificationDelegate->deliver(identifier, content);
        return;
    }
    // The broker raises its own alert for a queued request.
    for (const PermissionHookService::PermissionRequest &request : m_terminalPermissionBroker->pendingRequests()) {
        if (request.agentId.compare(agentId, Qt::CaseInsensitive) == 0)
            return;
    }
    // Just answered automatically by the broker: the agent is not really waiting for the user.
    const auto resolved = m_terminalPermissionBroker->autoResolvedDate(agentId);
    if (const auto record = m_presenceStore->presence(agentId); record && resolved) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Example: the presence record was updated at T, the broker auto-resolved at T minus 0.5
        // s, and now is T plus 10 s. The resolution is at least T minus 1 s, and 10.5 s is under
        // 30 s, so no notice is sent.
        if (*resolved >= record->updatedAt.addSecs(-1) && resolved->msecsTo(now) < 30000)
            return;
    }
    // Otherwise the waiting alert fires, governed by the needs-input setting.
    WaitingAlert::fire(NotificationSettings::presenceNeedsInput(), identifier, [content] { return content; }, center);
}

} // namespace corvane
