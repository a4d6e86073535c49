#include "Services/GitGraphLayout.h"

#include <algorithm>
#include <vector>

#include <QHash>

namespace corvane {

namespace {

constexpr int kFree = -1;

QList<int> occupiedLanes(const std::vector<int> &lanes)
{
    QList<int> out;
    for (int i = 0; i < int(lanes.size()); ++i) {
        if (lanes[i] != kFree)
            out.append(i);
    }
    return out;
}

int firstFreeLane(std::vector<int> &lanes)
{
    const auto it = std::find(lanes.begin(), lanes.end(), kFree);
    if (it != lanes.end())
        return int(it - lanes.begin());
    lanes.push_back(kFree);
    return int(lanes.size()) - 1;
}

int lowestLaneHolding(const std::vector<int> &lanes, int commit)
{
    const auto it = std::find(lanes.begin(), lanes.end(), commit);
    return it == lanes.end() ? -1 : int(it - lanes.begin());
}

} // namespace

CommitGraphLayout GitGraphLayoutBuilder::build(const QList<GitGraphCommit> &commits)
{
    CommitGraphLayout layout;
    layout.rows.reserve(commits.size());

    // Lanes hold small numbers standing for full hashes: the same comparisons, without
    // comparing 40-character texts on every lane of every row.
    QHash<QString, int> numbers;
    numbers.reserve(commits.size() * 2);
    const auto numberOf = [&numbers](const QString &hash) {
        auto it = numbers.constFind(hash);
        if (it == numbers.constEnd())
            it = numbers.insert(hash, int(numbers.size()));
        return *it;
    };

    std::vector<int> lanes;
    size_t maxLanes = 0;
    for (const GitGraphCommit &commit : commits) {
        const int self = numberOf(commit.id);
        maxLanes = std::max(maxLanes, lanes.size());

        GraphRowLayout row;
        row.aboveActive = occupiedLanes(lanes);
        for (int lane : row.aboveActive) {
            if (lanes[lane] == self)
                row.childLinks.append(lane);
        }

        row.col = row.childLinks.isEmpty() ? kFree : row.childLinks.first();
        if (row.col == kFree) {
            row.col = firstFreeLane(lanes);
            lanes[row.col] = self;
        }
        std::replace(lanes.begin(), lanes.end(), self, kFree);

        for (qsizetype k = 0; k < commit.parents.size(); ++k) {
            const int parent = numberOf(commit.parents.at(k));
            int lane = lowestLaneHolding(lanes, parent);
            if (lane < 0) {
                lane = (k == 0 && lanes[row.col] == kFree) ? row.col : firstFreeLane(lanes);
                lanes[lane] = parent;
            }
            if (!row.parentLinks.contains(lane))
                row.parentLinks.append(lane);
        }

        row.belowActive = occupiedLanes(lanes);
        maxLanes = std::max(maxLanes, lanes.size());
        layout.rows.append(std::move(row));
    }
    layout.laneCount = std::max(1, int(maxLanes));
    return layout;
}

} // namespace corvane
