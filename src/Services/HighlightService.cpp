/*
 * Highlights text through a long-lived node helper process. highlight stores a request under a
 * fresh id in m_pending, ensureStarted launches the helper when needed, and the request goes to
 * its stdin as one JSON line. readAnswers splits stdout into lines, parses each on a one-thread
 * pool and passes the result to finish on the main thread. A 100 ms timer checks request ages. An
 * overdue request, a helper exit or a failed start runs failAll, which ends every pending request
 * without a result and drops the process. m_failures counts failures since the last good answer;
 * at kMaxFailures no new helper is started.
 */
#include "Services/HighlightService.h"

#include <future>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/MainThread.h"
#include "Platform/StateFile.h"
#include "Services/ContextHookService.h"

static void initHighlighterResources()
{
    Q_INIT_RESOURCE(highlighter);
}

namespace corvane {

namespace {

// The bundled helper, written to the data folder when it differs from what is there.
QString writtenHelperScript()
{
    // The static initialiser registers the resource only once, on the first call.
    static const bool initialised = (initHighlighterResources(), true);
    Q_UNUSED(initialised);
    const QString folder = ContextHookService::scriptFolder();
    QFile source(QStringLiteral(":/highlighter/highlighter.js"));
    if (folder.isEmpty() || !source.open(QIODevice::ReadOnly))
        return {};
    const QString path = folder + QStringLiteral("/highlighter.js");
    const QByteArray text = source.readAll();
    if (!StateFile::holds(path, text) && !StateFile::writeAtomically(path, text))
        return {};
    return path;
}

QThreadPool *parsePool()
{
    // One thread means answers are parsed and handed on in the order they were read.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return pool;
}

std::optional<HighlightResult> parseAnswer(const QJsonObject &answer)
{
    // A helper reply carrying an "error" key ends that request without a result.
    if (answer.contains(QStringLiteral("error")))
        return std::nullopt;
    HighlightResult result;
    result.language = answer.value(QStringLiteral("language")).toString();
    const QJsonArray runs = answer.value(QStringLiteral("runs")).toArray();
    result.runs.reserve(runs.size());
    for (const QJsonValue &value : runs) {
        const QJsonArray run = value.toArray();
        // Each run must be [start, end, scopes]; any other shape is skipped.
        if (run.size() != 3)
            continue;
        HighlightRun parsed{run.at(0).toInt(), run.at(1).toInt(), {}};
        for (const QJsonValue &scope : run.at(2).toArray())
            parsed.scopes.append(scope.toString());
        // Empty or reversed runs such as [5, 5] and runs starting below zero are dropped.
        if (parsed.end > parsed.start && parsed.start >= 0)
            result.runs.append(std::move(parsed));
    }
    return result;
}

} // namespace

HighlightService &HighlightService::instance()
{
    static auto *service = [] {
        auto *made = new HighlightService;
        // Moved to the application thread, so its timer and queued calls run there even when the
        // first call comes from a worker. This needs a QCoreApplication to exist.
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return *service;
}

HighlightService::HighlightService(QObject *parent) : QObject(parent)
{
    m_deadlineTimer = new QTimer(this);
    // The deadline is polled every 100 ms, so with the 15000 ms default an overdue request is
    // noticed within about 15.1 s.
    m_deadlineTimer->setInterval(100);
    connect(m_deadlineTimer, &QTimer::timeout, this, &HighlightService::checkDeadline);
}

void HighlightService::setHelper(const QString &nodeProgram, const QString &script)
{
    // Ends requests aimed at the old helper and kills that process before the new program is set.
    failAll();
    m_node = nodeProgram;
    m_script = script;
    m_helperChosen = true;
    m_failures = 0;
}

bool HighlightService::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool HighlightService::ensureStarted()
{
    if (m_process && m_process->state() != QProcess::NotRunning)
        return true;
    // After kMaxFailures failures in a row, nothing restarts the helper until setHelper resets the
    // count.
    if (m_failures >= kMaxFailures)
        return false;
    if (!m_helperChosen) {
        m_node = QStandardPaths::findExecutable(QStringLiteral("node"));
        m_script = writtenHelperScript();
        m_helperChosen = true;
    }
    // Without node or the script, no later attempt can succeed, so the count jumps straight to the
    // limit.
    if (m_node.isEmpty() || m_script.isEmpty()) {
        m_failures = kMaxFailures;
        return false;
    }
    if (m_process)
        m_process->deleteLater();
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    QProcess *process = m_process;
    // Each handler compares against m_process, so signals from a replaced helper are ignored.
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process == m_process)
            readAnswers();
    });
    connect(process, &QProcess::finished, this, [this, process] {
        if (process != m_process)
            return;
        ++m_failures;
        failAll();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (process == m_process && error == QProcess::FailedToStart) {
            ++m_failures;
            failAll();
        }
    });
    m_buffer.clear();
    process->start(m_node, {m_script});
    return true;
}

