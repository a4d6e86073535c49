/*
 * Computes when each calendar reminder should next fire in local time and keeps one single-shot
 * timer pointed at the nearest of them. arm stores the first fire after now in a hash keyed by id,
 * and disarm removes the entry; both then call aim. When the timer goes off it calls check. check
 * gathers every entry whose fire time has come, moves repeating ones on and drops one-shots,
 * re-aims the timer, and only then emits fired. All times come from the injected clock when one is
 * given.
 */
#include "Platform/ReminderScheduler.h"

#include <algorithm>

namespace corvane {

namespace {

// The timer never sleeps longer than this, so a wall clock that jumps, or a resume from suspend,
// is noticed within a minute.
constexpr qint64 kMaxSleepMs = 60'000;

// The local instant of day at the anchor's wall-clock minute. In a gap Qt moves the time on by
// the gap's length, which is the "fires after it" wanted here.
QDateTime at(QDate day, QTime time)
{
    const QDateTime result(day, time, Qt::LocalTime);
    // For a time the clock skipped, the fallback below counts from midnight. Example: anchor 02:30
    // on a night the clocks go from 02:00 to 03:00; midnight plus 9000 s lands on 03:30 local.
    if (result.isValid())
        return result;
    // A time the gap skipped: as long after midnight as the wall clock says, so after the gap.
    return QDateTime(day, QTime(0, 0), Qt::LocalTime).addSecs(time.msecsSinceStartOfDay() / 1000);
}

} // namespace

// Only the anchor's hour and minute are kept, so an anchor at 09:15:42 fires at 09:15:00 on each
// matching day.
std::optional<QDateTime> ReminderScheduler::nextFire(const QDateTime &anchor, ReminderRepeat repeat,
                                                     const QDateTime &after)
{
    const QDateTime local = anchor.toLocalTime();
    const QTime time(local.time().hour(), local.time().minute());
    const QDate anchorDay = local.date();
    // A one-shot reminder has a single candidate, the anchor's own day, and nothing is returned
    // once that minute is not after `after`.
    if (repeat == ReminderRepeat::none) {
        const QDateTime fire = at(anchorDay, time);
        return fire > after ? std::optional(fire) : std::nullopt;
    }
    // Never before the anchor itself; otherwise from the day of `after`.
    QDate day = std::max(anchorDay, after.toLocalTime().date().addDays(-1));
    switch (repeat) {
    case ReminderRepeat::daily:
        // Four days reach past any start. Example: after Jan 5 10:00, time 09:00, start Jan 4: Jan
        // 4 and Jan 5 fail, Jan 6 09:00 is returned.
        for (int i = 0; i < 4; ++i, day = day.addDays(1))
            if (at(day, time) > after)
                return at(day, time);
        break;
    case ReminderRepeat::weekly:
        // Steps forward to the anchor's weekday. Example: anchor Monday (1), start Thursday (4):
        // (1 - 4 + 7) % 7 = 4 days, which lands on Monday.
        day = day.addDays((anchorDay.dayOfWeek() - day.dayOfWeek() + 7) % 7);
        for (int i = 0; i < 3; ++i, day = day.addDays(7))
            if (at(day, time) > after)
                return at(day, time);
        break;
    case ReminderRepeat::monthly: {
        // Walks month by month from the first of the start month. A month without the anchor's
        // day-of-month builds an invalid date and is skipped, so an anchor on Jan 31 goes next to
        // Mar 31.
        QDate month(day.year(), day.month(), 1);
        for (int i = 0; i < 60; ++i, month = month.addMonths(1)) {
            const QDate candidate(month.year(), month.month(), anchorDay.day());
            if (candidate.isValid() && candidate >= anchorDay && at(candidate, time) > after)
                return at(candidate, time);
        }
        break;
    }
    case ReminderRepeat::yearly:
        // Twelve years reach the next leap day. Example: an anchor on 29 Feb 2024, after March
        // 2024: 2025 to 2027 are invalid dates, and 2028 is returned.
        for (int year = day.year(); year < day.year() + 12; ++year) {
            const QDate candidate(year, anchorDay.month(), anchorDay.day());
            if (candidate.isValid() && candidate >= anchorDay && at(candidate, time) > after)
                return at(candidate, time);
        }
        break;
    case ReminderRepeat::none:
        break;
    }
    return std::nullopt;
}

// An empty clock makes now() use the system's local time.
ReminderScheduler::ReminderScheduler(Clock clock, QObject *parent) : QObject(parent), m_clock(std::move(clock))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReminderScheduler::check);
}

QDateTime ReminderScheduler::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// A QHash insert replaces any entry with the same id. A reminder with no future fire removes any
// earlier entry for that id.
void ReminderScheduler::arm(const QString &id, const QDateTime &anchor, ReminderRepeat repeat)
{
    const auto next = nextFire(anchor, repeat, now());
    if (!next) {
        disarm(id);
        return;
    }
    m_entries.insert(id, {anchor, repeat, *next});
    aim();
}

void ReminderScheduler::disarm(const QString &id)
{
    if (m_entries.remove(id))
        aim();
}

std::optional<QDateTime> ReminderScheduler::pendingFire(const QString &id) const
{
    const auto found = m_entries.constFind(id);
    return found == m_entries.constEnd() ? std::nullopt : std::optional(found->next);
}

// The loop edits and erases entries while it walks them, so it advances the iterator by hand.
void ReminderScheduler::check()
{
    const QDateTime current = now();
    QList<std::pair<QString, QDateTime>> due;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->next > current) {
            ++it;
            continue;
        }
        // The instant the entry was due is what gets emitted, not the current time.
        due.append({it.key(), it->next});
        // A clock that jumped forward fires once, not once per missed repeat.
        if (const auto next = nextFire(it->anchor, it->repeat, current)) {
            it->next = *next;
            ++it;
        } else {
            it = m_entries.erase(it);
        }
    }
    // The table and the timer are settled before any signal goes out, so a slot that arms or
    // disarms, even the same id, works on the updated entries.
    aim();
    for (const auto &[id, instant] : due)
        Q_EMIT fired(id, instant);
}

void ReminderScheduler::aim()
{
    if (m_entries.isEmpty()) {
        m_timer.stop();
        return;
    }
    QDateTime nearest;
    for (const Entry &entry : std::as_const(m_entries))
        if (!nearest.isValid() || entry.next < nearest)
            nearest = entry.next;
    // An overdue fire gives a negative wait, clamped to 0, so it fires at once. A fire far away
    // waits 60 s; check then finds nothing due and aims again.
    const qint64 wait = std::clamp<qint64>(now().msecsTo(nearest), 0, kMaxSleepMs);
    m_timer.start(int(wait));
}

} // namespace corvane
