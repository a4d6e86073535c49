/*
 * Keeps the user's key-chord overrides, keyed by action id, on top of each action's default chord.
 * The overrides are saved as a map in UserDefaults under storeKey. They are loaded once at
 * construction, dropping unknown ids and undecodable or keyless chords. Every change goes through
 * setOverrides, which saves and emits overridesChanged only on a real change. chord() resolves an
 * action's effective chord, override first, and the conflict and matching lookups build on it.
 */
#include "ViewModels/KeybindingStore.h"

#include "Platform/UserDefaults.h"

namespace corvane {

KeybindingStore::KeybindingStore(QObject *parent) : KeybindingStore(UserDefaults::standard(), parent) {}

KeybindingStore::KeybindingStore(UserDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    load();
}

void KeybindingStore::load()
{
    // With nothing stored, no overrides exist and every action uses its default chord.
    const auto stored = m_defaults.map(storeKey);
    if (!stored)
        return;
    QHash<QString, KeyAction> byId;
    for (const KeyAction &action : KeyAction::allCases())
        byId.insert(action.id(), action);
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        // Entries for ids that no longer name any action are dropped.
        if (!byId.contains(it.key()))
            continue;
        const auto chord = KeyChord::decoded(it.value());
        // A key that produces no token would match every such key.
        if (!chord || chord->key.isEmpty())
            continue;
        m_overrides.insert(it.key(), KeyChord::make(chord->key, chord->mods));
    }
}

void KeybindingStore::save()
{
    QVariantMap stored;
    for (auto it = m_overrides.cbegin(); it != m_overrides.cend(); ++it)
        stored.insert(it.key(), it.value().encoded());
    m_defaults.setValue(storeKey, stored);
}

void KeybindingStore::setOverrides(const QHash<QString, KeyChord> &overrides)
{
    // Compared before assignment. The overrides are saved even when unchanged, but the signal
    // fires only on a real change.
    const bool changed = overrides != m_overrides;
    m_overrides = overrides;
    save();
    if (changed)
        Q_EMIT overridesChanged();
}

std::optional<KeyChord> KeybindingStore::chord(const KeyAction &action) const
{
    if (const auto it = m_overrides.constFind(action.id()); it != m_overrides.cend())
        return *it;
    return action.defaultChord();
}

// Compares the proposed chord with every other action's effective chord, override or default, and
// returns the first match. An action with no chord at all never matches.
std::optional<KeyAction> KeybindingStore::conflict(const KeyAction &action, const KeyChord &proposed) const
{
    for (const KeyAction &other : KeyAction::allCases()) {
        if (other == action)
            continue;
        if (chord(other) == proposed)
            return other;
    }
    return std::nullopt;
}

// An empty key or a chord already held by another action is refused, and nothing is stored.
bool KeybindingStore::rebind(const KeyAction &action, const KeyChord &chord)
{
    if (chord.key.isEmpty() || conflict(action, chord))
        return false;
    QHash<QString, KeyChord> overrides = m_overrides;
    overrides.insert(action.id(), chord);
    setOverrides(overrides);
    return true;
}

// When an override exists and its default chord now belongs to another action, that action is
// returned and the override is kept. Otherwise the override is removed, or nothing happens if
// there is none, and nullopt is returned.
std::optional<KeyAction> KeybindingStore::resetToDefault(const KeyAction &action)
{
    if (const auto fallback = action.defaultChord(); fallback && m_overrides.contains(action.id())) {
        if (const auto holder = conflict(action, *fallback))
            return holder;
    }
    QHash<QString, KeyChord> overrides = m_overrides;
    overrides.remove(action.id());
    setOverrides(overrides);
    return std::nullopt;
}

void KeybindingStore::resetAll()
{
    setOverrides({});
}

// Matches only actions outside the global scope; globalAction matches the global ones.
std::optional<KeyAction> KeybindingStore::monitorAction(const KeyChord &typed) const
{
    if (typed.key.isEmpty())
        return std::nullopt;
    for (const KeyAction &action : KeyAction::allCases()) {
        if (action.scope() != KeyScope::global && chord(action) == typed)
            return action;
    }
    return std::nullopt;
}

std::optional<KeyAction> KeybindingStore::globalAction(const KeyChord &typed) const
{
    if (typed.key.isEmpty())
        return std::nullopt;
    for (const KeyAction &action : KeyAction::allCases()) {
        if (action.scope() == KeyScope::global && chord(action) == typed)
            return action;
    }
    return std::nullopt;
}

QString KeybindingStore::zoomChordsText() const
{
    const auto text = [this](KeyAction::Kind kind) {
        const auto found = chord(KeyAction::plain(kind));
        // An action without a chord contributes an empty string to the sentence.
        return found ? found->glyphs() : QString();
    };
    return QStringLiteral("%1, %2, and %3")
        .arg(text(KeyAction::Kind::zoomIn), text(KeyAction::Kind::zoomOut), text(KeyAction::Kind::zoomReset));
}

} // namespace corvane
