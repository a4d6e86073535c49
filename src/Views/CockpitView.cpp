/*
 * Shows the active agents of the app's repositories as cards grouped by repository, with an active
 * count in the header and a placeholder when nothing is shown. While the view is visible, a timer
 * reloads agent records and samples process CPU and memory. Both jobs run on the global thread
 * pool and hand their results back, and a generation number drops any result that a newer request
 * has overtaken. Each result, each change of pending permission requests and each change of
 * workspaces rebuilds the grid from the stored agents, stats and repository map. Showing the view
 * again after a hide prunes stale agent files and restarts the cycle.
 */
#include "Views/CockpitView.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Views/CockpitAgentCard.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/FlowLayout.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"
#include "Platform/MainThread.h"

namespace corvane {

namespace {
// Green used for the active-count badge, both as its text colour and, at 15% opacity, as its
// background.
const QColor kGreen(52, 199, 89);

// Returns the agent id of every pending permission request, duplicates included. The list is empty
// when there is no broker.
QStringList pendingAgentIds(const PermissionHookService *broker)
{
    QStringList ids;
    if (broker)
        for (const auto &request : broker->pendingRequests())
            ids.append(request.agentId);
    return ids;
}
} // namespace

CockpitView::CockpitView(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("cockpitView"));
    setAccessibleName(QStringLiteral("Cockpit"));
    const AppTheme &theme = appState.currentTheme();
    // The surface tint is translucent: lay it over the theme's own background.
    QColor background = theme.editorBackground.color();
    const QColor tint = theme.surfacePrimary();
    const double a = tint.alphaF();
    // Blends each channel by the tint's alpha. With alpha 0.25, a background red of 0.2 and a tint
    // red of 1.0 give 0.2 × 0.75 + 1.0 × 0.25 = 0.4. setRgbF called without an alpha sets it to 1,
    // so the blended colour is opaque.
    background.setRgbF(float(background.redF() * (1 - a) + tint.redF() * a),
                       float(background.greenF() * (1 - a) + tint.greenF() * a),
                       float(background.blueF() * (1 - a) + tint.blueF() * a));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    // Window and Base both get the blend, so widgets painting either role match the view.
    palette.setColor(QPalette::Base, background);
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("cockpitHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(CVDesignTokens::shared().px(16), CVDesignTokens::shared().px(12),
                                  CVDesignTokens::shared().px(16), CVDesignTokens::shared().px(12));
    headerRow->setSpacing(CVDesignTokens::shared().px(8));
    headerRow->addWidget(CockpitAgentCard::symbolLabel(QStringLiteral("square.grid.2x2"), theme.accentColor.color(), 14, header));
    headerRow->addWidget(CockpitAgentCard::textLabel(QStringLiteral("Cockpit"), CVFont::heading(),
                                     CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark), header));
    headerRow->addStretch(1);
    // Starts empty; rebuild fills in the count.
    m_count = CockpitAgentCard::textLabel(QString(), CVFont::captionMedium(), kGreen, header);
    m_count->setObjectName(QStringLiteral("cockpitActiveCount"));
    m_count->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 2px 8px; color: %2; }")
                               .arg(CVDesignTokens::withOpacity(kGreen, 0.15).name(QColor::HexArgb), kGreen.name()));
    headerRow->addWidget(m_count);
    column->addWidget(header);
    column->addWidget(ThemeStyle::divider(this));

    auto *body = new QWidget(this);
    // The stack switches between the placeholder and the scrolling sections, and rebuild picks
    // which one is current.
    m_stack = new QStackedLayout(body);
    m_placeholder = new QWidget(body);
    m_placeholder->setObjectName(QStringLiteral("cockpitPlaceholder"));
    auto *placeholderColumn = new QVBoxLayout(m_placeholder);
    placeholderColumn->setSpacing(CVDesignTokens::shared().px(12));
    placeholderColumn->addStretch(1);
    const QColor quaternary = CVDesignTokens::withOpacity(
        CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark), 0.6);
    auto *image = CockpitAgentCard::symbolLabel(QStringLiteral("person.2.slash"), quaternary, 36, m_placeholder);
    placeholderColumn->addWidget(image, 0, Qt::AlignHCenter);
    auto *placeholderText = CockpitAgentCard::textLabel(QStringLiteral("No active agents yet"), CVFont::bodyMedium(),
                                        CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark),
                                        m_placeholder);
    placeholderText->setObjectName(QStringLiteral("cockpitPlaceholderText"));
    placeholderColumn->addWidget(placeholderText, 0, Qt::AlignHCenter);
    placeholderColumn->addStretch(1);
    m_stack->addWidget(m_placeholder);

    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(QStringLiteral("cockpitScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Cards wrap in a flow layout instead of scrolling sideways. With widgetResizable on, the
    // sections always take the viewport's width.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport does not fill itself, so the blended view background shows behind the sections.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_sections = new QWidget;
    m_sections->setObjectName(QStringLiteral("cockpitSections"));
    m_sectionsLayout = new QVBoxLayout(m_sections);
    const int pad = CVDesignTokens::shared().px(12);
    m_sectionsLayout->setContentsMargins(pad, pad, pad, pad);
    m_sectionsLayout->setSpacing(CVDesignTokens::shared().px(16));
    m_scroll->setWidget(m_sections);
    m_stack->addWidget(m_scroll);
    column->addWidget(body, 1);

    // The timer runs only between the first show and the next hide.
    m_refresh.setInterval(kRefreshInterval);
    connect(&m_refresh, &QTimer::timeout, this, &CockpitView::tick);
    // A new or answered permission request changes only what the cards show, so a rebuild from the
    // stored data is enough and nothing is reloaded.
    connect(appState.terminalPermissionBroker(), &PermissionHookService::pendingRequestsChanged, this,
            &CockpitView::rebuild);
    // A repository change while hidden is ignored, because the next show reloads anyway.
    connect(&appState, &AppState::currentRepoPathChanged, this, [this] {
        if (isVisible())
            reload();
    });
    // Connects to whichever split view model the app state holds now, and does nothing if there is
    // none. UniqueConnection stops the same model from being connected twice when the change
    // signal fires again.
    const auto watchModel = [this] {
        if (ClaudeTerminalSplitViewModel *model = m_appState.claudeTerminalSplitVM())
            connect(model, &ClaudeTerminalSplitViewModel::workspacesChanged, this, &CockpitView::rebuild,
                    Qt::UniqueConnection);
    };
    watchModel();
    connect(&appState, &AppState::claudeTerminalSplitVMChanged, this, watchModel);
    // Builds the first state from the still-empty agent list, before any load has run.
    rebuild();
}

CockpitView::~CockpitView() = default;

// Per QTimer, changing the interval of an active timer restarts it with the new period.
void CockpitView::setRefreshInterval(std::chrono::milliseconds interval)
{
    m_refresh.setInterval(interval);
}

// Derives the list to show from the loaded agents, the ids of live panes, the ids with pending
// requests and the current UTC time. It is recomputed on every rebuild.
QList<CockpitAgent> CockpitView::displayAgents() const
{
    return CockpitModel::displayAgents(m_agents, CockpitModel::livePaneIds(m_appState.claudeTerminalSplitVM()),
                                       pendingAgentIds(m_appState.terminalPermissionBroker()),
                                       QDateTime::currentDateTimeUtc());
}

QList<CockpitModel::RepoGroup> CockpitView::groupedAgents() const
{
    return CockpitModel::groupedAgents(displayAgents(), m_repoByAgent, m_appState.currentRepoPath());
}

void CockpitView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show after construction or after a hide starts the cycle; further show events
    // in between do nothing.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Pruning runs in its own pool task, alongside the first reload and stats sample rather than
    // before them.
    pruneStaleAgentFiles();
    reload();
    sampleStats();
    m_refresh.start();
}

