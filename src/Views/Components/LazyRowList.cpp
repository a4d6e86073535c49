/*
 * A scroll area that lays out a number of rows by their heights but builds row widgets only in a
 * band around the viewport. m_tops holds every row's top plus one final entry for the bottom.
 * fill() builds and releases rows as the view scrolls or resizes. Rows are reused in three ways: a
 * new setRows can keep old rows with the same key, a recycle callback can refill released rows, or
 * else the factory builds new ones. One-pixel dividers between rows are painted on the host
 * through an event filter.
 */
#include "Views/Components/LazyRowList.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

namespace corvane {

namespace {

// Rows built beyond each edge of the view, at least this far: a wheel step or a page never
// shows an empty band.
constexpr int kMinOverscan = 400;

} // namespace

LazyRowList::LazyRowList(const QString &id, const QString &accessibleName, int margin, QWidget *parent)
    : QScrollArea(parent), m_margin(margin)
{
    setObjectName(id);
    setAccessibleName(accessibleName);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_host = new QWidget;
    m_host->setObjectName(id + QStringLiteral("Rows"));
    m_host->installEventFilter(this);
    setWidget(m_host);
    // With no rows the host is just the two margins high, and m_tops keeps its final bottom entry.
    m_tops = {m_margin};
    m_host->resize(viewport()->width(), 2 * m_margin);
}

void LazyRowList::setRows(int count, Height height, Factory factory, Key key)
{
    // Reuse by key needs a key function for both the old rows and the new ones. The first old row
    // with each key is kept as a spare; further rows with the same key are released.
    const bool reuse = key && m_key;
    for (const auto &[index, row] : m_built) {
        if (reuse) {
            if (QWidget *&spare = m_spare[m_key(index)]; !spare) {
                spare = row;
                continue;
            }
        }
        release(row);
    }
    m_built.clear();
    m_height = std::move(height);
    m_factory = std::move(factory);
    m_key = std::move(key);
    const int divider = m_dividerIndent >= 0 ? 1 : 0;
    m_tops.clear();
    m_tops.reserve(count + 1);
    int y = m_margin;
    for (int i = 0; i < count; ++i) {
        m_tops << y;
        // Rows are one pixel apart when dividers are on, with no gap after the last. Example:
        // margin 8, heights 40 and 40 with dividers give tops 8, 49 and bottom 89, and a host 97
        // high.
        y += m_height(i) + (i + 1 < count ? divider : 0);
    }
    m_tops << y;
    m_host->resize(viewport()->width(), y + m_margin);
    // fill() takes matching spares first; whatever spares remain afterwards are released and then
    // pooled.
    fill();
    for (QWidget *row : std::as_const(m_spare))
        release(row);
    m_spare.clear();
    poolFreed();
    m_host->update();
}

void LazyRowList::relayout()
{
    if (!m_height)
        return;
    // The anchor is taken before the heights change, so the same row, at the same fraction through
    // it, stays at the top of the view.
    const Anchor anchor = topAnchor();
    const int n = count();
    const int divider = m_dividerIndent >= 0 ? 1 : 0;
    int y = m_margin;
    for (int i = 0; i < n; ++i) {
        m_tops[i] = y;
        y += m_height(i) + (i + 1 < n ? divider : 0);
    }
    // relayout keeps the row count and only re-measures heights; a new count goes through setRows.
    m_tops[n] = y;
    m_host->resize(viewport()->width(), y + m_margin);
    for (const auto &[index, row] : m_built)
        placeRow(index, row);
    scrollToAnchor(anchor);
    fill();
    m_host->update();
}

LazyRowList::Anchor LazyRowList::topAnchor() const
{
    const int n = count();
    const int value = verticalScrollBar()->value();
    if (n == 0 || value == 0)
        return {};
    // Finds the row that contains the scroll value. Example: tops 8, 49, 89, 130 and value 120
    // give row 2, (120 − 89) / 41 ≈ 0.76 of the way through it.
    const int row = std::clamp(int(std::upper_bound(m_tops.begin(), m_tops.end() - 1, value) - m_tops.begin()) - 1, 0, n - 1);
    return {row, double(value - m_tops[row]) / std::max(1, m_tops[row + 1] - m_tops[row])};
}

void LazyRowList::scrollToAnchor(const Anchor &anchor)
{
    if (anchor.row < 0 || anchor.row >= count())
        return;
    // The range follows the host's new height before the value is set.
    verticalScrollBar()->setRange(0, std::max(0, m_host->height() - viewport()->height()));
    const int height = m_tops[anchor.row + 1] - m_tops[anchor.row];
    // setValue clamps to the current range, so setting it before the range is updated could cut
    // the anchor short.
    verticalScrollBar()->setValue(m_tops[anchor.row] + int(std::lround(anchor.into * height)));
}

void LazyRowList::setDividers(int indent, const QColor &color)
{
    // The one-pixel gap is reserved only by the next setRows or relayout, while painting uses the
    // new values from the next repaint.
    m_dividerIndent = indent;
    m_dividerColor = color;
}

QList<QWidget *> LazyRowList::builtRows() const
{
    QList<QWidget *> rows;
    rows.reserve(qsizetype(m_built.size()));
    for (const auto &[index, row] : m_built)
        rows << row;
    return rows;
}

QWidget *LazyRowList::builtRow(int index) const
{
    const auto it = m_built.find(index);
    return it == m_built.end() ? nullptr : it->second;
}

QRect LazyRowList::rowRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    // Rows span the host's width minus both margins, never narrower than 0. An out-of-range index
    // gives a null rect.
    return {m_margin, m_tops[index], std::max(0, m_host->width() - 2 * m_margin), m_height(index)};
}

