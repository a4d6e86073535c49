#include "Services/TodoAttachmentsService.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "Platform/StateFile.h"

namespace corvane {

namespace TodoAttachmentsService {

QString directory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Corvane Lite/TodoAttachments");
}

QString keptExtension(const QString &fileName)
{
    // The extension must be 1 to 16 ASCII letters, digits, '_' or '-'. "photo.JPG" keeps "JPG",
    // "a.tar.gz" keeps "gz", and "notes." or "x.tmp~" keep nothing.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,16}$"));
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    const QString extension = fileName.mid(dot + 1);
    return allowed.match(extension).hasMatch() ? extension : QString();
}

std::optional<TodoAttachment> store(const QString &sourcePath)
{
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        return std::nullopt;
    QDir().mkpath(directory());
    const QUuid id = QUuid::createUuid();
    QString name = id.toString(QUuid::WithoutBraces).toUpper();
    const QString extension = keptExtension(source.fileName());
    if (!extension.isEmpty())
        name += u'.' + extension;
    const QString target = QDir(directory()).filePath(name);
    // An existing target is refused rather than overwritten; the atomic copy leaves no partial
    // file behind.
    if (QFileInfo::exists(target) || !StateFile::copyAtomically(source.absoluteFilePath(), target))
        return std::nullopt;
    return TodoAttachment{id, source.fileName(), target};
}

QString ownedCopyPath(const TodoAttachment &attachment)
{
    const QFileInfo info(attachment.path);
    if (info.isSymLink() || !info.isFile())
        return {};
    const QString folder = QFileInfo(directory()).canonicalFilePath();
    // Canonical paths are compared so a link or a ".." in the stored path cannot point outside the
    // folder.
    if (folder.isEmpty() || QFileInfo(info.absolutePath()).canonicalFilePath() != folder)
        return {};
    const QString idText = attachment.id.toString(QUuid::WithoutBraces);
    const QString base = info.fileName().section(u'.', 0, 0);
    // The part before the first dot must equal the id; the case-insensitive compare matches the
    // uppercase names that store() writes.
    if (base.compare(idText, Qt::CaseInsensitive) != 0)
        return {};
    return info.absoluteFilePath();
}

void remove(const TodoAttachment &attachment)
{
    const QString path = ownedCopyPath(attachment);
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace TodoAttachmentsService

} // namespace corvane
