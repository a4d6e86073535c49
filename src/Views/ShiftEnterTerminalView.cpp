/*
 * Extends TerminalView with Command and Option editing keys, Shift+Return as a bare line feed, and
 * line-based wheel scrolling. When scrolled up, the view holds its offset against terminal
 * scrolls. A selection drag near the top or bottom edge auto-scrolls on a timer, and dropped local
 * files are sent as escaped paths. Mouse handlers set m_selectionDragActive, and a timer repeats
 * scrolling and replays the last drag position. Drops go from droppedFilePaths through dropPayload
 * to send.
 */
#include "Views/ShiftEnterTerminalView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QWheelEvent>

namespace corvane {

namespace {

// Only these single characters are left bare in shellEscape; every other grapheme gets a
// backslash.
const QString kSafeCharacters =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-/");
// Compared against a lower-cased suffix, so "PNG" matches too.
const QStringList kImageExtensions = {QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                      QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("bmp"),
                                      QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("tiff")};

} // namespace

ShiftEnterTerminalView::ShiftEnterTerminalView(QWidget *parent) : TerminalView(parent)
{
    setAcceptDrops(true);
    m_dragScrollTimer.setInterval(kDragScrollIntervalMs);
    connect(&m_dragScrollTimer, &QTimer::timeout, this, &ShiftEnterTerminalView::dragScrollTick);
}

ShiftEnterTerminalView::~ShiftEnterTerminalView()
{
    // Stopping the timer here means a pending tick cannot fire during destruction.
    stopDragScroll();
}

void ShiftEnterTerminalView::configureForAgentPane()
{
    // The flag lets wheelEvent send paging keys when the terminal has nothing to scroll.
    m_isAgentPane = true;
    setOptionAsMetaKey(false);
}

// --------------------------------------------------------------------------
// Keys

std::optional<QByteArray> ShiftEnterTerminalView::editingSequence(int key, Qt::KeyboardModifiers modifiers)
{
    // Under Qt's macOS key mapping, ControlModifier is the Command key and MetaModifier is
    // Control, which is why the names look swapped.
    const bool command = modifiers & Qt::ControlModifier;
    const bool option = modifiers & Qt::AltModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool control = modifiers & Qt::MetaModifier;
    switch (key) {
    case Qt::Key_Backspace:
        // Backspace checks no other modifiers, and Command wins when Command and Option are both
        // held.
        if (command)
            return QByteArray("\x15");
        if (option)
            return QByteArray("\x17");
        return std::nullopt;
    case Qt::Key_Left:
        // The arrow cases need Shift and Control up, so shifted arrows are left to the base
        // handler. Command+Option+Left takes the Command branch.
        if (command && !shift && !control)
            return QByteArray("\x01");
        if (option && !command && !shift && !control)
            return QByteArray("\x1b"
                              "b");
        return std::nullopt;
    case Qt::Key_Right:
        if (command && !shift && !control)
            return QByteArray("\x05");
        if (option && !command && !shift && !control)
            return QByteArray("\x1b"
                              "f");
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void ShiftEnterTerminalView::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is stripped so Shift with the keypad Enter still equals ShiftModifier
    // exactly.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (auto sequence = editingSequence(event->key(), modifiers)) {
        send(*sequence);
        event->accept();
        return;
    }
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Exact equality means Shift+Control+Return and other combinations go to the base handler.
    if (returnKey && modifiers == Qt::ShiftModifier) {
        send(QByteArray("\n"));
        event->accept();
        return;
    }
    TerminalView::keyPressEvent(event);
}

// --------------------------------------------------------------------------
// Scrolling

void ShiftEnterTerminalView::wheelEvent(QWheelEvent *event)
{
    const bool precise = !event->pixelDelta().isNull();
    // Pixel deltas are used as they are. Angle deltas count 120 per notch, times the system lines
    // per notch: one notch with 3 lines gives 3.
    const QPointF delta = precise ? QPointF(event->pixelDelta())
                                  : QPointF(event->angleDelta()) / 120.0 * QApplication::wheelScrollLines();
    // Zero or mostly horizontal motion goes to the base handler untouched.
    if (delta.y() == 0 || std::abs(delta.y()) < std::abs(delta.x())) {
        TerminalView::wheelEvent(event);
        return;
    }

    int lines = 0;
    if (precise) {
        m_scrollAccumulator += delta.y();
        // Truncation toward zero keeps the remainder, whatever its sign, for the next event.
        // Example: 2.5 lines' worth of points scrolls 2 and keeps half a line.
        lines = int(std::trunc(m_scrollAccumulator / kPointsPerLine));
        m_scrollAccumulator -= lines * kPointsPerLine;
    } else {
        m_scrollAccumulator = 0;
        // Rounding away from zero makes any notch move at least one line: 0.4 becomes 1 and -0.4
        // becomes -1.
        lines = int(delta.y() > 0 ? std::ceil(delta.y()) : std::floor(delta.y()));
    }

    if (canScroll()) {
        if (lines > 0)
            scrollUp(lines);
        else if (lines < 0)
            scrollDown(-lines);
        // Reaching the bottom clears the pin so new output follows. Otherwise the pin moves by the
        // same line count from its last value, or from the last reported offset, and is held at 0
        // or above.
        if (scrollPosition() >= 1.0)
            m_pinnedYDisp.reset();
        else
            m_pinnedYDisp = std::max(0, m_pinnedYDisp.value_or(m_lastBottomYDisp) - lines);
    } else if (m_isAgentPane && lines != 0) {
        // A full-screen agent without scroll-back pages through its own history.
        send(lines >= 1 ? QByteArray("\x1b[5~") : QByteArray("\x1b[6~"));
    }

    // The leftover fraction is dropped when a gesture ends, so it cannot carry into the next one.
    if (event->phase() == Qt::ScrollEnd)
        m_scrollAccumulator = 0;
    event->accept();
}

void ShiftEnterTerminalView::terminalScrolled(int displayOffset)
{
    TerminalView::terminalScrolled(displayOffset);
    // The offset is recorded even while pinned, so a later pin starts from the latest value.
    m_lastBottomYDisp = displayOffset;
    // A terminal scroll that leaves the pinned offset is undone, keeping the view where the user
    // scrolled while output arrives.
    if (m_pinnedYDisp && *m_pinnedYDisp != displayOffset)
        scrollTo(*m_pinnedYDisp);
}

// --------------------------------------------------------------------------
// Selection drags

void ShiftEnterTerminalView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_selectionDragActive = rect().contains(event->position().toPoint());
    TerminalView::mousePressEvent(event);
}

void ShiftEnterTerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_selectionDragActive = false;
        stopDragScroll();
    }
    TerminalView::mouseReleaseEvent(event);
}

void ShiftEnterTerminalView::mouseMoveEvent(QMouseEvent *event)
{
    // The base handler runs first so the selection updates before any edge scroll starts.
    TerminalView::mouseMoveEvent(event);
    if (!m_selectionDragActive || !(event->buttons() & Qt::LeftButton))
        return;
    m_lastDragEvent = event->position();
    const double y = event->position().y();
    // Within kDragEdgeZone of the top, direction -1 scrolls up; near the bottom, +1 scrolls down;
    // anywhere between stops.
    if (y <= kDragEdgeZone)
        startDragScroll(-1);
    else if (y >= height() - kDragEdgeZone)
        startDragScroll(+1);
    else
        stopDragScroll();
}

void ShiftEnterTerminalView::updateDragAutoScroll(const QPointF &position)
{
    // Edge scrolling is started from mouseMoveEvent, so the position is ignored here.
    Q_UNUSED(position);
}

void ShiftEnterTerminalView::stopDragAutoScroll()
{
    stopDragScroll();
}

void ShiftEnterTerminalView::hideEvent(QHideEvent *event)
{
    // Leaving the window (a move to another container) ends any drag.
    m_selectionDragActive = false;
    stopDragScroll();
    TerminalView::hideEvent(event);
}

void ShiftEnterTerminalView::startDragScroll(int direction)
{
    m_dragScrollDirection = direction;
    // Only the direction changes while running, so repeated moves do not reset the interval.
    if (!m_dragScrollTimer.isActive())
        m_dragScrollTimer.start();
}

void ShiftEnterTerminalView::stopDragScroll()
{
    m_dragScrollTimer.stop();
    m_dragScrollDirection = 0;
}

void ShiftEnterTerminalView::dragScrollTick()
{
    if (m_dragScrollDirection == 0)
        return;
    if (m_dragScrollDirection < 0)
        scrollUp(1);
    else
        scrollDown(1);
    // Replaying the last drag position extends the selection into the newly scrolled line, even
    // with the mouse held still.
    if (m_lastDragEvent)
        mouseDragged(*m_lastDragEvent);
}

// --------------------------------------------------------------------------
// File drops

QString ShiftEnterTerminalView::shellEscape(const QString &text)
{
    QString out;
    // Reserving twice the length covers a backslash before every character without reallocating.
    out.reserve(text.size() * 2);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = graphemes.toNextBoundary();
        // At the end of text, toNextBoundary returns -1, so the rest is taken whole and the loop
        // cannot spin.
        if (end <= start)
            end = text.size();
        const QStringView character = QStringView(text).mid(start, end - start);
        if (!(character.size() == 1 && kSafeCharacters.contains(character.front())))
            out += QLatin1Char('\\');
        out += character;
        start = end;
    }
    return out;
}

std::optional<QByteArray> ShiftEnterTerminalView::dropPayload(const QStringList &paths)
{
    if (paths.isEmpty())
        return std::nullopt;
    // A name holding ESC or a line break could end a paste or run a command.
    for (const QString &path : paths) {
        // One bad path rejects the whole drop rather than sending only some of the paths.
        if (path.isEmpty() || hasControlCharacter(path))
            return std::nullopt;
    }
    QStringList escaped;
    bool allImages = true;
    for (const QString &path : paths) {
        escaped.append(shellEscape(path));
        // One non-image path makes the drop plain text.
        allImages = allImages && kImageExtensions.contains(QFileInfo(path).suffix().toLower());
    }
    const QByteArray joined = escaped.join(QLatin1Char(' ')).toUtf8();
    // An all-image drop is wrapped in the two escape sequences, with no trailing space.
    if (allImages)
        return QByteArray("\x1b[200~") + joined + QByteArray("\x1b[201~");
    return joined + ' ';
}

QStringList ShiftEnterTerminalView::droppedFilePaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls()) {
        // Non-local URLs are skipped, so a drop of web links alone gives an empty list and is
        // refused.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

void ShiftEnterTerminalView::dragEnterEvent(QDragEnterEvent *event)
{
    // Enter uses the same test as move, so the cursor shows acceptance from the first frame.
    dragMoveEvent(event);
}

void ShiftEnterTerminalView::dragMoveEvent(QDragMoveEvent *event)
{
    if (droppedFilePaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ShiftEnterTerminalView::dropEvent(QDropEvent *event)
{
    const QStringList paths = droppedFilePaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // Focus moves to the terminal before validation, so even a refused drop leaves it focused.
    setFocus(Qt::OtherFocusReason);
    const auto payload = dropPayload(paths);
    if (!payload) {
        event->ignore();
        return;
    }
    send(*payload);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace corvane
