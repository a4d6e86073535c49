// The to-do board with 5,000 full tasks (steps, dates, a repeat, attachments, a note), in the
// same run (offscreen):
// - opening: from making the board to the first paint of its list, against the bare
//   TodosService::loadAll of the same file; goal within 2 times;
// - a keystroke in the selected task's title: the GUI thread's CPU time for the key, the saved
//   change and the frames it asks for, against the same keystroke on a board of 10 tasks;
//   goal within 2 times. Every reminder is armed first, as at the application's start. The
//   mean beside the median carries the occasional key that hands the held changes to the
//   writer.
// Small and large boards take turns, 5 runs each; medians, the load average beside each figure.
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

#include "BenchSupport.h"
#include "Models/TodoModels.h"
#include "Services/TodoNotificationService.h"
#include "Services/TodosService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/TodosStore.h"
#include "Views/Notes/TodoBoardView.h"

using namespace corvane;

namespace {

constexpr int kRuns = 5;
constexpr int kTasks = 5'000;
constexpr int kSmallBoard = 10;
constexpr int kKeystrokes = 20;

QList<TodoTask> fullTasks(int count)
{
    QList<TodoTask> tasks;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        TodoTask task = TodoTask::withTitle(QStringLiteral("Task %1: review the quarterly plan").arg(i));
        task.isImportant = i % 3 == 0;
        task.isCompleted = i % 4 == 0;
        if (task.isCompleted)
            task.completedAt = start.addSecs(-i);
        for (int s = 0; s < 5; ++s)
            task.steps << TodoStep{QUuid::createUuid(), QStringLiteral("Step %1").arg(s), s % 2 == 0};
        task.reminder = start.addDays(1 + i % 30);
        task.dueDate = start.addDays(2 + i % 30);
        task.repeatRule = TodoRepeat::weekly;
        task.attachments << TodoAttachment{QUuid::createUuid(), QStringLiteral("notes.pdf"), QString()};
        task.note = QStringLiteral("A note of a few words for task %1.").arg(i);
        task.createdAt = start.addSecs(-10 * i);
        tasks << task;
    }
    return tasks;
}

double loadMs()
{
    QElapsedTimer timer;
    timer.start();
    const QList<TodoTask> tasks = TodosService::loadAll();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (tasks.size() != kTasks)
        std::printf("  loadAll read %lld tasks\n", static_cast<long long>(tasks.size()));
    return ms;
}

struct Run
{
    double openMs = -1;
    double keyMs = -1;
    double keyMeanMs = -1;
    double rowPaintsPerKey = 0;
};

Run measureBoard(bool timeOpening)
{
    Run run;
    TodoNotificationService::shared().start(TodosService::loadAll());
    AppState state;
    QElapsedTimer timer;
    timer.start();
    TodoBoardView board(state);
    board.resize(1200, 800);
    auto *list = board.findChild<QListView *>(QStringLiteral("todoList"));
    bench::PaintCounter paints(list->viewport());
    board.show();
    if (!paints.waitPastCount(0))
        return run;
    if (timeOpening)
        run.openMs = double(timer.nsecsElapsed()) / 1e6;

    // The first open task selected; its title typed into.
    const QModelIndex first = list->model()->index(0, 0);
    board.select(first.data(TodoListModel::IdRole).toUuid());
    auto *title = board.findChild<QLineEdit *>(QStringLiteral("taskTitleField"));
    if (!title || !title->isVisible())
        return run;
    title->setFocus();
    title->end(false);
    QList<double> keys;
    const int paintsBefore = paints.count();
    for (int i = 0; i < kKeystrokes; ++i) {
        const double start = bench::threadCpuMs();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(title, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(title, &release);
        // The frames the key asks for, as the event loop paints them: the field and the edited
        // row, not the whole board.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        keys << bench::threadCpuMs() - start;
    }
    run.rowPaintsPerKey = double(paints.count() - paintsBefore) / kKeystrokes;
    TodosWriter::shared().flush();
    run.keyMs = bench::median(keys);
    double sum = 0;
    for (double k : keys)
        sum += k;
    run.keyMeanMs = sum / keys.size();
    // The next run's tasks are new: their reminders go.
    for (const TodoTask &task : board.store().tasks())
        TodoNotificationService::shared().cancel(task.id);
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    std::printf("TodoBoardBench: %d full tasks against loadAll and a %d-task board (load %s)\n", kTasks, kSmallBoard,
                qPrintable(bench::loadAverage()));

    QList<double> small, smallMean, smallPaints, bigPaints;
    QList<double> load, open, key, keyMean;
    for (int i = 0; i < kRuns; ++i) {
        TodosService::saveAll(fullTasks(kSmallBoard));
        const Run smallRun = measureBoard(false);
        if (smallRun.keyMs < 0) {
            std::printf("  small board run %d failed\n", i + 1);
            return 1;
        }
        small << smallRun.keyMs;
        smallMean << smallRun.keyMeanMs;
        smallPaints << smallRun.rowPaintsPerKey;

        TodosService::saveAll(fullTasks(kTasks));
        load << loadMs();
        const Run run = measureBoard(true);
        if (run.openMs < 0 || run.keyMs < 0) {
            std::printf("  run %d failed\n", i + 1);
            return 1;
        }
        open << run.openMs;
        key << run.keyMs;
        keyMean << run.keyMeanMs;
        bigPaints << run.rowPaintsPerKey;
    }
    const double loadMedian = bench::median(load), openMedian = bench::median(open);
    const double smallKey = bench::median(small), bigKey = bench::median(key);
    std::printf("  bare TodosService::loadAll        %8.1f ms  (load %s)\n", loadMedian, qPrintable(bench::loadAverage()));
    std::printf("  board open to first paint         %8.1f ms  ratio %.2f (goal <= 2)  (load %s)\n", openMedian,
                openMedian / loadMedian, qPrintable(bench::loadAverage()));
    std::printf("  title keystroke, %d-task board    %8.2f ms GUI CPU (mean %.2f)  (load %s)\n", kSmallBoard, smallKey,
                bench::median(smallMean), qPrintable(bench::loadAverage()));
    std::printf("  title keystroke, %d-task board  %8.2f ms GUI CPU (mean %.2f)  ratio %.2f (goal <= 2)  (load %s)\n",
                kTasks, bigKey, bench::median(keyMean), bigKey / smallKey, qPrintable(bench::loadAverage()));
    // Each key repaints the edited row in the list: a figure without it would time nothing.
    std::printf("  list paints per keystroke: %.2f (10 tasks), %.2f (%d tasks)\n", bench::median(smallPaints),
                bench::median(bigPaints), kTasks);
    return 0;
}
