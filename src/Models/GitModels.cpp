/*
 * Maps git's one-letter status codes and the graph's ref kinds to and from text through two
 * constant tables, both read by the shared EnumTable helpers, so each pairing is written down in
 * one place only.
 */
#include "Models/GitModels.h"

#include "Models/EnumTable.h"

namespace corvane {

namespace {
struct StatusRow
{
    GitFileStatusType value;
    const char *raw;
};
// The rows follow the enum's case order and each letter appears once, so reading by text can match
// at most one case.
constexpr StatusRow kStatusTypes[] = {
    {GitFileStatusType::modified, "M"}, {GitFileStatusType::added, "A"},
    {GitFileStatusType::deleted, "D"},  {GitFileStatusType::renamed, "R"},
    {GitFileStatusType::copied, "C"},   {GitFileStatusType::untracked, "?"},
    {GitFileStatusType::ignored, "!"},  {GitFileStatusType::unmerged, "U"},
};

struct RefKindRow
{
    GitRef::Kind value;
    const char *raw;
};
// This text is what GitRef::id puts before the "|", so renaming a row changes the id of every ref
// of that kind.
constexpr RefKindRow kRefKinds[] = {
    {GitRef::Kind::head, "head"},
    {GitRef::Kind::localBranch, "localBranch"},
    {GitRef::Kind::remoteBranch, "remoteBranch"},
    {GitRef::Kind::tag, "tag"},
};
} // namespace

QString gitFileStatusTypeRawValue(GitFileStatusType type)
{
    return EnumTable::rawOf(kStatusTypes, type);
}

std::optional<GitFileStatusType> gitFileStatusTypeFromRawValue(QStringView text)
{
    return EnumTable::valueOf(kStatusTypes, text);
}

QString GitRef::kindName(Kind kind)
{
    return EnumTable::rawOf(kRefKinds, kind);
}

} // namespace corvane
