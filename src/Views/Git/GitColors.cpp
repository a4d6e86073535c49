/*
 * Gives each Git file status its badge colour: modified is orange, added is green, deleted or
 * unmerged is red, and renamed or copied is blue. Untracked and ignored fall through to gray.
 */
#include "Views/Git/GitColors.h"

namespace corvane::GitColors {

QColor statusColor(GitFileStatusType type)
{
    switch (type) {
    case GitFileStatusType::modified:
        return orange();
    case GitFileStatusType::added:
        return green();
    case GitFileStatusType::deleted:
    case GitFileStatusType::unmerged:
        return red();
    case GitFileStatusType::renamed:
    case GitFileStatusType::copied:
        return blue();
    case GitFileStatusType::untracked:
    case GitFileStatusType::ignored:
        break;
    }
    return gray();
}

} // namespace corvane::GitColors
