#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include "support/FakeHttpServer.h"
#include "support/PngImage.h"

namespace corvane::test {

// A stand-in image host's answer: a PNG picture of one colour.
inline FakeHttpServer::Response pngResponse(int width, int height)
{
    FakeHttpServer::Response r;
    r.body = pngImage(Qt::red, QSize(width, height));
    r.contentType = "image/png";
    return r;
}

// The value of one header (lower-case name) in every request the server had for a path, in
// order; empty where a request had none.
inline QList<QByteArray> headerValues(const FakeHttpServer &server, const QString &path,
                                      const QByteArray &name)
{
    QList<QByteArray> found;
    for (const FakeHttpServer::Request &request : server.requests())
        if (request.path == path)
            found.append(request.headers.value(name));
    return found;
}

} // namespace corvane::test
