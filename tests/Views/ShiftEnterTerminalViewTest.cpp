/*
 * Tests ShiftEnterTerminalView's key translation, wheel and trackpad scrolling, scroll pinning,
 * edge scrolling while dragging a selection, shell escaping and file drops. The static helpers
 * editingSequence, shellEscape and dropPayload are checked through data tables. Behaviour that
 * needs a live terminal runs a shell that echoes each received byte through cat -v, then compares
 * the exported screen text. Scrolling tests start no process: they feed lines straight into the
 * view and drive it with synthetic wheel and mouse events sent synchronously, so each assertion
 * reads the state right after its event.
 */
#include <memory>

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include "Views/ShiftEnterTerminalView.h"
#include "support/Settle.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Drop events reach a widget only through a platform drag; the test calls the handler.
class DropProbe : public ShiftEnterTerminalView
{
public:
    using ShiftEnterTerminalView::dropEvent;
};

// A fixed pixel font and a fixed 700 by 360 size keep line height and row count independent of
// host defaults; the scrolling and edge-drag tests depend on that geometry. The caller owns the
// shown view.
std::unique_ptr<DropProbe> makeView()
{
    auto view = std::make_unique<DropProbe>();
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    view->setFont(font);
    view->resize(700, 360);
    view->show();
    return view;
}

// A program that shows every byte it receives (control bytes as ^X), at once.
bool startByteEcho(TerminalView &view)
{
    // stty -icanon hands each byte to cat without waiting for a line, -echo keeps the tty from
    // printing input a second time, and -icrnl stops CR from becoming LF, so Return shows as ^M.
    // The fixed PATH and TERM keep the environment the same on every run. ready marks the point
    // where input can be sent.
    return view
        .startProcess(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("stty -icanon -echo -icrnl; echo ready; exec cat -v")},
            {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("TERM=xterm-256color")})
        .has_value();
}

// Spins the event loop so process output keeps arriving, polling exportText for up to ms
// milliseconds (10 seconds by default); returns false on timeout.
bool waitForText(const TerminalView &view, const QString &needle, int ms = 10000)
{
    return QTest::qWaitFor([&]() { return view.exportText().contains(needle); }, ms);
}

// CR LF returns to column 0 and advances a row, so once the screen is full each further line
// pushes one line into scrollback and the bottom offset grows by one.
void fillScrollback(TerminalView &view, int lines)
{
    for (int i = 0; i < lines; ++i)
        view.feed(QStringLiteral("old %1\r\n").arg(i));
}

