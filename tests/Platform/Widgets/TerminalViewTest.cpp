/*
 * Drives a TerminalView end to end, through real /bin/sh or /bin/cat child processes on a
 * pseudo-terminal and through bytes fed straight into the view with feed(). The tests read results
 * back through exportText, screenLine, text ranges, signal spies, the widget's scroll bar and
 * pixels taken from grab(). Shell scripts end in sleep or exec cat so that the child stays alive
 * while the view is checked. When a script reads input, the test unblocks it by sending a carriage
 * return. The tests cover process lifetime, escape parsing, scroll-back, reflow on resize,
 * keyboard, input-method and mouse input, and paste filtering.
 */
#include <csignal>
#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "Platform/Widgets/TerminalView.h"
#include "support/Settle.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Builds and shows a view with a fixed monospace font at a fixed pixel size, so that cell geometry
// comes from this font alone and the tests can work in cell units.
std::unique_ptr<TerminalView> makeView(QSize size = {800, 400})
{
    auto view = std::make_unique<TerminalView>();
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    view->setFont(font);
    view->resize(size);
    view->show();
    return view;
}

bool startShell(TerminalView &view, const QString &script, const QString &folder = {})
{
    // Runs the script with sh -c in an environment holding only PATH and TERM. Success means
    // startProcess returned a value.
    return view
        .startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                      {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("TERM=xterm-256color")}, {},
                      folder)
        .has_value();
}

bool waitForText(const TerminalView &view, const QString &needle, int ms = 10000)
{
    // Polls the exported text, scroll-back included, until it holds the needle or the timeout in
    // milliseconds runs out.
    return QTest::qWaitFor([&]() { return view.exportText().contains(needle); }, ms);
}

// A shell script that writes `bytes` one byte per write, pausing between them,
// so every byte arrives in a read of its own.
QString slowWriter(const QByteArray &bytes)
{
    QString script;
    for (const char c : bytes)
        script += QStringLiteral("printf '\\%1'; sleep 0.01; ").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
    // DONE marks the end of the bytes for waitForText. The sleep keeps the process running while
    // the test inspects the view.
    return script + QStringLiteral("printf '\\nDONE\\n'; sleep 30");
}

QPointF cellCenter(const TerminalView &view, int column, int row)
{
    const QSize cell = view.cellSize();
    // Pixel centre of a cell, taking the grid to start at the widget origin. For example, with
    // 8x17 cells, column 3 and row 5 give (28, 93.5).
    return {column * cell.width() + cell.width() * 0.5, row * cell.height() + cell.height() * 0.5};
}

void sendMouse(QWidget *widget, QEvent::Type type, const QPointF &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The global position is derived from the local one so that both agree, as they would for a
    // real pointer event.
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QColor pixelAtCell(TerminalView &view, int column, int row)
{
    // Reads back what the widget actually painted, so the tests can check colours rather than
    // parser state.
    const QImage image = view.grab().toImage();
    return image.pixelColor(cellCenter(view, column, row).toPoint());
}

} // namespace

class TerminalViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shellOutputAppearsAndExports();
    void programSeesResize();
    void reportsExitOnce_data();
    void reportsExitOnce();
    void terminateTwiceEndsWithOneHangUpReport();
    void exitReceiverMayDeleteTheView();
    void failedStartIsShownAndLeavesNoProcess();
    void splitSequencesArriveWhole_data();
    void splitSequencesArriveWhole();
    void scrollbackKeepsConfiguredLength();
    void scrollingFollowsOutputUnlessReading();
    void alternateScreenCannotScroll();
    void hiddenPaneCatchesUpWhenShown();
    void textOfRanges();
    void wideAndCombiningSurviveScrollback();
    void multiByteFileThroughPseudoTerminal();
    void narrowAndWidenGivesBackTheText();
    void eraseSavedLinesClearsScrollback();
    void typedKeysReachProgram();
    void inputMethodTextReachesProgram();
    void altSendsMetaOnlyWhenAsked_data();
    void altSendsMetaOnlyWhenAsked();
    void pasteText_data();
    void pasteText();
    void pasteIsBracketedOnlyWhenAsked();
    void mouseReportingCanBeTurnedOff();
    void selectionCopiesText();
    void dragPastEdgeScrollsAndExtends();
    void movesBetweenContainersKeepingProcessAndScrollback();
};

