#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "Models/AppModels.h"
#include "Services/ClaudeStats.h"
#include "Services/CodexService.h"

class QScrollArea;
class QThreadPool;
class QVBoxLayout;

namespace corvane {

class AppState;
class ShapeButton;

// A row of the limits card; nothing fills the list yet.
struct RateLimit
{
    QString id;
    QString title;
    int percentage = 0;
    QString resetInfo;
    std::optional<QString> spentInfo;
};

// The usage section: the default agent's usage from its session logs and the second agent's
// from its state database, switched by a two-segment control whose choice the application keeps.
class UsageView : public QWidget
{
    Q_OBJECT
public:
    explicit UsageView(AppState &appState, QWidget *parent = nullptr);
    ~UsageView() override;

    bool isLoading() const;
    bool isLoadingLimits() const { return m_isLoadingLimits; }
    const std::optional<ClaudeStats> &stats() const { return m_stats; }
    const std::optional<CodexService::UsageStats> &codexStats() const { return m_codexStats; }
    const QString &costInfo() const { return m_costInfo; }
    const QString &codexAccountLabel() const { return m_codexAccountLabel; }

    void loadCurrentUsage();
    void loadStats();
    void loadCodexStats();
    void loadRateLimits();

    // Tests: the present moment for the week and day tests (default: now).
    void setClockForTesting(std::function<QDateTime()> clock);
    // The serial worker that rebuilds the archive; one per process, so two loads never overlap.
    static QThreadPool *rebuildQueue();
    static void setProjectsDirectoryForTesting(const std::optional<QString> &folder);
    static constexpr int kCostTimeoutMs = 60000;
    static void setCostTimeoutForTesting(int milliseconds);

Q_SIGNALS:
    void statsLoaded();
    void codexStatsLoaded();
    void rateLimitsLoaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildContent();
    QWidget *buildPicker();
    QWidget *buildClaudeContent(const ClaudeStats &stats);
    QWidget *buildCodexContent(const CodexService::UsageStats &stats);
    QWidget *buildHeader(const QString &asset, const QString &title, const QString &subtitle,
                         const QString &label, const std::function<void()> &refresh, const QString &refreshName);
    QWidget *buildOverviewCards(const ClaudeStats &stats);
    QWidget *buildDailyChart(const ClaudeStats &stats);
    QWidget *buildModelDistribution(const ClaudeStats &stats);
    QWidget *buildHeatmap(const ClaudeStats &stats);
    QWidget *buildRateLimitSection();
    QWidget *buildEmptyState(const QString &title, const QString &subtitle);
    QWidget *buildCodexOverviewCards(const CodexService::UsageStats &stats);
    QWidget *buildCodexDailyChart(const CodexService::UsageStats &stats);
    QWidget *buildCodexModelDistribution(const CodexService::UsageStats &stats);
    QWidget *buildCodexProviders(const CodexService::UsageStats &stats);
    QWidget *buildCodexLimitsNote();
    QDate today() const;

    AppState &m_appState;
    std::optional<ClaudeStats> m_stats;
    std::optional<CodexService::UsageStats> m_codexStats;
    QList<RateLimit> m_rateLimits;
    bool m_isLoadingLimits = false;
    QString m_costInfo;
    QString m_codexAccountLabel;
    // Each load carries a number; only the newest of each agent applies its result, and the
    // loader shows while the selected agent's newest load runs.
    quint64 m_claudeGeneration = 0;
    quint64 m_claudeFinished = 0;
    quint64 m_codexGeneration = 0;
    quint64 m_codexFinished = 0;
    quint64 m_costGeneration = 0;
    bool m_appeared = false;
    std::function<QDateTime()> m_clock;

    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_picker = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace corvane
