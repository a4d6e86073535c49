#pragma once

#include <vector>

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QStringList>

namespace corvane {

// One node of the file tree: "dir:<relative path>" or "file:<relative path>".
struct FileBrowserNode
{
    QString id;
    QString name;
    QString fileURL; // empty for a folder
    std::vector<int> children; // indexes into the tree's nodes, in display order
    bool isFolder() const { return fileURL.isEmpty(); }
};

// The tree of a flat file listing: folders first, then files, each by name (letter case
// ignored, numbers by value). Built once per listing with a hashed folder lookup.
struct FileTree
{
    std::vector<FileBrowserNode> nodes;
    std::vector<int> topLevel;
    QStringList files;      // the listing, in its order
    QStringList lowerNames; // each file's name lower-cased, as files


    struct Row
    {
        int node = 0;
        int depth = 0;
        bool operator==(const Row &) const = default;
    };
    // Blocking (collation keys of every name): off the GUI thread for large listings.
    static FileTree build(const QStringList &files, const QString &repoRoot);
    // The files whose lower-cased name holds the lower-cased query, in listing order; all for
    // an empty query.
    QStringList matching(const QString &query) const;
    // The visible rows: depth-first, each expanded folder followed by its visible descendants.
    std::vector<Row> flatten(const QSet<QString> &expanded) const;
    void appendRows(const std::vector<int> &level, int depth, const QSet<QString> &expanded,
                    std::vector<Row> &rows) const;
};

// The file list's rows: the visible rows of the tree, or (while filtering) the matching files
// at depth 0. Uniform rows; expanding or collapsing a folder inserts or removes only its rows.
class FileTreeModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { NodeIdRole = Qt::UserRole + 1, DepthRole, IsFolderRole, IsExpandedRole, FileURLRole };

    explicit FileTreeModel(QObject *parent = nullptr);

    // A new listing: the tree is built again.
    void setFiles(const QStringList &files, const QString &repoRoot);
    // A tree built elsewhere (on a worker) for this listing.
    void setTree(FileTree tree, const QString &repoRoot);
    // A non-empty query shows the flat list of these files.
    void setFilter(const QString &query, const QStringList &matches);
    const QSet<QString> &expandedFolders() const { return m_expanded; }
    void setExpandedFolders(const QSet<QString> &expanded);
    void toggleFolder(int row);
    // Opens the top-level folders (never closes any).
    void expandTopLevelFolders();
    const FileTree &tree() const { return m_tree; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void rebuildRows();

    FileTree m_tree;
    QString m_repoRoot;
    QSet<QString> m_expanded;
    std::vector<FileTree::Row> m_rows;
    bool m_filtering = false;
    QStringList m_matches;
};

} // namespace corvane
