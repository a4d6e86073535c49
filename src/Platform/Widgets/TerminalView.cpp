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

#include "Platform/PtyProcess.h"

namespace corvane {

namespace {

constexpr uint32_t kContinuation = 0xFFFFFFFF;
constexpr int kAutoScrollIntervalMs = 50;
constexpr int kWheelLinesPerNotch = 3;

enum FontVariant
{
    Regular = 0,
    Bold = 1,
    Italic = 2
};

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

VTermColor rgbColor(const QColor &c)
{
    VTermColor v;
    vterm_color_rgb(&v, uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    return v;
}

bool isWordChar(uint32_t c)
{
    if (c == 0 || c == kContinuation)
        return false;
    if (c < 0x80)
        return std::isalnum(int(c)) || std::strchr("-_.~/:@%+#?&=$,", int(c)) != nullptr;
    return QChar::isLetterOrNumber(char32_t(c));
}

bool isRtlChar(char32_t c)
{
    const QChar::Direction d = QChar::direction(c);
    return d == QChar::DirR || d == QChar::DirAL;
}

std::optional<char> controlByte(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return char(key - Qt::Key_A + 1);
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2:
        return char(0);
    case Qt::Key_BracketLeft:
    case Qt::Key_3:
        return char(0x1b);
    case Qt::Key_Backslash:
    case Qt::Key_4:
        return char(0x1c);
    case Qt::Key_BracketRight:
    case Qt::Key_5:
        return char(0x1d);
    case Qt::Key_AsciiCircum:
    case Qt::Key_6:
        return char(0x1e);
    case Qt::Key_Underscore:
    case Qt::Key_Minus:
    case Qt::Key_Slash:
    case Qt::Key_7:
        return char(0x1f);
    case Qt::Key_Question:
    case Qt::Key_8:
        return char(0x7f);
    default:
        return std::nullopt;
    }
}

std::optional<VTermKey> specialKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return VTermKey(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    return std::nullopt;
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

    m_foreground = palette().color(QPalette::Text);
    m_background = QColor(0, 0, 0, 0);
    const QList<QColor> defaults = defaultAnsiPalette();
    for (int i = 0; i < 16; ++i)
        m_palette[size_t(i)] = defaults[i];

    m_vt = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vt, 1);
    m_state = vterm_obtain_state(m_vt);
    m_screen = vterm_obtain_screen(m_vt);
    static const VTermScreenCallbacks callbacks = {
        &TerminalView::onDamage,     nullptr /* moverect: damage covers it */,
        &TerminalView::onMoveCursor, &TerminalView::onSetTermProp,
        nullptr /* bell */,          &TerminalView::onResize,
        &TerminalView::onPushLine,   &TerminalView::onPopLine,
    };
    vterm_screen_set_callbacks(m_screen, &callbacks, this);
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_output_set_callback(m_vt, &TerminalView::onOutput, this);
    vterm_state_set_bold_highbright(m_state, 1);
    vterm_screen_reset(m_screen, 1);

    m_preParserHandlers.pass = [this](const char *data, std::size_t length) {
        vterm_input_write(m_vt, data, length);
    };
    m_preParserHandlers.osc = [this](const QByteArray &payload) { handleOsc(payload); };
    m_preParserHandlers.eraseSavedLines = [this]() { eraseSavedLines(); };

    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QStringLiteral("terminalScrollBar"));
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->setCursor(Qt::ArrowCursor);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_syncingScrollBar)
            scrollTo(value);
    });

    setForegroundColor(m_foreground);
    setAnsiPalette(defaults);

    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kRepaintIntervalMs);
    connect(&m_repaintTimer, &QTimer::timeout, this, &TerminalView::repaintDirtyRows);
    m_autoScrollTimer.setInterval(kAutoScrollIntervalMs);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, [this]() {
        if (m_autoScrollDirection < 0)
            scrollUp(1);
        else if (m_autoScrollDirection > 0)
            scrollDown(1);
        if (m_selecting)
            mouseDragged(m_lastDragPosition);
    });
    m_tripleClickTimer.setSingleShot(true);

    QFont initial = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    initial.setPixelSize(13);
    setFont(initial);
    updateMetrics();
    m_dirtyRows.assign(size_t(m_rows), true);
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
    vterm_free(m_vt);
}

bool TerminalView::isControlCharacter(char32_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
}

bool TerminalView::hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isControlCharacter(c.unicode()); });
}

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
    return {80 * m_cellWidth + (m_scrollBar ? m_scrollBar->sizeHint().width() : 0), 24 * m_cellHeight};
}

// --------------------------------------------------------------------------
// Process

