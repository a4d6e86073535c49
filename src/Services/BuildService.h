#pragma once

#include <functional>

#include <QProcess>
#include <QString>

namespace corvane {

// Runs a pane's build or run command through the login shell in a process group
// of its own, so stopping it stops everything it started.
namespace BuildService {

// Output arrives decoded as one UTF-8 stream (a character split between reads
// stays whole) on the main thread; the exit status too (-1 when it could not start).
QProcess *run(const QString &command, const QString &folder, std::function<void(const QString &)> onOutput,
              std::function<void(int32_t)> onExit, QObject *parent = nullptr);
// SIGTERM to the process's whole group.
void terminate(QProcess *process);

} // namespace BuildService

} // namespace corvane
