/*
 * Drives the notes screen through its widgets against the real notes directory, which init empties
 * before making a fresh AppState. The view keeps its selected note in step with AppState. It
 * writes edits when a save timer fires, and writes at once when the selection changes or the view
 * is destroyed. fileOf reads the stored file directly, so each test can tell which of these writes
 * happened. The preview test checks the rendered page and how followLink sorts links into note
 * navigation, markdown files and refused links.
 */
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include "Services/NotesService.h"
#include "ViewModels/AppState.h"
#include "Views/Files/MarkdownPreviewView.h"
#include "support/PageScript.h"
#include "Views/Notes/MarkdownEditorView.h"
#include "Views/Notes/NotesView.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace Qt::StringLiterals;

// The notes screen as a user drives it: create, type, switch, preview, language, export.
class NotesViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void createTypeAndSaveOnce();
    void switchingSavesAtOnceAndDeleteSelectsStoredFirst();
    void requestedNoteLanguageAndExport();
    void previewRendersSafely();

private:
    // Each test owns its view through unique_ptr, so resetting the pointer runs the view's
    // teardown; the tests rely on this to check saving on leave.
    std::unique_ptr<NotesView> showView()
    {
        auto view = std::make_unique<NotesView>(*m_state);
        view->resize(1000, 700);
        view->show();
        return view;
    }
    // Gives an empty array when the file is missing, so a comparison also fails when nothing was
    // written.
    static QByteArray fileOf(const Note &note)
    {
        QFile file(QDir(NotesService::notesDirectory()).filePath(note.filename));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::unique_ptr<AppState> m_state;
};

void NotesViewTest::init()
{
    // Removing the whole directory gives each test an empty store. The AppState is made fresh so
    // that no selection carries over between tests.
    QDir(NotesService::notesDirectory()).removeRecursively();
    m_state = std::make_unique<AppState>();
}

void NotesViewTest::createTypeAndSaveOnce()
{
    auto view = showView();
    QVERIFY(!view->selectedNote());
    QCOMPARE(view->findChild<QWidget *>(u"emptyNotesView"_s)->isVisible(), true);
    QVERIFY(test::unnamedControls(view.get()).isEmpty());
    view->findChild<QAbstractButton *>(u"createNoteButton"_s)->click();
    QVERIFY(view->selectedNote());
    QCOMPARE(view->selectedNote()->title(), u"New Note"_s);
    QCOMPARE(m_state->selectedNoteID().value_or(QUuid()), view->selectedNote()->id);
    const Note created = *view->selectedNote();

    // Typing at the end appends after the heading that a new note starts with.
    view->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(view->editor(), "Hello");
    QVERIFY(view->saveTimer().isActive());
    // The timer is still pending, so the file holds only the initial heading and the blank line.
    QCOMPARE(fileOf(created), QByteArray("# New Note\n\n")); // nothing written while typing
    // Once the timer fires, the file gets the typed text with no newline added after it.
    QTRY_VERIFY_WITH_TIMEOUT(!view->saveTimer().isActive(), 10000);
    QCOMPARE(fileOf(created), QByteArray("# New Note\n\nHello"));
    QVERIFY(view->selectedNote()->modifiedAt >= created.modifiedAt);
    // Text round-trips exactly, CR and NBSP included.
    view->editor()->setContent(u"a\r\nb\u00A0c"_s);
    Q_EMIT view->editor()->contentEdited(view->editor()->content());
    view.reset(); // leaving saves the pending edit
    QCOMPARE(NotesService::loadAll().first().content, u"a\r\nb\u00A0c"_s);
}

void NotesViewTest::switchingSavesAtOnceAndDeleteSelectsStoredFirst()
{
    const Note first = NotesService::createNote();
    const Note second = NotesService::createNote();
    auto view = showView();
    const Note shown = *view->selectedNote();
    // Which of the two new notes the view shows first is not fixed, so the other one is worked out
    // from the one shown.
    const Note other = shown.id == first.id ? second : first;
    QTest::keyClicks(view->editor(), "x");
    view->selectNote(other);
    // The cursor was never moved, so x lands before the heading. The file starts with it right
    // after the switch, with no wait for the timer.
    QVERIFY(fileOf(shown).startsWith("x")); // written at the switch, not later
    QCOMPARE(view->notes().size(), 2);
    // The edited note heads the list now.
    auto *list = view->findChild<QListWidget *>(u"notesList"_s);
    // Each row carries its note id under UserRole + 1, and the note just edited has moved to row
    // 0.
    QCOMPARE(list->item(0)->data(Qt::UserRole + 1).toUuid(), shown.id);
    // Deleting the note that is not shown keeps the selection. Deleting the last one clears the
    // selection in both the view and AppState and leaves no stored notes.
    view->deleteNote(other);
    QCOMPARE(view->selectedNote()->id, shown.id);
    view->deleteNote(*view->selectedNote());
    QVERIFY(!view->selectedNote());
    QVERIFY(!m_state->selectedNoteID());
    QVERIFY(NotesService::loadAll().isEmpty());
}

