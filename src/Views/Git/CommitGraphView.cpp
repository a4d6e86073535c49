/*
 * Shows the commit history as a table of tag chips, a lane graph with avatars, the hash and
 * subject, and a relative date. The list model only reports a row count and message text. The
 * delegate paints each row by reading the view's state: the view model's commits, the layout rows
 * from setGraph, the tag column width, selection, hover and filter matches. The row count is the
 * smaller of the commit count and the layout row count, so a commit shows only once its layout row
 * exists. Search and author filters dim rows that do not match rather than hiding them. A click
 * selects a commit or opens the refs popover, and a right click builds the commit menu.
 */
#include "Views/Git/CommitGraphView.h"

#include <algorithm>

#include <QAbstractListModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "Platform/AppNotifications.h"
#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ZoomHooks.h"
#include "Views/Git/GraphAvatar.h"
#include "Views/Git/CommitDates.h"
#include "Views/Git/CommitGraphPainter.h"
#include "Views/Git/CommitMenus.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/GitPalette.h"
#include "Views/Git/HistoryWidgets.h"
#include "Views/Git/RefChips.h"
#include "Views/NewWorktreeSheet.h"

namespace corvane {

namespace {

using CommitGraphPainter::kLaneWidth;

// Where a row's columns lie for a given width.
struct Columns
{
    // Offsets from a row's left edge. The tag cell starts at 4, the graph starts 10 px after the
    // tag cell, the message starts 10 px after the graph, and the date column ends 14 px before
    // the right edge.
    qreal tagX = 0, tagW = 0, graphX = 0, graphW = 0, messageX = 0, dateX = 0, right = 0;
};

// For example, width 800, tagW 60 and 3 lanes give graphX 74 and graphW 72 (the minimum, since 3 ×
// 16 = 48). That makes messageX 156 and right 786, with dateX at 786 minus kDateColWidth.
Columns columns(qreal width, qreal tagW, int laneCount)
{
    Columns c;
    c.tagX = 4;
    c.tagW = tagW;
    c.graphX = c.tagX + tagW + 10;
    c.graphW = CommitGraphView::graphColWidth(laneCount);
    c.messageX = c.graphX + c.graphW + 10;
    c.right = width - 4 - 10;
    c.dateX = c.right - CommitGraphView::kDateColWidth;
    return c;
}

} // namespace

// Rows of the table: one per commit that has a layout row. The delegate reads the view.
class CommitGraphModel : public QAbstractListModel
{
public:
    explicit CommitGraphModel(CommitGraphView *view) : QAbstractListModel(view), m_view(view) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Display and accessible text are both the commit message. Painting does not use this; the
        // delegate draws everything itself.
        if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole)
            return m_view->m_gitVM->graphCommits().at(index.row()).message;
        return {};
    }
    // A full reset, so the list drops its old indexes and asks for every row again instead of
    // tracking inserts.
    void reset(int rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    void repaintAll()
    {
        // An empty model emits nothing, since index(m_rows - 1) would be invalid.
        if (m_rows > 0)
            Q_EMIT dataChanged(index(0), index(m_rows - 1));
    }

private:
    CommitGraphView *m_view;
    int m_rows = 0;
};

// Paints one row from its commit and layout row. Only what no row changes is kept between
// paints: the fonts and their metrics (the avatars keep their own pixmaps).
class CommitGraphDelegate : public QStyledItemDelegate
{
public:
    explicit CommitGraphDelegate(CommitGraphView *view) : QStyledItemDelegate(view), m_view(view)
    {
        // Builds the fonts for the zoom level at construction. Later changes arrive through the
        // ZoomHooks binding in the view.
        rezoom(CVDesignTokens::shared().zoom());
    }

