/*
 * Hosts a program on a pseudo-terminal, parses its output into a TerminalScreen and paints the
 * visible grid, with scroll-back, selection, mouse reporting and input-method support. Output
 * flows from PtyProcess::dataReceived through processOutput into the screen, whose damage and
 * cursor callbacks set flags in m_dirtyRows; finishOutput then flushes damage and decides once per
 * read whether to repaint. repaintDirtyRows merges dirty rows into an update region at a throttled
 * rate, and paintEvent draws each row through m_painter. Keys go through TerminalKeyMap to
 * libvterm or straight to the process, and mouse events are either reported to the program or
 * drive the selection. m_scrolledBack, the count of lines the view sits above the live screen,
 * turns screen rows into view rows everywhere.
 */
#include "Platform/Widgets/TerminalView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QProcessEnvironment>
#include <QRegion>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include "Platform/FixedPitchFont.h"
#include "Platform/PtyProcess.h"
#include "Platform/Widgets/SlimScrollBarStyle.h"
#include "Platform/Widgets/TerminalKeyMap.h"

namespace corvane {

namespace {

// A start that failed, shown in red in the view.
QString startFailureText(const QString &message)
{
    // The message gets a line of its own, with CR LF before and after, so it starts at column 0
    // wherever the cursor was. It is passed to feed, so it is parsed and drawn like program
    // output.
    return QStringLiteral("\r\n\x1b[31m%1\x1b[0m\r\n").arg(message);
}

// Each tick of the drag auto-scroll timer moves one line, so a drag held outside the view scrolls
// at most 20 lines a second (1000 / 50).
constexpr int kAutoScrollIntervalMs = 50;
// Each 120-unit notch of angle delta scrolls this many lines. A delta of 240 gives 6 lines.
constexpr int kWheelLinesPerNotch = 3;

// Removes every character isControlCharacter flags (C0, DEL and C1). Window titles pass through
// here before they are emitted, so the emitted title holds none of them.
QString withoutControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!TerminalView::isControlCharacter(c.unicode()))
            out += c;
    }
    return out;
}

// Only red, green and blue are copied into the libvterm colour. Alpha is dropped.
VTermColor rgbColor(const QColor &c)
{
    VTermColor v;
    vterm_color_rgb(&v, uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    return v;
}

} // namespace

// --------------------------------------------------------------------------
// Construction

TerminalView::TerminalView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("terminalView"));
    setAccessibleName(QStringLiteral("Terminal"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);

    // The background starts fully transparent. paintEvent fills only when the background alpha is
    // above zero, so at first nothing is filled behind the cells.
    m_painter.setColors(palette().color(QPalette::Text), QColor(0, 0, 0, 0));
    const QList<QColor> defaults = defaultAnsiPalette();

    // The screen reports rows in screen coordinates. Adding m_scrolledBack turns them into view
    // rows: screen row 2 with 5 lines scrolled back is view row 7, and markRowsDirty drops it if
    // the view has fewer rows.
    TerminalScreen::Callbacks callbacks;
    callbacks.damage = [this](int firstRow, int endRow) {
        markRowsDirty(firstRow + m_scrolledBack, endRow + m_scrolledBack);
    };
    callbacks.cursorMoved = [this](VTermPos pos, VTermPos oldpos) {
        // The old row is marked as well, so the cursor drawn there is erased.
        markRowsDirty(oldpos.row + m_scrolledBack, oldpos.row + m_scrolledBack + 1);
        markRowsDirty(pos.row + m_scrolledBack, pos.row + m_scrolledBack + 1);
    };
    callbacks.propertyChanged = [this](VTermProp prop, const VTermValue &value) {
        screenPropertyChanged(prop, value);
    };
    callbacks.linePushed = [this]() { linePushed(); };
    callbacks.contentsReplaced = [this]() { contentsReplaced(); };
    // libvterm's answers to queries from the program come back here and go to the process like
    // typed input.
    callbacks.reply = [this](const char *bytes, std::size_t length) {
        send(QByteArray(bytes, qsizetype(length)));
    };
    callbacks.osc = [this](const QByteArray &payload) { handleOsc(payload); };
    callbacks.resized = [this](int rows, int columns) { screenResized(rows, columns); };
    m_screen.setCallbacks(std::move(callbacks));

    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QStringLiteral("terminalScrollBar"));
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->setCursor(Qt::ArrowCursor);
    m_scrollBar->setStyle(SlimScrollBarStyle::shared());
    m_scrollBar->setAttribute(Qt::WA_OpaquePaintEvent, false);
    // syncScrollBar sets m_syncingScrollBar while it calls setValue, so the guard stops that
    // programmatic change from re-entering scrollTo.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_syncingScrollBar)
            scrollTo(value);
    });

    // Pushes the default colours into the screen and the scroll bar palette, then loads the 16
    // ANSI colours into both painter and screen.
    setForegroundColor(m_painter.foreground());
    setAnsiPalette(defaults);

    // Single-shot, so rows marked dirty during one interval all go out in a single
    // repaintDirtyRows call.
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kRepaintIntervalMs);
    connect(&m_repaintTimer, &QTimer::timeout, this, &TerminalView::repaintDirtyRows);
    m_autoScrollTimer.setInterval(kAutoScrollIntervalMs);
    // Each tick moves one line and then extends the selection to the last drag position, so the
    // selection grows into the lines just revealed.
    connect(&m_autoScrollTimer, &QTimer::timeout, this, [this]() {
        if (m_autoScrollDirection < 0)
            scrollUp(1);
        else if (m_autoScrollDirection > 0)
            scrollDown(1);
        // Extends only while a drag selection is still in progress.
        if (m_selecting)
            mouseDragged(m_lastDragPosition);
    });
    // Started by a double click. A left press while it is still running counts as a triple click
    // and selects lines.
    m_tripleClickTimer.setSingleShot(true);

    QFont initial = FixedPitchFont::font();
    initial.setPixelSize(13);
    setFont(initial);
    // updateGrid returns early until the widget has been resized. The dirty row flags below are
    // therefore sized from the screen's current rows.
    updateMetrics();
    // Every row starts dirty so the first paint covers the whole grid.
    m_dirtyRows.assign(size_t(rows()), true);
    syncScrollBar();
}

