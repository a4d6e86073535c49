/*
 * Turns the app's symbol names into tinted SVG icons. An embedded text table, read once into a
 * hash, maps each name to a Lucide icon name and an optional fixed colour, and each icon's SVG is
 * read once and cached. Every QIcon gets a TintedSvgEngine that writes the colour into the SVG,
 * parses it once per icon and colour into a shared renderer, and keeps rendered pixmaps in
 * QPixmapCache by size, scale and mode.
 */
#include "Views/Components/SymbolIcon.h"

#include <memory>

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSvgRenderer>

static void initIconResources()
{
    // The resources live in a static library: pull them in explicitly.
    Q_INIT_RESOURCE(icons);
}

namespace corvane {

namespace {

struct Entry
{
    QString lucide;
    std::optional<QColor> color;
};

const QHash<QString, Entry> &table()
{
    // Built on the first call only; a missing resource stops the program through qFatal.
    static const QHash<QString, Entry> entries = [] {
        initIconResources();
        QHash<QString, Entry> result;
        QFile file(QStringLiteral(":/icons/symbols.txt"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            qFatal("the icon table is not embedded");
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            // Blank lines and lines starting with # are skipped; a line splits on whitespace into
            // name, Lucide name and an optional colour. A later line with the same name replaces
            // the earlier one.
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
            if (fields.size() < 2)
                continue;
            Entry entry{fields.at(1), std::nullopt};
            if (fields.size() > 2)
                entry.color = QColor(fields.at(2));
            result.insert(fields.at(0), entry);
        }
        return result;
    }();
    return entries;
}

// Renders the tinted SVG at whatever size and device pixel ratio Qt asks for,
// so icons stay sharp under zoom and on high-density screens.
class TintedSvgEngine : public QIconEngine
{
public:
    TintedSvgEngine(const QString &lucide, const QByteArray &svg, const QColor &color)
        : m_svg(svg), m_color(color),
          m_key(QStringLiteral("symbol:%1:%2").arg(lucide, color.name(QColor::HexArgb)))
    {
        // Only the RGB goes into the SVG; the alpha is applied as painter opacity in paint.
        m_svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        // Disabled icons draw at 35% of the colour's alpha: an alpha of 0.5 gives 0.175.
        painter->setOpacity(painter->opacity() * m_color.alphaF() * (mode == QIcon::Disabled ? 0.35 : 1.0));
        renderer().render(painter, QRectF(rect));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Panes draw the same symbols in the same colours: one rendering serves them all.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The key adds size, scale and mode to the engine key, e.g. a 16 by 16 icon at scale 2 in
        // Normal mode appends 16x16@2/0.
        const QString key = QStringLiteral("%1:%2x%3@%4/%5")
                                .arg(m_key)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(scale)
                                .arg(int(mode));
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        // Drawn at device pixels, then the ratio is set so the pixmap lays out at the asked
        // logical size.
        pm = QPixmap(size * scale);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(), pm.size()), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        QPixmapCache::insert(key, pm);
        return pm;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new TintedSvgEngine(*this); }
    QString key() const override { return QStringLiteral("corvane-tinted-svg"); }

private:
    // Parsed once per symbol and colour, on first use: QIcon::paint comes here on every repaint.
    QSvgRenderer &renderer()
    {
        // One hash for all engines, never emptied; clones copy m_key and so share the same
        // renderer.
        static QHash<QString, std::shared_ptr<QSvgRenderer>> parsed;
        std::shared_ptr<QSvgRenderer> &renderer = parsed[m_key];
        if (!renderer)
            renderer = std::make_shared<QSvgRenderer>(m_svg);
        return *renderer;
    }

    QByteArray m_svg;
    QColor m_color;
    QString m_key;
};

QByteArray svgFor(const QString &lucide)
{
    static QHash<QString, QByteArray> cache;
    if (const auto it = cache.constFind(lucide); it != cache.constEnd())
        return *it;
    QFile file(QStringLiteral(":/icons/lucide/%1.svg").arg(lucide));
    // A missing file caches an empty array, so the read is not tried again and icon returns a null
    // icon.
    QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    cache.insert(lucide, data);
    return data;
}

} // namespace

namespace SymbolIcon {

QIcon icon(const QString &name, const QColor &color)
{
    const auto it = table().constFind(name);
    if (it == table().constEnd()) {
        qWarning("no icon mapped for the symbol \"%s\"", qPrintable(name));
        return {};
    }
    const QByteArray svg = svgFor(it->lucide);
    if (svg.isEmpty())
        return {};
    return QIcon(new TintedSvgEngine(it->lucide, svg, color));
}

QIcon asset(const QString &name, const QColor &fallback)
{
    return icon(name, assetColor(name).value_or(fallback));
}

bool contains(const QString &name)
{
    return table().contains(name);
}

QString lucideName(const QString &name)
{
    // A name missing from the table gives a default Entry: an empty Lucide name and no colour.
    return table().value(name).lucide;
}

std::optional<QColor> assetColor(const QString &name)
{
    return table().value(name).color;
}

} // namespace SymbolIcon

} // namespace corvane
