#pragma once

#include <expected>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "Models/Feedback.h"

class QObject;

namespace corvane {

// The feedback half of the tracker namespace: screenshots are uploaded and an issue is filed
// through the maker's two backend functions at the feedback address (a setting, ending in "/").
// Main thread; results arrive through the event loop while context lives.
namespace LinearService {

template <typename T> using FeedbackResult = std::expected<T, LinearServiceError>;
template <typename T> using FeedbackDone = std::function<void(FeedbackResult<T>)>;

inline constexpr int kFeedbackTimeoutMs = 60000;

// The cloud sign-in's current ID token, asked anew before every request; none when nobody is
// signed in. Until the cloud sign-in exists nobody is.
using IDTokenProvider = std::function<std::optional<QString>()>;
void setIDTokenProvider(IDTokenProvider provider);

// POSTs the payload to the feedback address followed by the function's name; the raw body of a
// 2xx answer.
void callFeedbackFunction(const QString &name, const QJsonObject &payload, QObject *context,
                          FeedbackDone<QByteArray> done);
// Asks for an upload address, PUTs the PNG bytes there; the image's asset address.
void uploadImage(const QByteArray &png, const QString &filename, QObject *context, FeedbackDone<QString> done);
void createIssue(FeedbackType type, const QString &title, const QString &description,
                 const std::optional<SystemInfo> &systemInfo, const QStringList &imageURLs,
                 const std::optional<QString> &userEmail, QObject *context, FeedbackDone<CreatedIssue> done);

// The issue text createIssue sends for equal arguments.
QString formatPreview(FeedbackType type, const QString &description, const std::optional<SystemInfo> &systemInfo,
                      const QStringList &imageURLs, const std::optional<QString> &userEmail);
QString formatIssueBody(FeedbackType type, const QString &description, const std::optional<SystemInfo> &systemInfo,
                        const QStringList &imageURLs, const std::optional<QString> &userEmail);

// Whether feedback can be sent at all: a feedback address is set.
bool isFeedbackConfigured();

} // namespace LinearService

} // namespace corvane
