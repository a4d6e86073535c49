/*
 * Drives TerminalPreParser, which splits a terminal output byte stream into bytes passed on, OSC
 * command payloads and a separate erase-saved-lines event. run() feeds input through feed() in
 * pieces of a chosen size and then calls finish(); collect() wires the three handlers to record
 * everything into one Result. The tests require the same output however the stream is cut. OSC
 * commands and the _, ^ and X strings must be taken out, while CSI, DCS and other escapes pass.
 * Oversized commands and overlong sequences are dropped, and spans marked printable must never
 * split a UTF-8 character or hold a control byte.
 */
#include <QApplication>
#include <QTest>

#include "Platform/TerminalPreParser.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Records everything the handlers report during one run. passed joins all passed bytes in order,
// with an <erase> marker where eraseSavedLines fired.
struct Result
{
    QByteArray passed;
    QList<QByteArray> commands;
    int erasures = 0;
    QList<QByteArray> printable; // the spans marked as text
};

// The lambdas capture r by reference, so r must outlive every feed and finish call that uses the
// returned handlers.
TerminalPreParser::Handlers collect(Result &r)
{
    TerminalPreParser::Handlers handlers;
    // Every span extends passed, and only spans flagged printable are also kept one by one, so the
    // tests see them exactly as the parser split them.
    handlers.pass = [&](const char *data, std::size_t n, bool printable) {
        r.passed.append(data, qsizetype(n));
        if (printable)
            r.printable.append(QByteArray(data, qsizetype(n)));
    };
    handlers.osc = [&](const QByteArray &payload) { r.commands.append(payload); };
    handlers.eraseSavedLines = [&]() {
        // Reported after everything before it has passed.
        r.passed.append("<erase>");
        ++r.erasures;
    };
    return handlers;
}

// Feeds `input` in pieces of `chunk` bytes (0: all at once).
Result run(const QByteArray &input, int chunk)
{
    Result r;
    TerminalPreParser filter;
    const TerminalPreParser::Handlers handlers = collect(r);
    // A chunk of zero or less feeds the whole input in one call.
    if (chunk <= 0) {
        filter.feed(input.constData(), std::size_t(input.size()), handlers);
    } else {
        // mid() returns the shorter remainder for the last piece; for example, 10 bytes in chunks
        // of 3 are fed as 3, 3, 3 and 1.
        for (qsizetype i = 0; i < input.size(); i += chunk) {
            const QByteArray piece = input.mid(i, chunk);
            filter.feed(piece.constData(), std::size_t(piece.size()), handlers);
        }
    }
    // finish() is called even after feeding everything, so bytes the parser held back at the end
    // still reach the handlers.
    filter.finish(handlers);
    return r;
}

} // namespace

class TerminalPreParserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void separatesCommandsFromOutput_data();
    void separatesCommandsFromOutput();
    void dropsOversizedCommands();
    void holdsBackSplitCharacters_data();
    void holdsBackSplitCharacters();
    void textSpansHoldNoControls();
};

