/*
 * Tests KeyTokens::candidates, which turns a key press into an ordered list of token names, and
 * KeyTokens::modifierBits. The layout cases build real keymaps with XkbKeymap::fromLayout, make
 * events through press() and check only the first candidate. The fallback cases pass a null keymap
 * and compare the whole list, so tokens must come from the Qt key and text alone. Modifier keys,
 * keys with no name and Escape must give an empty list.
 */
#include <QKeyEvent>
#include <QTest>

#include "Platform/KeyTokens.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// X keycodes (evdev + 8) of the keys the table presses.
constexpr quint32 kKey1 = 10;
constexpr quint32 kKeyMinus = 20; // US "-", de "ß", fr ")"
constexpr quint32 kKeyEqual = 21; // US "=", de "´", fr "="
constexpr quint32 kKeyK = 45;
constexpr quint32 kKeySlash = 61; // US "/", de "-", fr "!"
constexpr quint32 kKeyPlusDe = 35; // US "]", de "+", fr "$"

// A key event as the X11 platform plugin makes it: the produced symbol as text and key.
QKeyEvent press(const XkbKeymap &keymap, quint32 keycode, Qt::KeyboardModifiers modifiers)
{
    // Only the Shift bit reaches the keymap lookup, so Ctrl never changes the symbol; the event
    // key is that symbol's first character upper-cased, or 0 when the keycode produces nothing.
    const QString produced = keymap.symbol(keycode, modifiers & Qt::ShiftModifier);
    int key = produced.isEmpty() ? 0 : produced.at(0).toUpper().unicode();
    QString text = produced;
    if ((modifiers & Qt::ControlModifier) && key >= 'A' && key <= 'Z')
        text = QString(QChar(key - 'A' + 1)); // Ctrl makes a control character of a letter
    // The X keycode goes in as the native scan code; the native virtual key and native modifiers
    // stay 0.
    return QKeyEvent(QEvent::KeyPress, key, modifiers, keycode, 0, 0, text);
}

} // namespace

class KeyTokensTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layouts_data();
    void layouts();
    void fallbackTable_data();
    void fallbackTable();
    void modifierKeysAndSilentKeysGiveNoToken();
    void modifierBits();
};

void KeyTokensTest::layouts_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<quint32>("keycode");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("first");
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    // These two rows repeat for each layout, so all three keymaps must lead with the same token
    // for the digit key and the letter key.
    for (const char *layout : {"us", "de", "fr"}) {
        // Ctrl+Shift+1 is "1" whether the digit is the unshifted (us, de) or shifted (fr) symbol.
        QTest::addRow("%s ctrl+shift+1", layout) << layout << kKey1 << ctrlShift << "1";
        QTest::addRow("%s ctrl+shift+k", layout) << layout << kKeyK << ctrlShift << "k";
    }
    // Each row names the token the press must lead with; on de the "-" key sits at kKeySlash, as
    // the keycode comments above show.
    QTest::newRow("us ctrl+shift+= is plus") << "us" << kKeyEqual << ctrlShift << "plus";
    QTest::newRow("us ctrl+shift+- is minus") << "us" << kKeyMinus << ctrlShift << "minus";
    QTest::newRow("us ctrl+shift+/ is slash") << "us" << kKeySlash << ctrlShift << "slash";
    QTest::newRow("de ctrl+shift++ is plus") << "de" << kKeyPlusDe << ctrlShift << "plus";
    QTest::newRow("de ctrl+shift+- is minus") << "de" << kKeySlash << ctrlShift << "minus";
    QTest::newRow("fr ctrl+shift+= is plus") << "fr" << kKeyEqual << ctrlShift << "plus";
    // With Ctrl alone the de key keeps its own symbol "ß" as first token, since press() only turns
    // A to Z into control characters.
    QTest::newRow("de ctrl+ß is the symbol") << "de" << kKeyMinus << int(Qt::ControlModifier) << "ß";
}

