#include "Services/ServiceAddress.h"

#include "Platform/UserDefaults.h"

namespace corvane::ServiceAddress {

bool isAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

QString text(const QString &key, const QString &fallback)
{
    return UserDefaults::standard().stringValue(key, fallback).trimmed();
}

std::optional<QUrl> configured(const QString &key, const QString &fallback)
{
    const QString value = text(key, fallback);
    if (value.isEmpty())
        return std::nullopt;
    const QUrl url(value, QUrl::StrictMode);
    if (!isAllowed(url))
        return std::nullopt;
    return url;
}

} // namespace corvane::ServiceAddress
