/*
 * Converts the agent workspaces between their in-memory form and an indented JSON file, and turns
 * pane tint colours into hex text and back. decode() walks the root, then the workspaces, then the
 * panes, keeping each object it can read and counting the rest in Loaded; encode() writes the same
 * fields back. load() wraps decode() with the file read and moves an unusable file aside, while
 * save() encodes and writes atomically. No state is kept between calls.
 */
#include "Services/WorkspacesPersistenceService.h"

#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtDebug>

#include "Platform/JsonFields.h"
#include "Platform/StateFile.h"

namespace corvane::WorkspacesPersistenceService {

namespace {

// Every id is written in this form: uppercase and without braces.
QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Only a string that parses as a UUID is accepted. fromString gives a null id both for unreadable
// text and for the literal all-zero text, so the comparison keeps the latter and refuses the
// former.
std::optional<QUuid> readUuid(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull() && value.toString() != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

std::optional<QString> readString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A pane needs id, name, agentId, agentCommand and a boolean started. A missing or wrongly typed
// one rejects the whole pane, and so does an optional field that readOptionalString refuses.
std::optional<PersistedPane> decodePane(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    PersistedPane pane;
    const auto id = readUuid(object, QStringLiteral("id"));
    const auto name = readString(object, QStringLiteral("name"));
    const auto agentId = readString(object, QStringLiteral("agentId"));
    const auto agentCommand = readString(object, QStringLiteral("agentCommand"));
    const QJsonValue started = object.value(QStringLiteral("started"));
    if (!id || !name || !agentId || !agentCommand || !started.isBool())
        return std::nullopt;
    pane.id = *id;
    pane.name = *name;
    pane.agentId = *agentId;
    pane.agentCommand = *agentCommand;
    pane.started = started.toBool();
    if (!readOptionalString(object, QStringLiteral("repoPath"), pane.repoPath) ||
        !readOptionalString(object, QStringLiteral("tintHex"), pane.tintHex) ||
        !readOptionalString(object, QStringLiteral("sessionId"), pane.sessionId) ||
        !readOptionalString(object, QStringLiteral("liveWorkingDir"), pane.liveWorkingDir))
        return std::nullopt;
    // hasRunInRepo may be absent or null, which leaves it unset; any non-boolean value rejects the
    // pane.
    const QJsonValue hasRun = object.value(QStringLiteral("hasRunInRepo"));
    if (hasRun.isBool())
        pane.hasRunInRepo = hasRun.toBool();
    else if (!hasRun.isUndefined() && !hasRun.isNull())
        return std::nullopt;
    return pane;
}

// Bad panes are added to skipped and left out, so a workspace whose panes all fail is kept with an
// empty list. The caller counts a rejected workspace itself, and that workspace's panes are never
// examined.
std::optional<PersistedWorkspace> decodeWorkspace(const QJsonValue &value, int &skipped)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = readUuid(object, QStringLiteral("id"));
    const auto name = readString(object, QStringLiteral("name"));
    const auto activePaneId = readUuid(object, QStringLiteral("activePaneId"));
    const QJsonValue panes = object.value(QStringLiteral("panes"));
    if (!id || !name || !activePaneId || !panes.isArray())
        return std::nullopt;
    PersistedWorkspace workspace{*id, *name, *activePaneId, {}};
    for (const QJsonValue &paneValue : panes.toArray()) {
        if (auto pane = decodePane(paneValue))
            workspace.panes.append(*pane);
        else
            ++skipped;
    }
    return workspace;
}

// Optional fields are written only when set. hasRunInRepo is always written, so an unset value
// reads back as false after a round trip.
QJsonObject encodePane(const PersistedPane &pane)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), uuidText(pane.id));
    if (pane.repoPath)
        object.insert(QStringLiteral("repoPath"), *pane.repoPath);
    object.insert(QStringLiteral("name"), pane.name);
    if (pane.tintHex)
        object.insert(QStringLiteral("tintHex"), *pane.tintHex);
    object.insert(QStringLiteral("agentId"), pane.agentId);
    object.insert(QStringLiteral("agentCommand"), pane.agentCommand);
    if (pane.sessionId)
        object.insert(QStringLiteral("sessionId"), *pane.sessionId);
    object.insert(QStringLiteral("started"), pane.started);
    if (pane.liveWorkingDir)
        object.insert(QStringLiteral("liveWorkingDir"), *pane.liveWorkingDir);
    object.insert(QStringLiteral("hasRunInRepo"), pane.hasRunInRepo.value_or(false));
    return object;
}

} // namespace

QString fileURL()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Corvane Lite/workspaces.json");
}

