/*
 * Stores each note as its own file in a per-user data folder, beside a JSON index that records
 * each note's id, file name, dates and optional language. loadAll reads the index in order and
 * pairs each entry with its file's UTF-8 text. save writes the note's file and then rewrites the
 * whole index, replacing the entry with the same id or appending one. deleteNote removes the file
 * and then the entry. An index that cannot be parsed is set aside and rebuilt from the folder, and
 * a notice is left for takeRecoveryNotice to hand out once.
 */
#include "Services/NotesService.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>

#include "Platform/OrderedJson.h"
#include "Platform/ReferenceDate.h"
#include "Platform/StateFile.h"

namespace corvane {

namespace {

// The leading dot makes isPlainFileName reject this name, so the index is never loaded, rebuilt or
// overwritten as a note.
const QString kIndexName = QStringLiteral(".notes-metadata.json");

struct NoteMetadata
{
    QUuid id;
    QString filename;
    QDateTime createdAt;
    QDateTime modifiedAt;
    std::optional<QString> language;
};

// Guards pendingNotice, since loadMetadata can run on whatever thread calls the service.
QMutex noticeMutex;
QString pendingNotice;

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<NoteMetadata> decodeEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue filename = object.value(QStringLiteral("filename"));
    const QJsonValue created = object.value(QStringLiteral("createdAt"));
    const QJsonValue modified = object.value(QStringLiteral("modifiedAt"));
    const QJsonValue language = object.value(QStringLiteral("language"));
    const QUuid uuid = QUuid::fromString(id.toString());
    // A non-string id also yields a null QUuid, but the isString test rejects it explicitly; both
    // dates must be JSON numbers of seconds for ReferenceDate.
    if (!id.isString() || uuid.isNull() || !filename.isString() || !created.isDouble() || !modified.isDouble())
        return std::nullopt;
    // A missing or null language means none; any other non-string type rejects the whole entry.
    if (!language.isUndefined() && !language.isNull() && !language.isString())
        return std::nullopt;
    NoteMetadata entry{uuid, filename.toString(), ReferenceDate::fromSeconds(created.toDouble()),
                       ReferenceDate::fromSeconds(modified.toDouble()), std::nullopt};
    if (language.isString())
        entry.language = language.toString();
    return entry;
}

QByteArray encodeIndex(const QList<NoteMetadata> &entries)
{
    OrderedJson array = OrderedJson::array();
    for (const NoteMetadata &entry : entries) {
        OrderedJson object = OrderedJson::object();
        object.insert(QStringLiteral("id"), QJsonValue(uuidText(entry.id)))
            .insert(QStringLiteral("filename"), QJsonValue(entry.filename))
            .insert(QStringLiteral("createdAt"), QJsonValue(ReferenceDate::toSeconds(entry.createdAt)))
            .insert(QStringLiteral("modifiedAt"), QJsonValue(ReferenceDate::toSeconds(entry.modifiedAt)));
        if (entry.language)
            object.insert(QStringLiteral("language"), QJsonValue(*entry.language));
        array.append(std::move(object));
    }
    return array.toJson();
}

void ensureDirectoryExists()
{
    QDir().mkpath(NotesService::notesDirectory());
}

// The write result is discarded, so on failure the old index stays on disk.
void saveMetadata(const QList<NoteMetadata> &entries)
{
    (void)StateFile::writeAtomically(NotesService::metadataFilePath(), encodeIndex(entries));
}

// The notes the folder holds, for an index that was lost: every plain, visible UTF-8 file.
QList<NoteMetadata> rebuildFromFolder()
{
    QList<NoteMetadata> entries;
    const QDir folder(NotesService::notesDirectory());
    // Folders are excluded and entries come sorted by name; dot-named files such as the index are
    // then dropped by isPlainFileName.
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &file : files) {
        if (!NotesService::isPlainFileName(file.fileName()) || file.isSymLink())
            continue;
        // A file that is not valid UTF-8 is left out, so it is never listed or later rewritten as
        // a note.
        if (StateFile::readUtf8(file.filePath()).status != StateFile::TextStatus::Ok)
            continue;
        // "<uuid>.md" keeps that uuid as its id; any other name gets a fresh random id on each
        // rebuild.
        QUuid id = QUuid::fromString(file.completeBaseName());
        if (id.isNull())
            id = QUuid::createUuid();
        const QDateTime modified = file.lastModified().toUTC();
        // Creation time is not available on every file system, so the modification time stands in
        // for it.
        const QDateTime born = file.birthTime().isValid() ? file.birthTime().toUTC() : modified;
        entries.append({id, file.fileName(), born, modified, QStringLiteral("markdown")});
    }
    return entries;
}