void TerminalPreParserTest::separatesCommandsFromOutput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("passed");
    QTest::addColumn<QList<QByteArray>>("commands");

    QTest::newRow("plain text") << QByteArray("hello\r\nworld") << QByteArray("hello\r\nworld")
                                << QList<QByteArray>{};
    // The payload between ESC ] and the BEL terminator is reported without either of them, and
    // none of it passes.
    QTest::newRow("title with BEL") << QByteArray("a\x1b]2;My title\x07"
                                                  "b")
                                    << QByteArray("ab") << QList<QByteArray>{"2;My title"};
    // ST is ESC backslash; the space inside the payload is kept.
    QTest::newRow("folder with ST") << QByteArray("\x1b]7;file://host/tmp/a b\x1b\\$ ") << QByteArray("$ ")
                                    << QList<QByteArray>{"7;file://host/tmp/a b"};
    QTest::newRow("colours untouched")
        << QByteArray("\x1b[1;31mred\x1b[0m") << QByteArray("\x1b[1;31mred\x1b[0m") << QList<QByteArray>{};
    QTest::newRow("utf-8 title") << QByteArray("\x1b]0;caf\xc3\xa9\x07") << QByteArray()
                                 << QList<QByteArray>{"0;caf\xc3\xa9"};
    QTest::newRow("two in a row") << QByteArray("\x1b]0;one\x07\x1b]7;two\x1b\\x") << QByteArray("x")
                                  << QList<QByteArray>{"0;one", "7;two"};
    // CAN (0x18) abandons the OSC: no command is reported, and the text after it passes.
    QTest::newRow("cancelled by CAN")
        << QByteArray("\x1b]2;lost\x18ok") << QByteArray("ok") << QList<QByteArray>{};
    // An ESC inside an OSC ends it and reports the payload so far; the ESC then starts the next
    // sequence, which passes.
    QTest::newRow("ESC ends OSC and starts CSI")
        << QByteArray("\x1b]2;t\x1b[1mB") << QByteArray("\x1b[1mB") << QList<QByteArray>{"2;t"};
    // DCS (ESC P) passes through, but an ESC inside it ends it: the expected output gains ESC
    // backslash to close the DCS, the embedded OSC is taken out, and z follows.
    QTest::newRow("ESC inside DCS ends it")
        << QByteArray("\x1bPq\x1b]7;x\x1b\\z") << QByteArray("\x1bPq\x1b\\z") << QList<QByteArray>{"7;x"};
    QTest::newRow("DCS then OSC") << QByteArray("\x1bP1$r\x1b\\\x1b]2;t\x07") << QByteArray("\x1bP1$r\x1b\\")
                                  << QList<QByteArray>{"2;t"};
    // Only ESC [ 3 J fires eraseSavedLines. The sequence itself still passes, and the event comes
    // right after it, before b.
    QTest::newRow("erase saved lines") << QByteArray("a\x1b[H\x1b[2J\x1b[3Jb")
                                       << QByteArray("a\x1b[H\x1b[2J\x1b[3J<erase>b") << QList<QByteArray>{};
    // Parameter 33, a private ? prefix or the final byte K do not count as erasing saved lines.
    QTest::newRow("other erasures are not") << QByteArray("\x1b[33J\x1b[?3J\x1b[3K")
                                            << QByteArray("\x1b[33J\x1b[?3J\x1b[3K") << QList<QByteArray>{};
    QTest::newRow("OSC right after a CSI")
        << QByteArray("\x1b[0m\x1b]2;t\x07") << QByteArray("\x1b[0m") << QList<QByteArray>{"2;t"};
    // The second ESC cuts the first short; the lone ESC passes and the OSC after it is still taken
    // out.
    QTest::newRow("double ESC") << QByteArray("\x1b\x1b]2;t\x07") << QByteArray("\x1b")
                                << QList<QByteArray>{"2;t"};
    // The emulator overwrites its own memory past 16 parameters.
    QTest::newRow("16 CSI parameters pass")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16mx")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16mx") << QList<QByteArray>{};
    // Parameters after the 16th are removed with their separators, whether they hold digits or are
    // empty and whether they use ';' or ':'. For example, 18 numbered parameters keep 1 to 16 plus
    // the space and the final q.
    QTest::newRow("further CSI parameters are dropped")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18 q\x1b[;;;;;;;;;;;;;;;;;;;;r\x1b[::::::::::::::::::::::m")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16 q\x1b[;;;;;;;;;;;;;;;r\x1b[:::::::::::::::m")
        << QList<QByteArray>{};
    // The intermediate + after the 17th parameter still passes, even though the parameters around
    // it are dropped.
    QTest::newRow("bytes between dropped parameters still pass")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17+;18q")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16+q") << QList<QByteArray>{};
    // Application strings: a graphics probe must leave nothing on the screen.
    for (const char *introducer : {"_", "^", "X"}) {
        // One set of rows is built for each introducer: ESC _, ESC ^ and ESC X.
        const QByteArray start = QByteArray("\x1b") + introducer;
        const QByteArray name(introducer);
        QTest::newRow(QByteArray("string " + name + " ended by ST").constData())
            << QByteArray("a" + start + "Gi=1,a=q;\x1b\\b") << QByteArray("ab") << QList<QByteArray>{};
        QTest::newRow(QByteArray("string " + name + " cancelled by CAN").constData())
            << QByteArray("a" + start + "Gi=1\x18" "b") << QByteArray("ab") << QList<QByteArray>{};
        QTest::newRow(QByteArray("string " + name + " cancelled by SUB").constData())
            << QByteArray("a" + start + "Gi=1\x1a" "b") << QByteArray("ab") << QList<QByteArray>{};
        // BEL does not end these strings as it ends an OSC; the string runs on to the ST.
        QTest::newRow(QByteArray("string " + name + " keeps BEL inside").constData())
            << QByteArray("a" + start + "x\x07y\x1b\\b") << QByteArray("ab") << QList<QByteArray>{};
        QTest::newRow(QByteArray("string " + name + " ended by CSI").constData())
            << QByteArray("a" + start + "Gi=1\x1b[1mb") << QByteArray("a\x1b[1mb") << QList<QByteArray>{};
        QTest::newRow(QByteArray("string " + name + " ended by OSC").constData())
            << QByteArray(start + "Gi=1\x1b]2;t\x07z") << QByteArray("z") << QList<QByteArray>{"2;t"};
        // A character after the string must come out whole, however the input is cut.
        QTest::newRow(QByteArray("string " + name + " then a split character").constData())
            << QByteArray(start + "Gi=1;\x1b\\\xc3\xa9\xf0\x9f\x99\x82") << QByteArray("\xc3\xa9\xf0\x9f\x99\x82")
            << QList<QByteArray>{};
    }
    // The emulator loops forever on a repeat before any character; programs use it after one.
    QTest::newRow("repeat before any character") << QByteArray("\x1b[b\x1b[5b\x1b[1mx")
                                                 << QByteArray("\x1b[1mx") << QList<QByteArray>{};
    // CSI b repeats the last printed character: a count of 3 after "ab" adds "bbb", and no count
    // means once, even after a line break.
    QTest::newRow("repeat the last character") << QByteArray("ab\x1b[3b\r\n\x1b[b")
                                               << QByteArray("abbbb\r\nb") << QList<QByteArray>{};
    // With parameters 0;9, the three-byte character is repeated once, and whole.
    QTest::newRow("repeat a wide character") << QByteArray("\xe4\xb8\x80\x1b[0;9b")
                                             << QByteArray("\xe4\xb8\x80\xe4\xb8\x80") << QList<QByteArray>{};
    // An overflowing count is capped at one 80 by 24 screen, giving 1920 copies after the original
    // x.
    QTest::newRow("repeat capped to the screen")
        << QByteArray("x\x1b[99999999999999999999999b") << QByteArray(1 + 80 * 24, 'x') << QList<QByteArray>{};
    // With a ? prefix or an intermediate space, final b is another sequence and passes untouched.
    QTest::newRow("not a repeat") << QByteArray("x\x1b[?2b\x1b[2 b") << QByteArray("x\x1b[?2b\x1b[2 b")
                                  << QList<QByteArray>{};
    // A sequence longer than 300 bytes is dropped whole, whatever its final byte.
    QTest::newRow("overlong sequence dropped")
        << QByteArray("a\x1b[" + QByteArray(300, '0') + "5b\x1b[" + QByteArray(300, '1') + "mz") << QByteArray("az")
        << QList<QByteArray>{};
    // A control byte inside a CSI passes at once, and the sequence is kept around it, so the
    // newline comes out first.
    QTest::newRow("control inside a sequence") << QByteArray("\x1b[1\n;2H") << QByteArray("\n\x1b[1;2H")
                                               << QList<QByteArray>{};
    QTest::newRow("escape sequences with intermediates")
        << QByteArray("\x1b(B\x1b#8\x1b" "7x") << QByteArray("\x1b(B\x1b#8\x1b" "7x") << QList<QByteArray>{};
}

