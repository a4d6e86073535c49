#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace corvane {

// A width owned elsewhere (typically a user-defaults entry) that a view reads
// and writes: the two halves of a two-way binding.
struct WidthBinding
{
    std::function<double()> get;
    std::function<void(double)> set;
};

// The widths a drag may produce, bounds included.
struct WidthRange
{
    double lower = 0;
    double upper = 0;
};

// A 1-point vertical divider that resizes a bound width while dragged. Its
// 11-point hit strip reaches 5 points into the neighbouring panes, so it lives
// as a separate child of the parent, laid over the divider and kept on top.
class PanelResizer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHitWidth = 11;

    PanelResizer(WidthBinding width, WidthRange range, double headerHeight,
                 std::function<void(double)> onCommit, QWidget *parent = nullptr);
    ~PanelResizer() override;

    WidthRange range() const { return m_range; }
    double headerHeight() const { return m_headerHeight; }
    std::optional<double> dragStartWidth() const { return m_dragStartWidth; }
    // The strip that takes the pointer (hover cursor and drags).
    QWidget *hitArea() const { return m_hitArea; }

    // Gesture steps in global (window) x coordinates; the hit strip calls them.
    void dragChanged(double translationX);
    void dragEnded();

    QSize sizeHint() const override { return QSize(1, 0); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeHitArea();

    WidthBinding m_width;
    WidthRange m_range;
    double m_headerHeight;
    std::function<void(double)> m_onCommit;
    std::optional<double> m_dragStartWidth;
    QPointer<QWidget> m_hitArea;
};

// Two panes side by side with a PanelResizer between them. The caller's width is
// written once per drag, at its end; while dragging the panes follow a width
// held here (liveWidth).
class ResizableHSplit : public QWidget
{
    Q_OBJECT
public:
    ResizableHSplit(WidthBinding persistedWidth, WidthRange range, double headerHeight, QWidget *leading,
                    QWidget *trailing, QWidget *parent = nullptr);

    // liveWidth while a drag runs, else the caller's width; not clamped.
    double effectiveWidth() const;
    std::optional<double> liveWidth() const { return m_liveWidth; }
    PanelResizer *resizer() const { return m_resizer; }
    QWidget *leading() const { return m_leading; }
    QWidget *trailing() const { return m_trailing; }

public Q_SLOTS:
    // Re-reads the caller's width after it changed elsewhere.
    void refresh();

private:
    void setLiveWidth(std::optional<double> width);
    void commit(double width);

    WidthBinding m_persistedWidth;
    std::optional<double> m_liveWidth;
    QWidget *m_leading;
    QWidget *m_trailing;
    PanelResizer *m_resizer;
};

} // namespace corvane
