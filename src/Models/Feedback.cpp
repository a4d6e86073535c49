/*
 * Maps each feedback kind to its shown title, backend name and symbol, describes the running
 * machine for a report, and turns a feedback-service failure into the text the form shows.
 */
#include "Models/Feedback.h"

#include <QSysInfo>

namespace corvane {

namespace FeedbackTypes {

QString rawValue(FeedbackType type)
{
    return type == FeedbackType::bug ? QStringLiteral("Bug Report") : QStringLiteral("Feature Request");
}

std::optional<FeedbackType> fromRawValue(const QString &raw)
{
    // Each title from rawValue is compared in allCases order, so only an exact, case-sensitive
    // title gives a kind; any other text gives none.
    for (FeedbackType type : allCases)
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

QString wireName(FeedbackType type)
{
    return type == FeedbackType::bug ? QStringLiteral("bug") : QStringLiteral("feature");
}

QString emoji(FeedbackType type)
{
    return type == FeedbackType::bug ? QStringLiteral("\U0001F41B") : QStringLiteral("\u2728");
}

} // namespace FeedbackTypes

SystemInfo SystemInfo::current()
{
    // CORVANE_VERSION must expand to a string literal for QStringLiteral; when it is empty the
    // report says "Unknown".
    const QString version = QStringLiteral(CORVANE_VERSION);
    return {
        version.isEmpty() ? QStringLiteral("Unknown") : version,
        QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelVersion() + u')',
        QSysInfo::currentCpuArchitecture(),
    };
}

QString SystemInfo::markdown() const
{
    return QStringLiteral("## System Information\n- **App Version:** ") + appVersion +
           QStringLiteral("\n- **OS Version:** ") + osVersion + QStringLiteral("\n- **Architecture:** ") + architecture;
}

QString LinearServiceError::description() const
{
    switch (kind) {
    case Kind::apiError:
        return QStringLiteral("Linear API error: ") + message;
    case Kind::networkError:
        return QStringLiteral("Network error: ") + message;
    case Kind::invalidResponse:
        return QStringLiteral("Invalid response from Linear API");
    // A transport failure leaves the switch and returns its message unchanged, with no prefix.
    case Kind::transport:
        break;
    }
    return message;
}

} // namespace corvane
