/*
 * Checks the commit graph table in two layers. Data-driven rows pin the pure static rules: ref
 * chip ranking, tag and graph column widths, and search and author filtering. The other tests
 * build real temporary repositories and feed GitService::commitGraph rows through a GitViewModel
 * and GitGraphLayoutBuilder into a shown CommitGraphView. They then probe its rows, context menus,
 * worktree sheet, repaint regions and avatar drawing. Rows appear only after setGraph supplies a
 * layout, and each view test ends by draining the git thread pool or resetting the shared avatar
 * settings so nothing carries into the next test.
 */
#include <QAction>
#include <QBuffer>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "Services/AvatarService.h"
#include "Services/GitService.h"
#include "Services/ServiceAddress.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Git/CommitGraphView.h"
#include "Views/Git/RefChips.h"
#include "Views/NewWorktreeSheet.h"
#include "support/FakeHttpServer.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;
using Kind = GitRef::Kind;

// Registers the nested ref list so QTest can carry it as a data column in tagColumnWidth_data.
Q_DECLARE_METATYPE(QList<QList<corvane::GitRef>>)

namespace {
// Pixels of an image within a few steps of a colour.
int pixelsNear(const QImage &image, const QColor &color)
{
    // Converting to RGB32 lets each scan line be read directly as QRgb values whatever format the
    // grab had; a pixel counts when every channel is within 11 steps of the target, so slightly
    // blended edge pixels of a flat fill still count.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            count += std::abs(qRed(line[x]) - color.red()) < 12 && std::abs(qGreen(line[x]) - color.green()) < 12 &&
                     std::abs(qBlue(line[x]) - color.blue()) < 12;
    }
    return count;
}

// Collects the regions a widget is asked to paint.
class PaintRegions : public QObject
{
public:
    // Records every paint region the widget receives from now on; callers clear the list to start
    // a fresh measurement.
    explicit PaintRegions(QWidget *widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        // Returning false lets the widget still handle the paint, so recording does not change
        // what is drawn.
        return false;
    }
};

GitRef ref(Kind kind, const QString &name)
{
    return {name, kind};
}
// Fixed commit for the filter table: a 40-character id beginning with the 7-character short hash,
// so hash queries can hit either field, with refs, message and author chosen per row.
GitGraphCommit commitWith(const QList<GitRef> &refs, const QString &message = QStringLiteral("Fix the parser"),
                          const QString &author = QStringLiteral("Ann"))
{
    GitGraphCommit commit;
    commit.id = QStringLiteral("abcdef0123456789abcdef0123456789abcdef01");
    commit.shortHash = QStringLiteral("abcdef0");
    commit.message = message;
    commit.author = author;
    commit.email = QStringLiteral("ann@example.com");
    commit.refs = refs;
    return commit;
}
// Flattens refs to their id() strings so a whole result compares in one QCOMPARE; the table writes
// these as kind|name.
QStringList names(const QList<GitRef> &refs)
{
    QStringList result;
    for (const GitRef &r : refs)
        result.append(r.id());
    return result;
}
} // namespace

// The graph table's pure rules as tables, and its menu and worktree sheet over real repositories.
class CommitGraphViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void prioritizedRefs_data();
    void prioritizedRefs();
    void tagColumnWidth_data();
    void tagColumnWidth();
    void graphColumnWidth();
    void matchesFilters_data();
    void matchesFilters();
    void rowsAreBuiltFromTheLayoutAndDimmedByFilters();
    void worktreeHereUsesTheMainRootFromALinkedWorktree();
    void aScrollRepaintsOnlyTheRowsThatCameIn();
    void authorsPicturesReplaceTheirInitials();
};

// Each row gives refs in git's printed order, a cap, the refs expected to survive and the count
// dropped; overflow is always the refs left out, e.g. three refs capped at one leave 2.
void CommitGraphViewTest::prioritizedRefs_data()
{
    QTest::addColumn<QList<GitRef>>("refs");
    QTest::addColumn<int>("max");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("overflow");
    QTest::newRow("none") << QList<GitRef>{} << 1 << QStringList{} << 0;
    QTest::newRow("one") << QList{ref(Kind::remoteBranch, "origin/x")} << 1 << QStringList{"remoteBranch|origin/x"} << 0;
    // Git prints main, origin/main, release: HEAD's branch first, the tag before the remote.
    const QList<GitRef> mixed{ref(Kind::head, "main"), ref(Kind::remoteBranch, "origin/main"), ref(Kind::tag, "release")};
    QTest::newRow("capped") << mixed << 1 << QStringList{"head|main"} << 2;
    QTest::newRow("all in rank order") << mixed << 3
                                       << QStringList{"head|main", "tag|release", "remoteBranch|origin/main"} << 0;
    QTest::newRow("detached HEAD before its tag") << QList{ref(Kind::tag, "v1"), ref(Kind::head, "HEAD")} << 1
                                                  << QStringList{"head|HEAD"} << 1;
    // Equal ranks must keep their input order: of tags b, a, c the first printed, b, is kept, not
    // the alphabetical a.
    QTest::newRow("equal ranks keep git's order")
        << QList{ref(Kind::tag, "b"), ref(Kind::tag, "a"), ref(Kind::tag, "c")} << 1 << QStringList{"tag|b"} << 2;
}