// Carries both a pixel delta (trackpads) and an angle delta, where 120 is one notch; positive y
// scrolls back through history. The phase lets the trackpad tests mark the updates and the end of
// a gesture.
void wheel(QWidget *widget, QPoint pixelDelta, QPoint angleDelta, Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    const QPointF pos(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(pos, widget->mapToGlobal(pos), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                      phase, false);
    QApplication::sendEvent(widget, &event);
}

// button is the button that changed and buttons the set still held; synchronous delivery means the
// drag state is current when the call returns.
void mouse(QWidget *widget, QEvent::Type type, const QPointF &pos, Qt::MouseButton button,
           Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// QtTest runs each slot once per row of the _data slot that shares its name.
class ShiftEnterTerminalViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void editingSequences_data();
    void editingSequences();
    void keysReachTheLineEditor();
    void agentPaneStopsUsingAltAsMeta();
    void trackpadScrollsWholeLines();
    void wheelNotchesMoveAtLeastOneLine();
    void horizontalScrollingPassesThrough();
    void pinKeepsTheReaderInPlace();
    void pagingWhenNothingCanScroll();
    void selectionDragScrollsAtTheEdges();
    void shellEscape_data();
    void shellEscape();
    void dropPayload_data();
    void dropPayload();
    void droppedFilesAreTyped();
    void dragsWithoutFilesAreRefused();
};

void ShiftEnterTerminalViewTest::editingSequences_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QByteArray>("expected"); // empty: nothing, the key passes on
    // These names follow Qt's macOS mapping, where ControlModifier is the Command key and
    // MetaModifier the Control key.
    const int cmd = Qt::ControlModifier;
    const int opt = Qt::AltModifier;
    const int shift = Qt::ShiftModifier;
    const int ctl = Qt::MetaModifier;
    // Command-Delete gives the byte shown as ^U in keysReachTheLineEditor, and adding Shift,
    // Control or Option does not change it.
    QTest::newRow("cmd-delete") << int(Qt::Key_Backspace) << cmd << QByteArray("\x15");
    QTest::newRow("cmd-shift-delete") << int(Qt::Key_Backspace) << (cmd | shift) << QByteArray("\x15");
    QTest::newRow("cmd-control-delete") << int(Qt::Key_Backspace) << (cmd | ctl) << QByteArray("\x15");
    QTest::newRow("cmd-opt-delete") << int(Qt::Key_Backspace) << (cmd | opt) << QByteArray("\x15");
    // Option-Delete alone gives the byte shown as ^W; plain Delete gives nothing and is left to
    // normal handling.
    QTest::newRow("opt-delete") << int(Qt::Key_Backspace) << opt << QByteArray("\x17");
    QTest::newRow("delete") << int(Qt::Key_Backspace) << 0 << QByteArray();
    // Command-Left gives the byte shown as ^A, and Option added to Command still does. Shift or
    // Control added to Command gives nothing, unlike with Delete.
    QTest::newRow("cmd-left") << int(Qt::Key_Left) << cmd << QByteArray("\x01");
    QTest::newRow("cmd-right") << int(Qt::Key_Right) << cmd << QByteArray("\x05");
    QTest::newRow("cmd-opt-left") << int(Qt::Key_Left) << (cmd | opt) << QByteArray("\x01");
    QTest::newRow("shift-cmd-left") << int(Qt::Key_Left) << (cmd | shift) << QByteArray();
    QTest::newRow("control-cmd-right") << int(Qt::Key_Right) << (cmd | ctl) << QByteArray();
    // ESC followed by b or f, shown by cat -v as ^[f for the right arrow; Shift or Control added
    // to Option gives nothing.
    QTest::newRow("opt-left") << int(Qt::Key_Left) << opt
                              << QByteArray("\x1b"
                                            "b");
    QTest::newRow("opt-right") << int(Qt::Key_Right) << opt
                               << QByteArray("\x1b"
                                             "f");
    QTest::newRow("control-opt-right") << int(Qt::Key_Right) << (opt | ctl) << QByteArray();
    QTest::newRow("shift-opt-left") << int(Qt::Key_Left) << (opt | shift) << QByteArray();
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << QByteArray();
    QTest::newRow("other key") << int(Qt::Key_Up) << cmd << QByteArray();
}

void ShiftEnterTerminalViewTest::editingSequences()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QByteArray, expected);
    // An absent result is compared as an empty array, matching the empty rows.
    const auto sequence = ShiftEnterTerminalView::editingSequence(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(sequence.value_or(QByteArray()), expected);
}

void ShiftEnterTerminalViewTest::keysReachTheLineEditor()
{
    auto view = makeView();
    QVERIFY(startByteEcho(*view));
    QVERIFY(waitForText(*view, QStringLiteral("ready")));
    QTest::keyClick(view.get(), Qt::Key_Return);                    // CR, shown as ^M
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ShiftModifier); // LF: a new line
    // These four chords are translated by the view and appear as ^U, ^W, ^A and ^[f.
    QTest::keyClick(view.get(), Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Backspace, Qt::AltModifier);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(view.get(), Qt::Key_Right, Qt::AltModifier);
    // With Shift added, no editing sequence applies, so the terminal's own encoding is sent and
    // shows as ^[[1;6D.
    QTest::keyClick(view.get(), Qt::Key_Left,
                    Qt::ControlModifier | Qt::ShiftModifier); // left to the terminal
    // Ctrl+Shift+Return still sends a plain CR (^M); only Shift alone turns Return into LF.
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    // Once the trailing z appears, cat has printed everything sent before it.
    QTest::keyClicks(view.get(), QStringLiteral("z"));
    // The newline after ready comes from echo, and the one after the first ^M is the LF from
    // Shift+Return. On failure the screen text is printed.
    QVERIFY2(waitForText(*view, QStringLiteral("ready\n^M\n^U^W^A^[f^[[1;6D^Mz")),
             qPrintable(view->exportText()));
}

void ShiftEnterTerminalViewTest::agentPaneStopsUsingAltAsMeta()
{
    // The default view treats Alt as Meta. configureForAgentPane turns that off and marks the view
    // as an agent pane, which the paging test relies on.
    ShiftEnterTerminalView view;
    QVERIFY(!view.isAgentPane());
    QVERIFY(view.optionAsMetaKey());
    view.configureForAgentPane();
    QVERIFY(view.isAgentPane());
    QVERIFY(!view.optionAsMetaKey());
}