TerminalView::~TerminalView()
{
    // The process must not call back into a half-destroyed view.
    if (m_process) {
        disconnect(m_process, nullptr, this, nullptr);
        delete m_process;
        m_process = nullptr;
    }
}

// True for C0 (below 0x20), DEL (0x7f) and C1 (0x80 to 0x9f). Tab, CR and LF count as controls
// here.
bool TerminalView::isControlCharacter(char32_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
}

bool TerminalView::hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isControlCharacter(c.unicode()); });
}

// Exactly 16 entries, indices 0 to 15, in the order setAnsiPalette and ansiPalette use.
QList<QColor> TerminalView::defaultAnsiPalette()
{
    return {QColor(0x2e, 0x34, 0x36), QColor(0xcc, 0x00, 0x00), QColor(0x4e, 0x9a, 0x06),
            QColor(0xc4, 0xa0, 0x00), QColor(0x34, 0x65, 0xa4), QColor(0x75, 0x50, 0x7b),
            QColor(0x06, 0x98, 0x9a), QColor(0xd3, 0xd7, 0xcf), QColor(0x55, 0x57, 0x53),
            QColor(0xef, 0x29, 0x29), QColor(0x8a, 0xe2, 0x34), QColor(0xfc, 0xe9, 0x4f),
            QColor(0x72, 0x9f, 0xcf), QColor(0xad, 0x7f, 0xa8), QColor(0x34, 0xe2, 0xe2),
            QColor(0xee, 0xee, 0xec)};
}

QSize TerminalView::sizeHint() const
{
    // Asks for an 80 by 24 cell grid, plus the scroll bar's width when a bar exists.
    return {80 * m_painter.cellWidth() + (m_scrollBar ? m_scrollBar->sizeHint().width() : 0), 24 * m_painter.cellHeight()};
}

// --------------------------------------------------------------------------
// Process

std::expected<void, TerminalView::StartError> TerminalView::startProcess(const QString &executable,
                                                                         const QStringList &arguments,
                                                                         const QStringList &environment,
                                                                         const QString &processName,
                                                                         const QString &workingDirectory)
{
    // One process per view. m_process stays set after the program exits, so a second call fails
    // after an exit as well.
    if (m_process)
        return std::unexpected(StartError{QStringLiteral("This terminal already runs a process.")});

    PtyProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = environment;
    // An empty list means the system environment with TERM set. A non-empty list is used exactly
    // as given, with no TERM added.
    if (options.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
        options.environment = env.toStringList();
    }
    options.processName = processName;
    options.workingDirectory = workingDirectory;
    // The pty starts with the current grid size, in cells and in pixels, so the program's first
    // layout matches the view.
    options.columns = columns();
    options.rows = rows();
    options.pixelWidth = columns() * m_painter.cellWidth();
    options.pixelHeight = rows() * m_painter.cellHeight();

    // Parented to the view. On a synchronous failure it is deleted at once, and the message is
    // both drawn in the grid and returned.
    auto *process = new PtyProcess(this);
    auto started = process->startInBackground(options);
    if (!started) {
        delete process;
        const QString message = started.error().description();
        feed(startFailureText(message));
        return std::unexpected(StartError{message});
    }
    m_process = process;
    // Reset so processFinished reports exactly once for this process.
    m_exitReported = false;
    // Each chunk is parsed and then finished, so repaint and offset reporting are decided once per
    // read.
    connect(m_process, &PtyProcess::dataReceived, this, [this](const QByteArray &data) {
        processOutput(data.constData(), size_t(data.size()));
        finishOutput();
    });
    connect(m_process, &PtyProcess::finished, this, &TerminalView::processFinished);
    // A start that fails later still reports an error after startProcess returned success.
    // deleteLater is used because this runs inside a signal from that object. Clearing m_process
    // lets startProcess run again.
    connect(m_process, &PtyProcess::startFailed, this, [this](const QString &message) {
        m_process->deleteLater();
        m_process = nullptr;
        feed(startFailureText(message));
    });
    return {};
}

void TerminalView::terminate()
{
    if (m_process)
        m_process->terminate();
}

bool TerminalView::hasProcess() const
{
    return m_process != nullptr;
}

bool TerminalView::isProcessRunning() const
{
    return m_process && m_process->isRunning();
}

qint64 TerminalView::processId() const
{
    return m_process ? qint64(m_process->pid()) : 0;
}

std::optional<int> TerminalView::exitCode() const
{
    return m_process ? m_process->exitCode() : std::nullopt;
}

void TerminalView::processFinished(int exitCode)
{
    // Guards against a second report for the same process.
    if (m_exitReported)
        return;
    m_exitReported = true;
    // A character the output ended inside is shown as it is.
    m_screen.finish();
    // Flushes the damage from the last output so the final screen is painted before the signal
    // goes out.
    finishOutput();
    // Delivered from the event loop, so a receiver may delete this view (and
    // with it the process object that is still reporting) right away.
    QTimer::singleShot(0, this, [this, exitCode]() { Q_EMIT processTerminated(exitCode); });
}

// --------------------------------------------------------------------------
// Input and output

