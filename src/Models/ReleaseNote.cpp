/*
 * Loads the release notes bundled as a Qt resource and decodes the JSON array into ReleaseNote
 * values, all or nothing. all() decodes once and keeps the result in a function-local static, so
 * later calls return the same list, including an empty one when the first load failed.
 */
#include "Models/ReleaseNote.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Q_INIT_RESOURCE may not be used inside a namespace, so the call lives here, outside corvane.
static void initReleaseNoteResources()
{
    // Static in the sanitizer build: pull the resource in explicitly.
    Q_INIT_RESOURCE(releasenotes);
}

namespace corvane::ReleaseNotes {

namespace {

std::optional<QStringList> stringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    // One non-string item rejects the whole list, and that in turn rejects the note.
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list << item.toString();
    }
    return list;
}

} // namespace

QList<ReleaseNote> decode(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Malformed JSON yields a null document, which is not an array either.
    if (!document.isArray())
        return {};
    QList<ReleaseNote> notes;
    for (const QJsonValue &element : document.array()) {
        const QJsonObject object = element.toObject();
        const QJsonValue version = object.value(QStringLiteral("version"));
        const QJsonValue date = object.value(QStringLiteral("date"));
        const auto features = stringList(object.value(QStringLiteral("features")));
        const auto improvements = stringList(object.value(QStringLiteral("improvements")));
        const auto fixes = stringList(object.value(QStringLiteral("fixes")));
        // Keys beyond the five are ignored; one bad element empties the whole result.
        if (!element.isObject() || !version.isString() || !date.isString() || !features || !improvements || !fixes)
            return {};
        notes << ReleaseNote{version.toString(), date.toString(), *features, *improvements, *fixes};
    }
    return notes;
}

const QList<ReleaseNote> &all()
{
    static const QList<ReleaseNote> notes = [] {
        initReleaseNoteResources();
        QFile file(QStringLiteral(":/release-notes.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QList<ReleaseNote>();
        return decode(file.readAll());
    }();
    return notes;
}

} // namespace corvane::ReleaseNotes