void ShiftEnterTerminalViewTest::trackpadScrollsWholeLines()
{
    auto view = makeView();
    fillScrollback(*view, 100);
    // At the bottom the offset equals the scrollback count; lower values show older lines.
    const int bottom = view->displayOffset();
    // One 10-pixel update stays under a line, so the offset does not move yet.
    wheel(view.get(), {0, 10}, {0, 10}, Qt::ScrollUpdate);
    QCOMPARE(view->displayOffset(), bottom);
    // The second update carries the total past one line, so the view moves up exactly one whole
    // line and pins there.
    wheel(view.get(), {0, 10}, {0, 10}, Qt::ScrollUpdate);
    QCOMPARE(view->displayOffset(), bottom - 1);
    QCOMPARE(view->scrollAccumulator(), 2.0);
    QCOMPARE(view->pinnedYDisp(), std::optional<int>(bottom - 1));
    // ScrollEnd clears the accumulator, so leftover motion never carries into the next gesture.
    wheel(view.get(), {0, 1}, {0, 1}, Qt::ScrollEnd);
    QCOMPARE(view->scrollAccumulator(), 0.0);
}

void ShiftEnterTerminalViewTest::wheelNotchesMoveAtLeastOneLine()
{
    auto view = makeView();
    fillScrollback(*view, 100);
    const int bottom = view->displayOffset();
    // A fine wheel step (0.3 of a line) still moves a whole line.
    const int fine = qRound(120 * 0.3 / QApplication::wheelScrollLines());
    wheel(view.get(), {}, {0, fine});
    QCOMPARE(view->displayOffset(), bottom - 1);
    wheel(view.get(), {}, {0, 120});
    QCOMPARE(view->displayOffset(), bottom - 1 - QApplication::wheelScrollLines());
    wheel(view.get(), {}, {0, -fine});
    QCOMPARE(view->displayOffset(), bottom - QApplication::wheelScrollLines());
}

void ShiftEnterTerminalViewTest::horizontalScrollingPassesThrough()
{
    auto view = makeView();
    fillScrollback(*view, 100);
    const int bottom = view->displayOffset();
    // Both events are mainly horizontal (120 against 40, then 40 against 0), so neither moves the
    // view nor sets a pin.
    wheel(view.get(), {}, {120, 40});
    wheel(view.get(), {40, 0}, {40, 0});
    QCOMPARE(view->displayOffset(), bottom);
    QVERIFY(!view->pinnedYDisp());
}

void ShiftEnterTerminalViewTest::pinKeepsTheReaderInPlace()
{
    auto view = makeView();
    fillScrollback(*view, 100);
    const int bottom = view->displayOffset();
    QCOMPARE(view->lastBottomYDisp(), bottom);
    // Two notches upward move off the bottom and pin the new offset.
    wheel(view.get(), {}, {0, 240});
    const int reading = view->displayOffset();
    QVERIFY(reading < bottom);
    QCOMPARE(view->pinnedYDisp(), std::optional<int>(reading));
    // Thirty more lines grow the scrollback, yet the view stays on the pinned offset.
    fillScrollback(*view, 30);
    QCOMPARE(view->displayOffset(), reading);

    // Back at the bottom the pin is released and the view follows again.
    for (int i = 0; i < 20 && view->scrollPosition() < 1.0; ++i)
        wheel(view.get(), {}, {0, -240});
    // The loop above stops at scrollPosition 1.0 or after 20 notches, so a view that never reaches
    // the bottom fails here instead of hanging.
    QVERIFY(!view->pinnedYDisp());
    fillScrollback(*view, 5);
    // Following again means the offset and lastBottomYDisp both equal the full scrollback count.
    QCOMPARE(view->displayOffset(), view->scrollbackCount());
    QCOMPARE(view->lastBottomYDisp(), view->scrollbackCount());
}