// The index in file order. One that exists but cannot be read is set aside and rebuilt from
// the note files, so that the next save does not drop every other note from the list.
QList<NoteMetadata> loadMetadata()
{
    const QString path = NotesService::metadataFilePath();
    const StateFile::ReadResult read = StateFile::read(path);
    // A missing index means no notes, even if note files exist; only an index that exists and
    // cannot be read triggers a rebuild.
    if (read.status == StateFile::ReadStatus::Missing)
        return {};
    if (read.status == StateFile::ReadStatus::Ok) {
        const QJsonDocument document = QJsonDocument::fromJson(read.data);
        if (document.isArray()) {
            QList<NoteMetadata> entries;
            // One malformed entry invalidates the whole index rather than dropping just that
            // entry.
            bool valid = true;
            for (const QJsonValue &value : document.array()) {
                const auto entry = decodeEntry(value);
                if (!entry) {
                    valid = false;
                    break;
                }
                entries.append(*entry);
            }
            if (valid)
                return entries;
        }
    }
    const QString aside = StateFile::setAside(path);
    // If it could not be set aside, the bad index stays in place and nothing is rebuilt.
    if (aside.isEmpty())
        return {};
    const QList<NoteMetadata> rebuilt = rebuildFromFolder();
    // Writing the rebuilt list means the next load reads it instead of rebuilding again.
    saveMetadata(rebuilt);
    QMutexLocker lock(&noticeMutex);
    // %n picks the plural form from the rebuilt count, and %1 is the name of the set-aside copy.
    pendingNotice = QObject::tr("The notes list could not be read. It was rebuilt from %n note file(s); the old list "
                                "was kept as %1.",
                                nullptr, int(rebuilt.size()))
                        .arg(QFileInfo(aside).fileName());
    return rebuilt;
}

} // namespace

namespace NotesService {

QString notesDirectory()
{
    // GenericDataLocation is per user, for example ~/.local/share on Linux.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Corvane Lite/Notes");
}

QString metadataFilePath()
{
    return notesDirectory() + u'/' + kIndexName;
}

bool isPlainFileName(const QString &name)
{
    // Rejects empty names, names starting with a dot (the index, "." and ".."), path separators
    // and NUL.
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(QChar(0));
}

QList<Note> loadAll()
{
    ensureDirectoryExists();
    const QDir folder(notesDirectory());
    QList<Note> notes;
    // Entries whose file is missing or not UTF-8 are skipped here but stay in the index.
    for (const NoteMetadata &entry : loadMetadata()) {
        // A name that leaves the folder or hits the index is no note of ours.
        if (!isPlainFileName(entry.filename))
            continue;
        const StateFile::TextReadResult text = StateFile::readUtf8(folder.filePath(entry.filename));
        if (text.status != StateFile::TextStatus::Ok)
            continue;
        notes.append(Note{entry.id, entry.filename, text.text, entry.createdAt, entry.modifiedAt,
                          entry.language.value_or(QStringLiteral("markdown"))});
    }
    return notes;
}

void save(const Note &note)
{
    // Nothing is written, neither file nor index, for a name that fails the check.
    if (!isPlainFileName(note.filename))
        return;
    ensureDirectoryExists();
    (void)StateFile::writeAtomically(QDir(notesDirectory()).filePath(note.filename), note.content.toUtf8());
    QList<NoteMetadata> entries = loadMetadata();
    const NoteMetadata entry{note.id, note.filename, note.createdAt, note.modifiedAt, note.language};
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const NoteMetadata &candidate) { return candidate.id == note.id; });
    // Matched by id, not by file name.
    if (found != entries.end())
        *found = entry;
    else
        entries.append(entry);
    saveMetadata(entries);
}

void deleteNote(const Note &note)
{
    if (isPlainFileName(note.filename)) {
        const QString path = QDir(notesDirectory()).filePath(note.filename);
        // Only a file: never a folder, and a link goes, not what it points at.
        const QFileInfo info(path);
        if (info.isSymLink() || info.isFile())
            QFile::remove(path);
    }
    // Without the folder there is no index to edit, so it returns before any index is loaded or
    // written.
    if (!QFileInfo::exists(notesDirectory()))
        return;
    QList<NoteMetadata> entries = loadMetadata();
    // Every entry with this id goes, even when the file name failed the check and no file was
    // removed.
    entries.removeIf([&](const NoteMetadata &entry) { return entry.id == note.id; });
    saveMetadata(entries);
}

Note createNote()
{
    ensureDirectoryExists();
    const Note note = Note::create();
    // The new note is written and indexed before it is returned, so the next loadAll lists it.
    save(note);
    return note;
}

QString takeRecoveryNotice()
{
    QMutexLocker lock(&noticeMutex);
    // The notice is cleared as it is taken, so each one is shown once; an empty string means
    // nothing was rebuilt.
    return std::exchange(pendingNotice, QString());
}

} // namespace NotesService

} // namespace corvane
