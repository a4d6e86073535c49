/*
 * Checks that FileTreeNode::build turns flat file statuses into a tree of folder and file nodes
 * whose ids are full paths. The build cases flatten the tree with the recursive describe and
 * compare a single string, while namesAndEntries checks names, folder flags and which status a
 * repeated path keeps.
 */
#include <QApplication>
#include <QTest>

#include "Models/FileTreeNode.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// The index status keeps its default; only the path and working status are set.
GitFileStatus status(const QString &path, GitFileStatusType working = GitFileStatusType::modified)
{
    GitFileStatus s;
    s.path = path;
    s.workingStatus = working;
    return s;
}

// "b/[x y] a": folders list their children in brackets; a node that is a file shows no brackets
// unless it also has children; "*" marks a file node that holds children.
QString describe(const QList<FileTreeNode> &nodes)
{
    // !nofile and !file mark a node whose file presence contradicts its folder flag, so such a
    // tree never matches an expected string.
    QStringList out;
    for (const auto &node : nodes) {
        QString text = node.id;
        if (!node.isDirectory && node.children.isEmpty())
            text += node.file ? QString() : QStringLiteral("!nofile");
        else if (!node.isDirectory)
            text += QStringLiteral("*[") + describe(node.children) + QLatin1Char(']');
        else
            text += (node.file ? QStringLiteral("!file") : QString()) + QStringLiteral("/[") +
                    describe(node.children) + QLatin1Char(']');
        out << text;
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class FileTreeNodeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void build_data();
    void build();
    void namesAndEntries();
};

void FileTreeNodeTest::build_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("tree");

    QTest::newRow("empty") << QStringList() << QString();
    // Paths made only of slashes add no nodes.
    QTest::newRow("only slashes") << QStringList{"/", "//"} << QString();
    QTest::newRow("first-seen order, no sorting")
        << QStringList{"b/x", "a", "b/y"} << QStringLiteral("b/[b/x b/y] a");
    QTest::newRow("every folder level is a node")
        << QStringList{"src/app/main.cpp"} << QStringLiteral("src/[src/app/[src/app/main.cpp]]");
    // Leading, doubled and trailing slashes are dropped, so /x//y/ builds the same tree as x/y.
    QTest::newRow("slashes dropped") << QStringList{"/x//y/"} << QStringLiteral("x/[x/y]");
    // A path that is both a file and a folder becomes one file node with children, marked *, in
    // either arrival order.
    QTest::newRow("file then folder of the same name")
        << QStringList{"a", "a/b"} << QStringLiteral("a*[a/b]");
    QTest::newRow("folder then file of the same name")
        << QStringList{"a/b", "a"} << QStringLiteral("a*[a/b]");
    // A repeated path keeps its first position and adds no second node.
    QTest::newRow("same path twice is one node")
        << QStringList{"z", "d/f", "z"} << QStringLiteral("z d/[d/f]");
}

void FileTreeNodeTest::build()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, tree);
    QList<GitFileStatus> files;
    for (const QString &path : paths)
        files << status(path);
    QCOMPARE(describe(FileTreeNode::build(files)), tree);
}

void FileTreeNodeTest::namesAndEntries()
{
    const GitFileStatus first = status(QStringLiteral("dir/file.txt"), GitFileStatusType::modified);
    const GitFileStatus top = status(QStringLiteral("README"), GitFileStatusType::added);
    const GitFileStatus again = status(QStringLiteral("dir/file.txt"), GitFileStatusType::deleted);
    // The repeated dir/file.txt leaves two top-level nodes, dir then README, in first-seen order.
    const auto nodes = FileTreeNode::build({first, top, again});
    QCOMPARE(nodes.size(), 2);

    const FileTreeNode &dir = nodes.at(0);
    QCOMPARE(dir.name, QStringLiteral("dir"));
    QVERIFY(dir.isDirectory);
    QVERIFY(!dir.file);
    QCOMPARE(dir.children.size(), 1);
    // The later status of a repeated path wins.
    QCOMPARE(dir.children.at(0).name, QStringLiteral("file.txt"));
    QCOMPARE(dir.children.at(0).id, QStringLiteral("dir/file.txt"));
    // Each GitFileStatus has its own id, so comparing ids tells apart the two records for the same
    // path.
    QCOMPARE(dir.children.at(0).file->id, again.id);
    QCOMPARE(dir.children.at(0).file->workingStatus, std::optional(GitFileStatusType::deleted));

    const FileTreeNode &readme = nodes.at(1);
    QCOMPARE(readme.id, QStringLiteral("README"));
    QCOMPARE(readme.name, QStringLiteral("README"));
    QVERIFY(!readme.isDirectory);
    QCOMPARE(readme.file->id, top.id);
}

CORVANE_TEST_MAIN(FileTreeNodeTest)
#include "FileTreeNodeTest.moc"
