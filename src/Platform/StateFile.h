#pragma once

#include <expected>
#include <functional>

#include <QByteArray>
#include <QFileDevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace corvane {

// Every file the application owns goes through here: writes are atomic
// (temporary file + rename), and a file that cannot be parsed is moved aside
// ("<name>.corrupt-<timestamp>") before anything may write a new one.
namespace StateFile {

struct Error
{
    QString path;
    QString message;
    // The file was replaced by someone else between reading and writing it.
    bool changedMeanwhile = false;
    QString description() const { return message; }
};

// Writes all bytes or nothing; creates missing parent folders. When permissions
// are given the file gets exactly them (e.g. 0600 for files holding secrets);
// otherwise an existing file keeps its mode. A symlink is written through: its
// target is replaced and the link stays (users keep dotfiles as links).
std::expected<void, Error> writeAtomically(const QString &path, const QByteArray &data,
                                           std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// As writeAtomically, for a file the application writes inside a folder it does not own (a
// repository): refused, leaving everything as it was, when the path or a link it follows
// leads outside root.
std::expected<void, Error> writeAtomicallyWithin(const QString &root, const QString &path, const QByteArray &data);
// Where a write to path lands: links followed (also dangling ones), folders made canonical.
QString resolvedWritePath(const QString &path);

// Tells whether a file was replaced or written since it was looked at.
struct Stamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;
    friend bool operator==(const Stamp &, const Stamp &) = default;
};
Stamp stampOf(const QString &path);

// Edits a JSON object file that another program also writes (an agent's settings): `change`
// edits the parsed object and answers whether it changed anything. The file keeps its text
// where the edit did not reach (key order, number text, indentation), is left untouched when
// nothing changed, and an edit made by someone else meanwhile is kept: the update is taken
// again from the new text. A file that is no JSON object (or no UTF-8) is never written.
// Answers whether the file was written.
std::expected<bool, Error> updateJsonObject(const QString &path, const std::function<bool(QJsonObject &)> &change);

enum class ReadStatus { Missing, Ok, Unreadable };
struct ReadResult
{
    ReadStatus status = ReadStatus::Missing;
    QByteArray data;
};
ReadResult read(const QString &path);

// The file is already as a write would leave it: our own regular file (no link) with exactly
// these bytes, and this mode when one is given. Lets a caller skip a write and its sync.
bool holds(const QString &path, const QByteArray &data, std::optional<unsigned> mode = std::nullopt);

// A file inside a folder the application does not own (a repository) is outside input: it is
// read only when it is a regular file whose real path lies inside root, and only up to cap bytes.
// Never blocks (a FIFO is refused, not opened for a writer).
inline constexpr qint64 kRepositoryFileCap = qint64(4) << 20;
enum class WithinStatus { Missing, Ok, Unreadable, NotRegular, Outside, TooLarge };
struct WithinReadResult
{
    WithinStatus status = WithinStatus::Missing;
    QByteArray data;
};
WithinReadResult readWithin(const QString &root, const QString &path, qint64 cap = kRepositoryFileCap);
// A regular file of at most cap bytes, in one pass (open, fstat, read): a folder, FIFO or device
// is refused (NotRegular) without waiting on it, and a link is followed.
WithinReadResult readRegularFile(const QString &path, qint64 cap);
// Why a file was not read, for the user ("CLAUDE.md was not read: …"); empty for Ok and Missing.
QString notReadReason(WithinStatus status, const QString &name, qint64 cap = kRepositoryFileCap);

// Copies a file of any size: the target is replaced only once the copy is
// complete, so an interrupted copy never loses the old target.
std::expected<void, Error> copyAtomically(const QString &sourcePath, const QString &targetPath);

// Reads a text file that belongs to the user (an agent's settings or context
// file). NotText: it exists but is not valid UTF-8, so it must not be rewritten.
enum class TextStatus { Missing, Ok, Unreadable, NotText };
struct TextReadResult
{
    TextStatus status = TextStatus::Missing;
    QString text;
};
TextReadResult readUtf8(const QString &path);
std::optional<QString> decodeUtf8(const QByteArray &data);

// Renames the file to "<path>.corrupt-<yyyyMMdd-HHmmss>" (with a counter when
// taken) and returns the new path, or an empty text when it could not be moved.
QString setAside(const QString &path);

enum class JsonShape
{
    Any,
    Object,
    Array
};

// Reads a JSON file as it is, never moving it (files that other programs or the user write).
// Malformed: not JSON, or not of the shape asked for.
enum class JsonStatus
{
    Ok,
    Missing,
    Unreadable,
    Malformed
};
struct JsonReadResult
{
    JsonStatus status = JsonStatus::Missing;
    QJsonDocument document;
};
JsonReadResult readJsonFile(const QString &path, JsonShape shape);

// Reads a JSON file. A missing file gives nullopt. A file that is not valid JSON
// (or not of the expected shape, when a check is given) is set aside and also
// gives nullopt, so the caller starts fresh without destroying the old bytes.
std::optional<QJsonDocument> readJson(const QString &path, JsonShape shape = JsonShape::Any,
                                      QString *setAsidePath = nullptr);

} // namespace StateFile
} // namespace corvane