void HighlightService::highlight(const QString &language, const QString &text, QObject *context, Done done)
{
    const qint64 id = m_nextId++;
    // The entry exists before ensureStarted, so the failure path can still finish it with the same
    // id.
    m_pending.insert(id, Pending{context, context != nullptr, std::move(done), {}});
    m_pending[id].started.start();
    if (!ensureStarted()) {
        // Queued, so `done` never runs inside the caller's own call to highlight.
        QMetaObject::invokeMethod(this, [this, id] { finish(id, std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    const QJsonObject request{{QStringLiteral("id"), id}, {QStringLiteral("language"), language},
                              {QStringLiteral("text"), text}};
    // Compact JSON contains no raw newlines, so the trailing '\n' marks the end of one request for
    // the helper.
    m_process->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    if (!m_deadlineTimer->isActive())
        m_deadlineTimer->start();
}

std::optional<HighlightResult> HighlightService::highlightBlocking(const QString &language, const QString &text)
{
    const QCoreApplication *app = QCoreApplication::instance();
    // On the main thread the queued request could only run after this function returns, so it
    // gives up at once.
    if (!app || QCoreApplication::closingDown() || QThread::currentThread() == app->thread())
        return std::nullopt;
    // Shared, so the callback can still set a value after this function has given up and returned.
    auto promise = std::make_shared<std::promise<std::optional<HighlightResult>>>();
    std::future<std::optional<HighlightResult>> answer = promise->get_future();
    HighlightService &service = instance();
    QMetaObject::invokeMethod(
        &service,
        [&service, promise, language, text] {
            service.highlight(language, text, nullptr,
                              [promise](std::optional<HighlightResult> result) { promise->set_value(std::move(result)); });
        },
        Qt::QueuedConnection);
    // The service's own deadline ends every request; this only guards a main thread that is gone
    // or shutting down (it then waits for this worker and never answers).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (QCoreApplication::closingDown() || !QCoreApplication::instance() ||
            std::chrono::steady_clock::now() >= giveUp)
            return std::nullopt;
    }
    return answer.get();
}

void HighlightService::readAnswers()
{
    // Bytes after the last newline stay in m_buffer until the rest of that line arrives.
    m_buffer += m_process->readAllStandardOutput();
    qsizetype newline;
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        QByteArray line = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        // A long file's answer takes tens of milliseconds to read: on one worker, so answers
        // stay in order and the GUI thread only hands them on.
        QtConcurrent::run(parsePool(), [line = std::move(line)] {
            const QJsonObject answer = QJsonDocument::fromJson(line).object();
            // A line without an id gets -1, which matches no pending request.
            return std::pair(answer.value(QStringLiteral("id")).toInteger(-1), parseAnswer(answer));
        }).then(MainThread::anchor(), MainThread::guarded(this, [this](std::pair<qint64, std::optional<HighlightResult>> parsed) {
            if (!m_pending.contains(parsed.first))
                return; // ended meanwhile (deadline, restart)
            // Only a delivered answer resets the failure count.
            m_failures = 0;
            finish(parsed.first, std::move(parsed.second));
            if (m_pending.isEmpty())
                m_deadlineTimer->stop();
        }));
    }
}

void HighlightService::finish(qint64 id, std::optional<HighlightResult> result)
{
    // take() removes the entry even when its callback is not run.
    Pending pending = m_pending.take(id);
    // hasContext tells "no context given" apart from a context that was destroyed, which the
    // QPointer then reports as null.
    if (!pending.done || (pending.hasContext && !pending.context))
        return;
    pending.done(std::move(result));
}

void HighlightService::failAll()
{
    m_deadlineTimer->stop();
    const QList<qint64> ids = m_pending.keys();
    QHash<qint64, Pending> pending;
    // m_pending is empty before any callback is queued, so new requests those callbacks make are
    // not ended here.
    pending.swap(m_pending);
    for (const qint64 id : ids) {
        Pending &entry = pending[id];
        if (entry.done && (!entry.hasContext || entry.context))
            QMetaObject::invokeMethod(this, [done = std::move(entry.done)] { done(std::nullopt); },
                                      Qt::QueuedConnection);
    }
    if (m_process) {
        QProcess *process = std::exchange(m_process, nullptr);
        // Disconnected before the kill, so the finished signal cannot run failAll again or count a
        // second failure.
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
        process->deleteLater();
    }
}

void HighlightService::checkDeadline()
{
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        // One overdue request restarts the helper and so ends every pending request.
        if (it->started.elapsed() > m_deadlineMs) {
            // A stuck helper answers nothing after this one either: start afresh.
            ++m_failures;
            ++m_restarts;
            failAll();
            Q_EMIT helperRestarted();
            return;
        }
    }
    // With nothing pending, the timer stops until the next request starts it.
    if (m_pending.isEmpty())
        m_deadlineTimer->stop();
}

} // namespace corvane