    void rezoom(double zoom)
    {
        using W = CVDesignTokens::Weight;
        m_mono = CVDesignTokens::systemFont(10, W::regular, true, zoom);
        m_subject = CVDesignTokens::systemFont(12, W::regular, false, zoom);
        m_date = CVDesignTokens::systemFont(10, W::regular, false, zoom);
        m_monoMetrics = QFontMetricsF(m_mono);
        m_subjectMetrics = QFontMetricsF(m_subject);
        // Every row gets this one zoom-scaled height from sizeHint. The width of 100 is only
        // nominal, because the list sets the row width.
        m_rowHeight = ZoomHooks::scaled(CommitGraphView::kRowHeight, zoom);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {100, m_rowHeight}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int row = index.row();
        const GitGraphCommit commit = m_view->m_gitVM->graphCommits().at(row);
        // Both lookups need row to be below the commit count and the layout row count. The model's
        // row count is the smaller of the two, which keeps that true.
        const GraphRowLayout layout = m_view->m_layout.rows.at(row);
        const AppTheme &theme = m_view->m_appState.currentTheme();
        const QRectF rect = option.rect;
        const Columns c = columns(rect.width(), m_view->m_tagColWidth, m_view->m_layout.laneCount);
        // Selection and hover are matched by commit id rather than row, so they stay on the same
        // commit when the rows are rebuilt.
        const bool selected = m_view->m_selectedID == commit.id;
        const bool hovered = !selected && m_view->m_hoveredID == commit.id;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        const qreal h = rect.height();
        if (selected || hovered) {
            QPainterPath background;
            background.addRoundedRect(QRectF(4, 0, rect.width() - 8, h), 6, 6);
            painter->fillPath(background, selected ? GitColors::withOpacity(theme.accentColor.color(), 0.12)
                                                   : GitColors::withOpacity(GitColors::gray(), 0.08));
        }
        // Opacity is set after the selection and hover fill, so dimming a non-matching row leaves
        // that highlight at full strength and fades only the content.
        painter->setOpacity(m_view->isDimmed(row) ? 0.32 : 1.0);
        const QColor lane = GitPalette::laneColor(layout.col, theme.isDark);
        const qreal node = CommitGraphPainter::laneX(layout.col);
        if (!selected && !hovered) {
            // The lane-coloured band begins 5 px inside the avatar's right edge and ends 10 px
            // before the date column. It is skipped for selected and hovered rows, whose fill
            // already covers the row.
            const qreal bandX = c.graphX + node + CommitGraphView::kAvatarSize / 2 - 5;
            QPainterPath band;
            band.addRoundedRect(QRectF(bandX, 3, std::max<qreal>(0, c.dateX - 10 - bandX), h - 6), 4, 4);
            painter->fillPath(band, GitColors::withOpacity(lane, 0.10));
        }
        RefChips::paintTagCell(*painter, QRectF(c.tagX, 0, c.tagW, h), commit.refs, theme);
        painter->save();
        // Moves the origin to the graph column, so lane x positions from laneX can be used
        // unchanged.
        painter->translate(c.graphX, 0);
        // The avatar of lane 0 reaches a point past the column's edge.
        painter->setClipRect(QRectF(-CommitGraphView::kAvatarSize / 2, 0, c.graphW + CommitGraphView::kAvatarSize / 2, h));
        CommitGraphPainter::draw(*painter, layout, h, theme.isDark);
        // The avatar is painted after the lines, centred on the node, so it covers the point where
        // the lines meet.
        GraphAvatar::paint(*painter, QPointF(node, h / 2), CommitGraphView::kAvatarSize, commit.email, lane);
        painter->restore();

        painter->setFont(m_mono);
        painter->setPen(lane);
        // The hash is measured so the subject can start 6 px after it whatever the hash length.
        const qreal hashWidth = m_monoMetrics.horizontalAdvance(commit.shortHash);
        painter->drawText(QRectF(c.messageX, 0, hashWidth, h), Qt::AlignLeft | Qt::AlignVCenter, commit.shortHash);
        const qreal subjectX = c.messageX + hashWidth + 6;
        // Clamped to 0 on narrow rows, and the subject is elided to fit this width.
        const qreal subjectW = std::max<qreal>(0, c.dateX - 10 - subjectX);
        painter->setFont(m_subject);
        painter->setPen(CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, theme.isDark));
        painter->drawText(QRectF(subjectX, 0, subjectW, h), Qt::AlignLeft | Qt::AlignVCenter,
                          m_subjectMetrics.elidedText(commit.message, Qt::ElideRight, subjectW));
        painter->setFont(m_date);
        painter->setPen(CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
        painter->drawText(QRectF(c.dateX, 0, CommitGraphView::kDateColWidth, h), Qt::AlignLeft | Qt::AlignVCenter,
                          CommitDates::relative(commit.date));
        painter->restore();
    }

private:
    CommitGraphView *m_view;
    QFont m_mono;
    QFont m_subject;
    QFont m_date;
    QFontMetricsF m_monoMetrics{m_mono};
    QFontMetricsF m_subjectMetrics{m_subject};
    int m_rowHeight = CommitGraphView::kRowHeight;
};

