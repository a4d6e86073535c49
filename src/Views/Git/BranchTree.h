#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include "Models/GitModels.h"

namespace corvane {

// One node of a branch folder tree: a folder (no branch) or a branch leaf.
struct BranchNode
{
    QString id;   // the path from the top of the tree, parts joined by "/"
    QString name; // the last part: what the row shows
    std::optional<GitBranch> branch;
    QList<BranchNode> children;

    bool isFolder() const { return !branch.has_value(); }
    // Branches at or under this node, at any depth.
    int leafCount() const;
};

// One visible row of a flattened tree: "<section>:<node id>", the node and its depth.
struct BranchRowItem
{
    QString id;
    BranchNode node;
    int level = 0;
    // For a folder: the branches under it that the filter keeps.
    int matches = 0;
};

// Name and e-mail of one commit author.
struct BranchAuthor
{
    QString name;
    QString email;

    bool operator==(const BranchAuthor &) const = default;
};

namespace BranchTree {

// Names ordered as a file manager orders file names: letter case ignored, runs of digits by
// their numeric value. <0, 0 or >0.
int compareNames(QStringView a, QStringView b);

// The sorted tree of the branches, every slash-separated part but the last a folder. Pure.
QList<BranchNode> build(const QList<GitBranch> &branches);

// The branches by one of the authors (when any are chosen) whose lower-cased name holds the
// lower-cased query (when it is not empty), in input order.
QList<GitBranch> filter(const QList<GitBranch> &branches, const QSet<QString> &authors, const QString &query);

// Whether the filter of `filter` keeps one branch; `needle` is the lower-cased query.
bool matches(const GitBranch &branch, const QSet<QString> &authors, const QString &needle);

// The rows of the tree in display order; a folder's descendants follow it unless collapsed.
QList<BranchRowItem> visibleRows(const QList<BranchNode> &nodes, const QString &folderPrefix, int level,
                                 const std::function<bool(const QString &rowId)> &isFolderCollapsed);

// The rows of an already built tree that `filter` would give, without building a new tree: a
// folder shows when a branch under it is kept. `kept` receives the number of kept branches.
QList<BranchRowItem> filteredRows(const QList<BranchNode> &nodes, const QString &folderPrefix,
                                  const QSet<QString> &authors, const QString &query,
                                  const std::function<bool(const QString &rowId)> &isFolderCollapsed,
                                  int *kept = nullptr);

// The distinct non-empty last-commit authors in first-seen order, with the first e-mail seen.
QList<BranchAuthor> uniqueAuthors(const QList<GitBranch> &branches);

} // namespace BranchTree

} // namespace corvane
