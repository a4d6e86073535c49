/*
 * Data-driven QTest cases pin down KeyChord's behaviour: how make() normalises a key and a
 * modifier bit mask, how glyphs() renders a chord as text, how decoded() accepts or rejects a
 * QVariant map and round-trips with encoded(), and which chords isTerminalReserved() claims. Each
 * _data slot fills a table, and the matching slot fetches its rows by column name, so the names
 * and types must agree in both. The rows read the modifier bits as 1 Ctrl, 2 Shift, 4 Alt and 8
 * Super.
 */
#include <QTest>

#include "Models/Keyboard/KeyChord.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class KeyChordTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void glyphs_data();
    void glyphs();
    void makeLowersButDecodingKeepsTheKey();
    void decoding_data();
    void decoding();
    void terminalReserved_data();
    void terminalReserved();
};

void KeyChordTest::glyphs_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("text");
    QTest::newRow("ctrl shift k") << "k" << 3 << "Ctrl+Shift+K";
    // Named tokens plus and minus are expected as words, while slash and backslash below are
    // expected as the character itself.
    QTest::newRow("plus") << "plus" << 3 << "Ctrl+Shift+Plus";
    QTest::newRow("minus") << "minus" << 3 << "Ctrl+Shift+Minus";
    QTest::newRow("slash") << "slash" << 3 << "Ctrl+Shift+/";
    // 15 sets all four bits; the expected text orders them Ctrl, Shift, Alt, Super, whatever their
    // bit positions.
    QTest::newRow("backslash, all four, bits in any order") << "backslash" << 15 << "Ctrl+Shift+Alt+Super+\\";
    // pageup is expected in the abbreviated form PgUp, not simply upper-cased.
    QTest::newRow("page up") << "pageup" << 3 << "Ctrl+Shift+PgUp";
    QTest::newRow("shift left") << "left" << 2 << "Shift+Left";
    QTest::newRow("alt backspace") << "backspace" << 4 << "Alt+Backspace";
    // f1 has no named glyph in these rows, so the expected text is just the token upper-cased.
    QTest::newRow("unnamed token upper-cased") << "f1" << 1 << "Ctrl+F1";
    // 17 is 16 plus Ctrl's 1; bit 16 adds no label, so only Ctrl appears.
    QTest::newRow("bits above Super mean nothing") << "0" << 16 + 1 << "Ctrl+0";
}

void KeyChordTest::glyphs()
{
    QFETCH(QString, key);
    QFETCH(int, mods);
    QFETCH(QString, text);
    // The chord is built through make(), so the key has already been lowered before glyphs()
    // renders it.
    QCOMPARE(KeyChord::make(key, mods).glyphs(), text);
}

void KeyChordTest::makeLowersButDecodingKeepsTheKey()
{
    // make() lowers the key, so K and k yield equal chords.
    QCOMPARE(KeyChord::make(QStringLiteral("K"), 1), KeyChord::make(QStringLiteral("k"), 1));
    const auto decoded = KeyChord::decoded(QVariantMap{{QStringLiteral("key"), QStringLiteral("K")}, {QStringLiteral("mods"), 1}});
    QVERIFY(decoded);
    // decoded() keeps the key's case, so the decoded K chord does not equal make's lowered k
    // chord.
    QVERIFY(*decoded != KeyChord::make(QStringLiteral("k"), 1));
    QCOMPARE(decoded->key, QStringLiteral("K"));
    // The encoded form round-trips.
    const KeyChord chord = KeyChord::make(QStringLiteral("slash"), 7);
    // 7 sets Ctrl, Shift and Alt; decoding the encoded map must give back an equal chord.
    QCOMPARE(KeyChord::decoded(chord.encoded()), std::optional<KeyChord>(chord));
    // The encoded map holds exactly key and mods; QVariantMap keeps its keys sorted, so this list
    // order is fixed.
    QCOMPARE(chord.encoded().keys(), (QStringList{QStringLiteral("key"), QStringLiteral("mods")}));
}

