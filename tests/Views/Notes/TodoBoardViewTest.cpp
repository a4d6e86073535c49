#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include "Services/TodoAttachmentsService.h"
#include "Services/TodosService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/TodosStore.h"
#include "Views/Notes/TodoBoardView.h"
#include "Views/Notes/TodoTaskDetailPanel.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace Qt::StringLiterals;

// The to-do board and its task panel, driven through their controls.
class TodoBoardViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void addToggleAndTabs();
    void panelEditsAreStored();
    void pendingIdOpensItsTask();
    void attachmentIsCopiedAndRemoved();
    void subtitleTable();
    void editsRedrawOnlyTheirRowAndSaveOnClose();

private:
    std::unique_ptr<TodoBoardView> showBoard()
    {
        auto board = std::make_unique<TodoBoardView>(*m_state);
        board->resize(1000, 700);
        board->show();
        return board;
    }
    // The flush covers writes already handed to the shared writer. Changes the board's store still
    // holds back are not included, which the last test relies on.
    static QList<TodoTask> stored()
    {
        TodosWriter::shared().flush();
        return TodosService::loadAll();
    }
    std::unique_ptr<AppState> m_state;
};

void TodoBoardViewTest::init()
{
    // Flushing before deleting the file stops a write queued by the previous test from bringing
    // the file back.
    TodosWriter::shared().flush();
    QFile::remove(TodosService::fileURL());
    m_state = std::make_unique<AppState>();
}

void TodoBoardViewTest::addToggleAndTabs()
{
    auto board = showBoard();
    QVERIFY(test::unnamedControls(board.get()).isEmpty());
    QCOMPARE(board->findChild<QLabel *>(u"todoEmptyTitle"_s)->text(), u"All done!"_s);
    QVERIFY(!board->findChild<QLabel *>(u"todoCountBadge"_s)->isVisible());
    auto *field = board->findChild<QLineEdit *>(u"addTaskField"_s);
    // Whitespace-only text adds nothing and stays in the field. A real title is added, clears the
    // field, selects the new task and opens the panel.
    QTest::keyClicks(field, "   ");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(field->text(), u"   "_s); // nothing added, the text stays
    field->clear();
    QTest::keyClicks(field, "Write the report");
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(field->text().isEmpty());
    QCOMPARE(board->store().tasks().size(), 1);
    const QUuid id = board->store().tasks().first().id;
    QCOMPARE(board->selectedTaskID().value_or(QUuid()), id);
    QVERIFY(board->panel()->isVisible());
    QCOMPARE(board->findChild<QLabel *>(u"todoCountBadge"_s)->text(), u"1"_s);

    // The circle completes without selecting; confetti marks the task for a while.
    board->select(std::nullopt);
    auto *list = board->findChild<QListView *>(u"todoList"_s);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, TodoBoardView::checkRect(row).center());
    QVERIFY(board->store().tasks().first().isCompleted);
    QCOMPARE(board->confettiTaskID().value_or(QUuid()), id);
    QVERIFY(!board->selectedTaskID());
    QCOMPARE(stored().first().isCompleted, true);
    // A zero interval makes the confetti timer fire on the next event loop turn, which clears the
    // marked task without the usual wait.
    board->confettiTimer().setInterval(0);
    board->confettiTimer().start();
    QTRY_VERIFY_WITH_TIMEOUT(!board->confettiTaskID(), 10000);

    // The done tab lists the completed task and hides the add field. Reopening the task removes it
    // from that tab and shows the empty text.
    board->findChild<QAbstractButton *>(u"doneTabButton"_s)->click();
    QVERIFY(board->doneTab());
    QCOMPARE(list->model()->rowCount(), 1);
    QVERIFY(!board->findChild<QWidget *>(u"addTaskField"_s)->isVisible());
    board->toggle(id); // reopening celebrates nothing
    QVERIFY(!board->confettiTaskID());
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(board->findChild<QLabel *>(u"todoEmptyText"_s)->text(), u"No completed tasks yet"_s);
}

