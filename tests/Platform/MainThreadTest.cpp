/*
 * Tests MainThread::anchor and MainThread::guarded, passed together to QFuture::then so a
 * continuation runs on the main thread and only while a given QObject lives. One case covers a
 * value argument, a QFuture argument and a mutable callback with no argument; the other races
 * deleting the context against a worker finishing the future, 500 times.
 */
#include <QCoreApplication>
#include <QPromise>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <thread>

#include "Platform/MainThread.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class MainThreadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversOnTheMainThreadInEveryForm();
    void contextDeletedWhileTheWorkerFinishesIsNeverCalled();
};

void MainThreadTest::deliversOnTheMainThreadInEveryForm()
{
    QObject context;
    QThread *const main = QThread::currentThread();
    QThread *workerThread = nullptr;
    QList<QString> calls;
    // record checks the thread on every call; it and calls are captured by reference, so they must
    // outlive all three continuations, which the QTRY_COMPARE below waits for.
    auto record = [&](const QString &call) {
        QCOMPARE(QThread::currentThread(), main);
        calls.append(call);
    };

    QtConcurrent::run([&workerThread] {
        workerThread = QThread::currentThread();
        return 7;
    }).then(MainThread::anchor(), MainThread::guarded(&context, [&record](int value) {
                record(QStringLiteral("value %1").arg(value));
            }));
    QtConcurrent::run([] {
        return QStringLiteral("text");
    }).then(MainThread::anchor(), MainThread::guarded(&context, [&record](QFuture<QString> future) {
                record(QStringLiteral("future ") + future.takeResult());
            }));
    // A mutable continuation keeps what it changes.
    QtConcurrent::run([] {}).then(MainThread::anchor(),
                                  MainThread::guarded(&context, [&record, count = 2]() mutable {
                                      // count starts at 2 in the closure, so "void 3" shows the
                                      // wrapper lets the mutable closure change its own copy.
                                      ++count;
                                      record(QStringLiteral("void %1").arg(count));
                                  }));

    QTRY_COMPARE(calls.size(), 3);
    QVERIFY(workerThread && workerThread != main);
    // Sorted because the three workers may finish in any order.
    std::ranges::sort(calls);
    QCOMPARE(calls, (QList<QString>{QStringLiteral("future text"), QStringLiteral("value 7"),
                                    QStringLiteral("void 3")}));
}

// The worker finishes the future while the main thread deletes the context. Nothing may be
// posted to the dead context (the sanitizer build sees that), and done must not run.
void MainThreadTest::contextDeletedWhileTheWorkerFinishesIsNeverCalled()
{
    int calls = 0;
    for (int round = 0; round < 500; ++round) {
        // A fresh context each round, deleted while the worker finishes the promise.
        auto *context = new QObject;
        QPromise<int> promise;
        promise.start();
        promise.future().then(MainThread::anchor(), MainThread::guarded(context, [&calls](int) { ++calls; }));
        // The worker spins on go so that finishing the future and deleting the context happen as
        // close together as possible.
        std::atomic<bool> go = false;
        std::thread worker([&] {
            while (!go.load())
                std::this_thread::yield();
            promise.addResult(round);
            promise.finish();
        });
        go = true;
        delete context;
        worker.join();
        // Running the events posted to the anchor delivers anything queued this round, so a call
        // that got through would be counted before the next round.
        QCoreApplication::sendPostedEvents(MainThread::anchor());
    }
    QCOMPARE(calls, 0);

    // And a context that lives still hears.
    QObject alive;
    QPromise<int> promise;
    promise.start();
    // The living context gets the value 5 through the same path.
    promise.future().then(MainThread::anchor(),
                          MainThread::guarded(&alive, [&calls](int value) { calls = value; }));
    std::thread([&promise] {
        promise.addResult(5);
        promise.finish();
    }).join();
    QTRY_COMPARE(calls, 5);
}

CORVANE_TEST_MAIN(MainThreadTest)
#include "MainThreadTest.moc"
