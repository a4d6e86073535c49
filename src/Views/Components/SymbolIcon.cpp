#include "Views/Components/SymbolIcon.h"

#include <memory>

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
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
    static const QHash<QString, Entry> entries = [] {
        initIconResources();
        QHash<QString, Entry> result;
        QFile file(QStringLiteral(":/icons/symbols.txt"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            qFatal("the icon table is not embedded");
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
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
    TintedSvgEngine(const QByteArray &svg, const QColor &color) : m_svg(svg), m_color(color)
    {
        m_svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // Parsed on first use only: QIcon::paint comes here on every repaint.
        if (!m_renderer)
            m_renderer = std::make_shared<QSvgRenderer>(m_svg);
        painter->save();
        painter->setOpacity(painter->opacity() * m_color.alphaF() * (mode == QIcon::Disabled ? 0.35 : 1.0));
        m_renderer->render(painter, QRectF(rect));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QString key =
            QStringLiteral("%1x%2@%3/%4").arg(size.width()).arg(size.height()).arg(scale).arg(int(mode));
        if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
            return *it;
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(), pm.size()), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        m_cache.insert(key, pm);
        return pm;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new TintedSvgEngine(*this); }
    QString key() const override { return QStringLiteral("corvane-tinted-svg"); }

private:
    QByteArray m_svg;
    QColor m_color;
    std::shared_ptr<QSvgRenderer> m_renderer; // shared with clones, like the SVG itself
    QHash<QString, QPixmap> m_cache;
};

QByteArray svgFor(const QString &lucide)
{
    static QHash<QString, QByteArray> cache;
    if (const auto it = cache.constFind(lucide); it != cache.constEnd())
        return *it;
    QFile file(QStringLiteral(":/icons/lucide/%1.svg").arg(lucide));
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
    return QIcon(new TintedSvgEngine(svg, color));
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
    return table().value(name).lucide;
}

std::optional<QColor> assetColor(const QString &name)
{
    return table().value(name).color;
}

} // namespace SymbolIcon

} // namespace corvane
