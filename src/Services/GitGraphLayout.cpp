/*
 * Lays out a newest-first commit list as drawing lanes. Both public build overloads turn commits
 * into small numbers and feed one template pass. That pass keeps a vector of lanes, each holding
 * the number of the commit it waits for, or kFree. Each row ends the lanes waiting for it, takes
 * the lowest as its column, places its parents and records the lanes occupied after it, all in
 * GraphRows' flat arrays, which at() turns back into one row's lists.
 */
#include "Services/GitGraphLayout.h"

#include <algorithm>
#include <limits>

#include <QHash>

namespace corvane {

namespace {

// Marks an empty lane; empty entries stay in the vector, so lane positions never shift.
constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();

QList<int> lanesOf(const std::vector<GraphRows::Lane> &lanes, size_t begin, size_t count)
{
    QList<int> out;
    out.reserve(qsizetype(count));
    for (size_t i = begin; i < begin + count; ++i)
        out.append(int(lanes[i]));
    return out;
}

// Reuses the lowest empty lane, else appends one, so the vector only grows; the returned lane is
// still kFree for the caller to fill.
int firstFreeLane(std::vector<std::uint32_t> &lanes)
{
    const auto it = std::find(lanes.begin(), lanes.end(), kFree);
    if (it != lanes.end())
        return int(it - lanes.begin());
    lanes.push_back(kFree);
    return int(lanes.size()) - 1;
}

int lowestLaneHolding(const std::vector<std::uint32_t> &lanes, std::uint32_t commit)
{
    const auto it = std::find(lanes.begin(), lanes.end(), commit);
    return it == lanes.end() ? -1 : int(it - lanes.begin());
}

} // namespace

GraphRowLayout GraphRows::at(qsizetype row) const
{
    const Row &r = m_rows[size_t(row)];
    GraphRowLayout layout;
    layout.col = int(r.col);
    layout.childLinks = lanesOf(m_links, r.links, r.childCount);
    layout.parentLinks = lanesOf(m_links, r.links + r.childCount, r.parentCount);
    // Boundary r spans m_activeBegin[r] up to m_activeBegin[r + 1]; the closing entry makes this
    // hold for the boundary below the last row.
    const auto active = [this](size_t boundary) {
        return lanesOf(m_active, m_activeBegin[boundary], m_activeBegin[boundary + 1] - m_activeBegin[boundary]);
    };
    layout.aboveActive = active(size_t(row));
    layout.belowActive = active(size_t(row) + 1);
    return layout;
}

CommitGraphLayout GitGraphLayoutBuilder::build(const QList<GitGraphCommit> &commits)
{
    // Lanes hold small numbers standing for full hashes: the same comparisons, without
    // comparing 40-character texts on every lane of every row.
    QHash<QString, std::uint32_t> numbers;
    // Twice the count leaves room for parents outside the list.
    numbers.reserve(commits.size() * 2);
    // Numbers follow first sight: the first hash gets 0, the next new one 1, since size() is read
    // before the insert.
    const auto numberOf = [&numbers](const QString &hash) {
        auto it = numbers.constFind(hash);
        if (it == numbers.constEnd())
            it = numbers.insert(hash, std::uint32_t(numbers.size()));
        return *it;
    };
    return build(
        commits.size(), [&](qsizetype i) { return numberOf(commits.at(i).id); },
        [&](qsizetype i, const auto &take) {
            for (const QString &parent : commits.at(i).parents)
                take(numberOf(parent));
        });
}

CommitGraphLayout GitGraphLayoutBuilder::build(const GitCommitHistory &commits)
{
    // Here a commit's number is its index and parents arrive as indexes, so nothing is hashed.
    return build(
        commits.size(), [](qsizetype i) { return std::uint32_t(i); },
        [&](qsizetype i, const auto &take) {
            for (std::uint32_t parent : commits.parentIndexes(i))
                take(parent);
        });
}

template <typename NumberOf, typename ParentsOf>
CommitGraphLayout GitGraphLayoutBuilder::build(qsizetype count, NumberOf numberOf, ParentsOf parentsOf)
{
    CommitGraphLayout layout;
    GraphRows &rows = layout.rows;
    rows.m_rows.reserve(size_t(count));
    rows.m_links.reserve(size_t(count) * 2);
    rows.m_activeBegin.reserve(size_t(count) + 2);

    std::vector<std::uint32_t> lanes;
    // The lanes occupied now, appended as the boundary above the next row.
    const auto recordActive = [&] {
        rows.m_activeBegin.push_back(std::uint32_t(rows.m_active.size()));
        for (size_t i = 0; i < lanes.size(); ++i) {
            if (lanes[i] != kFree)
                rows.m_active.push_back(GraphRows::Lane(i));
        }
    };

    size_t maxLanes = 0;
    // Boundary 0, above the first row, is always empty because no lane exists yet.
    recordActive();
    for (qsizetype i = 0; i < count; ++i) {
        const std::uint32_t self = numberOf(i);
        maxLanes = std::max(maxLanes, lanes.size());

        GraphRows::Row row;
        row.links = std::uint32_t(rows.m_links.size());
        int col = -1;
        // Every lane waiting for this commit ends here as a child link; the lowest becomes its
        // column.
        for (size_t lane = 0; lane < lanes.size(); ++lane) {
            if (lanes[lane] != self)
                continue;
            rows.m_links.push_back(GraphRows::Lane(lane));
            ++row.childCount;
            if (col < 0)
                col = int(lane);
        }
        // No lane waits for it, as for a branch tip: it takes the lowest free lane.
        if (col < 0) {
            col = firstFreeLane(lanes);
            lanes[size_t(col)] = self;
        }
        // Every lane that waited for it is freed, col included, so a parent can take col again.
        std::replace(lanes.begin(), lanes.end(), self, kFree);

        const size_t parentLinks = rows.m_links.size();
        bool firstParent = true;
        parentsOf(i, [&](std::uint32_t parent) {
            int lane = lowestLaneHolding(lanes, parent);
            if (lane < 0) {
                // A parent already waiting keeps its lane; a new first parent continues in col
                // when free, others take the lowest free lane. Example: A with parents B and C on
                // no lanes: A gets col 0, B lane 0, C appended lane 1, parentLinks [0, 1].
                lane = (firstParent && lanes[size_t(col)] == kFree) ? col : firstFreeLane(lanes);
                lanes[size_t(lane)] = parent;
            }
            firstParent = false;
            const auto first = rows.m_links.begin() + qsizetype(parentLinks);
            // A repeated parent, or two parents on one lane, adds the lane once.
            if (std::find(first, rows.m_links.end(), GraphRows::Lane(lane)) == rows.m_links.end()) {
                rows.m_links.push_back(GraphRows::Lane(lane));
                ++row.parentCount;
            }
        });
        row.col = GraphRows::Lane(col);
        rows.m_rows.push_back(row);
        recordActive();
        maxLanes = std::max(maxLanes, lanes.size());
    }
    rows.m_activeBegin.push_back(std::uint32_t(rows.m_active.size())); // the end of the last boundary
    // Empty input still reports one lane.
    layout.laneCount = std::max(1, int(maxLanes));
    rows.m_rows.shrink_to_fit();
    rows.m_links.shrink_to_fit();
    rows.m_active.shrink_to_fit();
    return layout;
}

} // namespace corvane
