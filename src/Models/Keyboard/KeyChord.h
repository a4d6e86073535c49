#pragma once

#include <QHashFunctions>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace corvane {

// One key binding: a key token and a modifier set. The bits keep the stored form shared with
// other platforms: 1 Ctrl, 2 Shift, 4 Alt, 8 Super.
struct KeyChord
{
    enum Mod : int
    {
        ctrl = 1,
        shift = 2,
        alt = 4,
        super = 8
    };

    QString key;
    int mods = 0;

    // The one way the system makes a chord: the key lower-cased, the bits unchanged.
    static KeyChord make(const QString &key, int mods);

    bool operator==(const KeyChord &other) const = default;
    bool has(Mod mod) const { return (mods & mod) != 0; }

    // "Ctrl+Shift+K", "Ctrl+Shift+Plus": Ctrl, Shift, Alt, Super, then the key.
    QString glyphs() const;
    static QString keyGlyph(const QString &key);

    // {"key": text, "mods": integer}. Decoding needs both and keeps the key as stored.
    QVariantMap encoded() const;
    static std::optional<KeyChord> decoded(const QVariant &value);

    // A chord that programs in a terminal read (control keys, Alt as Meta, plain typing, the
    // terminal's own copy and paste): bound by default only outside a terminal.
    bool isTerminalReserved() const;
    // The key types a character (a letter, digit or symbol), unlike an arrow, Tab or F1.
    bool isCharacterKey() const;
};

inline size_t qHash(const KeyChord &chord, size_t seed = 0)
{
    return qHashMulti(seed, chord.key, chord.mods);
}

} // namespace corvane
