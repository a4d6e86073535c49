/*
 * Tests FileEditor and FileEditWindow. FileEditor reads a file off the GUI thread into a read-only
 * text editor, tracks edits against the text it read, and checks before saving. FileEditWindow is
 * the single window that hosts one editor. The answer helper hooks the editor's questionShown
 * signal for one emission and clicks a chosen button on a later event-loop turn, so a test can
 * call save or open synchronously while the dialog gets answered. One temporary directory and one
 * AppState are shared by every test, so each test uses its own file names.
 */
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include "ViewModels/AppState.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/FileEditWindow.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Returns the path so a caller can create and name a file in one expression. A failed open is
// silent and leaves any existing file untouched.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Yields an empty array when the file cannot be opened, which a later comparison then reports as a
// mismatch.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the next question of the editor with the button of that role or object name.
void answer(FileEditor *editor, const std::function<QAbstractButton *(QMessageBox *)> &pick, QString *asked = nullptr)
{
    // Qt::SingleShotConnection drops the connection after the first question, so each call answers
    // exactly one dialog. The click is deferred through a zero-delay timer parented to the box, so
    // it is dropped if the box is destroyed first.
    QObject::connect(editor, &FileEditor::questionShown, editor,
                     [pick, asked](QMessageBox *box) {
                         if (asked)
                             *asked = box->objectName();
                         QTimer::singleShot(0, box, [box, pick] { pick(box)->click(); });
                     },
                     Qt::SingleShotConnection);
}

// Shorthand for a box's standard button of the given role.
QAbstractButton *standard(QMessageBox *box, QMessageBox::StandardButton which)
{
    return box->button(which);
}

} // namespace

class FileEditWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsEditsAndSavesThroughALinkKeepingTheMode();
    void notTextShowsTheErrorState();
    void savesTheTextExactlyAsRead();
    void aChangeOnDiskIsNotOverwrittenUnasked();
    void closingOrSwitchingWithEditsAsks();

private:
    // Kept for the whole run and shared by every test below.
    QTemporaryDir m_dir;
    AppState m_state;
};

void FileEditWindowTest::loadsEditsAndSavesThroughALinkKeepingTheMode()
{
    // The target is made executable for its owner and reached through a symlink. The save checks
    // at the end then show that the link stays a link and the execute bit survives the write.
    const QString target = writeFile(m_dir.filePath(QStringLiteral("script.sh")), "echo hi\n");
    QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString link = m_dir.filePath(QStringLiteral("link.sh"));
    QVERIFY(QFile::link(target, link));
    FileEditor editor(link, m_state.currentTheme());
    // Read off the GUI thread: nothing is in before the read ends, and nothing can be typed.
    QVERIFY(!editor.isLoaded());
    QVERIFY(editor.editor()->isReadOnly());
    QTRY_VERIFY(editor.isLoaded());
    QVERIFY(!editor.editor()->isReadOnly());
    QVERIFY(!editor.isDirty());
    QVERIFY(!editor.saveButton()->isEnabled());
    // Dirty compares the content with what was read. Setting the text back to the original clears
    // the flag again, so an edit does not mark the file dirty for good.
    editor.editor()->setPlainText(QStringLiteral("echo bye\n"));
    QVERIFY(editor.isDirty());
    QVERIFY(!editor.editedLabel()->isHidden());
    editor.editor()->setPlainText(QStringLiteral("echo hi\n"));
    QVERIFY(!editor.isDirty());
    editor.editor()->setPlainText(QStringLiteral("echo bye\n"));
    // save returns its result synchronously; the disk contents are checked right after.
    QCOMPARE(editor.save(), FileEditor::SaveResult::saved);
    QVERIFY(!editor.isDirty());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(target), QByteArray("echo bye\n"));
    QVERIFY(QFile::permissions(target) & QFile::ExeOwner);
}

void FileEditWindowTest::savesTheTextExactlyAsRead()
{
    // CR LF, a no-break space and U+2028 survive an edit and a save.
    const QByteArray original("one\r\ntwo\xc2\xa0three\xe2\x80\xa8four\r\n");
    const QString path = writeFile(m_dir.filePath(QStringLiteral("windows.txt")), original);
    FileEditor editor(path, m_state.currentTheme());
    QTRY_VERIFY(editor.isLoaded());
    QVERIFY(!editor.isDirty());
    // Appending "five" and a new block must come out on disk as "five\r\n", so the new line break
    // follows the file's own CR LF endings rather than a bare LF.
    QTextCursor end(editor.editor()->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("five"));
    end.insertBlock(); // Return
    QVERIFY(editor.isDirty());
    QCOMPARE(editor.save(), FileEditor::SaveResult::saved);
    QCOMPARE(readFile(path), original + "five\r\n");
    QVERIFY(!editor.isDirty());
}