namespace {

// The fixed header line: "TAG", "GRAPH", "COMMIT MESSAGE", "DATE" over their columns.
class GraphHeader : public QWidget
{
public:
    GraphHeader(CommitGraphView *view, AppState &appState) : QWidget(view), m_view(view), m_appState(appState)
    {
        setObjectName(QStringLiteral("commitGraphHeader"));
        setFixedHeight(26);
    }
    // Updated by setGraph so the header's columns match the rows' graph width.
    int laneCount = 1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const AppTheme &theme = m_appState.currentTheme();
        // Uses the same columns function as the delegate, so each title sits over its row content.
        const Columns c = columns(width(), m_view->tagColumnWidth(), laneCount);
        const QColor divider = theme.editorText.color();
        const QColor line = GitColors::withOpacity(divider, theme.isDark ? 0.12 : 0.15);
        QFont font = CVDesignTokens::zoomedFont(9, CVDesignTokens::Weight::semibold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        painter.setFont(font);
        const struct
        {
            const char *title;
            qreal x, w;
        } cells[] = {{"Tag", c.tagX, c.tagW},
                     {"Graph", c.graphX - 5, c.graphW + 10},
                     {"Commit message", c.messageX - 5, c.dateX - c.messageX},
                     {"Date", c.dateX - 5, CommitGraphView::kDateColWidth + 5}};
        // Each cell gets a 1 × 14 px divider centred vertically at its left edge, and its title,
        // in upper case, starts 8 px to the right ("Tag" becomes "TAG"). One more divider closes
        // the date column.
        const qreal mid = height() / 2.0;
        for (const auto &cell : cells) {
            painter.fillRect(QRectF(cell.x, mid - 7, 1, 14), line);
            painter.setPen(CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark));
            painter.drawText(QRectF(cell.x + 8, 0, std::max<qreal>(0, cell.w - 8), height()),
                             Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(cell.title).toUpper());
        }
        painter.fillRect(QRectF(c.right + 5, mid - 7, 1, 14), line);
    }

private:
    CommitGraphView *m_view;
    AppState &m_appState;
};

} // namespace

