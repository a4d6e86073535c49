#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>

namespace corvane {

enum class ReminderRepeat { none, daily, weekly, monthly, yearly };

// Calendar reminders: each fires at its anchor's local wall-clock minute, once or on every
// day, week, month or year after. One timer aims at the nearest due minute but never sleeps
// longer than a minute, so suspend, clock and time-zone changes are caught. Main thread.
class ReminderScheduler : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The first fire strictly after `after`, in local time: a day the rule has no date for
    // (the 31st, 29 February) is skipped, a minute lost to a daylight-saving gap fires after
    // the gap. None for a one-shot reminder already past.
    static std::optional<QDateTime> nextFire(const QDateTime &anchor, ReminderRepeat repeat, const QDateTime &after);

    explicit ReminderScheduler(Clock clock = {}, QObject *parent = nullptr);

    void arm(const QString &id, const QDateTime &anchor, ReminderRepeat repeat);
    void disarm(const QString &id);
    std::optional<QDateTime> pendingFire(const QString &id) const;
    QStringList armedIds() const { return m_entries.keys(); }
    // Fires everything due now and aims the timer again; the timer calls it.
    void check();
    QTimer &timer() { return m_timer; }

Q_SIGNALS:
    void fired(const QString &id, const QDateTime &instant);

private:
    struct Entry
    {
        QDateTime anchor;
        ReminderRepeat repeat;
        QDateTime next;
    };
    QDateTime now() const;
    void aim();

    Clock m_clock;
    QHash<QString, Entry> m_entries;
    QTimer m_timer;
};

} // namespace corvane
