/*
 * Checks TerminalNode's pane-tree operations by writing trees as compact text, parsing them into
 * nodes, running an operation and printing the result back as text for comparison. The operations
 * are inserting a leaf beside a target, removing a leaf, and listing leaves. A shared name-to-UUID
 * table maps each letter to one UUID, so the same letter means the same UUID in parse, in the
 * operation's arguments and in describe. An id not among the known names prints as "new". Each
 * data function feeds rows to its matching slot through QFETCH.
 */
#include <QTest>

#include "Models/TerminalNode.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Trees are written as text: a leaf is a letter, a split is its axis ("h" or
// "v"), "#" and a name, and its children in brackets: "h#S[A,v#T[B,C]]". A
// split made by an operation is shown as "#new".
QUuid named(const QString &name)
{
    // The table is static and filled on first use, so a name gets one random UUID and keeps it for
    // the whole run. That lets rows compare ids across separate parse and describe calls.
    static QHash<QString, QUuid> ids;
    if (!ids.contains(name))
        ids.insert(name, QUuid::createUuid());
    return ids.value(name);
}

QString nameOf(const QUuid &id)
{
    static const QStringList known = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                      QStringLiteral("D"), QStringLiteral("N"), QStringLiteral("S"),
                                      QStringLiteral("T"), QStringLiteral("U")};
    // Only the listed names are recognised; any other id, such as the one a split created by
    // inserting receives, falls back to "new".
    for (const QString &n : known) {
        if (named(n) == id)
            return n;
    }
    return QStringLiteral("new");
}

// Recursive-descent parser. pos is advanced past the consumed node, so the caller resumes at the
// following comma or closing bracket. 'h' or 'v' begins a split only when '#' follows; otherwise
// the single character is a leaf name.
TerminalNode parse(const QString &text, qsizetype &pos)
{
    const QChar c = text.at(pos);
    if ((c == QLatin1Char('h') || c == QLatin1Char('v')) && pos + 1 < text.size() &&
        text.at(pos + 1) == QLatin1Char('#')) {
        const SplitAxis axis = c == QLatin1Char('h') ? SplitAxis::horizontal : SplitAxis::vertical;
        pos += 2;
        const qsizetype open = text.indexOf(QLatin1Char('['), pos);
        // The split's name runs from after '#' up to the next '['. For example, in "h#S[A,B]" pos
        // is 2 and open is 3, giving "S".
        const QUuid id = named(text.mid(pos, open - pos));
        pos = open + 1;
        std::vector<TerminalNode> children;
        // Nested splits consume their own brackets inside the recursive call, so this loop only
        // ever sees this split's commas and its closing ']'.
        while (text.at(pos) != QLatin1Char(']')) {
            children.push_back(parse(text, pos));
            if (text.at(pos) == QLatin1Char(','))
                ++pos;
        }
        // Skip the closing ']' so the caller continues after this split.
        ++pos;
        return TerminalNode::makeSplit(id, axis, std::move(children));
    }
    // A leaf consumes exactly one character.
    ++pos;
    return TerminalNode::makeLeaf(named(QString(c)));
}

TerminalNode parse(const QString &text)
{
    qsizetype pos = 0;
    return parse(text, pos);
}

// Prints the same grammar parse reads, so an unchanged parsed tree describes back to its input
// text.
QString describe(const TerminalNode &node)
{
    if (!node.isSplit())
        return nameOf(node.id);
    QStringList parts;
    for (const TerminalNode &child : node.children)
        parts << describe(child);
    return QStringLiteral("%1#%2[%3]")
        .arg(node.axis == SplitAxis::horizontal ? QStringLiteral("h") : QStringLiteral("v"), nameOf(node.id),
             parts.join(QLatin1Char(',')));
}

} // namespace

class TerminalNodeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void inserting_data();
    void inserting();
    void removing_data();
    void removing();
    void leafOrderAndFirstLeaf();
};

