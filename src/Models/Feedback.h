#pragma once

#include <optional>

#include <QList>
#include <QString>

namespace corvane {

// The kind of a feedback report.
enum class FeedbackType
{
    bug,
    feature
};

namespace FeedbackTypes {
inline const QList<FeedbackType> allCases{FeedbackType::bug, FeedbackType::feature};
// "Bug Report", "Feature Request": the title shown to the user.
QString rawValue(FeedbackType type);
std::optional<FeedbackType> fromRawValue(const QString &raw);
// "bug", "feature": what the backend receives.
QString wireName(FeedbackType type);
QString emoji(FeedbackType type);
} // namespace FeedbackTypes

// The machine a report comes from.
struct SystemInfo
{
    QString appVersion;
    QString osVersion;
    QString architecture;

    static SystemInfo current();
    // "## System Information" and the three items; no final line break.
    QString markdown() const;
    bool operator==(const SystemInfo &) const = default;
};

// The reply of "submitFeedback".
struct CreatedIssue
{
    QString identifier;
    QString url;
};

// The reply of "feedbackUploadURL".
struct UploadFile
{
    struct Header
    {
        QString key;
        QString value;
    };
    QString uploadUrl;
    QString assetUrl;
    QList<Header> headers;
};

// What went wrong with a feedback request; description() is what the form shows.
struct LinearServiceError
{
    enum class Kind
    {
        apiError,        // "Linear API error: " and the message
        networkError,    // "Network error: " and the inner description
        invalidResponse, // "Invalid response from Linear API"
        transport,       // a transfer failure passed on as it is: its own description
    };
    Kind kind = Kind::invalidResponse;
    QString message;

    static LinearServiceError api(const QString &message) { return {Kind::apiError, message}; }
    static LinearServiceError network(const QString &inner) { return {Kind::networkError, inner}; }
    static LinearServiceError invalid() { return {Kind::invalidResponse, {}}; }
    static LinearServiceError transfer(const QString &description) { return {Kind::transport, description}; }

    QString description() const;
    bool operator==(const LinearServiceError &) const = default;
};

} // namespace corvane