std::expected<void, TerminalView::StartError> TerminalView::startProcess(const QString &executable,
                                                                         const QStringList &arguments,
                                                                         const QStringList &environment,
                                                                         const QString &processName,
                                                                         const QString &workingDirectory)
{
    if (m_process)
        return std::unexpected(StartError{QStringLiteral("This terminal already runs a process.")});

    PtyProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = environment;
    if (options.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
        options.environment = env.toStringList();
    }
    options.processName = processName;
    options.workingDirectory = workingDirectory;
    options.columns = m_columns;
    options.rows = m_rows;
    options.pixelWidth = m_columns * m_cellWidth;
    options.pixelHeight = m_rows * m_cellHeight;

    auto *process = new PtyProcess(this);
    auto started = process->start(options);
    if (!started) {
        delete process;
        const QString message = started.error().description();
        feed(QStringLiteral("\r\n\x1b[31m%1\x1b[0m\r\n").arg(message));
        return std::unexpected(StartError{message});
    }
    m_process = process;
    m_exitReported = false;
    connect(m_process, &PtyProcess::dataReceived, this, [this](const QByteArray &data) {
        processOutput(data.constData(), size_t(data.size()));
        finishOutput();
    });
    connect(m_process, &PtyProcess::finished, this, &TerminalView::processFinished);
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
    if (m_exitReported)
        return;
    m_exitReported = true;
    // Delivered from the event loop, so a receiver may delete this view (and
    // with it the process object that is still reporting) right away.
    QTimer::singleShot(0, this, [this, exitCode]() { Q_EMIT processTerminated(exitCode); });
}

// --------------------------------------------------------------------------
// Input and output

void TerminalView::send(const QByteArray &bytes)
{
    if (m_process && m_process->isRunning())
        m_process->write(bytes);
}

void TerminalView::send(const QString &text)
{
    send(text.toUtf8());
}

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
    scrollToBottom();
    vterm_keyboard_start_paste(m_vt);
    send(pasteText(text).toUtf8());
    vterm_keyboard_end_paste(m_vt);
}

void TerminalView::feed(const QByteArray &bytes)
{
    processOutput(bytes.constData(), size_t(bytes.size()));
    finishOutput();
}

void TerminalView::feed(const QString &text)
{
    feed(text.toUtf8());
}

void TerminalView::processOutput(const char *data, size_t length)
{
    m_preParser.feed(data, length, m_preParserHandlers);
}

void TerminalView::finishOutput()
{
    vterm_screen_flush_damage(m_screen);
    const int offset = displayOffset();
    if (offset != m_lastReportedOffset) {
        m_lastReportedOffset = offset;
        Q_EMIT scrolled(offset);
        terminalScrolled(offset);
    }
}

void TerminalView::terminalScrolled(int displayOffset)
{
    Q_UNUSED(displayOffset);
}

