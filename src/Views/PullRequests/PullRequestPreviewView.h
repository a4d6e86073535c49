#pragma once

#include <optional>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"
#include "Services/GitService.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;

namespace corvane {

class AppState;
class FlatButton;
class PreviewFileSection;

// "View as PR": a head branch against a base as a pull request would show it, computed with
// local git. The head checked out compares the working tree (uncommitted edits included) with
// the merge base; any other head compares base...head. A 5-second poll reloads when a cheap
// token moves and watches how far the base lags behind its remote.
class PullRequestPreviewView : public QWidget
{
    Q_OBJECT
public:
    struct Comparison
    {
        QList<GitFileStatus> files;
        QHash<QString, GitLineCounts> stat;
        bool usesWorkingTree = false;
        QString token;
    };
    // Runs on a worker: the comparison of head with base in repo.
    static Comparison compute(const QString &repo, const QString &head, const QString &base);

    static constexpr int kMaxDiffRuns = 4;
    static constexpr int kProbeEvery = 12;

    PullRequestPreviewView(AppState &appState, const QString &repo, const QString &head,
                           const QList<GitBranch> &branches, const std::optional<QString> &base,
                           QWidget *parent = nullptr);
    ~PullRequestPreviewView() override;

    QString repo() const { return m_repo; }
    QString head() const { return m_head; }
    std::optional<QString> base() const { return m_base; }
    void setBase(const std::optional<QString> &base);
    void setBranches(const QList<GitBranch> &branches);

    QList<GitFileStatus> files() const { return m_files; }
    QHash<QString, GitLineCounts> stat() const { return m_stat; }
    bool usesWorkingTree() const { return m_usesWorkingTree; }
    QString revision() const { return m_revision; }
    bool isLoading() const { return m_isLoading; }
    bool isRefreshing() const { return m_isRefreshing; }
    GitService::BaseStaleness staleness() const { return m_staleness; }
    QSet<QString> collapsed() const { return m_collapsed; }
    QHash<QString, QString> diffCache() const { return m_diffCache; }
    QList<GitFileStatus> filteredFiles() const;
    int totalAdds() const;
    int totalDels() const;
    // Comparisons applied so far (tests wait on it).
    int loadCount() const { return m_loadCount; }

    void setFilterText(const QString &text);
    void toggle(const QString &path);
    void select(const QString &path);
    void refresh();

    PreviewFileSection *section(const QString &path) const;
    QString behindTooltip() const;
    QToolButton *baseMenu() const { return m_baseMenu; }
    FlatButton *refreshButton() const { return m_refresh; }
    FlatButton *behindChip() const { return m_behind; }
    QLabel *countsLabel() const { return m_counts; }
    QLabel *workingTreeBadge() const { return m_badge; }
    QString emptyText() const;
    QTreeWidget *tree() const { return m_tree; }
    QScrollArea *diffPane() const { return m_diffPane; }

    // The poll's interval (5 s).
    static void setPollIntervalForTesting(int ms);

Q_SIGNALS:
    void comparisonApplied();
    void stalenessChanged();
    void refreshFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restart();
    void load(bool initial, std::function<void()> then = {});
    void updateStaleness(bool probeRemote, std::function<void()> then = {});
    void tick();
    void rebuildSections();
    void rebuildTree();
    void refreshHeader();
    void showContent();
    void ensureSections();
    void pumpDiffs();
    QWidget *buildHeader();
    QWidget *buildSplit();

    AppState &m_appState;
    AppTheme m_theme;
    QString m_repo;
    QString m_head;
    QList<GitBranch> m_branches;
    std::optional<QString> m_base;

    QList<GitFileStatus> m_files;
    QHash<QString, GitLineCounts> m_stat;
    QString m_filterText;
    QSet<QString> m_collapsed;
    bool m_isLoading = false;
    QHash<QString, QString> m_diffCache;
    bool m_usesWorkingTree = false;
    QString m_revision;
    bool m_isRefreshing = false;
    GitService::BaseStaleness m_staleness;
    int m_loadCount = 0;

    // A base change starts a new epoch: results of an older one are dropped. Within an epoch the
    // newest started load wins.
    quint64 m_epoch = 0;
    quint64 m_loadSequence = 0;
    quint64 m_appliedSequence = 0;
    int m_tick = 0;
    bool m_tickRunning = false;
    QTimer *m_poll = nullptr;
    QStringList m_diffQueue;
    int m_diffRuns = 0;

    QToolButton *m_baseMenu = nullptr;
    QLabel *m_counts = nullptr;
    QLabel *m_badge = nullptr;
    FlatButton *m_behind = nullptr;
    FlatButton *m_refresh = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_split = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyText = nullptr;
    QLineEdit *m_filter = nullptr;
    QTreeWidget *m_tree = nullptr;
    QScrollArea *m_diffPane = nullptr;
    QWidget *m_sectionsContent = nullptr;
    QVBoxLayout *m_sectionsLayout = nullptr;
    QHash<QString, PreviewFileSection *> m_sections;
};

} // namespace corvane
