#pragma once

#include <chrono>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

// Waits for "nothing more happens" checks: each ends when the work that could
// still make something happen has ended, however slow the machine is.
namespace corvane::test {

// Delivers every event already posted to this thread, deferred deletions too.
inline void drainPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Waits until the pool runs nothing and every continuation it posted here has
// run (a continuation may start more work: that is waited for as well).
inline bool drainPool(QThreadPool *pool, int timeoutMs = 60000)
{
    int idleChecks = 0;
    return QTest::qWaitFor(
        [&] {
            drainPostedEvents();
            idleChecks = pool->activeThreadCount() == 0 ? idleChecks + 1 : 0;
            return idleChecks >= 3;
        },
        timeoutMs);
}

// Runs the event loop until every timer due within `span` from now has fired:
// due timers fire in the order of their deadlines, so a precise timer started
// now with that interval fires after all of them.
inline bool waitPastDueTimers(std::chrono::milliseconds span)
{
    QTimer sentinel;
    sentinel.setSingleShot(true);
    sentinel.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&sentinel, &QTimer::timeout);
    sentinel.start(span);
    return fired.wait(int(span.count()) + 60000);
}

} // namespace corvane::test