void TerminalView::handleOsc(const QByteArray &payload)
{
    const qsizetype semi = payload.indexOf(';');
    bool ok = false;
    const int code = (semi < 0 ? payload : payload.left(semi)).toInt(&ok);
    if (!ok)
        return;
    const QByteArray argument = semi < 0 ? QByteArray() : payload.mid(semi + 1);
    switch (code) {
    case 0:
    case 2:
        Q_EMIT titleChanged(withoutControls(QString::fromUtf8(argument)));
        break;
    case 7:
        Q_EMIT currentDirectoryChanged(QString::fromUtf8(argument));
        break;
    case 10:
    case 11:
        if (argument == "?") {
            // Programs ask for the colours to pick a light or dark scheme.
            const QColor c =
                code == 10 ? m_foreground : (m_background.alpha() >= 128 ? m_background : contrastColor());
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
// libvterm callbacks

int TerminalView::onDamage(VTermRect rect, void *user)
{
    auto *self = static_cast<TerminalView *>(user);
    self->markRowsDirty(rect.start_row + self->m_scrolledBack, rect.end_row + self->m_scrolledBack);
    return 1;
}

int TerminalView::onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void *user)
{
    Q_UNUSED(visible);
    auto *self = static_cast<TerminalView *>(user);
    self->m_cursor = pos;
    self->markRowsDirty(oldpos.row + self->m_scrolledBack, oldpos.row + self->m_scrolledBack + 1);
    self->markRowsDirty(pos.row + self->m_scrolledBack, pos.row + self->m_scrolledBack + 1);
    return 1;
}

int TerminalView::onSetTermProp(VTermProp prop, VTermValue *val, void *user)
{
    auto *self = static_cast<TerminalView *>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        self->m_cursorVisible = val->boolean;
        break;
    case VTERM_PROP_CURSORSHAPE:
        self->m_cursorShape = val->number;
        break;
    case VTERM_PROP_ALTSCREEN:
        self->m_altScreen = val->boolean;
        self->m_scrolledBack = 0;
        self->syncScrollBar();
        self->markAllDirty();
        break;
    case VTERM_PROP_REVERSE:
        self->m_reverseScreen = val->boolean;
        self->markAllDirty();
        break;
    case VTERM_PROP_MOUSE:
        self->m_mouseMode = val->number;
        self->setCursor(self->mouseReportingActive(Qt::NoModifier) ? Qt::ArrowCursor : Qt::IBeamCursor);
        break;
    case VTERM_PROP_TITLE:
        // Titles come through our own OSC handling; libvterm never sees an OSC.
        break;
    default:
        break;
    }
    self->markRowsDirty(self->m_cursor.row + self->m_scrolledBack,
                        self->m_cursor.row + self->m_scrolledBack + 1);
    return 1;
}

int TerminalView::onResize(int rows, int cols, void *user)
{
    Q_UNUSED(rows);
    Q_UNUSED(cols);
    static_cast<TerminalView *>(user)->markAllDirty();
    return 1;
}

int TerminalView::onPushLine(int cols, const VTermScreenCell *cells, void *user)
{
    auto *self = static_cast<TerminalView *>(user);
    self->m_scrollback.push(cols, cells);
    if (self->m_scrolledBack > 0) {
        // Keep the lines the reader is looking at where they are.
        self->m_scrolledBack = std::min(self->m_scrolledBack + 1, self->m_scrollback.count());
        self->markAllDirty();
    }
    return 1;
}

int TerminalView::onPopLine(int cols, VTermScreenCell *cells, void *user)
{
    auto *self = static_cast<TerminalView *>(user);
    VTermColor fg;
    VTermColor bg;
    vterm_state_get_default_colors(self->m_state, &fg, &bg);
    if (!self->m_scrollback.pop(cols, cells, fg, bg))
        return 0;
    self->m_scrolledBack = std::min(self->m_scrolledBack, self->m_scrollback.count());
    return 1;
}

void TerminalView::eraseSavedLines()
{
    // "clear" sends this after erasing the screen; libvterm 0.1.4 ignores it.
    m_scrollback.clear();
    m_scrolledBack = 0;
    clearSelection();
    syncScrollBar();
    markAllDirty();
}

void TerminalView::onOutput(const char *bytes, size_t len, void *user)
{
    auto *self = static_cast<TerminalView *>(user);
    if (self->m_outputProbe)
        self->m_outputProbe->append(bytes, qsizetype(len));
    else
        self->send(QByteArray(bytes, qsizetype(len)));
}

// --------------------------------------------------------------------------
// Appearance

void TerminalView::setForegroundColor(const QColor &color)
{
    if (!color.isValid())
        return;
    m_foreground = color;
    const VTermColor fg = rgbColor(color);
    const VTermColor bg = rgbColor(m_background.alpha() > 0 ? m_background : contrastColor());
    vterm_state_set_default_colors(m_state, &fg, &bg);
    if (m_scrollBar) {
        // A slim bar in the text colour, so it reads on whatever the pane shows through.
        m_scrollBar->setStyleSheet(
            QStringLiteral(
                "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
                "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, 90); border-radius: 3px;"
                " min-height: 24px; margin: 2px; }"
                "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                .arg(color.red())
                .arg(color.green())
                .arg(color.blue()));
    }
    markAllDirty();
}

void TerminalView::setBackgroundColor(const QColor &color)
{
    if (!color.isValid())
        return;
    m_background = color;
    setForegroundColor(m_foreground);
}

QList<QColor> TerminalView::ansiPalette() const
{
    return QList<QColor>(m_palette.begin(), m_palette.end());
}

void TerminalView::setAnsiPalette(const QList<QColor> &colors)
{
    for (int i = 0; i < 16 && i < colors.size(); ++i) {
        if (!colors[i].isValid())
            continue;
        m_palette[size_t(i)] = colors[i];
        const VTermColor c = rgbColor(colors[i]);
        vterm_state_set_palette_color(m_state, i, &c);
    }
    markAllDirty();
}

void TerminalView::setMouseReportingEnabled(bool enabled)
{
    m_mouseReporting = enabled;
    setCursor(mouseReportingActive(Qt::NoModifier) ? Qt::ArrowCursor : Qt::IBeamCursor);
}

void TerminalView::setScrollbackLines(int lines)
{
    m_scrollback.setCapacity(lines);
    m_scrolledBack = std::min(m_scrolledBack, m_scrollback.count());
    clearSelection();
    syncScrollBar();
    markAllDirty();
    finishOutput();
}

QColor TerminalView::contrastColor() const
{
    return m_foreground.lightnessF() > 0.5 ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xff, 0xff, 0xff);
}

QColor TerminalView::resolveColor(VTermColor color, bool foreground) const
{
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color))
        return m_foreground;
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color))
        return {};
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        if (color.indexed.idx < 16)
            return m_palette[color.indexed.idx];
        vterm_screen_convert_color_to_rgb(m_screen, &color);
    }
    return QColor(color.rgb.red, color.rgb.green, color.rgb.blue);
}

void TerminalView::updateMetrics()
{
    QFont base = font();
    base.setKerning(false);
    base.setStyleHint(QFont::TypeWriter);
    base.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QFontMetricsF fm(base);
    const qreal advance = fm.horizontalAdvance(QStringLiteral("MMMMMMMMMM")) / 10.0;
    m_cellWidth = std::max(1, int(std::lround(advance)));
    m_cellHeight = std::max(1, int(std::ceil(fm.height())));
    m_ascent = int(std::lround(fm.ascent()));
    m_underlinePos = std::max(1, int(std::lround(fm.underlinePos())));
    m_lineWidth = std::max(1, int(std::lround(fm.lineWidth())));
    // Every glyph advances exactly one cell, so a run of cells is one drawText.
    base.setLetterSpacing(QFont::AbsoluteSpacing, m_cellWidth - advance);
    for (int v = 0; v < 4; ++v) {
        QFont f = base;
        f.setBold(v & Bold);
        f.setItalic(v & Italic);
        m_fonts[v] = f;
    }
    m_gridSafe.clear();
    updateGrid();
    markAllDirty();
}

