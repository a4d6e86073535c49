#include "Services/TodosService.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include "Platform/OrderedJson.h"
#include "Platform/StateFile.h"

namespace corvane {

namespace TodosService {

namespace {

// One malformed element makes the whole result empty rather than a shorter list.
std::optional<QList<TodoTask>> decodeAll(const QJsonDocument &document)
{
    QList<TodoTask> tasks;
    for (const QJsonValue &value : document.array()) {
        auto task = TodoJson::decode(value);
        if (!task)
            return std::nullopt;
        tasks.append(std::move(*task));
    }
    return tasks;
}

void writeTo(const QString &path, const QList<TodoTask> &tasks)
{
    QDir().mkpath(QFileInfo(path).path());
    (void)StateFile::writeAtomically(path, encode(tasks));
}

} // namespace

QString todosDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvane Lite");
}

QString fileURL()
{
    return todosDirectory() + QStringLiteral("/todos.json");
}

QList<TodoTask> loadAll()
{
    const StateFile::JsonReadResult read = StateFile::readJsonFile(fileURL(), StateFile::JsonShape::Array);
    if (read.status != StateFile::JsonStatus::Ok)
        return {};
    return decodeAll(read.document).value_or(QList<TodoTask>());
}

LoadResult loadForEditing()
{
    const StateFile::JsonReadResult read = StateFile::readJsonFile(fileURL(), StateFile::JsonShape::Array);
    // A missing file is a first start: an empty list and nothing set aside.
    if (read.status == StateFile::JsonStatus::Missing)
        return {};
    if (read.status == StateFile::JsonStatus::Ok)
        if (auto tasks = decodeAll(read.document))
            return {std::move(*tasks), {}};
    // Kept aside before the next change writes the new list over it.
    return {{}, StateFile::setAside(fileURL())};
}

QByteArray encode(const QList<TodoTask> &tasks)
{
    OrderedJson array = OrderedJson::array();
    for (const TodoTask &task : tasks)
        array.append(TodoJson::encode(task));
    return array.toJson();
}

void saveAll(const QList<TodoTask> &tasks)
{
    writeTo(fileURL(), tasks);
}

} // namespace TodosService

TodosWriter &TodosWriter::shared()
{
    static TodosWriter writer;
    return writer;
}

TodosWriter::TodosWriter()
{
    // One thread, so two writes never run side by side and an older list cannot finish after a
    // newer one.
    m_pool.setMaxThreadCount(1);
}

TodosWriter::~TodosWriter()
{
    flush();
}

void TodosWriter::enqueue(const QList<TodoTask> &tasks)
{
    QMutexLocker lock(&m_mutex);
    // The newest list replaces any list still waiting; the file path is fixed at this moment.
    m_pending = std::make_pair(TodosService::fileURL(), tasks);
    // A drain already running picks the new list up in its loop.
    if (m_running)
        return;
    m_running = true;
    m_pool.start([this] { drain(); });
}

void TodosWriter::drain()
{
    for (;;) {
        std::pair<QString, QList<TodoTask>> job;
        {
            QMutexLocker lock(&m_mutex);
            // m_running is cleared under the same lock enqueue checks, so a list enqueued right
            // after always finds a drain running or starts one.
            if (!m_pending) {
                m_running = false;
                return;
            }
            job = std::move(*m_pending);
            m_pending.reset();
        }
        // The disk write happens outside the lock, so enqueue never waits on it.
        QDir().mkpath(QFileInfo(job.first).path());
        (void)StateFile::writeAtomically(job.first, TodosService::encode(job.second));
    }
}

void TodosWriter::flush()
{
    // The callbacks are swapped out and run without the lock, so a handOver may call enqueue,
    // which takes the same mutex.
    QHash<const void *, std::function<void()>> held;
    {
        QMutexLocker lock(&m_mutex);
        held.swap(m_held);
    }
    for (const auto &handOver : std::as_const(held))
        handOver();
    // Waits for the drain that a handed-over change may have started.
    m_pool.waitForDone();
}

void TodosWriter::hold(const void *holder, std::function<void()> handOver)
{
    QMutexLocker lock(&m_mutex);
    m_held.insert(holder, std::move(handOver));
}

void TodosWriter::release(const void *holder)
{
    QMutexLocker lock(&m_mutex);
    m_held.remove(holder);
}

} // namespace corvane
