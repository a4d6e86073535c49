#pragma once

#include <QByteArray>
#include <QString>

#include "Platform/StateFile.h"

namespace corvane::FileLoading {

// Text files above this size are not shown as text (nor read to decide it).
constexpr qint64 kMaxTextBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxImageBytes = 64 * 1024 * 1024;

bool isMarkdownFile(const QString &path);
bool isImageFile(const QString &path);
// Whether the file can be shown as text: not in the never-as-text list, readable, not above
// the size cap, its first 512 bytes UTF-8 (a character cut at the end passes) without NUL.
bool canPreviewFile(const QString &path);

struct Loaded
{
    QString path;
    QByteArray imageBytes; // image files
    QString text;          // other files
    QString error;         // empty when it loaded
    StateFile::Stamp stamp;
};
// Reads a file as the preview shows it. Blocking: run it off the GUI thread.
Loaded load(const QString &path);

} // namespace corvane::FileLoading
