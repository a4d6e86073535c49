#pragma once

#include <QList>
#include <QString>

namespace corvane {

// The default agent's permission mode as kept under "permissions" →
// "defaultMode" in its settings file. Any text the tool does not know is kept
// as a custom mode, so reading and writing back never changes it.
class ClaudePermissionMode
{
public:
    // "auto" is a keyword, hence autoMode.
    enum class Kind
    {
        manual,
        acceptEdits,
        autoMode,
        dontAsk,
        plan,
        bypassPermissions,
        custom
    };

    ClaudePermissionMode() = default;
    static ClaudePermissionMode fixed(Kind kind);
    static ClaudePermissionMode custom(const QString &text);
    // "default" and "manual" give manual; exact, case-sensitive, no trimming.
    static ClaudePermissionMode fromConfigValue(const QString &text);

    Kind kind() const { return m_kind; }
    // The custom text; empty for the fixed modes.
    QString customText() const { return m_text; }
    // The settings-file text: manual is written "default".
    QString configValue() const;
    // The title in the settings pane's picker.
    QString displayName() const;
    // The one-line explanation beside the picker.
    QString helpText() const;
    // Plan and custom modes are shown when the file holds them, never offered.
    bool isPickerSelectable() const;
    // manual, acceptEdits, auto, dontAsk, bypassPermissions.
    static QList<ClaudePermissionMode> pickerModes();

    friend bool operator==(const ClaudePermissionMode &a, const ClaudePermissionMode &b);
    // Follows equality: the ordinal, or 6 and the canonical text of a custom mode.
    friend size_t qHash(const ClaudePermissionMode &mode, size_t seed) noexcept;

private:
    Kind m_kind = Kind::manual;
    QString m_text;
};

size_t qHash(const ClaudePermissionMode &mode, size_t seed = 0) noexcept;

} // namespace corvane
