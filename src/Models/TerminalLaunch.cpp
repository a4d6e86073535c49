#include "Models/TerminalLaunch.h"

#include <QProcessEnvironment>

namespace corvane {

QHash<QString, QString> TerminalLaunch::processEnvironment()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QHash<QString, QString> environment;
    const QStringList keys = system.keys();
    for (const QString &key : keys)
        environment.insert(key, system.value(key));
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
