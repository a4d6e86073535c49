#pragma once

#include <optional>
#include <vector>

#include <QList>
#include <QUuid>

namespace corvane {

// How a split lays out its children: `horizontal` side by side (left to
// right), `vertical` one above the other (top to bottom).
enum class SplitAxis { horizontal, vertical };

// The pane tree of a shell workspace: a leaf is one pane; a split holds its
// children in visual order. Ids key sessions, titles and restart tokens
// (leaves) and divider weights (splits).
struct TerminalNode
{
    enum class Kind { leaf, split };

    Kind kind = Kind::leaf;
    QUuid id;
    SplitAxis axis = SplitAxis::horizontal; // splits only
    std::vector<TerminalNode> children;     // splits only

    static TerminalNode makeLeaf(const QUuid &id);
    static TerminalNode makeSplit(const QUuid &id, SplitAxis axis, std::vector<TerminalNode> children);

    bool isSplit() const { return kind == Kind::split; }
    // True only for a leaf with this id.
    bool isLeaf(const QUuid &leafId) const { return kind == Kind::leaf && id == leafId; }

    // Leaf ids depth first, children in order: the panes' visual order.
    QList<QUuid> leafIDs() const;
    // A leaf's own id; a split's first child's, or its own id when empty.
    QUuid firstLeafID() const;

    // Inserts `node` right after the leaf `target`: along that leaf's split when
    // the axis matches, else in a new two-pane split in the leaf's place.
    static TerminalNode inserting(const TerminalNode &node, const QUuid &target, SplitAxis axis,
                                  const TerminalNode &in);
    // The tree without the leaf, or nothing when no node is left. A split left
    // with one child is replaced by it (never merged into its parent).
    static std::optional<TerminalNode> removing(const QUuid &leafId, const TerminalNode &from);

    bool operator==(const TerminalNode &) const = default;
};

} // namespace corvane
