/*
 * A single-line plain-text label that keeps the full text apart from what it displays. It shows
 * that text elided to its current width, capped by an optional maximum, and re-elides whenever the
 * text, the cap, its size or its font changes. It asks for the text's natural width as its size
 * hint and for room for about three ellipses as its minimum.
 */
#include "Views/Components/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace corvane {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString &text)
{
    if (text == m_fullText)
        return;
    m_fullText = text;
    // The tooltip always holds the unelided text, so text that has been cut short can still be
    // read in full.
    setToolTip(text);
    updateGeometry();
    updateElided();
}

void ElidedLabel::setMaximumTextWidth(int width)
{
    m_maximumTextWidth = width;
    updateGeometry();
    updateElided();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The 2 extra pixels keep a label at its natural width from eliding its last letter.
    int width = metrics.horizontalAdvance(m_fullText) + 2;
    if (m_maximumTextWidth > 0)
        width = std::min(width, m_maximumTextWidth);
    return {width, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // The minimum is the smaller of the natural width and three ellipsis widths, so a layout can
    // squeeze the label to a stub but never below its own text.
    return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("…")) * 3),
            metrics.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateElided();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        updateElided();
    }
}

void ElidedLabel::updateElided()
{
    int width = this->width();
    if (m_maximumTextWidth > 0)
        width = std::min(width, m_maximumTextWidth);
    // QLabel::setText shows only the elided copy; m_fullText keeps the source.
    setText(QFontMetrics(font()).elidedText(m_fullText, m_mode, width));
}

} // namespace corvane