void TodoBoardViewTest::panelEditsAreStored()
{
    auto board = showBoard();
    // Each panel edit reaches the file with no extra action: the title typed over a selection, a
    // step with its spaces trimmed, the important flag and the note.
    board->addTask(u"Plan"_s);
    TodoTaskDetailPanel *panel = board->panel();
    auto *title = panel->findChild<QLineEdit *>(u"taskTitleField"_s);
    title->selectAll();
    QTest::keyClicks(title, "Plan the trip");
    QCOMPARE(title->text(), u"Plan the trip"_s);
    auto *step = panel->findChild<QLineEdit *>(u"addStepField"_s);
    QTest::keyClicks(step, "  Book train  ");
    QTest::keyClick(step, Qt::Key_Return);
    QVERIFY(step->text().isEmpty());
    panel->findChild<QAbstractButton *>(u"taskImportantButton"_s)->click();
    auto *note = panel->findChild<QPlainTextEdit *>(u"taskNoteEditor"_s);
    QTest::keyClicks(note, "Window seat");
    const TodoTask task = stored().first();
    QCOMPARE(task.title, u"Plan the trip"_s);
    QCOMPARE(task.steps.size(), 1);
    QCOMPARE(task.steps.first().title, u"Book train"_s);
    QVERIFY(task.isImportant);
    QCOMPARE(task.note, u"Window seat"_s);
    QVERIFY(panel->findChild<QLabel *>(u"taskCreatedLabel"_s)->text().startsWith(u"Created "_s));

    panel->findChild<QAbstractButton *>(u"stepCheckButton"_s)->click();
    QCOMPARE(stored().first().steps.first().isCompleted, true);
    // Reminder, due date and repeat rows write at once; clearing one leaves the others.
    panel->findChild<QAbstractButton *>(u"remindMeButton"_s)->click();
    // QPointer goes null if the popup is destroyed, so the check shows it exists. Opening it
    // stores no reminder.
    QPointer<QWidget> popup = panel->datePopup();
    QVERIFY(popup);
    QVERIFY(!stored().first().reminder); // opening alone sets nothing
    // Setting the time in the popup writes the reminder straight away. It is compared in local
    // time.
    popup->findChild<QTimeEdit *>(u"datePopupTime"_s)->setTime(QTime(7, 45));
    QCOMPARE(stored().first().reminder->toLocalTime().time(), QTime(7, 45));
    popup->close();
    // The repeat action, found by name, sets weekly. Clearing the reminder then leaves the repeat
    // rule and the button's label unchanged.
    panel->findChild<QMenu *>(u"repeatMenu"_s)->findChild<QAction *>(u"repeat-weekly"_s)->trigger();
    QCOMPARE(stored().first().repeatRule, TodoRepeat::weekly);
    panel->findChild<QAbstractButton *>(u"clearReminderButton"_s)->click();
    QVERIFY(!stored().first().reminder);
    QCOMPARE(stored().first().repeatRule, TodoRepeat::weekly);
    QCOMPARE(panel->findChild<QToolButton *>(u"repeatButton"_s)->text(), u"Weekly"_s);

    // Deleting clears the selection, hides the panel and leaves no stored tasks.
    panel->findChild<QAbstractButton *>(u"deleteTaskButton"_s)->click();
    QVERIFY(!board->selectedTaskID());
    QVERIFY(!panel->isVisible());
    QVERIFY(stored().isEmpty());
}

void TodoBoardViewTest::pendingIdOpensItsTask()
{
    TodoTask open = TodoTask::withTitle(u"open"_s);
    TodoTask closed = TodoTask::withTitle(u"closed"_s);
    closed.isCompleted = true;
    closed.completedAt = QDateTime::currentDateTimeUtc();
    TodosService::saveAll({open, closed});
    // A fresh random id matches no stored task, so the board leaves it pending and selects
    // nothing.
    const QUuid unknown = QUuid::createUuid();
    m_state->setPendingOpenTodoId(unknown);
    auto board = showBoard();
    QCOMPARE(m_state->pendingOpenTodoId().value_or(QUuid()), unknown); // names no task: left pending
    QVERIFY(!board->selectedTaskID());
    // A pending id for an open task leaves the done tab, selects the task and clears the pending
    // id. A completed task's id is selected without returning to the done tab.
    board->setDoneTab(true);
    m_state->setPendingOpenTodoId(open.id);
    QVERIFY(!board->doneTab());
    QCOMPARE(board->selectedTaskID().value_or(QUuid()), open.id);
    QVERIFY(!m_state->pendingOpenTodoId());
    m_state->setPendingOpenTodoId(closed.id);
    QVERIFY(!board->doneTab()); // the tab stays
    QCOMPARE(board->selectedTaskID().value_or(QUuid()), closed.id);
}

