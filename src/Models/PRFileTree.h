#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "Models/PRDetailModels.h"

namespace corvane {

// One row of a pull request's changed-files tree.
struct PRFileTreeNode
{
    QString id; // the path (of the deepest folder of a compacted chain)
    QString name;
    bool isDirectory = false;
    QList<PRFileTreeNode> children;
    std::optional<PRFile> file;
    qint64 additions = 0;
    qint64 deletions = 0;
    qint64 fileCount = 0;
};

// The changed files as a folder tree: single-child folder chains compacted, folders first,
// names in the file manager's order, sums per folder.
namespace PRFileTree {

// The files whose path contains the query (ignoring case); all of them for an empty query.
QList<PRFile> filter(const QList<PRFile> &files, const QString &query);
QList<PRFileTreeNode> build(const QList<PRFile> &files);

} // namespace PRFileTree
} // namespace corvane
