#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "Platform/ReferenceDate.h"
#include "Services/TodoAttachmentsService.h"
#include "Services/TodosService.h"
#include "ViewModels/TodosStore.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace Qt::StringLiterals;

// "todos.json", the attachment copies and the store that writes them.
class TodosServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void roundTripsEveryField();
    void readsNullsAndRefusesBadElements_data();
    void readsNullsAndRefusesBadElements();
    void unreadableFileIsSetAsideForTheWriter();
    void attachmentCopiesAndRefusedPaths();
    void storeOrdersAndSavesEachChange();
    void storeDeleteRemovesCopiesAndCancels();
    void storeSavesChangesTogether();
    void writerKeepsTheNewestListAndFlushes();

private:
    // Makes the folder if it is missing, then replaces the file's content with the bytes exactly
    // as given.
    static void writeTodos(const QByteArray &bytes)
    {
        QDir().mkpath(TodosService::todosDirectory());
        QFile file(TodosService::fileURL());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // An absent or unreadable file reads as empty bytes.
    static QByteArray readTodos()
    {
        QFile file(TodosService::fileURL());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Sources live in the system temp folder, outside the attachment folder, so a test can check
    // they survive a copy or a refused delete.
    static QString makeSource(const QString &name, const QByteArray &bytes = "data")
    {
        const QString path = QDir::temp().filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // Every key a loadable task needs, with its dates left out; step ids use the braced uuid form
    // and createdAt is a plain number of seconds.
    static QJsonObject validTask()
    {
        return QJsonObject{{u"id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {u"title"_s, u"t"_s},
                           {u"isCompleted"_s, false},
                           {u"isImportant"_s, false},
                           {u"steps"_s, QJsonArray{QJsonObject{{u"id"_s, QUuid::createUuid().toString()},
                                                               {u"title"_s, u"s"_s},
                                                               {u"isCompleted"_s, true}}}},
                           {u"repeatRule"_s, u"weekly"_s},
                           {u"attachments"_s, QJsonArray()},
                           {u"note"_s, u""_s},
                           {u"createdAt"_s, 10.5}};
    }
};

void TodosServiceTest::init()
{
    QFile::remove(TodosService::fileURL());
    QDir(TodoAttachmentsService::directory()).removeRecursively();
}

void TodosServiceTest::roundTripsEveryField()
{
    // A non-ASCII mark and embedded quotes must survive JSON escaping.
    TodoTask full = TodoTask::withTitle(u"Ship ✓ \"it\""_s);
    full.isImportant = true;
    full.steps = {{QUuid::createUuid(), u"one"_s, true}, {QUuid::createUuid(), u"two"_s, false}};
    // The millisecond part must survive too, since the round trip compares exactly.
    full.reminder = QDateTime::fromMSecsSinceEpoch(1'900'000'000'123, Qt::UTC);
    full.dueDate = QDateTime::fromMSecsSinceEpoch(1'900'086'400'000, Qt::UTC);
    full.repeatRule = TodoRepeat::monthly;
    full.attachments = {{QUuid::createUuid(), u"a.pdf"_s, u"/x/a.pdf"_s}};
    full.note = u"line\nline"_s;
    full.isCompleted = true;
    full.completedAt = QDateTime::currentDateTimeUtc();
    const TodoTask open = TodoTask::withTitle(u"open"_s);
    TodosService::saveAll({full, open});
    // Loading gives back the saved list, equal field by field and in order.
    QCOMPARE(TodosService::loadAll(), (QList<TodoTask>{full, open}));
    const QByteArray text = readTodos();
    // Keys in field order, upper-case ids, absent dates left out, never null.
    const QList<QByteArray> keys{"\"id\"", "\"title\"", "\"isCompleted\"", "\"isImportant\"", "\"steps\"",
                                 "\"reminder\"", "\"dueDate\"", "\"repeatRule\"", "\"attachments\"", "\"note\"",
                                 "\"createdAt\"", "\"completedAt\""};
    // Each key must first appear before the last appearance of the next key, which checks the
    // order inside an object without being fooled by the later object.
    for (qsizetype i = 1; i < keys.size(); ++i)
        QVERIFY2(text.indexOf(keys.at(i - 1)) < text.lastIndexOf(keys.at(i)), keys.at(i));
    QVERIFY(text.contains(full.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    // No null appears anywhere, so absent values are left out rather than written as null.
    QVERIFY(!text.contains("null"));
    const QJsonObject second = QJsonDocument::fromJson(text).array().at(1).toObject();
    QVERIFY(!second.contains(u"completedAt"_s) && !second.contains(u"reminder"_s));
    // createdAt is written as ReferenceDate seconds, the same plain number validTask uses.
    QCOMPARE(second.value(u"createdAt"_s).toDouble(), ReferenceDate::toSeconds(open.createdAt));
    TodosService::saveAll({});
    QCOMPARE(QJsonDocument::fromJson(readTodos()).array().size(), 0);
    // An empty list saves as an empty array and loads back empty.
    QVERIFY(TodosService::loadAll().isEmpty());
}

void TodosServiceTest::readsNullsAndRefusesBadElements_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("loads");
    // A null reminder and a numeric completedAt load; a missing note, an unknown repeat rule, a
    // date written as text, an id that is not a uuid, or a step without isCompleted each refuse
    // the file.
    QTest::newRow("null reminder") << u"reminder"_s << QJsonValue(QJsonValue::Null) << true;
    QTest::newRow("dated completion") << u"completedAt"_s << QJsonValue(12.0) << true;
    QTest::newRow("no note") << u"note"_s << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("unknown rule") << u"repeatRule"_s << QJsonValue(u"hourly"_s) << false;
    QTest::newRow("ISO date") << u"dueDate"_s << QJsonValue(u"2026-01-01"_s) << false;
    QTest::newRow("bad id") << u"id"_s << QJsonValue(u"x"_s) << false;
    QTest::newRow("step without flag") << u"steps"_s
                                       << QJsonValue(QJsonArray{QJsonObject{{u"id"_s, QUuid::createUuid().toString()},
                                                                            {u"title"_s, u"s"_s}}})
                                       << false;
}

void TodosServiceTest::readsNullsAndRefusesBadElements()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, loads);
    QJsonObject changed = validTask();
    // An undefined value means the key is removed.
    if (value.isUndefined())
        changed.remove(key);
    else
        changed.insert(key, value);
    // One good task plus the changed one; the expected count is 2 or 0, so one bad element drops
    // the whole list rather than only itself.
    writeTodos(QJsonDocument(QJsonArray{validTask(), changed}).toJson());
    QCOMPARE(TodosService::loadAll().size(), loads ? 2 : 0);
}

void TodosServiceTest::unreadableFileIsSetAsideForTheWriter()
{
    // A numeric id makes the file unreadable.
    writeTodos("[{\"id\": 1}]");
    QVERIFY(TodosService::loadAll().isEmpty());
    QVERIFY(QFile::exists(TodosService::fileURL())); // readers never move it
    // loadForEditing moves the unreadable file aside and reports where it now is.
    const TodosService::LoadResult result = TodosService::loadForEditing();
    QVERIFY(result.tasks.isEmpty());
    QVERIFY(!result.setAsidePath.isEmpty());
    QFile aside(result.setAsidePath);
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), QByteArray("[{\"id\": 1}]"));
    // The file is gone from its place, so the next call finds nothing to set aside.
    QVERIFY(TodosService::loadForEditing().setAsidePath.isEmpty()); // now simply missing
}

