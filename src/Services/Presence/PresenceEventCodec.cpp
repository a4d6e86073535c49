/*
 * Reads and writes presence lines, one JSON object per agent event. Byte and text decoding run
 * through PresenceLineDecoder's fast path, which falls back to decodeJson. decodeJson and
 * decodeObject enforce the three required fields and the strict time form, and encode writes the
 * same keys back. append checks the agent identifier, makes the folder and adds the encoded line
 * to that agent's file.
 */
#include "Services/Presence/PresenceEventCodec.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "Services/Presence/PresenceLineDecoder.h"

namespace corvane::PresenceEventCodec {

namespace {

struct WireRow
{
    PresenceSignal signal;
    const char *wire;
};
// One table serves both directions, so toWire and fromWire always agree; names match
// case-sensitively.
constexpr std::array<WireRow, 6> kWire = {{
    {PresenceSignal::sessionStart, "SessionStart"},
    {PresenceSignal::userPromptSubmit, "UserPromptSubmit"},
    {PresenceSignal::toolUse, "ToolUse"},
    {PresenceSignal::notification, "Notification"},
    {PresenceSignal::stop, "Stop"},
    {PresenceSignal::sessionEnd, "SessionEnd"},
}};

QString toWire(PresenceSignal signal)
{
    for (const WireRow &row : kWire) {
        if (row.signal == signal)
            return QLatin1String(row.wire);
    }
    // Reached only for a signal value outside the table; the resulting empty signal matches no
    // row, so such a line never decodes.
    return {};
}

std::optional<PresenceSignal> fromWire(const QString &name)
{
    for (const WireRow &row : kWire) {
        if (name == QLatin1String(row.wire))
            return row.signal;
    }
    return std::nullopt;
}

std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A key of the wrong type reads as absent, the same as a missing key.
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> boolean(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

std::optional<qint32> pid(const QJsonObject &object)
{
    const QJsonValue value = object.value(QStringLiteral("pid"));
    // JSON numbers arrive as doubles, so a pid must be whole and within qint32: 12.5 or 3000000000
    // give no pid rather than a truncated one.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::floor(number) || number < double(std::numeric_limits<qint32>::min()) ||
        number > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(number);
}

std::optional<PresenceEvent> decodeObject(const QJsonDocument &document)
{
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<QString> agentId = text(object, QStringLiteral("agentId"));
    const std::optional<QString> wire = text(object, QStringLiteral("signal"));
    const std::optional<QString> ts = text(object, QStringLiteral("ts"));
    // agentId, signal and ts are required; every other field is optional and is dropped when
    // mistyped rather than failing the line.
    if (!agentId || !wire || !ts)
        return std::nullopt;
    const std::optional<PresenceSignal> signal = fromWire(*wire);
    const std::optional<QDateTime> time = parseTimestamp(*ts);
    if (!signal || !time)
        return std::nullopt;
    PresenceEvent event;
    event.agentId = *agentId;
    event.signal = *signal;
    event.ts = *time;
    event.tool = text(object, QStringLiteral("tool"));
    event.title = text(object, QStringLiteral("title"));
    event.body = text(object, QStringLiteral("body"));
    event.pid = pid(object);
    event.cwd = text(object, QStringLiteral("cwd"));
    event.cmd = text(object, QStringLiteral("cmd"));
    event.idleNudge = boolean(object, QStringLiteral("idleNudge"));
    // The wire key for endedWithQuestion is the single letter q, as encode writes it.
    event.endedWithQuestion = boolean(object, QStringLiteral("q"));
    return event;
}

} // namespace

QString formatTimestamp(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

namespace {

// yyyy-MM-ddTHH:mm:ss.f…(Z|±HH:MM): Qt also reads times without a fraction, the format does not.
bool hasFractionalForm(const QString &text)
{
    const auto digits = [&text](qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i) {
            if (i >= text.size() || !text[i].isDigit())
                return false;
        }
        return true;
    };
    // 22 characters is the shortest accepted: 19 for date and time, then the dot, one fraction
    // digit and Z.
    if (text.size() < 22 || !digits(0, 4) || text[4] != u'-' || !digits(5, 2) || text[7] != u'-' || !digits(8, 2) ||
        text[10] != u'T' || !digits(11, 2) || text[13] != u':' || !digits(14, 2) || text[16] != u':' ||
        !digits(17, 2) || text[19] != u'.' || !digits(20, 1))
        return false;
    // Any number of fraction digits is allowed; whatever follows them must be exactly the zone.
    qsizetype i = 20;
    while (i < text.size() && text[i].isDigit())
        ++i;
    const QStringView zone = QStringView(text).mid(i);
    if (zone == u"Z")
        return true;
    return zone.size() == 6 && (zone[0] == u'+' || zone[0] == u'-') && zone[1].isDigit() && zone[2].isDigit() &&
           zone[3] == u':' && zone[4].isDigit() && zone[5].isDigit();
}

} // namespace

std::optional<QDateTime> parseTimestamp(const QString &text)
{
    if (!hasFractionalForm(text))
        return std::nullopt;
    // The shape check does not test ranges such as month 13; Qt's parse rejects those, and the
    // result is normalised to UTC.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

std::optional<PresenceEvent> decode(const QByteArray &line)
{
    // A fresh decoder on each call, so no text is shared with earlier lines.
    return PresenceLineDecoder().decode(line);
}

std::optional<PresenceEvent> decodeJson(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return decodeObject(document);
}

std::optional<PresenceEvent> decode(const QString &line)
{
    return decode(line.toUtf8());
}

QString encode(const PresenceEvent &event)
{
    QJsonObject object;
    object.insert(QStringLiteral("agentId"), event.agentId);
    object.insert(QStringLiteral("signal"), toWire(event.signal));
    object.insert(QStringLiteral("ts"), formatTimestamp(event.ts));
    // Absent optionals add no key at all, never a JSON null, so decoding the line gives them back
    // as absent.
    const auto put = [&object](const char *key, const auto &value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    put("tool", event.tool);
    put("title", event.title);
    put("body", event.body);
    if (event.pid)
        object.insert(QStringLiteral("pid"), qint64(*event.pid));
    put("cwd", event.cwd);
    put("cmd", event.cmd);
    put("idleNudge", event.idleNudge);
    put("q", event.endedWithQuestion);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool makePrivateFolder(const QString &path)
{
    // Relative paths resolve against the working directory; an existing folder is accepted as it
    // is, its mode untouched.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).path();
    // Parents are made first, recursively; the root is its own parent, which ends the recursion.
    if (parent != clean && !makePrivateFolder(parent))
        return false;
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) == 0)
        return true;
    // Another process creating the folder between the check and mkdir still counts as success.
    return errno == EEXIST && QFileInfo(clean).isDir();
}

void append(const PresenceEvent &event, const QString &presenceDir)
{
    const QString line = encode(event);
    // The identifier names the file: nothing that could leave the folder.
    if (line.isEmpty() || event.agentId.isEmpty() || event.agentId.contains(QLatin1Char('/')) ||
        event.agentId.contains(QChar(0)) || event.agentId == QLatin1String(".") || event.agentId == QLatin1String(".."))
        return;
    const QByteArray bytes = line.toUtf8() + '\n';
    // The result is not checked here: if the folder is missing, the open below fails and the event
    // is dropped.
    makePrivateFolder(presenceDir);
    const QByteArray file = QFile::encodeName(presenceDir + QLatin1Char('/') + event.agentId + QStringLiteral(".jsonl"));
    // O_NOFOLLOW makes open fail on a symbolic link at the file name instead of writing through
    // it; mode 0600 applies only when the file is created.
    const int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    // One write: with O_APPEND the line lands whole after whatever others appended.
    ssize_t written;
    // Retried only when a signal interrupts the write.
    do {
        written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    } while (written < 0 && errno == EINTR);
    ::close(fd);
}

} // namespace corvane::PresenceEventCodec
