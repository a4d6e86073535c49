/*
 * Implements a draggable vertical divider and a two-pane row built on it. A ResizerHitArea strip,
 * parented to the divider's parent rather than to the divider, takes the mouse and turns press,
 * move and release into dragChanged and dragEnded calls. dragChanged clamps the start width plus
 * the travel and writes the result through the WidthBinding. ResizableHSplit binds that width to a
 * live value it holds, so the panes follow the drag, and writes its caller's width only once, in
 * commit at release, before dropping the live value. The divider places its strip again whenever
 * it or its parent moves, resizes, shows or gains children.
 */
#include "Views/Components/PanelResizer.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace corvane {

namespace {

// The transparent strip over the divider: resize cursor while hovered, and a
// drag with no minimum distance measured from the press in global coordinates.
class ResizerHitArea : public QWidget
{
public:
    ResizerHitArea(PanelResizer *resizer, QWidget *parent) : QWidget(parent), m_resizer(resizer)
    {
        setObjectName(QStringLiteral("panelResizerHitArea"));
        setAccessibleName(QStringLiteral("Resize panel"));
        setCursor(Qt::SizeHorCursor);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // The press stores the global x and calls dragChanged(0) so the start width is taken
        // before any move. Global coordinates keep the offset steady while the strip itself moves
        // along with the divider.
        m_pressX = event->globalPosition().x();
        m_resizer->dragChanged(0);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Hover moves without a left press leave m_pressX empty and change nothing.
        if (m_pressX)
            m_resizer->dragChanged(event->globalPosition().x() - *m_pressX);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release of another button, or one with no recorded press, ends no drag.
        if (event->button() != Qt::LeftButton || !m_pressX)
            return;
        m_pressX.reset();
        m_resizer->dragEnded();
    }

private:
    PanelResizer *m_resizer;
    std::optional<double> m_pressX;
};

} // namespace

PanelResizer::PanelResizer(WidthBinding width, WidthRange range, double headerHeight,
                           std::function<void(double)> onCommit, QWidget *parent)
    : QWidget(parent), m_width(std::move(width)), m_range(range), m_headerHeight(headerHeight),
      m_onCommit(std::move(onCommit))
{
    setObjectName(QStringLiteral("panelResizer"));
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    placeHitArea();
}

PanelResizer::~PanelResizer()
{
    // The strip is a child of the parent, not of this widget, so it would outlive the divider; the
    // QPointer is null if the parent already deleted it.
    delete m_hitArea;
}

void PanelResizer::dragChanged(double translationX)
{
    // The start width is read once per drag, on the first call, and each later call adds the whole
    // travel to it: a start of 240 and a travel of -30 gives 210, whatever moves came between.
    if (!m_dragStartWidth)
        m_dragStartWidth = m_width.get();
    double next = *m_dragStartWidth + translationX;
    if (next < m_range.lower)
        next = m_range.lower;
    // Written as a negated less-than so a NaN width also ends at upper. When lower exceeds upper,
    // upper wins.
    if (!(next < m_range.upper))
        next = m_range.upper;
    m_width.set(next);
}

void PanelResizer::dragEnded()
{
    if (m_onCommit)
        m_onCommit(m_width.get());
    // Cleared so the next press reads the bound width afresh.
    m_dragStartWidth.reset();
}

void PanelResizer::paintEvent(QPaintEvent *)
{
    // The grey line starts below the rounded header height; a divider no taller than that paints
    // nothing.
    const int top = m_headerHeight > 0 ? int(std::round(m_headerHeight)) : 0;
    if (top >= height())
        return;
    QPainter painter(this);
    QColor gray(0x8E, 0x8E, 0x93);
    gray.setAlphaF(0.3f);
    painter.fillRect(QRect(0, top, width(), height() - top), gray);
}

bool PanelResizer::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::ParentChange:
        placeHitArea();
        break;
    // Only hiding is handled here; Show goes through placeHitArea, which copies this widget's
    // visibility to the strip.
    case QEvent::Hide:
        if (m_hitArea)
            m_hitArea->hide();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool PanelResizer::eventFilter(QObject *watched, QEvent *event)
{
    // Panes added after the divider would otherwise cover its strip.
    if (watched == parentWidget() &&
        (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest))
        placeHitArea();
    return QWidget::eventFilter(watched, event);
}

void PanelResizer::placeHitArea()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // The first placement creates the strip and watches the host; after a reparent, the filter
    // moves from the old host to the new one.
    if (!m_hitArea) {
        m_hitArea = new ResizerHitArea(this, host);
        host->installEventFilter(this);
    } else if (m_hitArea->parentWidget() != host) {
        if (QWidget *oldHost = m_hitArea->parentWidget())
            oldHost->removeEventFilter(this);
        m_hitArea->setParent(host);
        host->installEventFilter(this);
    }
    // With kHitWidth 11 and a width of 1, reach is 5, so the strip spans from x-5 to x+6, centred
    // on the line.
    const int reach = (kHitWidth - width()) / 2;
    m_hitArea->setGeometry(x() - reach, y(), kHitWidth, height());
    m_hitArea->setVisible(isVisible());
    // Raised on every placement so later siblings do not cover it.
    m_hitArea->raise();
}

ResizableHSplit::ResizableHSplit(WidthBinding persistedWidth, WidthRange range, double headerHeight,
                                 QWidget *leading, QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_persistedWidth(std::move(persistedWidth)), m_leading(leading), m_trailing(trailing)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The resizer reads effectiveWidth and writes only the live width, so a drag never touches the
    // caller's width until commit.
    m_resizer = new PanelResizer(
        WidthBinding{[this] { return effectiveWidth(); }, [this](double w) { setLiveWidth(w); }}, range,
        headerHeight, [this](double w) { commit(w); }, this);
    row->addWidget(m_leading);
    row->addWidget(m_resizer);
    row->addWidget(m_trailing, 1);
    m_trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    refresh();
}

double ResizableHSplit::effectiveWidth() const
{
    return m_liveWidth ? *m_liveWidth : m_persistedWidth.get();
}

void ResizableHSplit::refresh()
{
    // Rounded and floored at zero: 210.6 gives 211, and -4 gives 0.
    m_leading->setFixedWidth(std::max(0, int(std::round(effectiveWidth()))));
}

void ResizableHSplit::setLiveWidth(std::optional<double> width)
{
    m_liveWidth = width;
    refresh();
}

void ResizableHSplit::commit(double width)
{
    m_persistedWidth.set(width);
    // Cleared after the write, so refresh then reads the value just persisted.
    setLiveWidth(std::nullopt);
}

} // namespace corvane