void ShiftEnterTerminalViewTest::pagingWhenNothingCanScroll()
{
    auto agent = makeView();
    agent->configureForAgentPane();
    QVERIFY(startByteEcho(*agent));
    QVERIFY(waitForText(*agent, QStringLiteral("ready")));
    // The echo program has not filled the screen, so there is no scrollback and wheel input
    // becomes paging keys.
    QVERIFY(!agent->canScroll());
    wheel(agent.get(), {}, {0, 360}); // three lines: still one Page Up
    wheel(agent.get(), {}, {0, -120});
    // The | travels behind the wheel bytes through the same pipe, so finding it right after
    // ^[[5~^[[6~ shows nothing else was sent in between.
    agent->send(QByteArray("|"));
    QVERIFY2(waitForText(*agent, QStringLiteral("^[[5~^[[6~|")), qPrintable(agent->exportText()));

    // A pane not set up for agents sends no paging keys: after a notch only the | arrives, with no
    // escape sequence.
    auto shell = makeView();
    QVERIFY(startByteEcho(*shell));
    QVERIFY(waitForText(*shell, QStringLiteral("ready")));
    wheel(shell.get(), {}, {0, 120});
    shell->send(QByteArray("|"));
    QVERIFY(waitForText(*shell, QStringLiteral("|")));
    QVERIFY(!shell->exportText().contains(QLatin1String("^[[")));
}

