#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QKeyEvent;
struct xkb_context;
struct xkb_keymap;

namespace corvane {

// A keyboard layout compiled by xkbcommon: what a hardware key gives at its first two levels.
class XkbKeymap
{
public:
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap &) = delete;
    XkbKeymap &operator=(const XkbKeymap &) = delete;

    // A layout by name ("us", "de", "fr"); null when xkbcommon cannot compile it.
    static std::unique_ptr<XkbKeymap> fromLayout(const QString &layout, const QString &variant = {});
    // The keyboard of the X11 display the application runs on, read once; null elsewhere.
    static const XkbKeymap *display();

    // The text of the key's symbol in the first layout, shifted or not; empty for a key that
    // produces no character.
    QString symbol(quint32 keycode, bool shifted) const;
    // Its unshifted symbol.
    QString unshifted(quint32 keycode) const { return symbol(keycode, false); }

private:
    XkbKeymap(xkb_context *context, xkb_keymap *keymap) : m_context(context), m_keymap(keymap) {}

    xkb_context *m_context;
    xkb_keymap *m_keymap;
};

// The key tokens a key event may stand for, best first: a digit or Latin letter among its
// symbols; a named key ("left", "pageup", "f1", "slash", "plus" …); the key's unshifted
// symbol; the symbol it produced. Empty for a key that yields none.
namespace KeyTokens {

// The event's chord modifiers: 1 Ctrl, 2 Shift, 4 Alt, 8 Super.
int modifierBits(Qt::KeyboardModifiers modifiers);
// With keymap null, the unshifted symbol comes from a table of a US keyboard's shifted symbols.
QStringList candidates(const QKeyEvent &event, const XkbKeymap *keymap);
// Under the display's own keymap.
QStringList candidates(const QKeyEvent &event);
// "/" "slash", "\\" "backslash", "+" "plus", "-" "minus"; other symbols lower-cased.
QString symbolToken(const QString &symbol);
// A modifier key pressed alone (Ctrl, Shift, Alt, Super, AltGr, Caps Lock).
bool isModifierKey(int qtKey);

} // namespace KeyTokens

} // namespace corvane
