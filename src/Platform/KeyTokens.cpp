/*
 * Turns a Qt key event into an ordered list of key-name tokens, with xkbcommon supplying what a
 * hardware key types unshifted. XkbKeymap owns an xkb context and keymap, compiled either from
 * layout names or from the running X11 display's keyboard. candidates combines the symbol the
 * event produced with the key's unshifted symbol, from the keymap by native scan code or else from
 * a US shift table, and with Qt's named keys. It then emits tokens from most to least specific.
 */
#include "Platform/KeyTokens.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QtGui/qguiapplication_platform.h>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace corvane {

// Each instance holds one reference to each object, and copying is deleted, so each is released
// once.
XkbKeymap::~XkbKeymap()
{
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

// Only layout and variant are set, and an empty variant is passed as null rather than an empty
// name. On a failed compile the context is released so nothing is left behind.
std::unique_ptr<XkbKeymap> XkbKeymap::fromLayout(const QString &layout, const QString &variant)
{
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return nullptr;
    const QByteArray layoutName = layout.toUtf8();
    const QByteArray variantName = variant.toUtf8();
    xkb_rule_names names{};
    names.layout = layoutName.constData();
    names.variant = variant.isEmpty() ? nullptr : variantName.constData();
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbKeymap>(new XkbKeymap(context, keymap));
}

// Built once by a static initializer; any failure, such as no application, not X11, no XKB
// extension or no core keyboard, is cached as null and never retried.
const XkbKeymap *XkbKeymap::display()
{
    static const std::unique_ptr<XkbKeymap> keymap = []() -> std::unique_ptr<XkbKeymap> {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection())
            return nullptr;
        xcb_connection_t *connection = x11->connection();
        if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
            return nullptr;
        const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
        if (device < 0)
            return nullptr;
        xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context)
            return nullptr;
        xkb_keymap *map = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!map) {
            xkb_context_unref(context);
            return nullptr;
        }
        return std::unique_ptr<XkbKeymap>(new XkbKeymap(context, map));
    }();
    return keymap.get();
}

// Uses layout 0 and level 0, or 1 when shifted, and converts the first keysym to UTF-32. A keysym
// with no character converts to 0, which falls under 0x20 and gives empty, as do control
// characters and DEL.
QString XkbKeymap::symbol(quint32 keycode, bool shifted) const
{
    if (keycode < xkb_keymap_min_keycode(m_keymap) || keycode > xkb_keymap_max_keycode(m_keymap))
        return {};
    const xkb_keysym_t *syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(m_keymap, keycode, 0, shifted ? 1 : 0, &syms);
    if (count < 1)
        return {};
    const uint32_t code = xkb_keysym_to_utf32(syms[0]);
    if (code < 0x20 || code == 0x7f)
        return {};
    const char32_t character = code;
    return QString::fromUcs4(&character, 1);
}

namespace KeyTokens {

namespace {

// F1 to F35 are consecutive Qt key codes, so Key_F5 gives "f5"; Backtab, which Shift+Tab delivers,
// also names "tab"; other keys give empty.
QString namedKey(int key)
{
    static const QHash<int, QString> names{
        {Qt::Key_Left, QStringLiteral("left")},         {Qt::Key_Right, QStringLiteral("right")},
        {Qt::Key_Up, QStringLiteral("up")},             {Qt::Key_Down, QStringLiteral("down")},
        {Qt::Key_Backspace, QStringLiteral("backspace")}, {Qt::Key_Tab, QStringLiteral("tab")},
        {Qt::Key_Backtab, QStringLiteral("tab")},       {Qt::Key_PageUp, QStringLiteral("pageup")},
        {Qt::Key_PageDown, QStringLiteral("pagedown")}, {Qt::Key_Home, QStringLiteral("home")},
        {Qt::Key_End, QStringLiteral("end")},           {Qt::Key_Delete, QStringLiteral("delete")},
        {Qt::Key_Insert, QStringLiteral("insert")},
    };
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("f%1").arg(key - Qt::Key_F1 + 1);
    return names.value(key);
}

bool isNamed(const QString &token)
{
    static const QStringList symbols{QStringLiteral("slash"), QStringLiteral("backslash"), QStringLiteral("plus"),
                                     QStringLiteral("minus")};
    return symbols.contains(token);
}

// True only for a single character that lower-cases into 0–9 or a–z; "É" is false.
bool isDigitOrLatin(const QString &symbol)
{
    if (symbol.size() != 1)
        return false;
    const char16_t c = symbol.at(0).toLower().unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
}

// What a US keyboard gives unshifted for a shifted symbol.
QString usUnshifted(const QString &symbol)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("!"), QStringLiteral("1")}, {QStringLiteral("@"), QStringLiteral("2")},
        {QStringLiteral("#"), QStringLiteral("3")}, {QStringLiteral("$"), QStringLiteral("4")},
        {QStringLiteral("%"), QStringLiteral("5")}, {QStringLiteral("^"), QStringLiteral("6")},
        {QStringLiteral("&"), QStringLiteral("7")}, {QStringLiteral("*"), QStringLiteral("8")},
        {QStringLiteral("("), QStringLiteral("9")}, {QStringLiteral(")"), QStringLiteral("0")},
        {QStringLiteral("_"), QStringLiteral("-")}, {QStringLiteral("+"), QStringLiteral("=")},
        {QStringLiteral("{"), QStringLiteral("[")}, {QStringLiteral("}"), QStringLiteral("]")},
        {QStringLiteral("|"), QStringLiteral("\\")}, {QStringLiteral(":"), QStringLiteral(";")},
        {QStringLiteral("\""), QStringLiteral("'")}, {QStringLiteral("<"), QStringLiteral(",")},
        {QStringLiteral(">"), QStringLiteral(".")}, {QStringLiteral("?"), QStringLiteral("/")},
        {QStringLiteral("~"), QStringLiteral("`")},
    };
    return table.value(symbol, symbol);
}

