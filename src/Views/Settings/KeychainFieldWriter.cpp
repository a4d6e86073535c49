/*
 * Runs every keychain write on a shared single-thread pool and returns to the main thread when
 * each one finishes. write keeps only the newest text in m_pending, and it starts a job only when
 * none is running. When a job finishes, a newer pending text starts next; otherwise written is
 * emitted, and a writer already released by finishAndDelete deletes itself.
 */
#include "Views/Settings/KeychainFieldWriter.h"
#include "Platform/MainThread.h"

#include <QtConcurrent/QtConcurrentRun>

namespace corvane {

namespace {

// One thread: the writes of every field keep their order.
QThreadPool *writerPool()
{
    // Created on first use and never deleted; every writer shares it.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

} // namespace

KeychainFieldWriter::KeychainFieldWriter(Write write, QObject *parent) : QObject(parent), m_write(std::move(write)) {}

void KeychainFieldWriter::write(const QString &text)
{
    m_pending = text;
    if (!m_running)
        startNext();
}

void KeychainFieldWriter::finishAndDelete()
{
    // Detaching from the parent keeps the parent's deletion from destroying the writer while a
    // write is under way.
    setParent(nullptr);
    m_released = true;
    if (!m_running)
        deleteLater();
}

void KeychainFieldWriter::startNext()
{
    // Takes the pending text and leaves m_pending empty; both callers start it only when a text is
    // pending.
    const QString text = *std::exchange(m_pending, std::nullopt);
    m_running = true;
    QtConcurrent::run(writerPool(), [write = m_write, text] { return write(text); })
        .then(MainThread::anchor(),
              MainThread::guarded(
                  this, [this](const std::expected<void, KeychainService::KeychainError> &result) {
                      m_running = false;
                      // A result superseded by newer text is dropped, so written reports only the
                      // newest write.
                      if (m_pending)
                          return startNext();
                      Q_EMIT written(result ? std::nullopt : std::optional(result.error().description()));
                      if (m_released)
                          deleteLater();
                  }));
}

} // namespace corvane
