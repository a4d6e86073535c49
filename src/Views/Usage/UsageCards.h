#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace corvane {

// The dashboard's card: content padded 20 inside a 0.5-point rounded border (radius 12), no fill.
class DashboardCard : public QFrame
{
    Q_OBJECT
public:
    explicit DashboardCard(const QColor &border, QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_border;
    QVBoxLayout *m_content;
};

namespace UsageCards {

// A label of plain text (data never becomes markup) in the system font.
QLabel *text(const QString &text, double points, int weight, const QColor &color, QWidget *parent = nullptr);
// A card's heading: title at 15 semibold over a subtitle at 11, 4 apart.
QWidget *heading(const QString &title, const QString &subtitle, bool dark);
// The stat card: label (capitals, letter spacing 1) and symbol, value at 32 bold, subtitle.
DashboardCard *overviewStatCard(const QString &label, const QString &value, const QString &subtitle,
                                const QColor &subtitleColor, const QString &icon, const QColor &accent,
                                const QColor &border, bool dark);
// The refresh button: a symbol in an outlined rounded square.
QAbstractButton *refreshButton(const QString &objectName, const QString &accessibleName, double symbolSize,
                               double padding, double radius, const QColor &border, bool dark);

} // namespace UsageCards

// A button painted as a rounded shape with optional fill and outline around a symbol or text.
class ShapeButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ShapeButton(QWidget *parent = nullptr);
    void setLook(const QColor &fill, const QColor &outline, const QColor &foreground, double radius,
                 double padX, double padY);
    void setSymbol(const QString &symbol, double size);
    void setLabel(const QString &text, const QFont &font);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill, m_outline, m_foreground;
    double m_radius = 6, m_padX = 6, m_padY = 6;
    QString m_symbol;
    double m_symbolSize = 12;
    QString m_label;
    QFont m_font;
};

} // namespace corvane