void CommitGraphViewTest::prioritizedRefs()
{
    QFETCH(QList<GitRef>, refs);
    QFETCH(int, max);
    QFETCH(QStringList, kept);
    QFETCH(int, overflow);
    const RefChips::Prioritized result = RefChips::prioritizedRefs(refs, max);
    QCOMPARE(names(result.refs), kept);
    QCOMPARE(result.overflow, overflow);
}

// Widths are pixels for the tag column over all commits: an empty history still gets 40, a lone
// 100-character branch is held at 180, and a second chip added 34 both after main (54.8 to 88.8)
// and after the long name (180 to 214), so the 180 limit does not bound the total.
void CommitGraphViewTest::tagColumnWidth_data()
{
    QTest::addColumn<QList<QList<GitRef>>>("commits");
    QTest::addColumn<qreal>("width");
    const QString longName(100, u'x');
    QTest::newRow("no refs anywhere") << QList<QList<GitRef>>{{}, {}} << qreal(40);
    QTest::newRow("main") << QList<QList<GitRef>>{{ref(Kind::localBranch, "main")}} << qreal(54.8);
    QTest::newRow("main and a tag") << QList<QList<GitRef>>{{ref(Kind::tag, "v1"), ref(Kind::localBranch, "main")}}
                                    << qreal(88.8);
    QTest::newRow("long name") << QList<QList<GitRef>>{{ref(Kind::localBranch, longName)}} << qreal(180);
    QTest::newRow("long name with more") << QList<QList<GitRef>>{{ref(Kind::localBranch, longName), ref(Kind::tag, "t")}}
                                         << qreal(214);
    // Only the widest row counts: main alone sets 54.8 even though another row has a tag and the
    // last has none.
    QTest::newRow("widest wins") << QList<QList<GitRef>>{{ref(Kind::localBranch, "main")}, {ref(Kind::tag, "v1")}, {}}
                                 << qreal(54.8);
}

void CommitGraphViewTest::tagColumnWidth()
{
    QFETCH(QList<QList<GitRef>>, commits);
    QFETCH(qreal, width);
    // Commits are appended newest first, each naming the next one's hash as parent and the last
    // naming none, giving one straight line whose rows carry the table's ref lists in order.
    GitCommitHistoryBuilder builder(commits.size());
    QList<QByteArray> hashes;
    for (qsizetype i = 0; i < commits.size(); ++i)
        hashes.append(QByteArray(40, char('a' + i)));
    for (qsizetype i = 0; i < commits.size(); ++i)
        QVERIFY(builder.append(hashes[i], 7, "subject", QByteArray("Ann\0ann@example.com", 19),
                               QDateTime::currentDateTime(), i + 1 < commits.size() ? hashes[i + 1] : QByteArray(),
                               commits[i]));
    QCOMPARE(CommitGraphView::tagColWidth(builder.finish()), width);
}

void CommitGraphViewTest::graphColumnWidth()
{
    // Lane counts of 1 and 4 share the 72-pixel floor, while 10 lanes widen the column to 160.
    QCOMPARE(CommitGraphView::graphColWidth(1), qreal(72));
    QCOMPARE(CommitGraphView::graphColWidth(4), qreal(72));
    QCOMPARE(CommitGraphView::graphColWidth(10), qreal(160));
}

