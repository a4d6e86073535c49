#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

#include "Models/CrashReport.h"

namespace corvane {

// Reads one crash report in the ".ips" shape: a JSON header object up to the first line feed,
// then a JSON body object. Pure; thread-safe.
namespace CrashReportParser {

std::optional<CrashReport> parse(const QString &text);
// "yyyy-MM-dd HH:mm:ss.SS Z" (a numeric zone offset such as +0100); none when it does not match.
std::optional<QDateTime> parseTimestamp(const QString &text);
// The same form, written for a moment in UTC.
QString formatTimestamp(const QDateTime &moment);

} // namespace CrashReportParser

} // namespace corvane
