/*
 * Checks BranchTree's pure functions, which build a folder tree from slash-separated branch names,
 * order names, flatten the tree into rows under a collapse state, filter by author and name, and
 * list authors. Test data is made with branch() and branches(), which set only a name, author and
 * email. Trees are compared as one string from describe(), so order, nesting and counts all show
 * in a single readable mismatch. filteredRowsEqualTheTreeOfTheKeptBranches ties filter, build,
 * visibleRows and filteredRows together by requiring that two routes give the same rows. No
 * widgets are made, so the test runs without an application object.
 */
#include <QTest>

#include "Views/Git/BranchTree.h"

using namespace corvane;

namespace {

// Every other field keeps its default, so a leaf's stored copy can be compared whole.
GitBranch branch(const QString &name, const QString &author = {}, const QString &email = {})
{
    GitBranch b;
    b.name = name;
    b.lastCommitAuthor = author;
    b.lastCommitEmail = email;
    return b;
}

QList<GitBranch> branches(const QStringList &names)
{
    QList<GitBranch> out;
    for (const QString &name : names)
        out.append(branch(name));
    return out;
}

// "id(name)" for a leaf, "id(name)[count]{children}" for a folder.
QString describe(const QList<BranchNode> &nodes)
{
    QStringList parts;
    for (const BranchNode &node : nodes) {
        QString text = node.id + QLatin1Char('(') + node.name + QLatin1Char(')');
        // A leaf with an empty branch name, or with a leaf count other than one, gets "!", so a
        // malformed leaf breaks the expected string.
        if (node.isFolder())
            text += QStringLiteral("[%1]{%2}").arg(node.leafCount()).arg(describe(node.children));
        else if (node.branch->name.isEmpty() || node.leafCount() != 1)
            text += QStringLiteral("!");
        parts << text;
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

class BranchTreeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildsSortedTrees_data();
    void buildsSortedTrees();
    void leavesCarryTheirWholeBranch();
    void compareNames_data();
    void compareNames();
    void visibleRowsHonourCollapse_data();
    void visibleRowsHonourCollapse();
    void filterByAuthorAndName_data();
    void filterByAuthorAndName();
    void filteredRowsEqualTheTreeOfTheKeptBranches_data();
    void filteredRowsEqualTheTreeOfTheKeptBranches();
    void uniqueAuthorsKeepFirstSeen();
};

void BranchTreeTest::buildsSortedTrees_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("tree");
    QTest::newRow("empty") << QStringList{} << QString();
    // Names made only of slashes, and the empty name, have no parts and produce no node.
    QTest::newRow("only slashes and empty") << QStringList{QStringLiteral("/"), QStringLiteral("//"), QString()}
                                            << QString();
    // A folder's count covers leaves at every depth below it: feature holds login and both ui
    // branches, so 3.
    QTest::newRow("nested folders")
        << QStringList{QStringLiteral("main"), QStringLiteral("feature/login"), QStringLiteral("feature/ui/button"),
                       QStringLiteral("feature/ui/menu")}
        << QStringLiteral("feature(feature)[3]{feature/login(login) feature/ui(ui)[2]{feature/ui/button(button) "
                          "feature/ui/menu(menu)}} main(main)");
    // The folder's branch comes first in the input, yet the leaf "x" sorts ahead of the folder "x"
    // of the same name.
    QTest::newRow("leaf and folder of one name, leaf first")
        << QStringList{QStringLiteral("x/y"), QStringLiteral("x")} << QStringLiteral("x(x) x(x)[1]{x/y(y)}");
    // Empty parts from doubled, leading or trailing slashes are dropped, so all three names become
    // the same leaf id; the duplicates stay.
    QTest::newRow("empty parts vanish, input order kept")
        << QStringList{QStringLiteral("a/b"), QStringLiteral("a//b"), QStringLiteral("/a/b/")}
        << QStringLiteral("a(a)[3]{a/b(b) a/b(b) a/b(b)}");
    // Runs of digits compare by value, 2 < 9 < 10, where character order would put 10 before 9.
    QTest::newRow("numbers by value")
        << QStringList{QStringLiteral("release/2"), QStringLiteral("release/10"), QStringLiteral("release/9")}
        << QStringLiteral("release(release)[3]{release/2(2) release/9(9) release/10(10)}");
    // Case splits "feature" and "Feature" into two folders, but sorting ignores case, so they sit
    // side by side between "alpha" and "Zeta".
    QTest::newRow("case makes separate folders, sorted together")
        << QStringList{QStringLiteral("feature/b"), QStringLiteral("Feature/a"), QStringLiteral("alpha"),
                       QStringLiteral("Zeta")}
        << QStringLiteral("alpha(alpha) feature(feature)[1]{feature/b(b)} Feature(Feature)[1]{Feature/a(a)} "
                          "Zeta(Zeta)");
    QTest::newRow("mixed leaves and folders")
        << QStringList{QStringLiteral("main"), QStringLiteral("feature/b"), QStringLiteral("feature/a"),
                       QStringLiteral("hotfix")}
        << QStringLiteral("feature(feature)[2]{feature/a(a) feature/b(b)} hotfix(hotfix) main(main)");
    // Remote prefixes get no special handling: origin and upstream are folders like any other.
    QTest::newRow("remotes are plain folders")
        << QStringList{QStringLiteral("origin/main"), QStringLiteral("origin/feature/x"),
                       QStringLiteral("upstream/main")}
        << QStringLiteral("origin(origin)[2]{origin/feature(feature)[1]{origin/feature/x(x)} origin/main(main)} "
                          "upstream(upstream)[1]{upstream/main(main)}");
}

void BranchTreeTest::buildsSortedTrees()
{
    QFETCH(QStringList, names);
    QFETCH(QString, tree);
    QCOMPARE(describe(BranchTree::build(branches(names))), tree);
}

void BranchTreeTest::leavesCarryTheirWholeBranch()
{
    GitBranch remote = branch(QStringLiteral("origin/feature/x"), QStringLiteral("Ann"));
    remote.isRemote = true;
    remote.ahead = 3;
    const QList<BranchNode> tree = BranchTree::build({remote});
    // The leaf sits three levels down: origin, then origin/feature, then the branch itself.
    const BranchNode &leaf = tree.at(0).children.at(0).children.at(0);
    QCOMPARE(leaf.id, QStringLiteral("origin/feature/x"));
    QVERIFY(leaf.branch.has_value());
    // The whole branch is kept, remote flag and ahead count included, not just its name.
    QCOMPARE(*leaf.branch, remote);
}

void BranchTreeTest::compareNames_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("case ignored") << QStringLiteral("alpha") << QStringLiteral("Zeta") << -1;
    QTest::newRow("equal but for case") << QStringLiteral("Feature") << QStringLiteral("feature") << 0;
    QTest::newRow("digits by value") << QStringLiteral("release-2") << QStringLiteral("release-10") << -1;
    // Leading zeros do not change the value, so "v007" and "v7" tie.
    QTest::newRow("leading zeros") << QStringLiteral("v007") << QStringLiteral("v7") << 0;
    // Twenty and twenty-one digits, both beyond what an unsigned 64-bit integer holds; the smaller
    // value must still sort first.
    QTest::newRow("long number") << QStringLiteral("b99999999999999999999") << QStringLiteral("b100000000000000000000")
                                 << -1;
    QTest::newRow("prefix first") << QStringLiteral("main") << QStringLiteral("main2") << -1;
    // A digit sorts before a letter.
    QTest::newRow("digit against letter") << QStringLiteral("1a") << QStringLiteral("a") << -1;
}

