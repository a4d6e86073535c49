/*
 * Builds the JSON payloads for analytics signals and error reports, and posts them to the
 * configured endpoint without waiting for an answer. Both payloads carry the app identifier, a
 * kind, the string parameters as a nested object, and the build's version macro. Only errors add
 * an identifier, a category and an optional message.
 */
#include "Services/AnalyticsClient.h"

#include <QJsonDocument>

#include "Platform/HttpClient.h"
#include "Services/ServiceAddress.h"

namespace corvane::AnalyticsClient {

namespace {

QJsonObject parametersObject(const QHash<QString, QString> &parameters)
{
    QJsonObject object;
    // Each string pair becomes one JSON string field.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

void post(const QJsonObject &payload)
{
    const std::optional<QUrl> url = endpoint();
    // With no endpoint configured, nothing is sent and no error is raised.
    if (!url)
        return;
    // Fire and forget: the answer is not looked at.
    (void)HttpClient(*url).postJson(url->toString(), QJsonDocument(payload));
}

} // namespace

std::optional<QUrl> endpoint()
{
    return ServiceAddress::configured(ServiceAddress::analyticsEndpointKey);
}

QJsonObject signalPayload(const QString &name, const QHash<QString, QString> &parameters)
{
    return {
        {QStringLiteral("appID"), applicationID},
        {QStringLiteral("kind"), QStringLiteral("signal")},
        {QStringLiteral("name"), name},
        {QStringLiteral("parameters"), parametersObject(parameters)},
        {QStringLiteral("appVersion"), QStringLiteral(CORVANE_VERSION)},
    };
}

QJsonObject errorPayload(const QString &identifier, const QString &category, const std::optional<QString> &message,
                         const QHash<QString, QString> &parameters)
{
    QJsonObject object{
        {QStringLiteral("appID"), applicationID},
        {QStringLiteral("kind"), QStringLiteral("error")},
        {QStringLiteral("identifier"), identifier},
        {QStringLiteral("category"), category},
        {QStringLiteral("parameters"), parametersObject(parameters)},
        {QStringLiteral("appVersion"), QStringLiteral(CORVANE_VERSION)},
    };
    // The message key is left out entirely, not set to null, when there is no message.
    if (message)
        object.insert(QStringLiteral("message"), *message);
    return object;
}

void sendSignal(const QString &name, const QHash<QString, QString> &parameters)
{
    post(signalPayload(name, parameters));
}

void sendError(const QString &identifier, const QString &category, const std::optional<QString> &message,
               const QHash<QString, QString> &parameters)
{
    post(errorPayload(identifier, category, message, parameters));
}

} // namespace corvane::AnalyticsClient
