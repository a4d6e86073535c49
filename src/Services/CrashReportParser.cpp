/*
 * Turns a crash report made of a one-line JSON header and a JSON body into a CrashReport. The
 * header gives its identity and versions, and the body gives the exception, the top frames of the
 * faulting thread and the first diagnostic message. Only the incident id, the bundle id and the
 * exception type are required; every other field falls back to "unknown" or is left absent. The
 * timestamp helpers read and write the same centisecond form, so a formatted time parses back to
 * the same moment.
 */
#include "Services/CrashReportParser.h"

#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

namespace corvane::CrashReportParser {

namespace {

// Only the first six frames of the faulting thread are described.
constexpr int kMaxFrames = 6;

struct Frame
{
    std::optional<QString> symbol;
    bool isApp = false;
    QString description;
};

// Invalid JSON, or a top-level array or scalar, gives none, which makes the whole report
// unreadable.
std::optional<QJsonObject> json(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> stringMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// JSON numbers are doubles: an integer is one without a fraction.
std::optional<qint64> integerMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // A value such as 3.5 is rejected rather than truncated, so a malformed index never picks a
    // neighbouring entry.
    if (number != std::floor(number))
        return std::nullopt;
    return qint64(number);
}

QList<Frame> faultingFrames(const QJsonObject &body, const std::optional<QString> &appName)
{
    const QJsonValue threadsValue = body.value(QStringLiteral("threads"));
    if (!threadsValue.isArray())
        return {};
    const QJsonArray threads = threadsValue.toArray();
    // A missing or fractional faultingThread falls back to thread 0; an index outside the threads
    // array yields no frames at all.
    const qint64 index = integerMember(body, QStringLiteral("faultingThread")).value_or(0);
    if (index < 0 || index >= threads.size())
        return {};
    const QJsonValue framesValue = threads.at(index).toObject().value(QStringLiteral("frames"));
    if (!framesValue.isArray())
        return {};
    QStringList images;
    // Image names are kept by position so that a frame's imageIndex can select one; an image
    // without a name shows as "?".
    for (const QJsonValue &image : body.value(QStringLiteral("usedImages")).toArray())
        images << stringMember(image.toObject(), QStringLiteral("name")).value_or(QStringLiteral("?"));

    QList<Frame> frames;
    const QJsonArray rawFrames = framesValue.toArray();
    for (qsizetype i = 0; i < rawFrames.size() && i < kMaxFrames; ++i) {
        const QJsonObject raw = rawFrames.at(i).toObject();
        const std::optional<qint64> imageIndex = integerMember(raw, QStringLiteral("imageIndex"));
        const QString image = imageIndex && *imageIndex >= 0 && *imageIndex < images.size()
                                  ? images.at(*imageIndex)
                                  : QStringLiteral("?");
        Frame frame;
        frame.symbol = stringMember(raw, QStringLiteral("symbol"));
        // A prefix match: with app_name "Foo", images named "Foo" and "FooHelper" both count as
        // app frames. Without an app name, no frame does.
        frame.isApp = appName && image.startsWith(*appName);
        // "image symbol", or "image +offset" with the offset in decimal, for example "libc.so.6
        // +4660".
        frame.description =
            frame.symbol ? QString(image + u' ' + *frame.symbol)
                         : QString(image + QStringLiteral(" +") +
                                   QString::number(integerMember(raw, QStringLiteral("imageOffset")).value_or(0)));
        frames << frame;
    }
    return frames;
}

std::optional<QString> diagnosticMessage(const QJsonObject &body)
{
    // Every member of "asi" must be an array of strings, otherwise the message is absent. The
    // result is the first string in the object's key order.
    const QJsonValue asi = body.value(QStringLiteral("asi"));
    if (!asi.isObject())
        return std::nullopt;
    QStringList all;
    const QJsonObject object = asi.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        for (const QJsonValue &entry : it.value().toArray()) {
            if (!entry.isString())
                return std::nullopt;
            all << entry.toString();
        }
    }
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

} // namespace

std::optional<QDateTime> parseTimestamp(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{2}) ([+-])(\d{2})(\d{2})$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The two fraction digits are centiseconds, so ".25" becomes 250 ms.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt() * 10);
    const int offsetMinutes = m.captured(9).toInt() * 60 + m.captured(10).toInt();
    // Rejects impossible calendar values and offsets past 23 hours or 59 minutes. For example,
    // "+0130" is accepted and gives 90 minutes, a shift of 5400 s before conversion to UTC.
    if (!date.isValid() || !time.isValid() || m.captured(9).toInt() > 23 || m.captured(10).toInt() > 59)
        return std::nullopt;
    const int sign = m.captured(8) == QLatin1String("-") ? -1 : 1;
    return QDateTime(date, time, Qt::OffsetFromUTC, sign * offsetMinutes * 60).toUTC();
}

