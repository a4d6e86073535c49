/*
 * A plain text editor with a line-number gutter on the left and a find bar on top that is created
 * on first use. layoutMargins() reserves viewport margins for both and places the two child
 * widgets in them. It runs again when the line count, the size or the bar's visibility changes.
 * The gutter widget paints through paintGutter(), which walks the visible blocks, and the editor's
 * scroll and repaint requests are mirrored onto it.
 */
#include "Views/Files/LineNumberedEdit.h"

#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>
#include <QTextBlock>

#include "Views/Files/FindBar.h"

namespace corvane {

namespace {

// Holds no logic of its own: its width and its painting both come from the editor.
class Gutter : public QWidget
{
public:
    explicit Gutter(LineNumberedEdit *edit) : QWidget(edit), m_edit(edit) {}
    QSize sizeHint() const override { return {m_edit->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent *event) override { m_edit->paintGutter(event); }

private:
    LineNumberedEdit *m_edit;
};

} // namespace

LineNumberedEdit::LineNumberedEdit(QWidget *parent) : QPlainTextEdit(parent), m_gutter(new Gutter(this))
{
    // More lines can need one more digit and so a wider gutter.
    connect(this, &QPlainTextEdit::blockCountChanged, this, &LineNumberedEdit::layoutMargins);
    // A vertical scroll shifts the gutter by the same dy; any other update repaints just the
    // matching strip.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (dy)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    auto *find = new QShortcut(QKeySequence::Find, this);
    // Active while focus is in the editor or any of its children, so Ctrl+F also works from the
    // find field.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] { findBar()->open(); });
    layoutMargins();
}

FindBar *LineNumberedEdit::findBar()
{
    if (!m_findBar) {
        m_findBar = new FindBar(this);
        connect(m_findBar, &FindBar::visibilityChanged, this, &LineNumberedEdit::layoutMargins);
    }
    return m_findBar;
}

void LineNumberedEdit::layoutMargins()
{
    // The bar's height counts only while it is shown; when hidden, the top margin is 0 and the bar
    // gets zero height.
    const int top = m_findBar && m_findBar->isVisibleTo(this) ? m_findBar->sizeHint().height() : 0;
    setViewportMargins(gutterWidth(), top, 0, 0);
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left(), area.top() + top, gutterWidth(), area.height() - top);
    if (m_findBar)
        m_findBar->setGeometry(area.left(), area.top(), area.width(), top);
}

int LineNumberedEdit::gutterWidth() const
{
    // Width follows the digit count of the line count, never below three: 1500 lines give 12
    // pixels plus four widths of "9".
    const int digits = QString::number(std::max(1, blockCount())).size();
    return 12 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(3, digits);
}

void LineNumberedEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // The contents rect changes with the size, so the gutter and bar are placed again.
    layoutMargins();
}

void LineNumberedEdit::paintGutter(QPaintEvent *event)
{
    QPainter p(m_gutter);
    QColor number = palette().color(QPalette::Text);
    number.setAlphaF(0.45f);
    p.setPen(number);
    p.setFont(font());
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        // Only blocks overlapping the update rectangle are drawn, numbered from 1, with 6 pixels
        // of right padding.
        if (block.isVisible() && top + height >= event->rect().top())
            p.drawText(0, top, m_gutter->width() - 6, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
        block = block.next();
        top += height;
    }
}

} // namespace corvane