void FileEditWindowTest::notTextShowsTheErrorState()
{
    const QString path = writeFile(m_dir.filePath(QStringLiteral("image.png")), QByteArray("\x89PNG\xff\xfe", 6));
    FileEditor editor(path, m_state.currentTheme());
    // After a load error there is nothing to save: the button stays disabled, save returns
    // cancelled, and the file's bytes are unchanged.
    QTRY_VERIFY(editor.hasLoadError());
    QVERIFY(!editor.isDirty());
    QVERIFY(!editor.saveButton()->isEnabled());
    QCOMPARE(editor.save(), FileEditor::SaveResult::cancelled);
    QCOMPARE(readFile(path), QByteArray("\x89PNG\xff\xfe", 6));
}

void FileEditWindowTest::aChangeOnDiskIsNotOverwrittenUnasked()
{
    const QString path = writeFile(m_dir.filePath(QStringLiteral("notes.txt")), "mine\n");
    FileEditor editor(path, m_state.currentTheme());
    QTRY_VERIFY(editor.isLoaded());
    editor.editor()->setPlainText(QStringLiteral("edited\n"));
    // The file is rewritten behind the editor after it loaded, so save has to notice the change
    // and ask first.
    writeFile(path, "theirs\n");
    QString asked;
    // Cancelling the question makes save return cancelled. It also leaves the other content on
    // disk and keeps the edits marked dirty. The recorded object name shows which question
    // appeared.
    answer(&editor, [](QMessageBox *box) { return standard(box, QMessageBox::Cancel); }, &asked);
    QCOMPARE(editor.save(), FileEditor::SaveResult::cancelled);
    QCOMPARE(asked, QStringLiteral("fileChangedQuestion"));
    QCOMPARE(readFile(path), QByteArray("theirs\n"));
    QVERIFY(editor.isDirty());
    // The overwrite choice is a custom button found by object name, not a standard button.
    // Choosing it writes the edits over the changed file.
    answer(&editor, [](QMessageBox *box) { return box->findChild<QPushButton *>(QStringLiteral("overwrite")); });
    QCOMPARE(editor.save(), FileEditor::SaveResult::saved);
    QCOMPARE(readFile(path), QByteArray("edited\n"));
}

void FileEditWindowTest::closingOrSwitchingWithEditsAsks()
{
    const QString first = writeFile(m_dir.filePath(QStringLiteral("first.txt")), "1\n");
    const QString second = writeFile(m_dir.filePath(QStringLiteral("second.txt")), "2\n");
    // A new window makes an editor for the file asked for, not for the one stored before.
    FileEditWindowStore::shared().show(second);
    FileEditWindow *window = FileEditWindow::open(m_state, first);
    QCOMPARE(window->findChildren<FileEditor *>().size(), 1);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(window->editor()->isLoaded());
    QCOMPARE(window->minimumSize(), QSize(720, 460));
    const QStringList unnamed = test::unnamedControls(window);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
    window->editor()->editor()->setPlainText(QStringLiteral("1 edited\n"));
    // The same file again keeps the edits.
    FileEditWindow::open(m_state, first);
    QCOMPARE(window->editor()->editor()->toPlainText(), QStringLiteral("1 edited\n"));
    // Another file: Cancel keeps the editor, Discard lets it go unsaved.
    answer(window->editor(), [](QMessageBox *box) { return standard(box, QMessageBox::Cancel); });
    FileEditWindow::open(m_state, second);
    QCOMPARE(window->editor()->filePath(), first);
    answer(window->editor(), [](QMessageBox *box) { return standard(box, QMessageBox::Discard); });
    FileEditWindow::open(m_state, second);
    QCOMPARE(window->editor()->filePath(), second);
    QCOMPARE(readFile(first), QByteArray("1\n"));
    QTRY_VERIFY(window->editor()->isLoaded());
    // A theme change while open restyles the editor in place, keeping its edits.
    window->editor()->editor()->setPlainText(QStringLiteral("2 kept\n"));
    const AppTheme before = m_state.currentTheme();
    const AppTheme &other = before == AppTheme::nord() ? AppTheme::dracula() : AppTheme::nord();
    // The QPointer shows the theme change restyles the same editor object rather than recreating
    // it.
    QPointer<FileEditor> kept = window->editor();
    m_state.setCurrentTheme(other);
    QCOMPARE(window->editor(), kept.data());
    QVERIFY(window->editor()->theme() == other);
    QCOMPARE(window->palette().color(QPalette::Window), ThemeStyle::palette(other).color(QPalette::Window));
    QCOMPARE(window->editor()->editor()->toPlainText(), QStringLiteral("2 kept\n"));
    // Restores the theme so the shared AppState is as it was for later tests.
    m_state.setCurrentTheme(before);
    // Closing with edits: Save writes them, then the window goes.
    window->editor()->editor()->setPlainText(QStringLiteral("2 edited\n"));
    // Closing with edits asks. Save writes them before the window goes, and instance becomes null
    // once the window is gone.
    answer(window->editor(), [](QMessageBox *box) { return standard(box, QMessageBox::Save); });
    window->close();
    QTRY_VERIFY(!FileEditWindow::instance());
    QCOMPARE(readFile(second), QByteArray("2 edited\n"));
}

CORVANE_TEST_MAIN(FileEditWindowTest)
#include "FileEditWindowTest.moc"
