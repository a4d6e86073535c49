/*
 * Builds sorted folder trees from slash-separated branch names and flattens them into display
 * rows, either every row or only the rows the author and name filter keeps. `build` splits each
 * name, and `buildLevel` groups entries by their first part, recurses into each group, and sorts
 * each level with `compareNames`. `visibleRows` and `filteredRows` walk an already built tree,
 * prefix every row id with the section prefix and a colon, and skip the rows under a folder that
 * the callback reports collapsed. `filter` and the filter walk both use `matches`, so they keep
 * the same branches.
 */
#include "Views/Git/BranchTree.h"

#include <algorithm>

namespace corvane {

// A branch node counts as one leaf whatever its children hold; a folder sums the counts of its
// children at any depth.
int BranchNode::leafCount() const
{
    if (branch)
        return 1;
    int count = 0;
    for (const BranchNode &child : children)
        count += child.leafCount();
    return count;
}

namespace BranchTree {

namespace {

struct Entry
{
    QStringList parts;
    GitBranch branch;
};

// A run of digits compared by value: length after leading zeros first, then digit by digit.
int compareDigits(QStringView a, QStringView b)
{
    const auto strip = [](QStringView digits) {
        qsizetype zeros = 0;
        // Stops one short of the end, so an all-zero run keeps one digit: "000" becomes "0". "007"
        // and "7" both become "7" and compare equal.
        while (zeros + 1 < digits.size() && digits.at(zeros) == u'0')
            ++zeros;
        return digits.mid(zeros);
    };
    const QStringView x = strip(a);
    const QStringView y = strip(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

QString joined(const QString &prefix, const QString &part)
{
    return prefix.isEmpty() ? part : prefix + QLatin1Char('/') + part;
}

QList<BranchNode> buildLevel(const QList<Entry> &entries, const QString &prefix)
{
    QList<BranchNode> level;
    QStringList folderNames;
    QHash<QString, QList<Entry>> groups;
    for (const Entry &entry : entries) {
        // Names made only of slashes split into no parts and get no node.
        if (entry.parts.isEmpty())
            continue;
        const QString &first = entry.parts.first();
        if (entry.parts.size() == 1) {
            level.append(BranchNode{joined(prefix, first), first, entry.branch, {}});
            continue;
        }
        // Folder names are kept in first-seen order because iteration order over the QHash is
        // unspecified; this fixes the order of ties before the stable sort.
        if (!groups.contains(first))
            folderNames.append(first);
        groups[first].append(Entry{entry.parts.mid(1), entry.branch});
    }
    for (const QString &folder : std::as_const(folderNames)) {
        const QString id = joined(prefix, folder);
        level.append(BranchNode{id, folder, std::nullopt, buildLevel(groups.value(folder), id)});
    }
    // Leaves are appended before folders, so a stable sort keeps a leaf ahead of a folder whose
    // name compares equal, such as a leaf "Fix" and a folder "fix".
    std::stable_sort(level.begin(), level.end(),
                     [](const BranchNode &a, const BranchNode &b) { return compareNames(a.name, b.name) < 0; });
    return level;
}

} // namespace

int compareNames(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        // Example: "v9" against "v10" matches on 'v', then compares the runs "9" and "10"; the
        // shorter run is smaller, so the result is -1.
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype endA = i;
            while (endA < a.size() && a.at(endA).isDigit())
                ++endA;
            qsizetype endB = j;
            while (endB < b.size() && b.at(endB).isDigit())
                ++endB;
            if (const int order = compareDigits(a.mid(i, endA - i), b.mid(j, endB - j)); order != 0)
                return order;
            i = endA;
            j = endB;
            continue;
        }
        // Case folding makes "Main" and "main" equal character by character.
        const char32_t x = QChar::toCaseFolded(a.at(i).unicode());
        const char32_t y = QChar::toCaseFolded(b.at(j).unicode());
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the longer one sorts after it: "feat" comes before
    // "feature".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

QList<BranchNode> build(const QList<GitBranch> &branches)
{
    QList<Entry> entries;
    entries.reserve(branches.size());
    for (const GitBranch &branch : branches)
        entries.append(Entry{branch.name.split(QLatin1Char('/'), Qt::SkipEmptyParts), branch});
    return buildLevel(entries, QString());
}

bool matches(const GitBranch &branch, const QSet<QString> &authors, const QString &needle)
{
    // An empty author set means no author filter. `needle` must already be lower-cased, because
    // only the branch name is lowered here.
    if (!authors.isEmpty() && !authors.contains(branch.lastCommitAuthor))
        return false;
    return needle.isEmpty() || branch.name.toLower().contains(needle);
}

QList<GitBranch> filter(const QList<GitBranch> &branches, const QSet<QString> &authors, const QString &query)
{
    const QString needle = query.toLower();
    QList<GitBranch> result;
    for (const GitBranch &branch : branches) {
        if (matches(branch, authors, needle))
            result.append(branch);
    }
    return result;
}

QList<BranchRowItem> visibleRows(const QList<BranchNode> &nodes, const QString &folderPrefix, int level,
                                 const std::function<bool(const QString &rowId)> &isFolderCollapsed)
{
    QList<BranchRowItem> rows;
    for (const BranchNode &node : nodes) {
        const QString rowId = folderPrefix + QLatin1Char(':') + node.id;
        // A folder row carries the number of its leaves in `matches`; a branch row carries 0.
        rows.append(BranchRowItem{rowId, node, level, node.isFolder() ? node.leafCount() : 0});
        // A null callback means that no folder is collapsed.
        if (node.isFolder() && !(isFolderCollapsed && isFolderCollapsed(rowId)))
            rows.append(visibleRows(node.children, folderPrefix, level + 1, isFolderCollapsed));
    }
    return rows;
}

namespace {

struct FilterWalk
{
    const QString &prefix;
    const QSet<QString> &authors;
    // Held by value because `filteredRows` passes a temporary lower-cased string; the references
    // in the other members are valid only during that call.
    const QString needle;
    const std::function<bool(const QString &)> &isFolderCollapsed;

    // Appends the kept rows under `nodes` and returns how many branches were kept.
    int walk(const QList<BranchNode> &nodes, int level, QList<BranchRowItem> &rows) const
    {
        int kept = 0;
        for (const BranchNode &node : nodes) {
            if (!node.isFolder()) {
                if (matches(*node.branch, authors, needle)) {
                    rows.append(BranchRowItem{prefix + QLatin1Char(':') + node.id, node, level});
                    ++kept;
                }
                continue;
            }
            const QString rowId = prefix + QLatin1Char(':') + node.id;
            // The folder row is added before its children are walked. If no branch under it is
            // kept, resizing to `at` removes the folder and everything after it. If the folder is
            // collapsed, resizing to `at + 1` keeps only the folder, which still shows its kept
            // count.
            const qsizetype at = rows.size();
            rows.append(BranchRowItem{rowId, node, level});
            const int under = walk(node.children, level + 1, rows);
            if (under == 0) {
                rows.resize(at);
                continue;
            }
            rows[at].matches = under;
            if (isFolderCollapsed && isFolderCollapsed(rowId))
                rows.resize(at + 1);
            kept += under;
        }
        return kept;
    }
};

} // namespace

QList<BranchRowItem> filteredRows(const QList<BranchNode> &nodes, const QString &folderPrefix,
                                  const QSet<QString> &authors, const QString &query,
                                  const std::function<bool(const QString &rowId)> &isFolderCollapsed, int *kept)
{
    QList<BranchRowItem> rows;
    // The walk always starts at level 0.
    const int n = FilterWalk{folderPrefix, authors, query.toLower(), isFolderCollapsed}.walk(nodes, 0, rows);
    if (kept)
        *kept = n;
    return rows;
}

QList<BranchAuthor> uniqueAuthors(const QList<GitBranch> &branches)
{
    QList<BranchAuthor> result;
    QSet<QString> seen;
    for (const GitBranch &branch : branches) {
        // Each author is listed once, with the e-mail of the first branch seen for that author;
        // branches with an empty author are skipped.
        if (branch.lastCommitAuthor.isEmpty() || seen.contains(branch.lastCommitAuthor))
            continue;
        seen.insert(branch.lastCommitAuthor);
        result.append(BranchAuthor{branch.lastCommitAuthor, branch.lastCommitEmail});
    }
    return result;
}

} // namespace BranchTree

} // namespace corvane
