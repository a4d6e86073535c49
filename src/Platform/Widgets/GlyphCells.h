#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRawFont>
#include <QRect>

class QPainter;

namespace corvane {

// Glyphs copied into a raster frame instead of blended into it. Drawn on a solid opaque
// background, a glyph always comes out as the same pixels, so each (glyph, colour,
// background) is drawn once by the painter into a small image and later frames copy those
// pixels: no coverage blending per pixel, no per-glyph bookkeeping in the paint engine.
// A copy is made only where the result is the painter's own to the pixel: a 32-bit image
// frame at a whole-number scale, a glyph origin on a device pixel, the glyph's whole box
// inside the clip and of one opaque colour. Everything else is left for the caller to draw
// normally. The first copy from each new set of cells is checked against the painter's own
// drawing; a mismatch turns copying off for that kind of frame. The cells of one font are
// shared by every instance on the GUI thread, so many views on one font hold one set.
class GlyphCells
{
public:
    // The glyphs that may be copied; any other is always drawn normally.
    void setFont(const QRawFont &font, const QList<quint32> &glyphs);
    // Prepares copies into `painter`'s frame; false when that frame takes none. The painter's
    // state (transform, clip, composition) must not change until the last copy.
    bool begin(QPainter &painter);
    // Copies `glyph` with its baseline origin at `origin` (logical coordinates) in `color`;
    // false when the caller must draw it. Only after a successful begin().
    bool copy(quint32 glyph, QPointF origin, const QColor &color);

private:
    // A glyph's inked pixels around its origin; empty for a glyph that draws nothing.
    struct Box
    {
        QRect rect; // relative to the origin
        bool usable = false;
    };
    struct Boxes
    {
        QList<Box> boxes; // per slot
    };
    struct Cells
    {
        std::vector<quint32> pixels; // each slot's box, rows packed
        QList<int> offsets;          // per slot, into pixels
        enum class Check : std::uint8_t
        {
            pending,
            matched,
            differed
        } check = Check::pending;
    };
    struct Key
    {
        quint64 color = 0;
        quint32 background = 0;
        int kind = 0; // frameKind()
        bool widget = false;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, key.color, key.background, key.kind, key.widget);
    }

    struct Store
    {
        QRawFont font;
        QList<quint32> requested;
        QList<quint32> glyphs;            // per slot
        std::vector<std::int16_t> slotOf; // per glyph index: its slot, or -1
        QSize slotSize;
        QPoint slotOrigin;
        QHash<int, Boxes> boxes; // per frameKind()
        QHash<Key, Cells> cells;
        QHash<std::pair<int, bool>, bool> refused; // frame kinds whose drawing did not match

        QImage drawSlots(int kind, quint32 background, const QColor &color) const;
        const Boxes &boxesFor(int kind);
        Cells &cellsFor(const Key &key, const QColor &color, const Boxes &frameBoxes);
    };
    // A frame's pixel format and scale in one number.
    static int frameKind(QImage::Format format, int scale) { return int(format) * 8 + scale; }
    static std::shared_ptr<Store> storeFor(const QRawFont &font, const QList<quint32> &glyphs);
    bool checkAgainstPainter(Cells &cells, int slot, QPointF origin, QPoint at, const QColor &color);

    std::shared_ptr<Store> m_store;

    // The frame of the paint in progress.
    QPainter *m_painter = nullptr;
    QImage *m_frame = nullptr;
    const Boxes *m_frameBoxes = nullptr;
    QList<QRect> m_clip; // device pixels
    QPoint m_offset;     // logical to device, after the scale
    int m_scale = 1;
    int m_kind = 0;
    bool m_widget = false;
    Key m_lastKey;
    Cells *m_lastCells = nullptr;
    std::vector<quint32> m_backgroundRow;
};

} // namespace corvane
