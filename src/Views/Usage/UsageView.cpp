/*
 * Builds the usage dashboard: a provider picker at the top and, below it, one of a loader, an
 * empty state, or the selected agent's stat cards, charts, heatmap and rate-limit card. Loads run
 * off the main thread, and their continuations are scheduled on MainThread::anchor() and wrapped
 * with MainThread::guarded(this, ...). Each load bumps a generation counter, only the newest
 * result is stored, and isLoading compares the finished generation with the started one. Every
 * change to state or appearance calls rebuildContent, which tears down and recreates the whole
 * column. The first showEvent starts the first load, and test hooks swap the clock, projects
 * folder and cost timeout.
 */
#include "Views/Usage/UsageView.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMutex>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/AppNotifications.h"
#include "Platform/MainThread.h"
#include "Platform/ProcessRunner.h"
#include "Platform/StateFile.h"
#include "Services/ClaudeCodeService.h"
#include "Services/ClaudeUsageService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/AnimationLoaderView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/HoverBrighten.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Usage/UsageCards.h"
#include "Views/Usage/UsageCharts.h"
#include "Views/Usage/UsageFormat.h"

namespace corvane {

namespace {

// This lock guards the two test overrides below. Each load copies the value it needs under the
// lock before dispatching, so the worker gets a fixed copy.
QMutex g_testLock;
// An empty optional, or an empty string, makes the stats worker fall back to
// ClaudeUsageService::projectsDirectory().
std::optional<QString> g_projectsDirectory;
int g_costTimeoutMs = UsageView::kCostTimeoutMs;

// Scales design points by the shared zoom. The constructor rebuilds on zoomChanged, so every size
// recomputes when zoom changes.
double pt(double points)
{
    return points * CVDesignTokens::shared().zoom();
}

QColor secondary(bool dark)
{
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark);
}

QColor tertiary(bool dark)
{
    return CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, dark);
}

// Carries the worker's result back to the main thread. A non-empty setAsidePath means a damaged
// archive was kept aside, and the continuation turns that into a toast.
struct ClaudeLoad
{
    std::optional<ClaudeStats> stats;
    QString setAsidePath;
};

struct CodexLoad
{
    std::optional<CodexService::UsageStats> stats;
    CodexService::AuthStatus status;
};

// A horizontal layout with zero margins that the builders below reuse for rows.
QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QThreadPool *UsageView::rebuildQueue()
{
    // A single thread means overlapping Claude refreshes run one after another rather than in
    // parallel. The pool is created on first use and kept for the life of the process.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("UsageRebuild"));
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

void UsageView::setProjectsDirectoryForTesting(const std::optional<QString> &folder)
{
    QMutexLocker locker(&g_testLock);
    g_projectsDirectory = folder;
}

void UsageView::setCostTimeoutForTesting(int milliseconds)
{
    QMutexLocker locker(&g_testLock);
    // Zero or a negative value restores the default timeout.
    g_costTimeoutMs = milliseconds > 0 ? milliseconds : kCostTimeoutMs;
}

UsageView::UsageView(AppState &appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("usageView"));
    m_clock = [] { return QDateTime::currentDateTime(); };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("usageScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(m_scroll);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("usagePage"));
    m_column = new QVBoxLayout(page);
    m_scroll->setWidget(page);
    // Switching agent rebuilds at once, which shows the loader if that agent's load is pending. It
    // starts a new load only after the view has appeared; before that, showEvent does the first
    // load.
    connect(&m_appState, &AppState::selectedUsageAgentChanged, this, [this] {
        rebuildContent();
        if (m_appeared)
            loadCurrentUsage();
    });
    connect(&m_appState, &AppState::currentThemeChanged, this, [this] { rebuildContent(); });
    connect(&CVDesignTokens::shared(), &CVDesignTokens::zoomChanged, this, [this] { rebuildContent(); });
    rebuildContent();
}

UsageView::~UsageView() = default;

// Rebuilding right away makes today-based figures such as week trends and today's counts use the
// new clock.
void UsageView::setClockForTesting(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    rebuildContent();
}

QDate UsageView::today() const
{
    return m_clock().date();
}

bool UsageView::isLoading() const
{
    // A new view shows its loader until its first load is in.
    if (!m_appeared)
        return true;
    // Each agent has its own counters. For example, if generation 3 has started but only 2 has
    // finished, the loader shows.
    if (m_appState.selectedUsageAgent() == AgentType::codex)
        return m_codexFinished < m_codexGeneration;
    return m_claudeFinished < m_claudeGeneration;
}

void UsageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads; later shows keep the data already on screen.
    if (m_appeared)
        return;
    m_appeared = true;
    loadCurrentUsage();
}

