#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace corvane {

// The external editors a pane's folder can be opened in, and the project a
// folder holds.
// An installed editor, IDE, terminal, Git client or file manager: `id` is its desktop entry's
// id (or its command when it has no entry), `program` the resolved executable.
struct DetectedEditor
{
    QString id;
    QString name;
    QString program;
    QStringList folderArguments; // "{folder}" stands for the folder
    QString iconName;            // the desktop entry's Icon, a theme name or a path
    bool operator==(const DetectedEditor &) const = default;
};

namespace EditorService {

// The installed rows of the editor table, in its order: a row counts when its command is on
// the PATH; the first of its desktop entries found in the applications folders gives its id
// and icon.
QList<DetectedEditor> detect(const QStringList &applicationFolders, const QString &path);
// detect() over the standard applications folders and the enriched PATH (the login shell's
// once captured); looked up again when the login shell's PATH arrives, otherwise once.
const QList<DetectedEditor> &installed();
// The editor stored under "lastEditorBundleID", else the first one, else none.
std::optional<DetectedEditor> defaultEditor(const QList<DetectedEditor> &editors, const QString &lastId);
// Starts the editor detached on the folder, its arguments given as a list; false when it
// could not be started.
bool open(const QString &folder, const DetectedEditor &editor);

// The Xcode workspace, Xcode project or "Package.swift" of a folder: a workspace
// in the folder, else a project there, else a workspace in the first subfolder
// (by name) holding one, else such a project, else the package manifest.
std::optional<QString> findXcodeProject(const QString &folder);

} // namespace EditorService

} // namespace corvane
