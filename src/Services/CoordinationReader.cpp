/*
 * Reads a repository's coordination folder into the list of agents shown to the user, from four
 * sources: agent records under agents/, claims.json, hand-off notes in panels/panel-*.md, and the
 * tail of tool-activity.jsonl. agentsInFolder gathers each source into hashes keyed by agent id,
 * takes the union of ids, and builds one CockpitAgent per id with sorted claims, recent and
 * still-running tools and the latest time seen anywhere, returning agents newest first. A source
 * that is missing or malformed is skipped, not reported. pruneStaleAgents deletes old records for
 * panes no longer live, and isActive judges liveness from pane ids or recency.
 */
#include "Services/CoordinationReader.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include "Platform/StateFile.h"
#include "Services/CoordinationServerService.h"

namespace corvane {

QString CockpitToolActivity::identity() const
{
    // Seconds with one decimal; an undated entry uses 0.0. A timestamp 1700000000123 ms after the
    // epoch, tool "Read", summary "a.txt", finished, gives "1700000000.1-Read-a.txt-false"; the
    // summary is cut to 24 characters.
    const double seconds = timestamp ? double(timestamp->toMSecsSinceEpoch()) / 1000.0 : 0.0;
    QString number = QString::number(seconds, 'f', 1);
    return number + QLatin1Char('-') + tool + QLatin1Char('-') + summary.left(24) + QLatin1Char('-') +
           (isRunning ? QStringLiteral("true") : QStringLiteral("false"));
}

namespace CoordinationReader {

namespace {
// The parts of one agent record that agentsInFolder keeps.
struct Meta
{
    QString label;
    std::optional<QString> activity;
    std::optional<QDateTime> updated;
};

// Any read status other than Ok, including a missing file or the wrong JSON shape, gives none.
std::optional<QJsonObject> readObject(const QString &path)
{
    const StateFile::JsonReadResult read = StateFile::readJsonFile(path, StateFile::JsonShape::Object);
    if (read.status != StateFile::JsonStatus::Ok)
        return std::nullopt;
    return read.document.object();
}

std::optional<QDateTime> dateOf(const QJsonValue &value)
{
    // A non-string value, or a string parseDate rejects, gives none.
    return value.isString() ? parseDate(value.toString()) : std::nullopt;
}

// Undated counts as the most distant past.
bool newer(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    // An undated a is never newer; a dated a beats an undated b. Two undated values compare false
    // both ways, so stable sorts keep their order.
    if (!a)
        return false;
    if (!b)
        return true;
    return *a > *b;
}

void latest(std::optional<QDateTime> &into, const std::optional<QDateTime> &candidate)
{
    // into keeps its value when candidate is none or not later.
    if (newer(candidate, into))
        into = candidate;
}

QStringList jsonEntries(const QString &folder, const QString &suffix)
{
    // Hidden files are included, and names are sorted, so later processing follows name order.
    return QDir(folder).entryList({QStringLiteral("*.") + suffix}, QDir::Files | QDir::Hidden, QDir::Name);
}
} // namespace

std::optional<QDateTime> parseDate(const QString &text)
{
    // "yyyy-MM-ddTHH:mm:ss" then "Z" or "+HH:MM"/"-HH:MM"; parsed by hand, it is read per line.
    const qsizetype size = text.size();
    // Only two lengths are valid: 20 for a "Z" ending and 25 for a "+HH:MM" offset; fractional
    // seconds are rejected.
    if (size != 20 && size != 25)
        return std::nullopt;
    // Returns -1 on any non-digit; fields are at most four digits, so the value cannot overflow.
    const auto number = [&text](qsizetype at, qsizetype digits) -> int {
        int value = 0;
        for (qsizetype i = at; i < at + digits; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    if (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') || text.at(10) != QLatin1Char('T') ||
        text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return std::nullopt;
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    int offsetSeconds = 0;
    if (size == 20) {
        if (text.at(19) != QLatin1Char('Z'))
            return std::nullopt;
    } else {
        const QChar sign = text.at(19);
        const int offsetHours = number(20, 2), offsetMinutes = number(23, 2);
        if ((sign != QLatin1Char('+') && sign != QLatin1Char('-')) || text.at(22) != QLatin1Char(':') ||
            offsetHours < 0 || offsetMinutes < 0)
            return std::nullopt;
        // "+05:30" gives 19800 seconds; subtracting it turns local into UTC, so 10:00:00+05:30
        // becomes 04:30:00 UTC.
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == QLatin1Char('-') ? -1 : 1);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Catches month 13, a 31st in a 30-day month, hour 24 and similar out-of-range fields.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

QString friendlySummary(const QString &raw)
{
    const QString trimmed = raw.trimmed();
    // Text that does not look like a JSON object passes through unchanged.
    if (!trimmed.startsWith(QLatin1Char('{')))
        return raw;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return raw;
    const QJsonObject object = document.object();
    // Key order is priority: the first non-empty string wins, so
    // {"command":"ls","description":"List"} gives "List"; line feeds become spaces.
    for (const char *key : {"description", "prompt", "command", "pattern", "query", "file_path", "path", "url", "content"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            continue;
        const QString text = value.toString().trimmed();
        if (!text.isEmpty())
            return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    // Returned untrimmed, exactly as given.
    return raw;
}

namespace {
// The tail's bytes, checked to be UTF-8: lines are parsed straight from them.
std::optional<QByteArray> tailBytes(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A negative size is clamped to 0.
    const qint64 size = std::max<qint64>(file.size(), 0);
    // A 100-byte file with maxBytes 30 starts reading at byte 70; a file within the limit is read
    // whole.
    const qint64 start = size > maxBytes ? size - maxBytes : 0;
    (void)file.seek(start);
    QByteArray bytes = file.readAll();
    // A cut tail may begin inside a character: start at the first whole line.
    if (start > 0) {
        const qsizetype lineFeed = bytes.indexOf('\n');
        // A cut tail with no line feed holds no whole line and becomes empty.
        bytes = lineFeed < 0 ? QByteArray() : bytes.mid(lineFeed + 1);
    }
    // One invalid byte anywhere drops the whole tail rather than parts of it.
    if (!QUtf8StringView(bytes).isValidUtf8())
        return std::nullopt;
    return bytes;
}
} // namespace

std::optional<QString> tailString(const QString &path, qint64 maxBytes)
{
    const auto bytes = tailBytes(path, maxBytes);
    return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
}

QList<CockpitAgent> agents(const QString &repoPath, const QDateTime &now)
{
    return agentsInFolder(CoordinationServerService::coordinationDirectory(repoPath), now);
}

QList<CockpitAgent> agentsInFolder(const QString &folder, const QDateTime &now)
{
    // Every hash is keyed by agent id; claims and roles use panelId and hand-offs the file name's
    // suffix, all treated as the same id space.
    QHash<QString, Meta> meta;
    QHash<QString, QList<CockpitClaim>> claims;
    QHash<QString, QString> roles;
    QHash<QString, QString> handoffs;
    QHash<QString, QList<CockpitToolActivity>> recent;
    QHash<QString, QList<CockpitToolActivity>> running;

    const QString agentsFolder = folder + QStringLiteral("/agents");
    for (const QString &name : jsonEntries(agentsFolder, QStringLiteral("json"))) {
        const auto record = readObject(agentsFolder + QLatin1Char('/') + name);
        // Records without a string agentId are skipped entirely.
        if (!record || !record->value(QStringLiteral("agentId")).isString())
            continue;
        const QString id = record->value(QStringLiteral("agentId")).toString();
        Meta m;
        const QJsonValue activity = record->value(QStringLiteral("activity"));
        if (activity.isString() && !activity.toString().isEmpty())
            m.activity = activity.toString();
        m.updated = dateOf(record->value(QStringLiteral("updatedAt")));
        const QJsonValue label = record->value(QStringLiteral("label"));
        // A record without a string label shows its id.
        m.label = label.isString() ? label.toString() : id;
        // Two files naming the same id: the later one in name order wins.
        meta.insert(id, m);
    }

    {
        const StateFile::JsonReadResult read =
            StateFile::readJsonFile(folder + QStringLiteral("/claims.json"), StateFile::JsonShape::Array);
        if (read.status == StateFile::JsonStatus::Ok) {
            const QJsonArray array = read.document.array();
            // A single non-object element makes the whole claims file ignored.
            const bool allObjects = std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isObject(); });
            if (allObjects) {
                for (const QJsonValue &value : array) {
                    const QJsonObject element = value.toObject();
                    const QJsonValue panel = element.value(QStringLiteral("panelId"));
                    const QJsonValue path = element.value(QStringLiteral("filePath"));
                    if (!panel.isString() || !path.isString())
                        continue;
                    const QJsonValue summary = element.value(QStringLiteral("summary"));
                    claims[panel.toString()].append(CockpitClaim{path.toString(), summary.isString() ? summary.toString() : QString(),
                                                                 dateOf(element.value(QStringLiteral("updatedAt")))});
                    const QJsonValue role = element.value(QStringLiteral("panelRole"));
                    if (role.isString())
                        roles.insert(panel.toString(), role.toString());
                }
            }
        }
    }

    const QString panelsFolder = folder + QStringLiteral("/panels");
    for (const QString &name : jsonEntries(panelsFolder, QStringLiteral("md"))) {
        // chopped(3) removes ".md"; only names beginning "panel-" count.
        const QString base = name.chopped(3);
        if (!base.startsWith(QStringLiteral("panel-")))
            continue;
        QFile file(panelsFolder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(file.readAll());
        if (decoder.hasError())
            continue;
        text = text.replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
        if (!text.isEmpty())
            handoffs.insert(base.mid(6), text.left(200));
    }

    if (const auto tail = tailBytes(folder + QStringLiteral("/tool-activity.jsonl"), kToolTailBytes)) {
        // Lines are taken in file order, so ends pair with the starts written before them.
        for (const QByteArray &line : tail->split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !document.isObject())
                continue;
            const QJsonObject object = document.object();
            const QJsonValue agentId = object.value(QStringLiteral("agentId"));
            const QJsonValue tool = object.value(QStringLiteral("tool"));
            if (!agentId.isString() || !tool.isString())
                continue;
            const QJsonValue summary = object.value(QStringLiteral("summary"));
            CockpitToolActivity entry{tool.toString(), friendlySummary(summary.isString() ? summary.toString() : QString()),
                                      dateOf(object.value(QStringLiteral("ts"))), false};
            const QString id = agentId.toString();
            // A "start" entry joins the running list; any other phase, or none, counts as
            // finished.
            if (object.value(QStringLiteral("phase")) == QJsonValue(QStringLiteral("start"))) {
                entry.isRunning = true;
                running[id].append(entry);
                continue;
            }
            auto found = running.find(id);
            if (found != running.end()) {
                // Searches from the back, so the latest start of the same tool is closed: starts
                // Read, Grep, Read then one Read end removes the second Read.
                for (qsizetype i = found->size() - 1; i >= 0; --i) {
                    if (found->at(i).tool == entry.tool) {
                        found->removeAt(i);
                        break;
                    }
                }
            }
            recent[id].append(entry);
        }
    }

    // The union of ids from all five sources, so an agent known only from claims or activity still
    // appears.
    QSet<QString> ids;
    for (auto it = meta.cbegin(); it != meta.cend(); ++it)
        ids.insert(it.key());
    for (auto it = claims.cbegin(); it != claims.cend(); ++it)
        ids.insert(it.key());
    for (auto it = handoffs.cbegin(); it != handoffs.cend(); ++it)
        ids.insert(it.key());
    for (auto it = recent.cbegin(); it != recent.cend(); ++it)
        ids.insert(it.key());
    for (auto it = running.cbegin(); it != running.cend(); ++it)
        ids.insert(it.key());

    QList<CockpitAgent> result;
    result.reserve(ids.size());
    for (const QString &id : ids) {
        CockpitAgent agent;
        agent.id = id;
        agent.claims = claims.value(id);
        // Claims newest first, undated ones last.
        std::stable_sort(agent.claims.begin(), agent.claims.end(),
                         [](const CockpitClaim &a, const CockpitClaim &b) { return newer(a.updatedAt, b.updatedAt); });
        QList<CockpitToolActivity> fresh;
        // Running entries without a timestamp, or started at least kRunningWindowSeconds before
        // now, are dropped; a future timestamp gives a negative age and stays.
        for (const CockpitToolActivity &entry : running.value(id))
            if (entry.timestamp && entry.timestamp->secsTo(now) < kRunningWindowSeconds)
                fresh.append(entry);
        const auto metaIt = meta.constFind(id);
        // updatedAt becomes the latest of the record, its claims, finished tools and fresh running
        // tools; stale running entries do not count.
        if (metaIt != meta.cend())
            latest(agent.updatedAt, metaIt->updated);
        for (const CockpitClaim &claim : agent.claims)
            latest(agent.updatedAt, claim.updatedAt);
        const QList<CockpitToolActivity> finished = recent.value(id);
        for (const CockpitToolActivity &entry : finished)
            latest(agent.updatedAt, entry.timestamp);
        for (const CockpitToolActivity &entry : fresh)
            latest(agent.updatedAt, entry.timestamp);
        // Label precedence: the record's label, then the claim role, then "Agent " with the first
        // six characters of the id.
        if (metaIt != meta.cend())
            agent.label = metaIt->label;
        else if (roles.contains(id))
            agent.label = roles.value(id);
        else
            agent.label = QStringLiteral("Agent ") + id.left(6);
        if (metaIt != meta.cend())
            agent.activity = metaIt->activity;
        if (handoffs.contains(id))
            agent.lastHandoff = handoffs.value(id);
        // At most six finished tools, newest first, taken from the end of file order.
        for (qsizetype i = finished.size() - 1; i >= 0 && agent.recentTools.size() < 6; --i)
            agent.recentTools.append(finished.at(i));
        // Fresh running tools, newest first.
        for (qsizetype i = fresh.size() - 1; i >= 0; --i)
            agent.runningTools.append(fresh.at(i));
        result.append(agent);
    }
    // Agents newest first and undated last; ties keep the set's iteration order, which is
    // unspecified.
    std::stable_sort(result.begin(), result.end(),
                     [](const CockpitAgent &a, const CockpitAgent &b) { return newer(a.updatedAt, b.updatedAt); });
    return result;
}

std::optional<CockpitAgent> agent(const QString &agentId, const QList<CockpitAgent> &agents)
{
    for (const CockpitAgent &candidate : agents)
        if (candidate.id.compare(agentId, Qt::CaseInsensitive) == 0)
            return candidate;
    return std::nullopt;
}

int pruneStaleAgents(const QString &repoPath, const QSet<QString> &livePaneIds, const QDateTime &now,
                     qint64 maxAgeSeconds)
{
    const QString agentsFolder = CoordinationServerService::coordinationDirectory(repoPath) + QStringLiteral("/agents");
    int deleted = 0;
    for (const QString &name : jsonEntries(agentsFolder, QStringLiteral("json"))) {
        const QString path = agentsFolder + QLatin1Char('/') + name;
        const auto record = readObject(path);
        if (!record || !record->value(QStringLiteral("agentId")).isString())
            continue;
        // The record's id is lower-cased before lookup, so livePaneIds must hold lower-case ids.
        if (livePaneIds.contains(record->value(QStringLiteral("agentId")).toString().toLower()))
            continue;
        const auto updated = dateOf(record->value(QStringLiteral("updatedAt")));
        // Undated records are never deleted.
        if (!updated)
            continue;
        // Only records strictly older than maxAgeSeconds are removed, and only successful removals
        // are counted.
        if (updated->secsTo(now) > maxAgeSeconds && QFile::remove(path))
            ++deleted;
    }
    return deleted;
}

bool isActive(const CockpitAgent &agent, const QSet<QString> &livePaneIds, const QDateTime &now, qint64 windowSeconds)
{
    // A live pane counts as active whatever its times.
    if (livePaneIds.contains(agent.id.toLower()))
        return true;
    // Otherwise updated less than windowSeconds ago; an undated agent is never active.
    return agent.updatedAt && agent.updatedAt->secsTo(now) < windowSeconds;
}

} // namespace CoordinationReader
} // namespace corvane