void TerminalView::send(const QByteArray &bytes)
{
    // Bytes are written only while the process is running or still starting. With no process, or
    // after it ends, they are dropped.
    if (m_process && (m_process->isRunning() || m_process->isStarting()))
        m_process->write(bytes);
}

void TerminalView::send(const QString &text)
{
    send(text.toUtf8());
}

// Line endings become a single CR, as Enter would send: CR LF, a lone CR and a lone LF each map to
// one CR. For example "a\r\nb\nc" becomes "a\rb\rc". Tab is kept.
QString TerminalView::pasteText(const QString &text)
{
    QString body;
    body.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            body += u'\r';
        } else if (c == u'\t' || !(c < 0x20 || (c >= 0x80 && c <= 0x9f))) {
            body += QChar(c);
        }
        // Every other C0/C1 control is dropped, ESC included: no pasted text can form an end
        // marker, so the rest of a paste never runs as typed commands.
    }
    return body;
}

void TerminalView::paste(const QString &text)
{
    if (text.isEmpty())
        return;
    // Jumps to the live screen so the user sees where the paste lands.
    scrollToBottom();
    // libvterm sends the bracketed-paste start and end markers through the reply callback when the
    // program has enabled that mode. Because those replies go out through send, marker, body and
    // marker reach the process in this order.
    vterm_keyboard_start_paste(m_screen.vterm());
    send(pasteText(text).toUtf8());
    vterm_keyboard_end_paste(m_screen.vterm());
}

void TerminalView::feed(const QByteArray &bytes)
{
    // Local text is parsed like process output. startProcess uses this path to show start
    // failures.
    processOutput(bytes.constData(), size_t(bytes.size()));
    finishOutput();
}

void TerminalView::feed(const QString &text)
{
    feed(text.toUtf8());
}

void TerminalView::processOutput(const char *data, size_t length)
{
    // While this flag is set, scheduleRepaint only records m_repaintWanted. Every call must be
    // followed by finishOutput, or the repaint is never scheduled.
    m_inOutput = true;
    m_screen.write(data, length);
}

void TerminalView::finishOutput()
{
    // Delivers damage the screen buffered during the write, so rows are marked before the flag is
    // cleared.
    m_screen.flushDamage();
    m_inOutput = false;
    if (m_repaintWanted) {
        m_repaintWanted = false;
        paintSoon();
    }
    // Output can move the offset (scroll-back grows as lines are pushed), so a change is reported
    // here as well as in setScrolledBack.
    const int offset = displayOffset();
    if (offset != m_lastReportedOffset) {
        m_lastReportedOffset = offset;
        Q_EMIT scrolled(offset);
        terminalScrolled(offset);
    }
}

// Called only from finishOutput, never from setScrolledBack. This body ignores the offset.
void TerminalView::terminalScrolled(int displayOffset)
{
    Q_UNUSED(displayOffset);
}

void TerminalView::handleOsc(const QByteArray &payload)
{
    // The payload has the form "code;argument". For example "2;build" gives code 2 and argument
    // "build", and "11;?" gives code 11 with "?". A payload without ';' is all code with an empty
    // argument.
    const qsizetype semi = payload.indexOf(';');
    bool ok = false;
    const int code = (semi < 0 ? payload : payload.left(semi)).toInt(&ok);
    // A code that is not a number is ignored.
    if (!ok)
        return;
    const QByteArray argument = semi < 0 ? QByteArray() : payload.mid(semi + 1);
    switch (code) {
    case 0:
    case 2:
        // Titles are stripped of control characters before they are emitted.
        Q_EMIT titleChanged(withoutControls(QString::fromUtf8(argument)));
        break;
    case 7:
        // The argument is passed on as UTF-8 text with no further parsing.
        Q_EMIT currentDirectoryChanged(QString::fromUtf8(argument));
        break;
    case 10:
    case 11:
        // Only the "?" query gets an answer. Requests that try to set the colours are ignored.
        if (argument == "?") {
            // Programs ask for the colours to pick a light or dark scheme.
            const QColor c =
                code == 10 ? foregroundColor()
                           : (backgroundColor().alpha() >= 128 ? backgroundColor() : m_painter.contrastColor());
            // Each 8-bit channel is scaled to 16 bits by multiplying by 257, so 0xff becomes ffff
            // and 0x80 becomes 8080, zero-padded to four hex digits. ESC backslash ends the reply.
            // A background with alpha below 128 is reported as the painter's contrast colour.
            const QByteArray reply = QStringLiteral("\x1b]%1;rgb:%2/%3/%4\x1b\\")
                                         .arg(code)
                                         .arg(c.red() * 257, 4, 16, QLatin1Char('0'))
                                         .arg(c.green() * 257, 4, 16, QLatin1Char('0'))
                                         .arg(c.blue() * 257, 4, 16, QLatin1Char('0'))
                                         .toLatin1();
            send(reply);
        }
        break;
    default:
        break;
    }
}

// --------------------------------------------------------------------------
// Screen model

void TerminalView::screenPropertyChanged(VTermProp prop, const VTermValue &value)
{
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        m_cursorVisible = value.boolean;
        break;
    case VTERM_PROP_CURSORSHAPE:
        m_cursorShape = value.number;
        break;
    // On the alternate screen there is no scroll-back. The view returns to the live screen, and
    // syncScrollBar hides the bar because the range becomes 0.
    case VTERM_PROP_ALTSCREEN:
        m_scrolledBack = 0;
        syncScrollBar();
        markAllDirty();
        break;
    case VTERM_PROP_REVERSE:
        m_painter.setReverseScreen(value.boolean);
        markAllDirty();
        break;
    case VTERM_PROP_MOUSE:
        m_mouseMode = value.number;
        // The arrow cursor shows that clicks now go to the program rather than to the selection.
        setCursor(mouseReportingActive(Qt::NoModifier) ? Qt::ArrowCursor : Qt::IBeamCursor);
        break;
    default:
        // Titles come through our own OSC handling; libvterm never sees an OSC.
        break;
    }
    // Runs for every property, so cursor visibility and shape changes reach the screen.
    markCursorRowDirty();
}

