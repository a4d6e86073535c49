/*
 * Answers avatar lookups from an in-memory table keyed by the normalized address, and on a miss
 * starts at most one download per address. A download is tried only when a base address is set and
 * passes ServiceAddress::isAllowed. Its reply is handled on the main thread: the picture is drawn
 * into a size×size square, stored, and AppNotifications posts avatarLoaded so views can ask again.
 * The in-flight set is what keeps repeated lookups during a download from starting more requests.
 */
#include "Services/AvatarService.h"

#include <QCryptographicHash>
#include <QPainter>

#include "Platform/AppNotifications.h"
#include "Platform/HttpClient.h"
#include "Platform/MainThread.h"
#include "Platform/TestEnvironment.h"
#include "Services/ServiceAddress.h"

namespace corvane {

AvatarService &AvatarService::shared()
{
    // Created on first use and never deleted, so the returned reference stays valid until the
    // process ends.
    static AvatarService *service = new AvatarService;
    return *service;
}

QString AvatarService::normalized(const QString &email)
{
    QString text = email.toLower();
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString AvatarService::hash(const QString &normalizedEmail)
{
    // The 16-byte digest becomes 32 hexadecimal characters, which form the path segment appended
    // to the base address.
    return QString::fromLatin1(QCryptographicHash::hash(normalizedEmail.toUtf8(), QCryptographicHash::Md5).toHex());
}

QImage AvatarService::avatar(const QString &email, int size)
{
    const QString key = normalized(email);
    // A hit is returned whatever size is asked for now, because the key holds no size.
    if (const auto it = m_cache.constFind(key); it != m_cache.cend())
        return *it;
    // The fetch uses the normalized key, so isFetching and the later cache insert agree with this
    // lookup.
    startFetch(key, size);
    return {};
}

void AvatarService::clearForTesting()
{
    m_cache.clear();
    m_inFlight.clear();
}

void AvatarService::startFetch(const QString &email, int size)
{
    if (m_inFlight.contains(email))
        return;
    // Under the test harness the public service is never asked: tests set their own address.
    const QString base = ServiceAddress::text(ServiceAddress::avatarBaseKey, TestEnvironment::isRunningXCTest()
                                                                                 ? QString()
                                                                                 : ServiceAddress::defaultAvatarBase);
    // With no base address nothing is marked in flight, so every lookup returns a null image and
    // tries again.
    if (base.isEmpty())
        return;
    // The service is asked for twice the drawn size; for size 20 the query is "?s=40&d=retro".
    const QUrl url(base + hash(email) + QStringLiteral("?s=%1&d=retro").arg(size * 2), QUrl::StrictMode);
    if (!ServiceAddress::isAllowed(url))
        return;
    // Marked only after every check has passed, so an address that is turned away never stays
    // stuck in flight.
    m_inFlight.insert(email);
    HttpClient(url).send("GET", url.toString()).then(
        MainThread::anchor(), MainThread::guarded(this, [this, email, size](HttpResult<HttpResponse> result) {
            // Cleared before any early return, so a failed or unreadable reply lets the next
            // lookup start a new fetch.
            m_inFlight.remove(email);
            if (!result || result->statusCode != 200)
                return;
            const QImage downloaded = QImage::fromData(result->body);
            if (downloaded.isNull())
                return;
            QImage square(size, size, QImage::Format_ARGB32_Premultiplied);
            square.fill(Qt::transparent);
            QPainter painter(&square);
            // Source mode copies the picture's own alpha instead of blending it over the
            // transparent fill; the picture is stretched to the square whatever its aspect ratio.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(0, 0, size, size), downloaded);
            painter.end();
            m_cache.insert(email, square);
            // Posted only after a picture has been cached, so a listener that calls avatar again
            // gets it.
            AppNotifications::instance().post(AppNotifications::avatarLoaded);
        }));
}

} // namespace corvane
