/*
 * Reads the tracker addresses from user settings with built-in defaults, and holds small helpers
 * that turn reply data into strings, dates and optional text. Each address is read again on every
 * call, trimmed, and a blank value means the default. pool() is a lazily made pool of two threads
 * shared by the trackers' fetches.
 */
#include "Services/TrackerEndpoints.h"

#include <QStringDecoder>
#include <QThreadPool>

#include "Platform/HttpClient.h"
#include "Platform/UserDefaults.h"

namespace corvane::TrackerEndpoints {

namespace {
QString setting(const QString &key, const QString &fallback)
{
    // Whitespace counts as unset: a stored "  " falls back to the default.
    const QString value = UserDefaults::standard().stringValue(key).trimmed();
    return value.isEmpty() ? fallback : value;
}
} // namespace

QUrl authorizeUrl() { return QUrl(setting(kAuthorizeKey, QStringLiteral("https://auth.atlassian.com/authorize"))); }
QUrl gatewayUrl() { return QUrl(setting(kGatewayKey, QStringLiteral("https://api.atlassian.com"))); }
QString siteDomain() { return setting(kSiteDomainKey, QStringLiteral("atlassian.net")); }
// No default: while unset this gives an empty QUrl.
QUrl tokenServiceUrl() { return QUrl(setting(kTokenServiceKey, QString())); }
QString clientId() { return setting(kClientIdKey, QString()); }
QUrl linearGraphQLUrl() { return QUrl(setting(kLinearKey, QStringLiteral("https://api.linear.app/graphql"))); }

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

} // namespace corvane::TrackerEndpoints

namespace corvane::TrackerReply {

std::optional<QString> errorBody(const QByteArray &body)
{
    // Decodes the whole body at once; any invalid UTF-8 sequence sets hasError and the body is
    // dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    // Cut to 200 characters before trimming, so leading spaces count toward the 200.
    return decoded.left(200).trimmed();
}

std::optional<QDateTime> date(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString text(const QJsonObject &object, const QString &key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString transportDetail(const HttpError &error)
{
    return error.description();
}

QThreadPool *pool()
{
    // Made on first call and never deleted; at most two fetches run at once.
    static QThreadPool *workers = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("Trackers"));
        p->setMaxThreadCount(2);
        return p;
    }();
    return workers;
}

} // namespace corvane::TrackerReply