void UsageView::loadCurrentUsage()
{
    // Codex gets no rate-limit probe; the Claude path loads stats and the /cost text side by side.
    if (m_appState.selectedUsageAgent() == AgentType::codex) {
        loadCodexStats();
        return;
    }
    loadStats();
    loadRateLimits();
}

void UsageView::loadStats()
{
    // The increment comes before the rebuild so that isLoading already sees a pending load and
    // puts up the loader.
    const quint64 generation = ++m_claudeGeneration;
    rebuildContent();
    QString folder;
    {
        QMutexLocker locker(&g_testLock);
        folder = g_projectsDirectory.value_or(QString());
    }
    QtConcurrent::run(rebuildQueue(), [folder] {
        // The folder is resolved inside the worker, so the service lookup does not run on the main
        // thread.
        const QString projects = folder.isEmpty() ? ClaudeUsageService::projectsDirectory() : folder;
        ClaudeUsageService::LoadedArchive loaded = ClaudeUsageService::loadArchive();
        ClaudeLoad load;
        load.setAsidePath = loaded.setAsidePath;
        // The last argument lets loadStats record a set-aside path only when loadArchive has not
        // already reported one, so the first report is kept.
        load.stats = ClaudeUsageService::loadStats(projects, loaded.archive, true, ClaudeUsageService::archivePath(),
                                                   load.setAsidePath.isEmpty() ? &load.setAsidePath : nullptr);
        return load;
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, generation](const ClaudeLoad &load) {
        // The toast appears for every finished load that set a file aside, including one whose
        // stats are stale.
        if (!load.setAsidePath.isEmpty()) {
            ToastManager::shared().show(
                QStringLiteral("Usage archive was damaged"),
                QStringLiteral("Kept as %1; usage of logs deleted before now may be missing.")
                    .arg(QFileInfo(load.setAsidePath).fileName()),
                ToastManager::Toast::Style::warning);
        }
        // max keeps the finished counter from moving backwards if results arrive out of order.
        m_claudeFinished = std::max(m_claudeFinished, generation);
        // An older result still counts as finished and still rebuilds, but it does not replace
        // m_stats. For example, with generation 3 pending, result 2 leaves the loader up because 2
        // < 3.
        if (generation == m_claudeGeneration)
            m_stats = load.stats;
        rebuildContent();
        Q_EMIT statsLoaded();
    }));
}

void UsageView::loadCodexStats()
{
    const quint64 generation = ++m_codexGeneration;
    rebuildContent();
    // Runs on the global pool. Both futures are obtained before either result() is waited on, so
    // the blocking wait happens in the worker rather than on the main thread.
    QtConcurrent::run([] {
        QFuture<std::optional<CodexService::UsageStats>> stats = CodexService::loadUsageStats();
        QFuture<CodexService::AuthStatus> status = CodexService::checkAuthStatus();
        CodexLoad load;
        load.stats = stats.result();
        load.status = status.result();
        return load;
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, generation](const CodexLoad &load) {
        m_codexFinished = std::max(m_codexFinished, generation);
        if (generation == m_codexGeneration) {
            m_codexStats = load.stats;
            // A missing account label becomes an empty string, which buildHeader treats as having
            // no account line.
            m_codexAccountLabel = load.status.accountLabel.value_or(QString());
        }
        rebuildContent();
        Q_EMIT codexStatsLoaded();
    }));
}

