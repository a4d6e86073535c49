/*
 * Turns a flat list of changed-file paths into a folder tree in two passes: build() walks each
 * path's components through heap-held Mutable nodes under a local root, finding children by name
 * in a hash while `order` owns them in creation order, then convert() copies that tree into
 * FileTreeNode values. Every Mutable node is freed when the root goes out of scope.
 */
#include "Models/FileTreeNode.h"

#include <memory>
#include <vector>

#include <QHash>

namespace corvane {

namespace {

// Working node of one build: the map finds a child by name, `order` alone decides the result's order.
struct Mutable
{
    QString name;
    QString path;
    bool isDir = true;
    std::optional<GitFileStatus> file;
    QHash<QString, Mutable *> children;
    std::vector<std::unique_ptr<Mutable>> order;
};

QList<FileTreeNode> convert(const Mutable &node)
{
    QList<FileTreeNode> out;
    // Children come out in the order their nodes were first created, not in hash order.
    out.reserve(qsizetype(node.order.size()));
    for (const auto &child : node.order)
        out.append(FileTreeNode{child->path, child->name, child->isDir, convert(*child), child->file});
    return out;
}

} // namespace

QList<FileTreeNode> FileTreeNode::build(const QList<GitFileStatus> &files)
{
    Mutable root;
    for (const GitFileStatus &status : files) {
        const QStringList pieces = status.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            continue;
        Mutable *current = &root;
        QString path;
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            const QString &piece = pieces.at(k);
            const bool last = k == pieces.size() - 1;
            // The id is built from the cleaned components only, so "a//b/" gives the ids "a" and
            // "a/b".
            path = path.isEmpty() ? piece : path + QLatin1Char('/') + piece;
            Mutable *child = current->children.value(piece);
            if (!child) {
                auto created = std::make_unique<Mutable>();
                created->name = piece;
                created->path = path;
                created->isDir = !last;
                child = created.get();
                current->children.insert(piece, child);
                current->order.push_back(std::move(created));
            }
            if (last) {
                // A node reached as a path's last component becomes a file even if an earlier path
                // made it a folder, and it keeps any children it already has.
                child->file = status;
                child->isDir = false;
            }
            current = child;
        }
    }
    return convert(root);
}

} // namespace corvane
