#include "Services/CoordinationServerService.h"

#include <QCryptographicHash>
#include <QStandardPaths>

namespace corvane {

QString CoordinationServerService::coordinationBaseDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Corvane Lite/Coordination");
}

QString CoordinationServerService::repoKey(const QString &repoPath)
{
    const QByteArray digest = QCryptographicHash::hash(repoPath.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(16));
}

QString CoordinationServerService::coordinationDirectory(const QString &repoPath)
{
    return coordinationBaseDirectory() + QLatin1Char('/') + repoKey(repoPath);
}

} // namespace corvane
