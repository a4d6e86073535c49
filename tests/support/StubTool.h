#pragma once

#include <QByteArray>
#include <QString>

namespace corvane::test {

// Writes an executable shell script (0755), creating its folder. Tests use it
// for stand-ins of outside tools (agent CLIs, login shells) on a temporary PATH.
QString writeScript(const QString &path, const QByteArray &body);

// True when no process with that pid is alive (gone, or a zombie awaiting its reaper).
bool processIsGone(qint64 pid);

} // namespace corvane::test
