#pragma once

#include <expected>
#include <functional>
#include <utility>

#include <QFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include "Platform/MainThread.h"
#include "Platform/StateFile.h"

namespace corvane::ToolkitWork {

// The one worker that does the customisation views' file work, in the order it was asked for:
// a save queued before a deletion or a listing lands before it.
QThreadPool *pool();

// Runs work on the pool and hands its result to done on the GUI thread while context lives.
template <typename Work, typename Done> void run(QObject *context, Work &&work, Done &&done)
{
    QtConcurrent::run(pool(), std::forward<Work>(work))
        .then(MainThread::anchor(), MainThread::guarded(context, std::forward<Done>(done)));
}

// The error toast of a failed write or deletion: what failed and why. Shown even when the
// view that asked is gone.
void reportFailure(const QString &title, const StateFile::Error &error);

// Runs a file change on the pool; a failure is reported with title, and done (optional) learns
// the outcome while context lives.
template <typename Work>
void change(QObject *context, const QString &title, Work &&work,
            std::function<void(const std::expected<void, StateFile::Error> &)> done = {})
{
    QPointer<QObject> guard(context);
    QtConcurrent::run(pool(), std::forward<Work>(work))
        .then(MainThread::anchor(), [guard, title, done = std::move(done)](std::expected<void, StateFile::Error> r) {
            if (!r)
                reportFailure(title, r.error());
            if (guard && done)
                done(r);
        });
}

} // namespace corvane::ToolkitWork
