/*
 * Start-up probe support. installIfRequested attaches an event filter to the window's native
 * handle. That filter prints the first-expose time once, then schedules the application to quit.
 * The filter is parented to the handle, so it lives and dies with the window's handle.
 */
#include "app/StartupProbe.h"

#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace corvane::StartupProbe {

namespace {

class ExposeWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // isExposed() screens out Expose events that report the window as hidden. m_reported stops
        // a second print before the quit takes effect.
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && !m_reported) {
            m_reported = true;
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf(
                "first-expose %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
            // Queued on a zero timer, so quitting waits until this event has been handled.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_reported = false;
};

} // namespace

void installIfRequested(QWidget *window)
{
    if (!qEnvironmentVariableIsSet(kEnvironmentVariable))
        return;
    QWindow *handle = window->windowHandle();
    // A widget has a native handle only once it has been shown or created, hence the header's
    // precondition.
    if (!handle) {
        std::fprintf(stderr, "startup probe: the window has no native handle yet\n");
        return;
    }
    handle->installEventFilter(new ExposeWatcher(handle));
}

} // namespace corvane::StartupProbe