bool TerminalView::isGridSafe(const VTermScreenCell &cell, int fontVariant)
{
    if (cell.width != 1)
        return false;
    const uint32_t c = cell.chars[0];
    if (cell.chars[1] == 0) {
        const quint64 key = (quint64(fontVariant) << 32) | c;
        auto it = m_gridSafe.constFind(key);
        if (it != m_gridSafe.constEnd())
            return *it;
        const QFontMetricsF fm(m_fonts[fontVariant]);
        const char32_t ch = c;
        const bool safe =
            std::abs(fm.horizontalAdvance(QString::fromUcs4(&ch, 1)) - m_cellWidth) < 0.05 && !isRtlChar(ch);
        m_gridSafe.insert(key, safe);
        return safe;
    }
    return false; // combining sequences are drawn cell by cell
}

// --------------------------------------------------------------------------
// Geometry

QRect TerminalView::gridRect() const
{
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
    layoutScrollBar();
    updateGrid();
}

void TerminalView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_vt)
        updateMetrics();
}

void TerminalView::updateGrid()
{
    const QRect grid = gridRect();
    // Not laid out yet (or squeezed away): keep the current size rather than
    // pushing the whole screen into the scroll-back.
    if (grid.width() < 2 * m_cellWidth || grid.height() < m_cellHeight)
        return;
    const int columns = grid.width() / m_cellWidth;
    const int rows = grid.height() / m_cellHeight;
    if (columns == m_columns && rows == m_rows)
        return;
    m_columns = columns;
    m_rows = rows;
    vterm_set_size(m_vt, rows, columns);
    vterm_screen_flush_damage(m_screen);
    m_scrolledBack = std::min(m_scrolledBack, m_scrollback.count());
    m_dirtyRows.assign(size_t(rows), true);
    if (m_process)
        m_process->setWindowSize(columns, rows, columns * m_cellWidth, rows * m_cellHeight);
    syncScrollBar();
    update();
    Q_EMIT sizeChanged(columns, rows);
    finishOutput();
}

QPoint TerminalView::cursorPosition() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    return {pos.col, pos.row};
}

// --------------------------------------------------------------------------
// Scrolling

bool TerminalView::canScroll() const
{
    return !m_altScreen && m_scrollback.count() > 0;
}

double TerminalView::scrollPosition() const
{
    const int total = m_scrollback.count();
    if (total == 0 || m_altScreen)
        return 1.0;
    return double(displayOffset()) / double(total);
}

void TerminalView::scrollUp(int lines)
{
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
    setScrolledBack(m_scrollback.count() - row);
}

void TerminalView::scrollToBottom()
{
    setScrolledBack(0);
}

void TerminalView::setScrolledBack(int lines)
{
    const int clamped = m_altScreen ? 0 : std::clamp(lines, 0, m_scrollback.count());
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
    const int total = m_altScreen ? 0 : m_scrollback.count();
    m_scrollBar->setRange(0, total);
    m_scrollBar->setPageStep(m_rows);
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setValue(displayOffset());
    // Nothing to scroll (no scroll-back yet, or the alternate screen): no handle.
    m_scrollBar->setVisible(total > 0);
    m_syncingScrollBar = false;
}

// --------------------------------------------------------------------------
// Repainting

void TerminalView::markRowsDirty(int firstViewRow, int endViewRow)
{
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
    if (!m_repaintTimer.isActive())
        m_repaintTimer.start();
}

void TerminalView::repaintDirtyRows()
{
    // The scroll bar follows at the frame rate too, not on every read.
    syncScrollBar();
    QRegion region;
    const int width = gridRect().width();
    int r = 0;
    const int rows = int(m_dirtyRows.size());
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
        region += QRect(0, r * m_cellHeight, width, (end - r) * m_cellHeight);
        r = end;
    }
    if (!region.isEmpty())
        update(region);
}

void TerminalView::rowCells(int bufferRow, std::vector<VTermScreenCell> &out) const
{
    out.resize(size_t(m_columns));
    const int scrollbackRows = m_scrollback.count();
    if (bufferRow < scrollbackRows) {
        VTermColor fg;
        VTermColor bg;
        vterm_state_get_default_colors(m_state, &fg, &bg);
        m_scrollback.cells(bufferRow, m_columns, out.data(), fg, bg);
        return;
    }
    VTermPos pos{bufferRow - scrollbackRows, 0};
    for (pos.col = 0; pos.col < m_columns; ++pos.col) {
        VTermScreenCell &cell = out[size_t(pos.col)];
        if (!vterm_screen_get_cell(m_screen, pos, &cell)) {
            std::memset(&cell, 0, sizeof cell);
            cell.width = 1;
            vterm_state_get_default_colors(m_state, &cell.fg, &cell.bg);
        }
    }
}

void TerminalView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect grid = gridRect();
    if (m_background.alpha() > 0)
        painter.fillRect(event->rect() & rect(), m_background);
    const QRect dirty = event->rect() & grid;
    if (dirty.isEmpty())
        return;
    const int first = std::max(0, dirty.top() / m_cellHeight);
    const int last = std::min(m_rows - 1, dirty.bottom() / m_cellHeight);
    const int offset = displayOffset();
    for (int row = first; row <= last; ++row) {
        rowCells(offset + row, m_rowBuffer);
        paintRow(painter, row, m_rowBuffer);
    }
    paintCursor(painter);
}

