/*
 * Measures how long the user actually attends to each section of the main window and reports each
 * finished stay as a coarse duration bucket. SectionDwellClock is the pure counter. It opens a
 * stay on enter, adds capped steps on tick while the application is active and recently used, and
 * yields the finished stay on enter or finish. SectionDwellTracker drives the clock from a lazily
 * created repeating timer and checks the collecting gate before every action. It reads activity
 * through replaceable probes, whose default idle time comes from one application-wide
 * InputActivity event filter.
 */
#include "Services/SectionDwellTracker.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

#include "Services/AnalyticsService.h"

namespace corvane {

namespace {

// A step longer than this counts only this much, so a long gap between ticks, for example while
// the machine slept, adds at most 30 s.
constexpr double kMaxStepSeconds = 30;
// With no input for this long, steps stop counting until input arrives again.
constexpr double kIdleLimitSeconds = 60;

// Notes the moment of the application's last input event.
class InputActivity : public QObject
{
public:
    static InputActivity &shared()
    {
        // Created once on first use and never deleted. It is moved to the application's thread so
        // its filter runs there; without an application no filter is installed, and idle time
        // simply grows from creation.
        static InputActivity *activity = [] {
            auto *a = new InputActivity;
            a->m_sinceInput.start();
            if (QCoreApplication *app = QCoreApplication::instance()) {
                a->moveToThread(app->thread());
                app->installEventFilter(a);
            }
            return a;
        }();
        return *activity;
    }

    double idleSeconds() const { return m_sinceInput.elapsed() / 1000.0; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
            m_sinceInput.restart();
            break;
        default:
            break;
        }
        // Returning false lets every event continue to its target; the filter only observes.
        return false;
    }

private:
    QElapsedTimer m_sinceInput;
};

} // namespace

QString wireName(DwellBucket bucket)
{
    switch (bucket) {
    case DwellBucket::under1m:
        return QStringLiteral("under_1m");
    case DwellBucket::from1to5m:
        return QStringLiteral("1_5m");
    case DwellBucket::from5to15m:
        return QStringLiteral("5_15m");
    case DwellBucket::from15to60m:
        return QStringLiteral("15_60m");
    case DwellBucket::over1h:
        // over1h breaks out of the switch to the shared final return, which also covers any value
        // outside the enum.
        break;
    }
    return QStringLiteral("over_1h");
}

DwellBucket dwellBucketOf(double seconds)
{
    // Lower bounds are inclusive: 59.9 s is under1m, 60 s is from1to5m, and 900 s is from15to60m.
    if (seconds < 60)
        return DwellBucket::under1m;
    if (seconds < 300)
        return DwellBucket::from1to5m;
    if (seconds < 900)
        return DwellBucket::from5to15m;
    if (seconds < 3600)
        return DwellBucket::from15to60m;
    return DwellBucket::over1h;
}

std::optional<SectionDwell> SectionDwellClock::enter(const QString &key, const QDateTime &at)
{
    // Re-entering the open section leaves its counted seconds and last step untouched.
    if (section == key)
        return std::nullopt;
    std::optional<SectionDwell> finished;
    // The first enter returns none because no stay was open.
    if (section)
        finished = SectionDwell{*section, activeSeconds};
    section = key;
    activeSeconds = 0;
    // The new stay counts from the moment of entry, so the first tick measures from here.
    lastTick = at;
    return finished;
}

void SectionDwellClock::tick(const QDateTime &now, bool appActive, double idleSeconds)
{
    // Every condition must hold to count. Since lastTick still moves below, an inactive stretch is
    // skipped for good rather than counted at the next active tick.
    if (section && lastTick && appActive && idleSeconds < kIdleLimitSeconds) {
        const double elapsed = lastTick->msecsTo(now) / 1000.0;
        // A zero or negative gap, such as a clock that went back, adds nothing. Ticks 45 s apart
        // add 30.
        if (elapsed > 0)
            activeSeconds += std::min(elapsed, kMaxStepSeconds);
    }
    lastTick = now;
}

// The time argument is ignored; the stay ends with the seconds already counted by ticks.
std::optional<SectionDwell> SectionDwellClock::finish(const QDateTime &)
{
    std::optional<SectionDwell> finished;
    if (section)
        finished = SectionDwell{*section, activeSeconds};
    *this = {};
    return finished;
}

SectionDwellTracker::SectionDwellTracker(Gate isCollecting, QObject *parent)
    : QObject(parent), m_isCollecting(isCollecting ? std::move(isCollecting) : Gate(&AnalyticsService::isCollecting))
{
    // Outside a GUI application the probe reports inactive, so no time is ever counted.
    m_isActive = [] {
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
            && QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
    m_idleSeconds = &SectionDwellTracker::systemIdleSeconds;
    // Input is noted from now on.
    InputActivity::shared();
}

double SectionDwellTracker::systemIdleSeconds()
{
    return InputActivity::shared().idleSeconds();
}

bool SectionDwellTracker::isTimerRunning() const
{
    return m_timer && m_timer->isActive();
}

void SectionDwellTracker::setActivityProbe(std::function<bool()> isActive, std::function<double()> idleSeconds)
{
    m_isActive = std::move(isActive);
    m_idleSeconds = std::move(idleSeconds);
}

void SectionDwellTracker::sectionChanged(const QString &key, const QDateTime &now)
{
    // When collection is off, the open stay is discarded unreported and the timer stops.
    if (!m_isCollecting())
        return stop(now);
    if (const auto finished = m_clock.enter(key, now))
        report(*finished);
    // The timer is left running across section changes and is stopped only by flush or stop.
    startTimerIfNeeded();
}

void SectionDwellTracker::flush(const QDateTime &now)
{
    if (!m_isCollecting())
        return stop(now);
    if (const auto finished = m_clock.finish(now))
        report(*finished);
    if (m_timer)
        m_timer->stop();
}

void SectionDwellTracker::tick(const QDateTime &now)
{
    if (!m_isCollecting())
        return stop(now);
    m_clock.tick(now, m_isActive(), m_idleSeconds());
}

void SectionDwellTracker::stop(const QDateTime &at)
{
    if (m_timer)
        m_timer->stop();
    // The finished stay is deliberately dropped, which is how a stay ends without a report.
    m_clock.finish(at);
}

void SectionDwellTracker::startTimerIfNeeded()
{
    if (!m_timer) {
        // Owned by the tracker through its parent, and created only when a stay first opens.
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, [this] { tick(QDateTime::currentDateTimeUtc()); });
    }
    if (!m_timer->isActive())
        m_timer->start(m_intervalMs);
}

void SectionDwellTracker::report(const SectionDwell &dwell)
{
    // A stay with no counted seconds, for example one left before any active tick, is not
    // reported.
    if (dwell.seconds > 0)
        AnalyticsService::sectionDwell(dwell.section, dwell.bucket());
}

} // namespace corvane