void CommitGraphViewTest::matchesFilters_data()
{
    // Each row states whether a commit stays lit under an optional exact author filter and a
    // search query; a commit passes only when both accept it, and an empty query accepts all.
    QTest::addColumn<GitGraphCommit>("commit");
    QTest::addColumn<std::optional<QString>>("author");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    const auto plain = commitWith({ref(Kind::tag, "release-2")});
    const std::optional<QString> none;
    // Spaces and tabs around the query are expected to be trimmed and a blank query matches
    // everything, yet a trailing line break stays part of the query and makes "parser" miss.
    QTest::newRow("spaces only match all") << plain << none << "   " << true;
    // Hash search ignores case: "ABCDEF" finds the lowercase short hash, and a slice from the
    // middle of the full id also matches.
    QTest::newRow("capitals find a short hash") << plain << none << "ABCDEF" << true;
    QTest::newRow("full hash") << plain << none << "0123456789abcdef01" << true;
    QTest::newRow("trimmed") << plain << none << "\t parser " << true;
    QTest::newRow("a line break stays") << plain << none << "parser\n" << false;
    QTest::newRow("tag name") << plain << none << "release-2" << true;
    QTest::newRow("nothing") << plain << none << "zebra" << false;
    // Message, hashes and ref names are searched, but the author's e-mail is not.
    QTest::newRow("e-mail is not searched") << plain << none << "example.com" << false;
    QTest::newRow("author matches") << plain << std::optional<QString>("Ann") << "" << true;
    QTest::newRow("other author dims even a match") << plain << std::optional<QString>("Bob") << "parser" << false;
    // The author filter is case-sensitive: a lowercase name does not match the stored one.
    QTest::newRow("author compared exactly") << plain << std::optional<QString>("ann") << "" << false;
}

void CommitGraphViewTest::matchesFilters()
{
    QFETCH(GitGraphCommit, commit);
    QFETCH(std::optional<QString>, author);
    QFETCH(QString, query);
    QFETCH(bool, matches);
    QCOMPARE(CommitGraphView::matchesFilters(commit, author, query), matches);
}

void CommitGraphViewTest::rowsAreBuiltFromTheLayoutAndDimmedByFilters()
{
    // Three commits give rows newest first: third, second, first.
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a"}}, QStringLiteral("first"));
    repo.commitFiles({{QStringLiteral("b.txt"), "b"}}, QStringLiteral("second"));
    repo.commitFiles({{QStringLiteral("c.txt"), "c"}}, QStringLiteral("third"));
    AppState state;
    auto vm = GitViewModel::create(repo.path());
    auto rows = GitService::commitGraph(repo.path(), 300);
    QVERIFY(rows);
    vm->setGraphCommits(*rows);
    CommitGraphView view(state, vm);
    view.resize(900, 400);
    view.show();
    // No layout yet: no rows (never another list's lanes).
    QCOMPARE(view.rowCount(), 0);
    const CommitGraphLayout layout = GitGraphLayoutBuilder::build(*rows);
    view.setGraph(layout, CommitGraphView::headLine(*rows));
    QCOMPARE(view.rowCount(), 3);
    // Search ignores case: "SECOND" lights only row 1, the commit "second", and dims row 0,
    // "third"; matchCount counts lit rows.
    view.setSearchQuery(QStringLiteral("SECOND"));
    QVERIFY(view.isDimmed(0));
    QVERIFY(!view.isDimmed(1));
    QCOMPARE(view.matchCount(), 1);
    // Clearing the query lights every row again.
    view.setSearchQuery(QString());
    QCOMPARE(view.matchCount(), 3);
    // Every row is on HEAD's line here: each menu offers the reset.
    for (int row = 0; row < 3; ++row) {
        // The test takes ownership of each returned menu, so the unique_ptr deletes it on each
        // pass; actions are found by object name.
        std::unique_ptr<QMenu> menu(view.commitMenu(row));
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("resetToCommit")));
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("createWorktreeHere")));
    }
    // Waits for background git jobs the view or model started, so none is still running when the
    // temporary repository goes away at scope end.
    QVERIFY(test::drainPool(GitService::threadPool()));
}

