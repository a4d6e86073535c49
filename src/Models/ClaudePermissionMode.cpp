#include "Models/ClaudePermissionMode.h"

#include "Models/EnumTable.h"

namespace corvane {

namespace {
// Custom modes have no row: their text is their own.
struct ModeRow
{
    ClaudePermissionMode::Kind value;
    const char *raw;
};
constexpr ModeRow kModes[] = {
    {ClaudePermissionMode::Kind::manual, "default"},
    {ClaudePermissionMode::Kind::acceptEdits, "acceptEdits"},
    {ClaudePermissionMode::Kind::autoMode, "auto"},
    {ClaudePermissionMode::Kind::dontAsk, "dontAsk"},
    {ClaudePermissionMode::Kind::plan, "plan"},
    {ClaudePermissionMode::Kind::bypassPermissions, "bypassPermissions"},
};
} // namespace

ClaudePermissionMode ClaudePermissionMode::fixed(Kind kind)
{
    ClaudePermissionMode mode;
    mode.m_kind = kind == Kind::custom ? Kind::manual : kind;
    return mode;
}

ClaudePermissionMode ClaudePermissionMode::custom(const QString &text)
{
    ClaudePermissionMode mode;
    mode.m_kind = Kind::custom;
    mode.m_text = text;
    return mode;
}

ClaudePermissionMode ClaudePermissionMode::fromConfigValue(const QString &text)
{
    if (text == QLatin1String("manual"))
        return fixed(Kind::manual);
    if (const auto kind = EnumTable::valueOf(kModes, text))
        return fixed(*kind);
    return custom(text);
}

QString ClaudePermissionMode::configValue() const
{
    if (m_kind == Kind::custom)
        return m_text;
    return EnumTable::rawOf(kModes, m_kind);
}

bool operator==(const ClaudePermissionMode &a, const ClaudePermissionMode &b)
{
    if (a.m_kind != b.m_kind)
        return false;
    // Custom texts compare under canonical equivalence.
    return a.m_kind != ClaudePermissionMode::Kind::custom ||
           a.m_text.normalized(QString::NormalizationForm_D) ==
               b.m_text.normalized(QString::NormalizationForm_D);
}

} // namespace corvane
