/*
 * Drives the Git changes panel against a throwaway repository, checking its file lists, diff pane,
 * row menus, commit composer, stash popover and branch and worktree switchers. Each test gets a
 * fresh TempGitRepo from init, changes its work tree or index with git, then calls openView, which
 * builds AppState, a GitViewModel and a ChangesView, refreshing and draining the Git thread pool
 * before any assertion. settle() is the wait for background git work; cleanup tears the view down
 * first and drains the pool again before dropping the view model and the repo. initTestCase puts
 * logging shell stubs first on PATH so that launching an editor or terminal can be checked through
 * the files they write.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/ThemeHooks.h"
#include "Views/Git/BranchHeader.h"
#include "Views/Git/ChangedFileList.h"
#include "Views/Git/ChangesView.h"
#include "Views/Git/CommitComposer.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/RepoSwitcher.h"
#include "support/AccessibleNames.h"
#include "support/Settle.h"
#include "support/StubTool.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"
#include "../../ViewModels/GitViewModelTestSupport.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {

// Both names are in paths that reach git and the UI: kSpaced is committed in init and later
// modified, kUnicode is written as an untracked file.
const QString kSpaced = QStringLiteral("with space.txt");
const QString kUnicode = QStringLiteral("ünïcode näme.txt");

// "<path>|<badge letter>" per row, in order.
QStringList rowSummary(const ChangedFileSection *section)
{
    // Reads the section's model rather than its widgets, so rows scrolled out of sight count too;
    // a staged modified both.txt gives "both.txt|M".
    QStringList out;
    const QAbstractItemModel *model = section->listView()->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i, 0);
        out << index.data(ChangedFileModel::pathRole).toString() + QLatin1Char('|') +
                   index.data(ChangedFileModel::statusRole).toString();
    }
    return out;
}

// Relies on rowRect giving an empty rectangle for a path with no row, the same test clickRow makes
// before clicking.
bool listed(const ChangedFileSection *section, const QString &path)
{
    return !section->rowRect(path).isEmpty();
}

// A click where the user would: on the row's name, or on its stage control.
void clickRow(const ChangedFileSection *section, const QString &path, bool stageControl = false)
{
    // The stage control is hit at its centre; a name click lands 40 pixels in from the row's left
    // edge at its vertical middle.
    const QRect at = stageControl ? section->stageRect(path) : section->rowRect(path);
    // On failure this records the test failure and returns from this helper only, with the path as
    // the message.
    QVERIFY2(!at.isEmpty(), qPrintable(path));
    QTest::mouseClick(section->listView()->viewport(), Qt::LeftButton, {},
                      stageControl ? at.center() : QPoint(at.left() + 40, at.center().y()));
}

// Separators are skipped so the result compares against the visible entries; a submenu shows up as
// its own action's text, such as "Open in".
QStringList menuItems(QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            out << action->text();
    }
    return out;
}

// Returns a copy of the first entry whose path matches exactly; std::nullopt lets tests assert a
// file has left a list with !findByPath.
std::optional<GitFileStatus> findByPath(const QList<GitFileStatus> &files, const QString &path)
{
    for (const GitFileStatus &file : files) {
        if (file.path == path)
            return file;
    }
    return std::nullopt;
}

// Looks actions up by objectName, so triggering an action does not depend on its label; returns
// nullptr when no action has that id.
QAction *menuAction(QMenu *menu, const QString &id)
{
    for (QAction *action : menu->actions()) {
        if (action->objectName() == id)
            return action;
    }
    return nullptr;
}

} // namespace

// QtTest runs the private slots in declaration order, calling init before and cleanup after each
// test slot; composerTitles runs once per row of composerTitles_data.
class ChangesViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void listsShowEveryKindOfEntry();
    void untrackedFileShowsAsNewFile();
    void aLongListMakesNoWidgetPerRow();
    void stagingTheSelectedFileShowsItsIndexDiff();
    void aChangedEntryLoadsAgain();
    void specialFilesAndFailuresShowAMessage();
    void laterClickSupersedes();
    void stageAllBusyEndsWithTheCommandEvenOnFailure();
    void rowMenusOfferTheRightActions();
    void openInStartsTheEditorOnTheFile();
    void ignoringAnOddlyNamedFile();
    void composerTitles_data();
    void composerTitles();
    void commitFromTheComposer();
    void stashPopoverTrimsAndKeepsUntracked();
    void switchersWithASecondWorktree();
    void branchSwitchWithChangesAsksHere();

private:
    void openView();
    // Fails the current test if the Git thread pool does not drain; every wait for background git
    // work goes through here.
    void settle() { QVERIFY(test::drainPool(GitService::threadPool())); }
    void select(const QString &path, bool staged);

    QTemporaryDir m_tools; // stand-ins for an editor and a terminal, first on PATH
    std::unique_ptr<TempGitRepo> m_repo;
    std::unique_ptr<AppState> m_state;
    // Shared with the view, which receives it in openView; cleanup resets the view before this
    // pointer.
    std::shared_ptr<GitViewModel> m_vm;
    std::unique_ptr<ChangesView> m_view;
};

void ChangesViewTest::initTestCase()
{
    // Each logs its arguments, one a line, and its working folder last.
    const QByteArray log = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.log.part\"\npwd >> \"$0.log.part\"\n"
                           "mv \"$0.log.part\" \"$0.log\"\n";
    // The script writes to "<name>.log.part" and renames it to "<name>.log" only at the end, so a
    // reader never sees a half-written log.
    test::writeScript(m_tools.path() + QStringLiteral("/code"), log);
    test::writeScript(m_tools.path() + QStringLiteral("/x-terminal-emulator"), log);
    // Prepended, so the stubs in m_tools are found before any installed program of the same name.
    qputenv("PATH", (m_tools.path() + QStringLiteral(":")).toLocal8Bit() + qgetenv("PATH"));
    // No desktop entry of this machine stands in for the stubs.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_tools.path()));
}

void ChangesViewTest::init()
{
    // Clears toasts left by an earlier test, so findToast sees only this test's messages.
    test::clearToasts();
    m_repo = std::make_unique<TempGitRepo>();
    // The baseline every test starts from: both.txt holds "one\n", gone.txt "bye\n", kSpaced
    // "first\n" and conflict.txt "base\n", all in one commit.
    m_repo->commitFiles({{QStringLiteral("both.txt"), "one\n"},
                         {QStringLiteral("gone.txt"), "bye\n"},
                         {kSpaced, "first\n"},
                         {QStringLiteral("conflict.txt"), "base\n"}},
                        QStringLiteral("initial"));
}

void ChangesViewTest::cleanup()
{
    // The view goes first, then settle drains any git work still running before the view model and
    // repo it works on are destroyed.
    m_view.reset();
    settle();
    m_vm.reset();
    m_state.reset();
    m_repo.reset();
}

void ChangesViewTest::openView()
{
    m_state = std::make_unique<AppState>();
    m_state->setCurrentRepoPath(m_repo->path());
    m_vm = GitViewModel::create(m_repo->path());
    // Refreshing and settling before the view exists means the lists are already filled when
    // ChangesView is built.
    m_vm->refresh();
    settle();
    m_view = std::make_unique<ChangesView>(*m_state, m_vm);
    // The fixed size and the wait for exposure give rows real geometry, which rowRect and
    // stageRect need for clicks.
    m_view->resize(1200, 800);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Drains any loads the view itself started on showing.
    settle();
}

void ChangesViewTest::select(const QString &path, bool staged)
{
    ChangedFileSection *section = staged ? m_view->stagedSection() : m_view->unstagedSection();
    // The spy exists before the click, so a diff that finishes during the click is still counted.
    QSignalSpy loaded(m_view.get(), &ChangesView::diffLoaded);
    clickRow(section, path);
    // A quick load may already have ended.
    QVERIFY(!loaded.isEmpty() || loaded.wait(30000));
}

// Sets up one of each state: both.txt staged as "two" then changed again to "three" (in both
// lists), gone.txt deleted, kUnicode untracked, kSpaced staged only.
void ChangesViewTest::listsShowEveryKindOfEntry()
{
    m_repo->writeFile(QStringLiteral("both.txt"), "two\n");
    m_repo->git({QStringLiteral("add"), QStringLiteral("both.txt")});
    m_repo->writeFile(QStringLiteral("both.txt"), "three\n");
    QFile::remove(m_repo->path() + QStringLiteral("/gone.txt"));
    m_repo->writeFile(kUnicode, "new\n");
    m_repo->writeFile(kSpaced, "changed\n");
    m_repo->git({QStringLiteral("add"), kSpaced});
    openView();
    const QStringList unstaged = rowSummary(m_view->unstagedSection());
    const QStringList staged = rowSummary(m_view->stagedSection());
    QVERIFY2(unstaged.contains(QStringLiteral("both.txt|M")), qPrintable(unstaged.join(u',')));
    QVERIFY(staged.contains(QStringLiteral("both.txt|M")));
    QVERIFY(unstaged.contains(QStringLiteral("gone.txt|D")));
    QVERIFY(unstaged.contains(kUnicode + QStringLiteral("|?")));
    QVERIFY(staged.contains(kSpaced + QStringLiteral("|M")));
    QVERIFY(!unstaged.contains(kSpaced + QStringLiteral("|M")));
    // The staged list here holds both.txt and kSpaced, so the count label must read "2".
    QCOMPARE(m_view->stagedSection()->countLabel()->text(), QString::number(staged.size()));
    {
        // Every control in the view must carry an accessible name; the list of unnamed ones is the
        // failure message.
        const QStringList unnamed = test::unnamedControls(m_view.get());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
    }

    // A conflicted path is in the unstaged list only, as "U".
    m_repo->git({QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard")});
    // The merge is expected to stop on the conflict in conflict.txt.
    m_repo->makeConflictingBranch(QStringLiteral("conflict.txt"), QStringLiteral("other"));
    m_repo->git({QStringLiteral("merge"), QStringLiteral("other")}, true);
    m_vm->refresh();
    settle();
    // The expected unstaged list holds the conflict alone, with badge "U".
    QCOMPARE(rowSummary(m_view->unstagedSection()), QStringList{QStringLiteral("conflict.txt|U")});
    QVERIFY(rowSummary(m_view->stagedSection()).isEmpty());
    // An empty staged list shows its empty label and disables its all button.
    QVERIFY(m_view->stagedSection()->emptyLabel()->isVisible());
    QVERIFY(!m_view->stagedSection()->allButton()->isEnabled());

    // Hover and selection are keyed by path and list: one row of an "MM" path lights up.
    m_repo->writeFile(QStringLiteral("both.txt"), "x\n");
    // Nothing has been clicked in this view yet, so the diff pane is in noSelection with its
    // placeholder text.
    QCOMPARE(m_view->diffState(), ChangesView::DiffState::noSelection);
    QCOMPARE(m_view->diffMessage(), QStringLiteral("Select a file to view changes"));
}

void ChangesViewTest::untrackedFileShowsAsNewFile()
{
    m_repo->writeFile(kUnicode, "a\nb\n");
    openView();
    select(kUnicode, false);
    QCOMPARE(m_view->diffState(), ChangesView::DiffState::patch);
    // For an untracked file the diff must equal the patch GitService::newFilePatch builds from the
    // path and the file's bytes.
    QCOMPARE(m_view->currentDiff(), std::optional(GitService::newFilePatch(kUnicode, QStringLiteral("a\nb\n"))));
    QVERIFY(m_view->diffView());
    // The diff header labels are found by objectName; the side label names the list the row was
    // picked from.
    QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("diffHeaderPath"))->text(), kUnicode);
    QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("diffHeaderSide"))->text(), QStringLiteral("Unstaged"));
    QVERIFY(m_view->unstagedSection()->isSelected(kUnicode));
}

// Thousands of changes: the lists hold them in models and draw the rows in sight, so opening and
// refreshing cost no widget per entry; the last row is reached by scrolling and still clicks.
void ChangesViewTest::aLongListMakesNoWidgetPerRow()
{
    // Padding to four digits names the files many-f0000 to many-f1999.
    for (int i = 0; i < 2000; ++i)
        m_repo->writeFile(QStringLiteral("many-f%1.txt").arg(i, 4, 10, QLatin1Char('0')), "x\n");
    openView();
    ChangedFileSection *section = m_view->unstagedSection();
    // Retried because the rows may still be arriving when openView returns.
    QTRY_COMPARE(rowSummary(section).size(), 2000);
    // Forty child widgets cannot cover 2000 rows, so rows are not widgets.
    QVERIFY(section->findChildren<QWidget *>().size() < 40);
    QCOMPARE(section->countLabel()->text(), QStringLiteral("2000"));
    const QString last = QStringLiteral("many-f1999.txt");
    section->listView()->scrollToBottom();
    // After scrolling to the bottom, the last row's centre must fall inside the viewport before it
    // is clicked.
    QVERIFY(section->listView()->viewport()->rect().contains(section->rowRect(last).center()));
    select(last, false);
    QVERIFY(section->isSelected(last));
}

void ChangesViewTest::stagingTheSelectedFileShowsItsIndexDiff()
{
    m_repo->writeFile(QStringLiteral("both.txt"), "two\n");
    m_repo->writeFile(QStringLiteral("other.txt"), "untracked\n");
    openView();
    select(QStringLiteral("both.txt"), false);
    // The unstaged side compares the work tree with the index, so the new line "two" shows as
    // added.
    QVERIFY(m_view->currentDiff()->contains(QStringLiteral("+two")));
    // The row's stage button: the selection moves to the staged list at once.
    QSignalSpy loaded(m_view.get(), &ChangesView::diffLoaded);
    clickRow(m_view->unstagedSection(), QStringLiteral("both.txt"), true);
    // Checked at once after the click, before git has finished staging.
    QVERIFY(m_view->selectedFileIsStaged());
    QTRY_VERIFY(listed(m_view->stagedSection(), QStringLiteral("both.txt")));
    settle();
    QVERIFY(loaded.count() >= 1);
    QCOMPARE(m_view->diffState(), ChangesView::DiffState::patch);
    // git's index diff, never the whole file shown as new.
    QVERIFY(m_view->currentDiff()->contains(QStringLiteral("-one")));
    QVERIFY(!m_view->currentDiff()->contains(QStringLiteral("new file")));
    QVERIFY(m_view->stagedSection()->isSelected(QStringLiteral("both.txt")));
    QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("diffHeaderSide"))->text(), QStringLiteral("Staged"));

    // The work-tree side of a staged-only file has nothing to show.
    QSignalSpy unstagedSide(m_view.get(), &ChangesView::diffLoaded);
    // Asks for the work-tree side of the staged entry; the work tree matches the index, so there
    // is nothing to show.
    m_view->selectFile(m_vm->stagedFiles().first(), false);
    QVERIFY(!unstagedSide.isEmpty() || unstagedSide.wait(30000));
    QCOMPARE(m_view->diffState(), ChangesView::DiffState::noChanges);
    QCOMPARE(m_view->diffMessage(), QStringLiteral("No changes to display"));
}

void ChangesViewTest::aChangedEntryLoadsAgain()
{
    m_repo->writeFile(QStringLiteral("later.txt"), "a\n");
    openView();
    select(QStringLiteral("later.txt"), false);
    // Before the add, the untracked file's diff comes from newFilePatch.
    QVERIFY(m_view->currentDiff()->contains(QStringLiteral("new file\n")));
    // Marked to be added: its entry in the list changes from "??" to " A", and git's own patch shows.
    QSignalSpy loaded(m_view.get(), &ChangesView::diffLoaded);
    // "git add -N" records an intent to add, so git can produce its own patch for the file.
    m_repo->git({QStringLiteral("add"), QStringLiteral("-N"), QStringLiteral("later.txt")});
    m_vm->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
    QVERIFY2(m_view->currentDiff()->contains(QStringLiteral("new file mode")), qPrintable(*m_view->currentDiff()));
    // An unrelated refresh does not load again.
    m_vm->refresh();
    settle();
    QCOMPARE(loaded.count(), 1);
}

void ChangesViewTest::specialFilesAndFailuresShowAMessage()
{
    // A relative symlink; its diff shows the link target as the file's single added line.
    QVERIFY(QFile::link(QStringLiteral("both.txt"), m_repo->path() + QStringLiteral("/link")));
    // Bytes that make git treat the file as binary, which the pane reports as noChanges.
    m_repo->writeFile(QStringLiteral("binary.bin"), QByteArray("\xff\xfe\x00\x01", 4));
    openView();
    select(QStringLiteral("binary.bin"), false);
    QCOMPARE(m_view->diffState(), ChangesView::DiffState::noChanges);
    select(QStringLiteral("link"), false);
    QVERIFY(m_view->currentDiff()->endsWith(QStringLiteral("\n+both.txt")));

    // git itself fails: its message is shown, not "no changes".
    m_repo->writeFile(QStringLiteral("both.txt"), "two\n");
    m_vm->refresh();
    settle();
    // Automatic refreshes stop before the index is overwritten, so the lists keep the rows read by
    // the refresh above.
    m_vm->stopAutoRefresh();
    // Seven bytes of junk in place of .git/index make git's diff fail, and the pane must show
    // git's message naming the index.
    QFile index(m_repo->path() + QStringLiteral("/.git/index"));
    QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write("garbage");
    index.close();
    select(QStringLiteral("both.txt"), false);
    QCOMPARE(m_view->diffState(), ChangesView::DiffState::failed);
    QVERIFY2(m_view->diffMessage().contains(QStringLiteral("index"), Qt::CaseInsensitive),
             qPrintable(m_view->diffMessage()));
}

void ChangesViewTest::laterClickSupersedes()
{
    m_repo->writeFile(QStringLiteral("a.txt"), "aaa\n");
    m_repo->writeFile(QStringLiteral("b.txt"), "bbb\n");
    openView();
    // Once b is clicked, every diff shown is b's; a status refresh may load it again. (A load that ends
    // before its continuation is attached shows within the first click, while a was still the choice.)
    m_view->selectFile(*findByPath(m_vm->unstagedFiles(), QStringLiteral("a.txt")), false);
    QStringList shown;
    QObject listening; // ends the connection with the test
    // Records the diff the view holds at every diffLoaded; the lambda captures locals by
    // reference, hence the listening context object.
    connect(m_view.get(), &ChangesView::diffLoaded, &listening, [&] { shown << m_view->currentDiff().value_or(QString()); });
    m_view->selectFile(*findByPath(m_vm->unstagedFiles(), QStringLiteral("b.txt")), false);
    settle();
    QTRY_VERIFY(!shown.isEmpty());
    // Every recorded diff must be b's and none a's.
    for (const QString &diff : shown)
        QVERIFY2(diff.contains(QStringLiteral("+bbb")) && !diff.contains(QStringLiteral("+aaa")), qPrintable(diff));
}

void ChangesViewTest::stageAllBusyEndsWithTheCommandEvenOnFailure()
{
    m_repo->writeFile(QStringLiteral("both.txt"), "two\n");
    openView();
    select(QStringLiteral("both.txt"), false);
    // A held index lock makes "git add -A" fail and changes no list.
    QFile lock(m_repo->path() + QStringLiteral("/.git/index.lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    QTest::mouseClick(m_view->unstagedSection()->allButton(), Qt::LeftButton);
    // Right after the click the view is busy, its button disabled, and the selection already moved
    // to the staged side.
    QVERIFY(m_view->isStagingAll());
    QVERIFY(!m_view->unstagedSection()->allButton()->isEnabled());
    QVERIFY(m_view->selectedFileIsStaged());
    // The failure surfaces as a toast; the busy state must then end and the button come back.
    QTRY_VERIFY_WITH_TIMEOUT(test::findToast(QStringLiteral("Couldn't stage all changes")), 30000);
    QTRY_VERIFY(!m_view->isStagingAll());
    QVERIFY(m_view->unstagedSection()->allButton()->isEnabled());
    QVERIFY(QFile::remove(lock.fileName()));
    QTest::mouseClick(m_view->unstagedSection()->allButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_view->isStagingAll());
    // With the lock gone, staging all leaves exactly one staged file, both.txt, as no untracked
    // file exists here.
    QTRY_COMPARE(m_vm->stagedFiles().size(), 1);
    QTest::mouseClick(m_view->stagedSection()->allButton(), Qt::LeftButton);
    QVERIFY(m_view->isUnstagingAll());
    // Unstaging all moves the selection back to the unstaged side at once.
    QVERIFY(!m_view->selectedFileIsStaged());
    QTRY_VERIFY(!m_view->isUnstagingAll());
    QTRY_VERIFY(m_vm->stagedFiles().isEmpty());
}

void ChangesViewTest::rowMenusOfferTheRightActions()
{
    m_repo->writeFile(QStringLiteral("both.txt"), "two\n");
    m_repo->writeFile(kUnicode, "new\n");
    m_repo->writeFile(QStringLiteral("added.txt"), "a\n");
    m_repo->git({QStringLiteral("add"), QStringLiteral("added.txt")});
    openView();
    // Dereferences the lookup, so the path must be present in the chosen list.
    const auto entry = [&](const QString &path, bool staged) {
        return *findByPath(staged ? m_vm->stagedFiles() : m_vm->unstagedFiles(), path);
    };
    std::unique_ptr<QMenu> modified(m_view->fileMenu(entry(QStringLiteral("both.txt"), false), false));
    // The full menu for a modified unstaged file, in order, separators left out.
    QCOMPARE(menuItems(modified.get()),
             (QStringList{"Stage", "Stash File", "Discard Changes", "Open in Diff Window", "Edit File", "Open in",
                          "Open in Default Program",
                          "Show in File Manager", "Copy File Path", "Delete File"}));
    std::unique_ptr<QMenu> untracked(m_view->fileMenu(entry(kUnicode, false), false));
    QVERIFY(menuItems(untracked.get()).contains(QStringLiteral("Add to .gitignore")));
    QVERIFY(!menuItems(untracked.get()).contains(QStringLiteral("Discard Changes")));
    std::unique_ptr<QMenu> added(m_view->fileMenu(entry(QStringLiteral("added.txt"), true), true));
    QCOMPARE(menuItems(added.get()).first(), QStringLiteral("Unstage"));
    QVERIFY(!menuItems(added.get()).contains(QStringLiteral("Discard Changes")));

    menuAction(modified.get(), QStringLiteral("menuCopyPath"))->trigger();
    // The copied path is relative to the repository root.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("both.txt"));
    // Discard acts at once and only on that file.
    menuAction(modified.get(), QStringLiteral("menuDiscard"))->trigger();
    QTRY_VERIFY(!findByPath(m_vm->unstagedFiles(), QStringLiteral("both.txt")));
    // Discard restored the committed "one\n" and left the untracked kUnicode file untouched.
    QCOMPARE(m_repo->readFile(QStringLiteral("both.txt")), QByteArray("one\n"));
    QCOMPARE(m_repo->readFile(kUnicode), QByteArray("new\n"));
}

void ChangesViewTest::openInStartsTheEditorOnTheFile()
{
    m_repo->writeFile(kSpaced, "changed\n");
    // Deleted now so the end of the test can check a missing file's menu.
    QFile::remove(m_repo->path() + QStringLiteral("/gone.txt"));
    openView();
    std::unique_ptr<QMenu> menu(m_view->fileMenu(*findByPath(m_vm->unstagedFiles(), kSpaced), false));
    auto *openIn = menu->findChild<QMenu *>(QStringLiteral("menuOpenIn"));
    QVERIFY(openIn);
    // The stand-ins, beside whatever this machine has installed.
    const QStringList names = menuItems(openIn);
    QVERIFY(names.contains(QStringLiteral("VS Code")));
    QVERIFY(names.contains(QStringLiteral("Terminal")));
    const QString file = QDir(m_repo->path()).filePath(kSpaced);
    // Returns the stub's logged lines, empty until its log has been renamed into place.
    const auto launched = [&](const QString &id) -> QStringList {
        QFile log(m_tools.path() + QLatin1Char('/') + id + QStringLiteral(".log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // One line per argument, then the working folder last, as the stub writes them.
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    // Triggers the entry with that text, failing the test if "Open in" lacks it.
    const auto choose = [&](const QString &name) {
        for (QAction *action : openIn->actions()) {
            if (action->text() == name)
                return action->trigger();
        }
        QFAIL(qPrintable(name));
    };
    // An editor gets the file as one argument, its name with the space intact.
    choose(QStringLiteral("VS Code"));
    // One argument, the absolute file path with its space intact, and the repository root as
    // working folder.
    QTRY_COMPARE_WITH_TIMEOUT(launched(QStringLiteral("code")), (QStringList{file, m_repo->path()}), 30000);
    // A terminal starts in the file's folder.
    choose(QStringLiteral("Terminal"));
    // No arguments; the working folder is the file's folder, which for this top-level file is the
    // repository root.
    QTRY_COMPARE_WITH_TIMEOUT(launched(QStringLiteral("x-terminal-emulator")), QStringList{m_repo->path()}, 30000);

    // A file deleted in the work tree has nothing to open.
    std::unique_ptr<QMenu> deleted(m_view->fileMenu(*findByPath(m_vm->unstagedFiles(), QStringLiteral("gone.txt")), false));
    // A file missing from the work tree gets no "Open in" submenu.
    QVERIFY(!deleted->findChild<QMenu *>(QStringLiteral("menuOpenIn")));
}

void ChangesViewTest::ignoringAnOddlyNamedFile()
{
    // Brackets, "#", "*" and spaces all carry meaning in gitignore patterns.
    const QString odd = QStringLiteral("[odd] #näme *.txt");
    m_repo->writeFile(odd, "x\n");
    m_repo->writeFile(QStringLiteral("[odd] #näme x.txt"), "other\n");
    openView();
    std::unique_ptr<QMenu> menu(m_view->fileMenu(*findByPath(m_vm->unstagedFiles(), odd), false));
    menuAction(menu.get(), QStringLiteral("menuIgnore"))->trigger();
    QTRY_VERIFY(!findByPath(m_vm->unstagedFiles(), odd));
    int code = -1;
    // git check-ignore -q exits 0 when the path is ignored and 1 when it is not.
    m_repo->git({QStringLiteral("check-ignore"), QStringLiteral("-q"), QStringLiteral("--"), odd}, true, &code);
    QCOMPARE(code, 0);
    // The escaped line matches that name only.
    m_repo->git({QStringLiteral("check-ignore"), QStringLiteral("-q"), QStringLiteral("--"),
                 QStringLiteral("[odd] #näme x.txt")},
                true, &code);
    // The sibling name differs only where the "*" stands, so an unescaped pattern would have
    // matched it too.
    QCOMPARE(code, 1);
}

void ChangesViewTest::composerTitles_data()
{
    QTest::addColumn<int>("staged");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("push");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("title");
    // No staged files wins over any message; an empty or whitespace-only subject asks for a
    // message; push is offered only with both the choice and a remote; the count sits in
    // parentheses.
    QTest::newRow("nothing staged") << 0 << "fix" << false << false << "Stage files to commit";
    QTest::newRow("no subject") << 2 << "" << false << false << "Write a commit message";
    QTest::newRow("blank subject") << 2 << "  \n" << false << false << "Write a commit message";
    QTest::newRow("push without remote") << 3 << "fix" << true << false << "Commit (3)";
    QTest::newRow("push with remote") << 3 << "fix" << true << true << "Commit & Push (3)";
    QTest::newRow("no push") << 3 << "fix" << false << true << "Commit (3)";
}

void ChangesViewTest::composerTitles()
{
    QFETCH(int, staged);
    QFETCH(QString, message);
    QFETCH(bool, push);
    QFETCH(bool, remote);
    QFETCH(QString, title);
    QCOMPARE(CommitComposer::commitTitle(staged, message, push, remote), title);
}

void ChangesViewTest::commitFromTheComposer()
{
    // The stored push choice is on, yet the repository has no remote.
    UserDefaults::standard().setValue(CommitComposer::kPushAfterCommitKey, true);
    m_repo->writeFile(QStringLiteral("both.txt"), "two\n");
    m_repo->git({QStringLiteral("add"), QStringLiteral("both.txt")});
    openView();
    CommitComposer *composer = m_view->composer();
    // No remote: no switch, and a plain commit even with the stored choice on.
    QVERIFY(!composer->pushSwitch()->isVisible());
    QVERIFY(!composer->commitButton()->isEnabled());
    QCOMPARE(composer->commitButton()->text(), QStringLiteral("Write a commit message"));
    QVERIFY(composer->generateButton()->isEnabled());
    QTest::keyClicks(composer->messageField(), QStringLiteral("Change both"));
    // Typing goes straight into the view model's commit message.
    QCOMPARE(m_vm->commitMessage(), QStringLiteral("Change both"));
    QCOMPARE(composer->commitButton()->text(), QStringLiteral("Commit (1)"));
    composer->descriptionEdit()->setPlainText(QStringLiteral("Longer words."));
    QCOMPARE(m_vm->commitDescription(), QStringLiteral("Longer words."));
    QTest::mouseClick(composer->commitButton(), Qt::LeftButton);
    // "%B" is the raw body: subject, blank line, description.
    QTRY_COMPARE(m_repo->git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B")}).trimmed(),
                 QByteArray("Change both\n\nLonger words."));
    // After the commit the message clears and nothing is staged, so generation is disabled.
    QTRY_COMPARE(composer->messageField()->text(), QString());
    QTRY_COMPARE(composer->commitButton()->text(), QStringLiteral("Stage files to commit"));
    QVERIFY(!composer->generateButton()->isEnabled());
    // Removes the stored choice so it does not stay set after this test.
    UserDefaults::standard().remove(CommitComposer::kPushAfterCommitKey);
}

void ChangesViewTest::stashPopoverTrimsAndKeepsUntracked()
{
    m_repo->writeFile(QStringLiteral("both.txt"), "two\n");
    m_repo->writeFile(QStringLiteral("loose.txt"), "untracked\n");
    openView();
    BranchHeader *header = m_view->header();
    QVERIFY(header->stashButton()->isEnabled());
    QTest::mouseClick(header->stashButton(), Qt::LeftButton);
    // The popover exists only while open, so it is waited for after the click.
    QTRY_VERIFY(header->stashPopover());
    QTest::keyClicks(header->stashPopover()->messageField(), QStringLiteral("  keep this  "));
    // Dismissed: the text stays for the next opening.
    header->stashPopover()->close();
    QTRY_VERIFY(!header->stashPopover());
    header->openStashPopover();
    // The reopened field holds the untrimmed text.
    QCOMPARE(header->stashPopover()->messageField()->text(), QStringLiteral("  keep this  "));
    QTest::mouseClick(header->stashPopover()->stashAllButton(), Qt::LeftButton);
    QTRY_VERIFY(!header->stashPopover());
    QCOMPARE(header->stashMessage(), QString());
    // The stash message is trimmed before use.
    QTRY_VERIFY(m_repo->git({QStringLiteral("stash"), QStringLiteral("list")}).contains("keep this\n"));
    // The tracked change was stashed, while the untracked loose.txt stays in place.
    QCOMPARE(m_repo->readFile(QStringLiteral("both.txt")), QByteArray("one\n"));
    QCOMPARE(m_repo->readFile(QStringLiteral("loose.txt")), QByteArray("untracked\n"));
}

void ChangesViewTest::switchersWithASecondWorktree()
{
    QTemporaryDir outside;
    const QString second = outside.path() + QStringLiteral("/feature-x");
    // A second worktree outside the repository, on a new branch feature/x.
    m_repo->git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
                 QStringLiteral("feature/x"), second});
    m_repo->git({QStringLiteral("branch"), QStringLiteral("free")});
    openView();
    // openView does not load branches, so they are loaded here.
    m_vm->loadBranches();
    settle();
    RepoSwitcher *worktrees = m_view->header()->worktreeSwitcher();
    QTRY_COMPARE(worktrees->items().size(), 2);
    QVERIFY(worktrees->isVisible());
    // The open worktree is listed first, marked current and not selectable.
    QVERIFY(worktrees->items()[0].isCurrent);
    QVERIFY(!worktrees->items()[0].isEnabled);
    QVERIFY(worktrees->items()[1].isEnabled);
    RepoSwitcher *branches = m_view->header()->branchSwitcher();
    QCOMPARE(branches->currentLabel(), QStringLiteral("main"));
    QStringList texts;
    for (const RepoSwitcherItem &item : branches->items())
        texts << RepoSwitcher::itemText(item) + (item.isEnabled ? QStringLiteral(" +") : QStringLiteral(" -"));
    texts.sort();
    // "+" marks a selectable branch: main is checked out here and feature/x in the other worktree,
    // so only "free" can be chosen.
    QCOMPARE(texts, (QStringList{"feature/x  ·  in feature-x -", "free +", "main -"}));
    // busyBranches skips the open folder, also written with "." and "..".
    const auto busy = busyBranches(m_vm->worktrees(), m_repo->path() + QStringLiteral("/sub/.."));
    QCOMPARE(busy, (QHash<QString, QString>{{QStringLiteral("feature/x"), QStringLiteral("feature-x")}}));
    // A theme with another accent reaches both switchers (their icons and check marks).
    AppTheme next = m_state->currentTheme();
    // Keeps the last theme whose accent differs from the current one.
    for (const AppTheme &theme : AppTheme::allThemes())
        if (theme.accentColor.color() != next.accentColor.color())
            next = theme;
    QVERIFY(next.accentColor.color() != m_state->currentTheme().accentColor.color());
    ThemeHooks::restyle(m_view.get(), next);
    QCOMPARE(worktrees->accent(), next.accentColor.color());
    QCOMPARE(branches->accent(), next.accentColor.color());
    // Restyling keeps all three branch items.
    QCOMPARE(branches->items().size(), 3);
    // Choosing the other worktree opens it.
    worktrees->items()[1].select();
    QTRY_COMPARE(m_state->currentRepoPath(), second);
}

void ChangesViewTest::branchSwitchWithChangesAsksHere()
{
    m_repo->git({QStringLiteral("branch"), QStringLiteral("free")});
    m_repo->writeFile(QStringLiteral("both.txt"), "two\n");
    openView();
    m_vm->loadBranches();
    settle();
    // Switching with a changed both.txt must raise the question inside this view.
    m_vm->switchBranch(QStringLiteral("free"));
    QMessageBox *question = nullptr;
    QTRY_VERIFY((question = m_view->findChild<QMessageBox *>(QStringLiteral("stashSwitchQuestion"))));
    QVERIFY(question->text().contains(QStringLiteral("\"free\"")));
    QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("stashAndCheckout")), Qt::LeftButton);
    QTRY_COMPARE(m_vm->currentBranch(), QStringLiteral("free"));
    // Stashing before checkout reset both.txt to the committed "one\n".
    QCOMPARE(m_repo->readFile(QStringLiteral("both.txt")), QByteArray("one\n"));
    settle();
    // Back on main, the restore offer comes up here as well.
    m_vm->switchBranch(QStringLiteral("main"));
    // Returning to main offers to restore the stash, and accepting brings "two\n" back.
    QTRY_VERIFY((question = m_view->findChild<QMessageBox *>(QStringLiteral("popStashQuestion"))));
    QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("restoreStash")), Qt::LeftButton);
    QTRY_COMPARE(m_repo->readFile(QStringLiteral("both.txt")), QByteArray("two\n"));
}

CORVANE_TEST_MAIN(ChangesViewTest)
#include "ChangesViewTest.moc"
