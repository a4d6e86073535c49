#pragma once

#include <expected>
#include <functional>
#include <type_traits>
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

// Hands a result to the GUI thread always through its event loop: a continuation attached to a
// future that is already finished would otherwise run at once, inside the caller (a view's
// constructor, before anyone listens for what it announces).
template <typename Result, typename Call> void postResult(Result &&result, Call &&call)
{
    QMetaObject::invokeMethod(
        MainThread::anchor(),
        [call = std::forward<Call>(call), result = std::forward<Result>(result)]() mutable {
            call(std::move(result));
        },
        Qt::QueuedConnection);
}

// Runs work on the pool and hands its result to done on the GUI thread while context lives,
// never before the caller returns to the event loop.
template <typename Work, typename Done> void run(QObject *context, Work &&work, Done &&done)
{
    using Result = std::invoke_result_t<std::decay_t<Work>>;
    (void)QtConcurrent::run(pool(), std::forward<Work>(work))
        .then([guarded = MainThread::guarded(context, std::forward<Done>(done))](Result result) mutable {
            postResult(std::move(result), std::move(guarded));
        });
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
    (void)QtConcurrent::run(pool(), std::forward<Work>(work))
        .then([guard, title, done = std::move(done)](std::expected<void, StateFile::Error> r) mutable {
            postResult(std::move(r),
                       [guard, title, done = std::move(done)](std::expected<void, StateFile::Error> r) {
                           if (!r)
                               reportFailure(title, r.error());
                           if (guard && done)
                               done(r);
                       });
        });
}

} // namespace corvane::ToolkitWork
