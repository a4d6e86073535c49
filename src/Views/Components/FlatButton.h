#pragma once

#include <QColor>
#include <QMargins>
#include <QToolButton>

namespace corvane {

// A bezel-less tool button that draws itself: an optional rounded fill, the icon, then the
// text in its own colour. Chrome that is built many times over (pane headers, tabs) uses
// it in place of style sheets, whose every use repolishes the widget and all it holds.
class FlatButton : public QToolButton
{
    Q_OBJECT
public:
    struct Look
    {
        QColor text; // invalid: the palette's button text
        QColor fill; // invalid or transparent: none
        int radius = 0;
        bool topCornersOnly = false; // a tab's shape
        QMargins padding;
        QColor border; // invalid: none; stroked inside the edge, borderWidth wide
        int borderWidth = 1;

        bool operator==(const Look &) const = default;
    };

    explicit FlatButton(QWidget *parent = nullptr);

    void setLook(const Look &look);
    const Look &look() const { return m_look; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool showsIcon() const;
    bool showsText() const;

    Look m_look;
};

// A widget whose background is a rounded fill with an optional hairline border, for groups
// of flat buttons and for tabs.
class FilledPanel : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    void setFill(const QColor &fill, int radius, const QColor &border = {}, int borderWidth = 1);
    QColor fill() const { return m_fill; }
    QColor border() const { return m_border; }
    int borderWidth() const { return m_borderWidth; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
    int m_radius = 0;
    int m_borderWidth = 1;
};

// Fills `rect` with `fill`, its corners rounded by `radius` (only the top two if asked).
void paintRoundedFill(QPainter &painter, const QRectF &rect, const QColor &fill, qreal radius,
                      bool topCornersOnly = false);

} // namespace corvane
