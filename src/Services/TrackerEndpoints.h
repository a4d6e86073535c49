#pragma once

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

class QThreadPool;

namespace corvane {

// The addresses the issue trackers are reached at. Settings without a screen, read on each
// request, so a test or an administrator can point them elsewhere. Main thread.
namespace TrackerEndpoints {

inline const QString kAuthorizeKey = QStringLiteral("atlassianAuthorizeURL");
inline const QString kGatewayKey = QStringLiteral("atlassianGatewayURL");
inline const QString kSiteDomainKey = QStringLiteral("atlassianSiteDomain");
inline const QString kTokenServiceKey = QStringLiteral("atlassianTokenServiceURL");
inline const QString kClientIdKey = QStringLiteral("atlassianClientID");
inline const QString kLinearKey = QStringLiteral("linearGraphQLURL");

// The cloud's authorisation page ("…/authorize").
QUrl authorizeUrl();
// The cloud's API gateway (accessible resources, the cloud search).
QUrl gatewayUrl();
// The bare site domain issue pages fall back to when no site is known.
QString siteDomain();
// The service that exchanges and refreshes sign-in codes; empty when this build has none.
QUrl tokenServiceUrl();
// The registered application's client id; empty when this build has none.
QString clientId();
// The project tracker's GraphQL endpoint.
QUrl linearGraphQLUrl();

// A web page address: http or https with a host. Links from replies open only when they are one.
bool isWebUrl(const QUrl &url);

} // namespace TrackerEndpoints

struct HttpError;

// What the trackers' clients make of a reply, the same for both.
namespace TrackerReply {

// An error reply's body for a message: its first 200 characters, trimmed; none when it is not
// UTF-8.
std::optional<QString> errorBody(const QByteArray &body);
// A tracker's ISO 8601 date-time with fractional seconds; none when absent or unreadable.
std::optional<QDateTime> date(const QJsonValue &value);
// Text of a member, or the fallback when it is absent or not text.
QString text(const QJsonObject &object, const QString &key, const QString &fallback = {});
std::optional<QString> optionalText(const QJsonObject &object, const QString &key);
// The words after "Network error: ".
QString transportDetail(const HttpError &error);
// The two workers both trackers' fetches share (each blocks on its requests).
QThreadPool *pool();

} // namespace TrackerReply

} // namespace corvane
