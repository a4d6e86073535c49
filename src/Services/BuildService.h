#pragma once

#include <functional>
#include <optional>

#include <QList>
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
// SIGTERM to the process's whole group, SIGKILL to what is left of it after kKillGraceMs.
void terminate(QProcess *process);
constexpr int kKillGraceMs = 3000;
// The same for several at once, waiting for their ends (at quit, when no event loop is left
// to finish them): every group is asked first, and all share one grace time.
void terminateAndWait(const QList<QProcess *> &processes);

// The command proposed for a folder from the project it holds (Xcode, Swift
// package, Node, Rust, Go, make), or none. Reads files only.
std::optional<QString> suggestedCommand(const QString &folder);

} // namespace BuildService

} // namespace corvane
