#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/GitCommitHistory.h"
#include "Services/GitGraphLayout.h"

class QListView;
class QMenu;

namespace corvane {

class AppState;
class CommitGraphModel;
class GitViewModel;

// The history's graph mode: a header over a virtualised list of fixed-height rows, each painted
// from its commit and its GraphRowLayout alone (ref chips, lane slice, avatar, subject, date).
// Rows that miss the search or the author filter are dimmed, never hidden, so the lanes stay
// whole. The layout comes from the caller; the table lays out nothing.
class CommitGraphView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 30;
    static constexpr qreal kDateColWidth = 104;
    static constexpr qreal kAvatarSize = 18;

    CommitGraphView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent = nullptr);
    ~CommitGraphView() override;

    // The layout of the view model's graph commits, and which of its rows HEAD reaches through
    // parents (one entry per row; empty: none).
    void setGraph(const CommitGraphLayout &layout, std::vector<bool> onHeadLine);
    void setSelectedID(const std::optional<QString> &id);
    void setHighlightedAuthor(const std::optional<QString> &author);
    void setSearchQuery(const QString &query);
    // Another repository's model: its rows replace the shown ones, no hover or selection stays.
    void setGitVM(std::shared_ptr<GitViewModel> gitVM);

    // --- Derived values, pure ---
    // Widest top chip over all commits, within 40 and 260.
    static qreal tagColWidth(const GitCommitHistory &commits);
    static qreal graphColWidth(int laneCount);
    static bool matchesFilters(const GitGraphCommit &commit, const std::optional<QString> &author,
                               const QString &query);
    // Rows reached from the HEAD row through parents.
    static std::vector<bool> headLine(const GitCommitHistory &commits);

    // The row's context menu (the caller owns it).
    QMenu *commitMenu(int row, QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    int rowCount() const;
    bool isDimmed(int row) const;
    // Commits that pass the search and the author filter, counted when either or the rows change.
    qsizetype matchCount() const { return m_matchCount; }
    qreal tagColumnWidth() const { return m_tagColWidth; }
    std::optional<QString> hoveredID() const { return m_hoveredID; }
    std::optional<QString> tagPopoverID() const { return m_tagPopoverID; }
    // Where row `row`'s "+N" button lies in list-view coordinates (empty without one).
    QRect overflowButtonRect(int row) const;
    void openRefsPopover(int row);

Q_SIGNALS:
    void commitSelected(const corvane::GitGraphCommit &commit);

private:
    friend class CommitGraphDelegate;
    friend class CommitGraphModel;
    void rowsChanged();
    void recomputeMatches();
    void rowClicked(int row, const QPoint &pos);
    void openWorktreeSheet(const GitGraphCommit &commit);

    AppState &m_appState;
    std::shared_ptr<GitViewModel> m_gitVM;
    CommitGraphLayout m_layout;
    std::vector<bool> m_onHeadLine;
    std::vector<bool> m_matches;
    std::optional<QString> m_selectedID;
    std::optional<QString> m_highlightedAuthor;
    QString m_searchQuery;
    std::optional<QString> m_hoveredID;
    std::optional<QString> m_tagPopoverID;
    qsizetype m_matchCount = 0;
    qreal m_tagColWidth = 40;
    QWidget *m_header = nullptr;
    QListView *m_list = nullptr;
    CommitGraphModel *m_model = nullptr;
};

} // namespace corvane
