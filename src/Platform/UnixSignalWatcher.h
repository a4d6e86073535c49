#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace corvane {

// Turns SIGTERM and SIGINT into a Qt signal on the main thread through a
// self-pipe: the handler only writes the signal number, so the quit work runs
// in the event loop, never inside the handler. One watcher per process.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignalWatcher(const QList<int> &signalNumbers, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPipe();

    QList<int> m_signals;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace corvane