void TodoBoardViewTest::attachmentIsCopiedAndRemoved()
{
    auto board = showBoard();
    board->addTask(u"With a file"_s);
    const QString source = QDir::temp().filePath(u"brief.pdf"_s);
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    file.close();
    QSignalSpy stored(board->panel(), &TodoTaskDetailPanel::attachmentStored);
    // attachmentStored marks the end of the copy and is awaited for up to 20 s. The stored path
    // lies under the service's directory, and removing the attachment deletes that file.
    board->panel()->attachFile(source);
    QVERIFY(stored.wait(20000));
    const TodoTask task = board->store().tasks().first();
    QCOMPARE(task.attachments.size(), 1);
    QCOMPARE(task.attachments.first().name, u"brief.pdf"_s);
    QVERIFY(task.attachments.first().path.startsWith(TodoAttachmentsService::directory()));
    QVERIFY(QFile::exists(task.attachments.first().path));
    QVERIFY(QFile::exists(source)); // the original stays
    board->panel()->findChild<QAbstractButton *>(u"attachmentRemoveButton"_s)->click();
    QVERIFY(!QFile::exists(task.attachments.first().path));
    QVERIFY(board->store().tasks().first().attachments.isEmpty());
}

void TodoBoardViewTest::subtitleTable()
{
    // The locale is pinned to US English so that the weekday and month names in the subtitle are
    // fixed.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TodoTask task = TodoTask::withTitle(u"t"_s);
    // A task with no steps, dates, repeat or reminder has an empty subtitle.
    QCOMPARE(TodoListModel::subtitle(task), QString());
    // Two of five steps done gives 2/5. The parts follow in the order steps, due date, repeat,
    // reminder, joined by middle dots.
    task.steps = {{QUuid::createUuid(), u"a"_s, true}, {QUuid::createUuid(), u"b"_s, true},
                  {QUuid::createUuid(), u"c"_s, false}, {QUuid::createUuid(), u"d"_s, false},
                  {QUuid::createUuid(), u"e"_s, false}};
    task.dueDate = QDateTime(QDate(2026, 1, 5), QTime(12, 0));
    task.repeatRule = TodoRepeat::weekly;
    task.reminder = QDateTime::currentDateTimeUtc().addYears(-1); // past reminders still count
    QCOMPARE(TodoListModel::subtitle(task), u"2/5 · Mon, Jan 5 · Weekly · Reminder"_s);
    task = TodoTask::withTitle(u"t"_s);
    task.steps = {{QUuid::createUuid(), u"a"_s, false}, {QUuid::createUuid(), u"b"_s, false},
                  {QUuid::createUuid(), u"c"_s, false}};
    // With steps and nothing else only the count shows, and none done still shows as 0/3.
    QCOMPARE(TodoListModel::subtitle(task), u"0/3"_s);
}

namespace {

// The list's own delegate, noting which rows the list measures.
class MeasuringDelegate : public QStyledItemDelegate
{
public:
    // Records each row whose size the list asks for, while sizes and painting still come from the
    // wrapped delegate. measured is mutable because sizeHint is const.
    MeasuringDelegate(QAbstractItemDelegate *rows, QObject *parent) : QStyledItemDelegate(parent), m_rows(rows) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        measured.insert(index.row());
        return m_rows->sizeHint(option, index);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_rows->paint(painter, option, index);
    }
    mutable QSet<int> measured;

private:
    // The delegate being wrapped; this class never deletes it.
    QAbstractItemDelegate *m_rows;
};

} // namespace