void CockpitView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_refresh.stop();
    // Clearing the flag makes the next show run the full start again.
    m_shownOnce = false;
}

void CockpitView::tick()
{
    // A slow read still under way: this tick's would only race it.
    if (!m_reloadRunning)
        reload();
    if (!m_sampleRunning)
        sampleStats();
}

void CockpitView::reload()
{
    const QStringList paths =
        CockpitModel::repoPaths(m_appState.claudeTerminalSplitVM(), m_appState.currentRepoPath());
    // Each call takes a new generation before any early return. Even the synchronous empty case
    // therefore makes a read still in flight stale.
    const quint64 generation = ++m_reloadGeneration;
    // With no repository paths, the data is cleared at once and reloaded is emitted without using
    // the pool.
    if (paths.isEmpty()) {
        m_agents.clear();
        m_repoByAgent.clear();
        m_reloadRunning = false;
        rebuild();
        Q_EMIT reloaded();
        return;
    }
    // Stays true until the result of the newest generation arrives, and tick skips reloads
    // meanwhile. A superseded read never clears it; the newer one does.
    m_reloadRunning = true;
    // Only the path list is captured, so the pool task touches nothing of the view.
    QtConcurrent::run(QThreadPool::globalInstance(), [paths] { return CockpitModel::load(paths); })
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, generation](const CockpitModel::Load &load) {
                  if (generation != m_reloadGeneration)
                      return; // a newer reload was started meanwhile
                  m_reloadRunning = false;
                  // The results replace the stored agents and repository map wholesale before the
                  // rebuild.
                  m_agents = load.agents;
                  m_repoByAgent = load.repoByAgent;
                  rebuild();
                  Q_EMIT reloaded();
              }));
}