void TerminalNodeTest::inserting_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("axis");
    QTest::addColumn<QString>("expected");
    // A lone leaf gets wrapped in a new split along the requested axis, with the new pane N placed
    // right after the target.
    QTest::newRow("only pane") << "A" << "A" << "h" << "h#new[A,N]";
    QTest::newRow("along the split extends it") << "h#S[A,B,C]" << "B" << "h" << "h#S[A,B,N,C]";
    // When the axis crosses the parent's, the target is replaced by a new split holding it and N,
    // and the siblings stay in place.
    QTest::newRow("across the split nests") << "h#S[A,B,C]" << "B" << "v" << "h#S[A,v#new[B,N],C]";
    QTest::newRow("after the last child") << "v#S[A,B]" << "B" << "v" << "v#S[A,B,N]";
    QTest::newRow("deep, along its parent") << "h#S[A,v#T[B,h#U[C,D]]]" << "C" << "h"
                                            << "h#S[A,v#T[B,h#U[C,N,D]]]";
    QTest::newRow("deep, across its parent") << "h#S[A,v#T[B,h#U[C,D]]]" << "D" << "v"
                                             << "h#S[A,v#T[B,h#U[C,v#new[D,N]]]]";
    // An unknown target returns the tree unchanged.
    QTest::newRow("unknown target") << "h#S[A,B]" << "C" << "h" << "h#S[A,B]";
}

void TerminalNodeTest::inserting()
{
    QFETCH(QString, tree);
    QFETCH(QString, target);
    QFETCH(QString, axis);
    QFETCH(QString, expected);
    // N is always the inserted leaf; the axis column maps "h" to horizontal and anything else to
    // vertical.
    const TerminalNode result =
        TerminalNode::inserting(TerminalNode::makeLeaf(named(QStringLiteral("N"))), named(target),
                                axis == QLatin1String("h") ? SplitAxis::horizontal : SplitAxis::vertical,
                                parse(tree));
    QCOMPARE(describe(result), expected);
}

void TerminalNodeTest::removing_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("expected"); // empty: nothing left
    // Removing the only leaf yields no tree; the empty optional is written as the empty string.
    QTest::newRow("last pane") << "A" << "A" << "";
    QTest::newRow("other leaf stays") << "A" << "B" << "A";
    QTest::newRow("two panes collapse") << "h#S[A,B]" << "B" << "A";
    QTest::newRow("three keep the split") << "h#S[A,B,C]" << "B" << "h#S[A,C]";
    QTest::newRow("nested collapses into its place") << "h#S[A,v#T[B,C]]" << "C" << "h#S[A,B]";
    // Removing B leaves T with one child, U, which takes T's place as a whole even though U shares
    // S's horizontal axis.
    QTest::newRow("never merged into the parent") << "h#S[A,v#T[B,h#U[C,D]]]" << "B" << "h#S[A,h#U[C,D]]";
    QTest::newRow("unknown leaf") << "h#S[A,B]" << "D" << "h#S[A,B]";
}

void TerminalNodeTest::removing()
{
    QFETCH(QString, tree);
    QFETCH(QString, leaf);
    QFETCH(QString, expected);
    const auto result = TerminalNode::removing(named(leaf), parse(tree));
    // An empty result compares as the empty string, matching the rows that expect nothing left.
    QCOMPARE(result ? describe(*result) : QString(), expected);
}

void TerminalNodeTest::leafOrderAndFirstLeaf()
{
    // The expected order is depth-first, left to right: B and C from T, then A, then D and N from
    // U.
    const TerminalNode tree = parse(QStringLiteral("h#S[v#T[B,C],A,h#U[D,N]]"));
    QCOMPARE(tree.leafIDs(), (QList<QUuid>{named("B"), named("C"), named("A"), named("D"), named("N")}));
    QCOMPARE(tree.firstLeafID(), named("B"));
    QVERIFY(parse(QStringLiteral("A")).isLeaf(named("A")));
    QVERIFY(!tree.isLeaf(named("S")));
    // A split with no children has no leaves, and firstLeafID then falls back to the split's own
    // id, S.
    const TerminalNode empty = TerminalNode::makeSplit(named("S"), SplitAxis::vertical, {});
    QCOMPARE(empty.firstLeafID(), named("S"));
    QVERIFY(empty.leafIDs().isEmpty());
}

CORVANE_TEST_MAIN(TerminalNodeTest)
#include "TerminalNodeTest.moc"
