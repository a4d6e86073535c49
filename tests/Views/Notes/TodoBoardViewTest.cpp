#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QSignalSpy>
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

private:
    std::unique_ptr<TodoBoardView> showBoard()
    {
        auto board = std::make_unique<TodoBoardView>(*m_state);
        board->resize(1000, 700);
        board->show();
        return board;
    }
    static QList<TodoTask> stored()
    {
        TodosWriter::shared().flush();
        return TodosService::loadAll();
    }
    std::unique_ptr<AppState> m_state;
};

void TodoBoardViewTest::init()
{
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
    board->confettiTimer().setInterval(0);
    board->confettiTimer().start();
    QTRY_VERIFY_WITH_TIMEOUT(!board->confettiTaskID(), 10000);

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
    QPointer<QWidget> popup = panel->datePopup();
    QVERIFY(popup);
    QVERIFY(!stored().first().reminder); // opening alone sets nothing
    popup->findChild<QTimeEdit *>(u"datePopupTime"_s)->setTime(QTime(7, 45));
    QCOMPARE(stored().first().reminder->toLocalTime().time(), QTime(7, 45));
    popup->close();
    panel->findChild<QMenu *>(u"repeatMenu"_s)->findChild<QAction *>(u"repeat-weekly"_s)->trigger();
    QCOMPARE(stored().first().repeatRule, TodoRepeat::weekly);
    panel->findChild<QAbstractButton *>(u"clearReminderButton"_s)->click();
    QVERIFY(!stored().first().reminder);
    QCOMPARE(stored().first().repeatRule, TodoRepeat::weekly);
    QCOMPARE(panel->findChild<QToolButton *>(u"repeatButton"_s)->text(), u"Weekly"_s);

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
    const QUuid unknown = QUuid::createUuid();
    m_state->setPendingOpenTodoId(unknown);
    auto board = showBoard();
    QCOMPARE(m_state->pendingOpenTodoId().value_or(QUuid()), unknown); // names no task: left pending
    QVERIFY(!board->selectedTaskID());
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
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TodoTask task = TodoTask::withTitle(u"t"_s);
    QCOMPARE(TodoListModel::subtitle(task), QString());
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
    QCOMPARE(TodoListModel::subtitle(task), u"0/3"_s);
}

CORVANE_TEST_MAIN(TodoBoardViewTest)
#include "TodoBoardViewTest.moc"
