#pragma once

#include <expected>

#include <QByteArray>
#include <QString>

namespace corvane {

// The private per-user folder for sockets, hook scripts and agents' temporary
// files: $XDG_RUNTIME_DIR/corvane-lite, else /tmp/corvane-lite-<uid>. Created
// 0700; an existing folder must be a real directory owned by us.
namespace RuntimeDirectory {

struct Error
{
    QString message;
    QString description() const { return message; }
};

std::expected<QString, Error> path();
// A private folder (0700, ours) inside it, created when missing.
std::expected<QString, Error> subfolder(const QString &name);

// Writes a file inside the folder atomically: 0600, or 0700 for scripts.
std::expected<QString, Error> writePrivateFile(const QString &name, const QByteArray &data,
                                               bool executable = false);

} // namespace RuntimeDirectory
} // namespace corvane