void TerminalView::paintRow(QPainter &painter, int viewRow, const std::vector<VTermScreenCell> &cells)
{
    const int y = viewRow * m_cellHeight;
    const int n = int(cells.size());
    const qint64 line = m_scrollback.droppedCount() + displayOffset() + viewRow;

    // Backgrounds, one rectangle per run of equal colour.
    QColor runColor;
    int runStart = 0;
    auto flushBackground = [&](int end) {
        if (runColor.isValid() && end > runStart)
            painter.fillRect(runStart * m_cellWidth, y, (end - runStart) * m_cellWidth, m_cellHeight,
                             runColor);
    };
    for (int i = 0; i < n; ++i) {
        const VTermScreenCell &c = cells[size_t(i)];
        QColor bg;
        if (bool(c.attrs.reverse) != m_reverseScreen) {
            bg = resolveColor(c.fg, true);
        } else {
            bg = resolveColor(c.bg, false);
        }
        if (i == 0 || bg != runColor) {
            flushBackground(i);
            runColor = bg;
            runStart = i;
        }
    }
    flushBackground(n);

    // Selection tint over the backgrounds.
    if (m_hasSelection) {
        auto [from, to] = std::minmax(m_anchor, m_head);
        if (line >= from.line && line <= to.line) {
            const int a = line == from.line ? from.column : 0;
            const int b = line == to.line ? to.column : n;
            if (b > a) {
                QColor tint = m_foreground;
                tint.setAlpha(80);
                painter.fillRect(a * m_cellWidth, y, (b - a) * m_cellWidth, m_cellHeight, tint);
            }
        }
    }

    // Text: runs of equal style whose glyphs all fit the grid, one drawText each.
    QString text;
    int textStart = -1;
    int textEnd = 0;
    QColor textColor;
    int textVariant = 0;
    int textUnderline = 0;
    bool textStrike = false;
    const int baseline = y + m_ascent;
    auto decorate = [&](int start, int end, const QColor &color, int underline, bool strike) {
        const int x0 = start * m_cellWidth;
        const int w = (end - start) * m_cellWidth;
        if (underline) {
            const int uy = std::min(y + m_cellHeight - m_lineWidth, baseline + m_underlinePos);
            painter.fillRect(x0, uy, w, m_lineWidth, color);
            if (underline == VTERM_UNDERLINE_DOUBLE)
                painter.fillRect(x0, std::max(baseline + 1, uy - 2 * m_lineWidth), w, m_lineWidth, color);
        }
        if (strike)
            painter.fillRect(x0, y + m_cellHeight / 2, w, m_lineWidth, color);
    };
    auto flushText = [&]() {
        if (textStart < 0)
            return;
        while (!text.isEmpty() && text.back() == QLatin1Char(' ') && !textUnderline && !textStrike) {
            text.chop(1);
            --textEnd;
        }
        if (!text.isEmpty()) {
            painter.setFont(m_fonts[textVariant]);
            painter.setPen(textColor);
            painter.drawText(QPointF(textStart * m_cellWidth, baseline), text);
        }
        decorate(textStart, textEnd, textColor, textUnderline, textStrike);
        text.clear();
        textStart = -1;
    };
    for (int i = 0; i < n; ++i) {
        const VTermScreenCell &c = cells[size_t(i)];
        if (c.chars[0] == kContinuation)
            continue;
        const bool reverse = bool(c.attrs.reverse) != m_reverseScreen;
        QColor fg;
        if (reverse) {
            const QColor bg = resolveColor(c.bg, false);
            fg = bg.isValid() ? bg : (m_background.alpha() >= 128 ? m_background : contrastColor());
        } else {
            fg = resolveColor(c.fg, true);
        }
        const int variant = (c.attrs.bold ? Bold : 0) | (c.attrs.italic ? Italic : 0);
        const bool blank = c.chars[0] == 0 || (c.chars[0] == ' ' && c.chars[1] == 0);
        const int underline = c.attrs.underline;
        const bool strike = c.attrs.strike;
        if (blank && !underline && !strike) {
            // Blanks join any run; they only matter between glyphs.
            if (textStart >= 0) {
                text += QLatin1Char(' ');
                textEnd = i + 1;
            }
            continue;
        }
        const bool safe = !blank && isGridSafe(c, variant);
        const bool sameStyle = textStart >= 0 && fg == textColor && variant == textVariant &&
                               underline == textUnderline && strike == textStrike;
        if (!sameStyle || (!safe && !blank))
            flushText();
        if (!safe && !blank) {
            // Wide, combining or foreign-width glyphs go into their own cells.
            std::u32string chars;
            for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && c.chars[k]; ++k)
                chars.push_back(char32_t(c.chars[k]));
            QString glyph = QString::fromUcs4(chars.data(), qsizetype(chars.size()));
            if (isRtlChar(chars.front()))
                glyph = QChar(0x202D) + glyph + QChar(0x202C);
            painter.setFont(m_fonts[variant]);
            painter.setPen(fg);
            painter.drawText(QPointF(i * m_cellWidth, baseline), glyph);
            decorate(i, i + c.width, fg, underline, strike);
            continue;
        }
        if (textStart < 0) {
            textStart = i;
            textColor = fg;
            textVariant = variant;
            textUnderline = underline;
            textStrike = strike;
        }
        if (blank) {
            text += QLatin1Char(' ');
        } else if (c.chars[0] < 0x80) {
            text += QLatin1Char(char(c.chars[0]));
        } else {
            const char32_t ch = c.chars[0];
            text += QString::fromUcs4(&ch, 1);
        }
        textEnd = i + 1;
    }
    flushText();
}

