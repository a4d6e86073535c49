#pragma once

#include <optional>

#include <QByteArray>
#include <QPointF>
#include <QStringList>
#include <QTimer>

#include "Platform/Widgets/TerminalView.h"

class QMimeData;

namespace corvane {

// The one terminal view of the app, shown by every agent pane and every shell.
// On top of the terminal it adds: Shift+Return as a line feed and the usual
// Ctrl/Alt text-editing chords as line-editor control keys; wheel scrolling in
// whole lines with a reading position that output does not disturb (and Page
// Up/Down for agents whose screen cannot scroll); selection drags that scroll
// near the edges; and typing in dropped files as shell-escaped paths.
class ShiftEnterTerminalView : public TerminalView
{
    Q_OBJECT
public:
    static constexpr double kPointsPerLine = 18;
    static constexpr int kDragEdgeZone = 12;
    static constexpr int kDragScrollIntervalMs = 50;

    explicit ShiftEnterTerminalView(QWidget *parent = nullptr);
    ~ShiftEnterTerminalView() override;

    // Marks the view as an agent pane and stops sending Alt as a meta prefix.
    void configureForAgentPane();
    bool isAgentPane() const { return m_isAgentPane; }

    std::optional<int> pinnedYDisp() const { return m_pinnedYDisp; }
    int lastBottomYDisp() const { return m_lastBottomYDisp; }
    double scrollAccumulator() const { return m_scrollAccumulator; }
    int dragScrollDirection() const { return m_dragScrollDirection; }
    bool selectionDragActive() const { return m_selectionDragActive; }

    // Ctrl stands for Command, Alt for Option and Meta for Control.
    static std::optional<QByteArray> editingSequence(int key, Qt::KeyboardModifiers modifiers);
    // Backslash before every character outside [A-Za-z0-9._/-]; no quotes.
    static QString shellEscape(const QString &text);
    // What dropping these files types: all images as one bracketed paste of
    // their escaped paths, otherwise the escaped paths and a blank. Nothing
    // when there are no paths or a path holds a control character.
    static std::optional<QByteArray> dropPayload(const QStringList &paths);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void terminalScrolled(int displayOffset) override;
    // Edge scrolling is this view's own (see mouseMoveEvent).
    void updateDragAutoScroll(const QPointF &position) override;
    void stopDragAutoScroll() override;

private:
    void startDragScroll(int direction);
    void stopDragScroll();
    void dragScrollTick();
    static QStringList droppedFilePaths(const QMimeData *mime);

    bool m_isAgentPane = false;
    double m_scrollAccumulator = 0;
    std::optional<int> m_pinnedYDisp;
    int m_lastBottomYDisp = 0;
    QTimer m_dragScrollTimer;
    int m_dragScrollDirection = 0;
    std::optional<QPointF> m_lastDragEvent;
    bool m_selectionDragActive = false;
};

} // namespace corvane
