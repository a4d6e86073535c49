#pragma once

#include <QFrame>
#include <QList>
#include <QRectF>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"

class QPainter;

namespace corvane {

// The ref chips of the commit graph: which ref of a commit comes first, how a chip looks, and
// the tag cell (one chip, or "+N", the top chip and a chevron).
namespace RefChips {

inline constexpr qreal kChipMaxTextWidth = 150;

struct Prioritized
{
    QList<GitRef> refs; // kept, in rank order
    int overflow = 0;   // how many were left out
    bool operator==(const Prioritized &) const = default;
};

// HEAD, then local branches, tags, remote-tracking branches; equal ranks keep git's order.
Prioritized prioritizedRefs(const QList<GitRef> &refs, int max);

QSizeF chipSize(const GitRef &ref);
void paintChip(QPainter &painter, const QRectF &rect, const GitRef &ref, const AppTheme &theme);

// Paints the tag cell right-aligned in `cell`, clipped to it; returns where the "+N" group
// lies (empty when the commit has at most one ref).
QRectF paintTagCell(QPainter &painter, const QRectF &cell, const QList<GitRef> &refs, const AppTheme &theme);

} // namespace RefChips

// Every ref of a commit as chips, in rank order, under the "+N" button.
class AllRefsPopover : public QFrame
{
    Q_OBJECT
public:
    AllRefsPopover(const QList<GitRef> &refs, const AppTheme &theme, QWidget *parent = nullptr);
    const QList<GitRef> &refs() const { return m_refs; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<GitRef> m_refs;
    AppTheme m_theme;
};

} // namespace corvane