void TerminalView::paintCursor(QPainter &painter)
{
    const int viewRow = m_cursor.row + m_scrolledBack;
    if (viewRow < 0 || viewRow >= m_rows)
        return;
    const int x = m_cursor.col * m_cellWidth;
    const int y = viewRow * m_cellHeight;
    if (!m_preedit.isEmpty()) {
        const QFontMetricsF fm(m_fonts[Regular]);
        const int w = int(std::ceil(fm.horizontalAdvance(m_preedit)));
        painter.fillRect(x, y, w, m_cellHeight, m_background.alpha() >= 128 ? m_background : contrastColor());
        painter.setFont(m_fonts[Regular]);
        painter.setPen(m_foreground);
        painter.drawText(QPointF(x, y + m_ascent), m_preedit);
        painter.fillRect(x, y + m_cellHeight - m_lineWidth, w, m_lineWidth, m_foreground);
        return;
    }
    if (!m_cursorVisible)
        return;
    VTermScreenCell cell;
    const bool haveCell = vterm_screen_get_cell(m_screen, m_cursor, &cell);
    const int cells = haveCell && cell.width == 2 ? 2 : 1;
    const QRect box(x, y, cells * m_cellWidth, m_cellHeight);
    const QColor color = m_foreground;
    if (!hasFocus()) {
        painter.setPen(color);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        return;
    }
    switch (m_cursorShape) {
    case VTERM_PROP_CURSORSHAPE_UNDERLINE:
        painter.fillRect(x, y + m_cellHeight - 2, box.width(), 2, color);
        break;
    case VTERM_PROP_CURSORSHAPE_BAR_LEFT:
        painter.fillRect(x, y, 2, m_cellHeight, color);
        break;
    default: {
        painter.fillRect(box, color);
        if (haveCell && cell.chars[0] && cell.chars[0] != kContinuation && cell.chars[0] != ' ') {
            std::u32string chars;
            for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k]; ++k)
                chars.push_back(char32_t(cell.chars[k]));
            painter.setFont(m_fonts[(cell.attrs.bold ? Bold : 0) | (cell.attrs.italic ? Italic : 0)]);
            painter.setPen(m_background.alpha() >= 128 ? m_background : contrastColor());
            painter.drawText(QPointF(x, y + m_ascent),
                             QString::fromUcs4(chars.data(), qsizetype(chars.size())));
        }
        break;
    }
    }
}

// --------------------------------------------------------------------------
// Text

QString TerminalView::rowText(int bufferRow, int startColumn, int endColumn) const
{
    startColumn = std::max(0, startColumn);
    if (bufferRow < m_scrollback.count())
        return m_scrollback.text(bufferRow, startColumn, endColumn);
    std::vector<VTermScreenCell> cells;
    rowCells(bufferRow, cells);
    QString out;
    endColumn = std::min(endColumn, m_columns);
    for (int col = startColumn; col < endColumn; ++col) {
        const VTermScreenCell &c = cells[size_t(col)];
        if (c.chars[0] == kContinuation)
            continue;
        if (c.chars[0] == 0) {
            out += QLatin1Char(' ');
            continue;
        }
        std::u32string chars;
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && c.chars[k]; ++k)
            chars.push_back(char32_t(c.chars[k]));
        out += QString::fromUcs4(chars.data(), qsizetype(chars.size()));
    }
    return out;
}

