#pragma once

#include <array>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <vterm.h>

#include <QElapsedTimer>

#include "Platform/Widgets/TerminalKeyMap.h"
#include "Platform/Widgets/TerminalRowPainter.h"
#include "Platform/Widgets/TerminalScreen.h"
#include "Platform/Widgets/TerminalSelection.h"

class QScrollBar;

namespace corvane {

class PtyProcess;

// A terminal emulator widget tying together the screen model (libvterm, the
// scroll-back and reflow), the row painter, the selection model and the key
// map; it takes mouse, keyboard and input-method events and runs one child
// process on a pseudo-terminal. The owner (a session) keeps the view; containers only borrow
// it and must detach it (setParent(nullptr)) before they are destroyed, so the
// process and its scroll-back survive a move between containers.
//
// Rows are numbered over the whole buffer: row 0 is the oldest scroll-back
// line, row scrollbackCount() the top of the live screen. The display offset
// is the buffer row shown at the top of the view (scrollbackCount() when the
// view follows the output).
class TerminalView : public QWidget
{
    Q_OBJECT
public:
    struct StartError
    {
        QString message;
        QString description() const { return message; }
    };

    static constexpr int kDefaultScrollbackLines = 10'000;
    static constexpr int kRepaintIntervalMs = 16;

    explicit TerminalView(QWidget *parent = nullptr);
    ~TerminalView() override;

    // Process ---------------------------------------------------------------
    // Starts `executable` once, in a new session whose controlling terminal is
    // this view. `environment` holds "NAME=value" entries; when empty the
    // child gets this process's environment with TERM=xterm-256color.
    // `processName` becomes argv[0]. A failure is also shown in the view. The child is
    // spawned on a worker: until it runs, processId() is 0 and input waits for it.
    std::expected<void, StartError> startProcess(const QString &executable, const QStringList &arguments = {},
                                                 const QStringList &environment = {},
                                                 const QString &processName = {},
                                                 const QString &workingDirectory = {});
    // Hangs up the process group, killing it after a grace period; safe to repeat.
    void terminate();
    bool hasProcess() const;
    bool isProcessRunning() const;
    // The child's pid, 0 when there is none.
    qint64 processId() const;
    std::optional<int> exitCode() const;

    // Input and output --------------------------------------------------------
    // Bytes to the process as if typed.
    void send(const QByteArray &bytes);
    void send(const QString &text);
    // Text to the process as a paste: bracketed when the program asked for it.
    void paste(const QString &text);
    // What a paste sends: line ends as CR, tab kept, every other control character dropped.
    static QString pasteText(const QString &text);
    // Bytes to the display only; nothing reaches the process.
    void feed(const QByteArray &bytes);
    void feed(const QString &text);

    // Appearance --------------------------------------------------------------
    // The font is the widget's font (setFont); its cell size is measured once per change.
    QColor foregroundColor() const { return m_painter.foreground(); }
    void setForegroundColor(const QColor &color);
    // The default background; a clear colour (the default) leaves it unpainted.
    QColor backgroundColor() const { return m_painter.background(); }
    void setBackgroundColor(const QColor &color);
    QList<QColor> ansiPalette() const;
    void setAnsiPalette(const QList<QColor> &colors);
    static QList<QColor> defaultAnsiPalette();
    QSize cellSize() const { return {m_painter.cellWidth(), m_painter.cellHeight()}; }

    // A C0 or C1 control character or DEL: text that must not reach a shell
    // (a path, a title) is refused or cleaned when it holds one.
    static bool isControlCharacter(char32_t c);
    static bool hasControlCharacter(const QString &text);

    // Behaviour ---------------------------------------------------------------
    bool isMouseReportingEnabled() const { return m_mouseReporting; }
    void setMouseReportingEnabled(bool enabled);
    // Alt sends an ESC prefix (meta) when on; plain characters when off.
    bool optionAsMetaKey() const { return m_optionAsMeta; }
    void setOptionAsMetaKey(bool enabled) { m_optionAsMeta = enabled; }
    int scrollbackLines() const { return m_screen.scrollback().capacity(); }
    void setScrollbackLines(int lines);

    // State -------------------------------------------------------------------
    int columns() const { return m_screen.columns(); }
    int rows() const { return m_screen.rows(); }
    // Cursor column and row on the live screen.
    QPoint cursorPosition() const;
    int scrollbackCount() const { return m_screen.scrollback().count(); }
    int displayOffset() const { return scrollbackCount() - m_scrolledBack; }
    bool isAlternateScreenActive() const { return m_screen.isAlternateScreen(); }
    bool isBracketedPasteActive() const;
    bool canScroll() const;
    // 0 at the oldest line, 1 at the bottom (also when there is nothing to scroll).
    double scrollPosition() const;
    void scrollUp(int lines);
    void scrollDown(int lines);
    void scrollTo(int row);
    void scrollToBottom();

