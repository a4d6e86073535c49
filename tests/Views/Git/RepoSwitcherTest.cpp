/*
 * Tests the branch switcher widget and its helper busyBranches. The helper maps a branch's short
 * name to the folder name of the worktree that has it checked out, skipping the worktree that is
 * open. Other tests check the menu built from setItems and that setAccent recolours both the
 * switcher's icon and the check mark on menu items. The helper inkOf reads an icon's colour from
 * its most opaque pixel.
 */
#include <QImage>
#include <QMenu>
#include <QTest>

#include "Views/Git/RepoSwitcher.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Fills in only the path and the full branch ref; an empty branch stands for a detached worktree.
GitWorktree worktree(const QString &path, const QString &branch)
{
    GitWorktree tree;
    tree.path = path;
    tree.branch = branch;
    return tree;
}

// The colour of an icon's strongest opaque pixel.
QColor inkOf(const QIcon &icon)
{
    // Converting to ARGB32 makes pixelColor report real alpha values for the scan below.
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts fully transparent, so the strict comparison keeps the first pixel of highest alpha in
    // row order. A fully transparent icon comes back as opaque black.
    QColor ink(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > ink.alpha())
                ink = c;
        }
    // Anti-aliased icons may peak below 255 alpha; forcing it opaque lets the result compare equal
    // to Qt::red or Qt::blue.
    ink.setAlpha(255);
    return ink;
}

} // namespace

class RepoSwitcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void busyBranchesSkipTheOpenFolder_data();
    void busyBranchesSkipTheOpenFolder();
    void menuEntries();
    void aNewAccentReachesTheIconAndTheCheckMark();
};

void RepoSwitcherTest::busyBranchesSkipTheOpenFolder_data()
{
    QTest::addColumn<QString>("active");
    QTest::addColumn<QStringList>("busy");
    // With "/repo" open, main is skipped and only feature maps to its folder name "repo-feature".
    // In every row, the detached worktree and the bare "refs/heads/" prefix are absent from the
    // map.
    QTest::newRow("open folder skipped") << QStringLiteral("/repo") << QStringList{QStringLiteral("feature=repo-feature")};
    // The path "/work/../repo/." resolves to "/repo", so main is still treated as the open folder.
    QTest::newRow("dots resolved") << QStringLiteral("/work/../repo/.")
                                   << QStringList{QStringLiteral("feature=repo-feature")};
    // An empty string means no open folder, so both named branches appear.
    QTest::newRow("no open folder")
        << QString() << QStringList{QStringLiteral("feature=repo-feature"), QStringLiteral("main=repo")};
}

void RepoSwitcherTest::busyBranchesSkipTheOpenFolder()
{
    QFETCH(QString, active);
    QFETCH(QStringList, busy);
    const QList<GitWorktree> trees{worktree(QStringLiteral("/repo"), QStringLiteral("refs/heads/main")),
                                   worktree(QStringLiteral("/work/repo-feature"), QStringLiteral("refs/heads/feature")),
                                   worktree(QStringLiteral("/work/repo-detached"), QString()),
                                   worktree(QStringLiteral("/work/repo-odd"), QStringLiteral("refs/heads/"))};
    // An empty test value becomes std::nullopt rather than an empty path.
    const auto map = busyBranches(trees, active.isEmpty() ? std::nullopt : std::optional(active));
    QStringList out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out << it.key() + QLatin1Char('=') + it.value();
    // Sorting makes the comparison independent of the map's iteration order.
    out.sort();
    QCOMPARE(out, busy);
}

void RepoSwitcherTest::menuEntries()
{
    // An unknown image name still yields a non-null icon, and a switcher with no items has an
    // empty menu.
    RepoSwitcher empty(QStringLiteral("no-such-image"), Qt::red);
    QVERIFY(!empty.icon().isNull());
    QVERIFY(empty.switcherMenu()->actions().isEmpty());

    int chosen = 0;
    RepoSwitcher switcher(QStringLiteral("branch"), Qt::red);
    // The second item has a detail, which is appended after "  ·  ", and it differs from the first
    // in its fifth field. It ends up disabled and without an icon.
    switcher.setItems({{QStringLiteral("main"), QStringLiteral("main"), std::nullopt, true, true, [&] { chosen = 1; }},
                       {QStringLiteral("busy"), QStringLiteral("busy"), QStringLiteral("in repo-busy"), true, false,
                        [&] { chosen = 2; }}});
    const QList<QAction *> actions = switcher.switcherMenu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("main"));
    QVERIFY(!actions[0]->icon().isNull());
    QCOMPARE(actions[1]->text(), QStringLiteral("busy  ·  in repo-busy"));
    QVERIFY(actions[1]->icon().isNull());
    QVERIFY(!actions[1]->isEnabled());
    // Triggering the action runs that item's callback, which sets chosen to 1.
    actions[0]->trigger();
    QCOMPARE(chosen, 1);
}

void RepoSwitcherTest::aNewAccentReachesTheIconAndTheCheckMark()
{
    RepoSwitcher switcher(QStringLiteral("branch"), Qt::red);
    // The item has an empty callback, since only its icon is inspected.
    switcher.setItems({{QStringLiteral("main"), QStringLiteral("main"), std::nullopt, true, true, {}}});
    QCOMPARE(inkOf(switcher.switcherMenu()->actions()[0]->icon()), QColor(Qt::red));
    QCOMPARE(inkOf(switcher.icon()), QColor(Qt::red));

    switcher.setAccent(Qt::blue);
    // After setAccent the menu still has exactly one action, and that action's icon carries the
    // new colour.
    QCOMPARE(switcher.switcherMenu()->actions().size(), 1);
    QCOMPARE(inkOf(switcher.switcherMenu()->actions()[0]->icon()), QColor(Qt::blue));
    QCOMPARE(inkOf(switcher.icon()), QColor(Qt::blue));
}

CORVANE_TEST_MAIN(RepoSwitcherTest)
#include "RepoSwitcherTest.moc"