void TerminalViewTest::shellOutputAppearsAndExports()
{
    auto view = makeView();
    QVERIFY(startShell(*view, QStringLiteral("printf 'hello\\nworld\\n'; sleep 30")));
    QVERIFY(waitForText(*view, QStringLiteral("hello\nworld\n")));
    QVERIFY(view->processId() > 0);
    QCOMPARE(view->screenLine(0), QStringLiteral("hello"));
    // Two newlines move the cursor to column 0 of row 2.
    QCOMPARE(view->cursorPosition(), QPoint(0, 2));
}

void TerminalViewTest::programSeesResize()
{
    auto view = makeView({800, 400});
    QSignalSpy sizes(view.get(), &TerminalView::sizeChanged);
    const QSize cell = view->cellSize();
    // stty size prints rows then columns. The first print confirms the child starts with the
    // view's grid, and read holds the shell until after the resize.
    QVERIFY(startShell(*view, QStringLiteral("stty size; read x; stty size; sleep 30")));
    QVERIFY(waitForText(*view, QStringLiteral("%1 %2").arg(view->rows()).arg(view->columns())));
    const int bar = view->findChild<QScrollBar *>()->sizeHint().width();
    // The width is 50 cells plus the scroll bar plus half a cell, and the height is 12 cells plus
    // 3 pixels. Partial cells are dropped, so the grid must come out as exactly 50x12.
    view->resize(50 * cell.width() + bar + cell.width() / 2, 12 * cell.height() + 3);
    QTRY_COMPARE(view->columns(), 50);
    QCOMPARE(view->rows(), 12);
    QVERIFY(!sizes.isEmpty());
    QCOMPARE(sizes.last().at(0).toInt(), 50);
    QCOMPARE(sizes.last().at(1).toInt(), 12);
    // The carriage return ends the pending read, so the second stty size reports the new size.
    view->send(QByteArray("\r"));
    QVERIFY(waitForText(*view, QStringLiteral("12 50")));
}

void TerminalViewTest::reportsExitOnce_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("code");
    QTest::newRow("exit code") << QStringLiteral("echo bye; exit 3") << 3;
    // A shell killed by a signal is reported as 128 plus the signal number.
    QTest::newRow("killed by signal") << QStringLiteral("kill -TERM $$") << 128 + SIGTERM;
}

void TerminalViewTest::reportsExitOnce()
{
    QFETCH(QString, script);
    QFETCH(int, code);
    auto view = makeView();
    QSignalSpy exits(view.get(), &TerminalView::processTerminated);
    QVERIFY(startShell(*view, script));
    QTRY_COMPARE_WITH_TIMEOUT(exits.size(), 1, 10000);
    QCOMPARE(exits.first().first().toInt(), code);
    QCOMPARE(view->exitCode(), std::optional<int>(code));
    // Terminating after the process has exited must not raise a second report. Posted events are
    // drained so a queued duplicate would be counted.
    view->terminate();
    test::drainPostedEvents();
    QCOMPARE(exits.size(), 1);
    QVERIFY(!view->isProcessRunning());
}

void TerminalViewTest::terminateTwiceEndsWithOneHangUpReport()
{
    auto view = makeView();
    QSignalSpy exits(view.get(), &TerminalView::processTerminated);
    QVERIFY(startShell(*view, QStringLiteral("echo up; sleep 300")));
    QVERIFY(waitForText(*view, QStringLiteral("up")));
    // The repeated terminate calls must still yield one report, and the hang-up comes through as
    // 128 + SIGHUP.
    view->terminate();
    view->terminate();
    QTRY_COMPARE_WITH_TIMEOUT(exits.size(), 1, 10000);
    QCOMPARE(exits.first().first().toInt(), 128 + SIGHUP);
    view->terminate();
    test::drainPostedEvents();
    QCOMPARE(exits.size(), 1);
}

void TerminalViewTest::exitReceiverMayDeleteTheView()
{
    auto *view = new TerminalView;
    view->show();
    QPointer<TerminalView> guard(view);
    // The slot deletes the view inside its own processTerminated emission. The QPointer shows the
    // deletion happened and that the view survived emitting the signal.
    connect(view, &TerminalView::processTerminated, view, [view]() { delete view; });
    QVERIFY(startShell(*view, QStringLiteral("echo bye; exit 0")));
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
}

