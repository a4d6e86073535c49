/*
 * Draws three dashboard charts with QPainter: daily bars, share rows and a 24-hour heatmap. Each
 * chart takes its data through one setter, which stores it, fixes the widget height from
 * zoom-scaled point sizes and schedules a repaint. paintEvent then lays everything out from the
 * current width. The bar chart and the heatmap share a hit-test pattern: a rect function gives
 * each column's area, an ...At function scans those areas for a point, and event() turns tool-tip
 * events into an escaped tip bound to that area. Text colours follow whether the widget's own
 * window colour is dark.
 */
#include "Views/Usage/UsageCharts.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "Views/Components/CVDesignTokens.h"

namespace corvane {

namespace {

double zoom()
{
    return CVDesignTokens::shared().zoom();
}

double pt(double points)
{
    return points * zoom();
}

// Darkness comes from the widget's palette rather than a theme object: a window colour with
// lightness under 0.5 counts as dark.
bool isDark(const QWidget *widget)
{
    return widget->palette().color(QPalette::Window).lightnessF() < 0.5;
}

QColor textColor(const QWidget *widget, CVDesignTokens::TextStyle style)
{
    return CVDesignTokens::textColor(style, isDark(widget));
}

void roundedRect(QPainter &painter, const QRectF &rect, double radius, const QColor &fill)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, fill);
}

// Base sizes in points, zoom-scaled where used: the whole chart height, the gap between columns
// and between label, bar and count, and the label font size.
constexpr double kChartHeight = 180;
constexpr double kSpacing = 6;
constexpr double kLabelSize = 9;

} // namespace

