#include "Platform/StateFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace corvane::StateFile {

std::expected<void, Error> writeAtomically(const QString &path, const QByteArray &data,
                                           std::optional<QFileDevice::Permissions> permissions)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return std::unexpected(Error{path, QStringLiteral("Cannot create folder %1").arg(info.absolutePath())});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(Error{path, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())});
    if (permissions)
        file.setPermissions(*permissions);
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return std::unexpected(Error{path, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())});
    }
    if (!file.commit())
        return std::unexpected(Error{path, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())});
    return {};
}

ReadResult read(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {ReadStatus::Missing, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {ReadStatus::Unreadable, {}};
    return {ReadStatus::Ok, file.readAll()};
}

QString setAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

std::optional<QJsonDocument> readJson(const QString &path, JsonShape shape, QString *setAsidePath)
{
    const ReadResult r = read(path);
    if (r.status == ReadStatus::Missing)
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.data, &err);
    const bool shapeOk = shape == JsonShape::Any || (shape == JsonShape::Object && doc.isObject()) ||
                         (shape == JsonShape::Array && doc.isArray());
    if (r.status == ReadStatus::Ok && err.error == QJsonParseError::NoError && shapeOk)
        return doc;
    // Unreadable files are left where they are: moving them would not help and
    // their content may still be intact.
    if (r.status == ReadStatus::Ok) {
        const QString aside = setAside(path);
        if (setAsidePath)
            *setAsidePath = aside;
    }
    return std::nullopt;
}

} // namespace corvane::StateFile
