#pragma once

#include <QObject>
#include <QPointer>

#include <type_traits>
#include <utility>

// Continuations of futures on the main thread, for a context that may be deleted meanwhile:
//
//     future.then(MainThread::anchor(), MainThread::guarded(this, [this](Result r) { … }));
//
// QFuture::then(context, …) looks at the context on the thread that finishes the future and
// then posts to it, so a context the main thread deletes in between gets an event after its
// death. Here the event goes to the anchor, which is never deleted, and the context is looked
// at on its own thread, where it is deleted.
//
// done always runs from the event loop, never inside the caller: a continuation attached to a
// future that has already finished would otherwise run at once, before the caller has shown
// its waiting state or connected to what done announces.
namespace MainThread {

// An object on the main thread that is never deleted, so a worker may post to it at any time.
QObject *anchor();

namespace Detail {
template <typename Done, typename... A> struct GuardedCall
{
    QPointer<QObject> context;
    Done done;
    // Called once, on the main thread.
    void operator()(A... args)
    {
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context.data(),
            [done = std::move(done), ... values = std::decay_t<A>(std::forward<A>(args))]() mutable {
                done(std::move(values)...);
            },
            Qt::QueuedConnection);
    }
};
template <typename Call> struct Signature;
template <typename R, typename C, typename... A> struct Signature<R (C::*)(A...) const>
{
    template <typename Done> using Guarded = GuardedCall<Done, A...>;
};
template <typename R, typename C, typename... A> struct Signature<R (C::*)(A...)>
{
    template <typename Done> using Guarded = GuardedCall<Done, A...>;
};
} // namespace Detail

// done, run only while context lives. done takes what QFuture::then would give it.
template <typename Done> auto guarded(QObject *context, Done &&done)
{
    Q_ASSERT(context && context->thread() == anchor()->thread());
    using Plain = std::decay_t<Done>;
    using Guarded = typename Detail::Signature<decltype(&Plain::operator())>::template Guarded<Plain>;
    return Guarded{context, std::forward<Done>(done)};
}

} // namespace MainThread
