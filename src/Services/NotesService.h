#pragma once

#include <QList>
#include <QString>
#include <QUuid>

namespace corvane {

// A note as the command palette lists it: its identity and text.
struct Note
{
    QUuid id;
    QString filename;
    QString content;

    // The first line that is not blank, trimmed, without a leading run of "#" and the space after
    // it; "Untitled" when every line is blank.
    QString title() const;
};

// Reads the notes: the index ".notes-metadata.json" in "Corvane Lite/Notes" of the data folder
// lists them in order, each note's text in a file of its own. Read-only here.
namespace NotesService {

QString notesDirectory();
// The listed notes whose file reads as UTF-8, in index order; none when the index is missing or
// any entry of it is malformed.
QList<Note> loadAll();

} // namespace NotesService

} // namespace corvane
