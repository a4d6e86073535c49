/*
 * Declares the Permissions settings pane: a QWidget that keeps the default agent's allowed tools,
 * extra allow rules, file mode and hooked tools as plain sets and lists, next to raw pointers to
 * the controls that show them. Static helpers describe the tool catalogue and the three presets,
 * and map presets to and from raw strings, so a preset can be worked out from plain values without
 * a pane. Public getters expose the shown state, and show and hide events are overridden.
 */
#pragma once

#include <memory>
#include <optional>

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "Models/ClaudePermissionMode.h"

// Forward declarations are enough because the header holds these widgets only through pointers.
class QComboBox;
class QLabel;
class QVBoxLayout;
class QGroupBox;
class QCheckBox;
class QToolButton;

namespace corvane {

// Held only through a unique_ptr, so the full type is needed only where the pane is destroyed.
class SettingsFileWatcher;

// The settings window's "Permissions" tab: the default agent's allowed tools, other allow
// rules and build mode as they stand in ~/.claude/settings.json, the tools whose prompts come
// to the app, and three presets. Every change is saved at once; the pane rereads the file when
// shown, when the app becomes active and when the file's folder changes.
class PermissionsSettingsView : public QWidget
{
    Q_OBJECT
public:
    // rawValue and presetFromRawValue convert between these cases and stored strings;
    // presetFromRawValue gives none for a string that matches no case.
    enum class Preset
    {
        fullTrust,
        defaultMode,
        custom
    };
    // id is the key that setTool and setHooked take; label and icon are display text.
    struct Tool
    {
        QString id;
        QString label;
        QString icon;
    };
    struct ToolGroup
    {
        QString name;
        QList<Tool> tools;
    };

    static const QList<ToolGroup> &toolGroups();
    static QStringList allToolIds();
    static const QList<Tool> &hookableTools();
    static QSet<QString> defaultHookedTools();
    static QList<Preset> allPresets() { return {Preset::fullTrust, Preset::defaultMode, Preset::custom}; }
    static QString rawValue(Preset preset);
    static std::optional<Preset> presetFromRawValue(const QString &raw);
    static QString description(Preset preset);

    // Static, so it reads no pane fields: every input that decides the preset arrives as an
    // argument.
    static Preset derivedPreset(const QSet<QString> &permissions, const QStringList &extraAllowEntries,
                                const std::optional<ClaudePermissionMode> &mode, const QSet<QString> &hookedTools);
    // Same inputs as derivedPreset plus the stored raw preset string.
    static Preset effectivePreset(const QString &stored, const QSet<QString> &permissions,
                                  const QStringList &extraAllowEntries, const std::optional<ClaudePermissionMode> &mode,
                                  const QSet<QString> &hookedTools);
    static QString extraRuleIcon(const QString &rule);
    // The file as an object (empty when missing); none when unreadable or not an object.
    static std::optional<QJsonObject> readSettingsFile(const QString &path);
    static QStringList readAllowList(const QString &path);

    // static inline gives each key name one shared string across every translation unit that
    // includes this header.
    static inline const QString selectedPresetKey = QStringLiteral("selectedPermissionPreset");
    static inline const QString customPresetKey = QStringLiteral("customPermissionPreset");
    static inline const QString customModeKey = QStringLiteral("customBuildPermissionMode");
    static inline const QString customHookedKey = QStringLiteral("customHookedPermissionTools");
    static inline const QString disabledExtraRulesKey = QStringLiteral("disabledExtraAllowRules");

    explicit PermissionsSettingsView(QWidget *parent = nullptr);
    // Declared here so the unique_ptr to the forward-declared watcher is destroyed where its type
    // is complete.
    ~PermissionsSettingsView() override;

    // What the pane shows.
    QSet<QString> permissions() const { return m_permissions; }
    std::optional<ClaudePermissionMode> fileMode() const { return m_fileMode; }
    // Returns a mode, not an optional, unlike fileMode, so it yields a value even when the file
    // has no mode.
    ClaudePermissionMode displayedMode() const;
    QStringList extraAllowEntries() const { return m_extraAllowEntries; }
    QSet<QString> hookedTools() const { return m_hookedTools; }
    std::optional<QString> saveError() const { return m_saveError; }
    Preset currentPreset() const;
    QStringList allExtraRules() const;
    QList<ClaudePermissionMode> pickerItems() const;

    // The actions behind the Import and Export panels.
    void importPermissions(const QString &path);
    void exportPermissions(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString storedPreset() const;
    void setStoredPreset(const QString &raw);
    QStringList disabledExtraRules() const;
    Preset currentDerivedPreset() const;

    void loadPermissions();
    void savePermissions();
    void userPicked(const ClaudePermissionMode &mode);
    void pressPreset(Preset preset);
    void applyCustomPreset();
    void saveCustomSnapshot();
    void setTool(const QString &id, bool on);
    void setHooked(const QString &id, bool on);
    void setExtraRule(const QString &rule, bool on);
    void writeHookedTools();
    void revealSettingsInFileManager();

    void buildInterface();
    void refresh();

    QSet<QString> m_permissions;
    std::optional<ClaudePermissionMode> m_fileMode;
    QSet<QString> m_hookedTools;
    QStringList m_extraAllowEntries;
    // Read through saveError; holds a message only while set.
    std::optional<QString> m_saveError;
    std::unique_ptr<SettingsFileWatcher> m_watcher;

    QList<QToolButton *> m_presetButtons;
    // These raw control pointers start null, so code that reads them must run after they are
    // assigned.
    QComboBox *m_modePicker = nullptr;
    QLabel *m_modeHelp = nullptr;
    QList<QCheckBox *> m_toolSwitches;
    QList<QCheckBox *> m_hookSwitches;
    QGroupBox *m_otherRules = nullptr;
    QVBoxLayout *m_otherRulesList = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
};

} // namespace corvane
