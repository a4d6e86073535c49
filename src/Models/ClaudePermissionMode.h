#pragma once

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

    friend bool operator==(const ClaudePermissionMode &a, const ClaudePermissionMode &b);

private:
    Kind m_kind = Kind::manual;
    QString m_text;
};

} // namespace corvane
