/*
 * Builds names, text and files for skills saved under a skills folder, and lists the companion
 * files beside a folder skill's SKILL.md. Names and front-matter values pass through oneLine so
 * they stay on one line. Writes go through QSaveFile and skip files that already hold the same
 * bytes. Reads use strict UTF-8 decoding through StateFile.
 */
#include "Services/SkillFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "Platform/StateFile.h"

namespace corvane {

namespace {

QString oneLine(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        // Replaces LF, VT, FF, CR, NEL and the Unicode line and paragraph separators.
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = u' ';
    }
    return text;
}

// The folder a SKILL.md belongs to, when it is a skill's own folder.
std::optional<QDir> ownFolder(const CustomItem &item)
{
    const QFileInfo file(item.url);
    if (file.fileName() != u"SKILL.md")
        return std::nullopt;
    const QDir folder = file.absoluteDir();
    // A SKILL.md lying directly in ".claude/skills" has no folder of its own.
    QDir up = folder;
    if (folder.dirName() == u"skills" && up.cdUp() && up.dirName() == u".claude")
        return std::nullopt;
    return folder;
}

} // namespace

QString SkillFiles::globalSkillsFolder()
{
    return QDir::homePath() + QStringLiteral("/.claude/skills");
}

std::optional<QString> SkillFiles::fileFor(const QString &folder, const QString &skillName)
{
    // For example, "a/b\n" becomes "ab " and maps to "ab .skill" inside the folder.
    QString name = oneLine(skillName);
    name.remove(u'/');
    name.remove(QChar(0));
    if (name == u"." || name == u"..")
        return std::nullopt;
    if (name.trimmed().isEmpty())
        name = QStringLiteral("untitled");
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(root + u'/' + name + QStringLiteral(".skill"));
    // A final guard that the cleaned file sits directly in the cleaned folder and nowhere else.
    if (QFileInfo(path).absolutePath() != root)
        return std::nullopt;
    return path;
}

QString SkillFiles::localText(const Skill &skill)
{
    return QStringLiteral("---\nname: ") + oneLine(skill.name) + QStringLiteral("\ndescription: ") +
           oneLine(skill.description) + QStringLiteral("\n---\n\n") + skill.instructions;
}

SkillFiles::Outcome SkillFiles::write(const QString &path, const QByteArray &bytes, bool replace)
{
    QFile existing(path);
    if (existing.exists()) {
        // Comparing first reports unchanged even when replace is false, so an identical file never
        // counts as a conflict. A file that cannot be read is treated as different.
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
            return Outcome::unchanged;
        if (!replace)
            return Outcome::exists;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves any
    // earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Outcome::failed;
    return Outcome::written;
}

std::optional<QString> SkillFiles::readText(const QString &path)
{
    const StateFile::TextReadResult read = StateFile::readUtf8(path);
    if (read.status != StateFile::TextStatus::Ok)
        return std::nullopt;
    return read.text;
}

QStringList SkillFiles::companionNames(const CustomItem &item)
{
    const auto folder = ownFolder(item);
    if (!folder)
        return {};
    QStringList names;
    // Regular files only, hidden ones included, sorted by name; sub-folders and SKILL.md itself
    // are left out.
    const QFileInfoList entries =
        folder->entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() != u"SKILL.md")
            names << entry.fileName();
    }
    return names;
}

QMap<QString, QString> SkillFiles::companionFiles(const CustomItem &item)
{
    QMap<QString, QString> files;
    const auto folder = ownFolder(item);
    if (!folder)
        return files;
    for (const QString &name : companionNames(item)) {
        // Files that are not strict UTF-8 are skipped silently, so the result can hold fewer names
        // than companionNames.
        if (auto text = readText(folder->filePath(name)))
            files.insert(name, *text);
    }
    return files;
}

} // namespace corvane
