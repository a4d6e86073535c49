/*
 * A QLayout that places its items in a grid of equal-width columns. The column count is how many
 * columns of at least minColumn (plus spacing) fit the width, and each column is capped at
 * maxColumn. One arrange pass both places the items and measures the total height, so
 * heightForWidth and setGeometry always agree.
 */
#include "Views/Components/FlowLayout.h"

#include <algorithm>
#include <cmath>

#include <QWidget>

namespace corvane {

FlowLayout::FlowLayout(double minColumn, double maxColumn, int spacing, QWidget *parent)
    : QLayout(parent), m_minColumn(minColumn), m_maxColumn(maxColumn), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its QLayoutItems and deletes them; widgets held by those items are not
    // deleted here.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::columnsFor(int width) const
{
    // Counts one extra spacing because n columns need only n − 1 gaps. For example, width 500,
    // minColumn 150 and spacing 10 give floor(510 / 160) = 3 columns; any width always gets at
    // least one.
    const double fit = std::floor((width + m_spacing) / (m_minColumn + m_spacing));
    return std::max(1, int(fit));
}

int FlowLayout::columnWidthFor(int width) const
{
    const int columns = columnsFor(width);
    // Continuing the example: (500 − 2 × 10) / 3 = 160 per column, unless maxColumn is smaller.
    // Any width left over stays empty at the right, because the grid is left-aligned.
    const double each = double(width - m_spacing * (columns - 1)) / columns;
    return std::max(1, int(std::min(each, m_maxColumn)));
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    int height = 0;
    for (QLayoutItem *item : m_items)
        height = std::max(height, item->minimumSize().height());
    // The minimum is one column of minColumn width, as high as the tallest minimum item.
    return QSize(int(m_minColumn), height);
}

int FlowLayout::heightForWidth(int width) const
{
    // apply = false only measures; no item is moved.
    return arrange(QRect(0, 0, width, 0), false);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const int columns = columnsFor(rect.width());
    const int columnWidth = columnWidthFor(rect.width());
    int y = rect.y();
    int rowHeight = 0;
    int column = 0;
    for (QLayoutItem *item : m_items) {
        // A full row wraps: the next row starts below the tallest item so far plus the spacing.
        if (column == columns) {
            y += rowHeight + m_spacing;
            rowHeight = 0;
            column = 0;
        }
        const int height = item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
        if (apply)
            item->setGeometry(QRect(rect.x() + column * (columnWidth + m_spacing), y, columnWidth, height));
        rowHeight = std::max(rowHeight, height);
        ++column;
    }
    // With no items the height is 0; otherwise it runs from the rect's top to the bottom of the
    // last row.
    return m_items.isEmpty() ? 0 : y + rowHeight - rect.y();
}

} // namespace corvane
