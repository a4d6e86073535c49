/*
 * Builds and edits the pane tree. makeLeaf and makeSplit construct nodes, and leafIDs and
 * firstLeafID read the tree depth first. inserting and removing never change the tree they are
 * given: they recurse through the children and return a new tree, copying each split on the way.
 */
#include "Models/TerminalNode.h"

namespace corvane {

TerminalNode TerminalNode::makeLeaf(const QUuid &id)
{
    TerminalNode node;
    node.kind = Kind::leaf;
    node.id = id;
    return node;
}

TerminalNode TerminalNode::makeSplit(const QUuid &id, SplitAxis axis, std::vector<TerminalNode> children)
{
    TerminalNode node;
    node.kind = Kind::split;
    node.id = id;
    node.axis = axis;
    node.children = std::move(children);
    return node;
}

QList<QUuid> TerminalNode::leafIDs() const
{
    if (kind == Kind::leaf)
        return {id};
    QList<QUuid> ids;
    for (const TerminalNode &child : children)
        ids += child.leafIDs();
    return ids;
}

QUuid TerminalNode::firstLeafID() const
{
    if (kind == Kind::leaf || children.empty())
        return id;
    return children.front().firstLeafID();
}

TerminalNode TerminalNode::inserting(const TerminalNode &node, const QUuid &target, SplitAxis axis,
                                     const TerminalNode &in)
{
    if (in.kind == Kind::leaf) {
        if (in.id != target)
            return in;
        // The target keeps its place as the first child and the new node goes second. The split
        // that wraps them gets a fresh id.
        return makeSplit(QUuid::createUuid(), axis, {in, node});
    }
    // Direct children are checked first, so a same-axis parent takes the node as a sibling instead
    // of nesting a split. From horizontal [A,B], inserting C after A horizontally gives [A,C,B];
    // inserting it vertically gives [vertical[A,C],B].
    for (size_t i = 0; i < in.children.size(); ++i) {
        if (!in.children[i].isLeaf(target))
            continue;
        TerminalNode result = in;
        if (in.axis == axis)
            result.children.insert(result.children.begin() + qsizetype(i) + 1, node);
        else
            result.children[i] = makeSplit(QUuid::createUuid(), axis, {in.children[i], node});
        return result;
    }
    // The target is not a direct child, so every child is searched. Subtrees without the target
    // come back unchanged.
    TerminalNode result = in;
    for (TerminalNode &child : result.children)
        child = inserting(node, target, axis, child);
    return result;
}

std::optional<TerminalNode> TerminalNode::removing(const QUuid &leafId, const TerminalNode &from)
{
    if (from.kind == Kind::leaf) {
        if (from.id == leafId)
            return std::nullopt;
        return from;
    }
    std::vector<TerminalNode> kept;
    for (const TerminalNode &child : from.children) {
        if (auto rest = removing(leafId, child))
            kept.push_back(std::move(*rest));
    }
    if (kept.empty())
        return std::nullopt;
    // A lone survivor replaces the split, so the split's id and axis are dropped.
    if (kept.size() == 1)
        return std::move(kept.front());
    // The split keeps its original id, so weights keyed by it still apply.
    return makeSplit(from.id, from.axis, std::move(kept));
}

} // namespace corvane
