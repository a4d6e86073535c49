/*
 * Converts the agent's permission mode between its settings text and a fixed set of kinds, and
 * keeps any unrecognised text as a custom mode. fromConfigValue looks the text up in kModes,
 * accepting "manual" as an extra alias, and configValue writes it back through the same table.
 * displayName and helpText supply the picker's wording. Custom modes keep their text unchanged and
 * compare and hash by its NFD form, so equality and qHash agree.
 */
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
// Settings text for each non-custom kind, read in both directions; manual is stored as "default".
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
    // A fixed mode never holds Kind::custom, so every custom mode comes from custom() together
    // with its text.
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
    // "manual" is read as an alias but written back as "default", so a round trip changes the
    // text.
    if (text == QLatin1String("manual"))
        return fixed(Kind::manual);
    if (const auto kind = EnumTable::valueOf(kModes, text))
        return fixed(*kind);
    // Any text the table does not know is kept unchanged, and configValue writes it back exactly
    // as it was read.
    return custom(text);
}

QString ClaudePermissionMode::configValue() const
{
    // Custom is handled first, so rawOf only sees kinds that have a row.
    if (m_kind == Kind::custom)
        return m_text;
    return EnumTable::rawOf(kModes, m_kind);
}

QString ClaudePermissionMode::displayName() const
{
    switch (m_kind) {
    case Kind::manual:
        return QStringLiteral("Manual");
    case Kind::acceptEdits:
        return QStringLiteral("Accept Edits");
    case Kind::autoMode:
        return QStringLiteral("Auto");
    case Kind::dontAsk:
        return QStringLiteral("Don't Ask");
    case Kind::plan:
        return QStringLiteral("Plan");
    case Kind::bypassPermissions:
        return QStringLiteral("Full Access");
    case Kind::custom:
        break;
    }
    return QStringLiteral("Custom (") + m_text + QLatin1Char(')');
}

QString ClaudePermissionMode::helpText() const
{
    switch (m_kind) {
    case Kind::manual:
        return QStringLiteral("Ask before every action");
    case Kind::acceptEdits:
        return QStringLiteral("Auto-approve file changes, ask for commands");
    case Kind::autoMode:
        return QStringLiteral("Claude approves routine actions with a safety review. Needs an eligible account; "
                              "only honored in user settings.");
    case Kind::dontAsk:
        return QStringLiteral("Auto-deny anything not covered by allow rules");
    case Kind::plan:
        return QStringLiteral("Read-only planning mode");
    case Kind::bypassPermissions:
        return QStringLiteral("Never ask, approve everything");
    case Kind::custom:
        break;
    }
    return QLatin1Char('"') + m_text + QStringLiteral("\" is set in settings.json \u2014 shown as-is, never overwritten");
}

// Plan and custom modes can be shown but are not offered for selection; pickerModes lists exactly
// the other five, in table order with plan left out.
bool ClaudePermissionMode::isPickerSelectable() const
{
    return m_kind != Kind::plan && m_kind != Kind::custom;
}

QList<ClaudePermissionMode> ClaudePermissionMode::pickerModes()
{
    return {fixed(Kind::manual), fixed(Kind::acceptEdits), fixed(Kind::autoMode), fixed(Kind::dontAsk),
            fixed(Kind::bypassPermissions)};
}

size_t qHash(const ClaudePermissionMode &mode, size_t seed) noexcept
{
    if (mode.m_kind != ClaudePermissionMode::Kind::custom)
        return ::qHash(int(mode.m_kind), seed);
    // The constant 6 plus the NFD text keeps the hash in step with operator==: "é" as one code
    // point and "e" followed by a combining accent compare equal, so they must hash equal. For
    // fixed kinds both sides ignore the text.
    return qHashMulti(seed, 6, mode.m_text.normalized(QString::NormalizationForm_D));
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