void TerminalViewTest::failedStartIsShownAndLeavesNoProcess()
{
    auto view = makeView();
    const auto started = view->startProcess(QStringLiteral("/nonexistent/agent"));
    QVERIFY(!started.has_value());
    // The failure is written into the view's text, naming the program that could not start.
    QVERIFY(view->exportText().contains(QLatin1String("/nonexistent/agent")));
    QVERIFY(!view->hasProcess());
    QCOMPARE(view->processId(), qint64(0));
    // A failed start must leave the view able to start a process afterwards.
    QVERIFY(startShell(*view, QStringLiteral("exit 0")));
}

void TerminalViewTest::splitSequencesArriveWhole_data()
{
    QTest::addColumn<bool>("throughProcess");
    QTest::newRow("fed byte by byte") << false;
    QTest::newRow("pty writes byte by byte") << true;
}

void TerminalViewTest::splitSequencesArriveWhole()
{
    QFETCH(bool, throughProcess);
    auto view = makeView();
    QSignalSpy titles(view.get(), &TerminalView::titleChanged);
    QSignalSpy folders(view.get(), &TerminalView::currentDirectoryChanged);
    // The sequence holds a window-title OSC, a current-directory OSC ended by ESC backslash, a
    // 24-bit background colour on G and palette red background on R. Each arrives one byte at a
    // time, so every sequence and every multi-byte character is split across reads.
    const QByteArray sequence = "\x1b]2;Split \xc3\xa9 Title\x07"
                                "\x1b]7;file://host/tmp/a%20b\x1b\\"
                                "\x1b[48;2;10;200;30mG\x1b[0m"
                                "\x1b[41mR\x1b[0m";
    if (throughProcess) {
        QVERIFY(startShell(*view, slowWriter(sequence)));
        QVERIFY(waitForText(*view, QStringLiteral("DONE"), 30000));
    } else {
        for (const char c : sequence)
            view->feed(QByteArray(1, c));
    }
    // Each OSC must produce exactly one signal with the whole payload, never one per fragment.
    QCOMPARE(titles.size(), 1);
    QCOMPARE(titles.first().first().toString(), QString::fromUtf8("Split \xc3\xa9 Title"));
    QCOMPARE(folders.size(), 1);
    QCOMPARE(folders.first().first().toString(), QStringLiteral("file://host/tmp/a%20b"));
    QCOMPARE(view->screenLine(0), QStringLiteral("GR"));
    // The truecolor background must match exactly, and SGR 41 must map to entry 1 of the default
    // palette.
    QCOMPARE(pixelAtCell(*view, 0, 0), QColor(10, 200, 30));
    QCOMPARE(pixelAtCell(*view, 1, 0), TerminalView::defaultAnsiPalette().at(1));
}

void TerminalViewTest::scrollbackKeepsConfiguredLength()
{
    auto view = makeView();
    view->setScrollbackLines(50);
    QVERIFY(startShell(*view,
                       QStringLiteral("i=1; while [ $i -le 300 ]; do echo L$i; i=$((i+1)); done; echo END")));
    QVERIFY(waitForText(*view, QStringLiteral("END")));
    QTRY_VERIFY(!view->isProcessRunning());
    // With L1 to L300 and END printed, the scroll-back is capped at 50 lines.
    QCOMPARE(view->scrollbackCount(), 50);
    const QStringList lines = view->exportText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.last(), QStringLiteral("END"));
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("L300"));
    // Everything older than the scroll-back and the screen is gone, nothing in between.
    QCOMPARE(lines.first(), QStringLiteral("L%1").arg(300 - (lines.size() - 1) + 1));
    // The count is 50 saved lines plus the screen rows, less the empty row the cursor sits on
    // after END. With 20 rows, 69 lines remain, the first being L233.
    QCOMPARE(lines.size(), 50 + view->rows() - 1);
}

