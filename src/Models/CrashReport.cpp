/*
 * Derives a crash report's grouping key from its best-known crash site, and its combined message
 * from the optional termination and diagnostic texts.
 */
#include "Models/CrashReport.h"

namespace corvane {

QString CrashReport::groupingID() const
{
    // The site prefers the app's own symbol, then the top symbol, then the innermost frame. With
    // none of them, a report of type X groups as "X at unknown".
    QString site = QStringLiteral("unknown");
    if (appSymbol)
        site = *appSymbol;
    else if (topSymbol)
        site = *topSymbol;
    else if (!frames.isEmpty())
        site = frames.first();
    return exceptionType + QStringLiteral(" at ") + site;
}

std::optional<QString> CrashReport::message() const
{
    QStringList parts;
    if (terminationReason)
        parts << *terminationReason;
    if (diagnosticMessage)
        parts << *diagnosticMessage;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" | "));
}

} // namespace corvane
