#pragma once

#include <optional>

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace corvane {

// The analytics client: each signal or error report is one JSON POST to the analytics address
// (a setting), sent and forgotten. It carries the application's identifier, the name, the
// string parameters and the application's version: no user identifier, host name or path.
// Nothing is stored. Callable from any thread.
namespace AnalyticsClient {

inline const QString applicationID = QStringLiteral("6C3E9B2A-41D7-4F85-9A0E-2B7D5C1F8E34");

// The configured analytics address, when set and allowed.
std::optional<QUrl> endpoint();

QJsonObject signalPayload(const QString &name, const QHash<QString, QString> &parameters);
QJsonObject errorPayload(const QString &identifier, const QString &category, const std::optional<QString> &message,
                         const QHash<QString, QString> &parameters);

void sendSignal(const QString &name, const QHash<QString, QString> &parameters);
void sendError(const QString &identifier, const QString &category, const std::optional<QString> &message,
               const QHash<QString, QString> &parameters);

} // namespace AnalyticsClient

} // namespace corvane
