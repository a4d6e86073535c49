#pragma once

#include <array>

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QStringView>

#include "Platform/Widgets/GlyphCells.h"

class QFont;
class QPainter;

namespace corvane {

// Plain text of printable ASCII on a grid of fixed-width cells, drawn as glyph runs: each
// character's glyph is looked up once per font, the text of a whole paint is gathered and
// then drawn with one run per colour, so a repaint shapes no text and pays the painter's set-up
// once per colour instead of once per piece of text. Spaces draw nothing. Where the frame allows
// it, printable ASCII on a solid background is copied from cells drawn once (GlyphCells).
class AsciiGlyphRun
{
public:
    void setFont(const QFont &font);
    // Adds `text` from the baseline point `origin`, one character every `advance` pixels.
    // Returns false, adding nothing, when a character is outside printable ASCII or the font
    // lacks its glyph: the caller then draws that text itself.
    bool add(QPointF origin, QStringView text, qreal advance, const QColor &color);
    // Adds one character of any kind from the baseline point `origin`; false, adding nothing,
    // when the font lacks its glyph.
    bool addCharacter(QPointF origin, QChar character, const QColor &color);
    // Draws what was added since the last flush, and forgets it.
    void flush(QPainter &painter);

private:
    struct Batch
    {
        QColor color;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    Batch &batchFor(const QColor &color);

    QRawFont m_raw;
    std::array<quint32, 128> m_glyphs{}; // 0: no glyph
    QHash<char16_t, quint32> m_otherGlyphs;
    QList<Batch> m_batches;
    GlyphCells m_cells;
};

} // namespace corvane