void UsageView::loadRateLimits()
{
    const quint64 generation = ++m_costGeneration;
    // This flag drives the spinner in the rate-limit header. It is cleared only when the newest
    // probe answers.
    m_isLoadingLimits = true;
    rebuildContent();
    int timeout;
    {
        QMutexLocker locker(&g_testLock);
        timeout = g_costTimeoutMs;
    }
    // Returns nullopt when the tool cannot be found, started or finished in time. The continuation
    // then keeps the previous m_costInfo.
    QtConcurrent::run([timeout]() -> std::optional<QString> {
        const std::optional<QString> claude = ClaudeCodeService::claudePath();
        if (!claude)
            return std::nullopt;
        ProcessRunner::Options options;
        options.program = *claude;
        options.arguments = {QStringLiteral("-p"), QStringLiteral("/cost"), QStringLiteral("--output-format"),
                             QStringLiteral("json")};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // NO_COLOR asks for plain output without terminal colour codes.
        environment.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
        environment.insert(QStringLiteral("PATH"), ClaudeCodeService::enrichedPATH());
        options.environment = environment;
        // Merging channels puts error text into standardOutput, so a failure message can still
        // appear as the cost text.
        options.mergeChannels = true;
        options.newSession = true;
        options.timeoutMs = timeout;
        // 4 << 20 caps captured output at 4 MiB.
        options.outputLimit = qint64(4) << 20;
        const ProcessRunner::Result result = ProcessRunner::run(options);
        // A tool that cannot start or runs out of time leaves the old text.
        if (!result.started || result.timedOut)
            return std::nullopt;
        // Output that is not valid UTF-8 becomes an empty string. That is not JSON and trims to
        // empty, so m_costInfo is cleared and the hint row can appear.
        const QString output = StateFile::decodeUtf8(result.standardOutput).value_or(QString());
        const QJsonDocument document = QJsonDocument::fromJson(output.toUtf8());
        // A JSON object with a string "result" yields just that string; anything else yields the
        // whole trimmed output.
        if (document.isObject() && document.object().value(QLatin1StringView("result")).isString())
            return document.object().value(QLatin1StringView("result")).toString();
        return output.trimmed();
    }).then(MainThread::anchor(), MainThread::guarded(this, [this, generation](const std::optional<QString> &text) {
        // Unlike the stats loads, a stale probe is ignored completely, so the spinner stays until
        // the newest probe returns.
        if (generation != m_costGeneration)
            return;
        m_isLoadingLimits = false;
        if (text)
            m_costInfo = *text;
        rebuildContent();
        Q_EMIT rateLimitsLoaded();
    }));
}

void UsageView::rebuildContent()
{
    const bool dark = m_appState.currentTheme().isDark;
    const int pad = int(pt(28));
    m_column->setContentsMargins(pad, pad, pad, pad);
    m_column->setSpacing(int(pt(20)));
    // Keep the scroll position across a rebuild of the same agent's content.
    const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Widgets are hidden at once but deleted later because the call may come from a
            // handler inside one of them, such as a refresh button whose click leads here through
            // loadStats.
            widget->hide();
            widget->deleteLater();
        }
        // This deletes only the layout item; its widget was handed to deleteLater above.
        delete item;
    }
    auto *switchRow = new QWidget;
    auto *switchLayout = row(0);
    switchRow->setLayout(switchLayout);
    switchLayout->addStretch(1);
    m_picker = buildPicker();
    switchLayout->addWidget(m_picker);
    m_column->addWidget(switchRow);

    // The loader takes precedence, so stale stats are never shown while a newer load for the
    // selected agent is pending.
    if (isLoading()) {
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("usageLoader"));
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, int(pt(100)), 0, 0);
        layout->addWidget(new AnimationLoaderView(std::nullopt, 80, true), 0, Qt::AlignHCenter);
        m_content = holder;
    } else if (m_appState.selectedUsageAgent() == AgentType::codex) {
        // The order is: stats if present, otherwise a no-data message if Codex is installed,
        // otherwise an install prompt.
        if (m_codexStats)
            m_content = buildCodexContent(*m_codexStats);
        else if (CodexService::isInstalled())
            m_content = buildEmptyState(QStringLiteral("No Codex usage data found"),
                                        QStringLiteral("Use Codex to start generating local usage stats"));
        else
            m_content = buildEmptyState(QStringLiteral("Codex not installed"),
                                        QStringLiteral("Install Codex to see local session and token usage"));
    } else if (m_stats) {
        m_content = buildClaudeContent(*m_stats);
    } else {
        m_content = buildEmptyState(QStringLiteral("No Claude usage data found"),
                                    QStringLiteral("Use Claude Code to start generating stats"));
    }
    m_column->addWidget(m_content);
    m_column->addStretch(1);
    Q_UNUSED(dark);
    if (m_scroll->verticalScrollBar())
        m_scroll->verticalScrollBar()->setValue(scroll);
}