QString formatTimestamp(const QDateTime &moment)
{
    const QDateTime utc = moment.toUTC();
    // Milliseconds are cut to centiseconds: 257 ms is written as "25" and 50 ms as "05". The zone
    // is always "+0000".
    return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.")) +
           QStringLiteral("%1").arg(utc.time().msec() / 10, 2, 10, QLatin1Char('0')) + QStringLiteral(" +0000");
}

std::optional<CrashReport> parse(const QString &text)
{
    // Without a line feed there is no header/body split, so the text is no report.
    const qsizetype newline = text.indexOf(u'\n');
    if (newline < 0)
        return std::nullopt;
    const std::optional<QJsonObject> header = json(text.left(newline));
    const std::optional<QJsonObject> body = json(text.mid(newline + 1));
    if (!header || !body)
        return std::nullopt;
    CrashReport report;
    const std::optional<QString> incident = stringMember(*header, QStringLiteral("incident_id"));
    const std::optional<QString> bundle = stringMember(*header, QStringLiteral("bundleID"));
    const QJsonValue exceptionValue = body->value(QStringLiteral("exception"));
    if (!incident || !bundle || !exceptionValue.isObject())
        return std::nullopt;
    const QJsonObject exception = exceptionValue.toObject();
    const std::optional<QString> type = stringMember(exception, QStringLiteral("type"));
    if (!type)
        return std::nullopt;
    report.incidentID = *incident;
    report.bundleID = *bundle;
    report.exceptionType = *type;

    const QList<Frame> frames = faultingFrames(*body, stringMember(*header, QStringLiteral("app_name")));
    const QString unknown = QStringLiteral("unknown");
    report.appVersion = stringMember(*header, QStringLiteral("app_version")).value_or(unknown);
    report.buildVersion = stringMember(*header, QStringLiteral("build_version")).value_or(unknown);
    report.osVersion = stringMember(*header, QStringLiteral("os_version")).value_or(unknown);
    // A timestamp that does not match the pattern leaves the date absent rather than failing the
    // report.
    if (const auto timestamp = stringMember(*header, QStringLiteral("timestamp")))
        report.date = parseTimestamp(*timestamp);
    report.signal = stringMember(exception, QStringLiteral("signal"));
    const QJsonValue termination = body->value(QStringLiteral("termination"));
    if (termination.isObject())
        report.terminationReason = stringMember(termination.toObject(), QStringLiteral("indicator"));
    report.diagnosticMessage = diagnosticMessage(*body);
    // topSymbol is the first frame that has a symbol, and appSymbol is the first app frame that
    // has one. Every frame, with or without a symbol, is listed in order.
    for (const Frame &frame : frames) {
        if (!report.topSymbol && frame.symbol)
            report.topSymbol = frame.symbol;
        if (!report.appSymbol && frame.isApp && frame.symbol)
            report.appSymbol = frame.symbol;
        report.frames << frame.description;
    }
    return report;
}

} // namespace corvane::CrashReportParser