void TerminalView::linePushed()
{
    // At the bottom (0) the view follows new output. When scrolled back, the offset grows by one
    // so the same lines stay put. With 10 lines scrolled back, a pushed line makes it 11, capped
    // at the scroll-back count.
    if (m_scrolledBack > 0) {
        // Keep the lines the reader is looking at where they are.
        m_scrolledBack = std::min(m_scrolledBack + 1, scrollbackCount());
        markAllDirty();
    }
}

void TerminalView::contentsReplaced()
{
    // Erased ("clear" sends CSI 3 J, which libvterm 0.1.4 ignores) or reflowed:
    // old positions mean nothing any more.
    m_scrolledBack = std::min(m_scrolledBack, scrollbackCount());
    if (scrollbackCount() == 0)
        m_scrolledBack = 0;
    // Selection positions refer to the old contents, so they are dropped.
    clearSelection();
    syncScrollBar();
    markAllDirty();
}

void TerminalView::screenResized(int rows, int columns)
{
    // Replaces the dirty flags with one per new row, all set, so the whole new grid is painted.
    m_dirtyRows.assign(size_t(rows), true);
    // Tells the pty the new size in cells and pixels so the program can relayout.
    if (m_process)
        m_process->setWindowSize(columns, rows, columns * m_painter.cellWidth(), rows * m_painter.cellHeight());
    syncScrollBar();
    update();
    Q_EMIT sizeChanged(columns, rows);
}

// --------------------------------------------------------------------------
// Appearance

void TerminalView::setForegroundColor(const QColor &color)
{
    // An invalid colour leaves everything unchanged.
    if (!color.isValid())
        return;
    m_painter.setColors(color, m_painter.background());
    const QColor background = m_painter.background();
    // The screen always gets an opaque default background: the painter's own background if it has
    // any alpha, otherwise the contrast colour.
    m_screen.setDefaultColors(rgbColor(color),
                              rgbColor(background.alpha() > 0 ? background : m_painter.contrastColor()));
    if (m_scrollBar) {
        // The slim bar takes the text colour, so it reads on whatever the pane shows through.
        QPalette bar = m_scrollBar->palette();
        if (bar.color(QPalette::WindowText) != color) {
            bar.setColor(QPalette::WindowText, color);
            m_scrollBar->setPalette(bar);
        }
    }
    markAllDirty();
}

void TerminalView::setBackgroundColor(const QColor &color)
{
    if (!color.isValid())
        return;
    // Delegates to setForegroundColor with the current foreground, which pushes both defaults into
    // the screen and repaints.
    m_painter.setColors(m_painter.foreground(), color);
    setForegroundColor(m_painter.foreground());
}

QList<QColor> TerminalView::ansiPalette() const
{
    QList<QColor> colors;
    for (int i = 0; i < 16; ++i)
        colors.append(m_painter.paletteColor(i));
    return colors;
}

void TerminalView::setAnsiPalette(const QList<QColor> &colors)
{
    // At most 16 entries are used. A shorter list changes only its own slots (8 colours change
    // indices 0 to 7), and an invalid entry keeps that slot's old colour.
    for (int i = 0; i < 16 && i < colors.size(); ++i) {
        if (!colors[i].isValid())
            continue;
        m_painter.setPaletteColor(i, colors[i]);
        m_screen.setPaletteColor(i, rgbColor(colors[i]));
    }
    markAllDirty();
}

void TerminalView::setMouseReportingEnabled(bool enabled)
{
    // This is the user switch. Reports also need the program to have requested a mouse mode, as
    // mouseReportingActive checks.
    m_mouseReporting = enabled;
    setCursor(mouseReportingActive(Qt::NoModifier) ? Qt::ArrowCursor : Qt::IBeamCursor);
}

void TerminalView::setScrollbackLines(int lines)
{
    // A smaller capacity can drop lines, so the offset is clamped and the selection cleared, since
    // stored line numbers may no longer match.
    m_screen.scrollback().setCapacity(lines);
    m_scrolledBack = std::min(m_scrolledBack, scrollbackCount());
    clearSelection();
    syncScrollBar();
    markAllDirty();
    // Reports the offset change this may cause.
    finishOutput();
}

void TerminalView::updateMetrics()
{
    // New cell metrics change how many cells fit, so the grid is recomputed and fully repainted.
    m_painter.setFont(font());
    updateGrid();
    markAllDirty();
}

// --------------------------------------------------------------------------
// Geometry

QRect TerminalView::gridRect() const
{
    // The bar's width is subtracted even while the bar is hidden, so the column count does not
    // change when the bar appears.
    const int bar = m_scrollBar ? m_scrollBar->sizeHint().width() : 0;
    return QRect(0, 0, std::max(0, width() - bar), height());
}

void TerminalView::layoutScrollBar()
{
    if (!m_scrollBar)
        return;
    const int bar = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(width() - bar, 0, bar, height());
}

void TerminalView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The scroll bar is placed before the grid is recomputed from the remaining width.
    layoutScrollBar();
    updateGrid();
}

void TerminalView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // What came while hidden: the scroll bar catches up, and the dirty rows are painted.
    paintSoon();
}

void TerminalView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateMetrics();
}

