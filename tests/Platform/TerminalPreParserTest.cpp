#include <QApplication>
#include <QTest>

#include "Platform/TerminalPreParser.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

struct Result
{
    QByteArray passed;
    QList<QByteArray> commands;
    int erasures = 0;
};

// Feeds `input` in pieces of `chunk` bytes (0: all at once).
Result run(const QByteArray &input, int chunk)
{
    Result r;
    TerminalPreParser filter;
    TerminalPreParser::Handlers handlers;
    handlers.pass = [&](const char *data, std::size_t n) { r.passed.append(data, qsizetype(n)); };
    handlers.osc = [&](const QByteArray &payload) { r.commands.append(payload); };
    handlers.eraseSavedLines = [&]() {
        // Reported after everything before it has passed.
        r.passed.append("<erase>");
        ++r.erasures;
    };
    if (chunk <= 0) {
        filter.feed(input.constData(), std::size_t(input.size()), handlers);
        return r;
    }
    for (qsizetype i = 0; i < input.size(); i += chunk) {
        const QByteArray piece = input.mid(i, chunk);
        filter.feed(piece.constData(), std::size_t(piece.size()), handlers);
    }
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
};

void TerminalPreParserTest::separatesCommandsFromOutput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("passed");
    QTest::addColumn<QList<QByteArray>>("commands");

    QTest::newRow("plain text") << QByteArray("hello\r\nworld") << QByteArray("hello\r\nworld")
                                << QList<QByteArray>{};
    QTest::newRow("title with BEL") << QByteArray("a\x1b]2;My title\x07"
                                                  "b")
                                    << QByteArray("ab") << QList<QByteArray>{"2;My title"};
    QTest::newRow("folder with ST") << QByteArray("\x1b]7;file://host/tmp/a b\x1b\\$ ") << QByteArray("$ ")
                                    << QList<QByteArray>{"7;file://host/tmp/a b"};
    QTest::newRow("colours untouched")
        << QByteArray("\x1b[1;31mred\x1b[0m") << QByteArray("\x1b[1;31mred\x1b[0m") << QList<QByteArray>{};
    QTest::newRow("utf-8 title") << QByteArray("\x1b]0;caf\xc3\xa9\x07") << QByteArray()
                                 << QList<QByteArray>{"0;caf\xc3\xa9"};
    QTest::newRow("two in a row") << QByteArray("\x1b]0;one\x07\x1b]7;two\x1b\\x") << QByteArray("x")
                                  << QList<QByteArray>{"0;one", "7;two"};
    QTest::newRow("cancelled by CAN")
        << QByteArray("\x1b]2;lost\x18ok") << QByteArray("ok") << QList<QByteArray>{};
    QTest::newRow("ESC ends OSC and starts CSI")
        << QByteArray("\x1b]2;t\x1b[1mB") << QByteArray("\x1b[1mB") << QList<QByteArray>{"2;t"};
    QTest::newRow("ESC inside DCS ends it")
        << QByteArray("\x1bPq\x1b]7;x\x1b\\z") << QByteArray("\x1bPq\x1b\\z") << QList<QByteArray>{"7;x"};
    QTest::newRow("DCS then OSC") << QByteArray("\x1bP1$r\x1b\\\x1b]2;t\x07") << QByteArray("\x1bP1$r\x1b\\")
                                  << QList<QByteArray>{"2;t"};
    QTest::newRow("erase saved lines") << QByteArray("a\x1b[H\x1b[2J\x1b[3Jb")
                                       << QByteArray("a\x1b[H\x1b[2J\x1b[3J<erase>b") << QList<QByteArray>{};
    QTest::newRow("other erasures are not") << QByteArray("\x1b[33J\x1b[?3J\x1b[3K")
                                            << QByteArray("\x1b[33J\x1b[?3J\x1b[3K") << QList<QByteArray>{};
    QTest::newRow("OSC right after a CSI")
        << QByteArray("\x1b[0m\x1b]2;t\x07") << QByteArray("\x1b[0m") << QList<QByteArray>{"2;t"};
    QTest::newRow("double ESC") << QByteArray("\x1b\x1b]2;t\x07") << QByteArray("\x1b")
                                << QList<QByteArray>{"2;t"};
    // The emulator overwrites its own memory past 16 parameters.
    QTest::newRow("16 CSI parameters pass")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16mx")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16mx") << QList<QByteArray>{};
    QTest::newRow("further CSI parameters are dropped")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18 q\x1b[;;;;;;;;;;;;;;;;;;;;r\x1b[::::::::::::::::::::::m")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16 q\x1b[;;;;;;;;;;;;;;;r\x1b[:::::::::::::::m")
        << QList<QByteArray>{};
    QTest::newRow("bytes between dropped parameters still pass")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17+;18q")
        << QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16+q") << QList<QByteArray>{};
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

CORVANE_TEST_MAIN(TerminalPreParserTest)
#include "TerminalPreParserTest.moc"
