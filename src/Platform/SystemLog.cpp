/*
 * Each line is logged to syslog as UTF-8 through a "%s" format, then to Qt's warning handler
 * without quotes.
 */
#include "Platform/SystemLog.h"

#include <syslog.h>

#include <QDebug>

namespace corvane::SystemLog {

void warning(const QString &line)
{
    const QByteArray text = line.toUtf8();
    ::syslog(LOG_USER | LOG_WARNING, "%s", text.constData());
    qWarning().noquote() << line;
}

} // namespace corvane::SystemLog