void TerminalView::updateGrid()
{
    // Never sized yet (a new view still has the placeholder size): resizing the screen
    // to that would only be undone by the first layout.
    if (!testAttribute(Qt::WA_Resized))
        return;
    const QRect grid = gridRect();
    // Not laid out yet (or squeezed away): keep the current size rather than
    // pushing the whole screen into the scroll-back.
    if (grid.width() < 2 * m_painter.cellWidth() || grid.height() < m_painter.cellHeight())
        return;
    // Integer division leaves any leftover pixels unused. A 805 px wide grid with 8 px cells gives
    // 100 columns and 5 px to spare.
    const int columns = grid.width() / m_painter.cellWidth();
    const int rows = grid.height() / m_painter.cellHeight();
    // Done now, or after the sequence the program is in the middle of.
    if (m_screen.resize(rows, columns))
        finishOutput();
}

QPoint TerminalView::cursorPosition() const
{
    // Screen coordinates, x as column and y as row, not shifted by scrolling.
    const VTermPos pos = m_screen.cursor();
    return {pos.col, pos.row};
}

// --------------------------------------------------------------------------
// Scrolling

bool TerminalView::canScroll() const
{
    return !m_screen.isAlternateScreen() && m_screen.scrollback().count() > 0;
}

double TerminalView::scrollPosition() const
{
    const int total = m_screen.scrollback().count();
    // With nothing to scroll, or on the alternate screen, the view counts as fully at the bottom.
    if (total == 0 || m_screen.isAlternateScreen())
        return 1.0;
    // The scroll bar value over its range. With 100 lines of scroll-back and a value of 100, the
    // result is 1.0.
    return double(displayOffset()) / double(total);
}

void TerminalView::scrollUp(int lines)
{
    // Zero or negative counts do nothing, here and in scrollDown.
    if (lines > 0)
        setScrolledBack(m_scrolledBack + lines);
}

void TerminalView::scrollDown(int lines)
{
    if (lines > 0)
        setScrolledBack(m_scrolledBack - lines);
}

void TerminalView::scrollTo(int row)
{
    // row is a scroll bar value. With 100 lines of scroll-back, value 100 means 0 lines scrolled
    // back and value 0 means all 100.
    setScrolledBack(m_screen.scrollback().count() - row);
}

void TerminalView::scrollToBottom()
{
    setScrolledBack(0);
}

void TerminalView::setScrolledBack(int lines)
{
    // Limited to 0 through the scroll-back count. On the alternate screen it is always 0.
    const int clamped = m_screen.isAlternateScreen() ? 0 : std::clamp(lines, 0, m_screen.scrollback().count());
    // No change means no repaint and no signal.
    if (clamped == m_scrolledBack)
        return;
    m_scrolledBack = clamped;
    markAllDirty();
    syncScrollBar();
    const int offset = displayOffset();
    if (offset != m_lastReportedOffset) {
        m_lastReportedOffset = offset;
        Q_EMIT scrolled(offset);
    }
}

void TerminalView::syncScrollBar()
{
    if (!m_scrollBar)
        return;
    m_syncingScrollBar = true;
    // The range is 0 to the scroll-back count, and 0 on the alternate screen. The page step is one
    // screen of rows.
    const int total = m_screen.isAlternateScreen() ? 0 : m_screen.scrollback().count();
    m_scrollBar->setRange(0, total);
    m_scrollBar->setPageStep(rows());
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setValue(displayOffset());
    // Nothing to scroll (no scroll-back yet, or the alternate screen): no handle.
    m_scrollBar->setVisible(total > 0);
    m_syncingScrollBar = false;
}

// --------------------------------------------------------------------------
// Repainting

void TerminalView::markCursorRowDirty()
{
    // The cursor's screen row shifted into view rows. It falls outside the flag vector when
    // scrolled far back, and markRowsDirty then ignores it.
    const int row = m_screen.cursor().row + m_scrolledBack;
    markRowsDirty(row, row + 1);
}

void TerminalView::markRowsDirty(int firstViewRow, int endViewRow)
{
    // The range is clipped to the existing rows. With 24 rows, (22, 30) marks rows 22 and 23, and
    // a range that ends at or before it starts marks nothing.
    firstViewRow = std::max(0, firstViewRow);
    endViewRow = std::min(endViewRow, int(m_dirtyRows.size()));
    if (firstViewRow >= endViewRow)
        return;
    for (int r = firstViewRow; r < endViewRow; ++r)
        m_dirtyRows[size_t(r)] = true;
    scheduleRepaint();
}

void TerminalView::markAllDirty()
{
    std::fill(m_dirtyRows.begin(), m_dirtyRows.end(), true);
    scheduleRepaint();
}

void TerminalView::scheduleRepaint()
{
    // A repaint is already queued, and it will pick up these rows too.
    if (m_repaintTimer.isActive())
        return;
    if (m_inOutput)
        m_repaintWanted = true; // decided once the whole read is in
    else
        paintSoon();
}

void TerminalView::paintSoon()
{
    // A hidden pane only parses: its rows stay dirty until it is shown.
    if (m_repaintTimer.isActive() || !isVisible())
        return;
    // A timer never started counts as a full interval, so the first repaint happens at once.
    const qint64 since = m_sinceRepaint.isValid() ? m_sinceRepaint.elapsed() : kRepaintIntervalMs;
    if (since >= kRepaintIntervalMs)
        repaintDirtyRows(); // the first change after a quiet spell (an echo) shows at once
    else
        m_repaintTimer.start(int(kRepaintIntervalMs - since));
}

