#pragma once

#include <cstdint>
#include <vector>

#include <QList>

#include "Models/GitCommitHistory.h"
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

// The rows of a layout, kept as small integers in a few flat arrays (a long history has
// hundreds of thousands of rows); each row is handed out as a GraphRowLayout on demand.
class GraphRows
{
public:
    using Lane = std::uint32_t;

    class const_iterator
    {
    public:
        using value_type = GraphRowLayout;
        using difference_type = qsizetype;
        const_iterator(const GraphRows *rows, qsizetype index) : m_rows(rows), m_index(index) {}
        GraphRowLayout operator*() const { return m_rows->at(m_index); }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const const_iterator &) const = default;

    private:
        const GraphRows *m_rows;
        qsizetype m_index;
    };

    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    GraphRowLayout at(qsizetype row) const;
    int col(qsizetype row) const { return int(m_rows[size_t(row)].col); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    friend class GitGraphLayoutBuilder;
    struct Row
    {
        std::uint32_t links = 0; // first of the row's child links in m_links, its parent links after them
        Lane col = 0;
        std::uint32_t childCount = 0;
        std::uint32_t parentCount = 0;
    };
    std::vector<Row> m_rows;
    std::vector<Lane> m_links;
    // The lanes occupied between rows: boundary r lies above row r, boundary size() below the
    // last; one more entry ends the last boundary.
    std::vector<std::uint32_t> m_activeBegin;
    std::vector<Lane> m_active;
};

struct CommitGraphLayout
{
    GraphRows rows;    // one per commit, in input order
    int laneCount = 1; // lanes ever used, at least 1
};

// Assigns the commits of a graph log (newest first, children before parents) to lanes.
class GitGraphLayoutBuilder
{
public:
    // Reads only each commit's id and parents. Never fails.
    static CommitGraphLayout build(const QList<GitGraphCommit> &commits);
    static CommitGraphLayout build(const GitCommitHistory &commits);

private:
    // numberOf(i) is the commit's number; parentsOf(i, f) calls f with each parent's number.
    template <typename NumberOf, typename ParentsOf>
    static CommitGraphLayout build(qsizetype count, NumberOf numberOf, ParentsOf parentsOf);
};

} // namespace corvane