void KeyTokensTest::layouts()
{
    QFETCH(QString, layout);
    QFETCH(quint32, keycode);
    QFETCH(int, modifiers);
    QFETCH(QString, first);
    const auto keymap = XkbKeymap::fromLayout(layout);
    // The row is skipped rather than failed when the layout cannot be built.
    if (!keymap)
        QSKIP("xkbcommon has no keymaps here (xkb-data missing)");
    const QKeyEvent event = press(*keymap, keycode, Qt::KeyboardModifiers(modifiers));
    // keymap.get() passes a raw pointer while the local keymap keeps ownership and outlives the
    // call.
    const QStringList tokens = KeyTokens::candidates(event, keymap.get());
    QVERIFY2(!tokens.isEmpty(), qPrintable(layout));
    QCOMPARE(tokens.first(), first);
}

void KeyTokensTest::fallbackTable_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tokens");
    // Without a keymap, shifted punctuation leads with the token of the key beneath it and then
    // the character itself; "+" gives plus and then "=", not "+".
    QTest::newRow("! is 1") << int(Qt::Key_Exclam) << "!" << QStringList{"1", "!"};
    QTest::newRow("@ is 2") << int(Qt::Key_At) << "@" << QStringList{"2", "@"};
    QTest::newRow("+ is plus, then =") << int(Qt::Key_Plus) << "+" << QStringList{"plus", "="};
    QTest::newRow("_ is minus") << int(Qt::Key_Underscore) << "_" << QStringList{"minus", "_"};
    QTest::newRow("? is slash") << int(Qt::Key_Question) << "?" << QStringList{"slash", "?"};
    QTest::newRow("| is backslash") << int(Qt::Key_Bar) << "|" << QStringList{"backslash", "|"};
    // The text is the control character Ctrl+W produces, so the "w" token has to come from the key
    // code, not the text.
    QTest::newRow("letter under Ctrl") << int(Qt::Key_W) << "\x17" << QStringList{"w"};
    QTest::newRow("page up") << int(Qt::Key_PageUp) << "" << QStringList{"pageup"};
    // Backtab, which Qt reports for Shift+Tab, folds into tab.
    QTest::newRow("backtab is tab") << int(Qt::Key_Backtab) << "" << QStringList{"tab"};
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\x08" << QStringList{"backspace"};
    QTest::newRow("f5") << int(Qt::Key_F5) << "" << QStringList{"f5"};
}

void KeyTokensTest::fallbackTable()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    // Every fallback row is pressed with Ctrl+Shift and no native keycode, and the keymap is null.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier | Qt::ShiftModifier, text);
    QCOMPARE(KeyTokens::candidates(event, nullptr), tokens);
}

void KeyTokensTest::modifierKeysAndSilentKeysGiveNoToken()
{
    // Modifier and lock keys pressed on their own must give no token.
    for (int key : {int(Qt::Key_Control), int(Qt::Key_Shift), int(Qt::Key_Alt), int(Qt::Key_Meta),
                    int(Qt::Key_AltGr), int(Qt::Key_CapsLock)}) {
        const QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        QVERIFY(KeyTokens::candidates(event, nullptr).isEmpty());
    }
    // A key with no characters and no name (a media key): no token, so no chord ever matches.
    const QKeyEvent media(QEvent::KeyPress, Qt::Key_VolumeUp, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(KeyTokens::candidates(media, nullptr).isEmpty());
    // Escape carries text "\x1b" and still gives no token.
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::ControlModifier, QStringLiteral("\x1b"));
    QVERIFY(KeyTokens::candidates(escape, nullptr).isEmpty());
}

void KeyTokensTest::modifierBits()
{
    // Expected values: Control with Shift is 3, Alt with Meta is 12, and the keypad and
    // group-switch flags add nothing.
    QCOMPARE(KeyTokens::modifierBits(Qt::ControlModifier | Qt::ShiftModifier), 3);
    QCOMPARE(KeyTokens::modifierBits(Qt::AltModifier | Qt::MetaModifier), 12);
    QCOMPARE(KeyTokens::modifierBits(Qt::KeypadModifier | Qt::GroupSwitchModifier), 0);
}

CORVANE_TEST_MAIN(KeyTokensTest)
#include "KeyTokensTest.moc"