void TodosServiceTest::attachmentCopiesAndRefusedPaths()
{
    struct Case
    {
        QString name;
        QString suffix;
    };
    // The copy takes the id in upper case plus only the last suffix: .gz for archive.tar.gz, and
    // none for a name without a dot, for a suffix holding $, spaces or brackets, or for a
    // 17-letter suffix.
    for (const Case &c : {Case{u"report.pdf"_s, u".pdf"_s}, Case{u"archive.tar.gz"_s, u".gz"_s},
                          Case{u"README"_s, u""_s}, Case{u"x.$(rm -rf)"_s, u""_s},
                          Case{u"long.abcdefghijklmnopq"_s, u""_s}}) {
        const QString source = makeSource(c.name);
        const auto stored = TodoAttachmentsService::store(source);
        QVERIFY2(stored, qPrintable(c.name));
        QCOMPARE(stored->name, c.name);
        QCOMPARE(QFileInfo(stored->path).fileName(), stored->id.toString(QUuid::WithoutBraces).toUpper() + c.suffix);
        QCOMPARE(QFileInfo(stored->path).absolutePath(), TodoAttachmentsService::directory());
        QVERIFY(QFile::exists(source)); // copied, never moved
        // For a copy the service made, ownedCopyPath gives back the stored path.
        QCOMPARE(TodoAttachmentsService::ownedCopyPath(*stored), stored->path);
        TodoAttachmentsService::remove(*stored);
        QVERIFY(!QFile::exists(stored->path));
        TodoAttachmentsService::remove(*stored); // already gone: nothing happens
    }
    QVERIFY(!TodoAttachmentsService::store(QDir::temp().filePath(u"missing-file"_s)));
    // A missing source and a folder are both refused.
    QVERIFY(!TodoAttachmentsService::store(QDir::tempPath()));

    // A hand-edited path never reaches a delete.
    const QString victim = makeSource(u"victim.txt"_s);
    const QUuid id = QUuid::createUuid();
    // An outside file, a path climbing out with .., and the folder itself are all refused: remove
    // deletes nothing and ownedCopyPath is empty.
    for (const QString &path : QStringList{victim, TodoAttachmentsService::directory() + u"/../victim.txt"_s,
                                TodoAttachmentsService::directory()}) {
        TodoAttachmentsService::remove(TodoAttachment{id, u"v"_s, path});
        QVERIFY(TodoAttachmentsService::ownedCopyPath(TodoAttachment{id, u"v"_s, path}).isEmpty());
    }
    QVERIFY(QFile::exists(victim));
    QVERIFY(QDir(TodoAttachmentsService::directory()).exists());
}