void BranchTreeTest::compareNames()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // compareNames may return any magnitude, so only its sign is checked, and in both directions,
    // which requires the order to be antisymmetric.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    QCOMPARE(sign(BranchTree::compareNames(a, b)), order);
    QCOMPARE(sign(BranchTree::compareNames(b, a)), -order);
}

void BranchTreeTest::visibleRowsHonourCollapse_data()
{
    QTest::addColumn<QStringList>("collapsed");
    QTest::addColumn<QString>("rows");
    // Row ids are the node id behind a "local:" prefix, and the level is the depth, 0 for top
    // nodes.
    QTest::newRow("all open") << QStringList{}
                              << QStringLiteral("local:feature@0 local:feature/a@1 local:feature/ui@1 "
                                                "local:feature/ui/x@2 local:main@0");
    QTest::newRow("inner folder shut") << QStringList{QStringLiteral("local:feature/ui")}
                                       << QStringLiteral("local:feature@0 local:feature/a@1 local:feature/ui@1 "
                                                         "local:main@0");
    QTest::newRow("outer folder shut hides all beneath")
        << QStringList{QStringLiteral("local:feature")} << QStringLiteral("local:feature@0 local:main@0");
    // A leaf's id in the collapsed set changes nothing; only folders hide what lies under them.
    QTest::newRow("a leaf's id never collapses") << QStringList{QStringLiteral("local:main")}
                                                 << QStringLiteral("local:feature@0 local:feature/a@1 "
                                                                   "local:feature/ui@1 local:feature/ui/x@2 "
                                                                   "local:main@0");
}

