#include "Services/NotesService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

namespace corvane {

namespace {

bool isBlankCharacter(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isBlankCharacter(line.at(start)))
        ++start;
    while (end > start && isBlankCharacter(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

std::optional<QString> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString Note::title() const
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\x{0B}\\f\\r\\x{85}\\x{2028}\\x{2029}]"));
    static const QRegularExpression heading(QStringLiteral("^#+\\s*"));
    QString line = QStringLiteral("Untitled");
    for (const QString &candidate : content.split(lineBreaks)) {
        if (!trimBlanks(candidate).isEmpty()) {
            line = candidate;
            break;
        }
    }
    return trimBlanks(line).remove(heading);
}

namespace NotesService {

QString notesDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvane Lite/Notes");
}

QList<Note> loadAll()
{
    const QDir folder(notesDirectory());
    QFile index(folder.filePath(QStringLiteral(".notes-metadata.json")));
    if (!index.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(index.readAll());
    if (!document.isArray())
        return {};
    QList<Note> entries;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject entry = value.toObject();
        const QUuid id = QUuid::fromString(entry.value(QStringLiteral("id")).toString());
        const QJsonValue filename = entry.value(QStringLiteral("filename"));
        // One broken entry makes the index unreadable, as its writer reads it.
        if (!value.isObject() || id.isNull() || !filename.isString()
            || !entry.value(QStringLiteral("createdAt")).isDouble()
            || !entry.value(QStringLiteral("modifiedAt")).isDouble())
            return {};
        entries.append(Note{id, filename.toString(), {}});
    }
    QList<Note> notes;
    for (Note &note : entries) {
        // A name that leaves the folder is no note of ours.
        if (note.filename.isEmpty() || note.filename.contains(u'/') || note.filename == u".."
            || note.filename == u".")
            continue;
        if (const auto text = readUtf8(folder.filePath(note.filename))) {
            note.content = *text;
            notes.append(note);
        }
    }
    return notes;
}

} // namespace NotesService

} // namespace corvane
