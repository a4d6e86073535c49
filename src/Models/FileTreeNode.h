#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "Models/GitModels.h"

namespace corvane {

// A folder tree of changed files: one node per path component, folders and files in the
// order in which they first occur in the input (no sorting, no folding of single-child folders).
struct FileTreeNode
{
    QString id; // the node's path, components joined with "/"
    QString name;
    bool isDirectory = false;
    QList<FileTreeNode> children;
    std::optional<GitFileStatus> file; // present on a file node

    // The top-level nodes for the given changed files. Empty path components are dropped;
    // a path without any is ignored.
    static QList<FileTreeNode> build(const QList<GitFileStatus> &files);
};

} // namespace corvane