CommitGraphView::CommitGraphView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_gitVM(std::move(gitVM))
{
    setObjectName(QStringLiteral("commitGraph"));
    setAccessibleName(QStringLiteral("Commit graph"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new GraphHeader(this, m_appState);
    column->addWidget(m_header);
    column->addWidget(hairline(m_appState.currentTheme(), this));
    auto *list = new HoverListView(this);
    m_list = list;
    m_list->setObjectName(QStringLiteral("commitGraphList"));
    m_list->setAccessibleName(QStringLiteral("Commits"));
    // The window's colour, as before when the viewport was see-through, but opaque: only an
    // opaque viewport scrolls by moving its pixels and painting the rows that came in.
    m_list->viewport()->setBackgroundRole(QPalette::Window);
    m_list->viewport()->setAutoFillBackground(true);
    m_model = new CommitGraphModel(this);
    m_list->setModel(m_model);
    auto *delegate = new CommitGraphDelegate(this);
    m_list->setItemDelegate(delegate);
    // A zoom change rebuilds the delegate's fonts and row height.
    ZoomHooks::bind(this, [delegate](double zoom) { delegate->rezoom(zoom); });
    column->addWidget(m_list, 1);

    connect(m_list, &QListView::entered, this, [this](const QModelIndex &index) {
        // Hover follows the commit id under the pointer. HoverListView's onLeave clears it when
        // the pointer leaves the list.
        m_hoveredID = m_gitVM->graphCommits().at(index.row()).id;
        m_list->viewport()->update();
    });
    list->onLeave = [this] {
        m_hoveredID.reset();
        m_list->viewport()->update();
    };
    connect(m_list, &QListView::clicked, this, [this, list](const QModelIndex &index) {
        // The click position is passed on so rowClicked can tell a click on the tag cell from a
        // click elsewhere in the row.
        rowClicked(index.row(), list->clickPos());
    });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_list->indexAt(pos);
        // A right click below the last row opens nothing.
        if (!index.isValid())
            return;
        QMenu *menu = commitMenu(index.row(), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(pos));
    });
    connect(&m_appState, &AppState::currentThemeChanged, this, [this] {
        m_header->update();
        m_list->viewport()->update();
    });
    // A new commit list recomputes the tag width, the row count and the filter matches.
    connect(m_gitVM.get(), &GitViewModel::graphCommitsChanged, this, &CommitGraphView::rowsChanged);
    // An author's picture came in: the rows draw it in place of the initial.
    connect(&AppNotifications::instance(), &AppNotifications::posted, this, [this](const QString &name) {
        if (name == AppNotifications::avatarLoaded)
            m_list->viewport()->update();
    });
    // Sizes the list from whatever the view model holds now. Until setGraph supplies layout rows,
    // the count stays 0.
    rowsChanged();
}

CommitGraphView::~CommitGraphView() = default;

void CommitGraphView::setGraph(const CommitGraphLayout &layout, std::vector<bool> onHeadLine)
{
    m_layout = layout;
    m_onHeadLine = std::move(onHeadLine);
    // The lane count changes the graph column's width, so the header has to learn it here too.
    static_cast<GraphHeader *>(m_header)->laneCount = layout.laneCount;
    m_model->reset(int(std::min(m_gitVM->graphCommits().size(), m_layout.rows.size())));
    m_header->update();
}

void CommitGraphView::setGitVM(std::shared_ptr<GitViewModel> gitVM)
{
    // Passing the same view model again does nothing, so its connection is not doubled.
    if (gitVM == m_gitVM)
        return;
    // Drops every connection from the old view model to this view before the new one is connected.
    disconnect(m_gitVM.get(), nullptr, this, nullptr);
    m_gitVM = std::move(gitVM);
    // These ids belong to the old repository's commits, so they are cleared.
    m_hoveredID.reset();
    m_tagPopoverID.reset();
    m_selectedID.reset();
    connect(m_gitVM.get(), &GitViewModel::graphCommitsChanged, this, &CommitGraphView::rowsChanged);
    rowsChanged();
}

void CommitGraphView::rowsChanged()
{
    m_tagColWidth = tagColWidth(m_gitVM->graphCommits());
    // Commits beyond the layout show no row until their layout arrives.
    m_model->reset(int(std::min(m_gitVM->graphCommits().size(), m_layout.rows.size())));
    recomputeMatches();
    m_header->update();
}

void CommitGraphView::setSelectedID(const std::optional<QString> &id)
{
    if (m_selectedID == id)
        return;
    m_selectedID = id;
    m_list->viewport()->update();
}

void CommitGraphView::setHighlightedAuthor(const std::optional<QString> &author)
{
    if (m_highlightedAuthor == author)
        return;
    m_highlightedAuthor = author;
    recomputeMatches();
}

void CommitGraphView::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    recomputeMatches();
}

