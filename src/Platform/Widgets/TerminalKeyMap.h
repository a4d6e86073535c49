#pragma once

#include <QByteArray>
#include <QString>
#include <Qt>

#include <vterm.h>

namespace corvane {

// What a key press in the terminal does: a pure table from the key, its
// modifiers and its text to one action the view carries out.
namespace TerminalKeyMap {

struct Options
{
    bool altIsMeta = true;       // Alt sends an ESC prefix
    bool alternateScreen = false; // Shift+PageUp/PageDown then belong to the program
};

struct Action
{
    enum class Kind
    {
        None,       // not for the terminal (the event is ignored)
        Copy,
        Paste,
        PageUp,     // scroll the view
        PageDown,
        Key,        // `key` with `modifiers` through the emulator
        Bytes,      // `bytes` to the program as they are
        Text        // each character of `text` through the emulator, with `modifiers`
    };
    Kind kind = Kind::None;
    VTermKey key = VTERM_KEY_NONE;
    VTermModifier modifiers = VTERM_MOD_NONE;
    QByteArray bytes;
    QString text;
    bool operator==(const Action &) const = default;
};

VTermModifier modifiers(Qt::KeyboardModifiers modifiers, bool altIsMeta);
Action map(int key, Qt::KeyboardModifiers modifiers, const QString &text, const Options &options);
// A special key as the program expects it (see the table in map()).
Action specialKey(VTermKey key, VTermModifier modifiers);

} // namespace TerminalKeyMap

} // namespace corvane
