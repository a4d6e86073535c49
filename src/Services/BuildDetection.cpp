// Proposing a build command from what a folder holds; nothing here runs a tool.
#include "Services/BuildService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "Platform/StateFile.h"
#include "Platform/TextTools.h"
#include "Services/EditorService.h"

namespace corvane::BuildService {

namespace {

// True for anything at that name, including folders such as an .xcodeproj bundle.
bool exists(const QDir &dir, const QString &name)
{
    return QFileInfo::exists(dir.filePath(name));
}

// The folder's files are outside input: regular files inside it only, with a size cap.
std::optional<QString> readText(const QString &folder, const QString &path)
{
    // Any status other than Ok gives none, and callers treat that like a missing file. The bytes
    // are then decoded as UTF-8.
    const StateFile::WithinReadResult read = StateFile::readWithin(folder, path);
    if (read.status != StateFile::WithinStatus::Ok)
        return std::nullopt;
    return QString::fromUtf8(read.data);
}

QString relativePath(const QString &file, const QString &folder)
{
    // The paths are compared whole component by component, so "/a/bc/App.xcodeproj" is not treated
    // as being inside "/a/b".
    const QStringList fileParts = QDir::cleanPath(QFileInfo(file).absoluteFilePath()).split(QLatin1Char('/'));
    const QStringList folderParts = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).split(QLatin1Char('/'));
    // For file "/r/ios/App.xcodeproj" and folder "/r" the result is "ios/App.xcodeproj"; a file
    // outside the folder, or the folder itself, gives only its last name.
    if (fileParts.size() > folderParts.size() && fileParts.mid(0, folderParts.size()) == folderParts)
        return fileParts.mid(folderParts.size()).join(QLatin1Char('/'));
    return QFileInfo(file).fileName();
}

std::optional<QString> pbxprojPath(const QString &found)
{
    const QFileInfo info(found);
    if (info.suffix() == QLatin1String("xcodeproj"))
        return found + QStringLiteral("/project.pbxproj");
    // A workspace's settings are read from the project with the same base name beside it; for
    // example "/r/App.xcworkspace" uses "/r/App.xcodeproj/project.pbxproj" if that project exists.
    if (info.suffix() == QLatin1String("xcworkspace")) {
        const QString project = info.dir().filePath(info.completeBaseName() + QStringLiteral(".xcodeproj"));
        if (QFileInfo::exists(project))
            return project + QStringLiteral("/project.pbxproj");
    }
    return std::nullopt;
}

std::optional<QString> platformDestination(const QString &folder, const QString &found)
{
    const std::optional<QString> settingsPath = pbxprojPath(found);
    const std::optional<QString> text = settingsPath ? readText(folder, *settingsPath) : std::nullopt;
    if (!text)
        return std::nullopt;
    const QString macOS = QStringLiteral("platform=macOS");
    const QString iOS = QStringLiteral("generic/platform=iOS Simulator");
    const bool mac = text->contains(QLatin1String("SDKROOT = macosx"));
    const bool phone = text->contains(QLatin1String("SDKROOT = iphoneos"));
    // When exactly one SDK root appears, it decides the destination.
    if (mac != phone)
        return mac ? macOS : iOS;
    // Neither SDK root present: no destination.
    if (!mac)
        return std::nullopt;
    // This matches when "iphoneos" appears anywhere in a SUPPORTED_PLATFORMS value before its ";"
    // or the end of the line. The macOS test only matches a list that starts with macosx.
    static const QRegularExpression iosPlatforms(QStringLiteral("SUPPORTED_PLATFORMS = [^;\n]*iphoneos"));
    const bool macSupported = text->contains(QLatin1String("SUPPORTED_PLATFORMS = macosx"));
    const bool iosSupported = iosPlatforms.match(*text).hasMatch();
    // Both SDKs present, so the supported-platform lists must point to exactly one of them; a tie
    // gives no destination.
    if (macSupported == iosSupported)
        return std::nullopt;
    return macSupported ? macOS : iOS;
}

std::optional<QString> xcodeCommand(const QString &folder)
{
    const std::optional<QString> found = EditorService::findXcodeProject(folder);
    if (!found)
        return std::nullopt;
    const QFileInfo info(*found);
    // A Swift package needs no scheme or destination.
    if (info.fileName() == QLatin1String("Package.swift"))
        return QStringLiteral("swift build");
    QStringList parts{QStringLiteral("xcodebuild build")};
    // Folder and scheme names come from the disk: quoted so that no character in them is shell syntax.
    parts << (info.suffix() == QLatin1String("xcworkspace") ? QStringLiteral("-workspace ") : QStringLiteral("-project ")) +
                 TextTools::shellQuoted(relativePath(*found, folder));
    // The scheme is taken to be the bundle's base name; "App.xcworkspace" gives scheme App.
    parts << QStringLiteral("-scheme ") + TextTools::shellQuoted(info.completeBaseName());
    parts << QStringLiteral("-configuration Debug");
    // When no single platform can be decided, the flag is left out.
    if (const std::optional<QString> destination = platformDestination(folder, *found))
        parts << QStringLiteral("-destination '") + *destination + QLatin1Char('\'');
    parts << QStringLiteral("CODE_SIGNING_ALLOWED=NO");
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> preferredNodeScript(const QDir &dir)
{
    const std::optional<QString> text = readText(dir.absolutePath(), dir.filePath(QStringLiteral("package.json")));
    if (!text)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    // Unparsable JSON, or a "scripts" member that is not an object, proposes nothing.
    if (!document.isObject() || !document.object().value(QStringLiteral("scripts")).isObject())
        return std::nullopt;
    const QJsonObject scripts = document.object().value(QStringLiteral("scripts")).toObject();
    // The first name present in this order wins, so a package with both "build" and "dev" gets
    // "dev".
    for (const QString &name : {QStringLiteral("dev"), QStringLiteral("start"), QStringLiteral("serve"), QStringLiteral("build")}) {
        if (scripts.contains(name))
            return name;
    }
    return std::nullopt;
}

QString nodePackageManager(const QDir &dir)
{
    // Lock files are checked in a fixed order: pnpm, then yarn, then bun (either of its lock
    // names). A folder with none of them gets npm.
    if (exists(dir, QStringLiteral("pnpm-lock.yaml")))
        return QStringLiteral("pnpm");
    if (exists(dir, QStringLiteral("yarn.lock")))
        return QStringLiteral("yarn");
    if (exists(dir, QStringLiteral("bun.lockb")) || exists(dir, QStringLiteral("bun.lock")))
        return QStringLiteral("bun");
    return QStringLiteral("npm");
}

std::optional<QString> preferredMakeTarget(const QDir &dir)
{
    // When both spellings exist, "Makefile" is read.
    const QString name = exists(dir, QStringLiteral("Makefile")) ? QStringLiteral("Makefile") : QStringLiteral("makefile");
    const std::optional<QString> text = readText(dir.absolutePath(), dir.filePath(name));
    if (!text)
        return std::nullopt;
    QSet<QString> targets;
    for (const QString &line : text->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Indented lines are recipe lines, not target definitions.
        if (line.startsWith(QLatin1Char('\t')) || line.startsWith(QLatin1Char(' ')))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString target = line.left(colon).trimmed();
        // Names containing ".", "$" or "%" are skipped, such as ".PHONY", variable references and
        // pattern rules. An unindented "all:" line gives target "all".
        if (target.isEmpty() || target.contains(QLatin1Char('.')) || target.contains(QLatin1Char('$')) ||
            target.contains(QLatin1Char('%')))
            continue;
        targets.insert(target);
    }
    // The preference is dev, then run, then start, then build. If none of these is defined,
    // nothing is proposed and no other build system is tried.
    for (const QString &target : {QStringLiteral("dev"), QStringLiteral("run"), QStringLiteral("start"), QStringLiteral("build")}) {
        if (targets.contains(target))
            return target;
    }
    return std::nullopt;
}

std::optional<QString> projectCommand(const QString &folder)
{
    const QDir dir(folder);
    // A package.json settles the folder as a Node project: with no usable script, none is returned
    // without looking for Cargo, Go or make files.
    if (exists(dir, QStringLiteral("package.json"))) {
        const std::optional<QString> script = preferredNodeScript(dir);
        if (!script)
            return std::nullopt;
        const QString manager = nodePackageManager(dir);
        // npm and bun need "run" before the script name; the others take it directly. This gives,
        // for example, "npm run dev", "bun run dev", "yarn dev" or "pnpm dev".
        const bool usesRun = manager == QLatin1String("npm") || manager == QLatin1String("bun");
        return manager + (usesRun ? QStringLiteral(" run ") : QStringLiteral(" ")) + *script;
    }
    if (exists(dir, QStringLiteral("Cargo.toml")))
        return QStringLiteral("cargo run");
    if (exists(dir, QStringLiteral("go.mod")))
        return QStringLiteral("go run .");
    if (exists(dir, QStringLiteral("Makefile")) || exists(dir, QStringLiteral("makefile"))) {
        if (const std::optional<QString> target = preferredMakeTarget(dir))
            return QStringLiteral("make ") + *target;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> suggestedCommand(const QString &folder)
{
    // Project files for xcodebuild or Swift packages take precedence, so a folder holding one of
    // them and a package.json gets the xcodebuild or swift command.
    if (std::optional<QString> command = xcodeCommand(folder))
        return command;
    return projectCommand(folder);
}

} // namespace corvane::BuildService