void CommitGraphViewTest::worktreeHereUsesTheMainRootFromALinkedWorktree()
{
    // The linked worktree is created outside the main repository on a new branch "side", and the
    // view is opened on that linked path.
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a"}}, QStringLiteral("first"));
    QTemporaryDir outside;
    const QString linked = outside.path() + QStringLiteral("/linked");
    repo.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
              QStringLiteral("side"), linked});
    AppState state;
    auto vm = GitViewModel::create(linked);
    auto rows = GitService::commitGraph(linked, 300);
    QVERIFY(rows);
    vm->setGraphCommits(*rows);
    CommitGraphView view(state, vm);
    view.setGraph(GitGraphLayoutBuilder::build(*rows), CommitGraphView::headLine(*rows));
    view.show();
    std::unique_ptr<QMenu> menu(view.commitMenu(0));
    // Triggering "create worktree here" on row 0 is expected to open a NewWorktreeSheet as a child
    // of the view.
    menu->findChild<QAction *>(QStringLiteral("createWorktreeHere"))->trigger();
    auto *sheet = view.findChild<NewWorktreeSheet *>();
    QVERIFY(sheet);
    auto *branch = sheet->findChild<QLineEdit *>(QStringLiteral("newWorktreeBranchField"));
    // The folder field is read after a branch is typed and checked against the default folder for
    // that branch built from the main repository's canonical root, not from the linked path.
    QTest::keyClicks(branch, QStringLiteral("topic"));
    const QString mainRoot = QFileInfo(repo.path()).canonicalFilePath();
    // Only parent directories are compared, so the test pins where new worktrees go without fixing
    // the exact folder name.
    QCOMPARE(QFileInfo(sheet->findChild<QLineEdit *>(QStringLiteral("newWorktreeFolderField"))->text()).absolutePath(),
             QFileInfo(NewWorktreeSheet::defaultFolder(mainRoot, QStringLiteral("topic"))).absolutePath());
    sheet->reject();
    QVERIFY(test::drainPool(GitService::threadPool()));
}

CORVANE_TEST_MAIN(CommitGraphViewTest)
void CommitGraphViewTest::aScrollRepaintsOnlyTheRowsThatCameIn()
{
    // A see-through viewport made every wheel step repaint every visible row.
    TempGitRepo repo;
    // Forty commits overflow a viewport sized to exactly twenty rows, so the list can scroll.
    for (int i = 0; i < 40; ++i)
        repo.commitFiles({{QStringLiteral("a.txt"), QByteArray::number(i)}},
                         QStringLiteral("change %1").arg(i));
    AppState state;
    auto vm = GitViewModel::create(repo.path());
    auto rows = GitService::commitGraph(repo.path(), 300);
    QVERIFY(rows);
    vm->setGraphCommits(*rows);
    CommitGraphView view(state, vm);
    view.setGraph(GitGraphLayoutBuilder::build(*rows), CommitGraphView::headLine(*rows));
    view.resize(900, 20 * CommitGraphView::kRowHeight);
    view.show();
    // Waits until the window is really on screen, since paint regions before exposure say nothing
    // about scrolling.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget *viewport = view.list()->viewport();
    PaintRegions paints(viewport);
    // A full repaint is forced and awaited, then posted events are drained and the log cleared, so
    // only paints caused by the scroll are measured.
    viewport->update();
    QTRY_VERIFY_WITH_TIMEOUT(!paints.regions.isEmpty(), 30000);
    test::drainPostedEvents();
    paints.regions.clear();
    // Scrolling three rows should repaint at most a strip of 3 × kRowHeight, and that strip must
    // reach the viewport's bottom edge where the new rows enter.
    const int step = 3 * CommitGraphView::kRowHeight;
    view.list()->verticalScrollBar()->setValue(step);
    QTRY_VERIFY_WITH_TIMEOUT(!paints.regions.isEmpty(), 30000);
    test::drainPostedEvents();
    QRegion painted;
    // All regions are merged so the bound covers every paint after the scroll, not just the last
    // one.
    for (const QRegion &region : std::as_const(paints.regions))
        painted += region;
    QVERIFY2(painted.boundingRect().height() <= step, qPrintable(QStringLiteral("painted %1 of %2 pixels")
                                                                     .arg(painted.boundingRect().height())
                                                                     .arg(viewport->height())));
    QCOMPARE(painted.boundingRect().bottom(), viewport->rect().bottom());
}


