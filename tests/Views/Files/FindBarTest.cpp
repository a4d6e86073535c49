/*
 * Drives the editor's find bar with key presses and direct calls, then checks what it selects,
 * counts and reports. Each test builds a shown editor through Shown and opens the bar with Ctrl+F
 * or open(). It reads results back from the editor's cursor and extra selections, and from the
 * bar's status text and counters. selected() turns the cursor into "start:text", so one string
 * pins both where a match starts and which spelling it has.
 */
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>

#include "Views/Files/CodeEditorView.h"
#include "Views/Files/FindBar.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class FindBarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findsStepsAndCloses();
    void editsRecountWithoutMovingTheCaret();
    void aSelectionIsTheSearchedText();
};

namespace {

// Holds an editor that is already filled, sized and shown, since focus and key events only reach a
// visible, active window.
struct Shown
{
    CodeEditorView editor{QStringLiteral("/tmp/notes.txt"), AppTheme::defaultDark()};
    Shown(const QString &text)
    {
        editor.setContent(text);
        editor.resize(600, 400);
        editor.show();
        editor.activateWindow();
    }
};

QString selected(const QPlainTextEdit &editor)
{
    const QTextCursor c = editor.textCursor();
    return QStringLiteral("%1:%2").arg(c.selectionStart()).arg(c.selectedText());
}

} // namespace

void FindBarTest::findsStepsAndCloses()
{
    Shown s(QStringLiteral("alpha Beta\nbeta gamma\nBETA\n"));
    QVERIFY(QTest::qWaitForWindowActive(&s.editor));
    s.editor.setFocus();
    QTextCursor caret = s.editor.textCursor();
    caret.setPosition(8); // inside the first "Beta": the search starts after it
    s.editor.setTextCursor(caret);
    // Kept so the test can see the bar push the text down when it opens and give the room back
    // when it closes.
    const int viewportTop = s.editor.viewport()->geometry().top();
    QTest::keyClick(&s.editor, Qt::Key_F, Qt::ControlModifier);
    FindBar *bar = s.editor.findBar();
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->field()->hasFocus());
    QVERIFY(s.editor.viewport()->geometry().top() >= viewportTop + bar->height()); // the text moves down
    QTest::keyClicks(bar->field(), QStringLiteral("beta"));
    QCOMPARE(bar->matchCount(), 3); // letter case ignored
    // The caret at 8 lies inside the match at 6, so the first match after it, at 11, becomes
    // current: the second of three.
    QCOMPARE(selected(s.editor), QStringLiteral("11:beta"));
    QCOMPARE(bar->statusText(), QStringLiteral("2 of 3"));

    // Return steps on, wrapping; Shift+Return steps back.
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        QString selection;
        QString status;
    } steps[] = {
        {Qt::NoModifier, "22:BETA", "3 of 3"},
        {Qt::NoModifier, "6:Beta", "1 of 3"},
        {Qt::ShiftModifier, "22:BETA", "3 of 3"},
        {Qt::ShiftModifier, "11:beta", "2 of 3"},
    };
    // Starting from the match at 11, forward goes to 22 and then wraps to 6. Backward wraps from 6
    // to 22 and then returns to 11.
    for (const auto &step : steps) {
        QTest::keyClick(bar->field(), Qt::Key_Return, step.modifiers);
        QCOMPARE(selected(s.editor), step.selection);
        QCOMPARE(bar->statusText(), step.status);
    }
    QCOMPARE(s.editor.extraSelections().size(), 2); // the other matches are marked

    bar->field()->setText(QStringLiteral("delta"));
    QCOMPARE(bar->matchCount(), 0);
    QCOMPARE(bar->statusText(), QStringLiteral("Not found"));

    QTest::keyClick(bar->field(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    // Closing clears the marks on the other matches as well as hiding the bar.
    QVERIFY(s.editor.extraSelections().isEmpty());
    QTRY_VERIFY(s.editor.hasFocus());
    QCOMPARE(s.editor.viewport()->geometry().top(), viewportTop);
    QCOMPARE(s.editor.content(), QStringLiteral("alpha Beta\nbeta gamma\nBETA\n")); // nothing typed into the text
}

void FindBarTest::editsRecountWithoutMovingTheCaret()
{
    Shown s(QStringLiteral("one two one\n"));
    FindBar *bar = s.editor.findBar();
    bar->open();
    bar->field()->setText(QStringLiteral("one"));
    QCOMPARE(bar->matchCount(), 2);
    // The user types at the end of the text while the bar shows.
    QTextCursor caret(s.editor.document());
    caret.movePosition(QTextCursor::End);
    s.editor.setTextCursor(caret);
    // The text becomes "one two one\none": the caret moves from the end position 12 to 15, and a
    // third match now starts at 12.
    s.editor.insertPlainText(QStringLiteral("one"));
    QCOMPARE(bar->matchCount(), 3);
    QCOMPARE(s.editor.textCursor().position(), 15);
    // Recounting must neither jump the caret to a match nor select one.
    QVERIFY(!s.editor.textCursor().hasSelection());
}

void FindBarTest::aSelectionIsTheSearchedText()
{
    Shown s(QStringLiteral("find me here\nand me\n"));
    QTextCursor selection(s.editor.document());
    selection.setPosition(5);
    selection.setPosition(7, QTextCursor::KeepAnchor);
    s.editor.setTextCursor(selection);
    FindBar *bar = s.editor.findBar();
    bar->open();
    // The two selected characters, from 5 to 7, fill the field when the bar opens.
    QCOMPARE(bar->field()->text(), QStringLiteral("me"));
    QCOMPARE(bar->matchCount(), 2);
    // Zero-based: the match at 5 is the first of the two.
    QCOMPARE(bar->currentMatch(), 0);
    bar->close();
    // A selection over lines is not taken.
    selection.setPosition(0);
    selection.setPosition(16, QTextCursor::KeepAnchor);
    s.editor.setTextCursor(selection);
    bar->open();
    // A selection from 0 to 16 crosses the line feed, so the field keeps the text from the last
    // opening.
    QCOMPARE(bar->field()->text(), QStringLiteral("me"));
}

CORVANE_TEST_MAIN(FindBarTest)
#include "FindBarTest.moc"
