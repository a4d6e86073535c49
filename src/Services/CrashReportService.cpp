/*
 * Converts the crash handler's raw records into report text that CrashReportParser reads, then
 * sends recent unsent reports to analytics. A raw record has a magic first line, then key=value
 * fields, then backtrace lines after "frames:". Conversion writes an owner-only ".ips" file and
 * deletes the raw record. pendingReports filters and orders what is on disk. reportPendingCrashes
 * runs both steps on a worker thread and remembers the sent incident ids in user defaults, so the
 * same crash is not sent twice.
 */
#include "Services/CrashReportService.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cxxabi.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent>

#include "Platform/CrashHandler.h"
#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"
#include "Services/CrashReportParser.h"

namespace corvane {

namespace {

struct SignalName
{
    int number;
    const char *name;
    const char *exceptionType;
};

// Signals not listed here keep the type EXC_CRASH and are named "SIG" plus their number.
constexpr SignalName kSignals[] = {
    {SIGSEGV, "SIGSEGV", "EXC_BAD_ACCESS"}, {SIGBUS, "SIGBUS", "EXC_BAD_ACCESS"},
    {SIGILL, "SIGILL", "EXC_BAD_INSTRUCTION"}, {SIGFPE, "SIGFPE", "EXC_ARITHMETIC"},
    {SIGABRT, "SIGABRT", "EXC_CRASH"},
};

QString demangle(const QString &symbol)
{
    int status = 0;
    // The demangler returns a malloc'd buffer that is released with free. On failure it returns
    // null, and the name is kept as written, which is what happens with plain C symbols.
    char *plain = abi::__cxa_demangle(symbol.toUtf8().constData(), nullptr, nullptr, &status);
    if (!plain)
        return symbol;
    const QString result = QString::fromUtf8(plain);
    std::free(plain);
    return result;
}

struct RawFrame
{
    QString image; // file name only: a path holds the user's name
    std::optional<QString> symbol;
    qint64 offset = 0;
};

// "/path/lib.so(symbol+0x1a) [0x7f…]", "/path/exe(+0x1234) [0x…]" or "[0x…]".
RawFrame parseFrame(const QString &line)
{
    // The greedy first group takes everything before the last parenthesised part. A bare "[0x…]"
    // line does not match and gives image "?".
    static const QRegularExpression pattern(QStringLiteral(R"(^(.*)\(([^()]*)\)\s*\[0x[0-9a-fA-F]+\]$)"));
    RawFrame frame;
    const QRegularExpressionMatch m = pattern.match(line.trimmed());
    if (!m.hasMatch()) {
        frame.image = QStringLiteral("?");
        return frame;
    }
    frame.image = QFileInfo(m.captured(1)).fileName();
    if (frame.image.isEmpty())
        frame.image = QStringLiteral("?");
    const QString inside = m.captured(2);
    // The last '+' splits name from offset. "foo+0x1a" gives the symbol "foo" and offset 0, while
    // "+0x1234" gives no symbol and offset 4660.
    const qsizetype plus = inside.lastIndexOf(u'+');
    const QString name = plus < 0 ? inside : inside.left(plus);
    if (!name.isEmpty())
        frame.symbol = demangle(name);
    else if (plus >= 0)
        frame.offset = inside.mid(plus + 1).toLongLong(nullptr, 16);
    return frame;
}

void writePrivateFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and renames it on commit, so no half-written report
    // appears. If opening fails, nothing is written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    file.commit();
}

} // namespace

QString CrashReportService::defaultDirectory()
{
    return CrashHandler::defaultDirectory();
}