void CommitGraphView::recomputeMatches()
{
    const GitCommitHistory &commits = m_gitVM->graphCommits();
    // Every row matches by default. A query that trims to nothing, including one made only of line
    // breaks, counts as no filter and never reaches matchesFilters.
    m_matches.assign(size_t(commits.size()), true);
    if (m_highlightedAuthor || !m_searchQuery.trimmed().isEmpty()) {
        for (qsizetype i = 0; i < commits.size(); ++i)
            m_matches[size_t(i)] = matchesFilters(commits.at(i), m_highlightedAuthor, m_searchQuery);
    }
    // The number of rows that pass the filters. With no filter, this equals the commit count.
    m_matchCount = qsizetype(std::count(m_matches.begin(), m_matches.end(), true));
    m_list->viewport()->update();
}

int CommitGraphView::rowCount() const
{
    return m_model->rowCount();
}

bool CommitGraphView::isDimmed(int row) const
{
    // A row outside the matches vector is never dimmed.
    return row >= 0 && size_t(row) < m_matches.size() && !m_matches[size_t(row)];
}

// Estimates the tag column from each commit's highest-priority ref: 6.2 px per character, capped
// at kChipMaxTextWidth, plus 30. It adds 34 more when the commit has further refs, for the
// overflow button. The result is at least 40 and at most 260. For example, a 4-character name on a
// commit with 3 refs gives 24.8 + 30 + 34 = 88.8, provided the cap is not reached.
qreal CommitGraphView::tagColWidth(const GitCommitHistory &commits)
{
    qreal widest = 40;
    for (qsizetype i = 0; i < commits.size(); ++i) {
        const QList<GitRef> refs = commits.refs(i);
        if (refs.isEmpty())
            continue;
        const GitRef top = RefChips::prioritizedRefs(refs, 1).refs.first();
        const qreal width = std::min(RefChips::kChipMaxTextWidth, 6.2 * qreal(top.name.size())) + 30 +
                            (refs.size() > 1 ? 34 : 0);
        widest = std::max(widest, width);
    }
    return std::min<qreal>(widest, 260);
}

qreal CommitGraphView::graphColWidth(int laneCount)
{
    // 16 px per lane with a floor of 72. Six lanes give 96, and three lanes give 72.
    return std::max<qreal>(72, kLaneWidth * laneCount);
}

bool CommitGraphView::matchesFilters(const GitGraphCommit &commit, const std::optional<QString> &author,
                                     const QString &query)
{
    // The author filter is an exact, case-sensitive comparison.
    if (author && *author != commit.author)
        return false;
    // Spaces and tabs only: a line break stays part of the query.
    qsizetype begin = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(query[begin]))
        ++begin;
    while (end > begin && blank(query[end - 1]))
        --end;
    const QString q = query.mid(begin, end - begin).toLower();
    if (q.isEmpty())
        return true;
    // The query, cut of spaces and tabs and lower-cased, is searched case-insensitively as a
    // substring of the message, short hash, full id and author, then of each ref name. For
    // example, "  Fix\t" looks for "fix".
    for (const QString *field : {&commit.message, &commit.shortHash, &commit.id, &commit.author})
        if (field->toLower().contains(q))
            return true;
    return std::any_of(commit.refs.begin(), commit.refs.end(),
                       [&q](const GitRef &ref) { return ref.name.toLower().contains(q); });
}

std::vector<bool> CommitGraphView::headLine(const GitCommitHistory &commits)
{
    std::vector<bool> reached(size_t(commits.size()), false);
    qsizetype head = -1;
    // Finds the first row whose refs include one of head kind. With no such row, every entry stays
    // false.
    for (qsizetype i = 0; i < commits.size() && head < 0; ++i) {
        const QList<GitRef> refs = commits.refs(i);
        if (std::any_of(refs.begin(), refs.end(),
                        [](const GitRef &ref) { return ref.kind == GitRef::Kind::head; }))
            head = i;
    }
    if (head < 0)
        return reached;
    std::vector<qsizetype> pending{head};
    reached[size_t(head)] = true;
    // Depth-first walk over parent indexes. A row is marked before it is pushed, so each row is
    // visited at most once, and parent indexes outside the list are skipped.
    while (!pending.empty()) {
        const qsizetype row = pending.back();
        pending.pop_back();
        for (const std::uint32_t parent : commits.parentIndexes(row)) {
            if (parent < commits.size() && !reached[parent]) {
                reached[parent] = true;
                pending.push_back(parent);
            }
        }
    }
    return reached;
}