    // Text of buffer rows [startRow, endRow], from startColumn of the first row
    // to endColumn (exclusive) of the last; rows end with "\n", trailing blanks
    // and trailing empty rows are dropped. Rows past the end are ignored.
    QString text(int startRow, int startColumn, int endRow, int endColumn) const;
    // The whole buffer, scroll-back and screen.
    QString exportText() const;
    // Text of one row of the live screen, trailing blanks dropped.
    QString screenLine(int row) const;

    // Selection ---------------------------------------------------------------
    bool hasSelection() const;
    QString selectedText() const;
    void selectAll();
    void clearSelection();
    // Copies the selection to the clipboard.
    void copy();
    void pasteFromClipboard();
    // The mouse-dragged handler: extends the selection to a point of the view.
    void mouseDragged(const QPointF &position);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The process ended; reported once, from the event loop (a receiver may delete
    // the view). Death by a signal is 128 + the signal.
    void processTerminated(int exitCode);
    // Each title report (OSC 0 or 2), control characters removed.
    void titleChanged(const QString &title);
    // Each current-folder report (OSC 7), as sent (usually a file:// URL).
    void currentDirectoryChanged(const QString &directory);
    // The display offset changed (output, scrolling or resizing).
    void scrolled(int displayOffset);
    void sizeChanged(int columns, int rows);

protected:
    // Output moved the display offset (the engine's scroll notification).
    virtual void terminalScrolled(int displayOffset);
    // During a selection drag: scrolls while the pointer is past the top or bottom edge.
    virtual void updateDragAutoScroll(const QPointF &position);
    virtual void stopDragAutoScroll();

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // From the screen model
    void screenPropertyChanged(VTermProp prop, const VTermValue &value);
    void linePushed();
    void contentsReplaced();
    void screenResized(int rows, int columns);

    void processOutput(const char *data, size_t length);
    void finishOutput();
    void handleOsc(const QByteArray &payload);
    void processFinished(int exitCode);

    void updateMetrics();
    void updateGrid();
    QRect gridRect() const;
    void layoutScrollBar();
    void syncScrollBar();
    void setScrolledBack(int lines);
    void markRowsDirty(int firstViewRow, int endViewRow);
    void markCursorRowDirty();
    void markAllDirty();
    void scheduleRepaint();
    // Paints at once after a quiet spell; otherwise at most once per interval.
    void paintSoon();
    void repaintDirtyRows();

    TerminalSelection::Cell cellAt(const QPointF &position, bool roundToNearest) const;
    TerminalSelection::RowCells selectionRows() const;
    void startSelection(const QPointF &position, TerminalSelection::Unit unit);
    void copySelectionToPrimary();

    bool mouseReportingActive(Qt::KeyboardModifiers modifiers) const;
    void sendMouse(QMouseEvent *event, bool pressed, bool release);
    void runKeyAction(const TerminalKeyMap::Action &action);

    TerminalScreen m_screen{24, 80, kDefaultScrollbackLines};
    PtyProcess *m_process = nullptr;
    bool m_exitReported = false;

    int m_scrolledBack = 0; // lines above the bottom; 0 follows the output
    int m_lastReportedOffset = 0;

    TerminalRowPainter m_painter{&m_screen};

    bool m_mouseReporting = true;
    bool m_optionAsMeta = true;
    bool m_cursorVisible = true;
    int m_cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
    int m_mouseMode = VTERM_PROP_MOUSE_NONE;

    std::vector<bool> m_dirtyRows;
    QTimer m_repaintTimer;
    QElapsedTimer m_sinceRepaint;
    bool m_inOutput = false;
    bool m_repaintWanted = false;
    std::vector<VTermScreenCell> m_rowBuffer;

    QScrollBar *m_scrollBar = nullptr;
    bool m_syncingScrollBar = false;
    double m_wheelRemainder = 0;

    // Selection: the model, and the drag that extends it.
    bool m_selecting = false;
    TerminalSelection m_selection;
    QPointF m_lastDragPosition;
    QTimer m_autoScrollTimer;
    int m_autoScrollDirection = 0;
    QTimer m_tripleClickTimer;
    int m_mouseButtonsDown = 0;

    QString m_preedit;
};

} // namespace corvane