QString TerminalView::text(int startRow, int startColumn, int endRow, int endColumn) const
{
    const int totalRows = m_scrollback.count() + m_rows;
    startRow = std::max(0, startRow);
    const int lastRow = std::min(endRow, totalRows - 1);
    QStringList lines;
    for (int row = startRow; row <= lastRow; ++row) {
        const int from = row == startRow ? startColumn : 0;
        const int to = row == endRow ? endColumn : m_columns;
        QString line = rowText(row, from, std::max(from, to));
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        lines.append(line);
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return {};
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString TerminalView::exportText() const
{
    return text(0, 0, 1'000'000, m_columns);
}

QString TerminalView::screenLine(int row) const
{
    QString line = rowText(m_scrollback.count() + row, 0, m_columns);
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

bool TerminalView::isBracketedPasteActive() const
{
    // libvterm keeps the mode private; it emits the start marker only when the mode is on.
    QByteArray probe;
    m_outputProbe = &probe;
    vterm_keyboard_start_paste(m_vt);
    m_outputProbe = nullptr;
    return !probe.isEmpty();
}

// --------------------------------------------------------------------------
// Selection

bool TerminalView::hasSelection() const
{
    return m_hasSelection && m_anchor != m_head;
}

QString TerminalView::selectedText() const
{
    if (!hasSelection())
        return {};
    auto [from, to] = std::minmax(m_anchor, m_head);
    const qint64 dropped = m_scrollback.droppedCount();
    const int startRow = int(std::max<qint64>(0, from.line - dropped));
    const int startColumn = from.line < dropped ? 0 : from.column;
    const int endRow = int(to.line - dropped);
    if (endRow < 0)
        return {};
    QString t = text(startRow, startColumn, endRow, to.column);
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t;
}

void TerminalView::selectAll()
{
    m_hasSelection = true;
    m_anchor = {m_scrollback.droppedCount(), 0};
    m_head = {m_scrollback.droppedCount() + m_scrollback.count() + m_rows - 1, m_columns};
    markAllDirty();
}

void TerminalView::clearSelection()
{
    if (!m_hasSelection)
        return;
    m_hasSelection = false;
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

TerminalView::CellPos TerminalView::cellAt(const QPointF &position, bool roundToNearest) const
{
    const int viewRow = std::clamp(int(std::floor(position.y() / m_cellHeight)), 0, m_rows - 1);
    const double x = position.x() / m_cellWidth;
    const int column = std::clamp(roundToNearest ? int(std::lround(x)) : int(std::floor(x)), 0, m_columns);
    return {m_scrollback.droppedCount() + displayOffset() + viewRow, column};
}

TerminalView::CellPos TerminalView::wordStart(CellPos pos) const
{
    std::vector<VTermScreenCell> cells;
    rowCells(int(pos.line - m_scrollback.droppedCount()), cells);
    int col = std::min(pos.column, m_columns - 1);
    if (!isWordChar(cells[size_t(col)].chars[0]))
        return pos;
    while (col > 0 &&
           (isWordChar(cells[size_t(col - 1)].chars[0]) || cells[size_t(col - 1)].chars[0] == kContinuation))
        --col;
    return {pos.line, col};
}

TerminalView::CellPos TerminalView::wordEnd(CellPos pos) const
{
    std::vector<VTermScreenCell> cells;
    rowCells(int(pos.line - m_scrollback.droppedCount()), cells);
    int col = std::min(pos.column, m_columns - 1);
    if (!isWordChar(cells[size_t(col)].chars[0]))
        return {pos.line, std::min(pos.column + 1, m_columns)};
    while (col < m_columns &&
           (isWordChar(cells[size_t(col)].chars[0]) || cells[size_t(col)].chars[0] == kContinuation))
        ++col;
    return {pos.line, col};
}

void TerminalView::startSelection(const QPointF &position, SelectionUnit unit)
{
    m_selectionUnit = unit;
    m_selecting = true;
    m_lastDragPosition = position;
    const CellPos at = cellAt(position, unit == SelectionUnit::Character);
    switch (unit) {
    case SelectionUnit::Character:
        m_anchor = m_head = at;
        m_hasSelection = false;
        break;
    case SelectionUnit::Word:
        m_anchor = wordStart(at);
        m_head = wordEnd(at);
        m_hasSelection = true;
        break;
    case SelectionUnit::Line:
        m_anchor = {at.line, 0};
        m_head = {at.line, m_columns};
        m_hasSelection = true;
        break;
    }
    markAllDirty();
}

void TerminalView::mouseDragged(const QPointF &position)
{
    const CellPos at = cellAt(position, m_selectionUnit == SelectionUnit::Character);
    if (!m_hasSelection && m_selectionUnit == SelectionUnit::Character && at == m_anchor)
        return;
    m_hasSelection = true;
    switch (m_selectionUnit) {
    case SelectionUnit::Character:
        m_head = at;
        break;
    case SelectionUnit::Word: {
        auto [lo, hi] = std::minmax(m_anchor, m_head);
        if (at < lo) {
            m_anchor = hi;
            m_head = wordStart(at);
        } else {
            m_anchor = lo;
            m_head = wordEnd(at);
        }
        break;
    }
    case SelectionUnit::Line:
        if (at.line < m_anchor.line) {
            m_anchor = {std::max(m_anchor.line, m_head.line), m_columns};
            m_head = {at.line, 0};
        } else {
            m_anchor = {std::min(m_anchor.line, m_head.line), 0};
            m_head = {at.line, m_columns};
        }
        break;
    }
    markAllDirty();
}

void TerminalView::updateDragAutoScroll(const QPointF &position)
{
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

VTermModifier TerminalView::vtermModifiers(Qt::KeyboardModifiers modifiers) const
{
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mod |= VTERM_MOD_CTRL;
    if ((modifiers & Qt::AltModifier) && m_optionAsMeta)
        mod |= VTERM_MOD_ALT;
    return VTermModifier(mod);
}

void TerminalView::sendMouse(QMouseEvent *event, bool pressed, bool release)
{
    const QPointF p = event->position();
    const int row = std::clamp(int(p.y() / m_cellHeight), 0, m_rows - 1);
    const int col = std::clamp(int(p.x() / m_cellWidth), 0, m_columns - 1);
    const VTermModifier mod = vtermModifiers(event->modifiers());
    vterm_mouse_move(m_vt, row, col, mod);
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
        return;
    }
    vterm_mouse_button(m_vt, button, pressed, mod);
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (mouseReportingActive(event->modifiers())) {
        sendMouse(event, true, false);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const bool triple = m_tripleClickTimer.isActive();
        m_tripleClickTimer.stop();
        startSelection(event->position(), triple ? SelectionUnit::Line : SelectionUnit::Character);
    } else if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QGuiApplication::clipboard();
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
    startSelection(event->position(), SelectionUnit::Word);
    m_tripleClickTimer.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    if (mouseReportingActive(event->modifiers()) && !m_selecting) {
        if (m_mouseMode == VTERM_PROP_MOUSE_MOVE || event->buttons() != Qt::NoButton)
            sendMouse(event, false, false);
        return;
    }
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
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
    copySelectionToPrimary();
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        event->ignore(); // sideways gestures never scroll the lines
        return;
    }
    double lines = 0;
    if (!event->pixelDelta().isNull()) {
        m_wheelRemainder += double(event->pixelDelta().y()) / m_cellHeight;
        lines = std::trunc(m_wheelRemainder);
        m_wheelRemainder -= lines;
    } else {
        lines = event->angleDelta().y() / 120.0 * kWheelLinesPerNotch;
        lines = lines > 0 ? std::ceil(lines) : std::floor(lines);
    }
    const int n = int(lines);
    if (n == 0) {
        event->accept();
        return;
    }
    if (mouseReportingActive(event->modifiers())) {
        const QPointF p = event->position();
        const int row = std::clamp(int(p.y() / m_cellHeight), 0, m_rows - 1);
        const int col = std::clamp(int(p.x() / m_cellWidth), 0, m_columns - 1);
        const VTermModifier mod = vtermModifiers(event->modifiers());
        vterm_mouse_move(m_vt, row, col, mod);
        for (int i = 0; i < std::abs(n); ++i) {
            vterm_mouse_button(m_vt, n > 0 ? 4 : 5, true, mod);
            vterm_mouse_button(m_vt, n > 0 ? 4 : 5, false, mod);
        }
    } else if (m_altScreen) {
        // Full-screen programs without mouse support scroll with the arrow keys.
        for (int i = 0; i < std::abs(n); ++i)
            sendKey(n > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN, VTERM_MOD_NONE);
    } else if (n > 0) {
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
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
            (key->key() == Qt::Key_C || key->key() == Qt::Key_V)) {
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
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const int key = event->key();
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_C) {
        copy();
        return;
    }
    if ((mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_V) ||
        (mods == Qt::ShiftModifier && key == Qt::Key_Insert)) {
        pasteFromClipboard();
        return;
    }
    if (mods == Qt::ShiftModifier && !m_altScreen && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        if (key == Qt::Key_PageUp)
            scrollUp(std::max(1, m_rows - 1));
        else
            scrollDown(std::max(1, m_rows - 1));
        return;
    }
    if (!m_process || !m_process->isRunning()) {
        event->ignore();
        return;
    }

    const VTermModifier mod = vtermModifiers(mods);
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    if (auto special = specialKey(key)) {
        clearSelection();
        scrollToBottom();
        sendKey(*special, mod);
        return;
    }
    if ((mods & Qt::ControlModifier) && !keypad) {
        if (auto byte = controlByte(key)) {
            clearSelection();
            scrollToBottom();
            QByteArray bytes;
            if (mod & VTERM_MOD_ALT)
                bytes.append('\x1b');
            bytes.append(*byte);
            send(bytes);
            return;
        }
    }
    const QString text = event->text();
    if (text.isEmpty()) {
        event->ignore();
        return;
    }
    clearSelection();
    scrollToBottom();
    const VTermModifier textMod = VTermModifier(mod & VTERM_MOD_ALT);
    for (const char32_t c : text.toUcs4()) {
        if (isControlCharacter(c) && c != 0x1b) {
            // Control characters from the key map (Ctrl combinations we did not
            // translate above) go through as they are.
            send(QByteArray(1, char(c)));
            continue;
        }
        vterm_keyboard_unichar(m_vt, uint32_t(c), textMod);
    }
}

void TerminalView::sendKey(VTermKey key, VTermModifier mod)
{
    // Like xterm: Enter, Escape, Tab and Backspace keep their plain codes under
    // Shift and Ctrl (libvterm would send CSI-u forms most programs do not read).
    const int alt = mod & VTERM_MOD_ALT;
    switch (key) {
    case VTERM_KEY_ENTER:
    case VTERM_KEY_ESCAPE:
        vterm_keyboard_key(m_vt, key, VTermModifier(alt));
        return;
    case VTERM_KEY_TAB:
        vterm_keyboard_key(m_vt, key, VTermModifier(alt | (mod & VTERM_MOD_SHIFT)));
        return;
    case VTERM_KEY_BACKSPACE:
        if (mod & VTERM_MOD_CTRL) {
            send(alt ? QByteArray("\x1b\x08") : QByteArray("\x08"));
            return;
        }
        vterm_keyboard_key(m_vt, key, VTermModifier(alt));
        return;
    default:
        vterm_keyboard_key(m_vt, key, mod);
        return;
    }
}

void TerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty()) {
        scrollToBottom();
        send(event->commitString());
    }
    m_preedit = event->preeditString();
    markRowsDirty(m_cursor.row + m_scrolledBack, m_cursor.row + m_scrolledBack + 1);
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return QRect(m_cursor.col * m_cellWidth, (m_cursor.row + m_scrolledBack) * m_cellHeight, m_cellWidth,
                     m_cellHeight);
    case Qt::ImFont:
        return m_fonts[Regular];
    case Qt::ImHints:
        return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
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
    vterm_state_focus_in(m_state);
    markRowsDirty(m_cursor.row + m_scrolledBack, m_cursor.row + m_scrolledBack + 1);
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    vterm_state_focus_out(m_state);
    markRowsDirty(m_cursor.row + m_scrolledBack, m_cursor.row + m_scrolledBack + 1);
}

} // namespace corvane
