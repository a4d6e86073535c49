#pragma once

#include <QList>

#include "Models/GitModels.h"

namespace corvane {

// One row of the commit graph: which lanes (0-based) run through it, end in its node
// from above and leave it towards the parents below.
struct GraphRowLayout
{
    int col = 0;
    QList<int> childLinks;  // lanes from above ending in this node, ascending
    QList<int> parentLinks; // lanes leaving towards the parents, in the parents' order, no repeats
    QList<int> aboveActive; // lanes occupied when the row begins, ascending
    QList<int> belowActive; // lanes occupied when the row ends, ascending

    bool operator==(const GraphRowLayout &) const = default;
};

struct CommitGraphLayout
{
    QList<GraphRowLayout> rows; // one per commit, in input order
    int laneCount = 1;          // lanes ever used, at least 1
};

// Assigns the commits of a graph log (newest first, children before parents) to lanes.
class GitGraphLayoutBuilder
{
public:
    // Reads only each commit's id and parents. Never fails.
    static CommitGraphLayout build(const QList<GitGraphCommit> &commits);
};

} // namespace corvane
