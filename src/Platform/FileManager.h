#pragma once

#include <QString>

namespace corvane {

// The desktop's file manager.
namespace FileManager {

// Shows the file selected in a file-manager window (FileManager1 "ShowItems" over the session
// bus); without that service, opens the file's folder.
void showItem(const QString &path);

} // namespace FileManager
} // namespace corvane
