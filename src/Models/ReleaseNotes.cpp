/*
 * Reads the application's release notes from the embedded resource and decodes them all or
 * nothing: texts() checks one string array, note() one element, and parse() stops at the first
 * failure. all() runs the load once under a function-local static and hands the cached list to
 * every later caller.
 */
#include "Models/ReleaseNotes.h"

#include <optional>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Resources of a static library are registered by hand, from the global namespace.
static void initReleaseNoteResources()
{
    // Called from all() before the resource is opened, so the file can be found on first use.
    Q_INIT_RESOURCE(releasenotes);
}

namespace corvane::ReleaseNotes {

namespace {

std::optional<QStringList> texts(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : value.toArray()) {
        // A single non-string entry fails the array, and with it the note.
        if (!item.isString())
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

std::optional<ReleaseNote> note(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue date = object.value(QLatin1String("date"));
    const auto features = texts(object.value(QLatin1String("features")));
    const auto improvements = texts(object.value(QLatin1String("improvements")));
    const auto fixes = texts(object.value(QLatin1String("fixes")));
    if (!version.isString() || !date.isString() || !features || !improvements || !fixes)
        return std::nullopt;
    return ReleaseNote{version.toString(), date.toString(), *features, *improvements, *fixes};
}

} // namespace

QList<ReleaseNote> parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse error and a valid document whose top level is not an array both give an empty list.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<ReleaseNote> notes;
    for (const QJsonValue &value : document.array()) {
        const auto decoded = note(value);
        if (!decoded)
            return {};
        notes.append(*decoded);
    }
    return notes;
}

const QList<ReleaseNote> &all()
{
    // The static is initialised only once, so a missing resource leaves the list empty for the
    // rest of the run.
    static const QList<ReleaseNote> notes = [] {
        initReleaseNoteResources();
        QFile file(QStringLiteral(":/release-notes.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QList<ReleaseNote>();
        return parse(file.readAll());
    }();
    return notes;
}

} // namespace corvane::ReleaseNotes