void BranchTreeTest::visibleRowsHonourCollapse()
{
    QFETCH(QStringList, collapsed);
    QFETCH(QString, rows);
    const QList<BranchNode> tree = BranchTree::build(
        branches({QStringLiteral("main"), QStringLiteral("feature/a"), QStringLiteral("feature/ui/x")}));
    const QSet<QString> shut(collapsed.cbegin(), collapsed.cend());
    QStringList out;
    // The predicate receives the prefixed id, which is why the collapsed lists hold "local:" ids.
    for (const BranchRowItem &row : BranchTree::visibleRows(tree, QStringLiteral("local"), 0,
                                                            [&](const QString &id) { return shut.contains(id); }))
        out << row.id + QLatin1Char('@') + QString::number(row.level);
    QCOMPARE(out.join(QLatin1Char(' ')), rows);
}

void BranchTreeTest::filterByAuthorAndName_data()
{
    QTest::addColumn<QStringList>("authors");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("kept");
    const QStringList all{QStringLiteral("feature/login-form"), QStringLiteral("main"),
                          QStringLiteral("origin/main"), QStringLiteral("origin/Login")};
    // No author and an empty query keep every branch, in input order.
    QTest::newRow("nothing chosen") << QStringList{} << QString() << all;
    QTest::newRow("case-insensitive on the full name")
        << QStringList{} << QStringLiteral("LOGIN")
        << QStringList{QStringLiteral("feature/login-form"), QStringLiteral("origin/Login")};
    // The query matches anywhere in the full name, the remote prefix included.
    QTest::newRow("remote name matches its branches")
        << QStringList{} << QStringLiteral("origin/")
        << QStringList{QStringLiteral("origin/main"), QStringLiteral("origin/Login")};
    // Only names are searched; a query equal to an author's name finds nothing.
    QTest::newRow("author is not searched") << QStringList{} << QStringLiteral("ann") << QStringList{};
    // A single space counts as a query, and no name contains a space, so nothing is kept.
    QTest::newRow("a blank query is a real query") << QStringList{} << QStringLiteral(" ") << QStringList{};
    // The chosen author and the query must both match; the other "main" branch belongs to another
    // author.
    QTest::newRow("author and query together")
        << QStringList{QStringLiteral("Ann")} << QStringLiteral("main") << QStringList{QStringLiteral("main")};
    // Author names must match exactly, case included.
    QTest::newRow("author case counts") << QStringList{QStringLiteral("ann")} << QString() << QStringList{};
}

void BranchTreeTest::filterByAuthorAndName()
{
    QFETCH(QStringList, authors);
    QFETCH(QString, query);
    QFETCH(QStringList, kept);
    const QList<GitBranch> input{branch(QStringLiteral("feature/login-form"), QStringLiteral("Bob")),
                                 branch(QStringLiteral("main"), QStringLiteral("Ann")),
                                 branch(QStringLiteral("origin/main"), QStringLiteral("Bob")),
                                 branch(QStringLiteral("origin/Login"), QStringLiteral("Ann"))};
    QStringList out;
    for (const GitBranch &b : BranchTree::filter(input, QSet<QString>(authors.cbegin(), authors.cend()), query))
        out << b.name;
    QCOMPARE(out, kept);
}