void TerminalView::repaintDirtyRows()
{
    // Restarted even when no row is dirty, so the throttle counts from every pass.
    m_sinceRepaint.start();
    // The scroll bar follows at the frame rate too, not on every read.
    syncScrollBar();
    QRegion region;
    const int width = gridRect().width();
    int r = 0;
    const int rows = int(m_dirtyRows.size());
    // Runs of consecutive dirty rows become one rectangle each. With rows 2 to 4 and 7 dirty, it
    // adds two rectangles, three rows tall and one row tall, and clears those flags.
    while (r < rows) {
        if (!m_dirtyRows[size_t(r)]) {
            ++r;
            continue;
        }
        int end = r;
        while (end < rows && m_dirtyRows[size_t(end)]) {
            m_dirtyRows[size_t(end)] = false;
            ++end;
        }
        // Each rectangle spans the grid width only, leaving the scroll bar out.
        region += QRect(0, r * m_painter.cellHeight(), width, (end - r) * m_painter.cellHeight());
        r = end;
    }
    if (!region.isEmpty())
        update(region);
}

void TerminalView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect grid = gridRect();
    // An opaque background is filled over the whole exposed area, including what lies behind the
    // scroll bar.
    if (backgroundColor().alpha() > 0)
        painter.fillRect(event->rect() & rect(), backgroundColor());
    const QRect dirty = event->rect() & grid;
    if (dirty.isEmpty())
        return;
    // Only rows that meet the exposed rectangle are drawn. Pixel rows divide by the cell height
    // and are clamped to the grid.
    const int first = std::max(0, dirty.top() / m_painter.cellHeight());
    const int last = std::min(rows() - 1, dirty.bottom() / m_painter.cellHeight());
    const int offset = displayOffset();
    // Absolute line number of the top visible row. The selection stores absolute lines, so it
    // keeps its place when old scroll-back lines are dropped.
    const qint64 firstLine = m_screen.scrollback().droppedCount() + offset;
    for (int row = first; row <= last; ++row) {
        // offset + row indexes rows counted from the oldest scroll-back line kept.
        m_screen.rowCells(offset + row, m_rowBuffer);
        m_painter.paintRow(painter, row * m_painter.cellHeight(), m_rowBuffer,
                           m_selection.columnsOn(firstLine + row, columns()));
    }
    const VTermPos cursor = m_screen.cursor();
    const int cursorRow = cursor.row + m_scrolledBack;
    // Scrolled back far enough, the cursor row is off the view and is not drawn.
    if (cursorRow < 0 || cursorRow >= rows())
        return;
    const QPoint at(cursor.col * m_painter.cellWidth(), cursorRow * m_painter.cellHeight());
    // While the input method composes, the pre-edit text is drawn at the cursor instead of the
    // cursor itself.
    if (!m_preedit.isEmpty()) {
        m_painter.paintPreedit(painter, at, m_preedit);
    } else if (m_cursorVisible) {
        VTermScreenCell cell;
        const bool haveCell = m_screen.screenCell(cursor, cell);
        // When no cell is read at the cursor, null is passed to paintCursor. Focus is passed as
        // well, so cursor drawing tracks focus changes.
        m_painter.paintCursor(painter, at, haveCell ? &cell : nullptr, m_cursorShape, hasFocus());
    }
}

// --------------------------------------------------------------------------
// Text

QString TerminalView::text(int startRow, int startColumn, int endRow, int endColumn) const
{
    return m_screen.text(startRow, startColumn, endRow, endColumn);
}

QString TerminalView::exportText() const
{
    // Starts at row 0, the oldest kept scroll-back line. The end row is a fixed large number
    // rather than the current line count.
    return text(0, 0, 1'000'000, columns());
}

QString TerminalView::screenLine(int row) const
{
    // row counts from the top of the live screen, so the scroll-back count is added. Trailing
    // whitespace, including blank padding cells, is removed.
    QString line = m_screen.rowText(m_screen.scrollback().count() + row, 0, columns());
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

bool TerminalView::isBracketedPasteActive() const
{
    return m_screen.isBracketedPasteActive();
}

// --------------------------------------------------------------------------
// Selection

bool TerminalView::hasSelection() const
{
    return m_selection.hasSelection();
}

QString TerminalView::selectedText() const
{
    if (!hasSelection())
        return {};
    const auto [from, to] = m_selection.range();
    const qint64 dropped = m_screen.scrollback().droppedCount();
    const int startRow = int(std::max<qint64>(0, from.line - dropped));
    const int startColumn = from.line < dropped ? 0 : from.column;
    const int endRow = int(to.line - dropped);
    // The whole selection has been dropped from the scroll-back.
    if (endRow < 0)
        return {};
    QString t = text(startRow, startColumn, endRow, to.column);
    // A selection that ends at a line break does not copy that final newline.
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t;
}

void TerminalView::selectAll()
{
    const qint64 first = m_screen.scrollback().droppedCount();
    // From the first kept line to the last row of the screen, in absolute line numbers.
    m_selection.selectAll(first, first + scrollbackCount() + rows() - 1, columns());
    markAllDirty();
}

void TerminalView::clearSelection()
{
    if (m_selection.clear())
        markAllDirty();
}

void TerminalView::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Clipboard);
}