void ShiftEnterTerminalViewTest::selectionDragScrollsAtTheEdges()
{
    auto view = makeView();
    fillScrollback(*view, 200);
    const int bottom = view->displayOffset();
    // x 20 lies well inside the side edges, and the press is mid-height, so only the later moves
    // reach a scroll zone.
    const QPointF start(20, view->height() / 2.0);
    mouse(view.get(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(view->selectionDragActive());
    // y 5 lies in the top zone; with the left button still held, the direction becomes up.
    mouse(view.get(), QEvent::MouseMove, QPointF(20, 5), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(view->dragScrollDirection(), -1);
    // The drag timer keeps scrolling while the pointer stays put. The selection grows along with
    // it, so it spans at least four line breaks.
    QTRY_VERIFY(view->displayOffset() <= bottom - 4);
    QVERIFY(view->selectedText().count(QLatin1Char('\n')) >= 4);
    mouse(view.get(), QEvent::MouseMove, QPointF(20, view->height() / 2.0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(view->dragScrollDirection(), 0);
    const int held = view->displayOffset();
    // Letting three drag-scroll intervals of timers run shows that no tick is still pending after
    // the stop.
    QVERIFY(test::waitPastDueTimers(
        std::chrono::milliseconds(3 * ShiftEnterTerminalView::kDragScrollIntervalMs)));
    QCOMPARE(view->displayOffset(), held);
    // Three pixels above the bottom edge sets the direction down, and the view scrolls back toward
    // the bottom.
    mouse(view.get(), QEvent::MouseMove, QPointF(20, view->height() - 3), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(view->dragScrollDirection(), 1);
    QTRY_VERIFY(view->displayOffset() > held);
    // Release ends both the drag and the edge scrolling, checked again with three intervals.
    mouse(view.get(), QEvent::MouseButtonRelease, QPointF(20, view->height() - 3), Qt::LeftButton,
          Qt::NoButton);
    QVERIFY(!view->selectionDragActive());
    QCOMPARE(view->dragScrollDirection(), 0);
    const int released = view->displayOffset();
    QVERIFY(test::waitPastDueTimers(
        std::chrono::milliseconds(3 * ShiftEnterTerminalView::kDragScrollIntervalMs)));
    QCOMPARE(view->displayOffset(), released);
}

void ShiftEnterTerminalViewTest::shellEscape_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Letters, digits, slash, hyphen, underscore and dot pass unchanged; each other character in
    // these rows gets one backslash.
    QTest::newRow("safe set") << QStringLiteral("/home/u/My-file_2.0.txt")
                              << QStringLiteral("/home/u/My-file_2.0.txt");
    QTest::newRow("blank") << QStringLiteral("/tmp/a b") << QStringLiteral("/tmp/a\\ b");
    QTest::newRow("apostrophe") << QStringLiteral("it's") << QStringLiteral("it\\'s");
    QTest::newRow("shell characters")
        << QStringLiteral("$(x);&|*") << QStringLiteral("\\$\\(x\\)\\;\\&\\|\\*");
    // An accented letter takes one backslash, whether it is one code point or e plus a combining
    // accent. In the second case the backslash precedes the e and the mark stays attached, though
    // a plain e is never escaped.
    QTest::newRow("accented letter, one per character")
        << QString::fromUtf8("caf\xc3\xa9 e\xcc\x81") << QString::fromUtf8("caf\\\xc3\xa9\\ \\e\xcc\x81");
}

void ShiftEnterTerminalViewTest::shellEscape()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(ShiftEnterTerminalView::shellEscape(input), expected);
}

void ShiftEnterTerminalViewTest::dropPayload_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QByteArray>("expected"); // empty: the drop is refused
    // If every file is an image, the escaped paths are joined by single spaces inside
    // bracketed-paste markers, with no trailing space. The extension check ignores case, as JPG
    // shows.
    QTest::newRow("two images, one bracketed paste")
        << QStringList{QStringLiteral("/p/a.png"), QStringLiteral("/p/b c.JPG")}
        << QByteArray("\x1b[200~/p/a.png /p/b\\ c.JPG\x1b[201~");
    // One non-image is enough for plain typing: the same escaped paths followed by a trailing
    // space.
    QTest::newRow("image and text file")
        << QStringList{QStringLiteral("/p/a.png"), QStringLiteral("/p/notes.txt")}
        << QByteArray("/p/a.png /p/notes.txt ");
    QTest::newRow("apostrophe and blank")
        << QStringList{QStringLiteral("/p/it's here")} << QByteArray("/p/it\\'s\\ here ");
    QTest::newRow("every image extension")
        << QStringList{QStringLiteral("a.jpeg"), QStringLiteral("b.gif"),  QStringLiteral("c.webp"),
                       QStringLiteral("d.bmp"),  QStringLiteral("e.heic"), QStringLiteral("f.heif"),
                       QStringLiteral("g.tiff")}
        << QByteArray("\x1b[200~a.jpeg b.gif c.webp d.bmp e.heic f.heif g.tiff\x1b[201~");
    QTest::newRow("image path with shell characters is escaped too")
        << QStringList{QStringLiteral("/p/$(reboot).png")}
        << QByteArray("\x1b[200~/p/\\$\\(reboot\\).png\x1b[201~");
    // A name holding the paste-end marker would close the paste early, so it is refused outright
    // rather than escaped.
    QTest::newRow("image name ending the paste is refused")
        << QStringList{QStringLiteral("/p/x\x1b[201~; rm -rf ~.png")} << QByteArray();
    // Line feeds, carriage returns, a C1 control and an empty list are refused as well.
    QTest::newRow("line break is refused") << QStringList{QStringLiteral("/p/a\nrm -rf ~")} << QByteArray();
    QTest::newRow("carriage return is refused") << QStringList{QStringLiteral("/p/a\r.txt")} << QByteArray();
    QTest::newRow("C1 control is refused")
        << QStringList{QStringLiteral("/p/a") + QChar(0x9b) + QStringLiteral("b")} << QByteArray();
    QTest::newRow("nothing dropped") << QStringList{} << QByteArray();
}

void ShiftEnterTerminalViewTest::dropPayload()
{
    QFETCH(QStringList, paths);
    QFETCH(QByteArray, expected);
    QCOMPARE(ShiftEnterTerminalView::dropPayload(paths).value_or(QByteArray()), expected);
}

void ShiftEnterTerminalViewTest::droppedFilesAreTyped()
{
    auto view = makeView();
    QVERIFY(startByteEcho(*view));
    QVERIFY(waitForText(*view, QStringLiteral("ready")));
    // Local file URLs are what dropEvent turns into paths; the blank in my file.txt must come out
    // escaped.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/my file.txt")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/pic.png"))});
    const QPointF at(30, 30);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Starting from ignored means the isAccepted check passes only if dropEvent accepted the drop.
    drop.ignore();
    view->dropEvent(&drop);
    QVERIFY(drop.isAccepted());
    // A text file next to an image gives plain typing, so the | lands after the trailing space.
    view->send(QByteArray("|"));
    QVERIFY2(waitForText(*view, QStringLiteral("/tmp/my\\ file.txt /tmp/pic.png |")),
             qPrintable(view->exportText()));
}

void ShiftEnterTerminalViewTest::dragsWithoutFilesAreRefused()
{
    auto view = makeView();
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // Plain text and a web URL are both refused at drag enter; only a local file URL is accepted.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enter);
    QVERIFY(!enter.isAccepted());
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/a.png"))});
    QDragEnterEvent enterWeb(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enterWeb);
    QVERIFY(!enterWeb.isAccepted());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    QDragEnterEvent enterFiles(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enterFiles);
    QVERIFY(enterFiles.isAccepted());
}

CORVANE_TEST_MAIN(ShiftEnterTerminalViewTest)
#include "ShiftEnterTerminalViewTest.moc"
