/*
 * Tests the tag list view. It covers the static filter over names and messages, the empty state
 * and filter row, row menus and pushing, the create sheet, deleting tags locally and on the
 * remote, and the lazily built list with 2000 tags. init gives each test a fresh repository with a
 * remote named origin. openView shows the view and drains the pool because tags load only once the
 * view is shown. cleanup takes the view down first and drains again before the rest is released.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Components/LazyRowList.h"
#include "Views/Git/TagsCreateSheet.h"
#include "Views/Git/TagsView.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"
#include "../../ViewModels/GitViewModelTestSupport.h"

using namespace corvane;
using corvane::test::TempGitRepo;
using Style = ToastManager::Toast::Style;

namespace {

// Separators are skipped here, so only the action texts are compared.
QStringList menuItems(QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            out << action->text();
    }
    return out;
}

// Triggers the first action with the given object name; if none has it, the test fails with that
// name.
void trigger(QMenu *menu, const QString &id)
{
    for (QAction *action : menu->actions()) {
        if (action->objectName() == id)
            return action->trigger();
    }
    QFAIL(qPrintable(QStringLiteral("no menu item ") + id));
}

// Every tag gets the same short hash, "abc1234", which lets the filter table show that hashes are
// not searched.
GitTag tag(const QString &name, const QString &message)
{
    return GitTag{name, QStringLiteral("abc1234"), message, {}, false};
}

QStringList names(const QList<GitTag> &tags)
{
    QStringList out;
    for (const GitTag &t : tags)
        out << t.name;
    return out;
}

} // namespace

class TagsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void filter_data();
    void filter();
    void emptyStateAndFilterRow();
    void rowsMenusAndPush();
    void createSheetCreatesAndPushes();
    void deleteLocalAndRemoteKeepsTheLocalTagWhenTheRemoteFails();
    void manyTagsBuildOnlyTheRowsInView();

private:
    void openView();
    void settle() { QVERIFY(test::drainPool(GitService::threadPool())); }
    bool remoteHas(const QString &name) const;

    std::unique_ptr<test::RepoWithRemote> m_repos;
    std::unique_ptr<AppState> m_state;
    std::shared_ptr<GitViewModel> m_vm;
    std::unique_ptr<TagsView> m_view;
};

void TagsViewTest::init()
{
    test::clearToasts();
    m_repos = std::make_unique<test::RepoWithRemote>();
}

void TagsViewTest::cleanup()
{
    m_view.reset();
    settle();
    m_vm.reset();
    m_state.reset();
    m_repos.reset();
}

void TagsViewTest::openView()
{
    m_state = std::make_unique<AppState>();
    m_state->setCurrentRepoPath(m_repos->work.path());
    m_vm = GitViewModel::create(m_repos->work.path());
    settle();
    m_view = std::make_unique<TagsView>(*m_state, m_vm);
    m_view->resize(900, 600);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    settle(); // the tags load when the screen shows
}

bool TagsViewTest::remoteHas(const QString &name) const
{
    // git tag -l prints the name only when the remote has that tag, so an exact match after
    // trimming means the tag is present.
    return m_repos->remote.git({QStringLiteral("tag"), QStringLiteral("-l"), name}).trimmed() == name.toUtf8();
}

void TagsViewTest::filter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Expected names keep the input order, so the filter never reorders.
    QTest::newRow("empty keeps all") << QString() << QStringList{"v1.0", "2.0-rc", "beta", "hash"};
    // "RC" finds "2.0-rc" by its name and "beta" by its message "first rc build", in either letter
    // case.
    QTest::newRow("case-insensitive name") << "RC" << QStringList{"2.0-rc", "beta"};
    QTest::newRow("subject") << "launch" << QStringList{"v1.0"};
    // The query is not trimmed: " rc" with its space matches only "first rc build".
    QTest::newRow("white space counts") << " rc" << QStringList{"beta"};
    QTest::newRow("hash is not searched") << "abc1234" << QStringList{};
    QTest::newRow("no match") << "zzz" << QStringList{};
}

void TagsViewTest::filter()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    const QList<GitTag> tags{tag(QStringLiteral("v1.0"), QStringLiteral("Launch day")),
                             tag(QStringLiteral("2.0-rc"), QString()),
                             tag(QStringLiteral("beta"), QStringLiteral("first rc build")),
                             tag(QStringLiteral("hash"), QString())};
    QCOMPARE(names(TagsView::filteredTags(tags, query)), expected);
}

void TagsViewTest::emptyStateAndFilterRow()
{
    openView();
    QVERIFY(m_view->emptyState()->isVisible());
    QCOMPARE(m_view->countBadge()->text(), QStringLiteral("0"));
    QVERIFY(m_view->filterField()->isVisible());
    // With no tags, typing "x" keeps the empty state but shows the clear button.
    QTest::keyClicks(m_view->filterField(), QStringLiteral("x"));
    QVERIFY(m_view->emptyState()->isVisible());
    QVERIFY(m_view->clearFilterButton()->isVisible());
    QTest::mouseClick(m_view->clearFilterButton(), Qt::LeftButton);
    QCOMPARE(m_view->searchQuery(), QString());
    QVERIFY(!m_view->clearFilterButton()->isVisible());

    // With tags but none matching: an empty list, no empty state, the badge counts them all.
    m_repos->work.git({QStringLiteral("tag"), QStringLiteral("v1")});
    QTest::mouseClick(m_view->refreshButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->rows().size(), 1, 30000);
    m_view->setSearchQuery(QStringLiteral("nothing"));
    QVERIFY(m_view->rows().isEmpty());
    QVERIFY(!m_view->emptyState()->isVisible());
    // The badge counts all tags, not just those that match.
    QCOMPARE(m_view->countBadge()->text(), QStringLiteral("1"));
}

void TagsViewTest::rowsMenusAndPush()
{
    // "pushed" is a lightweight tag that is already on origin; "local" is an annotated tag that
    // exists only here.
    m_repos->work.git({QStringLiteral("tag"), QStringLiteral("pushed")});
    m_repos->work.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("pushed")});
    m_repos->work.git({QStringLiteral("tag"), QStringLiteral("-a"), QStringLiteral("local"), QStringLiteral("-m"),
                       QStringLiteral("Local only")});
    openView();
    QTRY_COMPARE(m_view->rows().size(), 2);
    TagRow *pushed = m_view->row(QStringLiteral("pushed"));
    TagRow *local = m_view->row(QStringLiteral("local"));
    QVERIFY(pushed->pushedMark());
    QCOMPARE(pushed->pushedMark()->toolTip(), QStringLiteral("Pushed to remote"));
    // pushButton() gives null for a pushed tag; such a row carries the mark instead.
    QVERIFY(!pushed->pushButton());
    QVERIFY(local->pushButton());
    // An annotated tag shows its own message, a lightweight one its commit's subject.
    QCOMPARE(local->findChild<ElidedLabel *>(QStringLiteral("tagMessage"))->fullText(), QStringLiteral("Local only"));
    // "initial" is the subject of the commit the repository fixture starts with.
    QCOMPARE(pushed->findChild<ElidedLabel *>(QStringLiteral("tagMessage"))->fullText(), QStringLiteral("initial"));

    std::unique_ptr<QMenu> pushedMenu(m_view->rowMenu(pushed->tag()));
    QCOMPARE(menuItems(pushedMenu.get()),
             (QStringList{"Copy Tag Name", "Copy SHA", "Checkout Tag", "Delete Local Tag", "Delete Local + Remote"}));
    std::unique_ptr<QMenu> localMenu(m_view->rowMenu(local->tag()));
    QCOMPARE(menuItems(localMenu.get()),
             (QStringList{"Copy Tag Name", "Copy SHA", "Checkout Tag", "Push to Remote", "Delete Local Tag"}));
    // The copied value is the short hash, which is shorter than a full 40-character SHA-1.
    trigger(localMenu.get(), QStringLiteral("tagMenuCopySHA"));
    QCOMPARE(QApplication::clipboard()->text(), local->tag().shortHash);
    QVERIFY(local->tag().shortHash.size() < 40);

    QTest::mouseClick(local->pushButton(), Qt::LeftButton);
    // Pushing reloads the rows, so the row is looked up again by name on each poll.
    QTRY_VERIFY_WITH_TIMEOUT(m_view->row(QStringLiteral("local")) && m_view->row(QStringLiteral("local"))->pushedMark(),
                             30000);
    QVERIFY(remoteHas(QStringLiteral("local")));
}

void TagsViewTest::createSheetCreatesAndPushes()
{
    // HEAD before the second commit becomes the target of the new tag, so the test can tell it
    // apart from the current HEAD.
    const QString first = m_repos->work.head();
    m_repos->work.commitFiles({{QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("second"));
    openView();
    QTest::mouseClick(m_view->emptyCreateButton(), Qt::LeftButton);
    TagsCreateSheet *sheet = m_view->createSheet();
    QVERIFY(sheet);
    QVERIFY(!sheet->createButton()->isEnabled());
    // A name of only spaces leaves both create buttons off.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("   "));
    QVERIFY(!sheet->createAndPushButton()->isEnabled());
    // Return creates nothing: no key is bound to the buttons.
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    QVERIFY(sheet->isVisible());
    // The sheet must trim the name to "v2.0" and the message to "Release two".
    sheet->nameField()->setText(QStringLiteral("  v2.0  "));
    sheet->messageField()->setText(QStringLiteral(" Release two "));
    sheet->targetField()->setText(first);
    QTest::mouseClick(sheet->createAndPushButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_view->createSheet());
    QTRY_VERIFY_WITH_TIMEOUT(remoteHas(QStringLiteral("v2.0")), 30000);
    // A cat-file type of "tag" shows that the given message made an annotated tag.
    QCOMPARE(m_repos->work.git({QStringLiteral("cat-file"), QStringLiteral("-t"), QStringLiteral("v2.0")}).trimmed(),
             QByteArray("tag"));
    QCOMPARE(m_repos->work.git({QStringLiteral("tag"), QStringLiteral("-l"), QStringLiteral("--format=%(contents)"),
                                QStringLiteral("v2.0")})
                 .trimmed(),
             QByteArray("Release two"));
    // Peeling with ^{commit} proves the tag points at the earlier commit, not at HEAD.
    QCOMPARE(m_repos->work.git({QStringLiteral("rev-parse"), QStringLiteral("v2.0^{commit}")}).trimmed(), first.toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(m_view->row(QStringLiteral("v2.0")) && m_view->row(QStringLiteral("v2.0"))->pushedMark(),
                             30000);

    // An existing name: the creation fails and nothing is pushed.
    m_repos->work.git({QStringLiteral("tag"), QStringLiteral("taken")});
    // A reopened sheet starts with empty fields.
    m_view->openCreateSheet();
    QVERIFY(m_view->createSheet()->nameField()->text().isEmpty());
    QVERIFY(m_view->createSheet()->messageField()->text().isEmpty());
    m_view->createSheet()->nameField()->setText(QStringLiteral("taken"));
    // Creating a tag whose name already exists fails, and the push is never attempted, so there is
    // no push toast.
    QTest::mouseClick(m_view->createSheet()->createAndPushButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test::findToast(QStringLiteral("Couldn't create tag taken")).has_value(), 30000);
    settle();
    QVERIFY(!remoteHas(QStringLiteral("taken")));
    QVERIFY(!test::findToast(QStringLiteral("Couldn't push tag taken")));
}

void TagsViewTest::deleteLocalAndRemoteKeepsTheLocalTagWhenTheRemoteFails()
{
    m_repos->work.git({QStringLiteral("tag"), QStringLiteral("both")});
    m_repos->work.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("both")});
    m_repos->work.git({QStringLiteral("tag"), QStringLiteral("kept")});
    m_repos->work.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("kept")});
    openView();
    QTRY_COMPARE(m_view->rows().size(), 2);
    // The tag is copied now, because the rows are rebuilt after the delete below.
    const GitTag kept = m_view->row(QStringLiteral("kept"))->tag();
    std::unique_ptr<QMenu> menu(m_view->rowMenu(m_view->row(QStringLiteral("both"))->tag()));
    trigger(menu.get(), QStringLiteral("tagMenuDeleteBoth"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->row(QStringLiteral("both")), 30000);
    settle();
    QVERIFY(!remoteHas(QStringLiteral("both")));
    QVERIFY(m_repos->work.git({QStringLiteral("tag"), QStringLiteral("-l"), QStringLiteral("both")}).isEmpty());

    // The remote refuses: the local tag stays.
    m_repos->work.git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
                       m_repos->work.path() + QStringLiteral("/no-such-remote")});
    m_view->deleteLocalAndRemote(kept);
    QTRY_VERIFY_WITH_TIMEOUT(test::findToast(QStringLiteral("Couldn't delete remote tag kept")).has_value(), 30000);
    settle();
    // After the remote delete fails, the local tag is still listed by git.
    QCOMPARE(m_repos->work.git({QStringLiteral("tag"), QStringLiteral("-l"), QStringLiteral("kept")}).trimmed(),
             QByteArray("kept"));
}

void TagsViewTest::manyTagsBuildOnlyTheRowsInView()
{
    const QByteArray head = m_repos->work.head().toUtf8();
    QByteArray refs;
    // Writes 2000 refs straight into packed-refs rather than running git tag 2000 times. Numbers
    // are padded to four digits, so 7 becomes "many-0007".
    for (int i = 0; i < 2000; ++i)
        refs += head + " refs/tags/many-" + QByteArray::number(i).rightJustified(4, '0') + "\n";
    m_repos->work.writeFile(QStringLiteral(".git/packed-refs"), refs);
    openView();
    QTRY_COMPARE_WITH_TIMEOUT(m_view->shownTags().size(), 2000, 30000);
    QCOMPARE(m_view->countBadge()->text(), QStringLiteral("2000"));
    // All 2000 tags are shown, but fewer than 100 row widgets exist.
    const int built = int(m_view->rows().size());
    QVERIFY2(built > 0 && built < 100, qPrintable(QStringLiteral("%1 rows built").arg(built)));

    // Scrolled to the end: the last row is built where it shows, the first is gone.
    const GitTag first = m_view->shownTags().first();
    const GitTag last = m_view->shownTags().last();
    QVERIFY(!m_view->row(last.name));
    QScrollBar *bar = m_view->list()->verticalScrollBar();
    bar->setValue(bar->maximum());
    TagRow *row = m_view->row(last.name);
    QVERIFY(row && row->isVisible());
    QCOMPARE(row->accessibleName(), last.name);
    // Row geometry is relative to the list's inner widget; adding that widget's position maps it
    // into viewport coordinates.
    const QRect shown = row->geometry().translated(m_view->list()->widget()->pos());
    QVERIFY(m_view->list()->viewport()->rect().contains(shown));
    QVERIFY(!m_view->row(first.name));

    // Scrolling reuses the rows it leaves behind: once the rows around a page in the middle are
    // made, page after page makes no row, and every row shows the tag at its place, with its own
    // name and button.
    bar->setValue(4 * bar->pageStep());
    QSet<QWidget *> made;
    for (QWidget *built : m_view->list()->builtRows() + m_view->list()->pooledRows())
        made.insert(built);
    for (int page = 0; page < 6; ++page) {
        // Page 0 is the top; later pages sit past page 4, so page 1 goes to 5 × pageStep, page 2
        // to 6 × pageStep, and so on.
        bar->setValue(page == 0 ? 0 : 4 * bar->pageStep() + page * bar->pageStep());
        for (int i = 0; i < m_view->shownTags().size(); ++i) {
            // builtRow gives null for indices that have no widget at this scroll position.
            auto *shownRow = static_cast<TagRow *>(m_view->list()->builtRow(i));
            if (!shownRow)
                continue;
            QVERIFY2(made.contains(shownRow), "a row was built while scrolling");
            QCOMPARE(shownRow->tag().name, m_view->shownTags().at(i).name);
            QCOMPARE(shownRow->accessibleName(), m_view->shownTags().at(i).name);
            QCOMPARE(shownRow->findChild<QLabel *>(QStringLiteral("tagName"))->text(), shownRow->tag().name);
            QCOMPARE(shownRow->pushButton()->accessibleName(), QStringLiteral("Push ") + shownRow->tag().name);
        }
    }
    bar->setValue(bar->maximum());
    row = m_view->row(last.name);
    // The row shown at the end is one of the widgets recorded before.
    QVERIFY(made.contains(row));

    // A reused row is wired to the tag it shows now: its Push button pushes that tag, and the
    // row then shows the check mark in place of the button.
    QTest::mouseClick(row->pushButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(remoteHas(last.name), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->row(last.name) && m_view->row(last.name)->pushedMark(), 30000);
    QVERIFY(!m_view->row(last.name)->pushButton());
    QVERIFY(m_view->row(last.name)->pushedMark()->isVisible());
    // The same widget, reused for a tag not pushed, shows the button again.
    QWidget *pushedRow = m_view->row(last.name);
    // At the top only unpushed tags show, so every built row must show its button and hide the
    // mark.
    bar->setValue(0);
    bool reshown = false;
    for (QWidget *built : m_view->list()->builtRows()) {
        auto *tagRow = static_cast<TagRow *>(built);
        QVERIFY(!tagRow->tag().isPushed);
        QVERIFY(tagRow->pushButton() && tagRow->pushButton()->isVisible());
        QVERIFY(!tagRow->findChild<QLabel *>(QStringLiteral("tagPushedMark"))->isVisible());
        reshown = reshown || built == pushedRow;
    }
    // The widget that showed the pushed tag is either reused at the top or held in the pool.
    QVERIFY2(reshown || m_view->list()->pooledRows().contains(pushedRow), "the pushed tag's row was deleted");

    // The filter rebuilds the list from its matches, in rows already made.
    m_view->setSearchQuery(QStringLiteral("many-1999"));
    QCOMPARE(m_view->rows().size(), 1);
    QCOMPARE(m_view->rows().first()->tag().name, QStringLiteral("many-1999"));
    QVERIFY(made.contains(m_view->rows().first()));
    QVERIFY(m_view->rows().first()->pushedMark());
}

CORVANE_TEST_MAIN(TagsViewTest)
#include "TagsViewTest.moc"
