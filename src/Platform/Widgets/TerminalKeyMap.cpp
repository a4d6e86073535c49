/*
 * Turns one Qt key event into one Action for the view, without keeping any state. map tries the
 * view shortcuts first (copy, paste, Shift+PageUp/PageDown), then named keys through libvterm key
 * codes, then Ctrl combinations as raw control bytes, and last the event's text. modifiers
 * converts Qt flags, and specialKey trims the modifiers on Enter, Escape, Tab and Backspace.
 */
#include "Platform/Widgets/TerminalKeyMap.h"

#include <optional>


namespace corvane::TerminalKeyMap {

namespace {

std::optional<char> controlByte(int key)
{
    // Ctrl with a letter gives its position in the alphabet: Ctrl+C gives Qt::Key_C − Qt::Key_A +
    // 1 = 3.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return char(key - Qt::Key_A + 1);
    // Several keys give the same byte, so Ctrl with either a digit or the symbol the table pairs
    // with it yields one code.
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2:
        return char(0);
    case Qt::Key_BracketLeft:
    case Qt::Key_3:
        return char(0x1b);
    case Qt::Key_Backslash:
    case Qt::Key_4:
        return char(0x1c);
    case Qt::Key_BracketRight:
    case Qt::Key_5:
        return char(0x1d);
    case Qt::Key_AsciiCircum:
    case Qt::Key_6:
        return char(0x1e);
    case Qt::Key_Underscore:
    case Qt::Key_Minus:
    case Qt::Key_Slash:
    case Qt::Key_7:
        return char(0x1f);
    case Qt::Key_Question:
    case Qt::Key_8:
        return char(0x7f);
    default:
        return std::nullopt;
    }
}

std::optional<VTermKey> vtermKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        break;
    }
    // F1 through F35 become function keys 1 to 35: F12 gives VTERM_KEY_FUNCTION(12).
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    return std::nullopt;
}

Action keyAction(VTermKey key, VTermModifier modifiers)
{
    Action a;
    a.kind = Action::Kind::Key;
    a.key = key;
    a.modifiers = modifiers;
    return a;
}

} // namespace

VTermModifier modifiers(Qt::KeyboardModifiers modifiers, bool altIsMeta)
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    // Alt counts only when altIsMeta is set; otherwise it adds no modifier and no ESC prefix.
    if ((modifiers & Qt::AltModifier) && altIsMeta)
        mod |= VTERM_MOD_ALT;
    return VTermModifier(mod);
}

Action specialKey(VTermKey key, VTermModifier mod)
{
    // Like xterm: Enter, Escape, Tab and Backspace keep their plain codes under
    // Shift and Ctrl (libvterm would send CSI-u forms most programs do not read).
    const int alt = mod & VTERM_MOD_ALT;
    // Enter and Escape keep only Alt, Tab keeps Alt and Shift (Backtab arrives here as Tab), and
    // Ctrl+Backspace sends raw bytes; every other key keeps all its modifiers.
    switch (key) {
    case VTERM_KEY_ENTER:
    case VTERM_KEY_ESCAPE:
        return keyAction(key, VTermModifier(alt));
    case VTERM_KEY_TAB:
        return keyAction(key, VTermModifier(alt | (mod & VTERM_MOD_SHIFT)));
    case VTERM_KEY_BACKSPACE:
        if (mod & VTERM_MOD_CTRL) {
            Action a;
            a.kind = Action::Kind::Bytes;
            // Under Alt the byte gets the ESC prefix, as Alt does for control bytes in map.
            a.bytes = alt ? QByteArray("\x1b\x08") : QByteArray("\x08");
            return a;
        }
        return keyAction(key, VTermModifier(alt));
    default:
        return keyAction(key, mod);
    }
}

Action map(int key, Qt::KeyboardModifiers eventModifiers, const QString &text, const Options &options)
{
    // The keypad and group-switch flags are masked out so the shortcut tests below compare Ctrl,
    // Shift and Alt exactly; the keypad flag is still read from eventModifiers further down.
    const Qt::KeyboardModifiers mods = eventModifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    Action a;
    // An exact match, so Ctrl+Alt+Shift+C is not a copy and falls through.
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_C) {
        a.kind = Action::Kind::Copy;
        return a;
    }
    if ((mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_V) ||
        (mods == Qt::ShiftModifier && key == Qt::Key_Insert)) {
        a.kind = Action::Kind::Paste;
        return a;
    }
    // On the alternate screen Shift+PageUp/PageDown go to the program, since the view has no
    // scroll-back to page through there.
    if (mods == Qt::ShiftModifier && !options.alternateScreen &&
        (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        a.kind = key == Qt::Key_PageUp ? Action::Kind::PageUp : Action::Kind::PageDown;
        return a;
    }
    const VTermModifier mod = modifiers(mods, options.altIsMeta);
    // Named keys take precedence over control bytes and text, so Ctrl+Up reaches libvterm as a key
    // with Ctrl.
    if (auto special = vtermKey(key))
        return specialKey(*special, mod);
    // Ctrl on a keypad key skips the control bytes and falls through to text; with altIsMeta,
    // Ctrl+Alt+C gives ESC followed by 3.
    if ((mods & Qt::ControlModifier) && !(eventModifiers & Qt::KeypadModifier)) {
        if (auto byte = controlByte(key)) {
            a.kind = Action::Kind::Bytes;
            if (mod & VTERM_MOD_ALT)
                a.bytes.append('\x1b');
            a.bytes.append(*byte);
            return a;
        }
    }
    // A key with no text and no mapping yields Kind::None, and the view ignores the event.
    if (text.isEmpty())
        return a;
    a.kind = Action::Kind::Text;
    a.text = text;
    // Only Alt travels with text; Shift and Ctrl are dropped.
    a.modifiers = VTermModifier(mod & VTERM_MOD_ALT);
    return a;
}

} // namespace corvane::TerminalKeyMap
