/*
 * Draws short runs of printable ASCII, plus single characters of any kind, by gathering glyph
 * indexes and positions into one batch per colour and drawing each batch as a single glyph run.
 * setFont must come first: it builds the ASCII glyph table and hands it to GlyphCells. add and
 * addCharacter then fill the batches, and flush draws them once per paint. flush first lets
 * GlyphCells copy whatever it can straight into the frame, then draws the rest. The batches
 * outlive each flush and are only emptied, so their storage is reused on the next paint.
 */
#include "Platform/Widgets/AsciiGlyphRun.h"

#include <QFont>
#include <QGlyphRun>
#include <QPainter>

namespace corvane {

void AsciiGlyphRun::setFont(const QFont &font)
{
    m_raw = QRawFont::fromFont(font);
    // Cleared so that no index from the previous font survives for a character the new font lacks;
    // the cached non-ASCII lookups and any pending batches also belong to the old font.
    m_glyphs.fill(0);
    m_otherGlyphs.clear();
    m_batches.clear();
    if (!m_raw.isValid()) {
        // An invalid font leaves GlyphCells without a store, so no copy can use the previous
        // font's cells.
        m_cells.setFont(m_raw, {});
        return;
    }
    // Only 0x20 to 0x7E are looked up; control characters and 0x7F stay 0, which add treats as "no
    // glyph".
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        const QChar ch(c);
        quint32 glyph = 0;
        int count = 1;
        // A character that maps to anything other than exactly one glyph is left at 0.
        if (m_raw.glyphIndexesForChars(&ch, 1, &glyph, &count) && count == 1)
            m_glyphs[c] = glyph;
    }
    // The whole 128-entry table goes over, zeros included; GlyphCells skips glyph 0.
    m_cells.setFont(m_raw, QList<quint32>(m_glyphs.cbegin(), m_glyphs.cend()));
}

bool AsciiGlyphRun::add(QPointF origin, QStringView text, qreal advance, const QColor &color)
{
    // The text is checked in full before anything is added, so a rejected text leaves the batches
    // untouched.
    for (const QChar c : text) {
        // A space needs no glyph of its own; anything else must have one.
        if (c.unicode() >= 128 || (m_glyphs[c.unicode()] == 0 && c != QLatin1Char(' ')))
            return false;
    }
    Batch *batch = &batchFor(color);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char(' '))
            continue;
        batch->glyphs.append(m_glyphs[text[i].unicode()]);
        // Each glyph sits at its own column even after skipped spaces: origin x 10 with advance 8
        // puts "a b" at 10 and 26.
        batch->positions.append(QPointF(origin.x() + qreal(i) * advance, origin.y()));
    }
    return true;
}

bool AsciiGlyphRun::addCharacter(QPointF origin, QChar character, const QColor &color)
{
    quint32 glyph = 0;
    if (character.unicode() < 128) {
        // ASCII comes straight from the table, so a control character yields 0 and is refused.
        glyph = m_glyphs[character.unicode()];
    } else if (const auto found = m_otherGlyphs.constFind(character.unicode());
               found != m_otherGlyphs.cend()) {
        glyph = *found;
    } else {
        int count = 1;
        if (!m_raw.isValid() || !m_raw.glyphIndexesForChars(&character, 1, &glyph, &count) || count != 1)
            glyph = 0;
        // Misses are stored as 0 too, so a missing character is looked up only once per font.
        m_otherGlyphs.insert(character.unicode(), glyph);
    }
    if (glyph == 0)
        return false;
    Batch &batch = batchFor(color);
    batch.glyphs.append(glyph);
    batch.positions.append(origin);
    return true;
}

AsciiGlyphRun::Batch &AsciiGlyphRun::batchFor(const QColor &color)
{
    for (Batch &batch : m_batches) {
        if (batch.color == color)
            return batch;
    }
    m_batches.append(Batch{color, {}, {}});
    // The reference points into m_batches and stays valid only until the next append.
    return m_batches.last();
}

void AsciiGlyphRun::flush(QPainter &painter)
{
    // When begin refuses the frame, every glyph stays in its batch and the painter draws it.
    const bool copying = m_cells.begin(painter);
    for (Batch &batch : m_batches) {
        if (copying) {
            // What cannot be copied stays in the batch for the painter.
            qsizetype kept = 0;
            // Compacts in place, keeping the order of the glyphs left for the painter.
            for (qsizetype i = 0; i < batch.glyphs.size(); ++i) {
                if (m_cells.copy(batch.glyphs[i], batch.positions[i], batch.color))
                    continue;
                batch.glyphs[kept] = batch.glyphs[i];
                batch.positions[kept] = batch.positions[i];
                ++kept;
            }
            batch.glyphs.resize(kept);
            batch.positions.resize(kept);
        }
        if (batch.glyphs.isEmpty())
            continue;
        {
            QGlyphRun run;
            run.setRawFont(m_raw);
            run.setGlyphIndexes(batch.glyphs);
            run.setPositions(batch.positions);
            painter.setPen(batch.color);
            // Positions are already absolute logical coordinates, so the run is drawn from (0, 0).
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        // Emptied once the run has let go of them, so they keep their room for the next paint.
        batch.glyphs.resize(0);
        batch.positions.resize(0);
    }
}

} // namespace corvane
