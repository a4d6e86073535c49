#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

#include "Models/Keyboard/KeyAction.h"
#include "Models/Keyboard/KeyChord.h"

namespace corvane {

class UserDefaults;

// The user's own chords, laid over the default chords and kept under "keybindingOverrides" as a
// map from action identifier to {"key", "mods"}. Created once by the application entry; read by
// the menus, the key monitor, the palette, the cheat sheet and the keyboard settings. Main thread.
class KeybindingStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString storeKey = QStringLiteral("keybindingOverrides");

    // Loads the stored overrides once; entries that name no action or hold no chord are dropped.
    explicit KeybindingStore(QObject *parent = nullptr);
    explicit KeybindingStore(UserDefaults &defaults, QObject *parent = nullptr);

    // The user's chord, else the default.
    std::optional<KeyChord> chord(const KeyAction &action) const;
    bool hasOverride(const KeyAction &action) const { return m_overrides.contains(action.id()); }
    // The first other action of allCases whose chord this is.
    std::optional<KeyAction> conflict(const KeyAction &action, const KeyChord &chord) const;
    // False, changing nothing, when another action has the chord, or the chord has no key.
    bool rebind(const KeyAction &action, const KeyChord &chord);
    // Refused (returns the holder) when the default now belongs to another action: one chord on
    // two rows would leave one of them dead.
    std::optional<KeyAction> resetToDefault(const KeyAction &action);
    void resetAll();
    // The workspace or pane action the key monitor runs for a typed chord.
    std::optional<KeyAction> monitorAction(const KeyChord &typed) const;
    // The first action of global scope with the chord: the menus' road.
    std::optional<KeyAction> globalAction(const KeyChord &typed) const;

    // The zoom chords as the appearance settings name them.
    QString zoomChordsText() const;

Q_SIGNALS:
    void overridesChanged();

private:
    void load();
    void save();
    void setOverrides(const QHash<QString, KeyChord> &overrides);

    UserDefaults &m_defaults;
    QHash<QString, KeyChord> m_overrides;
};

} // namespace corvane
