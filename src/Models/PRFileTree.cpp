/*
 * Turns the flat list of changed files into display rows. build first grows a scratch trie of
 * Mutable nodes, one per path segment, then convert copies it into PRFileTreeNode values,
 * compacting folder chains, sorting each level and summing counts from the bottom up; filter
 * narrows the file list beforehand and does not touch the tree.
 */
#include "Models/PRFileTree.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QHash>

#include "Platform/TextTools.h"

namespace corvane::PRFileTree {

namespace {

// Scratch node of the trie; children maps a segment to its node and order keeps segments in
// first-seen order, so conversion visits them in the input's order before sorting.
struct Mutable
{
    QString name;
    QString path;
    std::optional<PRFile> file;
    QHash<QString, Mutable *> children;
    QStringList order;
};

// Tabs and any Unicode space separator count; line breaks do not, so they are never trimmed from
// the query.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

void sortNodes(QList<PRFileTreeNode> &nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(), [](const PRFileTreeNode &a, const PRFileTreeNode &b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return TextTools::compareNames(a.name, b.name) < 0;
    });
}

PRFileTreeNode convert(const Mutable &node)
{
    // A file node with no children becomes a leaf that counts as one file, with that file's own
    // additions and deletions.
    if (node.file && node.order.isEmpty())
        return {node.path, node.name, false, {}, node.file, node.file->additions, node.file->deletions, 1};
    QString name = node.name;
    const Mutable *current = &node;
    // Compacts single-child chains: src holding only app, which holds only main.cpp, becomes one
    // row named "src/app" with id "src/app"; the chain stops at a child that is a file.
    while (current->order.size() == 1 && !current->children.value(current->order.first())->file) {
        current = current->children.value(current->order.first());
        name += u'/' + current->name;
    }
    PRFileTreeNode folder{current->path, name, true, {}, std::nullopt, 0, 0, 0};
    for (const QString &child : current->order)
        folder.children.append(convert(*current->children.value(child)));
    sortNodes(folder.children);
    // Sums run after the children are converted, so a subfolder's totals already include
    // everything beneath it; files of +3/-1 and +2/-0 give +5/-1 and a fileCount of 2.
    for (const PRFileTreeNode &child : std::as_const(folder.children)) {
        folder.additions += child.additions;
        folder.deletions += child.deletions;
        folder.fileCount += child.fileCount;
    }
    return folder;
}

} // namespace

QList<PRFile> filter(const QList<PRFile> &files, const QString &query)
{
    qsizetype start = 0, end = query.size();
    while (start < end && isHorizontalSpace(query.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(query.at(end - 1)))
        --end;
    const QString text = query.mid(start, end - start);
    if (text.isEmpty())
        return files;
    QList<PRFile> kept;
    for (const PRFile &file : files) {
        if (file.filename.contains(text, Qt::CaseInsensitive))
            kept.append(file);
    }
    return kept;
}

QList<PRFileTreeNode> build(const QList<PRFile> &files)
{
    // Working nodes live as long as the build; the tree holds raw pointers into this store.
    std::vector<std::unique_ptr<Mutable>> store;
    store.push_back(std::make_unique<Mutable>());
    Mutable *root = store.front().get();
    for (const PRFile &file : files) {
        // Empty segments are dropped, so "/a//b" lands at a/b, and a name made only of slashes
        // adds nothing.
        const QStringList pieces = file.filename.split(u'/', Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            continue;
        Mutable *current = root;
        QString path;
        for (const QString &piece : pieces) {
            path = path.isEmpty() ? piece : path + u'/' + piece;
            Mutable *child = current->children.value(piece);
            if (!child) {
                store.push_back(std::make_unique<Mutable>());
                child = store.back().get();
                child->name = piece;
                child->path = path;
                current->children.insert(piece, child);
                current->order.append(piece);
            }
            current = child;
        }
        // A repeated filename leaves the later file on the node.
        current->file = file;
    }
    QList<PRFileTreeNode> top;
    for (const QString &name : std::as_const(root->order))
        top.append(convert(*root->children.value(name)));
    sortNodes(top);
    return top;
}

} // namespace corvane::PRFileTree
