/*
 * Tests MemoryView against the memory folder that MemoryService::memoryDirectory derives from a
 * fixed repository path. init rebuilds that folder with an index file and one note, and makes a
 * fresh AppState pointing at the repository. Because the view does its loading and saving on the
 * ToolkitWork pool, each test calls settle after an action before checking the files on disk. The
 * tests cover these cases: selecting without writing; delayed saves; writes forced by switching,
 * hiding or deleting; read-only non-UTF-8 files; new and deleted files; and the no-repository
 * state.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Services/MemoryService.h"
#include "ViewModels/AppState.h"
#include "Views/Files/MarkdownPreviewView.h"
#include "support/PageScript.h"
#include "Views/Memory/MemoryView.h"
#include "Views/Notes/MarkdownEditorView.h"
#include "Views/Toolkit/ToolkitWork.h"
#include "support/AccessibleNames.h"
#include "support/FileFixtures.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using test::readBytes;
using test::writeFile;

namespace {
void settle()
{
    // Each round waits for pool work and then delivers the events it posted, which may start more
    // work; a fixed number of rounds lets such chains finish.
    for (int i = 0; i < 6; ++i) {
        ToolkitWork::pool()->waitForDone();
        QCoreApplication::processEvents();
    }
}
} // namespace

class MemoryViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void selectingNeverWritesAndEditsAreSaved();
    void editIsWrittenBeforeAnotherFileOpens();
    void nonUtf8OpensReadOnly();
    void newMemoryTwiceAndDelete();
    void noRepository();

private:
    std::unique_ptr<MemoryView> showView();
    // No test creates this path; it is only fed to memoryDirectory and setCurrentRepoPath.
    QString m_repo = QStringLiteral("/work/memory-repo");
    QString m_folder;
    std::unique_ptr<AppState> m_state;
};

void MemoryViewTest::init()
{
    m_folder = MemoryService::memoryDirectory(m_repo);
    // Files left by an earlier test, such as new-memory.md or latin1.md, would otherwise change
    // the file counts checked later.
    QDir(m_folder).removeRecursively();
    writeFile(m_folder + "/MEMORY.md", "# Index\n");
    writeFile(m_folder + "/notes.md", "notes");
    m_state = std::make_unique<AppState>();
    m_state->setCurrentRepoPath(m_repo);
}

void MemoryViewTest::cleanup()
{
    // Pending pool work finishes while the AppState it may use still exists.
    settle();
    m_state.reset();
}

std::unique_ptr<MemoryView> MemoryViewTest::showView()
{
    auto view = std::make_unique<MemoryView>(*m_state);
    view->resize(900, 600);
    view->show();
    // After this the listing is loaded and the first file is open.
    settle();
    return view;
}

void MemoryViewTest::selectingNeverWritesAndEditsAreSaved()
{
    // Taken before the view exists, so an equal time afterwards shows the file was never
    // rewritten.
    const QDateTime before = QFileInfo(m_folder + "/MEMORY.md").lastModified();
    auto view = showView();
    QSignalSpy saved(view.get(), &MemoryView::saved);
    QCOMPARE(view->files().size(), 2);
    // The index is listed first, under a display name rather than its file name.
    QCOMPARE(view->list()->item(0)->text(), QString("MEMORY (index)"));
    QVERIFY(view->selected() && view->selected()->isIndex());
    QCOMPARE(view->editor()->content(), QString("# Index\n"));
    // Reloading and reselecting the open file are the actions that must not count as a save.
    view->reload();
    view->select(*view->selected());
    settle();
    QCOMPARE(saved.size(), 0);
    QCOMPARE(QFileInfo(m_folder + "/MEMORY.md").lastModified(), before);

    // A short delay lets QTRY see the save quickly; the appended "typed" lands after the existing
    // newline.
    view->setSaveDelay(50);
    view->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(view->editor(), "typed");
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(readBytes(m_folder + "/MEMORY.md"), QByteArray("# Index\ntyped"));

    // The preview shows the same text (its links are the preview's own test).
    QTest::mouseClick(view->findChild<QToolButton *>("memoryPreviewToggle"), Qt::LeftButton);
    QVERIFY(view->preview()->isVisible());
    // Page loading can be slow, hence the 60 s limit.
    QTRY_VERIFY_WITH_TIMEOUT(view->preview()->isPageReady() && test::pageText(view->preview()).contains("typed"), 60000);
    const QStringList unnamed = test::unnamedControls(view.get());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

void MemoryViewTest::editIsWrittenBeforeAnotherFileOpens()
{
    auto view = showView();
    // A one-minute delay means any write seen during the test came from switching or hiding, not
    // from the timer.
    view->setSaveDelay(60000);
    view->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(view->editor(), "A");
    view->select(MemoryFile{m_folder + "/notes.md"});
    settle();
    QCOMPARE(readBytes(m_folder + "/MEMORY.md"), QByteArray("# Index\nA"));
    QCOMPARE(view->editor()->content(), QString("notes"));
    QVERIFY(!view->showsPreview());
    // Leaving the view writes a pending edit too.
    QTest::keyClicks(view->editor(), "B");
    view->hide();
    settle();
    // The editor opens notes with the cursor at the start, so "B" comes before the old text.
    QCOMPARE(readBytes(m_folder + "/notes.md"), QByteArray("Bnotes"));
}

void MemoryViewTest::nonUtf8OpensReadOnly()
{
    // A lone 0xE9 byte is not valid UTF-8.
    writeFile(m_folder + "/latin1.md", "caf\xe9");
    auto view = showView();
    // A zero delay, saveNow and destroying the view are each a chance to write; the bytes must
    // come through all three unchanged.
    view->setSaveDelay(0);
    view->select(MemoryFile{m_folder + "/latin1.md"});
    settle();
    QVERIFY(view->isReadOnly());
    QVERIFY(view->editor()->isReadOnly());
    QVERIFY(view->findChild<QLabel *>("memoryReadOnlyNotice")->isVisible());
    view->editor()->insertPlainText("x"); // read-only: ignored
    view->saveNow();
    view.reset();
    settle();
    QCOMPARE(readBytes(m_folder + "/latin1.md"), QByteArray("caf\xe9"));
}

void MemoryViewTest::newMemoryTwiceAndDelete()
{
    auto view = showView();
    QSignalSpy changed(view.get(), &MemoryView::filesChanged);
    auto *add = view->findChild<QToolButton *>("memoryNewFileButton");
    QTest::mouseClick(add, Qt::LeftButton);
    settle();
    // A new file gets the name new-memory.md and is opened at once.
    QCOMPARE(view->selected()->fileName(), QString("new-memory.md"));
    view->setSaveDelay(0);
    QTest::keyClicks(view->editor(), "kept");
    settle();
    // Clicking again while new-memory.md exists keeps three files and leaves the open file and its
    // saved text as they were.
    QTest::mouseClick(add, Qt::LeftButton);
    settle();
    QCOMPARE(view->files().size(), 3);
    QCOMPARE(view->selected()->fileName(), QString("new-memory.md"));
    QCOMPARE(view->editor()->content(), QString("kept"));
    QCOMPARE(readBytes(m_folder + "/new-memory.md"), QByteArray("kept"));

    // Deleting the open file with an edit pending: it stays deleted, the index opens.
    view->setSaveDelay(60000);
    QTest::keyClicks(view->editor(), "more");
    // The pending "more" edit must not bring the deleted file back when it is flushed.
    view->remove(*view->selected());
    settle();
    QVERIFY(!QFileInfo::exists(m_folder + "/new-memory.md"));
    QVERIFY(view->selected() && view->selected()->isIndex());
    QCOMPARE(view->files().size(), 2);
    // At least the creation and the removal each emit filesChanged.
    QVERIFY(changed.size() >= 2);
    // Even the index can be removed; with no files left, both the empty-list and no-selection
    // placeholders show.
    view->remove(MemoryFile{m_folder + "/MEMORY.md"});
    view->remove(MemoryFile{m_folder + "/notes.md"});
    settle();
    QVERIFY(view->files().isEmpty());
    QVERIFY(!view->selected());
    QVERIFY(view->findChild<QWidget *>("memoryEmpty")->isVisible());
    QVERIFY(view->findChild<QWidget *>("memoryNoSelection")->isVisible());
}

void MemoryViewTest::noRepository()
{
    // An empty path gives the no-repository placeholder; setting a repository later hides it and
    // opens the index.
    m_state->setCurrentRepoPath({});
    auto view = showView();
    QVERIFY(view->findChild<QWidget *>("memoryNoRepository")->isVisible());
    m_state->setCurrentRepoPath(m_repo);
    settle();
    QVERIFY(!view->findChild<QWidget *>("memoryNoRepository")->isVisible());
    QVERIFY(view->selected() && view->selected()->isIndex());
}

CORVANE_TEST_MAIN(MemoryViewTest)
#include "MemoryViewTest.moc"