void TerminalView::pasteFromClipboard()
{
    paste(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void TerminalView::copySelectionToPrimary()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

TerminalSelection::Cell TerminalView::cellAt(const QPointF &position, bool roundToNearest) const
{
    // Rows are clamped into the view, so a drag above or below picks the first or last visible
    // row.
    const int viewRow = std::clamp(int(std::floor(position.y() / m_painter.cellHeight())), 0, rows() - 1);
    const double x = position.x() / m_painter.cellWidth();
    // The column may equal columns(), the boundary after the last cell. Character selection rounds
    // to the nearest boundary (x of 3.6 cells gives 4), while word and line selection take the
    // cell under the pointer.
    const int column = std::clamp(roundToNearest ? int(std::lround(x)) : int(std::floor(x)), 0, columns());
    return {m_screen.scrollback().droppedCount() + displayOffset() + viewRow, column};
}

TerminalSelection::RowCells TerminalView::selectionRows() const
{
    // Lets the selection read any absolute line's cells, for example to find word or line edges,
    // by turning it back into a row index.
    return [this](qint64 line, std::vector<VTermScreenCell> &cells) {
        m_screen.rowCells(int(line - m_screen.scrollback().droppedCount()), cells);
    };
}

void TerminalView::startSelection(const QPointF &position, TerminalSelection::Unit unit)
{
    m_selecting = true;
    m_lastDragPosition = position;
    m_selection.start(cellAt(position, unit == TerminalSelection::Unit::Character), unit, columns(), selectionRows());
    markAllDirty();
}

void TerminalView::mouseDragged(const QPointF &position)
{
    const TerminalSelection::Cell at = cellAt(position, m_selection.unit() == TerminalSelection::Unit::Character);
    // extend returns whether anything changed, and only a change repaints.
    if (m_selection.extend(at, columns(), selectionRows()))
        markAllDirty();
}

void TerminalView::updateDragAutoScroll(const QPointF &position)
{
    // Above the top scrolls up (-1), at or below the bottom edge scrolls down (+1), and inside
    // stops the timer.
    const int direction = position.y() < 0 ? -1 : position.y() >= height() ? 1 : 0;
    m_autoScrollDirection = direction;
    if (direction == 0)
        m_autoScrollTimer.stop();
    else if (!m_autoScrollTimer.isActive())
        m_autoScrollTimer.start();
}

void TerminalView::stopDragAutoScroll()
{
    m_autoScrollDirection = 0;
    m_autoScrollTimer.stop();
}

// --------------------------------------------------------------------------
// Mouse

bool TerminalView::mouseReportingActive(Qt::KeyboardModifiers modifiers) const
{
    // Shift always selects, as in other terminals.
    return m_mouseReporting && m_mouseMode != VTERM_PROP_MOUSE_NONE && !(modifiers & Qt::ShiftModifier);
}

void TerminalView::sendMouse(QMouseEvent *event, bool pressed, bool release)
{
    const QPointF p = event->position();
    // Pixel positions are truncated into cells and clamped into the grid.
    const int row = std::clamp(int(p.y() / m_painter.cellHeight()), 0, rows() - 1);
    const int col = std::clamp(int(p.x() / m_painter.cellWidth()), 0, columns() - 1);
    const VTermModifier mod = TerminalKeyMap::modifiers(event->modifiers(), m_optionAsMeta);
    // The position is always sent first. A pure move stops here, and libvterm decides from the
    // program's mouse mode whether to report it.
    vterm_mouse_move(m_screen.vterm(), row, col, mod);
    if (!pressed && !release)
        return;
    int button = 0;
    switch (event->button()) {
    case Qt::LeftButton:
        button = 1;
        break;
    case Qt::MiddleButton:
        button = 2;
        break;
    case Qt::RightButton:
        button = 3;
        break;
    default:
        // Buttons other than left, middle and right are not reported.
        return;
    }
    vterm_mouse_button(m_screen.vterm(), button, pressed, mod);
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    // Reports take priority over selecting unless Shift is held.
    if (mouseReportingActive(event->modifiers())) {
        sendMouse(event, true, false);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // A left press within the double-click interval after a double click counts as a triple
        // click and selects whole lines.
        const bool triple = m_tripleClickTimer.isActive();
        m_tripleClickTimer.stop();
        startSelection(event->position(), triple ? TerminalSelection::Unit::Line : TerminalSelection::Unit::Character);
    } else if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // The primary selection is pasted only on platforms that have one.
        if (clipboard->supportsSelection())
            paste(clipboard->text(QClipboard::Selection));
    }
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (mouseReportingActive(event->modifiers())) {
        sendMouse(event, true, false);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    startSelection(event->position(), TerminalSelection::Unit::Word);
    // Opens the triple-click window for the next press.
    m_tripleClickTimer.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    // A drag that began as a selection keeps selecting even if reporting turns on mid-drag. Motion
    // is reported in all-motion mode, or in other modes only while a button is held.
    if (mouseReportingActive(event->modifiers()) && !m_selecting) {
        if (m_mouseMode == VTERM_PROP_MOUSE_MOVE || event->buttons() != Qt::NoButton)
            sendMouse(event, false, false);
        return;
    }
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Saved so the auto-scroll timer can keep extending the selection from here.
    m_lastDragPosition = event->position();
    mouseDragged(event->position());
    updateDragAutoScroll(event->position());
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (mouseReportingActive(event->modifiers()) && !m_selecting) {
        sendMouse(event, false, true);
        return;
    }
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    m_selecting = false;
    stopDragAutoScroll();
    // Releasing a drag copies the selection to the primary selection where the platform has one.
    copySelectionToPrimary();
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    // Pixel deltas, from touchpads, are preferred over wheel angles.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        event->ignore(); // sideways gestures never scroll the lines
        return;
    }
    double lines = 0;
    if (!event->pixelDelta().isNull()) {
        // Fractions of a line are carried over. With 16 px cells, deltas of 10 and 10 give 0.625
        // (no scroll) and then 1.25 (one line, 0.25 kept).
        m_wheelRemainder += double(event->pixelDelta().y()) / m_painter.cellHeight();
        lines = std::trunc(m_wheelRemainder);
        m_wheelRemainder -= lines;
    } else {
        lines = event->angleDelta().y() / 120.0 * kWheelLinesPerNotch;
        // Rounded away from zero, so any nonzero notch scrolls at least one line. A delta of 30
        // gives 0.75 and then 1.
        lines = lines > 0 ? std::ceil(lines) : std::floor(lines);
    }
    const int n = int(lines);
    // Accepted even when nothing scrolls, so a parent does not scroll instead.
    if (n == 0) {
        event->accept();
        return;
    }
    if (mouseReportingActive(event->modifiers())) {
        const QPointF p = event->position();
        const int row = std::clamp(int(p.y() / m_painter.cellHeight()), 0, rows() - 1);
        const int col = std::clamp(int(p.x() / m_painter.cellWidth()), 0, columns() - 1);
        const VTermModifier mod = TerminalKeyMap::modifiers(event->modifiers(), m_optionAsMeta);
        vterm_mouse_move(m_screen.vterm(), row, col, mod);
        for (int i = 0; i < std::abs(n); ++i) {
            // Wheel buttons 4 (up) and 5 (down) are reported as a press and a release per line.
            vterm_mouse_button(m_screen.vterm(), n > 0 ? 4 : 5, true, mod);
            vterm_mouse_button(m_screen.vterm(), n > 0 ? 4 : 5, false, mod);
        }
    } else if (m_screen.isAlternateScreen()) {
        // Full-screen programs without mouse support scroll with the arrow keys.
        for (int i = 0; i < std::abs(n); ++i)
            runKeyAction(TerminalKeyMap::specialKey(n > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN, VTERM_MOD_NONE));
    } else if (n > 0) {
        // Positive deltas move up into the scroll-back.
        scrollUp(n);
    } else {
        scrollDown(-n);
    }
    event->accept();
}

// --------------------------------------------------------------------------
// Keyboard and input method

bool TerminalView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is ignored, so Ctrl+Shift on the keypad keys matches too.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
            (key->key() == Qt::Key_C || key->key() == Qt::Key_V)) {
            // Claims Ctrl+Shift+C and V before application shortcuts can take them, so they arrive
            // in keyPressEvent.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool TerminalView::focusNextPrevChild(bool next)
{
    Q_UNUSED(next);
    return false; // Tab belongs to the program in the terminal
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    using Kind = TerminalKeyMap::Action::Kind;
    // The mapping depends on whether Option acts as Meta and on whether the alternate screen is
    // active.
    const TerminalKeyMap::Action action =
        TerminalKeyMap::map(event->key(), event->modifiers(), event->text(), {m_optionAsMeta, m_screen.isAlternateScreen()});
    switch (action.kind) {
    case Kind::Copy:
        copy();
        return;
    case Kind::Paste:
        pasteFromClipboard();
        return;
    case Kind::PageUp:
        // A page is one line less than the screen, at least 1. With 24 rows, 23 lines move,
        // keeping one line in common.
        scrollUp(std::max(1, rows() - 1));
        return;
    case Kind::PageDown:
        scrollDown(std::max(1, rows() - 1));
        return;
    default:
        break;
    }
    // Unmapped keys, and keys with no running process, are ignored so they reach the parent. A
    // process that is still starting does not get keys here, even though send would write to it.
    if (action.kind == Kind::None || !m_process || !m_process->isRunning()) {
        event->ignore();
        return;
    }
    // Typing drops the selection and returns to the live screen.
    clearSelection();
    scrollToBottom();
    runKeyAction(action);
}

void TerminalView::runKeyAction(const TerminalKeyMap::Action &action)
{
    using Kind = TerminalKeyMap::Action::Kind;
    switch (action.kind) {
    case Kind::Key:
        // libvterm encodes the special key with its modifiers and sends the bytes through the
        // reply callback.
        vterm_keyboard_key(m_screen.vterm(), action.key, action.modifiers);
        break;
    case Kind::Bytes:
        send(action.bytes);
        break;
    case Kind::Text:
        for (const char32_t c : action.text.toUcs4()) {
            // Controls other than ESC bypass libvterm as single raw bytes. ESC and printable
            // characters go through vterm_keyboard_unichar, which applies the modifiers.
            if (isControlCharacter(c) && c != 0x1b) {
                // Control characters from the key map (Ctrl combinations the table
                // did not translate) go through as they are.
                send(QByteArray(1, char(c)));
                continue;
            }
            vterm_keyboard_unichar(m_screen.vterm(), uint32_t(c), action.modifiers);
        }
        break;
    default:
        break;
    }
}

void TerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty()) {
        scrollToBottom();
        // Committed text goes straight to the process as UTF-8, with no key mapping.
        send(event->commitString());
    }
    // An empty pre-edit string ends the composition, and the cursor returns on the repaint.
    m_preedit = event->preeditString();
    markCursorRowDirty();
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        // The rectangle of the cursor cell in view coordinates, shifted by scrolling, so candidate
        // windows open at the terminal cursor.
        return QRect(m_screen.cursor().col * m_painter.cellWidth(),
                     (m_screen.cursor().row + m_scrolledBack) * m_painter.cellHeight(), m_painter.cellWidth(),
                     m_painter.cellHeight());
    case Qt::ImFont:
        return m_painter.font();
    case Qt::ImHints:
        return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // The terminal exposes no surrounding text, so positions are 0 and text and selection are
    // empty.
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return 0;
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
        return QString();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Lets libvterm send a focus report when the program has asked for focus reporting.
    vterm_state_focus_in(m_screen.state());
    // The cursor is drawn differently with and without focus, so its row is repainted.
    markCursorRowDirty();
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Same as focus-in: libvterm reports the loss, and the cursor row is repainted.
    vterm_state_focus_out(m_screen.state());
    markCursorRowDirty();
}

} // namespace corvane
