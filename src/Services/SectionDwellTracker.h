#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QString>

class QTimer;

namespace corvane {

// The coarse duration a finished stay is reported with.
enum class DwellBucket
{
    under1m,
    from1to5m,
    from5to15m,
    from15to60m,
    over1h
};

// "under_1m", "1_5m", "5_15m", "15_60m", "over_1h".
QString wireName(DwellBucket bucket);
DwellBucket dwellBucketOf(double seconds);

// A finished stay in one section: its key and the attended seconds counted for it.
struct SectionDwell
{
    QString section;
    double seconds = 0;
    DwellBucket bucket() const { return dwellBucketOf(seconds); }
    bool operator==(const SectionDwell &) const = default;
};

// The pure part of the tracker: one open stay, counted in timer steps. Reads no clock.
struct SectionDwellClock
{
    std::optional<QString> section;
    double activeSeconds = 0;
    std::optional<QDateTime> lastTick;

    // Opens a stay for the key and returns the one it ends; the same key again changes nothing.
    std::optional<SectionDwell> enter(const QString &key, const QDateTime &at);
    // Counts the time since the last step (at most 30 s) while the application is active and
    // the user touched it within the last minute; always moves the last step to now.
    void tick(const QDateTime &now, bool appActive, double idleSeconds);
    // Ends the open stay, if any, and empties the clock.
    std::optional<SectionDwell> finish(const QDateTime &at);

    bool operator==(const SectionDwellClock &) const = default;
};

// Measures the attended time the user spends in each section of the main window and reports
// each finished stay as "section_dwell", only while analytics collects. Main thread.
class SectionDwellTracker : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimerIntervalMs = 15000;
    using Gate = std::function<bool()>;

    // Without a gate, AnalyticsService::isCollecting().
    explicit SectionDwellTracker(Gate isCollecting = {}, QObject *parent = nullptr);

    void sectionChanged(const QString &key, const QDateTime &now);
    void flush(const QDateTime &now);
    void tick(const QDateTime &now);

    const SectionDwellClock &clock() const { return m_clock; }
    bool isTimerRunning() const;
    // Tests replace the application's activity and the step interval.
    void setActivityProbe(std::function<bool()> isActive, std::function<double()> idleSeconds);
    void setTimerInterval(int milliseconds) { m_intervalMs = milliseconds; }

    // Seconds since the last keyboard, mouse or touch input the application received (X11
    // gives no portable session-wide idle time).
    static double systemIdleSeconds();

private:
    void stop(const QDateTime &at);
    void startTimerIfNeeded();
    void report(const SectionDwell &dwell);

    Gate m_isCollecting;
    std::function<bool()> m_isActive;
    std::function<double()> m_idleSeconds;
    SectionDwellClock m_clock;
    QTimer *m_timer = nullptr;
    int m_intervalMs = kTimerIntervalMs;
};

} // namespace corvane