QWidget *UsageView::buildPicker()
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *picker = new QFrame;
    picker->setObjectName(QStringLiteral("usageProviderPicker"));
    picker->setAccessibleName(QStringLiteral("Usage provider"));
    picker->setAutoFillBackground(false);
    auto *layout = row(int(pt(3)));
    const int pad = int(pt(3));
    layout->setContentsMargins(pad, pad, pad, pad);
    picker->setLayout(layout);
    // The rounded panel behind the segments.
    picker->setStyleSheet(QStringLiteral("#usageProviderPicker { background: %1; border-radius: %2px; }")
                              .arg(theme.surfaceSecondary().name(QColor::HexArgb))
                              .arg(int(pt(9))));
    // One checkable segment per agent. The selected segment is filled with the accent and has
    // white semibold text; the others are transparent with secondary text.
    for (const AgentType agent : allAgentTypes()) {
        const bool selected = agent == m_appState.selectedUsageAgent();
        auto *button = new ShapeButton;
        button->setObjectName(QStringLiteral("usageProvider.") + shortName(agent));
        button->setAccessibleName(shortName(agent));
        button->setCheckable(true);
        button->setChecked(selected);
        const QColor accent = theme.accentColor.color();
        button->setLook(selected ? accent : QColor(Qt::transparent), Qt::transparent,
                        selected ? QColor(Qt::white) : secondary(theme.isDark), 7, 16, 6);
        button->setLabel(shortName(agent),
                         CVDesignTokens::systemFont(12, selected ? CVDesignTokens::Weight::semibold
                                                                 : CVDesignTokens::Weight::regular,
                                                    false, CVDesignTokens::shared().zoom()));
        hoverBrighten(button, 0.08, 1);
        connect(button, &QAbstractButton::clicked, this, [this, agent] {
            // Deferred: the choice rebuilds the picker that holds this button.
            QMetaObject::invokeMethod(this, [this, agent] { m_appState.setSelectedUsageAgent(agent); },
                                      Qt::QueuedConnection);
        });
        layout->addWidget(button);
    }
    return picker;
}

QWidget *UsageView::buildHeader(const QString &asset, const QString &title, const QString &subtitle,
                                const QString &label, const std::function<void()> &refresh,
                                const QString &refreshName)
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *header = new QWidget;
    auto *layout = row(0);
    header->setLayout(layout);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(pt(6)));
    auto *image = new QLabel;
    const int size = int(pt(32));
    image->setPixmap(SymbolIcon::asset(asset, theme.accentColor.color()).pixmap(size, size));
    image->setContentsMargins(0, 0, 0, int(pt(2)));
    column->addWidget(image);
    column->addWidget(UsageCards::text(title, 28, QFont::Bold,
                                       CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark)));
    column->addWidget(UsageCards::text(subtitle, 13, QFont::Normal, secondary(theme.isDark)));
    if (!label.isEmpty()) {
        QLabel *account = UsageCards::text(label, 11, QFont::Medium, theme.accentColor.color());
        account->setObjectName(QStringLiteral("codexAccountLabel"));
        column->addWidget(account);
    }
    layout->addLayout(column);
    layout->addStretch(1);
    QAbstractButton *button = UsageCards::refreshButton(refreshName, QStringLiteral("Refresh"), 12, 8, 8,
                                                        theme.borderSubtle(), theme.isDark);
    // refresh is copied into the lambda because callers pass temporary lambdas that die when
    // buildHeader returns.
    connect(button, &QAbstractButton::clicked, this, [refresh] { refresh(); });
    layout->addWidget(button, 0, Qt::AlignTop);
    return header;
}

