#pragma once

#include <QLayout>
#include <QList>

namespace corvane {

// Cards in rows of equal columns: as many columns as fit at minColumn or wider, none
// wider than maxColumn, spacing apart, each row as high as its tallest card and
// aligned to the top. Reports its height for a width, so it lives in scroll areas.
class FlowLayout : public QLayout
{
public:
    FlowLayout(double minColumn, double maxColumn, int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

    // How many columns a width takes, and how wide each is.
    int columnsFor(int width) const;
    int columnWidthFor(int width) const;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    double m_minColumn;
    double m_maxColumn;
    int m_spacing;
};

} // namespace corvane