void CommitGraphViewTest::authorsPicturesReplaceTheirInitials()
{
    // Ann has three commits and a picture; Bob has one and none (the service answers 404).
    const QColor pictureColor(250, 10, 240);
    // An 80×80 image in one vivid colour, encoded as PNG, whose pixels are easy to count in a
    // grab.
    QImage picture(80, 80, QImage::Format_RGB32);
    picture.fill(pictureColor);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    test::FakeHttpServer server;
    // The server answers with the picture only at the avatar path for the hashed address; every
    // other path falls back to 404.
    const QString annPath = QStringLiteral("/avatar/") + AvatarService::hash(QStringLiteral("ann@example.com"));
    server.on("GET", annPath, test::FakeHttpServer::Response{200, png, "image/png", {}, false, {}});
    server.setFallback([](const test::FakeHttpServer::Request &) { return test::FakeHttpServer::reply(404, "no"); });
    // Counts recorded requests to one path, used to prove that repeated spellings share a fetch.
    const auto requestsTo = [&server](const QString &path) {
        return std::count_if(server.requests().cbegin(), server.requests().cend(),
                             [&path](const test::FakeHttpServer::Request &r) { return r.path == path; });
    };

    TempGitRepo repo;
    // Four commits, each under a different spelling of an author address; three differ only by
    // letter case or a leading space and are expected to resolve to the same picture.
    for (const char *email : {"ann@example.com", "Bob@Example.com", "ANN@example.com", " ann@example.com"}) {
        qputenv("GIT_AUTHOR_EMAIL", email);
        repo.commitFiles({{QStringLiteral("a.txt"), QByteArray(email)}}, QStringLiteral("by %1").arg(QLatin1String(email)));
    }
    // Resets the author address so later commits in the process do not keep the last spelling.
    qputenv("GIT_AUTHOR_EMAIL", "author@example.com");
    auto rows = GitService::commitGraph(repo.path(), 300);
    QVERIFY(rows);
    AppState state;
    auto vm = GitViewModel::create(repo.path());
    vm->setGraphCommits(*rows);

    // With no avatar address nothing is asked and every row keeps its initial.
    AvatarService::shared().clearForTesting();
    UserDefaults::standard().setValue(ServiceAddress::avatarBaseKey, QString());
    {
        CommitGraphView view(state, vm);
        view.setGraph(GitGraphLayoutBuilder::build(*rows), CommitGraphView::headLine(*rows));
        view.resize(900, 300);
        view.show();
        QCOMPARE(pixelsNear(view.list()->viewport()->grab().toImage(), pictureColor), 0);
        // Posted events are drained so any request a paint had queued would reach the server
        // before the check.
        test::drainPostedEvents();
        QVERIFY(server.requests().isEmpty());
    }

    // The base ends in the avatar path prefix, so each request path is that prefix plus the
    // address hash.
    UserDefaults::standard().setValue(ServiceAddress::avatarBaseKey,
                                      QString(server.baseUrl().toString() + QStringLiteral("/avatar/")));
    CommitGraphView view(state, vm);
    view.setGraph(GitGraphLayoutBuilder::build(*rows), CommitGraphView::headLine(*rows));
    view.resize(900, 300);
    view.show();
    // While the picture is on its way the rows show initials; painting again asks nothing more.
    QCOMPARE(pixelsNear(view.list()->viewport()->grab().toImage(), pictureColor), 0);
    QCOMPARE(pixelsNear(view.list()->viewport()->grab().toImage(), pictureColor), 0);
    // Its arrival redraws the rows by itself: the three rows of Ann's address show her picture.
    PaintRegions paints(view.list()->viewport());
    bool loaded = false;
    connect(&AppNotifications::instance(), &AppNotifications::posted, &view, [&](const QString &name) {
        if (name == AppNotifications::avatarLoaded) {
            loaded = true;
            paints.regions.clear();
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(loaded && !paints.regions.isEmpty(), 30000);
    // Newest first: Ann (spelt two more ways), Ann, Bob, Ann.
    const QImage shown = view.list()->viewport()->grab().toImage();
    // visualRect is in logical pixels while the grabbed image is in device pixels, so each row
    // rect is scaled by the ratio before cropping.
    const qreal ratio = shown.devicePixelRatio();
    QList<bool> withPicture;
    for (int row = 0; row < 4; ++row) {
        const QRect rect = view.list()->visualRect(view.list()->model()->index(row, 0));
        // More than 100 matching pixels marks a row as showing the picture, so a few stray
        // near-colour pixels do not.
        withPicture.append(pixelsNear(shown.copy(QRectF(rect.topLeft() * ratio, rect.size() * ratio).toRect()), pictureColor) > 100);
    }
    QCOMPARE(withPicture, (QList<bool>{true, true, false, true}));
    // One fetch for the three spellings of Ann's address, at twice the avatar's size.
    QCOMPARE(requestsTo(annPath), 1);
    const auto annRequest = std::find_if(server.requests().cbegin(), server.requests().cend(),
                                         [&annPath](const test::FakeHttpServer::Request &r) { return r.path == annPath; });
    QCOMPARE(annRequest->query.queryItemValue(QStringLiteral("s")), QStringLiteral("72"));
    // Clearing the cache and the address again keeps this test's avatars and server out of later
    // tests.
    AvatarService::shared().clearForTesting();
    UserDefaults::standard().setValue(ServiceAddress::avatarBaseKey, QString());
}

#include "CommitGraphViewTest.moc"
