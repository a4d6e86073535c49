/*
 * Keeps the largest interval between consecutive timer ticks and charges it to the step that was
 * current when the late tick came. setStep and stop tick first, so the time up to that call lands
 * on the ending step. An m_lastTick of -1 means no measurement is running.
 */
#include "support/StallWatchdog.h"

StallWatchdog::StallWatchdog(int tickMs, QObject *parent) : QObject(parent) {
  m_timer.setTimerType(Qt::PreciseTimer);
  m_timer.setInterval(tickMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
  m_clock.start();
}

void StallWatchdog::start() {
  m_lastTick = m_clock.elapsed();
  m_timer.start();
}

void StallWatchdog::stop() {
  // A final tick counts the gap since the last timer tick before measuring ends.
  tick();
  m_timer.stop();
  m_lastTick = -1;
}

void StallWatchdog::setStep(const QString &step) {
  // The gap up to now belongs to the step that is ending.
  if (m_timer.isActive())
    tick();
  m_step = step;
}

void StallWatchdog::reset() {
  m_longestMs = 0;
  m_longestStep.clear();
  if (m_timer.isActive())
    m_lastTick = m_clock.elapsed();
}

QString StallWatchdog::describe() const {
  return QStringLiteral("longest GUI-thread stall %1 ms during \"%2\"").arg(m_longestMs).arg(m_longestStep);
}

void StallWatchdog::tick() {
  const qint64 now = m_clock.elapsed();
  // The first tick after construction or stop only sets the baseline and measures nothing.
  if (m_lastTick >= 0) {
    const qint64 gap = now - m_lastTick;
    if (gap > m_longestMs) {
      m_longestMs = gap;
      m_longestStep = m_step;
    }
  }
  m_lastTick = now;
}
