#include "Models/TerminalLaunch.h"

#include <cstring>
#include <unistd.h>

namespace corvane {

QHash<QString, QString> TerminalLaunch::processEnvironment()
{
    // Straight from environ, as the system environment is read, without building and sorting a
    // copy first: every terminal start reads it.
    QHash<QString, QString> environment;
    for (char **entry = environ; entry && *entry; ++entry) {
        const char *equal = std::strchr(*entry, '=');
        if (!equal)
            continue;
        environment.insert(QString::fromLocal8Bit(*entry, equal - *entry), QString::fromLocal8Bit(equal + 1));
    }
    return environment;
}

QStringList TerminalLaunch::environmentList(const QHash<QString, QString> &environment)
{
    QStringList list;
    list.reserve(environment.size());
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        list.append(it.key() + QLatin1Char('=') + it.value());
    return list;
}

} // namespace corvane
