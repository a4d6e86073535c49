#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace corvane {

// The summary of one crash report of the application.
struct CrashReport
{
    QString incidentID;
    QString bundleID;
    QString appVersion;
    QString buildVersion;
    QString osVersion;
    std::optional<QDateTime> date;
    QString exceptionType;
    std::optional<QString> signal;
    std::optional<QString> terminationReason;
    std::optional<QString> diagnosticMessage;
    std::optional<QString> topSymbol;
    std::optional<QString> appSymbol;
    QStringList frames; // innermost first, at most 6

    // The exception type " at " the crash site: reports of one site share it.
    QString groupingID() const;
    // Termination reason and diagnostic message joined with " | "; none when both are absent.
    std::optional<QString> message() const;

    bool operator==(const CrashReport &) const = default;
};

} // namespace corvane