QWidget *UsageView::buildClaudeContent(const ClaudeStats &stats)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("claudeUsageContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(pt(24)));
    column->addWidget(buildHeader(QStringLiteral("claude-color"), QStringLiteral("Compute Usage"),
                                  QStringLiteral("System performance and token allocation audit for current billing cycle."),
                                  QString(), [this] { loadStats(); }, QStringLiteral("usageRefresh")));
    column->addWidget(buildOverviewCards(stats));
    auto *charts = row(int(pt(16)));
    charts->addWidget(buildDailyChart(stats), 1, Qt::AlignTop);
    QWidget *models = buildModelDistribution(stats);
    // The model card keeps a fixed width, and the daily chart's stretch factor of 1 gives it the
    // rest of the row.
    models->setFixedWidth(int(pt(320)));
    charts->addWidget(models, 0, Qt::AlignTop);
    column->addLayout(charts);
    column->addWidget(buildHeatmap(stats));
    column->addWidget(buildRateLimitSection());
    return content;
}

QWidget *UsageView::buildOverviewCards(const ClaudeStats &stats)
{
    const AppTheme &theme = m_appState.currentTheme();
    const QDate now = today();
    const QString todayText = UsageFormat::dayText(now);
    // Messages and tool calls are summed over every recorded day. The week buckets follow the
    // locale's week start, and the today values come from the entry whose string equals today's
    // dayText.
    qint64 messages = 0, toolCalls = 0, thisWeek = 0, lastWeek = 0, toolsToday = 0, sessionsToday = 0;
    for (const ClaudeStats::DailyActivity &day : stats.dailyActivity) {
        messages += day.messageCount;
        toolCalls += day.toolCallCount;
        if (UsageFormat::isThisWeek(day.date, now))
            thisWeek += day.messageCount;
        if (UsageFormat::isLastWeek(day.date, now))
            lastWeek += day.messageCount;
        // The comparison is on plain text because dayText writes the same yyyy-MM-dd form. If
        // several entries match, the last one wins.
        if (day.date == todayText) {
            toolsToday = day.toolCallCount;
            sessionsToday = day.sessionCount;
        }
    }
    qint64 tokens = 0;
    for (const ClaudeStats::ModelUsage &usage : stats.modelUsage)
        tokens += usage.inputTokens + usage.outputTokens + usage.cacheReadInputTokens;
    auto *cards = new QWidget;
    cards->setObjectName(QStringLiteral("overviewCards"));
    auto *layout = row(int(pt(16)));
    cards->setLayout(layout);
    const QColor accent = theme.accentColor.color();
    const QColor border = theme.borderSubtle();
    const QColor sub = secondary(theme.isDark);
    layout->addWidget(UsageCards::overviewStatCard(QStringLiteral("MESSAGES"), QString::number(messages),
                                                   UsageFormat::weekTrend(thisWeek, lastWeek), sub,
                                                   QStringLiteral("bubble.left.and.bubble.right"), accent, border, theme.isDark));
    layout->addWidget(UsageCards::overviewStatCard(QStringLiteral("TOOL CALLS"), QString::number(toolCalls),
                                                   QString::number(toolsToday) + QStringLiteral(" today"), sub,
                                                   QStringLiteral("wrench.and.screwdriver"), accent, border, theme.isDark));
    layout->addWidget(UsageCards::overviewStatCard(QStringLiteral("SESSIONS"), QString::number(stats.totalSessions),
                                                   QString::number(sessionsToday) + QStringLiteral(" active today"), sub,
                                                   QStringLiteral("rectangle.stack"), accent, border, theme.isDark));
    layout->addWidget(UsageCards::overviewStatCard(QStringLiteral("TOTAL TOKENS"), UsageFormat::formatTokens(tokens),
                                                   QStringLiteral("Within limit"), accent, QStringLiteral("cpu"), accent,
                                                   border, theme.isDark));
    return cards;
}