QRect CommitGraphView::overflowButtonRect(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const GitGraphCommit commit = m_gitVM->graphCommits().at(row);
    // Only commits with two or more refs have the overflow button. Any other row, or a row out of
    // range, gets an empty rectangle, which contains no point.
    if (commit.refs.size() < 2)
        return {};
    const QRect rect = m_list->visualRect(m_model->index(row));
    const Columns c = columns(rect.width(), m_tagColWidth, m_layout.laneCount);
    // Covers the whole tag cell, in the viewport coordinates that visualRect uses.
    return QRect(rect.left() + int(c.tagX), rect.top(), int(c.tagW), rect.height());
}

void CommitGraphView::openRefsPopover(int row)
{
    const GitGraphCommit commit = m_gitVM->graphCommits().at(row);
    m_tagPopoverID = commit.id;
    auto *popover = new AllRefsPopover(commit.refs, m_appState.currentTheme(), this);
    // Clears the id only if it still names this commit, so closing an older popover does not clear
    // the id of a newer one.
    connect(popover, &QObject::destroyed, this, [this, id = commit.id] {
        if (m_tagPopoverID == id)
            m_tagPopoverID.reset();
    });
    const QRect button = overflowButtonRect(row);
    // The popover opens at the bottom-left corner of the tag cell.
    popover->move(m_list->viewport()->mapToGlobal(button.bottomLeft()));
    popover->show();
}

void CommitGraphView::rowClicked(int row, const QPoint &pos)
{
    // A click on the tag cell of a commit with several refs opens the popover and does not select
    // the commit.
    if (overflowButtonRect(row).contains(pos))
        return openRefsPopover(row);
    Q_EMIT commitSelected(m_gitVM->graphCommits().at(row));
}

QMenu *CommitGraphView::commitMenu(int row, QWidget *parent)
{
    const GitGraphCommit commit = m_gitVM->graphCommits().at(row);
    CommitMenus::Options options;
    // The commit is captured by value, so the action still refers to this commit after the rows
    // change.
    options.worktreeHere = [this, commit] { openWorktreeSheet(commit); };
    // Only commits HEAD reaches: a reset never moves HEAD onto another branch's line.
    options.offerReset = size_t(row) < m_onHeadLine.size() && m_onHeadLine[size_t(row)];
    return CommitMenus::historyMenu(*m_gitVM, commit.asLog(), options, parent);
}

void CommitGraphView::openWorktreeSheet(const GitGraphCommit &commit)
{
    // With no repository URL, or when findMainRepoRoot finds no root, a plain "No repository"
    // dialog is shown instead of the worktree sheet.
    const std::optional<QString> root =
        m_gitVM->repoURL().isEmpty() ? std::nullopt : GitService::findMainRepoRoot(m_gitVM->repoURL());
    QDialog *sheet = nullptr;
    if (root) {
        auto *worktree = new NewWorktreeSheet(*root, this, commit.shortHash);
        // A copy of the shared view model is captured, so the reload still goes to the model that
        // was current when the sheet opened, even if setGitVM swaps it.
        connect(worktree, &NewWorktreeSheet::created, this, [gitVM = m_gitVM] { gitVM->loadWorktrees(); });
        sheet = worktree;
    } else {
        sheet = new QDialog(this);
        sheet->setObjectName(QStringLiteral("noRepositorySheet"));
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(40, 40, 40, 40);
        layout->addWidget(new QLabel(QStringLiteral("No repository"), sheet));
    }
    // The sheet is window-modal and deletes itself on close. open() returns at once instead of
    // blocking.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace corvane