void TerminalViewTest::scrollingFollowsOutputUnlessReading()
{
    auto view = makeView();
    QSignalSpy scrolls(view.get(), &TerminalView::scrolled);
    QVERIFY(!view->canScroll());
    // 1.0 means the view is at the bottom. The view starts there even with nothing to scroll.
    QCOMPARE(view->scrollPosition(), 1.0);
    for (int i = 0; i < 100; ++i)
        view->feed(QStringLiteral("line %1\r\n").arg(i));
    const int bottom = view->scrollbackCount();
    QVERIFY(bottom > 0);
    QVERIFY(view->canScroll());
    // displayOffset counts rows from the top of the scroll-back. It equals scrollbackCount while
    // the view follows the output.
    QCOMPARE(view->displayOffset(), bottom);
    QVERIFY(!scrolls.isEmpty());
    QCOMPARE(scrolls.last().first().toInt(), bottom);

    view->scrollUp(5);
    QCOMPARE(view->displayOffset(), bottom - 5);
    QVERIFY(view->scrollPosition() < 1.0);
    // Saves the top row as the reader sees it, to check that new output does not shift it.
    const QString reading = view->text(bottom - 5, 0, bottom - 5, view->columns());
    view->feed(QStringLiteral("more\r\nand more\r\n"));
    QCOMPARE(view->displayOffset(), bottom - 5); // the reader is not pulled down
    QCOMPARE(view->text(view->displayOffset(), 0, view->displayOffset(), view->columns()), reading);

    view->scrollTo(0);
    QCOMPARE(view->displayOffset(), 0);
    QCOMPARE(view->scrollPosition(), 0.0);
    // Scrolling past the end clamps to the bottom, which puts the view back into following mode.
    view->scrollDown(1'000);
    QCOMPARE(view->scrollPosition(), 1.0);
    view->feed(QStringLiteral("tail\r\n"));
    QCOMPARE(view->displayOffset(), view->scrollbackCount()); // following again
}

void TerminalViewTest::alternateScreenCannotScroll()
{
    auto view = makeView();
    // The scroll bar shows only while there is something to scroll.
    const QScrollBar *bar = view->findChild<QScrollBar *>();
    QTRY_VERIFY(bar->isHidden());
    for (int i = 0; i < 60; ++i)
        view->feed(QStringLiteral("row %1\r\n").arg(i));
    QVERIFY(view->canScroll());
    QTRY_VERIFY(!bar->isHidden());
    // Mode 1049 switches to the alternate screen, which has no scroll-back. Clearing it and homing
    // the cursor puts the text on row 0.
    view->feed(QByteArray("\x1b[?1049h\x1b[2J\x1b[Hfull screen"));
    QVERIFY(view->isAlternateScreenActive());
    QVERIFY(!view->canScroll());
    QCOMPARE(view->screenLine(0), QStringLiteral("full screen"));
    QTRY_VERIFY(bar->isHidden());
    // Leaving the alternate screen brings back the primary rows and their scroll-back.
    view->feed(QByteArray("\x1b[?1049l"));
    QVERIFY(view->canScroll());
    QCOMPARE(view->screenLine(0).left(4), QStringLiteral("row "));
    QTRY_VERIFY(!bar->isHidden());
}

// Output that came while the pane was hidden is all there once it is shown: its rows and the scroll bar.
void TerminalViewTest::hiddenPaneCatchesUpWhenShown()
{
    auto view = makeView();
    const QScrollBar *bar = view->findChild<QScrollBar *>();
    for (int i = 0; i < 60; ++i)
        view->feed(QStringLiteral("line %1\r\n").arg(i));
    // The scroll bar updates asynchronously, so the test waits for its maximum to match the
    // scroll-back.
    QTRY_COMPARE(bar->maximum(), view->scrollbackCount());
    const int shownBefore = bar->maximum();
    view->hide();
    // These 80 lines and the unterminated "last" arrive while the view is hidden.
    for (int i = 60; i < 140; ++i)
        view->feed(QStringLiteral("line %1\r\n").arg(i));
    view->feed(QStringLiteral("last"));
    view->show();
    QTRY_COMPARE(bar->maximum(), view->scrollbackCount());
    QVERIFY(bar->maximum() > shownBefore);
    // After showing, the bar position must agree with the view's offset, and the cursor row must
    // hold the newest text.
    QCOMPARE(bar->value(), view->displayOffset());
    QCOMPARE(view->screenLine(view->cursorPosition().y()), QStringLiteral("last"));
}

void TerminalViewTest::textOfRanges()
{
    auto view = makeView();
    view->feed(QByteArray("abcdef\r\nghijkl   \r\n\r\nmnop"));
    // Ranges run from a start row and column to an end row and exclusive end column. Each row ends
    // in a newline. Row 0 from column 2 gives cdef, and row 1 up to column 3 gives ghi.
    QCOMPARE(view->text(0, 2, 1, 3), QStringLiteral("cdef\nghi\n"));
    // Trailing blanks are trimmed (ghijkl followed by spaces becomes ghijkl), and the empty row
    // still contributes its newline.
    QCOMPARE(view->text(1, 0, 3, 2), QStringLiteral("ghijkl\n\nmn\n"));
    // An end row far past the content is clamped instead of failing.
    QCOMPARE(view->text(3, 0, 1'000'000, view->columns()), QStringLiteral("mnop\n"));
    QCOMPARE(view->exportText(), QStringLiteral("abcdef\nghijkl\n\nmnop\n"));
}

void TerminalViewTest::wideAndCombiningSurviveScrollback()
{
    auto view = makeView();
    const QString line = QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac|e\xcc\x81x");
    view->feed(line + QStringLiteral("\r\n"));
    QCOMPARE(view->screenLine(0), line);
    // Column 4 is where '|' lands after the wide characters. The combining mark has to stay with
    // its base in a single cell for the range to end at x.
    QCOMPARE(view->text(0, 4, 0, 7), QString::fromUtf8("|e\xcc\x81x\n"));
    for (int i = 0; i < view->rows() + 5; ++i)
        view->feed(QByteArray("\r\n"));
    QVERIFY(view->scrollbackCount() > 0);
    // Once row 0 has moved into the scroll-back, it must keep the same wide and combining content.
    QCOMPARE(view->text(0, 0, 0, view->columns()), line + QLatin1Char('\n'));
    // Growing the screen takes lines back out of the scroll-back intact.
    view->scrollTo(0);
    view->resize(view->width(), view->height() + 20 * view->cellSize().height());
    QTRY_VERIFY(view->exportText().startsWith(line));
}

void TerminalViewTest::multiByteFileThroughPseudoTerminal()
{
    // Large enough for many reads, each cut without regard to characters.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("greek.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray line = "\xce\x91\xce\xbb\xcf\x86\xce\xb1 \xe2\x94\x80\xe2\x94\x82 \xf0\x9f\x99\x82 "
                            "\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1 e\xcc\x81\r\n";
    // 400 numbered lines, each holding several multi-byte characters, are written to the file.
    for (int i = 0; i < 400; ++i)
        file.write(QByteArray::number(i) + ' ' + line);
    file.close();
    auto view = makeView();
    view->setScrollbackLines(1000);
    QVERIFY(view->startProcess(QStringLiteral("/bin/cat"), {path}));
    QTRY_VERIFY_WITH_TIMEOUT(!view->isProcessRunning(), 20000);
    QTRY_VERIFY(view->exportText().contains(QStringLiteral("399 ")));
    const QString text = view->exportText();
    // U+FFFD would appear wherever a character split between reads was decoded badly. Every line
    // must also keep each of its counted sequences.
    QCOMPARE(text.count(QChar(0xFFFD)), 0);
    QCOMPARE(text.count(QString::fromUtf8("\xf0\x9f\x99\x82")), 400);
    QCOMPARE(text.count(QString::fromUtf8("\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1")), 400);
}

void TerminalViewTest::narrowAndWidenGivesBackTheText()
{
    auto view = makeView();
    QSignalSpy sizes(view.get(), &TerminalView::sizeChanged);
    const int columns = view->columns();
    QByteArray line;
    // The line is 5 cells shorter than the screen width, so it fits on one row before the resize.
    for (int i = 0; i < columns - 5; ++i)
        line += char('A' + i % 26);
    view->feed(line + "\r\n" + line + "\r\n$ ");
    const QString before = view->exportText();
    view->resize(view->width() / 2, view->height());
    QTRY_VERIFY(view->columns() < columns);
    // At half width, each line wraps onto extra rows, so the export changes.
    QVERIFY(view->exportText() != before);
    view->resize(view->width() * 2, view->height());
    QTRY_COMPARE(view->columns(), columns);
    // Widening back must rejoin the wrapped rows into the same text and put the cursor back after
    // "$ ".
    QCOMPARE(view->exportText(), before);
    QCOMPARE(view->cursorPosition(), QPoint(2, 2));
    QVERIFY(sizes.size() >= 2);
}

void TerminalViewTest::eraseSavedLinesClearsScrollback()
{
    auto view = makeView();
    for (int i = 0; i < 80; ++i)
        view->feed(QStringLiteral("x%1\r\n").arg(i));
    QVERIFY(view->scrollbackCount() > 0);
    // ESC[3J erases the saved lines. With them gone, the offset falls back to 0.
    view->feed(QByteArray("\x1b[H\x1b[2J\x1b[3J"));
    QCOMPARE(view->scrollbackCount(), 0);
    QCOMPARE(view->displayOffset(), 0);
}

void TerminalViewTest::typedKeysReachProgram()
{
    auto view = makeView();
    QSignalSpy exits(view.get(), &TerminalView::processTerminated);
    // exec makes cat the process the view reports on, so its exit status is the one checked.
    QVERIFY(startShell(*view, QStringLiteral("echo ready; exec cat")));
    QVERIFY(waitForText(*view, QStringLiteral("ready")));
    QTest::keyClicks(view.get(), QStringLiteral("typed text"));
    QTest::keyClick(view.get(), Qt::Key_Return);
    // The terminal echoes the line, then cat prints it again.
    QTRY_COMPARE_WITH_TIMEOUT(view->exportText().count(QStringLiteral("typed text")), 2, 10000);
    // Ctrl+C must be sent as the interrupt character, so the terminal delivers SIGINT and cat
    // exits with 128 + SIGINT.
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(exits.size(), 1, 10000);
    QCOMPARE(exits.first().first().toInt(), 128 + SIGINT);
}

void TerminalViewTest::inputMethodTextReachesProgram()
{
    auto view = makeView();
    // With echo off, only cat's copy of the input appears, so the text shows just what the program
    // received.
    QVERIFY(startShell(*view, QStringLiteral("stty -echo; echo ready; exec cat")));
    QVERIFY(waitForText(*view, QStringLiteral("ready")));
    QVERIFY(view->inputMethodQuery(Qt::ImEnabled).toBool());
    // The preedit string must not reach the program. Only the commit string that follows is
    // expected in the output.
    QInputMethodEvent preedit(QString::fromUtf8("\xe3\x81\xab"), {});
    QApplication::sendEvent(view.get(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac"));
    QApplication::sendEvent(view.get(), &commit);
    view->send(QByteArray("\n"));
    QVERIFY(waitForText(*view, QString::fromUtf8("ready\n\xe6\x97\xa5\xe6\x9c\xac\n")));
    const QRect cursor = view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // After ready and the committed line, the cursor is at column 0 of row 2, and the input-method
    // cursor rectangle is placed there in pixels.
    QCOMPARE(cursor.topLeft(), QPoint(0, 2 * view->cellSize().height()));
}

void TerminalViewTest::altSendsMetaOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("meta");
    QTest::addColumn<QString>("expected");
    // cat -v shows ESC as ^[, so with meta on, Alt+x arrives as ESC followed by x.
    QTest::newRow("meta on") << true << QStringLiteral("[^[x]");
    QTest::newRow("meta off") << false << QStringLiteral("[x]");
}

void TerminalViewTest::altSendsMetaOnlyWhenAsked()
{
    QFETCH(bool, meta);
    QFETCH(QString, expected);
    auto view = makeView();
    view->setOptionAsMetaKey(meta);
    QVERIFY(startShell(
        *view, QStringLiteral("stty -echo; echo ready; read line; printf '[%s]\\n' \"$line\" | cat -v; "
                              "sleep 30")));
    QVERIFY(waitForText(*view, QStringLiteral("ready")));
    QTest::keyClick(view.get(), 'x', Qt::AltModifier);
    QTest::keyClick(view.get(), Qt::Key_Return);
    QVERIFY2(waitForText(*view, expected), qPrintable(view->exportText()));
}

void TerminalViewTest::pasteText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");
    QTest::newRow("plain") << QStringLiteral("ls -la ü✓") << QStringLiteral("ls -la ü✓");
    // Every line ending, CRLF included, becomes a single CR, which is what Return sends.
    QTest::newRow("line ends") << QStringLiteral("a\r\nb\nc\rd\n\n") << QStringLiteral("a\rb\rc\rd\r\r");
    QTest::newRow("tab kept") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
    QTest::newRow("end marker") << QStringLiteral("two\x1b[201~three") << QStringLiteral("two[201~three");
    // Removing the marker alone would join the outer parts into a working one.
    QTest::newRow("nested end marker")
        << QStringLiteral("x\x1b[20\x1b[201~1~; rm -rf ~\n") << QStringLiteral("x[20[201~1~; rm -rf ~\r");
    // C0 controls other than tab are dropped, while DEL at the end is kept.
    QTest::newRow("C0 controls") << QStringLiteral(u"a\u0000b\u0003c\u0007d\u0008e\u001bf\u007f")
                                 << QStringLiteral(u"abcdef\u007f");
    // C1 controls are dropped too, so the CSI character cannot form an end marker with the 201~
    // that follows it.
    QTest::newRow("C1 controls") << QStringLiteral(u"a\u009b201~b\u0085c\u0080\u009f")
                                 << QStringLiteral("a201~bc");
    // A paste made only of controls becomes an empty string.
    QTest::newRow("only controls") << QStringLiteral("\x1b\x1b") << QString();
}

void TerminalViewTest::pasteText()
{
    QFETCH(QString, text);
    QFETCH(QString, sent);
    QCOMPARE(TerminalView::pasteText(text), sent);
}

void TerminalViewTest::pasteIsBracketedOnlyWhenAsked()
{
    auto view = makeView();
    QVERIFY(
        startShell(*view, QStringLiteral("stty -echo; echo plain; read a; printf '<%s>\\n' \"$a\" | cat -v; "
                                         "printf '\\033[?2004h'; echo bracketed; read b; read c; "
                                         "printf '<%s|%s>\\n' \"$b\" \"$c\" | cat -v; sleep 30")));
    QVERIFY(waitForText(*view, QStringLiteral("plain")));
    QVERIFY(!view->isBracketedPasteActive());
    // Without bracketed-paste mode, the paste goes through as plain text with its newline as CR,
    // so read gets "one".
    view->paste(QStringLiteral("one\n"));
    QVERIFY2(waitForText(*view, QStringLiteral("<one>")), qPrintable(view->exportText()));
    QVERIFY(waitForText(*view, QStringLiteral("bracketed")));
    QTRY_VERIFY(view->isBracketedPasteActive());
    // A pasted end marker, even one split around another, must not end the paste early.
    view->paste(QStringLiteral("two\x1b[20\x1b[201~1~three\nfour"));
    view->send(QByteArray("\r"));
    QVERIFY2(waitForText(*view, QStringLiteral("<^[[200~two[20[201~1~three|four^[[201~>")),
             qPrintable(view->exportText()));
}

void TerminalViewTest::mouseReportingCanBeTurnedOff()
{
    auto view = makeView();
    // ESC[?1000h turns on button-press mouse reporting before ready is printed.
    QVERIFY(startShell(
        *view, QStringLiteral("stty -echo; printf '\\033[?1000hready\\n'; read a; "
                              "printf '<%s>\\n' \"$a\" | cat -v; read b; printf '<%s>\\n' \"$b\" | cat -v; "
                              "sleep 30")));
    QVERIFY(waitForText(*view, QStringLiteral("ready")));
    // The pointer turns to an arrow once reporting takes effect, so the test waits for it before
    // clicking.
    QTRY_VERIFY(view->cursor().shape() == Qt::ArrowCursor);
    view->setMouseReportingEnabled(false);
    const QPointF at = cellCenter(*view, 3, 5);
    sendMouse(view.get(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view.get(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    view->send(QByteArray("\r"));
    // With reporting off, the click is handled by the view itself, and the program's read gets an
    // empty line.
    QVERIFY(waitForText(*view, QStringLiteral("<>")));
    view->setMouseReportingEnabled(true);
    // In X10 encoding, the press is sent as button 0 (a space) and the release as button 3 ('#').
    sendMouse(view.get(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view.get(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    view->send(QByteArray("\r"));
    // X10 encoding: button, column and row each offset by 32 (column 4 -> '$', row 6 -> '&').
    QVERIFY2(waitForText(*view, QStringLiteral("<^[[M $&^[[M#$&>")), qPrintable(view->exportText()));
}

void TerminalViewTest::selectionCopiesText()
{
    auto view = makeView();
    view->feed(QByteArray("hello world\r\nsecond line"));
    const QSize cell = view->cellSize();
    const QPointF start(1, cell.height() * 0.5);
    // One pixel into column 5 ends the drag there, selecting columns 0 to 4.
    const QPointF end(5 * cell.width() + 1, cell.height() * 0.5);
    sendMouse(view.get(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view.get(), QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    sendMouse(view.get(), QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    QVERIFY(view->hasSelection());
    QCOMPARE(view->selectedText(), QStringLiteral("hello"));
    view->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));

    // Across lines, then a word by double click.
    const QPointF lower(3 * cell.width() + 1, cell.height() * 1.5);
    // A new press starts a new selection at column 5. Dragging to column 3 of row 1 spans the line
    // break.
    sendMouse(view.get(), QEvent::MouseButtonPress, end, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view.get(), QEvent::MouseMove, lower, Qt::NoButton, Qt::LeftButton);
    sendMouse(view.get(), QEvent::MouseButtonRelease, lower, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(view->selectedText(), QStringLiteral(" world\nsec"));
    const QPointF word = cellCenter(*view, 8, 0);
    // A press and release come before the double click, matching the order Qt delivers for a real
    // double click.
    sendMouse(view.get(), QEvent::MouseButtonPress, word, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view.get(), QEvent::MouseButtonRelease, word, Qt::LeftButton, Qt::NoButton);
    sendMouse(view.get(), QEvent::MouseButtonDblClick, word, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view.get(), QEvent::MouseButtonRelease, word, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(view->selectedText(), QStringLiteral("world"));
    view->clearSelection();
    QVERIFY(!view->hasSelection());
}

void TerminalViewTest::dragPastEdgeScrollsAndExtends()
{
    auto view = makeView();
    for (int i = 0; i < 200; ++i)
        view->feed(QStringLiteral("n%1\r\n").arg(i));
    const int bottom = view->displayOffset();
    const QPointF inside(2 * view->cellSize().width() + 1, 3.5 * view->cellSize().height());
    sendMouse(view.get(), QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    // Dragging above the widget starts timed scrolling toward older rows, while the button stays
    // held.
    sendMouse(view.get(), QEvent::MouseMove, QPointF(inside.x(), -10), Qt::NoButton, Qt::LeftButton);
    QTRY_VERIFY(view->displayOffset() <= bottom - 5);
    sendMouse(view.get(), QEvent::MouseButtonRelease, QPointF(inside.x(), -10), Qt::LeftButton, Qt::NoButton);
    const int stopped = view->displayOffset();
    // After release, no pending timer may scroll any further.
    QVERIFY(test::waitPastDueTimers(std::chrono::milliseconds(200)));
    QCOMPARE(view->displayOffset(), stopped);
    // The selection reaches from the press down to the top row now shown.
    const QString selected = view->selectedText();
    // The selection spans from the press row (row 3 of the bottom view) up past every row scrolled
    // through, so it has at least that many line breaks.
    QVERIFY(selected.count(QLatin1Char('\n')) >= 3 + (bottom - stopped) - 1);
    QVERIFY(selected.endsWith(view->text(bottom + 3, 0, bottom + 3, 2).trimmed()));
}

void TerminalViewTest::movesBetweenContainersKeepingProcessAndScrollback()
{
    auto first = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(first.get());
    auto *view = new TerminalView;
    layout->addWidget(view);
    first->resize(700, 300);
    first->show();
    QVERIFY(startShell(*view, QStringLiteral("stty -echo; echo ready; exec cat")));
    QVERIFY(waitForText(*view, QStringLiteral("ready")));
    for (int i = 0; i < 40; ++i)
        view->send(QStringLiteral("line %1\n").arg(i));
    QVERIFY(waitForText(*view, QStringLiteral("line 38\nline 39")));
    const int scrollback = view->scrollbackCount();
    QVERIFY(scrollback > 0);
    const qint64 pid = view->processId();

    // The container goes away; the owner keeps the view.
    view->setParent(nullptr);
    first.reset();
    QWidget second;
    auto *secondLayout = new QVBoxLayout(&second);
    secondLayout->addWidget(view);
    second.resize(700, 300);
    second.show();
    view->show();
    QVERIFY(view->isProcessRunning());
    QCOMPARE(view->processId(), pid);
    // Reparenting must not restart the process or lose scroll-back, and the earliest echoed line
    // must still be there.
    QVERIFY(view->scrollbackCount() >= scrollback);
    QVERIFY(view->exportText().contains(QLatin1String("line 0\n")));
    view->send(QByteArray("after move\n"));
    QVERIFY(waitForText(*view, QStringLiteral("line 39\nafter move")));
    QSignalSpy exits(view, &TerminalView::processTerminated);
    view->terminate();
    QTRY_COMPARE_WITH_TIMEOUT(exits.size(), 1, 10000);
    // The view has to be deleted explicitly, because it is not a child of a smart pointer.
    delete view;
}

CORVANE_TEST_MAIN(TerminalViewTest)
#include "TerminalViewTest.moc"
