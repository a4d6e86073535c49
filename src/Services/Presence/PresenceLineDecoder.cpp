#include "Services/Presence/PresenceLineDecoder.h"

#include <cstring>
#include <limits>
#include <string_view>

#include <QDateTime>

#include "Services/Presence/PresenceEventCodec.h"

namespace corvane {

namespace {

constexpr std::array<std::pair<std::string_view, PresenceSignal>, 6> kSignals = {{
    {"SessionStart", PresenceSignal::sessionStart},
    {"UserPromptSubmit", PresenceSignal::userPromptSubmit},
    {"ToolUse", PresenceSignal::toolUse},
    {"Notification", PresenceSignal::notification},
    {"Stop", PresenceSignal::stop},
    {"SessionEnd", PresenceSignal::sessionEnd},
}};

// The keys in field order (PresenceLineDecoder::Field).
constexpr std::array<std::string_view, 11> kKeys = {"agentId", "signal", "ts",  "tool",      "title", "body",
                                                    "pid",     "cwd",    "cmd", "idleNudge", "q"};

bool isBlank(char c)
{
    // What QByteArray::trimmed() removes.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

enum class Kind : quint8
{
    none,
    text,
    integer,
    boolean,
    null
};

struct Value
{
    Kind kind = Kind::none;
    QByteArrayView bytes;
    qint64 integer = 0;
    bool boolean = false;
};

// A string's body from just past its opening quote; false for anything the plain shape
// leaves to the JSON reader (escapes, control characters, non-ASCII).
bool scanText(QByteArrayView line, qsizetype &pos, QByteArrayView &out)
{
    const char *begin = line.data() + pos;
    const auto *quote = static_cast<const char *>(std::memchr(begin, '"', size_t(line.size() - pos)));
    if (!quote)
        return false;
    // No early exit: the check of the whole body compiles to a few wide comparisons.
    const auto *bytes = reinterpret_cast<const unsigned char *>(begin);
    const qsizetype length = quote - begin;
    bool plain = true;
    for (qsizetype i = 0; i < length; ++i)
        plain &= (bytes[i] != '\\') & (bytes[i] >= 0x20) & (bytes[i] < 0x80);
    if (!plain)
        return false;
    out = line.sliced(pos, length);
    pos += length + 1;
    return true;
}

bool scanLiteral(QByteArrayView line, qsizetype &pos, QByteArrayView word)
{
    if (line.sliced(pos).startsWith(word)) {
        pos += word.size();
        return true;
    }
    return false;
}

// -?(0|[1-9][0-9]*) of at most 15 digits, exact in a double; fractions and exponents are
// left to the JSON reader.
bool scanInteger(QByteArrayView line, qsizetype &pos, qint64 &out)
{
    const bool negative = pos < line.size() && line[pos] == '-';
    if (negative)
        ++pos;
    const qsizetype first = pos;
    qint64 value = 0;
    while (pos < line.size() && isDigit(line[pos]))
        value = value * 10 + (line[pos++] - '0');
    const qsizetype digits = pos - first;
    if (digits == 0 || digits > 15 || (digits > 1 && line[first] == '0'))
        return false;
    if (pos < line.size() && (line[pos] == '.' || line[pos] == 'e' || line[pos] == 'E'))
        return false;
    out = negative ? -value : value;
    return true;
}

bool scanValue(QByteArrayView line, qsizetype &pos, Value &value)
{
    if (pos >= line.size())
        return false;
    switch (line[pos]) {
    case '"':
        ++pos;
        value.kind = Kind::text;
        return scanText(line, pos, value.bytes);
    case 't':
        value.kind = Kind::boolean;
        value.boolean = true;
        return scanLiteral(line, pos, "true");
    case 'f':
        value.kind = Kind::boolean;
        value.boolean = false;
        return scanLiteral(line, pos, "false");
    case 'n':
        value.kind = Kind::null;
        return scanLiteral(line, pos, "null");
    default:
        value.kind = Kind::integer;
        return scanInteger(line, pos, value.integer);
    }
}

int digitsAt(QByteArrayView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isDigit(text[i]))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// yyyy-MM-ddTHH:mm:ss.zzzZ, the form every writer uses; anything else goes to the codec's
// own reading of times.
std::optional<QDateTime> plainTime(QByteArrayView text)
{
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    const int ms = digitsAt(text, 20, 3);
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || ms < 0 ||
        !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second, ms))
        return std::nullopt;
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

} // namespace

QString PresenceLineDecoder::share(Field field, QByteArrayView bytes)
{
    Shared &shared = m_shared[field];
    if (shared.bytes != bytes) {
        shared.bytes = bytes.toByteArray();
        shared.text = QString::fromLatin1(bytes);
    }
    return shared.text;
}

std::optional<PresenceEvent> PresenceLineDecoder::scan(QByteArrayView line)
{
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    if (line.size() < 2 || line.front() != '{')
        return std::nullopt;
    std::array<Value, fieldCount> fields;
    qsizetype pos = 1;
    for (;;) {
        if (pos >= line.size() || line[pos] != '"')
            return std::nullopt;
        ++pos;
        QByteArrayView key;
        Value value;
        if (!scanText(line, pos, key) || pos >= line.size() || line[pos++] != ':' ||
            !scanValue(line, pos, value))
            return std::nullopt;
        for (int field = 0; field < fieldCount; ++field) {
            if (std::string_view(key.data(), size_t(key.size())) == kKeys[field]) {
                if (fields[field].kind != Kind::none)
                    return std::nullopt; // a repeated key: the JSON reader settles which one counts
                fields[field] = value;
                break;
            }
        }
        if (pos >= line.size())
            return std::nullopt;
        const char next = line[pos++];
        if (next == '}')
            break;
        if (next != ',')
            return std::nullopt;
    }
    if (pos != line.size())
        return std::nullopt;

    if (fields[agentId].kind != Kind::text || fields[signal].kind != Kind::text ||
        fields[ts].kind != Kind::text)
        return std::nullopt;
    PresenceEvent event;
    bool known = false;
    for (const auto &[wire, value] : kSignals) {
        if (std::string_view(fields[signal].bytes.data(), size_t(fields[signal].bytes.size())) == wire) {
            event.signal = value;
            known = true;
            break;
        }
    }
    if (!known)
        return std::nullopt;
    std::optional<QDateTime> time = plainTime(fields[ts].bytes);
    if (!time)
        return std::nullopt;
    event.ts = *time;
    event.agentId = share(agentId, fields[agentId].bytes);
    const auto text = [this, &fields](Field field) -> std::optional<QString> {
        if (fields[field].kind != Kind::text)
            return std::nullopt;
        return share(field, fields[field].bytes);
    };
    const auto boolean = [&fields](Field field) -> std::optional<bool> {
        if (fields[field].kind != Kind::boolean)
            return std::nullopt;
        return fields[field].boolean;
    };
    event.tool = text(tool);
    event.title = text(title);
    event.body = text(body);
    event.cwd = text(cwd);
    event.cmd = text(cmd);
    if (fields[pid].kind == Kind::integer && fields[pid].integer >= std::numeric_limits<qint32>::min() &&
        fields[pid].integer <= std::numeric_limits<qint32>::max())
        event.pid = qint32(fields[pid].integer);
    event.idleNudge = boolean(idleNudge);
    event.endedWithQuestion = boolean(q);
    return event;
}

std::optional<PresenceEvent> PresenceLineDecoder::decode(QByteArrayView line)
{
    if (std::optional<PresenceEvent> event = scan(line))
        return event;
    return PresenceEventCodec::decodeJson(line.toByteArray());
}

} // namespace corvane