void TodosServiceTest::storeOrdersAndSavesEachChange()
{
    QList<QList<TodoTask>> saves;
    QList<QUuid> reconciled;
    // Saves and reconciles go to these callbacks; the cancel callback is left empty.
    TodosStore store([&](const QList<TodoTask> &tasks) { saves.append(tasks); },
                     {[&](const TodoTask &task) { reconciled.append(task.id); }, {}});
    store.setSaveDelay(0); // each change saved at once
    // A title of only whitespace adds nothing and saves nothing.
    QVERIFY(!store.addTask(u" \n\t "_s));
    QVERIFY(saves.isEmpty());
    // Titles are trimmed.
    const TodoTask first = *store.addTask(u"  first \n"_s);
    QCOMPARE(first.title, u"first"_s);
    const TodoTask second = *store.addTask(u"second"_s);
    QCOMPARE(saves.size(), 2);
    // Each save hands over the whole current list; a new task goes at the end.
    QCOMPARE(saves.last(), store.tasks());
    QVERIFY(store.tasks().last().id == second.id);

    // Completing stamps completedAt, moves the task to done and reconciles it; toggling again
    // clears the stamp.
    store.toggleCompleted(first.id);
    QCOMPARE(store.done().first().id, first.id);
    QVERIFY(store.done().first().completedAt);
    QCOMPARE(reconciled, QList<QUuid>{first.id});
    store.toggleCompleted(first.id);
    QVERIFY(!store.task(first.id)->completedAt);
    QCOMPARE(store.ongoing().size(), 2);
    const qsizetype savedSoFar = saves.size();
    // Toggling an unknown id saves nothing.
    store.toggleCompleted(QUuid::createUuid());
    QCOMPARE(saves.size(), savedSoFar);

    // An edit writes even when nothing changed; an unknown id is ignored.
    store.updateTask(second.id, *store.task(second.id));
    QCOMPARE(saves.size(), savedSoFar + 1);
    store.updateTask(QUuid::createUuid(), second);
    QCOMPARE(saves.size(), savedSoFar + 1);

    // Undated completions come last, in list order.
    TodoTask a = TodoTask::withTitle(u"a"_s), b = TodoTask::withTitle(u"b"_s), c = TodoTask::withTitle(u"c"_s);
    a.isCompleted = b.isCompleted = c.isCompleted = true;
    c.completedAt = QDateTime::currentDateTimeUtc();
    QSignalSpy changed(&store, &TodosStore::tasksChanged);
    // tasksChanged fires only when the list differs, so the same list set twice emits once.
    store.setTasks({a, b, c});
    QCOMPARE(changed.size(), 1);
    store.setTasks({a, b, c});
    QCOMPARE(changed.size(), 1);
    // The dated completion comes first, then a and b in their list order.
    QCOMPARE(store.done().at(0).id, c.id);
    QCOMPARE(store.done().at(1).id, a.id);
    QCOMPARE(store.done().at(2).id, b.id);

    // Open tasks newest first; equal instants keep their list order.
    TodoTask x = TodoTask::withTitle(u"x"_s), y = x, z = TodoTask::withTitle(u"z"_s);
    // y copies x under a new id, so both share createdAt.
    y.id = QUuid::createUuid();
    // z is one second newer, so it leads the open tasks.
    z.createdAt = x.createdAt.addSecs(1);
    store.setTasks({x, y, z});
    QCOMPARE(store.ongoing().at(0).id, z.id);
    QCOMPARE(store.ongoing().at(1).id, x.id);
    QCOMPARE(store.ongoing().at(2).id, y.id);
}