void NotesViewTest::requestedNoteLanguageAndExport()
{
    const Note first = NotesService::createNote();
    Note older = NotesService::createNote();
    // The second note is back-dated three days and requested through AppState, so the view must
    // open the requested note rather than its own first pick.
    older.modifiedAt = older.modifiedAt.addDays(-3);
    NotesService::save(older);
    m_state->setSelectedNoteID(older.id);
    auto view = showView();
    QCOMPARE(view->selectedNote()->id, older.id);

    view->setShowPreview(true);
    QVERIFY(view->showsPreview());
    view->changeLanguage(u"python"_s);
    // Switching to a code language turns the preview off, and asking for the preview again is
    // refused.
    QVERIFY(!view->showsPreview());
    view->setShowPreview(true);
    QVERIFY(!view->showsPreview()); // no preview for code
    // In loadAll's order the back-dated note comes second. Changing its language keeps the same
    // filename.
    QCOMPARE(NotesService::loadAll().at(1).language, u"python"_s);
    QCOMPARE(NotesService::loadAll().at(1).filename, older.filename);

    QTest::keyClicks(view->editor(), "def f(): pass");
    QTest::keyClick(view->editor(), Qt::Key_Return);
    const QString target = QDir::temp().filePath(u"exported-note.txt"_s);
    QFile::remove(target);
    // The export writes exactly the editor's content as UTF-8, and the note file matches it
    // without waiting for the save timer.
    QVERIFY(view->exportNote(target));
    QFile exported(target);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(exported.readAll(), view->noteContent().toUtf8());
    QCOMPARE(fileOf(older), view->noteContent().toUtf8()); // stored before the export
    Q_UNUSED(first);
}

void NotesViewTest::previewRendersSafely()
{
    Note note = NotesService::createNote();
    // The content mixes a table, a checked task, a note link, an image with an inline handler and
    // a javascript link. The rendered HTML must contain neither the handler nor the scheme.
    note.content = u"# Plan\n| a | b |\n|---|---|\n| 1 | 2 |\n- [x] done\n[[Other Note]]\n<img src=x onerror=alert(1)>\n"
                   "[bad](javascript:alert(1))"_s;
    NotesService::save(note);
    Note other = NotesService::createNote();
    other.content = u"# Other Note\n"_s;
    NotesService::save(other);
    m_state->setSelectedNoteID(note.id);
    auto view = showView();
    view->setShowPreview(true);
    MarkdownPreviewView *preview = view->preview();
    QVERIFY(preview->isVisible());
    // The page loads in a browser view, so readiness and the heading text are polled for up to a
    // minute.
    QTRY_VERIFY_WITH_TIMEOUT(preview->isPageReady() && test::pageText(preview).contains(u"Plan"_s), 60000);
    const QString html = test::evaluate(preview, u"document.body.innerHTML"_s).toString();
    QVERIFY(!html.contains(u"onerror"_s));
    QVERIFY(!html.contains(u"javascript"_s));

    QSignalSpy notes(preview, &MarkdownPreviewView::navigateToNote);
    QSignalSpy refused(preview, &MarkdownPreviewView::linkRefused);
    QSignalSpy files(preview, &MarkdownPreviewView::openMarkdownFile);
    // The slug other-note arrives as "other note", and the view then selects the note titled
    // "Other Note".
    preview->followLink(QUrl(u"corvane://note/other-note"_s));
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().first().toString(), u"other note"_s);
    QCOMPARE(view->selectedNote()->id, other.id); // the link opens the note of that title
    // A relative .md path asks to open a markdown file. The javascript, file and ftp links are
    // each refused: three signals for three links.
    preview->followLink(QUrl(u"docs/setup.md"_s));
    QCOMPARE(files.size(), 1);
    for (const QString &url : {u"javascript:alert(1)"_s, u"file:///etc/passwd"_s, u"ftp://host/x"_s})
        preview->followLink(QUrl(url));
    QCOMPARE(refused.size(), 3);
}

CORVANE_TEST_MAIN(NotesViewTest)
#include "NotesViewTest.moc"
