#pragma once

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace corvane {

// One note: its text lives in a file of its own, the rest in the notes index.
struct Note
{
    QUuid id;
    QString filename;
    QString content;
    QDateTime createdAt;
    QDateTime modifiedAt;
    QString language = QStringLiteral("markdown");

    // The first line that is not blank, trimmed, without a leading run of "#" and the white
    // space after it; "Untitled" when every line is blank.
    QString title() const;
    // The non-blank lines after the title line, trimmed and joined by one space, cut to 80
    // user-perceived characters.
    QString preview() const;

    // A new note: "<UUID>.md", "# New Note" and an empty line, markdown.
    static Note create();

    bool operator==(const Note &) const = default;
};

namespace NoteText {
// Lines split at every line-break character (a CR LF pair gives an empty line between).
QStringList lines(const QString &text);
// Tab and Unicode space separators removed from both ends.
QString trimmed(const QString &text);
} // namespace NoteText

} // namespace corvane
