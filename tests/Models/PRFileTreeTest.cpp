/*
 * Checks PRFileTree::build and PRFileTree::filter through data-driven cases. Each path list is
 * turned into PRFile records and built into a tree, which shape flattens into one string so a
 * whole tree is compared in a single QCOMPARE. The expectations cover several rules: a chain of
 * single-child folders is joined into one node whose id is the full folder path, folders come
 * before files, names sort naturally and case-insensitively, a repeated path keeps its later
 * entry, and folder nodes sum the figures of the files beneath them.
 */
#include <QTest>

#include "Models/PRFileTree.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Builds a "modified" PRFile whose change count is additions + deletions, with the optional fields
// left empty; the defaults give 1 addition, 0 deletions and 1 change.
PRFile file(const QString &name, qint64 additions = 1, qint64 deletions = 0)
{
    return PRFile{std::nullopt, name, QStringLiteral("modified"), additions, deletions, additions + deletions, std::nullopt};
}

// "name[id]{children}" with files as "name", one level per brace.
QString shape(const QList<PRFileTreeNode> &nodes)
{
    QStringList parts;
    // Recursion ends at nodes with no children, and an empty list joins to an empty string, which
    // the "nothing" and "only slashes" rows expect.
    for (const PRFileTreeNode &node : nodes) {
        if (node.isDirectory)
            parts.append(node.name + u'[' + node.id + QStringLiteral("]{") + shape(node.children) + u'}');
        else
            parts.append(node.name);
    }
    return parts.join(u',');
}

} // namespace

// The changed-files tree: compaction, order, sums and the filter.
class PRFileTreeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void build_data();
    void build();
    void sumsAndIdentity();
    void filter();
};

void PRFileTreeTest::build_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("tree");
    QTest::newRow("nothing") << QStringList{} << "";
    // Slash-only paths yield no nodes at all, and "//a//b" below shows that empty segments between
    // slashes are dropped too.
    QTest::newRow("only slashes") << QStringList{"/", "//"} << "";
    QTest::newRow("top-level file") << QStringList{"README.md"} << "README.md";
    QTest::newRow("chain compacted, file kept apart") << QStringList{"src/app/main.c"} << "src/app[src/app]{main.c}";
    QTest::newRow("folders first") << QStringList{"src/a.c", "src/lib/b.c"} << "src[src]{lib[src/lib]{b.c},a.c}";
    QTest::newRow("two files stay in their folder") << QStringList{"docs/y.md", "docs/x.md"} << "docs[docs]{x.md,y.md}";
    QTest::newRow("chain stops at a fork") << QStringList{"a/b/c/d.txt", "a/b/e.txt"} << "a/b[a/b]{c[a/b/c]{d.txt},e.txt}";
    QTest::newRow("numeric, case-insensitive order")
        << QStringList{"file10.txt", "File2.txt", "file1.txt"} << "file1.txt,File2.txt,file10.txt";
    // "x" listed as a file and also as the folder of "x/y" ends up as a single folder holding y.
    QTest::newRow("a path that is a file and a folder is a folder")
        << QStringList{"x", "x/y"} << "x[x]{y}";
    QTest::newRow("doubled slashes") << QStringList{"//a//b"} << "a[a]{b}";
}

void PRFileTreeTest::build()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, tree);
    QList<PRFile> files;
    for (const QString &path : paths)
        files.append(file(path));
    QCOMPARE(shape(PRFileTree::build(files)), tree);
}

void PRFileTreeTest::sumsAndIdentity()
{
    // The second "src/a.c" (7, 0) replaces the first (3, 1), so src sums 7 + 5 = 12 additions, 0 +
    // 2 = 2 deletions and 2 files.
    const auto tree = PRFileTree::build({file("src/a.c", 3, 1), file("src/lib/b.c", 5, 2), file("src/a.c", 7, 0)});
    QCOMPARE(tree.size(), 1);
    const PRFileTreeNode &src = tree.first();
    QCOMPARE(src.additions, 12); // the later a.c replaces the earlier
    QCOMPARE(src.deletions, 2);
    QCOMPARE(src.fileCount, 2);
    // a.c is the last child because the lib folder sorts first; a leaf's id is its full path, only
    // leaves carry the file, and folders carry none.
    QCOMPARE(src.children.last().id, QStringLiteral("src/a.c"));
    QVERIFY(src.children.last().file);
    QVERIFY(!src.file);
}

void PRFileTreeTest::filter()
{
    const QList<PRFile> files{file("src/App.swift"), file("docs/app.md"), file("README")};
    // A query of whitespace only filters nothing out.
    QCOMPARE(PRFileTree::filter(files, QStringLiteral(" \t")).size(), 3);
    // The query is trimmed, including the non-breaking space, and matched case-insensitively
    // against the whole filename: both "App" files stay in their input order and README is
    // dropped.
    const auto kept = PRFileTree::filter(files, QStringLiteral("\u00a0APP "));
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.first().filename, QStringLiteral("src/App.swift"));
    // The query can match a folder part of the path, not only the base name.
    QCOMPARE(PRFileTree::filter(files, QStringLiteral("src/")).size(), 1);
}

CORVANE_TEST_MAIN(PRFileTreeTest)
#include "PRFileTreeTest.moc"
