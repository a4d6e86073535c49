#include "Models/DiffViewMode.h"

namespace corvane {

QString DiffViewMode::rawValue() const
{
    return m_value == unified ? QStringLiteral("unified") : QStringLiteral("split");
}

std::optional<DiffViewMode> DiffViewMode::fromRawValue(QStringView text)
{
    if (text == QLatin1StringView("unified"))
        return DiffViewMode(unified);
    if (text == QLatin1StringView("split"))
        return DiffViewMode(split);
    return std::nullopt;
}

DiffViewMode DiffViewMode::resolve(const std::optional<QString> &stored, bool portrait)
{
    if (stored) {
        if (const auto mode = fromRawValue(*stored))
            return *mode;
    }
    return portrait ? DiffViewMode(unified) : DiffViewMode(split);
}

} // namespace corvane
