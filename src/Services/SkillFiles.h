#pragma once

#include <optional>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include "Models/CustomItem.h"
#include "Models/SkillModels.h"

namespace corvane {

// The skill files the skills hub writes into ~/.claude/skills (an imported file, a team skill
// saved locally) and the companion files a shared folder skill takes along. Synchronous: callers
// run it off the GUI thread.
class SkillFiles
{
public:
    SkillFiles() = delete;

    static QString globalSkillsFolder();

    // The file a skill of that name is saved as: "/" and NUL dropped, line breaks made spaces,
    // "untitled" for nothing; none for "." and "..", or when the path would leave the folder.
    static std::optional<QString> fileFor(const QString &folder, const QString &skillName);

    // Front matter with the name and description (one line each), then the instructions.
    static QString localText(const Skill &skill);

    enum class Outcome
    {
        written,
        unchanged, // the file already holds exactly these bytes
        exists,    // another file of that name is there and replacing was not allowed
        failed,
    };
    // Atomic; creates the folder. An existing file with other bytes is replaced only when asked.
    static Outcome write(const QString &path, const QByteArray &bytes, bool replace);

    // Strict UTF-8; none for a file that is not.
    static std::optional<QString> readText(const QString &path);

    // The other files of a skill kept in its own folder (beside its SKILL.md, hidden ones too,
    // no sub-folders); empty for a single-file skill or a SKILL.md lying in a skills folder itself.
    // Names only: what the share sheet lists before it sends anything.
    static QStringList companionNames(const CustomItem &item);
    // The same files with their text; files that are not UTF-8 text are left out.
    static QMap<QString, QString> companionFiles(const CustomItem &item);
};

} // namespace corvane
