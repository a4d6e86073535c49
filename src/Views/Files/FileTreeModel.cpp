/*
 * Builds a browsable tree from a flat list of file paths and serves it as a flat list model.
 * `FileTree::build` makes a node vector with the root at index 0. It creates "dir:" folder nodes
 * once per relative folder path and a "file:" node per file. Each level is sorted folders first,
 * then by collation key. `flatten` walks the sorted levels, descending only into folders in the
 * expanded set, and yields (node, depth) rows. `FileTreeModel` shows those rows, or the filter's
 * matches as flat depth-0 rows. `toggleFolder` inserts or removes rows in place; the other setters
 * reset the model.
 */
#include "Views/Files/FileTreeModel.h"

#include <algorithm>

#include <QCollator>
#include <QFileInfo>
#include <QHash>

#include "Services/FileService.h"

namespace corvane {

FileTree FileTree::build(const QStringList &files, const QString &repoRoot)
{
    FileTree tree;
    // An empty root yields no nodes at all, not even a root, so `topLevel` stays empty.
    if (repoRoot.isEmpty())
        return tree;
    // For example, "/repo" becomes "/repo/", so "/repo/src/a.cpp" turns into "src/a.cpp". A file
    // outside the root keeps its whole path.
    const QString prefix = repoRoot.endsWith(QLatin1Char('/')) ? repoRoot : repoRoot + QLatin1Char('/');
    // Keyed by the full relative path, so "a/lib" and "b/lib" become separate nodes.
    QHash<QString, int> folders; // relative path -> node
    // Children are collected beside the nodes and moved in only after sorting.
    std::vector<std::vector<int>> children;
    const auto addNode = [&](FileBrowserNode node) {
        tree.nodes.push_back(std::move(node));
        children.emplace_back();
        return int(tree.nodes.size()) - 1;
    };
    const int root = addNode({});
    // The listing keeps a folder's files together: the previous file's folder is usually this one's.
    QString lastFolder;
    int lastParent = -1;
    for (const QString &file : files) {
        const QString relative = file.startsWith(prefix) ? file.mid(prefix.size()) : file;
        int parent = root;
        qsizetype from = 0;
        qsizetype slash;
        const qsizetype lastSlash = relative.lastIndexOf(QLatin1Char('/'));
        // After "src/ui/a.cpp", the file "src/ui/b.cpp" has the same folder "src/ui". It takes the
        // cached node and starts at the file name, skipping the loop.
        if (lastParent >= 0 && lastSlash >= 0 && QStringView(relative).left(lastSlash) == lastFolder) {
            parent = lastParent;
            from = lastSlash + 1;
        }
        // `from <= lastSlash` stops at the file name. Each slash before it reuses or creates the
        // folder for that prefix.
        while (from <= lastSlash && (slash = relative.indexOf(QLatin1Char('/'), from)) >= 0) {
            const QString folderPath = relative.left(slash);
            auto found = folders.constFind(folderPath);
            if (found == folders.cend()) {
                const int node = addNode({QStringLiteral("dir:") + folderPath, relative.mid(from, slash - from), {}, {}});
                children[size_t(parent)].push_back(node);
                found = folders.insert(folderPath, node);
            }
            parent = *found;
            from = slash + 1;
        }
        // The cache moves only when the parent changes. Root-level files, which have no slash,
        // leave it as it was.
        if (lastSlash >= 0 && parent != lastParent) {
            lastFolder = relative.left(lastSlash);
            lastParent = parent;
        }
        const QString name = relative.mid(from);
        // Appended once per file in listing order, so index i of `lowerNames` and `files` is the
        // same file. `matching` relies on that.
        tree.lowerNames.append(name.toLower());
        const int node = addNode({QStringLiteral("file:") + relative, name, file, {}});
        children[size_t(parent)].push_back(node);
    }
    tree.files = files;
    // Sort every level once: folders first, then by collation key; stable for equal names.
    QStringList names;
    names.reserve(qsizetype(tree.nodes.size()));
    for (const FileBrowserNode &node : tree.nodes)
        names.append(node.name);
    // One key per node, indexed by node number, the root included.
    const std::vector<QCollatorSortKey> keys = FileService::sortKeys(names);
    for (size_t i = 0; i < children.size(); ++i) {
        // The sort is stable, so names that compare equal keep their listing order.
        std::stable_sort(children[i].begin(), children[i].end(), [&](int a, int b) {
            const bool folderA = tree.nodes[size_t(a)].isFolder(), folderB = tree.nodes[size_t(b)].isFolder();
            if (folderA != folderB)
                return folderA;
            return keys[size_t(a)].compare(keys[size_t(b)]) < 0;
        });
        tree.nodes[i].children = std::move(children[i]);
    }
    // The root's sorted children become the top level; the root node is left without children.
    tree.topLevel = std::move(tree.nodes[size_t(root)].children);
    return tree;
}

QStringList FileTree::matching(const QString &query) const
{
    // An empty query matches every file.
    if (query.isEmpty())
        return files;
    const QString lowered = query.toLower();
    QStringList matches;
    for (qsizetype i = 0; i < lowerNames.size(); ++i) {
        // A case-insensitive substring of the file name only. "view" matches "src/FileView.cpp"
        // but not "views/a.cpp".
        if (lowerNames.at(i).contains(lowered))
            matches.append(files.at(i));
    }
    return matches;
}

void FileTree::appendRows(const std::vector<int> &level, int depth, const QSet<QString> &expanded,
                          std::vector<Row> &rows) const
{
    for (const int node : level) {
        rows.push_back({node, depth});
        const FileBrowserNode &entry = nodes[size_t(node)];
        // A collapsed folder hides its descendants. A folder inside it that is itself expanded
        // reopens as it was when its parent reopens.
        if (entry.isFolder() && expanded.contains(entry.id))
            appendRows(entry.children, depth + 1, expanded, rows);
    }
}

std::vector<FileTree::Row> FileTree::flatten(const QSet<QString> &expanded) const
{
    std::vector<Row> rows;
    appendRows(topLevel, 0, expanded, rows);
    return rows;
}

FileTreeModel::FileTreeModel(QObject *parent) : QAbstractListModel(parent) {}

void FileTreeModel::setFiles(const QStringList &files, const QString &repoRoot)
{
    setTree(FileTree::build(files, repoRoot), repoRoot);
}

void FileTreeModel::setTree(FileTree tree, const QString &repoRoot)
{
    m_tree = std::move(tree);
    m_repoRoot = repoRoot;
    rebuildRows();
}

void FileTreeModel::setFilter(const QString &query, const QStringList &matches)
{
    // While filtering, rows come from `m_matches` and `m_rows` is kept empty.
    m_filtering = !query.isEmpty();
    m_matches = m_filtering ? matches : QStringList();
    rebuildRows();
}

void FileTreeModel::setExpandedFolders(const QSet<QString> &expanded)
{
    m_expanded = expanded;
    rebuildRows();
}

void FileTreeModel::rebuildRows()
{
    beginResetModel();
    m_rows = m_filtering ? std::vector<FileTree::Row>() : m_tree.flatten(m_expanded);
    endResetModel();
}

void FileTreeModel::expandTopLevelFolders()
{
    bool changed = false;
    for (const int node : m_tree.topLevel) {
        const FileBrowserNode &entry = m_tree.nodes[size_t(node)];
        if (entry.isFolder() && !m_expanded.contains(entry.id)) {
            m_expanded.insert(entry.id);
            changed = true;
        }
    }
    // While filtering, the expanded set still changes; its rows appear once the filter is cleared.
    if (changed && !m_filtering)
        rebuildRows();
}

void FileTreeModel::toggleFolder(int row)
{
    // Filtered rows are flat, so there is nothing to toggle.
    if (m_filtering || row < 0 || size_t(row) >= m_rows.size())
        return;
    const FileTree::Row at = m_rows[size_t(row)];
    const FileBrowserNode &folder = m_tree.nodes[size_t(at.node)];
    if (!folder.isFolder())
        return;
    if (m_expanded.remove(folder.id)) {
        // Its visible descendants are the rows below it that lie deeper.
        size_t end = size_t(row) + 1;
        // Example: a folder at row 3 with depth 1, rows 4–6 deeper, and row 7 at depth 1. The loop
        // stops at `end` = 7, and rows 4–6 are removed.
        while (end < m_rows.size() && m_rows[end].depth > at.depth)
            ++end;
        if (end > size_t(row) + 1) {
            beginRemoveRows({}, row + 1, int(end) - 1);
            m_rows.erase(m_rows.begin() + row + 1, m_rows.begin() + qsizetype(end));
            endRemoveRows();
        }
    } else {
        m_expanded.insert(folder.id);
        std::vector<FileTree::Row> added;
        // Expanded subfolders come back expanded with their contents.
        m_tree.appendRows(folder.children, at.depth + 1, m_expanded, added);
        if (!added.empty()) {
            beginInsertRows({}, row + 1, row + int(added.size()));
            m_rows.insert(m_rows.begin() + row + 1, added.begin(), added.end());
            endInsertRows();
        }
    }
    const QModelIndex changed = index(row);
    // The folder row itself changes only in its expanded state.
    Q_EMIT dataChanged(changed, changed, {IsExpandedRole});
}

int FileTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_filtering ? int(m_matches.size()) : int(m_rows.size());
}

QVariant FileTreeModel::data(const QModelIndex &index, int role) const
{
    // Also bounds-checks against whichever list is active, matches or tree rows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (m_filtering) {
        const QString &file = m_matches.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QFileInfo(file).fileName();
        case NodeIdRole:
            return file;
        case DepthRole:
            return 0;
        case IsFolderRole:
        case IsExpandedRole:
            return false;
        case FileURLRole:
            return file;
        default:
            return {};
        }
    }
    const FileTree::Row &row = m_rows[size_t(index.row())];
    const FileBrowserNode &node = m_tree.nodes[size_t(row.node)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return node.name;
    case NodeIdRole:
        return node.id;
    case DepthRole:
        return row.depth;
    case IsFolderRole:
        return node.isFolder();
    case IsExpandedRole:
        return node.isFolder() && m_expanded.contains(node.id);
    case FileURLRole:
        return node.fileURL;
    default:
        return {};
    }
}

} // namespace corvane
