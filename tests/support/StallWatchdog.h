#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// Measures how long the GUI thread stops answering: a timer ticks on it every few
// milliseconds and the longest gap between two ticks is kept, with the step that was
// running when it happened. Tests name their steps and assert the longest gap.
class StallWatchdog : public QObject {
public:
  explicit StallWatchdog(int tickMs = 5, QObject *parent = nullptr);

  void start();
  void stop();
  // Names what happens from now on; a gap is charged to the step that was current when it ended.
  void setStep(const QString &step);
  // Forgets the longest gap so far (e.g. after start-up, which is allowed to be slow).
  void reset();

  qint64 longestGapMs() const { return m_longestMs; }
  QString longestGapStep() const { return m_longestStep; }
  QString describe() const;

private:
  void tick();

  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_lastTick = -1;
  qint64 m_longestMs = 0;
  QString m_step;
  QString m_longestStep;
};
