#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "Views/Notes/TodoBoardView.h"
#include "support/Journey.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// Notes and to-dos: the user makes a note in the empty Notes section, writes over its heading,
// sees it listed; adds a to-do and ticks it, so it moves to Done. After a restart the note is
// listed and opens with its text, and the to-do is still done.
class NotesJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void notesAndTodos();
};

namespace {

QStringList rowsOf(const QAbstractItemView *list)
{
    // Wraps the Journey helper so the checks below can read rows of a view they already hold.
    return Journey::rowsOf(list);
}

QStringList rowsNamed(const Journey &j, const QString &name)
{
    // Looks the view up afresh on every call, which suits the waits that run before the list
    // exists.
    return rowsOf(j.find<QAbstractItemView>(name));
}

// Without a point, the click lands at the centre of the row's rect; the to-do check passes the
// centre of the checkbox instead so the click ticks the task.
void clickRow(QAbstractItemView *list, int row, std::optional<QPoint> at = std::nullopt)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at.value_or(rect.center()));
}

// A heading line followed by a body line; the list is expected to show it as "Groceries\nmilk and
// eggs", without the "# " marker.
const QString kNote = QStringLiteral("# Groceries\nmilk and eggs");

} // namespace

void NotesJourney::notesAndTodos()
{
    Journey j(QStringLiteral("notes and to-dos"));
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("make a note in the empty Notes section"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Quick Note")));
    JOURNEY_FIND(j, create, QAbstractButton, QStringLiteral("Create Note"));
    j.click(create);
    QPlainTextEdit *editor = nullptr;
    JOURNEY_TRY(j, (editor = j.find<QPlainTextEdit>(QStringLiteral("Markdown editor"))), 15000);
    // Only the first row is read, and only its start is matched, since a new note's row may carry
    // more text after its title.
    JOURNEY_TRY(j, rowsNamed(j, QStringLiteral("Notes")).value(0).startsWith(QStringLiteral("New Note")), 15000);

    j.step(QStringLiteral("write over the heading"));
    editor->setFocus(Qt::MouseFocusReason);
    // Ctrl+A selects the placeholder text, so the typed note replaces it rather than being added
    // to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    j.type(editor, kNote);
    JOURNEY_TRY(j, editor->toPlainText() == kNote, 10000);
    // The list shows exactly one row, which confirms the note was renamed and no second note was
    // created.
    JOURNEY_TRY(j, rowsNamed(j, QStringLiteral("Notes")) == QStringList{QStringLiteral("Groceries\nmilk and eggs")},
                15000);
    JOURNEY_TRY(j, j.shows(QStringLiteral("Groceries")), 5000);

    j.step(QStringLiteral("add a to-do and tick it"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Todos")));
    JOURNEY_FIND(j, field, QLineEdit, QStringLiteral("Add a Task"));
    j.type(field, QStringLiteral("Buy milk"));
    QTest::keyClick(field, Qt::Key_Return);
    QAbstractItemView *tasks = nullptr;
    // The list and its single row are waited for together, since the view may exist before the
    // task is added to it.
    JOURNEY_TRY(j, (tasks = j.find<QAbstractItemView>(QStringLiteral("Tasks"))) &&
                       rowsOf(tasks) == QStringList{QStringLiteral("Buy milk")},
                15000);
    // The checkbox rect is derived from the row's visual rect by the board view itself, so the
    // click follows its layout.
    clickRow(tasks, 0, corvane::TodoBoardView::checkRect(tasks->visualRect(tasks->model()->index(0, 0))).center());
    // A ticked task drops out of the open-task list, which leaves the list empty.
    JOURNEY_TRY(j, rowsOf(tasks).isEmpty(), 15000);
    JOURNEY_FIND(j, done, QAbstractButton, QStringLiteral("Done"));
    j.click(done);
    JOURNEY_TRY(j, rowsOf(tasks) == QStringList{QStringLiteral("Buy milk")}, 15000);

    j.step(QStringLiteral("restart the application"));
    // Stop and start run on the same Journey, so what shows after the restart is what the app
    // saved.
    j.stop();
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed again"))));

    j.step(QStringLiteral("the note is listed and opens with its text"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Quick Note")));
    QAbstractItemView *notes = nullptr;
    // The view is looked up again because the widgets from before the restart no longer exist.
    JOURNEY_TRY(j, (notes = j.find<QAbstractItemView>(QStringLiteral("Notes"))) &&
                       rowsOf(notes) == QStringList{QStringLiteral("Groceries\nmilk and eggs")},
                15000);
    // Clicking the note's row is what loads its text into the editor checked next.
    clickRow(notes, 0);
    JOURNEY_TRY(j, (editor = j.find<QPlainTextEdit>(QStringLiteral("Markdown editor"))) &&
                       editor->toPlainText() == kNote,
                15000);

    j.step(QStringLiteral("the to-do is still done"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Todos")));
    JOURNEY_FIND(j, todoTab, QAbstractButton, QStringLiteral("Todo"));
    j.click(todoTab);
    // Nothing left to do: the board says so in place of the list.
    JOURNEY_TRY(j, j.shows(QStringLiteral("All done!")), 15000);
    JOURNEY_FIND(j, doneAgain, QAbstractButton, QStringLiteral("Done"));
    j.click(doneAgain);
    // The Done list is read from a fresh lookup, since switching tabs may replace the view.
    JOURNEY_TRY(j, (tasks = j.find<QAbstractItemView>(QStringLiteral("Tasks"))) &&
                       rowsOf(tasks) == QStringList{QStringLiteral("Buy milk")},
                15000);

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(NotesJourney)
#include "NotesJourney.moc"