DailyBarChart::DailyBarChart(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DailyBarChart::setDays(const QList<Day> &days, qint64 max)
{
    m_days = days;
    m_max = max;
    // The fixed height is recomputed on every call, so it follows the zoom in effect when the data
    // arrives.
    setFixedHeight(int(pt(kChartHeight)));
    update();
}

double DailyBarChart::barHeight(int index) const
{
    // A bar is its count's fraction of m_max times 140 points, but never less than 4. Example:
    // count 7 with max 14 gives 70. When the count and m_max are both 0, 0/0 is NaN and the bar
    // takes the 4-point minimum.
    const double fraction = double(m_days.value(index).count) / double(m_max);
    return std::isnan(fraction) ? 4.0 : std::max(fraction * 140.0, 4.0);
}

QRect DailyBarChart::columnRect(int index) const
{
    if (m_days.isEmpty())
        return {};
    const double gap = pt(kSpacing);
    // Columns split the width left after one gap between each pair of neighbours. Example: width
    // 300, five days and gap 6 give (300 − 24) / 5 = 55.2 per column, and column 2 starts at 2 ×
    // 61.2 = 122.4.
    const double column = (width() - gap * double(m_days.size() - 1)) / double(m_days.size());
    return QRectF(index * (column + gap), 0, column, height()).toRect();
}

int DailyBarChart::columnAt(const QPoint &point) const
{
    // Returns the first column whose rect holds the point; points in the gaps between columns give
    // -1.
    for (int i = 0; i < m_days.size(); ++i) {
        if (columnRect(i).contains(point))
            return i;
    }
    return -1;
}

QSize DailyBarChart::sizeHint() const
{
    return {int(pt(300)), int(pt(kChartHeight))};
}

bool DailyBarChart::event(QEvent *event)
{
    // Tool-tip events are answered here and always consumed. The tip is HTML-escaped because
    // QToolTip may render rich text, and passing the column rect makes Qt hide the tip once the
    // pointer leaves that column. Outside every column, any open tip is hidden.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int index = columnAt(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), m_days[index].toolTip.toHtmlEscaped(), this, columnRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void DailyBarChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont countFont = CVDesignTokens::systemFont(kLabelSize, CVDesignTokens::Weight::medium, true, zoom());
    const QFont labelFont = CVDesignTokens::systemFont(kLabelSize, CVDesignTokens::Weight::regular, false, zoom());
    const double labelHeight = QFontMetricsF(labelFont).height();
    const double countHeight = QFontMetricsF(countFont).height();
    for (int i = 0; i < m_days.size(); ++i) {
        const QRectF column = columnRect(i);
        const Day &day = m_days[i];
        // The stack is built from the bottom: the day label sits on the bottom edge, the bar ends
        // kSpacing above it, and the count ends kSpacing above the bar top.
        const double labelTop = height() - labelHeight;
        painter.setFont(labelFont);
        painter.setPen(textColor(this, CVDesignTokens::TextStyle::tertiary));
        // The label box reaches kSpacing past each side of its column, so a label a little wider
        // than the column still centres on it.
        painter.drawText(QRectF(column.left() - pt(kSpacing), labelTop, column.width() + pt(2 * kSpacing), labelHeight),
                         Qt::AlignHCenter | Qt::AlignBottom, day.label);
        const double bar = pt(barHeight(i));
        const QRectF barRect(column.left(), labelTop - pt(kSpacing) - bar, column.width(), bar);
        roundedRect(painter, barRect, pt(4), day.color);
        // A day with a count of zero gets a minimum bar but no number.
        if (day.count >= 1) {
            painter.setFont(countFont);
            painter.setPen(textColor(this, CVDesignTokens::TextStyle::secondary));
            painter.drawText(QRectF(column.left() - pt(kSpacing), barRect.top() - pt(kSpacing) - countHeight,
                                    column.width() + pt(2 * kSpacing), countHeight),
                             Qt::AlignHCenter | Qt::AlignBottom, QString::number(day.count));
        }
    }
}

ShareBars::ShareBars(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

namespace {
double rowHeight()
{
    // One row's height is the name line, 6 points, the 8-point track, 6 points and the detail
    // line; paintEvent advances y by the same parts.
    const double name = QFontMetricsF(CVDesignTokens::systemFont(12, CVDesignTokens::Weight::medium, false, zoom())).height();
    const double detail = QFontMetricsF(CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular, false, zoom())).height();
    return name + pt(6) + pt(8) + pt(6) + detail;
}
} // namespace

void ShareBars::setRows(const QList<Row> &rows)
{
    m_rows = rows;
    // The height is fixed from sizeHint, so the layout gives exactly the room the rows need; no
    // rows means height 0.
    setFixedHeight(sizeHint().height());
    updateGeometry();
    update();
}

double ShareBars::fillWidth(double share, double trackWidth)
{
    // The share is a percentage. Example: 25 on a 400-wide track fills 100, and 0 still fills 4,
    // so every row shows some colour. paintEvent caps the result at the track width.
    return std::max(share * trackWidth / 100.0, 4.0);
}

QSize ShareBars::sizeHint() const
{
    if (m_rows.isEmpty())
        return {int(pt(200)), 0};
    // Rows stack with 14 points between them and none after the last, so three rows take 3 ×
    // rowHeight + 2 × 14, rounded up.
    return {int(pt(200)), int(std::ceil(rowHeight() * double(m_rows.size()) + pt(14) * double(m_rows.size() - 1)))};
}

void ShareBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont nameFont = CVDesignTokens::systemFont(12, CVDesignTokens::Weight::medium, false, zoom());
    const QFont shareFont = CVDesignTokens::systemFont(11, CVDesignTokens::Weight::medium, true, zoom());
    const QFont detailFont = CVDesignTokens::systemFont(10, CVDesignTokens::Weight::regular, false, zoom());
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double detailHeight = QFontMetricsF(detailFont).height();
    const double w = width();
    QColor track = palette().color(QPalette::WindowText);
    // The track is the palette's text colour at 6% opacity, so it stays faint on both light and
    // dark backgrounds.
    track.setAlphaF(0.06f);
    double y = 0;
    for (const Row &row : m_rows) {
        painter.setFont(shareFont);
        painter.setPen(textColor(this, CVDesignTokens::TextStyle::secondary));
        // The share text is measured and right-aligned first. The name then gets the width that is
        // left, less an 8-point gap, elided at the right and never negative.
        const double shareWidth = QFontMetricsF(shareFont).horizontalAdvance(row.shareText);
        painter.drawText(QRectF(w - shareWidth, y, shareWidth, nameHeight), Qt::AlignRight | Qt::AlignVCenter,
                         row.shareText);
        painter.setFont(nameFont);
        painter.setPen(textColor(this, CVDesignTokens::TextStyle::primary));
        const double nameWidth = std::max(0.0, w - shareWidth - pt(8));
        painter.drawText(QRectF(0, y, nameWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(nameFont).elidedText(row.name, Qt::ElideRight, nameWidth));
        y += nameHeight + pt(6);
        roundedRect(painter, QRectF(0, y, w, pt(8)), pt(4), track);
        roundedRect(painter, QRectF(0, y, std::min(w, fillWidth(row.share, w)), pt(8)), pt(4), row.color);
        y += pt(8) + pt(6);
        painter.setFont(detailFont);
        painter.setPen(textColor(this, CVDesignTokens::TextStyle::tertiary));
        painter.drawText(QRectF(0, y, w, detailHeight), Qt::AlignLeft | Qt::AlignVCenter, row.detail);
        y += detailHeight + pt(14);
    }
}

HourHeatmap::HourHeatmap(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Starts with 24 zero counts, so the cells and tips work before any data is set.
    m_counts = QList<qint64>(24, 0);
}

void HourHeatmap::setCounts(const QList<qint64> &counts, const QColor &accent)
{
    m_counts = counts;
    // Forces exactly 24 entries: extra counts are dropped and missing hours become 0.
    m_counts.resize(24);
    m_max = 0;
    for (const qint64 count : std::as_const(m_counts))
        m_max = std::max(m_max, count);
    // With no sessions at all, m_max becomes 1, so dividing by it stays finite and every cell
    // shows the minimum shade.
    if (m_max == 0)
        m_max = 1;
    m_accent = accent;
    setFixedHeight(sizeHint().height());
    update();
}

double HourHeatmap::fillOpacity(int hour) const
{
    const double intensity = double(m_counts.value(hour)) / double(m_max);
    // Example: 5 sessions against a busiest hour of 10 give 0.5 × 0.8 = 0.4. The busiest hour
    // reaches 0.8 and empty hours get 0.05, so every cell stays visible.
    return std::max(intensity * 0.8, 0.05);
}

double HourHeatmap::borderOpacity(int hour) const
{
    // Any session at all lifts the border from 0.05 to 0.3.
    return m_counts.value(hour) > 0 ? 0.3 : 0.05;
}

QString HourHeatmap::toolTipFor(int hour) const
{
    return QStringLiteral("%1:00 \u2014 %2 sessions").arg(hour).arg(m_counts.value(hour));
}

QRect HourHeatmap::cellRect(int hour) const
{
    const double gap = pt(3);
    // The 24 cells share the width left after 23 gaps of 3 points: at width 400 and zoom 1, each
    // cell is (400 − 69) / 24 ≈ 13.8.
    const double cell = (width() - gap * 23) / 24;
    return QRectF(hour * (cell + gap), 0, cell, height()).toRect();
}

int HourHeatmap::hourAt(const QPoint &point) const
{
    for (int h = 0; h < 24; ++h) {
        if (cellRect(h).contains(point))
            return h;
    }
    return -1;
}

QSize HourHeatmap::sizeHint() const
{
    const double label = QFontMetricsF(CVDesignTokens::systemFont(8, CVDesignTokens::Weight::regular, false, zoom())).height();
    return {int(pt(400)), int(std::ceil(pt(32) + pt(4) + label))};
}

bool HourHeatmap::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int hour = hourAt(help->pos());
        if (hour >= 0)
            QToolTip::showText(help->globalPos(), toolTipFor(hour).toHtmlEscaped(), this, cellRect(hour));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void HourHeatmap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = CVDesignTokens::systemFont(8, CVDesignTokens::Weight::regular, false, zoom());
    painter.setFont(font);
    for (int h = 0; h < 24; ++h) {
        const QRectF cell = cellRect(h);
        // Only the top 32 points hold the coloured box. The rest of the cell's height holds the
        // hour number, which starts at 36.
        const QRectF box(cell.left(), 0, cell.width(), pt(32));
        QColor fill = m_accent;
        fill.setAlphaF(float(fillOpacity(h)));
        QPainterPath path;
        path.addRoundedRect(box, pt(4), pt(4));
        painter.fillPath(path, fill);
        QColor border = m_accent;
        border.setAlphaF(float(borderOpacity(h)));
        const double line = pt(0.5);
        QPainterPath inner;
        inner.addRoundedRect(box.adjusted(line / 2, line / 2, -line / 2, -line / 2), pt(4), pt(4));
        painter.strokePath(inner, QPen(border, line));
        painter.setPen(textColor(this, CVDesignTokens::TextStyle::tertiary));
        // The label box is widened by 2 points per side, so two-digit hours stay centred under
        // narrow cells.
        painter.drawText(QRectF(cell.left() - pt(2), pt(36), cell.width() + pt(4), cell.height() - pt(36)),
                         Qt::AlignHCenter | Qt::AlignTop, QString::number(h));
    }
}

} // namespace corvane
