#include "Platform/Widgets/GlyphCells.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

namespace corvane {

namespace {

// Sets of cells kept at most: each is a few kilobytes; a paint uses a handful.
constexpr int kMaxCells = 128;
// A clip of more pieces than this is not worth searching per glyph.
constexpr int kMaxClipRects = 16;
// Device pixel ratios copied at; a frame kind holds the scale in three bits.
constexpr int kMaxScale = 4;

bool integral(qreal value)
{
    return value == std::floor(value) && std::abs(value) < 1e6;
}

} // namespace

std::shared_ptr<GlyphCells::Store> GlyphCells::storeFor(const QRawFont &font, const QList<quint32> &glyphs)
{
    // Views come and go; their fonts' cells go with the last of them.
    static QList<std::weak_ptr<Store>> stores;
    stores.removeIf([](const std::weak_ptr<Store> &store) { return store.expired(); });
    for (const std::weak_ptr<Store> &weak : std::as_const(stores)) {
        std::shared_ptr<Store> store = weak.lock();
        if (store && store->font == font && store->requested == glyphs)
            return store;
    }
    auto store = std::make_shared<Store>();
    store->font = font;
    store->requested = glyphs;
    for (const quint32 glyph : glyphs) {
        if (glyph == 0 || glyph > 0x7FFF || (glyph < store->slotOf.size() && store->slotOf[glyph] >= 0))
            continue;
        if (glyph >= store->slotOf.size())
            store->slotOf.resize(glyph + 1, -1);
        store->slotOf[glyph] = std::int16_t(store->glyphs.size());
        store->glyphs.append(glyph);
    }
    // Room for any glyph of the font around its origin; a glyph reaching a slot's edge is
    // never copied, so a generous guess is all that is needed.
    const int em = std::max(4, int(std::ceil(font.ascent() + font.descent())));
    store->slotSize = QSize(2 * em, 2 * em);
    store->slotOrigin = QPoint(em / 2, em);
    stores.append(store);
    return store;
}

void GlyphCells::setFont(const QRawFont &font, const QList<quint32> &glyphs)
{
    m_frame = nullptr;
    m_lastCells = nullptr;
    m_store = font.isValid() ? storeFor(font, glyphs) : nullptr;
}

QImage GlyphCells::Store::drawSlots(int kind, quint32 background, const QColor &color) const
{
    // Drawn at the frame's scale, so the painter lays down the frame's own device pixels.
    const int scale = kind % 8;
    QImage image(QSize(slotSize.width() * int(glyphs.size()), slotSize.height()) * scale,
                 QImage::Format(kind / 8));
    image.setDevicePixelRatio(scale);
    image.fill(background);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    for (qsizetype slot = 0; slot < glyphs.size(); ++slot)
        positions.append(QPointF(slot * slotSize.width() + slotOrigin.x(), slotOrigin.y()));
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    QPainter painter(&image);
    painter.setPen(color);
    painter.drawGlyphRun(QPointF(0, 0), run);
    return image;
}

const GlyphCells::Boxes &GlyphCells::Store::boxesFor(int kind)
{
    if (const auto found = boxes.constFind(kind); found != boxes.cend())
        return *found;
    // White on black: any coverage at all changes a pixel, so this finds every pixel a glyph
    // can touch in any colour.
    const quint32 black = 0xFF000000;
    const QImage image = drawSlots(kind, black, Qt::white);
    const int scale = kind % 8;
    const QSize size = slotSize * scale;
    Boxes found;
    for (qsizetype slot = 0; slot < glyphs.size(); ++slot) {
        const int left = int(slot) * size.width();
        int minX = size.width(), maxX = -1, minY = size.height(), maxY = -1;
        for (int y = 0; y < size.height(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y)) + left;
            for (int x = 0; x < size.width(); ++x) {
                if (line[x] != black) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
        }
        Box box;
        if (maxX < 0) {
            box.usable = true; // draws nothing
        } else {
            box.rect = QRect(QPoint(minX, minY), QPoint(maxX, maxY)).translated(-slotOrigin * scale);
            box.usable = minX > 0 && minY > 0 && maxX < size.width() - 1 && maxY < size.height() - 1;
        }
        found.boxes.append(box);
    }
    return *boxes.insert(kind, found);
}

GlyphCells::Cells &GlyphCells::Store::cellsFor(const Key &key, const QColor &color, const Boxes &frameBoxes)
{
    if (const auto found = cells.find(key); found != cells.end())
        return *found;
    if (cells.size() >= kMaxCells)
        cells.clear();
    const QImage image = drawSlots(key.kind, key.background, color);
    const int scale = key.kind % 8;
    Cells made;
    for (qsizetype slot = 0; slot < glyphs.size(); ++slot) {
        made.offsets.append(int(made.pixels.size()));
        const Box &box = frameBoxes.boxes[slot];
        if (!box.usable || box.rect.isEmpty())
            continue;
        const QPoint at = box.rect.topLeft() + (slotOrigin + QPoint(int(slot) * slotSize.width(), 0)) * scale;
        for (int y = 0; y < box.rect.height(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(at.y() + y)) + at.x();
            made.pixels.insert(made.pixels.end(), line, line + box.rect.width());
        }
    }
    return *cells.insert(key, std::move(made));
}

bool GlyphCells::begin(QPainter &painter)
{
    m_frame = nullptr;
    m_lastCells = nullptr;
    if (!m_store || m_store->glyphs.isEmpty())
        return false;
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto *frame = static_cast<QImage *>(device);
    // Pixels are written where the engine writes them: into the frame's own, unshared data.
    if ((frame->format() != QImage::Format_RGB32 && frame->format() != QImage::Format_ARGB32_Premultiplied) ||
        !frame->isDetached())
        return false;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return false;
    // Whole device pixels only: a scale (a device pixel ratio shows here) of a whole number, no
    // fractions, no rotation.
    const QTransform transform = painter.deviceTransform();
    const int scale = int(transform.m11());
    if (transform.type() > QTransform::TxScale || transform.m11() != transform.m22() ||
        transform.m11() != scale || scale < 1 || scale > kMaxScale || !integral(transform.dx()) ||
        !integral(transform.dy()))
        return false;
    const bool widget = painter.device() && painter.device()->devType() == QInternal::Widget;
    const int kind = frameKind(frame->format(), scale);
    if (m_store->refused.value({kind, widget}))
        return false;
    QRegion clip(frame->rect());
    if (const QRegion system = engine->systemClip(); !system.isEmpty())
        clip &= system;
    if (painter.hasClipping())
        clip &= transform.map(painter.clipRegion());
    if (clip.rectCount() > kMaxClipRects)
        return false;
    m_clip = QList<QRect>(clip.begin(), clip.end());
    m_painter = &painter;
    m_frame = frame;
    m_widget = widget;
    m_offset = QPoint(int(transform.dx()), int(transform.dy()));
    m_scale = scale;
    m_kind = kind;
    m_frameBoxes = &m_store->boxesFor(kind);
    return true;
}

bool GlyphCells::checkAgainstPainter(Cells &cells, int slot, QPointF origin, QPoint at, const QColor &color)
{
    // The painter draws this one itself; its pixels must be the cells' exactly.
    QGlyphRun run;
    run.setRawFont(m_store->font);
    run.setGlyphIndexes({m_store->glyphs[slot]});
    run.setPositions({origin});
    m_painter->setPen(color);
    m_painter->drawGlyphRun(QPointF(0, 0), run);
    const Box &box = m_frameBoxes->boxes[slot];
    const quint32 *cell = cells.pixels.data() + cells.offsets[slot];
    const qsizetype stride = m_frame->bytesPerLine();
    const uchar *bits = m_frame->constBits();
    bool same = true;
    for (int y = 0; y < box.rect.height() && same; ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(bits + (at.y() + box.rect.top() + y) * stride) +
                           at.x() + box.rect.left();
        same = std::equal(line, line + box.rect.width(), cell + y * box.rect.width());
    }
    if (same) {
        cells.check = Cells::Check::matched;
    } else {
        cells.check = Cells::Check::differed;
        m_store->refused.insert({m_kind, m_widget}, true);
        m_frame = nullptr;
    }
    return true;
}

bool GlyphCells::copy(quint32 glyph, QPointF origin, const QColor &color)
{
    if (!m_frame || glyph >= m_store->slotOf.size() || m_store->slotOf[glyph] < 0)
        return false;
    const int slot = m_store->slotOf[glyph];
    const Box &box = m_frameBoxes->boxes[slot];
    if (!box.usable)
        return false;
    const qreal fx = origin.x() * m_scale + m_offset.x();
    const qreal fy = origin.y() * m_scale + m_offset.y();
    if (!integral(fx) || !integral(fy))
        return false;
    if (box.rect.isEmpty())
        return true;
    const QPoint at{int(fx), int(fy)};
    const QRect target = box.rect.translated(at);
    if (std::none_of(m_clip.cbegin(), m_clip.cend(), [&](const QRect &r) { return r.contains(target); }))
        return false;
    // One opaque colour under the whole box, or the glyph is blended by the painter.
    const qsizetype stride = m_frame->bytesPerLine();
    // The frame is unshared (checked in begin()): writing through its data detaches nothing.
    uchar *bits = const_cast<uchar *>(m_frame->constBits());
    const auto line = [&](int y) {
        return reinterpret_cast<quint32 *>(bits + (target.top() + y) * stride) + target.left();
    };
    const quint32 background = *line(0);
    if (qAlpha(background) != 255)
        return false;
    const int width = target.width();
    // Compared a row at a time against a row of the background colour.
    if (m_backgroundRow.size() < size_t(width) || m_backgroundRow.front() != background)
        m_backgroundRow.assign(std::max(size_t(width), m_backgroundRow.size()), background);
    const size_t rowBytes = size_t(width) * sizeof(quint32);
    for (int y = 0; y < target.height(); ++y) {
        if (std::memcmp(line(y), m_backgroundRow.data(), rowBytes) != 0)
            return false;
    }
    const Key key{quint64(color.rgba64()), background, m_kind, m_widget};
    if (!m_lastCells || !(key == m_lastKey)) {
        m_lastCells = &m_store->cellsFor(key, color, *m_frameBoxes);
        m_lastKey = key;
    }
    Cells &cells = *m_lastCells;
    switch (cells.check) {
    case Cells::Check::differed:
        return false;
    case Cells::Check::pending:
        return checkAgainstPainter(cells, slot, origin, at, color);
    case Cells::Check::matched:
        break;
    }
    const quint32 *cell = cells.pixels.data() + cells.offsets[slot];
    for (int y = 0; y < target.height(); ++y, cell += width)
        std::copy_n(cell, width, line(y));
    return true;
}

} // namespace corvane