void TodosServiceTest::storeDeleteRemovesCopiesAndCancels()
{
    QList<QUuid> cancelled;
    int saves = 0;
    // Only the cancel callback is set here.
    TodosStore store([&](const QList<TodoTask> &) { ++saves; }, {{}, [&](const QUuid &id) { cancelled.append(id); }});
    store.setSaveDelay(0);
    TodoTask task = TodoTask::withTitle(u"with files"_s);
    task.attachments = {*TodoAttachmentsService::store(makeSource(u"one.txt"_s)),
                        *TodoAttachmentsService::store(makeSource(u"two.png"_s))};
    // twin shares the task's id but holds its own attachment copy.
    TodoTask twin = task;
    twin.attachments = {*TodoAttachmentsService::store(makeSource(u"three.txt"_s))};
    store.setTasks({task, twin});
    // Deleting by id removes every task with it, but only the first match's copies are deleted and
    // cancel is called once.
    store.deleteTask(task.id);
    QVERIFY(store.tasks().isEmpty()); // both tasks of the id
    QVERIFY(!QFile::exists(task.attachments.at(0).path));
    QVERIFY(!QFile::exists(task.attachments.at(1).path));
    QVERIFY(QFile::exists(twin.attachments.at(0).path)); // only the first one's files
    QCOMPARE(cancelled, QList<QUuid>{task.id});
    store.deleteTask(QUuid::createUuid());
    // The total covers every save of the test, the delete of an unknown id included.
    QCOMPARE(saves, 2);
}

void TodosServiceTest::storeSavesChangesTogether()
{
    QList<QList<TodoTask>> saves;
    QList<QUuid> reconciled;
    QList<TodoTask> seen;
    {
        TodosStore store([&](const QList<TodoTask> &tasks) { saves.append(tasks); },
                         {[&](const TodoTask &task) { reconciled.append(task.id); }, {}});
        // With this delay edits are held until a flush or the store's end.
        store.setSaveDelay(3'600'000); // only a flush hands these over
        const TodoTask task = *store.addTask(u"draft"_s);
        QSignalSpy moved(&store, &TodosStore::tasksChanged);
        // taskChanged reports edits in place; tasksChanged, spied as moved, reports changes to the
        // lists.
        QSignalSpy changed(&store, &TodosStore::taskChanged);
        TodoTask typed = task;
        for (const QString &title : {u"d"_s, u"do"_s, u"done"_s}) {
            typed.title = title;
            store.updateTask(task.id, typed);
        }
        // Typing changes the task in place, its reminder at once, the file not yet.
        QCOMPARE(changed.size(), 3);
        // taskChanged carries the edited task's id as its first argument.
        QCOMPARE(changed.last().first().toUuid(), task.id);
        QCOMPARE(moved.size(), 0);
        // Each edit reconciles at once, unlike the held save.
        QCOMPARE(reconciled.size(), 3);
        QVERIFY(saves.isEmpty());
        QVERIFY(store.hasUnsavedChanges());

        // The writer's flush (quit, SIGTERM) hands the held changes over as one list.
        TodosWriter::shared().flush();
        // The three held edits arrive as one save holding the last title.
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves.last().first().title, u"done"_s);
        QVERIFY(!store.hasUnsavedChanges());
        TodosWriter::shared().flush();
        // A second flush with nothing held saves nothing.
        QCOMPARE(saves.size(), 1);

        // Completing moves the task between lists; the store's end saves what it still holds.
        typed.isCompleted = true;
        typed.completedAt = QDateTime::currentDateTimeUtc();
        // Completion moves the task between lists, so it emits tasksChanged and not taskChanged.
        store.updateTask(task.id, typed);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(changed.size(), 3);
        seen = store.tasks();
    }
    // Leaving the block destroyed the store, which saved the list it still held, equal to seen.
    QCOMPARE(saves.size(), 2);
    QCOMPARE(saves.last(), seen);

    // Unflushed, the held changes go by themselves a moment later.
    TodosStore store([&](const QList<TodoTask> &tasks) { saves.append(tasks); }, {[](const TodoTask &) {}, {}});
    // With a short delay, two quick adds are held together.
    store.setSaveDelay(10);
    store.addTask(u"a"_s);
    store.addTask(u"b"_s);
    // The two adds become one save, the third of the test, holding both tasks.
    QTRY_COMPARE_WITH_TIMEOUT(saves.size(), 3, 20000);
    QCOMPARE(saves.last().size(), 2);
}

void TodosServiceTest::writerKeepsTheNewestListAndFlushes()
{
    TodosStore store; // the shared writer
    for (int i = 0; i < 50; ++i)
        store.addTask(u"task %1"_s.arg(i));
    TodosWriter::shared().flush();
    // After the flush the file holds the newest list, all 50 tasks in store order.
    const QList<TodoTask> written = TodosService::loadAll();
    QCOMPARE(written.size(), 50);
    QCOMPARE(written, store.tasks());
}

CORVANE_TEST_MAIN(TodosServiceTest)
#include "TodosServiceTest.moc"
