#include "Models/AgentDirectoryOffer.h"

#include <QFileInfo>

namespace corvane {

bool AgentDirectoryOffer::isOfferable(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return QFileInfo(path).isDir();
}

QString AgentDirectoryOffer::shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString AgentDirectoryOffer::cdCommand() const
{
    return QStringLiteral("cd ") + shellQuoted(url) + QLatin1Char('\n');
}

} // namespace corvane