// The symbol the event produced: its text unless that is a control character (Ctrl turns a
// letter into one), else the key's own character.
QString producedSymbol(const QKeyEvent &event)
{
    // Ctrl+A gives text "\x01" but key 0x41, so the result is "A", lower-cased by later steps;
    // Latin-1 key codes are lower-cased here.
    const QString text = event.text();
    if (text.size() == 1 && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f)
        return text;
    const int key = event.key();
    if (key >= 0x20 && key < 0x7f)
        return QString(QChar(key));
    if (key >= 0xa0 && key <= 0xff)
        return QString(QChar(key)).toLower();
    return {};
}

} // namespace

// Modifiers not tested here, such as keypad, add no bit.
int modifierBits(Qt::KeyboardModifiers modifiers)
{
    int bits = 0;
    if (modifiers & Qt::ControlModifier)
        bits |= 1;
    if (modifiers & Qt::ShiftModifier)
        bits |= 2;
    if (modifiers & Qt::AltModifier)
        bits |= 4;
    if (modifiers & Qt::MetaModifier)
        bits |= 8;
    return bits;
}

QString symbolToken(const QString &symbol)
{
    if (symbol == u"/")
        return QStringLiteral("slash");
    if (symbol == u"\\")
        return QStringLiteral("backslash");
    if (symbol == u"+")
        return QStringLiteral("plus");
    if (symbol == u"-")
        return QStringLiteral("minus");
    return symbol.toLower();
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

// add drops empty and repeated tokens, so order decides preference. Shift+1 with no keymap gives
// produced "!" and unshifted "1" from the table, hence ["1", "!"]. A "/" key gives only ["slash"],
// because every spelling maps to it.
QStringList candidates(const QKeyEvent &event, const XkbKeymap *keymap)
{
    if (isModifierKey(event.key()))
        return {};
    const QString produced = producedSymbol(event);
    QString unshifted;
    // The native scan code serves as the xkb keycode. With a keymap the US table is never
    // consulted, even when the keymap gives no symbol.
    if (keymap && event.nativeScanCode() != 0)
        unshifted = keymap->unshifted(event.nativeScanCode());
    else if (!produced.isEmpty())
        unshifted = usUnshifted(produced);

    QStringList tokens;
    const auto add = [&tokens](const QString &token) {
        if (!token.isEmpty() && !tokens.contains(token))
            tokens.append(token);
    };
    for (const QString &symbol : {produced, unshifted}) {
        if (isDigitOrLatin(symbol))
            add(symbol.toLower());
    }
    add(namedKey(event.key()));
    for (const QString &symbol : {produced, unshifted}) {
        if (isNamed(symbolToken(symbol)))
            add(symbolToken(symbol));
    }
    if (!namedKey(event.key()).isEmpty())
        return tokens; // the symbol of a named key is a control character
    add(symbolToken(unshifted));
    add(symbolToken(produced));
    return tokens;
}

// Off X11, display() is null, so the US table supplies the unshifted symbol.
QStringList candidates(const QKeyEvent &event)
{
    return candidates(event, XkbKeymap::display());
}

} // namespace KeyTokens

} // namespace corvane
