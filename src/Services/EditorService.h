#pragma once

#include <optional>

#include <QString>

namespace corvane {

// The external editors a pane's folder can be opened in, and the project a
// folder holds.
namespace EditorService {

// The Xcode workspace, Xcode project or "Package.swift" of a folder: a workspace
// in the folder, else a project there, else a workspace in the first subfolder
// (by name) holding one, else such a project, else the package manifest.
std::optional<QString> findXcodeProject(const QString &folder);

} // namespace EditorService

} // namespace corvane
