#pragma once

#include <QHash>
#include <QString>

namespace corvane {

// The user's login shell. /bin/zsh is often missing on Linux, so the shell is
// chosen as: $SHELL, else the passwd entry's shell, else /bin/zsh when it
// exists, else /bin/bash.
namespace LoginShell {

// `environment` is the environment the shell will get (name → value); its
// "SHELL" wins when it is not empty.
QString path(const QHash<QString, QString> &environment);

// Same rule on the application's own environment.
QString path();

// The name a shell knows itself by (argv[0]): the last component of its path.
QString name(const QString &shellPath);

} // namespace LoginShell
} // namespace corvane