void BranchTreeTest::filteredRowsEqualTheTreeOfTheKeptBranches_data()
{
    QTest::addColumn<QStringList>("authors");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("collapsed");
    QTest::newRow("no filter") << QStringList{} << QString() << QStringList{};
    // Only the two branches under feature/ui contain "ui", so feature keeps the ui folder alone.
    QTest::newRow("query empties a folder") << QStringList{} << QStringLiteral("ui") << QStringList{};
    QTest::newRow("query keeps nothing") << QStringList{} << QStringLiteral("zzz") << QStringList{};
    // With one author chosen and the feature folder shut, that folder's row must agree with a tree
    // of only that author's branches.
    QTest::newRow("collapsed folder counts the kept branches")
        << QStringList{QStringLiteral("Ann")} << QString() << QStringList{QStringLiteral("local:feature")};
    QTest::newRow("collapsed inner folder") << QStringList{} << QStringLiteral("feature")
                                            << QStringList{QStringLiteral("local:feature/ui")};
}

// The panel filters a tree built once; it must show what a tree of the kept branches shows.
void BranchTreeTest::filteredRowsEqualTheTreeOfTheKeptBranches()
{
    QFETCH(QStringList, authors);
    QFETCH(QString, query);
    QFETCH(QStringList, collapsed);
    const QList<GitBranch> input{branch(QStringLiteral("feature/ui/x"), QStringLiteral("Bob")),
                                 branch(QStringLiteral("main"), QStringLiteral("Ann")),
                                 branch(QStringLiteral("feature/a"), QStringLiteral("Ann")),
                                 branch(QStringLiteral("feature/ui/y"), QStringLiteral("Ann")),
                                 branch(QStringLiteral("feature/b10"), QStringLiteral("Bob")),
                                 branch(QStringLiteral("feature/b9"), QStringLiteral("Ann"))};
    const QSet<QString> who(authors.cbegin(), authors.cend());
    const QSet<QString> shut(collapsed.cbegin(), collapsed.cend());
    const auto isShut = [&](const QString &id) { return shut.contains(id); };
    const auto describeRows = [](const QList<BranchRowItem> &rows) {
        QStringList out;
        for (const BranchRowItem &row : rows)
            out << QStringLiteral("%1@%2#%3").arg(row.id).arg(row.level).arg(row.matches);
        return out;
    };
    const QList<GitBranch> kept = BranchTree::filter(input, who, query);
    // Starts at -1 so the check below proves that filteredRows wrote the count.
    int count = -1;
    // Filtering the full tree must give the same ids, levels and match values as building a tree
    // from the filtered list.
    QCOMPARE(describeRows(BranchTree::filteredRows(BranchTree::build(input), QStringLiteral("local"), who, query,
                                                   isShut, &count)),
             describeRows(BranchTree::visibleRows(BranchTree::build(kept), QStringLiteral("local"), 0, isShut)));
    // The count is the number of kept branches, not of rows.
    QCOMPARE(count, int(kept.size()));
}

void BranchTreeTest::uniqueAuthorsKeepFirstSeen()
{
    // A branch with no author is skipped. A repeated author keeps the email of the first branch
    // seen, and authors appear in order of first appearance.
    const QList<BranchAuthor> authors = BranchTree::uniqueAuthors(
        {branch(QStringLiteral("a"), QStringLiteral("Ann"), QStringLiteral("ann@one")),
         branch(QStringLiteral("b"), QString(), QStringLiteral("nobody@x")),
         branch(QStringLiteral("c"), QStringLiteral("Bob"), QStringLiteral("bob@x")),
         branch(QStringLiteral("d"), QStringLiteral("Ann"), QStringLiteral("ann@two"))});
    QCOMPARE(authors, (QList<BranchAuthor>{{QStringLiteral("Ann"), QStringLiteral("ann@one")},
                                           {QStringLiteral("Bob"), QStringLiteral("bob@x")}}));
}

QTEST_APPLESS_MAIN(BranchTreeTest)
#include "BranchTreeTest.moc"