void TerminalPreParserTest::separatesCommandsFromOutput()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, passed);
    QFETCH(QList<QByteArray>, commands);
    // However the stream is cut, the result is the same.
    for (int chunk : {0, 1, 2, 3, 7}) {
        const Result r = run(input, chunk);
        QCOMPARE(r.passed, passed);
        QCOMPARE(r.commands, commands);
    }
}

// The payload is kMaxPayload + 10 bytes fed in 4096-byte pieces. The command is dropped and none
// of its bytes pass, and the second run shows that a small command right after it is still
// reported.
void TerminalPreParserTest::dropsOversizedCommands()
{
    const QByteArray huge = "\x1b]2;" + QByteArray(TerminalPreParser::kMaxPayload + 10, 'x') +
                            "\x07"
                            "after";
    const Result r = run(huge, 4096);
    QVERIFY(r.commands.isEmpty());
    QCOMPARE(r.passed, QByteArray("after"));
    const Result next = run(huge + "\x1b]2;small\x07", 4096);
    QCOMPARE(next.commands, QList<QByteArray>{"2;small"});
}

void TerminalPreParserTest::holdsBackSplitCharacters_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("2 bytes") << QByteArray("x\xc3\xa9y");
    QTest::newRow("3 bytes") << QByteArray("x\xe2\x94\x80y");
    QTest::newRow("4 bytes") << QByteArray("e\xf0\x9f\x99\x82");
    // A base letter followed by two combining marks must not be split either.
    QTest::newRow("combining sequence") << QByteArray("xe\xcc\x81\xe2\x83\x9dy");
    QTest::newRow("after a colour") << QByteArray("\x1b[31m\xce\xb1\xce\xb2\x1b[0m\xce\xb3");
}