void TodoBoardViewTest::editsRedrawOnlyTheirRowAndSaveOnClose()
{
    QList<TodoTask> tasks;
    // Forty tasks, each created one second before the last, so list row i is task i. Odd rows get
    // a due date and therefore a subtitle; even rows have none.
    for (int i = 0; i < 40; ++i) {
        TodoTask task = TodoTask::withTitle(u"task %1"_s.arg(i));
        task.createdAt = QDateTime::currentDateTimeUtc().addSecs(-i); // row i
        if (i % 2)
            task.dueDate = task.createdAt.addDays(1);
        tasks << task;
    }
    TodosService::saveAll(tasks);
    auto board = showBoard();
    // An hour's save delay keeps the store from writing during the test, so only the board's
    // destruction can write the changes.
    board->store().setSaveDelay(3'600'000); // only the board's end saves
    auto *list = board->findChild<QListView *>(u"todoList"_s);
    QAbstractItemModel *model = list->model();
    const int row = 17;
    board->select(tasks.at(row).id);
    // The wrapper is parented to the list, so the list deletes it.
    auto *measuring = new MeasuringDelegate(list->itemDelegate(), list);
    list->setItemDelegate(measuring);
    // visualRect forces any pending layout, so the set is cleared only after the initial
    // measuring.
    list->visualRect(model->index(0, 0)); // lays out what is pending
    measuring->measured.clear();
    QSignalSpy resets(model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy rows(model, &QAbstractItemModel::dataChanged);
    TodoTaskDetailPanel *panel = board->panel();
    auto *title = panel->findChild<QLineEdit *>(u"taskTitleField"_s);
    // Four edits to row 17 follow: two title keystrokes, the important flag and one note
    // keystroke.
    title->end(false);
    QTest::keyClicks(title, "!!");
    panel->findChild<QAbstractButton *>(u"taskImportantButton"_s)->click();
    QTest::keyClicks(panel->findChild<QPlainTextEdit *>(u"taskNoteEditor"_s), "n");

    // Each edit redraws the edited row alone: no other row is measured again (the first one
    // gives the scroll step), none moves.
    list->visualRect(model->index(0, 0));
    // Row 0 may be measured again for the scroll step and row 17 for its own change. Any other row
    // left in the set would mean the list laid out more than the edited row.
    measuring->measured.subtract(QSet<int>{0, row});
    QCOMPARE(measuring->measured, QSet<int>());
    // One dataChanged per edit: two for "!!", one for the flag and one for "n", each covering only
    // row 17.
    QCOMPARE(rows.size(), 4);
    for (const QList<QVariant> &change : std::as_const(rows)) {
        QCOMPARE(change.at(0).toModelIndex().row(), row);
        QCOMPARE(change.at(1).toModelIndex().row(), row);
    }
    QCOMPARE(resets.size(), 0);
    QCOMPARE(layouts.size(), 0);
    QCOMPARE(model->index(row, 0).data().toString(), u"task 17!!"_s);
    QVERIFY(model->index(row, 0).data(TodoListModel::ImportantRole).toBool());
    QCOMPARE(list->currentIndex().row(), row);

    // A first subtitle makes the row taller: laid out again, still selected.
    const int plain = 16;
    board->select(tasks.at(plain).id);
    const int shortRow = list->visualRect(model->index(plain, 0)).height();
    auto *step = panel->findChild<QLineEdit *>(u"addStepField"_s);
    QTest::keyClicks(step, "step");
    QTest::keyClick(step, Qt::Key_Return);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(layouts.size(), 1);
    QCOMPARE(list->currentIndex().row(), plain);
    // The taller row appears only after the list lays itself out again, so the height is polled.
    QTRY_VERIFY_WITH_TIMEOUT(list->visualRect(model->index(plain, 0)).height() > shortRow, 20000);

    // Held back so far; closing the board writes every change.
    QCOMPARE(TodosService::loadAll(), tasks);
    board.reset();
    const QList<TodoTask> written = stored();
    QCOMPARE(written.at(row).title, u"task 17!!"_s);
    QVERIFY(written.at(row).isImportant);
    QCOMPARE(written.at(row).note, u"n"_s);
    QCOMPARE(written.at(plain).steps.size(), 1);
}

CORVANE_TEST_MAIN(TodoBoardViewTest)
#include "TodoBoardViewTest.moc"
