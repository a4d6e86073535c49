/*
 * Decides whether to offer moving the bottom shell into an agent pane's folder, and writes the
 * command that does it. make rejects an empty folder, the folder shells already start in and
 * anything isOfferable refuses. cdCommand then quotes the folder through shellQuoted.
 */
#include "Models/AgentDirectoryOffer.h"

#include <QDir>
#include <QFileInfo>

namespace corvane {

std::optional<AgentDirectoryOffer> AgentDirectoryOffer::make(const QString &paneName, const QString &workingDir,
                                                             const QString &shellStartDir)
{
    // Clean paths make "/a/b/" and "/a/./b" equal "/a/b", so a trailing slash alone never yields
    // an offer.
    if (workingDir.isEmpty() || QDir::cleanPath(workingDir) == QDir::cleanPath(shellStartDir))
        return std::nullopt;
    if (!isOfferable(workingDir))
        return std::nullopt;
    const QString name = paneName.trimmed();
    return AgentDirectoryOffer{name.isEmpty() ? QStringLiteral("This agent") : name, workingDir};
}

bool AgentDirectoryOffer::isOfferable(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : path) {
        // A line feed or other control in the name would break the typed command line.
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return QFileInfo(path).isDir();
}

QString AgentDirectoryOffer::shellQuoted(const QString &text)
{
    QString quoted = text;
    // Example: it's becomes it'\''s, then 'it'\''s' once wrapped.
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString AgentDirectoryOffer::cdCommand() const
{
    return QStringLiteral("cd ") + shellQuoted(url) + QLatin1Char('\n');
}

} // namespace corvane
