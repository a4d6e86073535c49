#pragma once

#include <chrono>
#include <memory>

#include <QHash>
#include <QTimer>
#include <QWidget>

#include "Services/ProcessStatsService.h"
#include "ViewModels/CockpitModel.h"

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace corvane {

class AppState;

// The Cockpit section: every agent at work in the open repositories, one card each,
// grouped by repository. While shown it reads the coordination folders and samples the
// agents' processes every few seconds on worker threads; a result older than the last
// one applied is dropped.
class CockpitView : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{3000};

    explicit CockpitView(AppState &appState, QWidget *parent = nullptr);
    ~CockpitView() override;

    // Test seam: a shorter period.
    void setRefreshInterval(std::chrono::milliseconds interval);

    const QList<CockpitAgent> &agents() const { return m_agents; }
    const QHash<QString, ProcessStatsService::Stat> &agentStats() const { return m_agentStats; }
    QList<CockpitAgent> displayAgents() const;
    QList<CockpitModel::RepoGroup> groupedAgents() const;

    void reload();
    void sampleStats();
    void pruneStaleAgentFiles();

Q_SIGNALS:
    void reloaded();
    void statsSampled();
    void pruned();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    void rebuild();
    QWidget *repoSection(const CockpitModel::RepoGroup &group);

    AppState &m_appState;
    QTimer m_refresh;
    QList<CockpitAgent> m_agents;
    QHash<QString, CockpitModel::RepoInfo> m_repoByAgent;
    QHash<QString, ProcessStatsService::Stat> m_agentStats;
    std::shared_ptr<ProcessStatsService> m_stats = std::make_shared<ProcessStatsService>();
    quint64 m_reloadGeneration = 0;
    quint64 m_sampleGeneration = 0;
    bool m_reloadRunning = false;
    bool m_sampleRunning = false;
    bool m_shownOnce = false;

    QLabel *m_count = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_placeholder = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_sections = nullptr;
    QVBoxLayout *m_sectionsLayout = nullptr;
};

} // namespace corvane
