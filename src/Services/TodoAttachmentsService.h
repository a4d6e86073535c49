#pragma once

#include <optional>

#include <QString>

#include "Models/TodoModels.h"

namespace corvane {

// Private copies of files attached to to-dos, in "Corvane Lite/TodoAttachments", each named by
// its attachment's id. Copies are whole files: call store() off the GUI thread.
namespace TodoAttachmentsService {

QString directory();
// Copies (never moves) the file; nothing when the copy fails.
std::optional<TodoAttachment> store(const QString &sourcePath);
// Deletes the stored copy, only when it is one of ours (ownedCopyPath).
void remove(const TodoAttachment &attachment);
// The copy's path when it is a regular file directly in directory() named by the attachment's
// id (with or without an extension); empty otherwise. A hand-edited path never reaches a
// delete or an open.
QString ownedCopyPath(const TodoAttachment &attachment);
// The extension a copy keeps: the last one of the name when it is 1–16 letters, digits, "_"
// or "-"; empty otherwise.
QString keptExtension(const QString &fileName);

} // namespace TodoAttachmentsService

} // namespace corvane
