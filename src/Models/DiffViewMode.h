#pragma once

#include <optional>

#include <QString>
#include <QStringView>

namespace corvane {

// The user's choice between the unified and the side-by-side diff layout. Kept under the
// user-defaults key "diffViewMode" as its raw value.
class DiffViewMode
{
public:
    enum Value
    {
        unified,
        split
    };

    constexpr DiffViewMode(Value value) : m_value(value) {}

    constexpr Value value() const { return m_value; }
    QString rawValue() const;
    // Only the exact raw values name a mode (letter case included).
    static std::optional<DiffViewMode> fromRawValue(QStringView text);

    // The stored choice when it names a mode; otherwise unified on a portrait screen and split on
    // any other.
    static DiffViewMode resolve(const std::optional<QString> &stored, bool portrait);

    friend constexpr bool operator==(DiffViewMode a, DiffViewMode b) = default;

private:
    Value m_value;
};

inline constexpr auto kDiffViewModeKey = QLatin1StringView("diffViewMode");

} // namespace corvane
