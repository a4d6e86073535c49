#pragma once

#include <QList>
#include <QString>

#include "Models/Note.h"

namespace corvane {

// The notes: each note's text in a file of its own in "Corvane Lite/Notes" of the data folder,
// and the index ".notes-metadata.json" listing them in order with their dates and language.
// Synchronous; the notes screen is the one writer.
namespace NotesService {

QString notesDirectory();
QString metadataFilePath();

// The listed notes whose file reads as UTF-8, in index order. An index that cannot be read is
// set aside and rebuilt from the note files in the folder (see takeRecoveryNotice).
QList<Note> loadAll();
// Writes the note's file, then replaces its index entry in place or appends one.
void save(const Note &note);
// Removes the note's file and every index entry with its id.
void deleteNote(const Note &note);
// A new note, stored at the end of the index.
Note createNote();

// A file name the notes folder may use: one plain name, neither hidden nor a folder step.
bool isPlainFileName(const QString &name);

// What the last rebuild of an unreadable index did, for the user; empty when nothing happened
// since the last call.
QString takeRecoveryNotice();

} // namespace NotesService

} // namespace corvane
