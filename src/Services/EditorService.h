#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace corvane {

// The outside applications a folder or file can be opened in (editors, development
// environments, terminals, Git clients, the file manager), and the project a folder holds.
struct DetectedEditor
{
    QString id;            // the desktop-file id it was found by, else its command
    QString name;          // the table's name for it
    QString program;       // the resolved executable
    QStringList arguments; // what follows the program; %f %F %u %U stand for the path. Without
                           // them the application starts in the folder and takes no path.
    QString iconName;      // the desktop entry's Icon, a theme name or a path
    QString desktopFile;   // the entry it was found by, if any
    bool operator==(const DetectedEditor &) const = default;
};

namespace EditorService {

// The installed rows of the application table, in its order. A row's desktop-file ids are
// tried first, in order, each in the applications folders by precedence (Hidden, TryExec and
// the Exec program respected); then its commands on the PATH.
QList<DetectedEditor> detect(const QStringList &applicationFolders, const QString &path);
// The XDG applications folders by precedence, with flatpak's and snap's exports.
QStringList applicationFolders();
// detect() over applicationFolders() and the enriched PATH (the login shell's once captured);
// looked up again when the login shell's PATH arrives, otherwise once.
const QList<DetectedEditor> &installed();
// The editor stored under "lastEditorBundleID", else the first one, else none.
std::optional<DetectedEditor> defaultEditor(const QList<DetectedEditor> &editors, const QString &lastId);
// Starts the application detached on the folder (its absolute path in place of the field
// codes, as one argument each, never through a shell), in that folder; false when it could
// not be started.
bool open(const QString &folder, const DetectedEditor &editor);
// Starts the application detached on one file; one that takes no path (a terminal) starts in
// the file's folder.
bool openFile(const QString &file, const DetectedEditor &editor);

// The Xcode workspace, Xcode project or "Package.swift" of a folder: a workspace
// in the folder, else a project there, else a workspace in the first subfolder
// (by name) holding one, else such a project, else the package manifest.
std::optional<QString> findXcodeProject(const QString &folder);

} // namespace EditorService

} // namespace corvane