void CockpitView::sampleStats()
{
    // Maps each loaded agent to its process id where the model reports one. Agents without a
    // process are left out and get no stats.
    ClaudeTerminalSplitViewModel *model = m_appState.getClaudeTerminalSplitVM();
    QHash<QString, int> pidByAgent;
    for (const CockpitAgent &agent : std::as_const(m_agents))
        if (const auto pid = model->processPID(agent.id))
            pidByAgent.insert(agent.id, *pid);
    // Uses the same generation rule as reload, so only the newest sample is applied.
    const quint64 generation = ++m_sampleGeneration;
    // With nothing to sample, the stats are dropped, and the grid is rebuilt only if there were
    // stats to remove.
    if (pidByAgent.isEmpty()) {
        m_sampleRunning = false;
        if (!m_agentStats.isEmpty()) {
            m_agentStats.clear();
            rebuild();
        }
        Q_EMIT statsSampled();
        return;
    }
    m_sampleRunning = true;
    // The task holds its own shared_ptr copy, so the stats service lives as long as the pool task
    // needs it.
    std::shared_ptr<ProcessStatsService> stats = m_stats;
    QtConcurrent::run(QThreadPool::globalInstance(),
                      [stats, pidByAgent] {
                          const auto samples = stats->sample(pidByAgent.values());
                          QHash<QString, ProcessStatsService::Stat> byAgent;
                          // For example, agent a with pid 101, agent b with pid 202 and a sample
                          // only for 101 give a map holding a alone. The card for b then shows no
                          // chips.
                          for (auto it = pidByAgent.cbegin(); it != pidByAgent.cend(); ++it)
                              if (samples.contains(it.value()))
                                  byAgent.insert(it.key(), samples.value(it.value()));
                          return byAgent;
                      })
        .then(MainThread::anchor(),
              MainThread::guarded(
                  this, [this, generation](const QHash<QString, ProcessStatsService::Stat> &byAgent) {
                      if (generation != m_sampleGeneration)
                          return;
                      m_sampleRunning = false;
                      m_agentStats = byAgent;
                      rebuild();
                      Q_EMIT statsSampled();
                  }));
}