QWidget *UsageView::buildDailyChart(const ClaudeStats &stats)
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *card = new DashboardCard(theme.borderSubtle());
    card->setObjectName(QStringLiteral("dailyActivityChart"));
    card->content()->setSpacing(int(pt(16)));
    card->content()->addWidget(UsageCards::heading(QStringLiteral("Daily Activity"),
                                                   QStringLiteral("Processing volume across active compute nodes"),
                                                   theme.isDark));
    // Keeps the last 14 entries: 20 days gives mid(6), while 5 days gives mid(0) and keeps all of
    // them.
    const QList<ClaudeStats::DailyActivity> days = stats.dailyActivity.mid(std::max<qsizetype>(0, stats.dailyActivity.size() - 14));
    qint64 max = 0;
    for (const auto &day : days)
        max = std::max(max, day.messageCount);
    // With no days the scale is set to 1. If every shown day is zero, max stays 0, and barColor's
    // NaN fraction fails both tests and returns the faded accent.
    if (days.isEmpty())
        max = 1;
    QList<DailyBarChart::Day> bars;
    for (const auto &day : days) {
        bars.append({UsageFormat::shortDate(day.date), day.messageCount,
                     UsageFormat::barColor(day.messageCount, max, theme.accentColor.color()),
                     QStringLiteral("%1: %2 messages, %3 tool calls, %4 sessions")
                         .arg(day.date)
                         .arg(day.messageCount)
                         .arg(day.toolCallCount)
                         .arg(day.sessionCount)});
    }
    auto *chart = new DailyBarChart;
    chart->setObjectName(QStringLiteral("dailyBars"));
    chart->setAccessibleName(QStringLiteral("Daily activity"));
    chart->setDays(bars, max);
    card->content()->addWidget(chart);
    return card;
}

QWidget *UsageView::buildModelDistribution(const ClaudeStats &stats)
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *card = new DashboardCard(theme.borderSubtle());
    card->setObjectName(QStringLiteral("modelDistribution"));
    card->content()->setSpacing(int(pt(16)));
    card->content()->addWidget(UsageCards::heading(QStringLiteral("Model Distribution"),
                                                   QStringLiteral("Token allocation by model"), theme.isDark));
    QList<std::pair<QString, qint64>> models;
    qint64 total = 0;
    for (auto it = stats.modelUsage.cbegin(); it != stats.modelUsage.cend(); ++it) {
        const qint64 tokens = it->inputTokens + it->outputTokens + it->cacheReadInputTokens;
        // The map key is the raw model id; friendlyModelName and modelColor map it only at display
        // time.
        models.append({it.key(), tokens});
        total += tokens;
    }
    // Sorted from most to fewest tokens; stable_sort keeps map order between ties.
    std::stable_sort(models.begin(), models.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QList<ShareBars::Row> rows;
    for (const auto &[model, tokens] : models) {
        // A total of zero makes every share 0 instead of dividing by zero.
        const double share = UsageFormat::share(tokens, total);
        rows.append({UsageFormat::friendlyModelName(model), UsageFormat::shareText(share), share,
                     UsageFormat::modelColor(model), UsageFormat::formatTokens(tokens) + QStringLiteral(" tokens")});
    }
    auto *bars = new ShareBars;
    bars->setObjectName(QStringLiteral("modelShares"));
    bars->setRows(rows);
    // With no models the card shows only its heading. The unparented bars widget is deleted here
    // because nothing else owns it.
    if (!rows.isEmpty())
        card->content()->addWidget(bars);
    else
        delete bars;
    return card;
}

QWidget *UsageView::buildHeatmap(const ClaudeStats &stats)
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *card = new DashboardCard(theme.borderSubtle());
    card->setObjectName(QStringLiteral("hourlyHeatmap"));
    card->content()->setSpacing(int(pt(12)));
    card->content()->addWidget(UsageCards::heading(QStringLiteral("Hourly Heatmap"),
                                                   QStringLiteral("Session distribution across hours of the day"),
                                                   theme.isDark));
    QList<qint64> counts(24, 0);
    for (int h = 0; h < 24; ++h)
        counts[h] = stats.hourCounts.value(QString::number(h));
    auto *map = new HourHeatmap;
    map->setObjectName(QStringLiteral("heatmapCells"));
    map->setAccessibleName(QStringLiteral("Hourly heatmap"));
    map->setCounts(counts, theme.accentColor.color());
    card->content()->addWidget(map);
    return card;
}

