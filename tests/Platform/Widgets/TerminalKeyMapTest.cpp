/*
 * Table test for TerminalKeyMap::map, which turns a Qt key, its modifiers and its text into one
 * Action. The Action is either a clipboard or scroll command, a libvterm key with modifiers, raw
 * bytes, text, or nothing. Two options change the result: whether Alt acts as Meta, and whether
 * the alternate screen is on. With the alternate screen on, Shift+PageUp goes to the program
 * instead of scrolling. Every field of the Action is compared, so the rows also fix the fields
 * that must stay empty.
 */
#include <QApplication>
#include <QTest>

#include "Platform/Widgets/TerminalKeyMap.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using Action = TerminalKeyMap::Action;
using Kind = TerminalKeyMap::Action::Kind;

// Lets Action be stored in a QTest data column.
Q_DECLARE_METATYPE(TerminalKeyMap::Action)

namespace {

// Builds an expected Action. Fields not given stay at no key, no modifiers and empty bytes and
// text.
Action make(Kind kind, VTermKey key = VTERM_KEY_NONE, int modifiers = VTERM_MOD_NONE, const QByteArray &bytes = {},
            const QString &text = {})
{
    Action a;
    a.kind = kind;
    a.key = key;
    a.modifiers = VTermModifier(modifiers);
    a.bytes = bytes;
    a.text = text;
    return a;
}

} // namespace

class TerminalKeyMapTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mapsKeys_data();
    void mapsKeys();
};

void TerminalKeyMapTest::mapsKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("altIsMeta");
    QTest::addColumn<bool>("alternateScreen");
    QTest::addColumn<Action>("expected");

    // Modifier flags are kept as ints so they combine with | and fit the int column.
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const int alt = Qt::AltModifier;
    // Ctrl+Shift+C and Ctrl+Shift+V are copy and paste, leaving plain Ctrl+C to the program.
    QTest::newRow("copy") << int(Qt::Key_C) << (ctrl | shift) << QString() << true << false << make(Kind::Copy);
    QTest::newRow("paste") << int(Qt::Key_V) << (ctrl | shift) << QString() << true << false << make(Kind::Paste);
    QTest::newRow("shift insert pastes") << int(Qt::Key_Insert) << shift << QString() << true << false
                                         << make(Kind::Paste);
    QTest::newRow("shift page up scrolls") << int(Qt::Key_PageUp) << shift << QString() << true << false
                                           << make(Kind::PageUp);
    // With the alternate screen on, the same Shift+PageUp is sent as a shifted PageUp key instead
    // of scrolling.
    QTest::newRow("full-screen programs get shift page up")
        << int(Qt::Key_PageUp) << shift << QString() << true << true
        << make(Kind::Key, VTERM_KEY_PAGEUP, VTERM_MOD_SHIFT);
    // Ctrl combinations that have a control byte are sent as Bytes, with no key or modifier set.
    QTest::newRow("ctrl c is the interrupt") << int(Qt::Key_C) << ctrl << QStringLiteral("\x03") << true << false
                                             << make(Kind::Bytes, VTERM_KEY_NONE, 0, "\x03");
    // Even with no text, Ctrl+Alt+D gives bytes: the expected bytes put an escape byte before the
    // control byte.
    QTest::newRow("ctrl alt d") << int(Qt::Key_D) << (ctrl | alt) << QString() << true << false
                                << make(Kind::Bytes, VTERM_KEY_NONE, 0, "\x1b\x04");
    QTest::newRow("ctrl space is NUL") << int(Qt::Key_Space) << ctrl << QString() << true << false
                                       << make(Kind::Bytes, VTERM_KEY_NONE, 0, QByteArray(1, '\0'));
    // Shift is dropped from Enter, so the program sees an unmodified Enter.
    QTest::newRow("shift enter stays enter") << int(Qt::Key_Return) << shift << QStringLiteral("\r") << true
                                             << false << make(Kind::Key, VTERM_KEY_ENTER, VTERM_MOD_NONE);
    QTest::newRow("shift tab") << int(Qt::Key_Backtab) << shift << QString() << true << false
                               << make(Kind::Key, VTERM_KEY_TAB, VTERM_MOD_SHIFT);
    // Ctrl+Backspace sends a raw byte, while Alt+Backspace stays a key carrying the Alt modifier.
    QTest::newRow("ctrl backspace") << int(Qt::Key_Backspace) << ctrl << QString() << true << false
                                    << make(Kind::Bytes, VTERM_KEY_NONE, 0, "\x08");
    QTest::newRow("alt backspace") << int(Qt::Key_Backspace) << alt << QString() << true << false
                                   << make(Kind::Key, VTERM_KEY_BACKSPACE, VTERM_MOD_ALT);
    QTest::newRow("ctrl up keeps ctrl") << int(Qt::Key_Up) << ctrl << QString() << true << false
                                        << make(Kind::Key, VTERM_KEY_UP, VTERM_MOD_CTRL);
    QTest::newRow("f5") << int(Qt::Key_F5) << 0 << QString() << true << false
                        << make(Kind::Key, VTermKey(VTERM_KEY_FUNCTION(5)), VTERM_MOD_NONE);
    // With Alt as Meta, Alt+X is the text x carrying Alt. Without it, the character the layout
    // produced is sent as plain text with no modifier.
    QTest::newRow("alt x as meta") << int(Qt::Key_X) << alt << QStringLiteral("x") << true << false
                                   << make(Kind::Text, VTERM_KEY_NONE, VTERM_MOD_ALT, {}, QStringLiteral("x"));
    QTest::newRow("alt x as a character") << int(Qt::Key_X) << alt << QStringLiteral("\u2248") << false << false
                                          << make(Kind::Text, VTERM_KEY_NONE, 0, {}, QStringLiteral("\u2248"));
    QTest::newRow("plain text") << int(Qt::Key_A) << 0 << QStringLiteral("a") << true << false
                                << make(Kind::Text, VTERM_KEY_NONE, 0, {}, QStringLiteral("a"));
    // Pressing only a modifier maps to None.
    QTest::newRow("a lone modifier does nothing") << int(Qt::Key_Shift) << shift << QString() << true << false
                                                  << make(Kind::None);
}

void TerminalKeyMapTest::mapsKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, altIsMeta);
    QFETCH(bool, alternateScreen);
    QFETCH(Action, expected);
    // The options are given in the order altIsMeta, then alternateScreen.
    const Action action =
        TerminalKeyMap::map(key, Qt::KeyboardModifiers(modifiers), text, {altIsMeta, alternateScreen});
    // The enum fields are compared as ints so QCOMPARE can compare and print them.
    QCOMPARE(int(action.kind), int(expected.kind));
    QCOMPARE(int(action.key), int(expected.key));
    QCOMPARE(int(action.modifiers), int(expected.modifiers));
    QCOMPARE(action.bytes, expected.bytes);
    QCOMPARE(action.text, expected.text);
}

CORVANE_TEST_MAIN(TerminalKeyMapTest)
#include "TerminalKeyMapTest.moc"
