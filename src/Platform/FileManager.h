#pragma once

#include <QString>

namespace corvane {

// The desktop's file manager.
namespace FileManager {

// Shows the file selected in its folder (org.freedesktop.FileManager1.ShowItems on the session
// bus); without such a service, or when the call fails, opens the folder that holds it.
void showItem(const QString &path);

} // namespace FileManager

} // namespace corvane