void TerminalPreParserTest::holdsBackSplitCharacters()
{
    QFETCH(QByteArray, text);
    // Cut at every byte: no text span ever ends inside a character.
    for (qsizetype cut = 1; cut < text.size(); ++cut) {
        Result r;
        TerminalPreParser filter;
        const TerminalPreParser::Handlers handlers = collect(r);
        // Only feed() is called, without finish(), so complete text must pass in full once its
        // second piece arrives.
        filter.feed(text.constData(), std::size_t(cut), handlers);
        filter.feed(text.constData() + cut, std::size_t(text.size() - cut), handlers);
        QCOMPARE(r.passed, text);
        for (const QByteArray &span : std::as_const(r.printable))
            QVERIFY2(QString::fromUtf8(span).toUtf8() == span, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
    // A stream that ends inside a character still hands its bytes on.
    const Result tail = run(QByteArray("ab\xe2\x94"), 1);
    QCOMPARE(tail.passed, QByteArray("ab\xe2\x94"));
}

void TerminalPreParserTest::textSpansHoldNoControls()
{
    // Mixes CR LF, a CSI, a charset escape, ESC D, an OSC, a DCS, backspace and tab between plain
    // letters.
    const QByteArray input = "one\r\ntwo\x1b[1;31mred\x1b(Bx\x1b" "Dy\x1b]0;t\x07z\x1bP1$r\x1b\\w\x08\tq";
    for (int chunk : {0, 1, 2, 5}) {
        const Result r = run(input, chunk);
        QByteArray text;
        for (const QByteArray &span : r.printable) {
            for (const char c : span)
                QVERIFY2(uchar(c) >= 0x20 && c != 0x7f, span.toHex().constData());
            text += span;
        }
        // ESC D (index) is a control, never text; a DCS's contents are not text.
        QCOMPARE(text, QByteArray("onetworedxyzwq"));
    }
}

CORVANE_TEST_MAIN(TerminalPreParserTest)
#include "TerminalPreParserTest.moc"
