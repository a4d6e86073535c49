#include "Models/GitModels.h"

namespace corvane {

QString gitFileStatusTypeRawValue(GitFileStatusType type)
{
    switch (type) {
    case GitFileStatusType::modified:
        return QStringLiteral("M");
    case GitFileStatusType::added:
        return QStringLiteral("A");
    case GitFileStatusType::deleted:
        return QStringLiteral("D");
    case GitFileStatusType::renamed:
        return QStringLiteral("R");
    case GitFileStatusType::copied:
        return QStringLiteral("C");
    case GitFileStatusType::untracked:
        return QStringLiteral("?");
    case GitFileStatusType::ignored:
        return QStringLiteral("!");
    case GitFileStatusType::unmerged:
        return QStringLiteral("U");
    }
    return {};
}

std::optional<GitFileStatusType> gitFileStatusTypeFromRawValue(QStringView text)
{
    if (text.size() != 1)
        return std::nullopt;
    switch (text.front().unicode()) {
    case 'M':
        return GitFileStatusType::modified;
    case 'A':
        return GitFileStatusType::added;
    case 'D':
        return GitFileStatusType::deleted;
    case 'R':
        return GitFileStatusType::renamed;
    case 'C':
        return GitFileStatusType::copied;
    case '?':
        return GitFileStatusType::untracked;
    case '!':
        return GitFileStatusType::ignored;
    case 'U':
        return GitFileStatusType::unmerged;
    default:
        return std::nullopt;
    }
}

QString GitRef::kindName(Kind kind)
{
    switch (kind) {
    case Kind::head:
        return QStringLiteral("head");
    case Kind::localBranch:
        return QStringLiteral("localBranch");
    case Kind::remoteBranch:
        return QStringLiteral("remoteBranch");
    case Kind::tag:
        return QStringLiteral("tag");
    }
    return {};
}

} // namespace corvane
