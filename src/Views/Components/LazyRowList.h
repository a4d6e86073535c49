#pragma once

#include <functional>
#include <map>

#include <QColor>
#include <QHash>
#include <QList>
#include <QScrollArea>

namespace corvane {

// A vertical list of row widgets that builds only the rows in and near the view: the caller
// gives the row count, each row's height and a factory; rows that scroll far out are deleted
// and built again when they come back, or, with a recycler, kept and given another row's data.
// Heights are the caller's, so the scroll range is exact without building anything.
class LazyRowList : public QScrollArea
{
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(int index, QWidget *parent)>;
    using Height = std::function<int(int index)>;
    // What a row shows: two rows with one key look alike, so a built row is kept for it.
    using Key = std::function<QString(int index)>;
    // Sets another row's data into a row built by the factory.
    using Recycle = std::function<void(int index, QWidget *row)>;

    LazyRowList(const QString &id, const QString &accessibleName, int margin, QWidget *parent = nullptr);

    // Lays out `count` rows afresh. Without keys every built row is dropped; with keys (from
    // this call and the one before) a built row whose key comes back is moved, not built again.
    void setRows(int count, Height height, Factory factory, Key key = {});
    // A line under every row but the last, from `indent` to the right edge.
    void setDividers(int indent, const QColor &color);
    // Asks every row's height again (after a zoom step, say) and places the built rows anew,
    // keeping them and the row at the top of the view.
    void relayout();
    // The row at the top of the view and how far into it the view starts (0..1), and back.
    struct Anchor
    {
        int row = -1;
        double into = 0;
    };
    Anchor topAnchor() const;
    void scrollToAnchor(const Anchor &anchor);
    // Rows that leave the view (or a new layout) are kept for the next rows to show, which the
    // recycler fills, instead of being deleted and built: a page scroll makes no widget.
    void setRecycler(Recycle recycle) { m_recycle = std::move(recycle); }
    int count() const { return int(m_tops.size()) - 1; }
    // The rows built now, in list order.
    QList<QWidget *> builtRows() const;
    // Built rows kept hidden for reuse.
    const QList<QWidget *> &pooledRows() const { return m_pool; }
    QWidget *builtRow(int index) const;
    // Scrolls the row into view and returns it built.
    QWidget *showRow(int index);
    QRect rowRect(int index) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();
    void placeRow(int index, QWidget *row) const;
    void release(QWidget *row);
    void poolFreed();

    int m_margin = 0;
    int m_dividerIndent = -1;
    QColor m_dividerColor;
    Height m_height;
    Factory m_factory;
    Key m_key;
    Recycle m_recycle;
    // Rows given up during one fill, still shown: reused first, without a hide and a show.
    QList<QWidget *> m_freed;
    // Hidden rows waiting for reuse.
    QList<QWidget *> m_pool;
    // Rows of the previous layout that setRows may reuse, by key; empty outside setRows.
    QHash<QString, QWidget *> m_spare;
    // Top of every row in the host, plus the end of the last one.
    QList<int> m_tops{0};
    std::map<int, QWidget *> m_built;
    QWidget *m_host = nullptr;
};

} // namespace corvane