std::optional<QString> CrashReportService::reportFromRawRecord(const QByteArray &record)
{
    const QList<QByteArray> lines = record.split('\n');
    if (lines.isEmpty() || lines.first() != CrashHandler::kRecordMagic)
        return std::nullopt;
    QHash<QString, QString> fields;
    QStringList frameLines;
    bool inFrames = false;
    // Before "frames:", each line splits at its first '=' and a later duplicate key replaces an
    // earlier one. After it, every non-blank line counts as a frame.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i));
        if (inFrames) {
            if (!line.trimmed().isEmpty())
                frameLines << line;
        } else if (line == QLatin1String("frames:")) {
            inFrames = true;
        } else if (const qsizetype eq = line.indexOf(u'='); eq > 0) {
            fields.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    bool ok = false;
    const int signalNumber = fields.value(QStringLiteral("signal")).toInt(&ok);
    const qint64 seconds = fields.value(QStringLiteral("time")).toLongLong();
    // A non-numeric signal, an empty incident id or a time of zero or less makes the record no
    // report.
    if (!ok || fields.value(QStringLiteral("incident_id")).isEmpty() || seconds <= 0)
        return std::nullopt;

    QJsonObject header{
        {QStringLiteral("incident_id"), fields.value(QStringLiteral("incident_id"))},
        {QStringLiteral("bundleID"), bundleID},
        {QStringLiteral("app_name"), processName},
        {QStringLiteral("app_version"), fields.value(QStringLiteral("app_version"))},
        {QStringLiteral("build_version"), fields.value(QStringLiteral("build_version"))},
        {QStringLiteral("os_version"), fields.value(QStringLiteral("os_version"))},
        {QStringLiteral("timestamp"),
         CrashReportParser::formatTimestamp(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC))},
    };
    QJsonObject exception{{QStringLiteral("type"), QStringLiteral("EXC_CRASH")}};
    for (const SignalName &known : kSignals)
        if (known.number == signalNumber) {
            exception.insert(QStringLiteral("type"), QString::fromLatin1(known.exceptionType));
            exception.insert(QStringLiteral("signal"), QString::fromLatin1(known.name));
        }
    // An unlisted signal such as 15 gives "SIG15".
    if (!exception.contains(QStringLiteral("signal")))
        exception.insert(QStringLiteral("signal"), QStringLiteral("SIG%1").arg(signalNumber));

    QList<RawFrame> frames;
    for (const QString &line : frameLines)
        frames << parseFrame(line);
    // The handler's own frames and the kernel's return trampoline after them are not the crash.
    const auto handler = std::find_if(frames.crbegin(), frames.crend(), [](const RawFrame &frame) {
        return frame.symbol && frame.symbol->contains(QLatin1String("CrashHandler::handleSignal"));
    });
    if (handler != frames.crend())
        frames = frames.mid(std::min(frames.size(), qsizetype(std::distance(handler, frames.crend())) + 1));

    QStringList images;
    QJsonArray frameArray;
    for (const RawFrame &frame : frames) {
        // Each image name is stored once, in order of first appearance, and its position becomes
        // imageIndex in usedImages.
        qsizetype index = images.indexOf(frame.image);
        if (index < 0) {
            index = images.size();
            images << frame.image;
        }
        QJsonObject object{{QStringLiteral("imageIndex"), int(index)}, {QStringLiteral("imageOffset"), frame.offset}};
        if (frame.symbol)
            object.insert(QStringLiteral("symbol"), *frame.symbol);
        frameArray.append(object);
    }
    QJsonArray usedImages;
    for (const QString &image : images)
        usedImages.append(QJsonObject{{QStringLiteral("name"), image}});
    // A single thread, numbered 0, matches the faultingThread default the parser reads.
    QJsonObject body{
        {QStringLiteral("exception"), exception},
        {QStringLiteral("faultingThread"), 0},
        {QStringLiteral("threads"), QJsonArray{QJsonObject{{QStringLiteral("frames"), frameArray}}}},
        {QStringLiteral("usedImages"), usedImages},
    };
    if (const QString termination = fields.value(QStringLiteral("termination")); !termination.isEmpty())
        body.insert(QStringLiteral("termination"), QJsonObject{{QStringLiteral("indicator"), termination}});
    // Compact JSON has no line feeds, so the first '\n' is exactly the header/body split that the
    // parser expects.
    return QString::fromUtf8(QJsonDocument(header).toJson(QJsonDocument::Compact)) + u'\n' +
           QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void CrashReportService::convertRawRecords(const QString &directory)
{
    const QDir dir(directory);
    const QStringList raws =
        dir.entryList({QStringLiteral("*") + QString::fromLatin1(CrashHandler::kRecordSuffix)}, QDir::Files);
    for (const QString &name : raws) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // At most 4 MiB of a record is read.
        const QByteArray record = file.read(4 * 1024 * 1024);
        file.close();
        if (const std::optional<QString> report = reportFromRawRecord(record)) {
            // The record suffix and the first four characters of the name are dropped; the stem
            // follows the process name and '-'.
            const QString stem = name.chopped(qsizetype(std::strlen(CrashHandler::kRecordSuffix))).mid(4);
            writePrivateFile(dir.filePath(processName + u'-' + stem + QStringLiteral(".ips")), report->toUtf8());
        }
        // A record that is no report (cut short by a second crash) has nothing to give.
        QFile::remove(path);
    }
}

QList<CrashReport> CrashReportService::pendingReports(const QString &directory, const QString &bundle,
                                                      const QString &process, const QDateTime &now,
                                                      const QSet<QString> &alreadySent)
{
    const QDir dir(directory);
    if (!dir.exists())
        return {};
    QList<CrashReport> reports;
    // Hidden files are included, and the result is sorted by date below.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (!name.startsWith(process + u'-') || !name.endsWith(QLatin1String(".ips")))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(file.readAll());
        if (decoder.hasError())
            continue;
        std::optional<CrashReport> report = CrashReportParser::parse(text);
        // Skips reports of another bundle, reports already sent, reports without a date and
        // reports older than kMaxAgeSeconds. A date in the future gives a negative age and passes.
        if (!report || report->bundleID != bundle || alreadySent.contains(report->incidentID) || !report->date ||
            report->date->msecsTo(now) > kMaxAgeSeconds * 1000)
            continue;
        reports << *report;
    }
    // Newest first. stable_sort keeps directory order among equal dates before the list is cut to
    // kMaxReports.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const CrashReport &a, const CrashReport &b) { return *a.date > *b.date; });
    if (reports.size() > kMaxReports)
        reports.resize(kMaxReports);
    return reports;
}

QFuture<void> CrashReportService::reportPendingCrashes(const QString &directory)
{
    // Without collection nothing runs, and raw records stay on disk for a later call.
    if (!AnalyticsService::isCollecting())
        return QtFuture::makeReadyFuture();
    return QtConcurrent::run([directory] {
        convertRawRecords(directory);
        UserDefaults &defaults = UserDefaults::standard();
        QStringList handled;
        for (const QVariant &id : defaults.list(sentIDsKey).value_or(QVariantList()))
            handled << id.toString();
        const QList<CrashReport> reports =
            pendingReports(directory, bundleID, processName, QDateTime::currentDateTimeUtc(),
                           QSet<QString>(handled.cbegin(), handled.cend()));
        if (reports.isEmpty())
            return;
        for (const CrashReport &report : reports) {
            AnalyticsService::crashDetected(report);
            handled << report.incidentID;
        }
        // Only the newest kMaxRemembered ids are kept. The defaults are not written when nothing
        // new was sent.
        if (handled.size() > kMaxRemembered)
            handled = handled.mid(handled.size() - kMaxRemembered);
        defaults.setValue(sentIDsKey, QVariant(QVariantList(handled.cbegin(), handled.cend())));
    });
}

} // namespace corvane
