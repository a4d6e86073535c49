/*
 * Keeps the review screen's per-row widgets in step with scrolling. syncComments asks the config's
 * factories for gutter and inline-content widgets for rows near the visible area and drops those
 * far away. It measures each content widget so the row layout grows under it. Measured heights
 * live in m_contentHeights, apart from the widgets, so the layout survives a drop. After each sync
 * the widgets are placed and the frames of commentable rows in view go out through
 * lineFramesChanged. Moves, resizes and shows of the view and its ancestors, and layout requests
 * of content widgets, lead back into syncComments, which m_syncingComments guards against
 * re-entry.
 */
#include "Views/Git/DiffContentView.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include "Views/Git/GitColors.h"

// The comment hooks of DiffContentView: the review screen's widgets in and under rows, the
// comment-target fill, hover and the row frames. Nothing here runs without a config.
namespace corvane {

namespace {

// Widgets are made for rows within one view height of the visible area and dropped beyond three,
// so a small scroll back and forth does not rebuild them.
constexpr int kNearPages = 1;
constexpr int kKeepPages = 3;

} // namespace

// Unified rows index model.lines and split rows index model.splitRows; a row past either list
// gives none, and which cells have no identity is decided by DiffLineIdentity.
std::optional<DiffLineIdentity> DiffContentView::lineIdentity(Column column, int row) const
{
    if (!m_parsed || row < 0)
        return std::nullopt;
    const DiffModel &model = m_parsed->model;
    if (column == Column::unified)
        return row < model.lines.size() ? DiffLineIdentity::unified(model.lines[row]) : std::nullopt;
    return row < model.splitRows.size() ? DiffLineIdentity::split(model.splitRows[row], column) : std::nullopt;
}

QRect DiffContentView::visibleArea() const
{
    // Embedded, the caller scrolls: only the part its scroll area shows is in view.
    if (m_embedded)
        return viewport()->visibleRegion().boundingRect();
    // Standalone, the view scrolls itself, so its whole viewport counts as in view.
    return viewport()->rect();
}

void DiffContentView::reloadComments()
{
    if (!m_config)
        return;
    // Every widget is dropped and every measured height forgotten, so rows fall back to their
    // plain height before the config is asked again. Clearing the hover sends onHover false for
    // the old line.
    dropAllCommentWidgets();
    for (auto &heights : m_contentHeights)
        heights.clear();
    setCommentHover(std::nullopt);
    updateScrollBars();
    updateGeometry();
    viewport()->update();
    syncComments();
}

void DiffContentView::syncComments()
{
    // Re-entry is refused because handlers reached from here (eventFilter on a layout request,
    // moveEvent) call syncComments again while widgets are being made or measured.
    if (!m_config || !m_parsed || m_syncingComments)
        return;
    m_syncingComments = true;
    const QList<Column> shown = columns();
    // Columns the current mode does not show lose their widgets; their measured heights stay, so
    // switching back keeps the layout.
    for (const Column column : {Column::unified, Column::left, Column::right}) {
        if (!shown.contains(column)) {
            while (!m_commentWidgets[int(column)].empty())
                dropCommentWidgets(column, m_commentWidgets[int(column)].begin()->first);
        }
    }
    const int count = rowCount();
    // Measured content moves the rows after it, so the rows near view are looked at again until
    // they stay put.
    for (int pass = 0; pass < 3; ++pass) {
        // Area, page and offset are read again on each pass because a measured height can change
        // the scroll range and, for content above the view, the scroll value.
        const QRect area = visibleArea();
        const int page = std::max(viewport()->height(), m_rowHeight);
        // dy turns content y into viewport y; with contentTop 0 and scroll value 400, viewport y
        // 10 is content y 410.
        const int dy = contentTop() - verticalScrollBar()->value();
        bool heightsChanged = false;
        for (const Column column : shown) {
            auto &widgets = m_commentWidgets[int(column)];
            if (area.isEmpty() || count == 0) {
                while (!widgets.empty())
                    dropCommentWidgets(column, widgets.begin()->first);
                continue;
            }
            const int keepFirst = rowAt(column, area.top() - kKeepPages * page - dy);
            const int keepLast = rowAt(column, area.bottom() + kKeepPages * page - dy);
            // The iterator is advanced before dropCommentWidgets erases its entry from the same
            // map.
            for (auto it = widgets.begin(); it != widgets.end();) {
                const int row = (it++)->first;
                if (row < keepFirst || row > keepLast)
                    dropCommentWidgets(column, row);
            }
            // With a 600 px viewport fully in view, rows within 600 px above and below get
            // widgets, clamped to real rows.
            const int first = std::max(0, rowAt(column, area.top() - kNearPages * page - dy));
            const int last = std::min(count - 1, rowAt(column, area.bottom() + kNearPages * page - dy));
            for (int row = first; row <= last; ++row) {
                if (!widgets.contains(row) && createCommentWidgets(column, row))
                    heightsChanged = true;
            }
        }
        // Unchanged heights mean the rows have settled; otherwise the scroll range and geometry
        // are refreshed and the band is worked out again, for at most three passes.
        if (!heightsChanged)
            break;
        updateScrollBars();
        updateGeometry();
        viewport()->update();
    }
    placeCommentWidgets();
    updateLineFrames();
    m_syncingComments = false;
}

bool DiffContentView::createCommentWidgets(Column column, int row)
{
    // The entry is made even for rows without an identity, so syncComments does not try them again
    // while they stay in range.
    CommentWidgets &made = m_commentWidgets[int(column)][row];
    const auto identity = lineIdentity(column, row);
    if (!identity)
        return false;
    const auto adopt = [this](QWidget *widget) {
        if (!widget)
            return;
        widget->setParent(viewport());
        widget->show();
    };
    // A gutter widget is asked for only where canComment allows; a content widget is asked for on
    // any identified row. Either factory may return null.
    if (m_config->gutter && m_config->canComment && m_config->canComment(identity->side, identity->line)) {
        made.gutter = m_config->gutter(identity->side, identity->line);
        adopt(made.gutter);
    }
    if (m_config->content) {
        made.content = m_config->content(identity->side, identity->line);
        adopt(made.content);
        if (made.content)
            made.content->installEventFilter(this); // its height follows its layout
    }
    // The result is whether the new content changed the row's height, which tells syncComments to
    // lay out again.
    return measureContent(column, row);
}

bool DiffContentView::measureContent(Column column, int row)
{
    auto &heights = m_contentHeights[int(column)];
    const auto found = m_commentWidgets[int(column)].find(row);
    QWidget *content = found != m_commentWidgets[int(column)].end() ? found->second.content.data() : nullptr;
    if (!content)
        return false; // a dropped widget keeps its last height
    // Height is heightForWidth at the column's width when the widget supports it, else its size
    // hint, clamped to the widget's minimum and maximum and to zero. A zero height removes the
    // row's entry.
    const int width = columnWidth(column);
    const int hint = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    const int height = std::max(0, std::clamp(hint, content->minimumHeight(), content->maximumHeight()));
    const int old = heights.contains(row) ? heights.at(row) : 0;
    if (height == old)
        return false;
    // Content growing above the visible rows must not push the rows being read.
    const bool above = m_mode == DiffViewMode::unified && !m_embedded &&
                       rowTop(column, row) + m_rowHeight <= verticalScrollBar()->value();
    if (height > 0)
        heights[row] = height;
    else
        heights.erase(row);
    // For content of 80 px appearing, where there was none, on a row above scroll value 1000, the
    // range is updated first so that the value can move to 1080 and the rows on screen stay put.
    if (above) {
        updateScrollBars();
        verticalScrollBar()->setValue(verticalScrollBar()->value() + height - old);
    }
    return true;
}

void DiffContentView::dropCommentWidgets(Column column, int row)
{
    auto &widgets = m_commentWidgets[int(column)];
    const auto found = widgets.find(row);
    if (found == widgets.end())
        return;
    // deleteLater defers deletion to the event loop, so a drop reached from one of the widget's
    // own events does not delete it under its caller. Measured heights are left in place.
    for (QWidget *widget : {found->second.gutter.data(), found->second.content.data()}) {
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
    }
    widgets.erase(found);
}

void DiffContentView::dropAllCommentWidgets()
{
    for (const Column column : {Column::unified, Column::left, Column::right}) {
        while (!m_commentWidgets[int(column)].empty())
            dropCommentWidgets(column, m_commentWidgets[int(column)].begin()->first);
    }
}

void DiffContentView::placeCommentWidgets()
{
    for (const Column column : columns()) {
        const auto &heights = m_contentHeights[int(column)];
        for (const auto &[row, made] : m_commentWidgets[int(column)]) {
            const QRect bounds = rowRect(column, row);
            if (made.gutter) {
                // The gutter widget is its size hint capped to the comment gutter and row height,
                // then centred: a 12x12 hint in a 20 px gutter with 17 px rows sits at x+4, y+2.
                const QSize size = made.gutter->sizeHint().boundedTo(QSize(kCommentGutterWidth, m_rowHeight));
                made.gutter->setGeometry(bounds.x() + (kCommentGutterWidth - size.width()) / 2,
                                         bounds.y() + (m_rowHeight - size.height()) / 2, size.width(),
                                         size.height());
            }
            if (made.content) {
                const auto height = heights.find(row);
                // The content widget spans the row's width directly under the row, at its measured
                // height or zero.
                made.content->setGeometry(bounds.x(), bounds.bottom() + 1, bounds.width(),
                                          height != heights.end() ? height->second : 0);
            }
        }
    }
}

void DiffContentView::updateLineFrames()
{
    if (!m_config)
        return;
    QHash<QString, QRect> frames;
    const QRect area = visibleArea();
    // Frames are mapped from viewport coordinates through global ones into the config's coordinate
    // space, or into this view when none is set.
    QWidget *space = m_config->coordinateSpace ? m_config->coordinateSpace.data() : this;
    const int count = rowCount();
    if (m_parsed && !area.isEmpty() && count > 0 && m_config->canComment) {
        const int dy = contentTop() - verticalScrollBar()->value();
        for (const Column column : columns()) {
            const int first = std::max(0, rowAt(column, area.top() - dy));
            const int last = std::min(count - 1, rowAt(column, area.bottom() - dy));
            for (int row = first; row <= last; ++row) {
                const auto identity = lineIdentity(column, row);
                if (!identity || !m_config->canComment(identity->side, identity->line))
                    continue;
                const QRect bounds = rowRect(column, row);
                if (!bounds.intersects(area))
                    continue; // a row hidden in its column's content
                const QPoint at = space->mapFromGlobal(viewport()->mapToGlobal(bounds.topLeft()));
                frames.insert(identity->frameKey(m_filename), QRect(at, bounds.size()));
            }
        }
    }
    // The signal is sent only when the set of frames actually changed.
    if (frames == m_lineFrames)
        return;
    m_lineFrames = frames;
    Q_EMIT lineFramesChanged(m_lineFrames);
}

void DiffContentView::setCommentHover(std::optional<DiffLineIdentity> hover)
{
    if (hover == m_commentHover)
        return;
    // The stored hover changes even without a config or onHover, so the equality check above stays
    // accurate; the old line gets false before the new one gets true.
    const auto previous = std::exchange(m_commentHover, hover);
    if (!m_config || !m_config->onHover)
        return;
    if (previous)
        m_config->onHover(previous->side, previous->line, false);
    if (hover)
        m_config->onHover(hover->side, hover->line, true);
}

void DiffContentView::paintCommentFill(QPainter &p, Column column, int row, const QRect &rect) const
{
    // Callers check m_config first. Only lines the config reports as both commentable and selected
    // are filled; a missing callback means no fill.
    const auto identity = lineIdentity(column, row);
    if (!identity || !m_config->canComment || !m_config->isSelected ||
        !m_config->canComment(identity->side, identity->line) || !m_config->isSelected(identity->side, identity->line))
        return;
    p.fillRect(rect, GitColors::withOpacity(m_theme.accentColor.color(), 0.18));
}

void DiffContentView::moveEvent(QMoveEvent *event)
{
    QAbstractScrollArea::moveEvent(event);
    // A move changes where rows fall in the coordinate space; without a config syncComments
    // returns at once.
    syncComments();
}

void DiffContentView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    if (!m_config)
        return;
    // Rows move within the coordinate space (and in and out of view) when any container moves.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        ancestor->installEventFilter(this);
    syncComments();
}

bool DiffContentView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_config) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            // A content widget's layout changed: it is measured again, and if its height moved,
            // the layout is redone. The loops end at once because syncComments may drop widgets
            // and change the map being walked. Returning false lets the event go on.
            for (const Column column : columns()) {
                for (const auto &[row, made] : m_commentWidgets[int(column)]) {
                    if (made.content == watched && measureContent(column, row)) {
                        updateScrollBars();
                        updateGeometry();
                        viewport()->update();
                        syncComments();
                        return false;
                    }
                }
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            // The view itself and widgets inside the viewport, the comment widgets, are skipped;
            // only containers moving, resizing or showing cause a sync.
            if (watched != this && watched->isWidgetType() && !viewport()->isAncestorOf(static_cast<QWidget *>(watched)))
                syncComments();
            break;
        default:
            break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace corvane
