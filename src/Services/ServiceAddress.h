#pragma once

#include <optional>

#include <QString>
#include <QUrl>

namespace corvane {

// The addresses of the maker's services are settings, read at each use. None is built in
// except the avatar service's; an empty one switches its feature off.
namespace ServiceAddress {

inline const QString analyticsEndpointKey = QStringLiteral("analyticsEndpointURL");
inline const QString feedbackBaseKey = QStringLiteral("feedbackBaseURL");
inline const QString updateFeedKey = QStringLiteral("updateFeedURL");
inline const QString releasePagePrefixKey = QStringLiteral("releasePageURLPrefix");
inline const QString avatarBaseKey = QStringLiteral("avatarBaseURL");
inline const QString defaultAvatarBase = QStringLiteral("https://www.gravatar.com/avatar/");

// https anywhere; plain http only to this machine's 127.0.0.1 (local test servers).
bool isAllowed(const QUrl &url);
// The setting's address when it is set and allowed; otherwise none.
std::optional<QUrl> configured(const QString &key, const QString &fallback = {});
// The setting's raw text (the fallback when unset).
QString text(const QString &key, const QString &fallback = {});

} // namespace ServiceAddress

} // namespace corvane
