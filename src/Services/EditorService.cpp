#include "Services/EditorService.h"

#include <QDir>
#include <QFileInfo>

namespace corvane::EditorService {

namespace {

bool isSkipped(const QString &name)
{
    static const QStringList skipped{QStringLiteral("build"),  QStringLiteral(".build"),        QStringLiteral("DerivedData"),
                                     QStringLiteral("Pods"),   QStringLiteral("node_modules"), QStringLiteral("Carthage")};
    return name.startsWith(QLatin1Char('.')) || skipped.contains(name);
}

// Visible entries with the extension, by name.
std::optional<QString> firstWithSuffix(const QDir &dir, const QString &suffix)
{
    const QStringList names = dir.entryList({QStringLiteral("*.") + suffix}, QDir::Dirs | QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1Char('.')))
            return dir.filePath(name);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> findXcodeProject(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &suffix : {QStringLiteral("xcworkspace"), QStringLiteral("xcodeproj")}) {
        if (auto found = firstWithSuffix(dir, suffix))
            return found;
    }
    const QStringList subfolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &suffix : {QStringLiteral("xcworkspace"), QStringLiteral("xcodeproj")}) {
        for (const QString &name : subfolders) {
            if (isSkipped(name) || name.endsWith(QStringLiteral(".xcworkspace")) ||
                name.endsWith(QStringLiteral(".xcodeproj")))
                continue;
            if (auto found = firstWithSuffix(QDir(dir.filePath(name)), suffix))
                return found;
        }
    }
    const QString manifest = dir.filePath(QStringLiteral("Package.swift"));
    if (QFileInfo(manifest).isFile())
        return manifest;
    return std::nullopt;
}

} // namespace corvane::EditorService