void CockpitView::pruneStaleAgentFiles()
{
    // Passes the live pane ids, the current time and CockpitModel::kPruneAgeSeconds to
    // CoordinationReader for each repository path, then emits pruned. Without paths, nothing runs
    // and pruned is not emitted.
    const QSet<QString> live = CockpitModel::livePaneIds(m_appState.claudeTerminalSplitVM());
    const QStringList paths =
        CockpitModel::repoPaths(m_appState.claudeTerminalSplitVM(), m_appState.currentRepoPath());
    if (paths.isEmpty())
        return;
    QtConcurrent::run(QThreadPool::globalInstance(), [paths, live] {
        for (const QString &path : paths)
            CoordinationReader::pruneStaleAgents(path, live, QDateTime::currentDateTimeUtc(),
                                                 CockpitModel::kPruneAgeSeconds);
    }).then(MainThread::anchor(), MainThread::guarded(this, [this] { Q_EMIT pruned(); }));
}

void CockpitView::rebuild()
{
    // Rebuilds everything below the header from the stored agents, stats and pending requests,
    // without reading any files.
    const QList<CockpitModel::RepoGroup> groups = groupedAgents();
    qsizetype shown = 0;
    // The header counts every agent shown, summed over all repository groups.
    for (const auto &group : groups)
        shown += group.agents.size();
    m_count->setText(QStringLiteral("%1 active").arg(shown));
    m_count->setAccessibleName(m_count->text());

    // Keep the scroll position across the rebuild.
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // Calling takeAt(0) repeatedly removes every item, including the old trailing stretch, which
    // has no widget and is simply deleted.
    while (QLayoutItem *item = m_sectionsLayout->takeAt(0)) {
        // A button of the old cards may be the one being clicked: delete them later.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Unparenting takes the old card out of the sections at once, while deleteLater
            // postpones freeing it until control returns to the event loop.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    for (const auto &group : groups)
        m_sectionsLayout->addWidget(repoSection(group));
    // The trailing stretch keeps the sections at the top when they do not fill the height.
    m_sectionsLayout->addStretch(1);
    // The cast gives both branches of the conditional the same pointer type.
    m_stack->setCurrentWidget(groups.isEmpty() ? m_placeholder : static_cast<QWidget *>(m_scroll));
    // Restores the vertical scroll position read before the old sections were removed.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Builds one repository block: a heading with a folder icon, the repository name and a pill with
// the agent count, above a flow layout of cards.
QWidget *CockpitView::repoSection(const CockpitModel::RepoGroup &group)
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *section = new QWidget(m_sections);
    section->setObjectName(QStringLiteral("cockpitRepoSection"));
    section->setAccessibleName(group.name);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(CVDesignTokens::shared().px(8));

    auto *heading = new QHBoxLayout;
    heading->setSpacing(CVDesignTokens::shared().px(6));
    heading->addWidget(CockpitAgentCard::symbolLabel(QStringLiteral("folder.fill"), theme.accentColor.color(), 12, section));
    auto *name = CockpitAgentCard::textLabel(group.name, CVFont::bodyMedium(),
                             CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark), section);
    name->setObjectName(QStringLiteral("cockpitRepoName"));
    heading->addWidget(name);
    auto *count = CockpitAgentCard::textLabel(QString::number(group.agents.size()), CVFont::tiny(),
                              CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark), section);
    count->setObjectName(QStringLiteral("cockpitRepoCount"));
    count->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 1px 6px; }")
                             .arg(theme.surfaceSecondary().name(QColor::HexArgb)));
    heading->addWidget(count);
    heading->addStretch(1);
    column->addLayout(heading);

    auto *grid = new QWidget(section);
    grid->setObjectName(QStringLiteral("cockpitCardGrid"));
    auto *flow = new FlowLayout(CVDesignTokens::shared().scaled(320), CVDesignTokens::shared().scaled(480),
                                CVDesignTokens::shared().px(8), grid);
    const PermissionHookService *broker = m_appState.terminalPermissionBroker();
    for (const CockpitAgent &agent : group.agents) {
        const auto stat = m_agentStats.constFind(agent.id);
        // Every card gets the full pending list and keeps only its own requests. An agent with no
        // sample gets nullopt and so shows no chips.
        flow->addWidget(new CockpitAgentCard(
            agent, stat != m_agentStats.cend() ? std::optional(*stat) : std::nullopt, broker->pendingRequests(),
            m_appState.terminalPermissionBroker(), theme, grid));
    }
    column->addWidget(grid);
    return section;
}

} // namespace corvane
