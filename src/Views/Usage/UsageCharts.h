#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

namespace corvane {

// The dashboard's charts, drawn with QPainter; sizes in points scaled by the zoom, tool tips
// by hit test.

// Daily bars: one column per day, count above, label below, bars up to 140 high.
class DailyBarChart : public QWidget
{
    Q_OBJECT
public:
    struct Day
    {
        QString label;
        qint64 count = 0;
        QColor color;
        QString toolTip;
    };
    explicit DailyBarChart(QWidget *parent = nullptr);
    void setDays(const QList<Day> &days, qint64 max);
    const QList<Day> &days() const { return m_days; }
    // Height of each bar in points (before zoom).
    double barHeight(int index) const;
    // The column under a point, or -1.
    int columnAt(const QPoint &point) const;
    QRect columnRect(int index) const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Day> m_days;
    qint64 m_max = 1;
};

// Share rows: name and share text, an 8-point track with its filled part, a token line.
class ShareBars : public QWidget
{
    Q_OBJECT
public:
    struct Row
    {
        QString name;
        QString shareText;
        double share = 0; // 0 … 100
        QColor color;
        QString detail;
    };
    explicit ShareBars(QWidget *parent = nullptr);
    void setRows(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows; }
    // Width of the filled part of a row's bar for a given track width: never below 4.
    static double fillWidth(double share, double trackWidth);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Row> m_rows;
};

// 24 cells, one per hour, shaded by the hour's share of the busiest hour.
class HourHeatmap : public QWidget
{
    Q_OBJECT
public:
    explicit HourHeatmap(QWidget *parent = nullptr);
    void setCounts(const QList<qint64> &counts, const QColor &accent);
    double fillOpacity(int hour) const;
    double borderOpacity(int hour) const;
    QString toolTipFor(int hour) const;
    int hourAt(const QPoint &point) const;
    QRect cellRect(int hour) const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<qint64> m_counts;
    qint64 m_max = 1;
    QColor m_accent;
};

} // namespace corvane
