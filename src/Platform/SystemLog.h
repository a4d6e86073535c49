#pragma once

#include <QString>

namespace corvane {

// Lines for the system log (syslog, facility user). Each line also goes to Qt's message
// handler as a warning, so it shows on a terminal and tests can expect it.
namespace SystemLog {

void warning(const QString &line);

} // namespace SystemLog
} // namespace corvane
