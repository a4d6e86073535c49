/*
 * Builds, displays, stores and classifies key chords. make lower-cases the key, so chords built
 * through it compare and hash by one spelling. glyphs turns a chord into menu text through
 * keyGlyph. encoded and decoded carry a chord to and from a variant map. isTerminalReserved and
 * isCharacterKey judge whether a chord clashes with what a terminal reads or whether it types
 * text.
 */
#include "Models/Keyboard/KeyChord.h"

#include <QHash>
#include <QStringList>

namespace corvane {

KeyChord KeyChord::make(const QString &key, int mods)
{
    // Only the key changes: make("K", 3) gives key "k" with mods 3, so it equals and hashes with
    // make("k", 3).
    return KeyChord{key.toLower(), mods};
}

QString KeyChord::keyGlyph(const QString &key)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("left"), QStringLiteral("Left")},
        {QStringLiteral("right"), QStringLiteral("Right")},
        {QStringLiteral("up"), QStringLiteral("Up")},
        {QStringLiteral("down"), QStringLiteral("Down")},
        {QStringLiteral("backspace"), QStringLiteral("Backspace")},
        {QStringLiteral("slash"), QStringLiteral("/")},
        {QStringLiteral("backslash"), QStringLiteral("\\")},
        {QStringLiteral("plus"), QStringLiteral("Plus")},
        {QStringLiteral("minus"), QStringLiteral("Minus")},
        {QStringLiteral("tab"), QStringLiteral("Tab")},
        {QStringLiteral("pageup"), QStringLiteral("PgUp")},
        {QStringLiteral("pagedown"), QStringLiteral("PgDown")},
        {QStringLiteral("home"), QStringLiteral("Home")},
        {QStringLiteral("end"), QStringLiteral("End")},
        {QStringLiteral("delete"), QStringLiteral("Del")},
        {QStringLiteral("insert"), QStringLiteral("Ins")},
        {QStringLiteral(" "), QStringLiteral("Space")},
    };
    // Any token without a name is upper-cased: "k" gives "K", "f5" gives "F5".
    return names.value(key, key.toUpper());
}

QString KeyChord::glyphs() const
{
    // Modifier names go in a fixed order whatever the bits are, with the key last: mods 3 with key
    // "plus" gives "Ctrl+Shift+Plus".
    QStringList parts;
    if (has(ctrl))
        parts << QStringLiteral("Ctrl");
    if (has(shift))
        parts << QStringLiteral("Shift");
    if (has(alt))
        parts << QStringLiteral("Alt");
    if (has(super))
        parts << QStringLiteral("Super");
    parts << keyGlyph(key);
    return parts.join(u'+');
}

QVariantMap KeyChord::encoded() const
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("mods"), mods}};
}

std::optional<KeyChord> KeyChord::decoded(const QVariant &value)
{
    // Anything but a map, including an invalid or missing value, gives no chord.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant key = map.value(QStringLiteral("key"));
    const QVariant mods = map.value(QStringLiteral("mods"));
    if (key.typeId() != QMetaType::QString)
        return std::nullopt;
    // Whole numbers only; a text or a fraction is not a modifier set.
    bool ok = false;
    qlonglong bits = 0;
    switch (mods.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        bits = mods.toLongLong(&ok);
        break;
    // A double is accepted only when whole: 4.0 gives 4, while 2.5 fails the round-trip
    // comparison.
    case QMetaType::Double: {
        const double number = mods.toDouble();
        ok = number == double(qlonglong(number));
        bits = qlonglong(number);
        break;
    }
    // Strings, booleans and a missing mods value leave ok false and give no chord.
    default:
        break;
    }
    // bits is 64-bit, so a stored 2^40 is rejected here and is not cut down by the int conversion.
    if (!ok || bits < INT_MIN || bits > INT_MAX)
        return std::nullopt;
    // The chord is built directly, not through make, so a key stored as "K" stays upper-case and
    // does not equal make("k", …).
    return KeyChord{key.toString(), int(bits)};
}

bool KeyChord::isTerminalReserved() const
{
    // Bits outside the four modifiers are masked off before the cases are compared.
    const int m = mods & (ctrl | shift | alt | super);
    if (m == 0 || m == shift)
        return true;
    if (m == alt || m == (alt | shift))
        return true;
    // Ctrl and Ctrl+Alt are reserved for ASCII letters and digits (Ctrl+C, Ctrl+Alt+5) and for the
    // listed keys; Ctrl with "é" is not.
    if (m == ctrl || m == (ctrl | alt)) {
        static const QStringList controlKeys{
            QStringLiteral(" "), QStringLiteral("backspace"), QStringLiteral("left"), QStringLiteral("right"),
            QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("@"), QStringLiteral("["),
            QStringLiteral("backslash"), QStringLiteral("]"), QStringLiteral("^"), QStringLiteral("_"),
            QStringLiteral("minus"), QStringLiteral("slash"), QStringLiteral("?")};
        if (key.size() == 1 && key.at(0).unicode() < 0x80 && key.at(0).isLetterOrNumber())
            return true;
        return controlKeys.contains(key);
    }
    // Ctrl+Shift is reserved for C and V alone: Ctrl+Shift+K is free.
    if (m == (ctrl | shift))
        return key == u"c" || key == u"v";
    // Every Super chord and mixes such as Ctrl+Alt+Shift are free.
    return false;
}

bool KeyChord::isCharacterKey() const
{
    static const QStringList named{QStringLiteral("left"),     QStringLiteral("right"),  QStringLiteral("up"),
                                   QStringLiteral("down"),     QStringLiteral("backspace"), QStringLiteral("tab"),
                                   QStringLiteral("pageup"),   QStringLiteral("pagedown"), QStringLiteral("home"),
                                   QStringLiteral("end"),      QStringLiteral("delete"), QStringLiteral("insert")};
    // Symbol names such as "slash" or "plus" are not in the list, so they count as characters.
    if (key.isEmpty() || named.contains(key))
        return false;
    // "f1" … "f35"
    if (key.size() >= 2 && key.at(0) == u'f' && key.mid(1).toInt() > 0)
        return false;
    // "f", "f0" and "fa" fail the function-key test and land here as character keys.
    return true;
}

} // namespace corvane
