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

// A line's known fields, in the order of kKeys.
enum Field
{
    agentId,
    signal,
    ts,
    tool,
    title,
    body,
    pid,
    cwd,
    cmd,
    idleNudge,
    q,
    fieldCount
};

// The keys in field order; fieldOf() tells them apart by their lengths.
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

// Every byte of a line in the plain shape is printable ASCII other than a backslash: string
// bodies may hold nothing else (escapes, control characters and non-ASCII are left to the JSON
// reader) and the tokens between them are made of such bytes. Checked once for the whole line.
bool plainBytes(QByteArrayView line)
{
    // Eight bytes at a time; each test below flags a byte's high bit exactly when some byte of
    // the word is of its kind (a borrow only runs on from a byte that is).
    constexpr quint64 ones = 0x0101010101010101ULL;
    quint64 flagged = 0;
    const auto check = [&flagged](quint64 word) {
        const quint64 backslashes = word ^ (ones * '\\');
        flagged |= word                                      // 0x80 and above
                   | ((word - ones * 0x20) & ~word)          // below 0x20
                   | ((backslashes - ones) & ~backslashes); // a backslash
    };
    qsizetype i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, line.data() + i, 8);
        check(word);
    }
    if (i < line.size()) {
        quint64 word = ones * ' ';
        std::memcpy(&word, line.data() + i, size_t(line.size() - i));
        check(word);
    }
    return (flagged & (ones * 0x80)) == 0;
}

// A string's body from just past its opening quote, in a line of plain bytes.
bool scanText(QByteArrayView line, qsizetype &pos, QByteArrayView &out)
{
    const char *begin = line.data() + pos;
    const char *end = line.data() + line.size();
    // Keys and values are short: a plain loop beats a call.
    const char *quote = begin;
    while (quote != end && *quote != '"')
        ++quote;
    if (quote == end)
        return false;
    const qsizetype length = quote - begin;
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
    // Counted past 15 digits but no longer added: a longer run would overflow.
    while (pos < line.size() && isDigit(line[pos])) {
        if (pos - first < 15)
            value = value * 10 + (line[pos] - '0');
        ++pos;
    }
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

struct PlainTime
{
    int year, month, day, hour, minute, second, ms;
};

// yyyy-MM-ddTHH:mm:ss.zzzZ, the form every writer uses; anything else goes to the codec's
// own reading of times.
std::optional<PlainTime> plainTime(QByteArrayView text)
{
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    const PlainTime time{digitsAt(text, 0, 4),  digitsAt(text, 5, 2),  digitsAt(text, 8, 2), digitsAt(text, 11, 2),
                         digitsAt(text, 14, 2), digitsAt(text, 17, 2), digitsAt(text, 20, 3)};
    if (time.year < 1 || time.month < 0 || time.day < 0 || time.hour < 0 || time.minute < 0 || time.second < 0 ||
        time.ms < 0 || !QDate::isValid(time.year, time.month, time.day) ||
        !QTime::isValid(time.hour, time.minute, time.second, time.ms))
        return std::nullopt;
    return time;
}

// The same instant as QDateTime's, in proleptic Gregorian days, without building one.
qint64 msecsSinceEpoch(const PlainTime &time)
{
    // Days from 1970-01-01 of a civil date (years counted from March, so leap days come last).
    const qint64 year = time.month <= 2 ? time.year - 1 : time.year;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (time.month > 2 ? time.month - 3 : time.month + 9) + 2) / 5 + time.day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const qint64 days = era * 146097 + dayOfEra - 719468;
    return ((days * 24 + time.hour) * 60 + time.minute) * 60000 + qint64(time.second) * 1000 + time.ms;
}

// The field a key names, or -1. By length first: most keys are then told by one comparison.
int fieldOf(QByteArrayView key)
{
    const auto is = [&key](Field field) {
        return std::memcmp(key.data(), kKeys[field].data(), kKeys[field].size()) == 0;
    };
    switch (key.size()) {
    case 1:
        return is(q) ? q : -1;
    case 2:
        return is(ts) ? ts : -1;
    case 3:
        return is(pid) ? pid : is(cwd) ? cwd : is(cmd) ? cmd : -1;
    case 4:
        return is(tool) ? tool : is(body) ? body : -1;
    case 5:
        return is(title) ? title : -1;
    case 6:
        return is(signal) ? signal : -1;
    case 7:
        return is(agentId) ? agentId : -1;
    case 9:
        return is(idleNudge) ? idleNudge : -1;
    default:
        return -1;
    }
}

using Fields = std::array<Value, fieldCount>;

// A line in the plain shape, split into its known fields; false outside that shape.
bool tokenize(QByteArrayView line, Fields &fields)
{
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    if (line.size() < 2 || line.front() != '{' || !plainBytes(line))
        return false;
    qsizetype pos = 1;
    for (;;) {
        if (pos >= line.size() || line[pos] != '"')
            return false;
        ++pos;
        QByteArrayView key;
        Value value;
        if (!scanText(line, pos, key) || pos >= line.size() || line[pos++] != ':' || !scanValue(line, pos, value))
            return false;
        if (const int field = fieldOf(key); field >= 0) {
            if (fields[field].kind != Kind::none)
                return false; // a repeated key: the JSON reader settles which one counts
            fields[field] = value;
        }
        if (pos >= line.size())
            return false;
        const char next = line[pos++];
        if (next == '}')
            break;
        if (next != ',')
            return false;
    }
    return pos == line.size();
}

// The agent, signal and time of a tokenized line; ts, when given, gets the time as a QDateTime.
std::optional<PresenceLineDecoder::Head> headOf(const Fields &fields, std::optional<QDateTime> *ts = nullptr)
{
    if (fields[agentId].kind != Kind::text || fields[signal].kind != Kind::text || fields[Field::ts].kind != Kind::text)
        return std::nullopt;
    PresenceLineDecoder::Head head;
    bool known = false;
    for (const auto &[wire, value] : kSignals) {
        if (std::string_view(fields[signal].bytes.data(), size_t(fields[signal].bytes.size())) == wire) {
            head.signal = value;
            known = true;
            break;
        }
    }
    if (!known)
        return std::nullopt;
    const std::optional<PlainTime> time = plainTime(fields[Field::ts].bytes);
    if (!time)
        return std::nullopt;
    head.agentId = fields[agentId].bytes;
    head.msecs = msecsSinceEpoch(*time);
    if (ts)
        *ts = QDateTime(QDate(time->year, time->month, time->day), QTime(time->hour, time->minute, time->second, time->ms),
                        Qt::UTC);
    return head;
}

} // namespace

QString PresenceLineDecoder::share(int field, QByteArrayView bytes)
{
    static_assert(kFieldCount == fieldCount);
    Shared &shared = m_shared[field];
    if (shared.bytes != bytes) {
        shared.bytes = bytes.toByteArray();
        shared.text = QString::fromLatin1(bytes);
    }
    return shared.text;
}

std::optional<PresenceLineDecoder::Head> PresenceLineDecoder::head(QByteArrayView line)
{
    Fields fields;
    if (!tokenize(line, fields))
        return std::nullopt;
    return headOf(fields);
}

std::optional<PresenceEvent> PresenceLineDecoder::scan(QByteArrayView line)
{
    Fields fields;
    if (!tokenize(line, fields))
        return std::nullopt;
    std::optional<QDateTime> time;
    const std::optional<Head> head = headOf(fields, &time);
    if (!head)
        return std::nullopt;
    PresenceEvent event;
    event.signal = head->signal;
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