void KeyChordTest::decoding_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("valid");
    // An invalid QVariant means the entry is left out, which is how the rows without key or
    // without mods are built.
    const auto map = [](const QVariant &key, const QVariant &mods) {
        QVariantMap m;
        if (key.isValid())
            m.insert(QStringLiteral("key"), key);
        if (mods.isValid())
            m.insert(QStringLiteral("mods"), mods);
        return QVariant(m);
    };
    QTest::newRow("both") << map(QStringLiteral("w"), 3) << true;
    // A whole-number double passes because JSON numbers come through as doubles; the fractional
    // 3.5 and the text "3" below are rejected.
    QTest::newRow("mods as a whole double (from JSON)") << map(QStringLiteral("w"), 3.0) << true;
    QTest::newRow("mods a fraction") << map(QStringLiteral("w"), 3.5) << false;
    QTest::newRow("mods as text") << map(QStringLiteral("w"), QStringLiteral("3")) << false;
    QTest::newRow("no mods") << map(QStringLiteral("w"), {}) << false;
    QTest::newRow("no key") << map({}, 3) << false;
    QTest::newRow("key a number") << map(5, 3) << false;
    QTest::newRow("not a map") << QVariant(QStringLiteral("w")) << false;
    // Entries beyond key and mods must not stop decoding.
    QVariantMap extra = map(QStringLiteral("w"), 3).toMap();
    extra.insert(QStringLiteral("other"), true);
    QTest::newRow("extra entries ignored") << QVariant(extra) << true;
}

void KeyChordTest::decoding()
{
    QFETCH(QVariant, value);
    QFETCH(bool, valid);
    // Only whether a chord comes back is checked here, not its contents.
    QCOMPARE(KeyChord::decoded(value).has_value(), valid);
}

void KeyChordTest::terminalReserved_data()
{
    // Reserved means the chord should reach the terminal; across these rows that covers unmodified
    // keys, Shift with navigation keys, most Ctrl chords, Alt used as Meta, and Ctrl+Shift+C and
    // V.
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<bool>("reserved");
    // Plain typing and Shift.
    QTest::newRow("a") << "a" << 0 << true;
    QTest::newRow("Shift+Left") << "left" << 2 << true;
    QTest::newRow("Shift+Insert") << "insert" << 2 << true;
    // Control keys.
    QTest::newRow("Ctrl+C") << "c" << 1 << true;
    QTest::newRow("Ctrl+S") << "s" << 1 << true;
    QTest::newRow("Ctrl+1") << "1" << 1 << true;
    // The key token here is a literal space character.
    QTest::newRow("Ctrl+Space") << " " << 1 << true;
    QTest::newRow("Ctrl+Backspace") << "backspace" << 1 << true;
    QTest::newRow("Ctrl+Left") << "left" << 1 << true;
    QTest::newRow("Ctrl+[") << "[" << 1 << true;
    QTest::newRow("Ctrl+/") << "slash" << 1 << true;
    QTest::newRow("Ctrl+-") << "minus" << 1 << true;
    // 5 is Ctrl plus Alt; it is still expected reserved.
    QTest::newRow("Ctrl+Alt+W") << "w" << 5 << true;
    // Comma and F1 are the Ctrl chords expected to be free.
    QTest::newRow("Ctrl+comma") << "," << 1 << false;
    QTest::newRow("Ctrl+F1") << "f1" << 1 << false;
    // Alt as Meta.
    QTest::newRow("Alt+B") << "b" << 4 << true;
    QTest::newRow("Alt+Shift+F") << "f" << 6 << true;
    // The terminal's own copy and paste.
    QTest::newRow("Ctrl+Shift+C") << "c" << 3 << true;
    QTest::newRow("Ctrl+Shift+V") << "v" << 3 << true;
    // Free.
    QTest::newRow("Ctrl+Shift+W") << "w" << 3 << false;
    // 7 adds Shift and Alt to Ctrl, and this chord is expected free.
    QTest::newRow("Ctrl+Alt+Shift+T") << "t" << 7 << false;
    // 8 is Super alone, and no Super row is reserved.
    QTest::newRow("Super+K") << "k" << 8 << false;
}

void KeyChordTest::terminalReserved()
{
    QFETCH(QString, key);
    QFETCH(int, mods);
    QFETCH(bool, reserved);
    QCOMPARE(KeyChord::make(key, mods).isTerminalReserved(), reserved);
}

// The moc include supplies the meta-object code for the Q_OBJECT class declared in this source
// file; without it the test slots have no meta-object and the build fails to link.
CORVANE_TEST_MAIN(KeyChordTest)
#include "KeyChordTest.moc"