QWidget *UsageView::buildRateLimitSection()
{
    const AppTheme &theme = m_appState.currentTheme();
    const QColor accent = theme.accentColor.color();
    auto *card = new DashboardCard(theme.borderSubtle());
    card->setObjectName(QStringLiteral("rateLimitSection"));
    card->content()->setSpacing(int(pt(14)));
    auto *header = row(0);
    header->addWidget(UsageCards::heading(QStringLiteral("Rate Limits"),
                                          QStringLiteral("Current usage against account limits"), theme.isDark));
    header->addStretch(1);
    // The spinner sits between the heading and the refresh button only while a probe is in flight.
    if (m_isLoadingLimits) {
        auto *spinner = new AnimationLoaderView(std::nullopt, 16, false);
        spinner->setObjectName(QStringLiteral("rateLimitsLoader"));
        header->addWidget(spinner);
        header->addSpacing(int(pt(8)));
    }
    QAbstractButton *refresh = UsageCards::refreshButton(QStringLiteral("rateLimitsRefresh"),
                                                         QStringLiteral("Refresh rate limits"), 11, 6, 6,
                                                         theme.borderSubtle(), theme.isDark);
    connect(refresh, &QAbstractButton::clicked, this, [this] { loadRateLimits(); });
    header->addWidget(refresh);
    card->content()->addLayout(header);
    // The cost text is selectable and wraps, since it may be raw multi-line tool output.
    if (!m_costInfo.isEmpty()) {
        auto *costRow = row(int(pt(8)));
        auto *symbol = new QLabel;
        const int size = int(pt(12));
        symbol->setPixmap(SymbolIcon::icon(QStringLiteral("creditcard"), accent).pixmap(size, size));
        costRow->addWidget(symbol, 0, Qt::AlignTop);
        QLabel *cost = UsageCards::text(m_costInfo, 12, QFont::Normal, secondary(theme.isDark));
        cost->setObjectName(QStringLiteral("costInfo"));
        cost->setWordWrap(true);
        cost->setTextInteractionFlags(Qt::TextSelectableByMouse);
        costRow->addWidget(cost, 1);
        card->content()->addLayout(costRow);
    }
    // The terminal hint appears only when there is nothing to show and no probe is running.
    if (m_rateLimits.isEmpty() && m_costInfo.isEmpty() && !m_isLoadingLimits) {
        auto *hint = row(int(pt(8)));
        auto *symbol = new QLabel;
        const int size = int(pt(11));
        symbol->setPixmap(SymbolIcon::icon(QStringLiteral("terminal"), tertiary(theme.isDark)).pixmap(size, size));
        hint->addWidget(symbol);
        hint->addWidget(UsageCards::text(QStringLiteral("Run /usage in terminal for detailed rate limits"), 11,
                                         QFont::Normal, tertiary(theme.isDark)));
        hint->addStretch(1);
        auto *open = new ShapeButton;
        open->setObjectName(QStringLiteral("openTerminal"));
        open->setAccessibleName(QStringLiteral("Open Terminal"));
        QColor fill = accent;
        fill.setAlphaF(0.12f);
        open->setLook(fill, Qt::transparent, accent, 6, 8, 4);
        open->setLabel(QStringLiteral("Open Terminal"),
                       CVDesignTokens::systemFont(10, CVDesignTokens::Weight::medium, false, CVDesignTokens::shared().zoom()));
        connect(open, &QAbstractButton::clicked, this,
                [] { AppNotifications::instance().post(AppNotifications::toggleTerminal); });
        hint->addWidget(open);
        card->content()->addLayout(hint);
    }
    return card;
}

QWidget *UsageView::buildEmptyState(const QString &title, const QString &subtitle)
{
    const AppTheme &theme = m_appState.currentTheme();
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("usageEmptyState"));
    auto *column = new QVBoxLayout(empty);
    // The 100-point top margin matches the loader's, so switching from loader to empty state does
    // not shift the content vertically.
    column->setContentsMargins(0, int(pt(100)), 0, 0);
    column->setSpacing(int(pt(16)));
    auto *symbol = new QLabel;
    const int size = int(pt(48));
    symbol->setPixmap(SymbolIcon::icon(QStringLiteral("chart.bar"), theme.mutedIcon()).pixmap(size, size));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    QLabel *titleLabel = UsageCards::text(title, 17, QFont::Bold,
                                          CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark));
    titleLabel->setObjectName(QStringLiteral("emptyTitle"));
    column->addWidget(titleLabel, 0, Qt::AlignHCenter);
    QLabel *subtitleLabel = UsageCards::text(subtitle, 11, QFont::Normal, secondary(theme.isDark));
    subtitleLabel->setObjectName(QStringLiteral("emptySubtitle"));
    column->addWidget(subtitleLabel, 0, Qt::AlignHCenter);
    return empty;
}

} // namespace corvane
