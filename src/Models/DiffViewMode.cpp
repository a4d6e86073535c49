/*
 * Converts the diff layout choice to and from its stored text through a two-row table, and picks a
 * layout from the stored value or the screen's shape.
 */
#include "Models/DiffViewMode.h"

#include "Models/EnumTable.h"

namespace corvane {

namespace {
struct ModeRow
{
    DiffViewMode::Value value;
    const char *raw;
};
// Each enum value needs a row here, because rawValue() and fromRawValue() look values up only in
// this table.
constexpr ModeRow kModes[] = {
    {DiffViewMode::unified, "unified"},
    {DiffViewMode::split, "split"},
};
} // namespace

QString DiffViewMode::rawValue() const
{
    return EnumTable::rawOf(kModes, m_value);
}

std::optional<DiffViewMode> DiffViewMode::fromRawValue(QStringView text)
{
    if (const auto value = EnumTable::valueOf(kModes, text))
        return DiffViewMode(*value);
    return std::nullopt;
}

DiffViewMode DiffViewMode::resolve(const std::optional<QString> &stored, bool portrait)
{
    if (stored) {
        if (const auto mode = fromRawValue(*stored))
            return *mode;
    }
    // A stored text that fromRawValue does not accept falls back to the screen's shape, just as
    // when nothing is stored.
    return portrait ? DiffViewMode(unified) : DiffViewMode(split);
}

} // namespace corvane