QWidget *LazyRowList::showRow(int index)
{
    const QRect rect = rowRect(index);
    if (rect.isNull())
        return nullptr;
    // Scrolls just enough to show the row's centre with half its height around it, which brings
    // the whole row into view.
    ensureVisible(0, rect.center().y(), 0, rect.height() / 2 + 1);
    // Calling fill() builds the row even when no scroll was needed, so the returned widget exists.
    fill();
    return builtRow(index);
}

void LazyRowList::placeRow(int index, QWidget *row) const
{
    row->setGeometry(rowRect(index));
}

void LazyRowList::release(QWidget *row)
{
    // With a recycle callback, released rows wait in m_freed, still shown, until poolFreed hides
    // them. A row refilled before then never flickers out.
    if (m_recycle) {
        m_freed << row;
        return;
    }
    row->hide();
    row->deleteLater();
}

void LazyRowList::poolFreed()
{
    for (QWidget *row : std::as_const(m_freed)) {
        row->hide();
        m_pool << row;
    }
    m_freed.clear();
}

void LazyRowList::fill()
{
    if (!m_factory)
        return;
    const int n = count();
    const int top = verticalScrollBar()->value();
    // Overscan is at least 400 px or a full viewport. Example: scroll value 1000 with a 600 px
    // viewport builds the rows that overlap 400 to 2200.
    const int overscan = std::max(kMinOverscan, viewport()->height());
    const int from = top - overscan;
    const int to = top + viewport()->height() + overscan;
    // First row ending below `from`, first row starting at or after `to`.
    const int first = int(std::upper_bound(m_tops.begin(), m_tops.end() - 1, from) - m_tops.begin()) - 1;
    const int end = int(std::lower_bound(m_tops.begin(), m_tops.end() - 1, to) - m_tops.begin());
    const int lo = std::max(0, first);
    const int hi = std::min(n, end);
    for (auto it = m_built.begin(); it != m_built.end();) {
        // Built rows outside [lo, hi) are released, which keeps the number of live widgets bounded
        // whatever the row count.
        if (it->first < lo || it->first >= hi) {
            release(it->second);
            it = m_built.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = lo; i < hi; ++i) {
        if (m_built.contains(i))
            continue;
        QWidget *row = m_spare.isEmpty() ? nullptr : m_spare.take(m_key(i));
        if (!row && m_recycle) {
            // Rows released in this same pass are reused before older pooled ones.
            QList<QWidget *> &from = m_freed.isEmpty() ? m_pool : m_freed;
            if (!from.isEmpty()) {
                row = from.takeLast();
                m_recycle(i, row);
            }
        }
        if (!row)
            row = m_factory(i, m_host);
        placeRow(i, row);
        row->show();
        m_built.emplace(i, row);
    }
    // Spare rows of a new layout are still to be placed: setRows pools what is left.
    if (m_spare.isEmpty())
        poolFreed();
}

void LazyRowList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The host follows the viewport's width and the rows are placed again for it; fill() then
    // covers the new viewport height.
    m_host->resize(viewport()->width(), m_tops.last() + m_margin);
    for (const auto &[index, row] : m_built)
        placeRow(index, row);
    fill();
}

void LazyRowList::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    fill();
}

bool LazyRowList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Paint && m_dividerIndent >= 0) {
        QPainter p(m_host);
        for (const auto &[index, row] : m_built) {
            // Each built row except the last draws the divider in the bottom pixel of its gap,
            // inset by the indent. Rows that are not built get no divider, but they also lie out
            // of view.
            if (index + 1 < count())
                p.fillRect(QRect(m_margin + m_dividerIndent, m_tops[index + 1] - 1,
                                 m_host->width() - 2 * m_margin - m_dividerIndent, 1),
                           m_dividerColor);
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace corvane