// Fails only on broken JSON, a non-object root, a missing or unreadable activeWorkspaceId, or a
// workspaces value that is not an array. activeId is not checked against the workspaces that were
// read.
std::optional<Loaded> decode(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const auto activeId = readUuid(root, QStringLiteral("activeWorkspaceId"));
    const QJsonValue workspaces = root.value(QStringLiteral("workspaces"));
    if (!activeId || !workspaces.isArray())
        return std::nullopt;
    Loaded loaded;
    loaded.activeId = *activeId;
    for (const QJsonValue &value : workspaces.toArray()) {
        // skipped is passed in, so bad panes add to the same count as bad workspaces.
        if (auto workspace = decodeWorkspace(value, loaded.skipped)) {
            loaded.workspaces.append(*workspace);
        } else {
            ++loaded.skipped;
            ++loaded.skippedWorkspaces;
        }
    }
    return loaded;
}

QByteArray encode(const QList<PersistedWorkspace> &workspaces, const QUuid &activeId)
{
    QJsonArray list;
    for (const PersistedWorkspace &workspace : workspaces) {
        QJsonArray panes;
        for (const PersistedPane &pane : workspace.panes)
            panes.append(encodePane(pane));
        QJsonObject object;
        object.insert(QStringLiteral("id"), uuidText(workspace.id));
        object.insert(QStringLiteral("name"), workspace.name);
        object.insert(QStringLiteral("activePaneId"), uuidText(workspace.activePaneId));
        object.insert(QStringLiteral("panes"), panes);
        list.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("activeWorkspaceId"), uuidText(activeId));
    root.insert(QStringLiteral("workspaces"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// A Missing file returns the default status missing with nothing loaded. Any other read failure,
// unparseable content, or a file with skipped objects and no pane left ends in setAside. Otherwise
// the status is empty when the file listed no workspace, else ok.
LoadResult load(const QString &path)
{
    LoadResult result;
    const StateFile::ReadResult read = StateFile::read(path);
    if (read.status == StateFile::ReadStatus::Missing)
        return result;
    std::optional<Loaded> loaded;
    if (read.status == StateFile::ReadStatus::Ok)
        loaded = decode(read.data);
    // A file that parses but of whose panes none could be read holds nothing to restore, yet
    // the next save would overwrite what it has.
    const auto nothingRestorable = [](const Loaded &candidate) {
        if (candidate.skipped == 0)
            return false;
        for (const PersistedWorkspace &workspace : candidate.workspaces) {
            if (!workspace.panes.isEmpty())
                return false;
        }
        return true;
    };
    if (!loaded || nothingRestorable(*loaded)) {
        // Kept aside before anything can save over it.
        result.status = LoadResult::Status::setAside;
        // Its result is reported as setAsidePath, and loaded stays empty.
        result.setAsidePath = StateFile::setAside(path);
        return result;
    }
    result.loaded = *loaded;
    result.status = loaded->workspaces.isEmpty() ? LoadResult::Status::empty : LoadResult::Status::ok;
    return result;
}

// Returns false when the write fails; the log line carries the error's description.
bool save(const QList<PersistedWorkspace> &workspaces, const QUuid &activeId, const QString &path)
{
    const auto written = StateFile::writeAtomically(path, encode(workspaces, activeId));
    if (!written)
        qWarning("Could not save the agent workspaces: %s", qPrintable(written.error().description()));
    return written.has_value();
}

std::optional<QString> persistedHex(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    const QColor rgb = color.toRgb();
    // Rounds each 0–1 channel to 0–255. For example, a red of 0.5 gives lround(127.5) = 128,
    // written as 80.
    const auto channel = [](double component) { return int(std::lround(component * 255.0)); };
    return QString::asprintf("#%02X%02X%02X", channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
}

std::optional<QColor> colorFromPersistedHex(const QString &text)
{
    // Only one leading '#' is removed, so "##ABCDEF" leaves seven characters and fails the length
    // check.
    QString digits = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
    if (digits.size() != 6)
        return std::nullopt;
    bool ok = false;
    // A sign counts as one of the six characters, as in the stored format's reader.
    const qlonglong value = digits.toLongLong(&ok, 16);
    // Spaces and a 0x prefix are refused even when the integer parse accepts them.
    if (!ok || digits.contains(QLatin1Char(' ')) || digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return std::nullopt;
    // Through qint32 the value keeps its low 32-bit pattern, and the masks take the three low
    // bytes. "FF8000" gives red 255, green 128 and blue 0; "-00001" (−1) gives 255 in all three.
    const quint32 bits = quint32(qint32(value));
    return QColor::fromRgbF(float(((bits >> 16) & 0xFF) / 255.0), float(((bits >> 8) & 0xFF) / 255.0),
                            float((bits & 0xFF) / 255.0));
}

} // namespace corvane::WorkspacesPersistenceService
