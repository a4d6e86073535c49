#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include "Models/CrashReport.h"

namespace corvane {

// Sends the application's recent crash reports once each as analytics error reports.
class CrashReportService
{
public:
    CrashReportService() = delete;

    static inline const QString bundleID = QStringLiteral("com.corvane-lite.app");
    static inline const QString processName = QStringLiteral("corvane-lite");
    static inline const QString sentIDsKey = QStringLiteral("sentCrashIncidentIDs");
    static constexpr int kMaxReports = 3;
    static constexpr int kMaxRemembered = 100;
    static constexpr qint64 kMaxAgeSeconds = 14 * 24 * 3600;

    // The crash folder the handler writes into.
    static QString defaultDirectory();

    // The reports to send, newest first, at most 3: this process's ".ips" files of that bundle,
    // not handled yet, dated at most 14 days before now. Reads only the folder.
    static QList<CrashReport> pendingReports(const QString &directory, const QString &bundleID,
                                             const QString &processName, const QDateTime &now,
                                             const QSet<QString> &alreadySent);

    // A raw record of the crash handler as a report in the ".ips" shape; none when it is not one.
    static std::optional<QString> reportFromRawRecord(const QByteArray &record);
    // Turns each raw record of the folder into a report file and removes the record.
    static void convertRawRecords(const QString &directory);

    // While analytics collects: in the background, converts the raw records, sends the pending
    // reports and remembers their identifiers. Returns at once.
    static QFuture<void> reportPendingCrashes(const QString &directory = defaultDirectory());
};

} // namespace corvane
