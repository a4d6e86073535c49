#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace corvane::test {

// A small PNG of one colour, as an avatar service would send.
inline QByteArray pngImage(const QColor &colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray pngImage(const QColor &colour, int size = 8)
{
    return pngImage(colour, QSize(size, size));
}

} // namespace corvane::test
